// Tests of the AI turn's order and the per-frame driving: steering toward the path point, turning on
// the spot, backing off after a block, and nothing at all for a vehicle without hit points.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

// Checks the AI's per-frame work at three levels: the order of decisions in a turn, the steering
// of a single vehicle, and the gate on its hit points. Routines below the tested one are replaced
// by recording fakes, so a test sees the order of calls, the vehicle passed on, or the throttle
// and heading handed to vehicle_move. Steering goes through a record of wanted heading, speed and
// distance: steer_path_follow fills it and steer_drive consumes it. That record sits 0x40 past the
// test slots, clear of the path point the follow test stores at their start.
constexpr uint32_t kRecord = testing::kTestSlots + 0x40;

TEST(AiTurn, TheDecisionsRunInTheirOrder) {
    PlannerWorld w;
    constexpr uint32_t kObject = 0x80225500;
    // The turn is given an object, not a vehicle; the vehicle is found through the word at +0xC,
    // and each routine must receive that vehicle as its first argument.
    kiln::write32(w.rdram, kObject + 0xC, w.v);
    const std::pair<uint32_t, const char*> order[] = {
        {0x80086560, "ai_state_update"},     {kMoveTargetTrack, "move_target_track"},
        {kNavPlanUpdate, "nav_plan_update"}, {kNavTargetUpdate, "nav_target_update"},
        {kAiTimerStep, "ai_timer_step"},     {0x80088CA8, "func_80088CA8"},
    };
    std::vector<std::string> want;
    // The fakes and the expected names come from the same table, so a routine added to the order
    // needs one new row only.
    for (const auto& [addr, name] : order) {
        w.fake(addr, name);
        want.emplace_back(name);
    }
    w.fakes.clear_log();
    w.call(ai::ai_vehicle_turn, {kObject});
    EXPECT_EQ(w.fakes.call_names(), want);
    for (const auto& c : w.fakes.calls()) EXPECT_EQ(c.args[0], w.v) << c.name;
}

struct DriveWorld : PlannerWorld {
    DriveWorld() {
        kiln::writef32(rdram, kFrameStep, 1.0f);
        // With a frame step of 1 the heading may change by at most 0x100 per call, which the
        // expected headings below rest on.
        kiln::write16(rdram, vehicle_type_at(testing::kTestPlannerType) + vtype::kTurnRate, 0x100);
        kiln::writef32(rdram, 0x8007160C, 2147483648.0f);
        kiln::writef32(rdram, 0x80071610, 300.0f);  // turn on the spot when closer than this
        kiln::writef32(rdram, 0x80071614, 0.5f);    // the creeping share of the speed
        // The record is cleared word by word, so fields that wanted() does not set start at 0.
        for (uint32_t off = 0; off < ai::steer::kSize; off += 4) kiln::write32(rdram, kRecord + off, 0);
        spin = &fake(kSpinHeadingStep, "spin_heading_step").returns(0);
        // An answer of 0 stands for a move that was not blocked; the back-off test changes it to
        // 0x10.
        move = &fake(kVehicleMove, "vehicle_move").returns(0);
        kiln::write32(rdram, kFrameCounter, 100);
    }
    void wanted(uint16_t heading, float speed, float distance) {
        kiln::write16(rdram, kRecord + ai::steer::kHeading, heading);
        kiln::writef32(rdram, kRecord + ai::steer::kSpeed, speed);
        kiln::writef32(rdram, kRecord + ai::steer::kDistance, distance);
    }
    kiln::testing::FakeFunction* spin;
    kiln::testing::FakeFunction* move;
};

TEST(SteerDrive, TurnsByTheRateAndTurnsOnTheSpotForACloseSidePoint) {
    struct Case {
        const char* name;
        uint16_t wanted;
        float distance;
        float throttle;
        uint16_t heading_after;
    };
    // The planted limit for turning on the spot is 300, so 1000 counts as far and 200 as close. A
    // wanted heading of 0x4000 is cut to one step of 0x100, while 0x0050 and 0x00B6 are within a
    // step and reached at once. A full turn is 0x10000, so 0x00B6 (182) is just under one degree,
    // and the vehicle drives even though the point is close.
    const Case cases[] = {
        {"a point ahead: full speed", 0x0050, 1000, 4.0f, 0x0050},
        {"a far point aside: drives while it turns by 0x100", 0x4000, 1000, 4.0f, 0x0100},
        {"a close point aside: turns on the spot", 0x4000, 200, 0.0f, 0x0100},
        {"a close point within a degree: drives", 0x00B6, 200, 4.0f, 0x00B6},
    };
    for (const Case& c : cases) {
        DriveWorld w;
        kiln::write16(w.rdram, w.v + veh::kHeading, 0);
        w.wanted(c.wanted, 4.0f, c.distance);
        w.call(ai::steer_drive, {w.v, kRecord});
        ASSERT_EQ(w.move->call_count(), 1u) << c.name;
        const auto call = w.move->calls()[0];
        // The fake records arguments as raw 32-bit words, so the throttle has to be turned back
        // into a float.
        EXPECT_EQ(std::bit_cast<float>(call.args[1]), c.throttle) << c.name;
        EXPECT_EQ(call.args[2], c.heading_after) << c.name;
        EXPECT_EQ(call.args[3], 0u) << "the heading before the turn: " << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, w.v + veh::kHeading), c.heading_after) << c.name;
    }
}

TEST(SteerDrive, ABlockedMoveBacksOffFourFramesAndCreepsFourMore) {
    DriveWorld w;
    w.wanted(0, 4.0f, 1000);
    w.move->returns(0x10);
    w.call(ai::steer_drive, {w.v, kRecord});
    // The block happens in frame 100 and sets the end eight frames later.
    EXPECT_EQ(kiln::reads32(w.rdram, w.v + ai::nav::kBackOffEnd), 108);
    std::vector<float> throttles;
    // Frames 101 to 103 have 7 to 5 frames left before 108 and reverse; 104 to 107 have 4 to 1
    // left and creep at 4.0 * 0.5 = 2.0; from 108 on the full 4.0 returns.
    for (int32_t f = 101; f <= 109; ++f) {
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(f));
        // The move must report no block from here on, so that the end set in frame 100 is the one
        // being measured.
        w.move->returns(0);
        w.call(ai::steer_drive, {w.v, kRecord});
        throttles.push_back(std::bit_cast<float>(w.move->calls().back().args[1]));
    }
    EXPECT_EQ(throttles, (std::vector<float>{std::bit_cast<float>(0xBE99999Au), std::bit_cast<float>(0xBE99999Au),
                                             std::bit_cast<float>(0xBE99999Au), 2.0f, 2.0f, 2.0f, 2.0f, 4.0f, 4.0f}));
}

TEST(SteerPathFollow, APassedPointStopsTheVehicleToFaceItsGoal) {
    for (const bool passed : {false, true}) {
        PlannerWorld w;
        kiln::writef32(w.rdram, w.v + ai::av::kCruiseSpeed, 6.0f);
        for (uint32_t a : {0x800715E8u, 0x800715F0u}) kiln::writef32(w.rdram, a, 1.0f);
        for (uint32_t a : {0x800715ECu, 0x800715F4u}) kiln::writef32(w.rdram, a, 2.0f);
        // The point shares the vehicle's x of 1000 and lies 400 further along y, so the distance
        // is that one axis difference and the heading is 0.
        kiln::writef32(w.rdram, testing::kTestSlots, 1000.0f);
        kiln::writef32(w.rdram, testing::kTestSlots + 4, 1400.0f);
        w.fake(kNavNextPoint, "nav_next_point").returns(testing::kTestSlots);
        w.fake(kNavPointPassed, "nav_point_passed").returns(passed ? 1 : 0);
        // A heading other than 0 tells the two outcomes apart: a passed point keeps the vehicle's
        // own 0x1234, while a point still ahead gives 0.
        kiln::write16(w.rdram, w.v + veh::kHeading, 0x1234);
        w.call(ai::steer_path_follow, {w.v, kRecord});
        EXPECT_EQ(w.fx(kRecord + ai::steer::kSpeed), passed ? 0.0f : 6.0f);
        EXPECT_EQ(w.fx(kRecord + ai::steer::kDistance), passed ? 0.0f : 400.0f);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + ai::steer::kHeading), passed ? 0x1234u : 0u) << "straight +y";
        EXPECT_EQ(w.u32(kRecord + ai::steer::kFaceGoal), passed ? 1u : 0u);
        EXPECT_EQ(w.fx(w.v + veh::kLookX), 1000.0f) << "the look-ahead point is the position";
    }
}

TEST(VehicleAiDrive, AVehicleWithoutHitPointsNeitherSteersNorFires) {
    // Zero is the boundary: the expected list is empty unless the hit points are above 0.
    for (const int32_t hp : {0, 50}) {
        PlannerWorld w;
        kiln::write32(w.rdram, w.v + veh::kHp, static_cast<uint32_t>(hp));
        for (const auto& [addr, name] :
             {std::pair{kNavSteerUpdate, "nav_steer_update"}, std::pair{kSteerPathFollow, "path"},
              std::pair{kSteerGoalHeading, "goal"}, std::pair{kSteerDrive, "drive"},
              std::pair{kProbeUpdate, "probe_update"}, std::pair{kFireControl, "fire_control"}}) {
            w.fake(addr, name);
        }
        // The check answers 1, the case in which fire_control is expected to follow it.
        w.fake(kAimReadyCheck, "aim_ready_check").returns(1);
        w.fakes.clear_log();
        w.call(ai::vehicle_ai_drive, {w.v});
        const std::vector<std::string> want =
            hp > 0 ? std::vector<std::string>{"nav_steer_update", "path",        "goal", "drive", "probe_update",
                                              "aim_ready_check",  "fire_control"}
                   : std::vector<std::string>{};
        EXPECT_EQ(w.fakes.call_names(), want) << hp;
    }
}

}  // namespace
}  // namespace game
