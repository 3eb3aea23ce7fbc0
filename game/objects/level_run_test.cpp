// A synthetic level of structures, toppling and breakable objects, fixed turrets and a turret being
// deployed, loaded by the real level loader from banks on a fake cartridge and run for 300 frames by
// the object framework's real update and draw passes, with two fake vehicles of the turrets' enemy
// driving past and blasts going off on a schedule. The run must reach no stand-in of these classes,
// stop on nothing, and free every cell entity exactly once.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/shots.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "objects/defence_run_test_constants.hpp"
#include "objects/fallers.hpp"
#include "objects/object_pool.hpp"
#include "objects/structure.hpp"
#include "objects/turret.hpp"
#include "sound/helpers.hpp"
#include "testing/bank_builder.hpp"
#include "testing/world_builders.hpp"
#include "world/cells.hpp"

namespace game {

std::span<const FunctionListEntry> turret_structure_functions();

namespace {

using namespace game::testing;  // NOLINT: the fixtures of this test

constexpr uint32_t kG1 = 0x100, kM1 = 0x200, kS1 = 0x400;
constexpr uint32_t kFirstBank = 0x40A178;  // level 3's banks
constexpr uint32_t kSecondBank = 0x40FAF8;
constexpr uint32_t kFixedType = 5;
constexpr uint32_t kBlastAt = 0x9FE00100;
constexpr uint32_t kDeployAt = 0x9FE00200;
constexpr int kFrames = 300;

std::vector<uint8_t> placement(std::vector<uint8_t> bytes) {
    bytes.resize(20, 0);
    return bytes;
}
std::vector<uint8_t> models(uint8_t type, std::initializer_list<uint16_t> indices) {
    std::vector<uint8_t> r = {type, 0};
    for (uint16_t i : indices) r.push_back(static_cast<uint8_t>(i >> 8)), r.push_back(static_cast<uint8_t>(i));
    return placement(r);
}

// Bank 0: one area holding two structures, one started damaged, a toppling object, a breakable
// object and two fixed turrets of tank 0; bank 1 adds a plain piece.
std::pair<BankBuilder, BankBuilder> level() {
    BankBuilder b;
    b.area_count = 1;
    std::vector<uint16_t> m;
    for (int i = 0; i < 10; ++i) m.push_back(b.model({{kG1, 16, kS1, 16, kM1, 16}}, -144, -144, 144, 144, 0, 315));
    const uint16_t tall = b.model({{kG1, 16, kS1, 16}}, -10, -10, 10, 10, 0, 200);
    std::vector<uint8_t> damaged = models(0x03, {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]});
    damaged[0x13] = 1;
    const std::vector<std::pair<std::vector<uint8_t>, std::array<int16_t, 2>>> placed = {
        {models(0x03, {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]}), {0, 0}},
        {damaged, {-1500, 0}},
        {models(0x04, {tall, m[8], m[9], m[1]}), {600, 0}},
        {models(0x05, {m[2], m[3], m[4]}), {0, 600}},
        {placement({0x0C, kFixedType, 0, 0, 0xFF, 0xFF}), {-300, -300}},
        {placement({0x0C, kFixedType, 0, 0, 0xFF, 0xFF}), {300, -1200}},
    };
    for (const auto& [bytes, at] : placed) b.instances.push_back({at[0], 0, at[1], 0, b.record(bytes)});
    b.areas = {{static_cast<uint16_t>(placed.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
    BankBuilder c;
    c.area_count = 1;
    const uint16_t plain = c.model({{kG1, 16, kS1, 16}}, -70, -70, 70, 70, 0, 30);
    c.instances.push_back(
        {-3000, 0, -3000, 0,
         c.record(placement({0x00, 0, static_cast<uint8_t>(plain >> 8), static_cast<uint8_t>(plain)}))});
    c.areas = {{1, 0, -4000, 0, -4000, 4000, 300, 4000}};
    return {b, c};
}

struct LevelRun : WorldBase {
    FakeCartridge cart;
    ScopedHostHook hook{HostHook::InitExpansionHeap, expansion_heap_hook};

    LevelRun() {
        cart.install(fakes);
        cart.put(kGeometryPoolRom + kG1, display_list({{0x01020040, 0x10}, {0xDF000000, 0}}));
        cart.put(kMaterialPoolRom + kM1, display_list({{0xFD100000, 0x100}, {0xDF000000, 0}}));
        cart.put(kStatePoolRom + kS1, display_list({{0xD9000000, 0}, {0xDF000000, 0}}));
        BankBuilder common;
        common.model({{kG1, 16, kS1, 16, kM1, 16}}, -10, -10, 10, 10);
        add_model_index_table(common, {{106, 0}, {107, 0}});
        cart.put(kCommonBankRom, common.compressed());
        const auto [first, second] = level();
        cart.put(kFirstBank, first.compressed());
        cart.put(kSecondBank, second.compressed());
        kiln::write32(rdram, kLevelIndex, 3);
        kiln::write32(rdram, kGameModeSetting, 10);
        kiln::write8(rdram, kPlayerCount, 1);
        kiln::write8(rdram, kTankCount, 2);
        kiln::write8(rdram, kSlotTable, 0);
        for (uint32_t t = 0; t < 2; ++t) {
            plant_team(rdram, t);
            plant_tank(rdram, t, t);
            kiln::writef32(rdram, tank_at(t) + tank::kStrengthFactor, 1.0f);
        }
        plant_turret_type();
        // Every cell entity freed while already free counts against the run.
        fake(0x800B22F8, "cell_entity_free").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t e = kiln::arg_u32(c, 0) & 0xFFFF;
            if (e != kNoEntity && kiln::read16(r, entity_at(e) + entity::kCell) == kNoEntity) ++freed_twice;
            if (e != kNoEntity) freed.push_back(e);
            cell_entity_free(r, c);
        });
        // The real routines of these classes, over the stand-ins the game world puts there.
        for (const FunctionListEntry& e : turret_structure_functions()) {
            kiln::add_loaded_function(static_cast<int32_t>(e.vram), e.func);
            ours.insert(e.vram);
        }
        fake(kClass4Update, "class4_update").does([](uint8_t* r, RegisterContext* c) {
            const uint32_t v = kiln::read32(r, kiln::arg_u32(c, 0) + 0xC);
            kiln::writef32(r, v + 0x154, kiln::readf32(r, v + 0x154) + 20.0f);  // drives north
        });
        fake(kClass4Event, "class4_event");
        fake(kClass4Draw, "class4_draw");
    }
    void plant_turret_type() { plant_defence_run_constants(rdram, kFixedType); }
    uint32_t vehicle(uint32_t slot, float x, float y) {
        const uint32_t pool = call(objpool_alloc, {4});
        const uint32_t v = plant_vehicle(rdram, slot, x, y, 0, 1, kNoEntity);
        kiln::write32(rdram, v, pool);
        kiln::write32(rdram, pool + 0xC, v);
        kiln::write32(rdram, v + 0x1E0, 0x1001);  // in play and always counted as a target
        kiln::writef32(rdram, v + 0x150, x);
        kiln::writef32(rdram, v + 0x154, y);
        return v;
    }
    // A blast of `damage` from nobody at (x, y), as an explosion sends it to what stands around.
    void blast(float x, float y, uint32_t damage) {
        kiln::writef32(rdram, kBlastAt, x);
        kiln::writef32(rdram, kBlastAt + 4, y);
        kiln::writef32(rdram, kBlastAt + 8, 0.0f);
        call(object_collide_notify_2, {0, kBlastAt, 400, damage, 127, 0xFFFFFFFF});
    }
    size_t listed(uint32_t c) {
        size_t n = 0;
        for (int16_t at = s16(kObjClassListHeads + 2 * c); at != -1 && n < kObjRecords;
             at = s16(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext))
            ++n;
        return n;
    }
    uint32_t first_of(uint32_t c) {
        const int16_t at = s16(kObjClassListHeads + 2 * c);
        return at == -1 ? 0 : kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
    }

    std::set<uint32_t> ours;
    std::vector<uint32_t> freed;
    int freed_twice = 0;
};

TEST(LevelObjectsRun, ThreeHundredFramesOfStructuresFallersAndTurretsReachNoStandInAndFreeEachEntityOnce) {
    LevelRun w;
    w.call(objclass_register_all);
    w.call(level_load_init);
    kiln::write32(w.rdram, kGameModeSetting, 0);  // mode 10 would hold every turret still
    for (uint32_t c : {4u, 12u, 15u, 16u, 37u, 41u, 64u}) kiln::write8(w.rdram, kObjPhaseEnable + c, 1);
    ASSERT_EQ(w.listed(12) + w.listed(15) + w.listed(14) + w.listed(16), 0u) << "new records wait for the merge";
    w.vehicle(0, 0.0f, -3000.0f);
    w.vehicle(1, -400.0f, -3500.0f);
    // The shots are counted on their way to the real routine.
    auto& shots = w.fake(0x800D5C80, "class37_spawn").does(class37_spawn);
    uint32_t breakable_record = 0;
    std::vector<uint8_t> structure_states;
    for (int frame = 0; frame < kFrames; ++frame) {
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(1000 + frame));
        if (frame == 10) {
            kiln::writef32(w.rdram, kDeployAt, 900.0f);
            kiln::writef32(w.rdram, kDeployAt + 4, -900.0f);
            kiln::writef32(w.rdram, kDeployAt + 8, 0.0f);
            EXPECT_EQ(w.call(class41_spawn, {kFixedType, kDeployAt, 0x8000, 0, 0}), 1u);
        }
        if (frame == 60 || frame == 120 || frame == 180) w.blast(0.0f, 0.0f, 40);
        if (frame == 90) w.blast(600.0f, 0.0f, 10);
        if (frame == 150) w.blast(-300.0f, -300.0f, 100);
        if (frame == 200) {
            EXPECT_EQ(w.call(turret_cell_release), 1u);
        }
        if (frame == 220) w.blast(-1500.0f, 0.0f, 40);
        if (frame == 240) w.blast(0.0f, 600.0f, 10);
        w.call(objpool_run_all, {0});
        w.call(objpool_draw_all);
        if (frame == 1) {
            breakable_record = w.first_of(14);
            ASSERT_EQ(w.listed(12), 2u);
            ASSERT_EQ(w.listed(14), 1u);
            ASSERT_EQ(w.listed(15), 1u);
            ASSERT_EQ(w.listed(16), 2u);
        }
        const uint32_t s = w.first_of(12);
        if (s != 0) structure_states.push_back(kiln::read8(w.rdram, s + structure::kState));
    }
    std::vector<std::string> reached;
    for (const auto& c : w.fakes.calls()) {
        if (w.ours.count(c.vram) != 0) reached.push_back(c.name);
    }
    EXPECT_EQ(reached, std::vector<std::string>{}) << "no stand-in of these classes is reached";
    EXPECT_EQ(w.freed_twice, 0);
    // The free list holds each record once and ends.
    std::set<uint16_t> free_records;
    for (uint16_t e = kiln::read16(w.rdram, kCellFreeHead); e != kNoEntity;
         e = kiln::read16(w.rdram, entity_at(e) + entity::kLink)) {
        ASSERT_TRUE(free_records.insert(e).second) << "entity " << e << " is twice on the free list";
        ASSERT_LE(free_records.size(), kCellEntityCount);
    }
    // What the run went through.
    EXPECT_GT(shots.call_count(), 0u) << "the turrets fired at the vehicles";
    EXPECT_EQ(kiln::read8(w.rdram, breakable_record + breakable::kBroken), 1u);
    EXPECT_EQ(w.listed(15), 0u) << "the toppled object lay flat and went";
    EXPECT_GT(w.listed(64), 0u) << "the wrecked guns and the toppled object left debris";
    EXPECT_EQ(w.listed(41), 0u) << "the deployment became a turret";
    for (uint8_t seen : {structure::kFirstMorph, structure::kDamaged, structure::kSecondMorph}) {
        EXPECT_NE(std::find(structure_states.begin(), structure_states.end(), seen), structure_states.end())
            << int{seen};
    }
    EXPECT_EQ(w.listed(12), 0u) << "both structures collapsed, and without a base their records went";
    EXPECT_GE(w.freed.size(), 4u) << "the lowered, toppled, destroyed, released and deployed entities";
}

}  // namespace
}  // namespace game
