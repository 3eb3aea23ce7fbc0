// A synthetic level of the bank builder placing every class of the bases, carried objects, goal zones,
// destination boxes, wrecks, pickups and the particle texture (and one jittering arc made by hand),
// loaded by the real level start and run for 300 frames by the object framework's real update and draw
// passes, with two stand-in vehicles that touch every touchable object every ten frames, are destroyed
// at frame 150 (dropping what they carry) and deliver at their bases. Game types 1 (bases) and 14
// (deliveries and zones). Every routine of these classes runs for real; the cell records they free
// are each freed once. The same level with the structures, fallers and turrets added beside them is the
// run of every level object class together.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawqueue/draw_queues.hpp"
#include "effects/shots.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "match/tank_messages.hpp"
#include "objects/bases.hpp"
#include "objects/carried.hpp"
#include "objects/defence_run_test_constants.hpp"
#include "objects/fallers.hpp"
#include "objects/jitter_arc.hpp"
#include "objects/object_pool.hpp"
#include "objects/structure.hpp"
#include "objects/turret.hpp"
#include "objects/vehicle_wreck.hpp"
#include "screens/match_screens.hpp"
#include "sound/helpers.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "testing/bank_builder.hpp"
#include "testing/world_builders.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"
#include "views/views.hpp"
#include "world/cells.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

using namespace game::testing;  // NOLINT: the fixtures of this test

constexpr uint32_t kG1 = 0x100;
constexpr uint32_t kM1 = 0x200;
constexpr uint32_t kS1 = 0x400;
constexpr uint32_t kTextureOffset = 0x100;
constexpr uint32_t kMaterialSize = kTextureOffset + 2048;
constexpr uint32_t kWreckType = 2;
constexpr uint32_t kMessageTextArea = 0x807F0800;
constexpr uint32_t kStepRecord = 0x807F0000;
constexpr uint32_t kImpact = 0x807F0100;
constexpr uint32_t kReply = 0x807F0200;
constexpr uint32_t kTouchClasses[] = {7, 8, 10, 17, 19, 20};
constexpr uint32_t kUpdatedClasses[] = {7, 8, 9, 18};
constexpr uint32_t kClassesOfTheRun[] = {7, 8, 9, 10, 17, 18, 19, 20};
// The structures, fallers and turrets stand south of the placements above, so that the blasts aimed at
// them reach nothing else; their models have a vertex load and a state command of their own.
constexpr uint32_t kG2 = 0x300;
constexpr uint32_t kS2 = 0x500;
constexpr int16_t kSouth = -2000;
constexpr uint32_t kFixedType = 5;
constexpr uint32_t kBlastAt = 0x9FE00100;
constexpr uint32_t kDeployAt = 0x9FE00200;
constexpr uint32_t kDefenceClasses[] = {12, 14, 15, 16, 41};

std::vector<uint8_t> be16(int32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
std::vector<uint8_t> be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
std::vector<uint8_t> rec(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    r.resize(std::max<size_t>(r.size(), 16), 0);
    return r;
}

BankBuilder common_bank(bool defences) {
    BankBuilder b;
    b.model({{kG1, 16, kS1, 16, kM1, kMaterialSize}}, -10, -10, 10, 10);
    if (defences) {
        add_model_index_table(b, {{21, 0}, {156, 0}, {14, 0}, {106, 0}, {107, 0}});  // and the turret's two
    } else {
        add_model_index_table(b, {{21, 0}, {156, 0}, {14, 0}});
    }
    return b;
}

std::vector<uint8_t> placement(std::vector<uint8_t> bytes) {
    bytes.resize(20, 0);
    return bytes;
}
std::vector<uint8_t> models(uint8_t type, std::initializer_list<uint16_t> indices) {
    std::vector<uint8_t> r = {type, 0};
    for (uint16_t i : indices) r.push_back(static_cast<uint8_t>(i >> 8)), r.push_back(static_cast<uint8_t>(i));
    return placement(r);
}

// Two structures, one started damaged, a toppling object, a breakable object and two fixed turrets of
// tank 0, as the structures' and turrets' own level run places them, moved south.
void add_defences(BankBuilder& b) {
    std::vector<uint16_t> m;
    for (int i = 0; i < 10; ++i) m.push_back(b.model({{kG2, 16, kS2, 16, kM1, 16}}, -144, -144, 144, 144, 0, 315));
    const uint16_t tall = b.model({{kG2, 16, kS2, 16}}, -10, -10, 10, 10, 0, 200);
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
    for (const auto& [bytes, at] : placed) {
        b.instances.push_back({at[0], 0, static_cast<int16_t>(at[1] + kSouth), 0, b.record(bytes)});
    }
}

// One placement of each kind under test, spread over area 0.
BankBuilder level_bank(bool defences) {
    BankBuilder b;
    b.area_count = 1;
    const uint16_t model = b.model({{kG1, 16, kS1, 16}}, -20, -20, 20, 20, 0, 40);
    const uint32_t item = b.record(rec({{0x07, 4, 0}}));
    const uint32_t random_item = b.record(rec({{0x07, 20, 0}}));
    const uint32_t body = b.record(rec({{0x03}}));
    const std::vector<uint32_t> records = {
        item,
        random_item,
        b.record(rec({{0x08, 0, 0, 0}, be32(item), be32(random_item)})),
        b.record(rec({{0x10, 40, 40, 0}})),
        b.record(rec({{0x14, 0}, be16(model)})),
        b.record(rec({{0x14, 0}, be16(model)})),
        b.record(rec({{0x1E, 3}, be16(-50), be16(0), be16(-50), be16(50), be16(100), be16(50)})),
        b.record(rec({{0x1F, 0}, be16(model), be32(body)})),
        b.record(rec({{0x1F, 1}, be16(model), be32(body)})),
        b.record(rec({{0x2D, kWreckType, 1}})),
        b.record(rec({{0x2D, kWreckType, 0x7F}})),
    };
    for (uint32_t i = 0; i < records.size(); ++i) {
        b.instances.push_back({static_cast<int16_t>(-2500 + 500 * static_cast<int32_t>(i)), 0,
                               static_cast<int16_t>(300 * static_cast<int32_t>(i % 3)), 0, records[i]});
    }
    if (defences) add_defences(b);
    b.areas = {{static_cast<uint16_t>(b.instances.size()), 0, -4000, 0, -4000, 4000,
                static_cast<int16_t>(defences ? 400 : 200), 4000}};
    return b;
}

struct RunWorld : WorldBase {
    FakeCartridge cart;
    ScopedHostHook hook{HostHook::InitExpansionHeap, expansion_heap_hook};
    ScopedHostHook yield{HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {}};
    std::vector<uint32_t> frees;
    std::vector<uint32_t> double_frees;
    std::map<uint32_t, uint32_t> placed_by;
    std::map<uint32_t, uint32_t> freed_by;  // by the owner's class

    // With `defences`, the structures, fallers and turrets are placed too and their routines run.
    explicit RunWorld(uint32_t type, bool defences = false) {
        // The debris takes its models from the level's model table and the HUD's messages their texts
        // from the text tables, which these levels leave empty; the arcs' drawing queues into the
        // frame's lists, which this world does not build.
        // The routines of these classes run for real, not the other modules' recording stand-ins.
        for (const FunctionListEntry& e : objective_functions()) {
            kiln::add_loaded_function(static_cast<int32_t>(e.vram), e.func);
            ours.push_back(e.vram);
        }
        if (defences) {
            for (const FunctionListEntry& e : turret_structure_functions()) {
                kiln::add_loaded_function(static_cast<int32_t>(e.vram), e.func);
                ours.push_back(e.vram);
            }
        }
        cart.install(fakes);
        // The frame's lists that the draws queue into, begun each frame by the real video code.
        fake(0x800A9F10, "light_area_lists_build");
        call(video_init);
        // View 0 sees everything of the level, as a view over the whole of it would.
        kiln::write32(rdram, view_at(0) + view::kIndex, 0);
        kiln::write8(rdram, view_at(0) + view::kAlwaysVisible, 1);
        if (defences) plant_defences();
        fake(kCellEntityFree, "cell_entity_free").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t e = kiln::arg_u32(c, 0) & 0xFFFF;
            if (e < kCellEntityCount) {
                frees.push_back(e);
                const uint32_t owner = kiln::read32(r, entity_at(e) + entity::kOwner);
                ++freed_by[owner == 0 ? 999 : kiln::read32(r, owner + obj::kClass)];
                if (kiln::read16(r, entity_at(e) + entity::kCell) == kNoEntity) double_frees.push_back(e);
            }
            cell_entity_free(r, c);
        });
        fake(0x800B1898, "cell_entity_place").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t owner = kiln::arg_u32(c, 0);
            ++placed_by[owner == 0 ? 999 : kiln::read32(r, owner + obj::kClass)];
            cell_entity_place(r, c);
        });
        cart.put(kGeometryPoolRom + kG1, display_list({{0xDF000000, 0}}));
        std::vector<uint8_t> material = display_list({{0xFD100000, kTextureOffset}, {0xDF000000, 0}});
        material.resize(kMaterialSize, 0);
        cart.put(kMaterialPoolRom + kM1, material);
        cart.put(kStatePoolRom + kS1, display_list({{0xDF000000, 0}}));
        cart.put(kCommonBankRom, common_bank(defences).compressed());
        kiln::write32(rdram, kLevelIndex, 3);
        kiln::write32(rdram, kGameType, type);
        // The level's banks stand where the bank table of this game family names them.
        const uint32_t starts = 0x807F0400, ends = 0x807F0420;
        const uint32_t banks = call(level_bank_ranges, {3, type >= 7 && type <= 14 ? 1u : 0u, starts, ends});
        BankBuilder empty;
        empty.area_count = 1;
        empty.areas = {{0, 0, -4000, 0, -4000, 4000, 200, 4000}};
        for (uint32_t i = 0; i < banks; ++i) {
            cart.put(u32(starts + 4 * i) - kCartBase, i == 0 ? level_bank(defences).compressed() : empty.compressed());
        }
        kiln::write32(rdram, 0x80117EC4, 1);  // items in every game type
        kiln::write8(rdram, kPlayerCount, 1);
        kiln::write8(rdram, kTankCount, 2);
        kiln::write8(rdram, game_sound::kViewCount, 1);
        for (uint32_t s = 0; s < 5; ++s) kiln::write8(rdram, kSlotTable + s, s < 2 ? static_cast<uint8_t>(s) : 0x7F);
        for (uint32_t t = 0; t < 2; ++t) {
            plant_team(rdram, t);
            plant_tank(rdram, t, t, t == 0 ? 0x03 : 0x01);
            // The turrets turn, fire and take damage by their owner's strength.
            if (defences) kiln::writef32(rdram, tank_at(t) + tank::kStrengthFactor, 1.0f);
        }
        kiln::write32(rdram, kCurrentStepRecord, kStepRecord);
        kiln::write32(rdram, kStepRecord + 0x58, 0xFFFFFFFF);
        const uint32_t wreck_type = 0x80122E38 + 0xD0 * kWreckType;
        kiln::write16(rdram, wreck_type + 0x62, 4 * 100);
        kiln::write32(rdram, wreck_type + vehicle_wreck::kTypeWreckModel, 14);  // the debris of a burst wreck
        for (uint32_t i = 0; i < 6; ++i)
            kiln::write16(rdram, wreck_type + 4 + 2 * i, static_cast<uint16_t>(i % 2 ? 30 : -30));
        for (uint32_t i = 0; i < 5; ++i) {
            kiln::writef32(rdram, carried::kSlotOffsets + 8 * i, 40.0f * static_cast<float>(i + 1));
            kiln::writef32(rdram, carried::kSlotOffsets + 8 * i + 4, 0.0f);
        }
        // The image's texts of the players' messages: "MESSAGE A" to "MESSAGE M".
        for (uint32_t k = 0; k < kMessageCount; ++k) {
            const uint32_t text = kMessageTextArea + 16 * k;
            kiln::write32(rdram, kMessageTexts + 4 * k, text);
            const std::string line = "MESSAGE " + std::string(1, static_cast<char>('A' + k));
            for (uint32_t i = 0; i <= line.size(); ++i) kiln::write8(rdram, text + i, i < line.size() ? line[i] : 0);
        }
        kiln::write32(rdram, 0x80123B78, 200);  // the particle texture moves all its particles
        for (uint32_t k = 0; k < 5; ++k)
            kiln::write32(rdram, jitter_arc::kPointCounts + 4 * k, (4u << k) - (1u << k) + 1u);
        for (uint32_t c : kUpdatedClasses) kiln::write8(rdram, kObjPhaseEnable + c, 1);
        if (defences) {
            for (uint32_t c : {12u, 15u, 16u, 41u}) kiln::write8(rdram, kObjPhaseEnable + c, 1);
        }

        call(objclass_register_all);
        call(level_load_init);
        call(bases_credit_placed);
        call(placed_class7_count);
        arc = call(objpool_alloc, {jitter_arc::kClass, 64});
        points(arc + jitter_arc::kEndA, {0.0f, 0.0f, 10.0f});
        points(arc + jitter_arc::kEndB, {300.0f, 0.0f, 10.0f});
        kiln::write8(rdram, arc + jitter_arc::kArea, 0);
        for (uint32_t t = 0; t < 2; ++t) vehicles[t] = vehicle_of(t);
        if (defences) driver = driving_vehicle();
    }
    // The turrets look for targets on the vehicles' list: an enemy of tank 0 on it drives north past
    // them and through the level.
    uint32_t driving_vehicle() {
        fake(0x80092748, "class4_update").does([](uint8_t* r, RegisterContext* c) {
            const uint32_t v = kiln::read32(r, kiln::arg_u32(c, 0) + 0xC);
            kiln::writef32(r, v + 0x154, kiln::readf32(r, v + 0x154) + 20.0f);
        });
        fake(0x80094744, "class4_draw");
        kiln::write8(rdram, kObjPhaseEnable + 4, 1);
        const uint32_t pool = call(objpool_alloc, {4});
        const float y = -1500.0f + kSouth;
        const uint32_t v = plant_vehicle(rdram, 2, 0.0f, y, 0, 1, kNoEntity);
        kiln::write32(rdram, v, pool);
        kiln::write32(rdram, pool + 0xC, v);
        kiln::write32(rdram, v + 0x1E0, 0x1001);  // in play and always counted as a target
        kiln::writef32(rdram, v + 0x150, 0.0f);
        kiln::writef32(rdram, v + 0x154, y);
        return v;
    }
    // The turrets' type, the structures' morph speed and what the passes of these classes read.
    void plant_defences() {
        cart.put(kGeometryPoolRom + kG2, display_list({{0x01020040, 0x10}, {0xDF000000, 0}}));
        cart.put(kStatePoolRom + kS2, display_list({{0xD9000000, 0}, {0xDF000000, 0}}));
        plant_defence_run_constants(rdram, kFixedType);
    }
    // A blast of `damage` from nobody at (x, y) south, as an explosion sends it to what stands around.
    void blast(float x, float y, uint32_t damage) {
        points(kBlastAt, {x, y + kSouth, 0.0f});
        call(object_collide_notify_2, {0, kBlastAt, 400, damage, 127, 0xFFFFFFFF});
    }
    // The defences' schedule of the structures' and turrets' own run: a deployment, blasts at the
    // structures, the faller, a turret and the breakable object, and a cell release.
    void defences_frame(uint32_t n) {
        if (n == 10) {
            points(kDeployAt, {900.0f, -900.0f + kSouth, 0.0f});
            EXPECT_EQ(call(class41_spawn, {kFixedType, kDeployAt, 0x8000, 0, 0}), 1u);
        }
        if (n == 60 || n == 120 || n == 180) blast(0.0f, 0.0f, 40);
        if (n == 90) blast(600.0f, 0.0f, 10);
        if (n == 150) blast(-300.0f, -300.0f, 100);
        if (n == 200) {
            EXPECT_EQ(call(turret_cell_release), 1u);
        }
        if (n == 220) blast(-1500.0f, 0.0f, 40);
        if (n == 240) blast(0.0f, 600.0f, 10);
    }
    void points(uint32_t a, std::initializer_list<float> v) {
        for (float f : v) kiln::writef32(rdram, a, f), a += 4;
    }
    uint32_t vehicle_of(uint32_t t) {
        const uint32_t v = plant_vehicle(rdram, t, 0.0f, 0.0f, 0, t, 0xFFFF);
        const uint32_t object = kObjPool + kObjRecordSize * (1020 + t);  // on no list: a stand-in's
        kiln::write32(rdram, object + obj::kClass, 4);
        kiln::write32(rdram, object + 0x0C, v);
        kiln::write32(rdram, v, object);
        kiln::write32(rdram, v + 0x1E0, t == 0 ? 0x03 : 0x01);
        kiln::write32(rdram, v + 0x9C, 0);
        kiln::write32(rdram, v + 0xA0, 0);
        return v;
    }
    std::vector<uint32_t> records_of(uint32_t c) {
        std::vector<uint32_t> out;
        for (int16_t at = s16(kObjClassListHeads + 2 * c); at != -1 && out.size() < kObjRecords;
             at = s16(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext)) {
            out.push_back(kObjPool + kObjRecordSize * static_cast<uint32_t>(at));
        }
        return out;
    }
    void touch_everything(uint32_t v) {
        std::vector<uint32_t> targets;
        for (uint32_t c : kTouchClasses) {
            for (uint32_t r : records_of(c)) targets.push_back(r);
        }
        for (uint32_t r : targets) {
            if (u32(r + obj::kSerial) == 0) continue;  // freed by an earlier touch of this round
            kiln::write32(rdram, kReply, 0);
            object_send_event(rdram, ctx, r, u32(v), 0, kImpact, kReply);
        }
    }
    void frame(uint32_t n) {
        kiln::write32(rdram, kFrameCounter, n);
        if (n % 10 == 0) {
            for (uint32_t v : vehicles) touch_everything(v);
        }
        if (n == 150) {
            for (uint32_t v : vehicles) call(class7_drop_all, {v});
        }
        if (n % 10 == 5) {
            for (uint32_t b : records_of(base::kClass)) {
                for (uint32_t v : vehicles) call(base_deliver_check, {v, b});
            }
        }
        call(gfx_frame_begin);
        call(draw_queues_reset);
        call(objpool_run_all, {0});
        call(objpool_draw_all);
    }
    uint32_t arc = 0;
    uint32_t vehicles[2] = {};
    std::vector<uint32_t> ours;
    uint32_t driver = 0;
};

TEST(ObjectiveRun, ALevelOfEveryClassRuns300FramesWithEachCellRecordFreedOnce) {
    for (uint32_t type : {1u, 14u}) {
        RunWorld w(type);
        std::map<uint32_t, size_t> made;
        for (uint32_t c : kClassesOfTheRun) made[c] = w.records_of(c).size();
        // Before the first pass the objects wait on the pending list; count them there.
        for (int16_t at = w.s16(kObjRunHead); at != -1;
             at = w.s16(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext)) {
            ++made[w.u32(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kClass)];
        }
        EXPECT_EQ(made[9], 1u) << type << ": the particle texture of model 21";
        EXPECT_EQ(made[10], 2u) << type;
        EXPECT_EQ(made[17], 1u) << type;
        EXPECT_EQ(made[18], 1u) << type;
        EXPECT_GE(made[8], 1u) << type;
        if (type == 1) {
            EXPECT_EQ(made[20], 2u);
            EXPECT_EQ(made[7], 2u) << "one object at each base";
            EXPECT_EQ(made[19], 0u);
            EXPECT_EQ(kiln::read16(w.rdram, team_at(0) + team::kScoreB), 1u);
        } else {
            EXPECT_EQ(made[20], 0u);
            EXPECT_EQ(made[7], 2u) << "the two free objects";
            EXPECT_EQ(made[19], 2u);
        }
        EXPECT_EQ(w.u32(kMatchLimit), made[7]) << type;

        w.fakes.clear_log();
        // The players' messages are counted on their way to the real routine.
        auto& messages = w.fake(0x800CA620, "player_message_post").does(player_message_post);
        for (uint32_t n = 1; n <= 300; ++n) w.frame(n);
        EXPECT_GT(messages.call_count(), 0u) << type << ": the objects told the players of their pick-ups";
        for (uint32_t reached : w.fakes.call_addresses()) {
            for (const FunctionListEntry& e : objective_functions()) ASSERT_NE(reached, e.vram) << type;
        }

        // The run went through the classes' paths: taken, carried, dropped and returned or delivered.
        if (type == 1) {
            EXPECT_GT(w.placed_by[7], 2u) << "base objects came home with new footprints";
        } else {
            uint32_t delivered = 0;
            for (uint32_t zone : w.records_of(19)) delivered += w.u32(zone + 0x20);
            EXPECT_GT(delivered, 0u);
        }
        EXPECT_TRUE(w.double_frees.empty()) << type;
        EXPECT_FALSE(w.frees.empty()) << type;
        // The free list holds each record once, and with the records in use it makes up the table.
        std::vector<bool> seen(kCellEntityCount, false);
        uint32_t free_count = 0;
        for (uint16_t e = kiln::read16(w.rdram, kCellFreeHead); e != kNoEntity; e = entity_view(w.rdram, e).link(0)) {
            ASSERT_LT(e, kCellEntityCount) << type;
            ASSERT_FALSE(seen[e]) << type << ": record " << e << " twice on the free list";
            seen[e] = true;
            ++free_count;
        }
        uint32_t used = 0;
        for (uint32_t e = 0; e < kCellEntityCount; ++e) {
            if (entity_view(w.rdram, e).cell() != kNoEntity) ++used;
        }
        EXPECT_EQ(free_count + used, kCellEntityCount) << type;
        EXPECT_EQ(w.records_of(18).size(), 1u) << type << ": the arc never frees itself";
        EXPECT_EQ(w.records_of(9).size(), 1u) << type;
    }
}

// Every class of the level objects on one level: the placements above with the structures, fallers and
// turrets beside them, and their blasts, deployment and cell release on the same frames as in their own
// run. The two game types between them place the bases and the goal zones.
TEST(ObjectiveRun, ALevelOfEveryLevelObjectClassRuns300FramesReachingNoFakeAndFreeingEachCellRecordOnce) {
    for (uint32_t type : {1u, 14u}) {
        RunWorld w(type, true);
        std::map<uint32_t, size_t> made;
        for (uint32_t c : kClassesOfTheRun) made[c] = w.records_of(c).size();
        for (uint32_t c : kDefenceClasses) made[c] = w.records_of(c).size();
        for (int16_t at = w.s16(kObjRunHead); at != -1;
             at = w.s16(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext)) {
            ++made[w.u32(kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kClass)];
        }
        for (uint32_t c : {8u, 9u, 10u, 17u, 18u}) EXPECT_GE(made[c], 1u) << type << ": class " << c;
        EXPECT_EQ(made[7], 2u) << type;
        EXPECT_EQ(made[type == 1 ? 20 : 19], 2u) << type;
        EXPECT_EQ(made[type == 1 ? 19 : 20], 0u) << type;
        // The bases of game type 1 put up a structure each.
        EXPECT_EQ(made[12], type == 1 ? 4u : 2u) << type;
        EXPECT_EQ(made[14], 1u) << type;
        EXPECT_EQ(made[15], 1u) << type;
        EXPECT_EQ(made[16], 2u) << type;

        // The log is kept from the level's load on: the create routines are checked too.
        // The shots are counted on their way to the real routine.
        auto& shots = w.fake(0x800D5C80, "class37_spawn").does(class37_spawn);
        uint32_t breakable_record = 0;
        std::vector<uint8_t> structure_states;
        for (uint32_t n = 1; n <= 300; ++n) {
            w.defences_frame(n);
            w.frame(n);
            if (n == 1) {
                ASSERT_EQ(w.records_of(14).size(), 1u) << type;
                ASSERT_EQ(w.records_of(15).size(), 1u) << type;
                breakable_record = w.records_of(14)[0];
                EXPECT_EQ(w.records_of(41).size(), 0u) << type << ": the deployment comes at frame 10";
            }
            for (uint32_t s : w.records_of(12)) structure_states.push_back(kiln::read8(w.rdram, s + structure::kState));
        }
        std::vector<std::string> reached;
        for (const auto& c : w.fakes.calls()) {
            if (std::find(w.ours.begin(), w.ours.end(), c.vram) != w.ours.end()) reached.push_back(c.name);
        }
        EXPECT_EQ(reached, std::vector<std::string>{}) << type << ": no fake of these classes is reached";
        EXPECT_TRUE(w.double_frees.empty()) << type;
        // The free list holds each record once, and every record off it is in use. (A record on the
        // list may keep a cell: a free-spot probe fills in the list's head without taking it.)
        std::vector<bool> seen(kCellEntityCount, false);
        for (uint16_t e = kiln::read16(w.rdram, kCellFreeHead); e != kNoEntity; e = entity_view(w.rdram, e).link(0)) {
            ASSERT_LT(e, kCellEntityCount) << type;
            ASSERT_FALSE(seen[e]) << type << ": record " << e << " twice on the free list";
            seen[e] = true;
        }
        for (uint32_t e = 0; e < kCellEntityCount; ++e) {
            if (!seen[e]) {
                EXPECT_NE(entity_view(w.rdram, e).cell(), kNoEntity) << type << ": record " << e << " lost";
            }
        }

        // Both halves went through their paths together.
        if (type == 1) {
            EXPECT_GT(w.placed_by[7], 2u) << "base objects came home with new footprints";
        } else {
            uint32_t delivered = 0;
            for (uint32_t zone : w.records_of(19)) delivered += w.u32(zone + 0x20);
            EXPECT_GT(delivered, 0u);
        }
        EXPECT_GT(shots.call_count(), 0u) << type << ": the turrets fired at the enemy vehicle";
        EXPECT_EQ(kiln::read8(w.rdram, breakable_record + breakable::kBroken), 1u) << type;
        EXPECT_EQ(w.records_of(15).size(), 0u) << type << ": the toppled object lay flat and went";
        EXPECT_GT(w.records_of(64).size(), 0u) << type << ": the wrecks, guns and the toppled object left debris";
        EXPECT_EQ(w.records_of(41).size(), 0u) << type << ": the deployment became a turret";
        EXPECT_GT(w.u32(kDrawEntriesUsed), 0u) << type << ": the last frame's models reached the draw queue";
        for (uint8_t state : {structure::kFirstMorph, structure::kDamaged, structure::kSecondMorph}) {
            EXPECT_NE(std::find(structure_states.begin(), structure_states.end(), state), structure_states.end())
                << type << ": structure state " << int{state};
        }
        EXPECT_EQ(w.records_of(18).size(), 1u) << type;
        EXPECT_EQ(w.records_of(9).size(), 1u) << type;
        // Footprints taken up, lowered, released, toppled and deployed were freed by their own classes.
        for (uint32_t c : {7u, 8u, 10u, 15u, 16u, 41u}) EXPECT_GT(w.freed_by[c], 0u) << type << ": class " << c;
    }
}

}  // namespace
}  // namespace game
