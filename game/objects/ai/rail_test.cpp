// Tests of the rail state: the end switch, a vehicle without rail, the sideways slide, and an enemy
// level with a point beyond the far end.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

constexpr uint32_t kRail = testing::kTestSlots + 0x600;  // start (1000, 1000), direction +x, length 2000

// Lays a straight rail under the planner world's vehicle and plants the floats in game memory that
// the rail state reads. With the random number fixed at 500, B falls on 1000 + 500 = 1500, so the
// tests can name exact positions.
struct RailWorld : testing::PlannerWorld {
    RailWorld() {
        const float r[5] = {1000.0f, 1000.0f, 1.0f, 0.0f, 2000.0f};
        for (uint32_t k = 0; k < 5; ++k) kiln::writef32(rdram, kRail + 4 * k, r[k]);
        kiln::write32(rdram, v + veh::kRail, kRail);
        // Addresses with bit 2 set get 2.0 and the others 1.0. The loop covers 0x80071340 and
        // 0x80071344, so the writes of the margin and of 1.0e9 must follow it, or they would be
        // overwritten.
        for (uint32_t a = 0x80071320; a <= 0x8007134C; a += 4) kiln::writef32(rdram, a, (a & 4) != 0 ? 2.0f : 1.0f);
        kiln::writef32(rdram, 0x80071340, 20.0f);  // the margin around the destination
        kiln::writef32(rdram, 0x80071344, 1.0e9f);
        kiln::writef32(rdram, 0x80071350, 6.0f);
        kiln::writef32(rdram, 0x80071354, 1.0f);
        kiln::writef32(rdram, 0x80071358, 3.0f);  // the scan ellipse: 3 x the length
        kiln::writef32(rdram, 0x8007169C, 0.0f);
        fake(kRandomFloat, "random_float").returns_f32(500.0f);  // B at (1500, 1000)
    }
    // Sets x alone, which is enough to move along a rail whose direction is +x.
    void at(float x) { kiln::writef32(rdram, v + veh::kX, x); }
    // The routine also updates the side stored at 0x184, so the number and order of calls matter
    // to a test.
    uint32_t end_switch() { return call(ai::rail_end_switch, {v}); }
};

// The positions are visited in order, because a call compares with the side that the previous one
// stored. With B at 1500 and a margin of 20, x 1400 is 100 away and gives 0, while x 1490 is 10
// away and gives 1.
TEST(Rail, TheEndSwitchReportsAChangeOfSideOnceAndThenTheMargin) {
    RailWorld w;
    w.call(ai::ai_enter_rail, {w.v});  // the vehicle at x 1000: nearer the start than B
    EXPECT_EQ(w.u32(w.v + 0x184), 1u);
    EXPECT_EQ(w.fx(w.v + 0x17C), 1500.0f);
    EXPECT_EQ(w.fx(w.v + 0x174), 3000.0f) << "A, the far end";
    w.at(1400);
    EXPECT_EQ(w.end_switch(), 0u) << "still before B, beyond the margin";
    w.at(1490);
    EXPECT_EQ(w.end_switch(), 1u) << "within the margin";
    w.at(1510);
    EXPECT_EQ(w.end_switch(), 1u) << "the side changed";
    EXPECT_EQ(w.u32(w.v + 0x184), 0u);
    // Same position, second call: the side no longer changes, so this 1 comes from the distance of
    // 10 alone.
    EXPECT_EQ(w.end_switch(), 1u) << "and within the margin still";
    w.at(1600);
    // 100 past B, with the side already stored as 0, so neither condition holds.
    EXPECT_EQ(w.end_switch(), 0u);
}

TEST(Rail, WithoutARailTheStateFallsBackTo4) {
    RailWorld w;
    auto& enter = w.fake(0x80086208, "func_80086208");
    kiln::write32(w.rdram, w.v + veh::kRail, 0);
    w.call(ai::ai_enter_rail, {w.v});
    ASSERT_EQ(enter.call_count(), 1u);
    // The second argument is the state entered in place of the rail state.
    EXPECT_EQ(enter.calls()[0].args[1], 4u);
    EXPECT_EQ(w.call(ai::rail_end_switch, {w.v}), 0u);
}

TEST(Rail, TheSlideIsSidewaysAndItsSignFollowsTheSide) {
    for (const uint32_t side : {0u, 1u}) {
        RailWorld w;
        auto& move = w.fake(kVehicleMove, "vehicle_move");
        w.fake(kSteerGoalHeading, "steer_goal_heading");
        kiln::write16(w.rdram, w.v + veh::kHeading, 0x1000);
        kiln::writef32(w.rdram, w.v + 0x188, 6.0f);
        kiln::write32(w.rdram, w.v + 0x184, side);
        w.call(ai::ai_rail_steer, {w.v, testing::kTestSlots + 0x40});
        ASSERT_EQ(move.call_count(), 1u);
        // The speed travels as raw float bits in an integer argument, hence the bit_cast.
        EXPECT_EQ(std::bit_cast<float>(move.calls()[0].args[1]), side != 0 ? 6.0f : -6.0f);
        // 0xD000 is the heading 0x1000 less 0x4000, wrapped to 16 bits: a quarter turn to one
        // side. The angle is the same for both sides; the sign of the speed alone reverses the
        // slide.
        EXPECT_EQ(move.calls()[0].args[2], 0xD000u);
        EXPECT_EQ(move.calls()[0].args[3], 0xD000u);
    }
}

// The enemy at (3400, 1200) is level with the rail's line at x 3400, which is 2400 from the start
// and so 400 past the length of 2000.
TEST(Rail, AnEnemyLevelWithAPointBeyondTheFarEndPutsTheDestinationThere) {
    RailWorld w;
    testing::plant_team(w.rdram, 0);
    testing::plant_team(w.rdram, 1);
    testing::plant_tank(w.rdram, 0, 0);
    testing::plant_tank(w.rdram, 1, 1);
    w.call(ai::ai_enter_rail, {w.v});
    const uint32_t e = testing::plant_vehicle(w.rdram, 1, 3400, 1200, 0, 1, kNoEntity);
    // The slot bit must match the bit planted in the vehicle's enemy mask below, since the mask
    // names enemies by slot bit.
    kiln::write32(w.rdram, e + veh::kSlotBit, 2);
    kiln::write32(w.rdram, w.v + ai::av::kEnemies, 2);
    kiln::write32(w.rdram, w.v + 0x170, 4);
    w.call(ai::ai_rail_update, {w.v});
    EXPECT_EQ(w.fx(w.v + 0x17C), 3400.0f) << "beyond A at 3000";
    // The y is the rail's 1000, not the enemy's 1200: the destination stays on the rail's line.
    EXPECT_EQ(w.fx(w.v + 0x180), 1000.0f);
    EXPECT_EQ(w.u32(w.v + 0x184), 1u) << "the vehicle is still nearer the start: it slides toward B";
}

}  // namespace
}  // namespace game
