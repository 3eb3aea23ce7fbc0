/*
 * These tests run the goal zone, the destination box and the line rule against a simulated memory,
 * with fakes standing in for the game routines they call. A test writes match state and records
 * into that memory, sends calls through the world's call helper, then checks the memory and the
 * calls the fakes logged. The game type has to be written before a zone is created, since creation
 * depends on it. Each world starts afresh, so nothing carries over from one test to the next.
 */
#include "objects/goal_zone.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/carried.hpp"
#include "objects/destination_box.hpp"
#include "objects/objective_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;

constexpr uint32_t kShape = 0x80345000;
constexpr uint32_t kPosition = 0x80345100;
constexpr uint32_t kReply = 0x80345200;

// Adds fakes for the three outside calls a zone can make: the HUD call and the two match outcomes.
// The log is cleared at the end of construction, so the counts in the tests begin at the zone's
// own calls.
struct ZoneWorld : ObjectiveWorld {
    ZoneWorld() {
        selection = &fake(0x800C98D8, "menu_set_selection");
        win = &fake(0x8009B3C8, "tanks_outcome_set_1");
        lose = &fake(0x8009B35C, "tanks_outcome_set_2");
        fakes.clear_log();
    }
    // Returns the zone's address as the placement call received it, or 0 if this world has placed
    // nothing yet. After one success, a failed creation would return the earlier zone, so check
    // for failure in a fresh world.
    uint32_t box_zone(uint32_t flag, uint32_t heading = 0) {
        call(func_800E9990,
             {100, 7, 200, static_cast<uint32_t>(-30), 30, 0, 40, static_cast<uint32_t>(-20), 20, heading, 1, flag});
        return place->call_count() == 0 ? 0 : place->calls().back().args[0];
    }
    // Code 0 is the contact event, the one code that class19_event passes on to the rule.
    void touch(uint32_t zone, uint32_t sender) { call(class19_event, {zone, sender, 0, 0, 0}); }
    kiln::testing::FakeFunction* selection = nullptr;
    kiln::testing::FakeFunction* win = nullptr;
    kiln::testing::FakeFunction* lose = nullptr;
};

TEST(GoalZone, GameTypesWithoutZonesCreateNothingAndUseNoCellRecord) {
    // A new world for each type keeps the zero call count and the empty run list meaningful for
    // that type alone.
    for (uint32_t type : {0u, 1u, 2u, 3u, 6u, 8u, 11u, 12u, 13u}) {
        ZoneWorld w;
        kiln::write32(w.rdram, kGameType, type);
        kiln::write8(w.rdram, kShape + 1, 10);
        w.call(func_800E9B50, {kShape, 0, kPosition, 0, 0});
        EXPECT_EQ(w.box_zone(0), 0u) << type;
        EXPECT_EQ(w.place->call_count(), 0u) << type;
        // A run list head of -1 shows that no pool record was taken either, so the type check must
        // come before the allocation and not just before the placement.
        EXPECT_EQ(kiln::reads16(w.rdram, kObjRunHead), -1) << type;
    }
}

TEST(GoalZone, TheBoxZoneKeepsItsPlaceAndTheShapeZoneLeavesItsCountAsThePoolHadIt) {
    ZoneWorld w;
    kiln::write32(w.rdram, kGameType, 14);
    const uint32_t zone = w.box_zone(0, 0x3F00);
    ASSERT_NE(zone, 0u);
    const auto placed = w.place->calls().back();
    // The arguments went in as x 100, height 7, y 200; placement must receive them as x, y,
    // height.
    EXPECT_EQ((std::vector<uint32_t>{placed.args[1], placed.args[2], placed.args[3]}),
              (std::vector<uint32_t>{100, 200, 7}));
    // 0xFFFFFFE2 is -30 and 0xFFFFFFEC is -20. The order is the x, y and height limits, then
    // heading, kind and cell.
    EXPECT_EQ(placed.stack_args, (std::vector<uint32_t>{0xFFFFFFE2, 30, 0xFFFFFFEC, 20, 0, 40, 0x3F00, 0x10000, 1}));
    EXPECT_EQ(w.f(zone + goal_zone::kX), 100.0f);
    EXPECT_EQ(w.f(zone + goal_zone::kZ), 7.0f);
    EXPECT_EQ(w.u32(zone + goal_zone::kDelivered), 0u);
    ASSERT_EQ(w.selection->call_count(), 1u) << "the HUD shows the humans' zone";
    EXPECT_EQ(w.selection->calls()[0].args[0], zone + goal_zone::kDelivered);
    w.box_zone(1);
    EXPECT_EQ(w.selection->call_count(), 1u) << "not the computer side's";

    // A shape record: half sizes, the flag, and the pool's stale count kept.
    ZoneWorld s;
    kiln::write32(s.rdram, kGameType, 7);
    const uint32_t reused = kObjPool;  // the first record the pool hands out
    // The 5 is planted before creation. The shape creator does not write this field, so the same 5
    // must still be there at the end.
    kiln::write32(s.rdram, reused + goal_zone::kDelivered, 5);
    kiln::write8(s.rdram, kShape + 1, 60);
    kiln::write8(s.rdram, kShape + 2, 45);
    kiln::write8(s.rdram, kShape + 3, 1);
    s.points(kPosition, {12.75f, -3.5f, 9.0f});
    s.call(func_800E9B50, {kShape, 0, kPosition, 0x100, 2});
    ASSERT_EQ(s.place->call_count(), 1u);
    EXPECT_EQ(s.place->calls()[0].args[0], reused);
    EXPECT_EQ(s.place->calls()[0].args[1], 12u);
    // 0xFFFFFFFD is -3: the position's -3.5 is cut toward zero, not rounded down to -4.
    EXPECT_EQ(s.place->calls()[0].args[2], 0xFFFFFFFDu);
    EXPECT_EQ(s.place->calls()[0].stack_args,
              (std::vector<uint32_t>{0xFFFFFFC4, 60, 0xFFFFFFD3, 45, 0, 100, 0x100, 0x10000, 2}));
    EXPECT_EQ(s.u8(reused + goal_zone::kFlag), 1u);
    EXPECT_EQ(s.f(reused + goal_zone::kX), 12.75f);
    EXPECT_EQ(s.u32(reused + goal_zone::kDelivered), 5u);
}

TEST(GoalZone, ADeliveryCountsEveryCarriedItemAndTheTargetWinsTheMission) {
    ZoneWorld w;
    kiln::write32(w.rdram, kGameType, 14);
    kiln::write32(w.rdram, kMatchLimit, 3);
    const uint32_t zone = w.box_zone(0);
    const uint32_t v = w.vehicle_of(0, 0);
    const uint32_t items[] = {0x80346000, 0x80346100, 0x80346200};
    // Links the items as 0 to 1 to 2, with 0 ending the list.
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(w.rdram, items[i] + carried::kNext, i < 2 ? items[i + 1] : 0);
    kiln::write32(w.rdram, v + 0xA0, items[0]);
    kiln::write16(w.rdram, tank_at(0) + tank::kCarried, 3);
    const uint32_t computer = w.vehicle_of(1, 1);
    // The computer's vehicle gets a load of its own, so the count staying at 0 comes from who is
    // driving and not from an empty list.
    kiln::write32(w.rdram, computer + 0xA0, items[1]);
    w.touch(zone, w.pool_of(computer));
    EXPECT_EQ(w.u32(zone + goal_zone::kDelivered), 0u) << "a computer vehicle delivers nothing";
    // The same loaded vehicle sends code 3 first; its items must still be there for the real
    // contact that follows.
    w.call(class19_event, {zone, w.pool_of(v), 3, 0, 0});
    EXPECT_EQ(w.u32(zone + goal_zone::kDelivered), 0u) << "only contacts count";
    w.touch(zone, w.pool_of(v));
    EXPECT_EQ(w.u32(zone + goal_zone::kDelivered), 3u);
    EXPECT_EQ(kiln::read16(w.rdram, tank_at(0) + tank::kCarried), 0u);
    EXPECT_EQ(w.u32(v + 0xA0), 0u);
    EXPECT_EQ(w.win->call_count(), 1u);
    // The count of 3 already meets the target of 3, so a second win call would follow if a sender
    // of 0 were not turned away before the comparison.
    w.touch(zone, 0);
    EXPECT_EQ(w.win->call_count(), 1u) << "no sender, no change";
}

TEST(GoalZone, InGameType7AHumanWithTheScoreWinsAndAComputerAtTheComputersZoneLoses) {
    ZoneWorld w;
    kiln::write32(w.rdram, kGameType, 7);
    kiln::write32(w.rdram, kMatchLimit, 2);
    const uint32_t humans = w.box_zone(0);
    const uint32_t theirs = w.box_zone(1);
    const uint32_t human = w.vehicle_of(0, 0);
    const uint32_t computer = w.vehicle_of(1, 1);
    w.touch(humans, w.pool_of(computer));
    EXPECT_EQ(w.win->call_count() + w.lose->call_count(), 0u) << "a computer vehicle at the humans' zone";
    w.touch(humans, w.pool_of(human));
    EXPECT_EQ(w.win->call_count(), 0u) << "score 0 of 2";
    // A score of 2 against a limit of 2 shows that reaching the limit is enough.
    kiln::write16(w.rdram, team_at(0) + team::kScoreB, 2);
    w.touch(humans, w.pool_of(human));
    EXPECT_EQ(w.win->call_count(), 1u);
    // The human still has the winning score here, so the zone's flag alone holds back a second
    // win.
    w.touch(theirs, w.pool_of(human));
    EXPECT_EQ(w.win->call_count(), 1u) << "a human at the computers' zone";
    w.touch(theirs, w.pool_of(computer));
    EXPECT_EQ(w.lose->call_count(), 1u);
}

TEST(GoalZone, AnOwnedMissionObjectWinsForItsTankInGameType4) {
    ZoneWorld w;
    kiln::write32(w.rdram, kGameType, 4);
    const uint32_t zone = w.box_zone(0);
    const uint32_t mission = 0x80346400;
    kiln::write32(w.rdram, mission + obj::kClass, 28);
    // 0x7F is the owner byte that stands for no tank, so this first contact must leave both
    // outcomes at 0.
    kiln::write8(w.rdram, mission + 0x1B, 0x7F);
    w.touch(zone, mission);
    for (uint32_t t = 0; t < 2; ++t) EXPECT_EQ(w.u32(tank_at(t) + tank::kOutcome), 0u);
    kiln::write8(w.rdram, mission + 0x1B, 1);
    w.touch(zone, mission);
    EXPECT_EQ(w.u32(tank_at(1) + tank::kOutcome), 1u);
    EXPECT_EQ(w.u32(tank_at(0) + tank::kOutcome), 0u);
}

// Class 17 lives beside the zones: an invisible box that only answers contacts.
struct BoxWorld : ObjectiveWorld {
    BoxWorld() {
        // The two searches made by a spawn get 1 and then 3 as results. The words written below at
        // +4 and +8 of the record turn up as their third arguments, 0x40 and 0x80.
        finds = &fake(0x800DF7A0, "placement_instances_find").records_stack_args(1).returns_sequence({1, 3});
        kiln::write32(rdram, 0x80345300 + 4, 0x40);
        kiln::write32(rdram, 0x80345300 + 8, 0x80);
        points(kPosition, {-250.5f, 75.25f, 0.0f});
    }
    uint32_t spawn(uint32_t area) {
        call(class17_spawn, {0x80345300, kLoadScratch, kPosition, 0x2000, area, 1});
        return place->calls().back().args[0];
    }
    // The reply word starts as 0xEEEE, so an event left unanswered can be told from a real reply.
    // The word at +8 starts at 0 to show whether a destination address was handed over.
    uint32_t reply_to(uint32_t box, uint32_t sender, uint32_t code = 0) {
        kiln::write32(rdram, kReply, 0xEEEE);
        kiln::write32(rdram, kReply + 8, 0);
        call(class17_event, {box, sender, code, 0, kReply});
        return u32(kReply);
    }
    kiln::testing::FakeFunction* finds = nullptr;
};

TEST(DestinationBox, ABoxInArea0Is180UnitsWideAndInOtherAreas280) {
    // The limits run from minus half to plus half, so 90 gives a width of 180 and 140 gives 280.
    // The other sides stay at -60 to 60 and 0 to 300 in both cases.
    for (const auto& [area, half] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 90}, {3, 140}}) {
        BoxWorld w;
        const uint32_t box = w.spawn(area);
        const auto placed = w.place->calls().back();
        EXPECT_EQ(placed.args[1], static_cast<uint32_t>(-250)) << area;
        EXPECT_EQ(placed.stack_args, (std::vector<uint32_t>{static_cast<uint32_t>(-static_cast<int32_t>(half)), half,
                                                            0xFFFFFFC4, 60, 0, 300, 0x2000, 0x2000, area}));
        ASSERT_EQ(w.finds->call_count(), 2u);
        EXPECT_EQ(w.finds->calls()[0].args[2], 0x40u);
        EXPECT_EQ(w.finds->calls()[0].args[3], box + destination_box::kDestination);
        EXPECT_EQ(w.finds->calls()[0].stack_args[0], 1u);
        EXPECT_EQ(w.finds->calls()[1].args[2], 0x80u);
        EXPECT_EQ(w.finds->calls()[1].args[3], box + destination_box::kFurther);
        EXPECT_EQ(w.finds->calls()[1].stack_args[0], 3u);
    }
}

TEST(DestinationBox, OnlyAVehicleInState0Or3TravelsAndOnlyWhenTheDestinationWasPlaced) {
    BoxWorld w;
    const uint32_t box = w.spawn(0);
    const uint32_t v = w.vehicle_of(0, 0);
    // Reply 8 comes with the address of the destination inside the box record; reply 2 leaves the
    // address word at 0.
    for (const auto& [state, reply] :
         std::vector<std::pair<int32_t, uint32_t>>{{0, 8}, {3, 8}, {1, 2}, {2, 2}, {4, 2}, {-1, 2}}) {
        kiln::write32(w.rdram, v + 0x9C, static_cast<uint32_t>(state));
        EXPECT_EQ(w.reply_to(box, w.pool_of(v)), reply) << state;
        EXPECT_EQ(w.u32(kReply + 8), reply == 8 ? box + destination_box::kDestination : 0u) << state;
    }
    kiln::write32(w.rdram, v + 0x9C, 0);
    EXPECT_EQ(w.reply_to(box, w.pool_of(v), 1), 0xEEEEu) << "other events are not answered";
    const uint32_t shot = 0x80346500;
    kiln::write32(w.rdram, shot + obj::kClass, 37);
    EXPECT_EQ(w.reply_to(box, shot), 2u);

    // Placement data that names no instance: the stale bytes are never handed over.
    BoxWorld stale;
    stale.finds->returns(0);
    // Plants junk where the first box will keep its destination. With a search that finds nothing,
    // the box must answer 2 instead of passing this on.
    kiln::write32(stale.rdram, kObjPool + destination_box::kDestination, 0xDEADBEEF);
    const uint32_t lost = stale.spawn(0);
    const uint32_t u = stale.vehicle_of(0, 0);
    EXPECT_EQ(stale.reply_to(lost, stale.pool_of(u)), 2u);
}

TEST(DestinationBox, TheLineRuleExtendsBothEndSegmentsAndTakesTheirMean) {
    ObjectiveWorld w;
    w.set_f(destination_box::kLineC1, 2.0f);
    w.set_f(destination_box::kLineC2, 2.0f);
    const uint32_t p = 0x80346600, r = 0x80346700, out = 0x80346800;
    w.points(p, {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 4.0f, 3.0f, 2.0f, 4.0f, 4.0f, 0.0f, 0.0f});
    // The segment lengths come from this list and are not measured: the first two points are
    // really the square root of 21 apart, not 2.
    w.points(r, {2.0f, 4.0f, 8.0f});
    w.call(lines_extrapolate_mean, {p, r, out});
    // t1 = (4 / 2) / 2 = 1, t3 = (4 / 8) / 2 = 0.25: A = p1 + (p1 - p0), B = p2 + (p2 - p3) / 4.
    EXPECT_EQ(w.f(out), ((1.0f + 1.0f) + (3.0f - 0.25f)) / 2.0f);
    // The three results are 2.375, 3.25 and 6.5, which floats hold exactly, so exact comparison
    // works.
    EXPECT_EQ(w.f(out + 4), ((2.0f + 2.0f) + (2.0f + 0.5f)) / 2.0f);
    EXPECT_EQ(w.f(out + 8), ((4.0f + 4.0f) + (4.0f + 1.0f)) / 2.0f);
}

}  // namespace
}  // namespace game
