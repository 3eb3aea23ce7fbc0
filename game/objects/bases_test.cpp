/*
 * Checks team bases in a simulated game memory where the class-12 spawner, the bank model lookup
 * and the message poster are fakes. BaseWorld prepares one placement for tank slot 3 and can spawn
 * it under a chosen game type. The first two tests build a fresh world for each table row, so no
 * pool records or logged calls carry over. The last test skips the placement path and drives
 * class7_spawn_at_base and class7_update directly.
 */
#include "objects/bases.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "objects/carried.hpp"
#include "objects/objective_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;

constexpr uint32_t kPlacement = 0x80348800;
constexpr uint32_t kPosition = 0x80348900;
constexpr uint32_t kDescriptors = 0x80348A00;
constexpr uint32_t kSection = 0x80349000;
constexpr uint32_t kStructure = 0x80349800;

// The placement names model 7 and a structure record at offset 0x60, both looked up through bank
// 1, the bank that spawn() passes. Each of the five slot bytes starts as 0x7F, no tank; slot 3
// then gets tank 1, which is why owner 1 is expected below.
struct BaseWorld : ObjectiveWorld {
    BaseWorld() {
        kiln::write32(rdram, kLoadScratch + 4, kDescriptors);
        kiln::write32(rdram, kDescriptors + 56 * 1 + 0x10, kSection);  // bank 1's placement records
        kiln::write8(rdram, kPlacement + 1, 3);                        // tank slot 3
        kiln::write16(rdram, kPlacement + 2, 7);                       // the bank's model 7 in game type 11
        kiln::write32(rdram, kPlacement + 4, 0x60);
        for (uint32_t s = 0; s < 5; ++s) kiln::write8(rdram, 0x80219582 + s, 0x7F);
        kiln::write8(rdram, 0x80219582 + 3, 1);
        points(kPosition, {500.0f, -250.0f, 4.0f});
        structure = &stand_in("class12_spawn");
        structure->returns(kStructure);
        // Entry 156 of this table is the object model expected in game type 1, while type 11 takes
        // the faked bank model; the two addresses tell the sources apart.
        kiln::write32(rdram, 0x803A53A0 + 4 * 156, 0x8034A800);
        bank_model = &fake(0x800DF758, "bank_model_record").returns(0x8034A900);
    }
    uint32_t spawn() {
        const int16_t before = kiln::reads16(rdram, kObjRunHead);
        call(class20_spawn, {kPlacement, kLoadScratch, kPosition, 0x1234, 2, 1});
        const int16_t after = kiln::reads16(rdram, kObjRunHead);
        // The base is the first record the call took: the last of what it pushed on the pending list.
        uint32_t base = 0;
        // New records go to the head, so the walk runs from newest to oldest and stops at the head
        // from before the call. A base that also made an object is found behind it; if nothing was
        // allocated, after equals before and 0 is returned.
        for (int16_t at = after; at != before && at != -1;
             at = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext)) {
            base = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        }
        return base;
    }
    kiln::testing::FakeFunction* structure = nullptr;
    kiln::testing::FakeFunction* bank_model = nullptr;
};

TEST(TeamBases, SlotPlacementsAndBasesExistOnlyInTheBaseGameTypesForSlotsWithATank) {
    struct Row {
        uint32_t type;
        uint8_t slot_tank;
        uint32_t active;
    };
    // Types 2 and 4 fail even with tank 1 in the slot, and type 1 fails when the slot holds 0x7F
    // or tank 2. Tank 0 in type 3 shows that index 0 counts as a tank.
    const std::vector<Row> rows = {{1, 1, 1}, {3, 0, 1}, {11, 1, 1}, {2, 1, 0}, {4, 1, 0}, {1, 0x7F, 0}, {1, 2, 0}};
    for (const Row& row : rows) {
        BaseWorld w;
        kiln::write32(w.rdram, kGameType, row.type);
        kiln::write8(w.rdram, 0x80219582 + 3, row.slot_tank);
        EXPECT_EQ(w.call(placement_slot_active, {3}), row.active) << row.type << " " << int(row.slot_tank);
        const uint32_t base = w.spawn();
        EXPECT_EQ(base != 0, row.active == 1) << row.type << " " << int(row.slot_tank);
    }
}

TEST(TeamBases, ABaseOwnsItsStructureAndInTypes1And11ItsFirstObject) {
    struct Row {
        uint32_t type;
        uint32_t model;  // 0: no object
    };
    for (const Row& row : std::vector<Row>{{1, 0x8034A800}, {11, 0x8034A900}, {3, 0}}) {
        BaseWorld w;
        kiln::write32(w.rdram, kGameType, row.type);
        const uint32_t base = w.spawn();
        ASSERT_NE(base, 0u) << row.type;
        EXPECT_EQ(w.f(base + base::kX), 500.0f);
        EXPECT_EQ(w.u8(base + base::kArea), 2u);
        EXPECT_EQ(w.u8(base + base::kOwner), 1u);
        ASSERT_EQ(w.structure->call_count(), 1u);
        const auto made = w.structure->calls()[0];
        EXPECT_EQ(made.args[0], kSection + 0x60) << "the record the base names, in bank 1's section";
        EXPECT_EQ(made.args[2], kPosition);
        EXPECT_EQ(made.args[3], 0x1234u);
        EXPECT_EQ(w.u32(base + base::kStructure), kStructure);
        EXPECT_EQ(kiln::read16(w.rdram, kStructure + base::kStructureBaseIndex), (base - kObjPool) / kObjRecordSize);
        const uint32_t object = w.u32(base + base::kList);
        if (row.model == 0) {
            EXPECT_EQ(object, 0u) << "no object in game type 3";
            continue;
        }
        ASSERT_NE(object, 0u) << row.type;
        EXPECT_EQ(w.u32(object + carried::kModel), row.model) << row.type;
        EXPECT_EQ(w.u32(object + carried::kMode), carried::kBaseObject);
    }
    // No structure (the pool was full for it): the base keeps none.
    BaseWorld none;
    kiln::write32(none.rdram, kGameType, 3);
    none.structure->returns(0);
    kiln::write16(none.rdram, kStructure + base::kStructureBaseIndex, 0xABCD);
    const uint32_t base = none.spawn();
    EXPECT_EQ(none.u32(base + base::kStructure), 0u);
    EXPECT_EQ(kiln::read16(none.rdram, kStructure + base::kStructureBaseIndex), 0xABCDu);
}

TEST(TeamBases, HoldingObjectsInGameType3CountsTimeAndWarnsOnceAtEachMargin) {
    ObjectiveWorld w;
    kiln::write32(w.rdram, kGameType, 3);
    kiln::write32(w.rdram, kMatchLimit, 100);
    w.set_f(carried::kWarnMarginA, 10.0f);
    w.set_f(carried::kWarnMarginB, 30.0f);
    const uint32_t home = 0x8034B800;
    kiln::write8(w.rdram, home + base::kOwner, 0);
    kiln::write32(w.rdram, home + base::kList, 0);
    w.call(class7_spawn_at_base, {home, 0x8034A800, carried::kFreeObject});
    const uint32_t object = w.u32(home + base::kList);
    // The updates add 1.0 each, so 25 of them run the score from 68.5 to 93.5. The half keeps it
    // off the exact margins: update 2 goes from 30.5 left to 29.5, update 22 from 10.5 to 9.5, and
    // the last three post nothing.
    w.set_f(team_at(0) + team::kScoreC, 68.5f);
    w.messages->returns(0);
    // Clearing the log here keeps setup calls out of what posted() reports.
    w.fakes.clear_log();
    const uint32_t result = 0x8034B900;
    for (int i = 0; i < 25; ++i) w.call(class7_update, {object, result});
    EXPECT_EQ(w.f(team_at(0) + team::kScoreC), 93.5f);
    // 100 - 70.5 falls below 30 and 100 - 90.5 below 10, each once, to the one human tank.
    EXPECT_EQ(w.posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{tank_at(0), 2}, {tank_at(0), 3}}));
}

}  // namespace
}  // namespace game
