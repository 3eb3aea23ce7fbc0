// Tests of the move target: the status bits by sight and stop flag, the stuck detector's deadline with
// and without the host's frame-step hook, the detour by state, and the choice of an enemy to hunt.
#include <optional>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "world/collision.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

// Far above the distances in these tests, so the first tracking without sight records a new best.
constexpr float kBestPoint = 1.0e9f;  // what a new point target's best distance starts at

struct TrackWorld : PlannerWorld {
    TrackWorld() {
        // The fill also covers the distance weights, which lie in the same range, so the weights
        // are written after it.
        for (uint32_t a = 0x80071670; a <= 0x800716AC; a += 4) kiln::writef32(rdram, a, kBestPoint);
        // The tracking's own distance weights: a half, like the planner's.
        for (uint32_t a : {0x80071678u, 0x80071680u, 0x8007168Cu, 0x80071694u}) kiln::writef32(rdram, a, 1.0f);
        for (uint32_t a : {0x8007167Cu, 0x80071684u, 0x80071690u, 0x80071698u}) kiln::writef32(rdram, a, 2.0f);
        kiln::writef32(rdram, kFrameStep, 1.0f);
        detour = &fake(kDetourStart, "detour_start");
    }
    // Runs one tracking at the given frame. The x pair decides whether the vehicle advances,
    // stands or backs away; the previous y is held at 1000, the y of the targets tracked here, so
    // it adds nothing to the distance.
    void at(int32_t frame, float x, float prev_x) {
        kiln::write32(rdram, kFrameCounter, static_cast<uint32_t>(frame));
        kiln::writef32(rdram, v + veh::kX, x);
        kiln::writef32(rdram, v + veh::kPrevX, prev_x);
        kiln::writef32(rdram, v + veh::kPrevY, 1000.0f);
        call(ai::move_target_track, {v});
    }
    // The setter takes the address of a point, so the coordinates go through a scratch slot, and
    // the radius is passed as its float bits.
    void point(float x, float y, float radius, uint32_t stop) {
        kiln::writef32(rdram, testing::kTestSlots, x);
        kiln::writef32(rdram, testing::kTestSlots + 4, y);
        call(ai::move_target_set_point, {v, testing::kTestSlots, kiln::f32_bits(radius), stop});
    }
    int32_t deadline() const { return kiln::reads32(rdram, v + ai::av::kGiveUpFrame); }
    kiln::testing::FakeFunction* detour;
};

TEST(MoveTarget, APointShowsItsBitsByStopFlagAndGoalKind) {
    struct Case {
        const char* name;
        uint32_t stop;
        uint8_t goal_kind, goal_valid;
        float radius;
        uint8_t want;
    };
    // The distance is 1200 - 1000 = 200, inside the radius of 500, so where that radius is used a
    // missing arrived bit comes from the stop flag and not from range.
    const Case cases[] = {
        {"stop flag 1, goal kind 0: both bits withheld though within the radius", 1, 0, 0, 500, 0},
        {"stop flag 0: arrived within the radius, never line clear", 0, 0, 0, 500, ai::status::kArrived},
        {"a radius of 0 never arrives", 0, 0, 0, 0, 0},
        {"goal kind 5 with a goal: seen, the line is clear", 1, 5, 1, 500,
         ai::status::kArrived | ai::status::kLineClear},
        {"goal kind 5 without a goal: hidden", 1, 5, 0, 500, 0},
    };
    for (const Case& c : cases) {
        TrackWorld w;
        w.point(1200, 1000, c.radius, c.stop);
        kiln::write8(w.rdram, w.v + ai::goal::kKind, c.goal_kind);
        kiln::write8(w.rdram, w.v + ai::goal::kValid, c.goal_valid);
        // Both bits start set, which proves that tracking takes them down, and 0x40 stands for the
        // rest of the byte, which has to survive.
        kiln::write8(w.rdram, w.v + veh::kAiStatus, 0x40 | ai::status::kArrived | ai::status::kLineClear);
        w.at(1, 1000, 1000);
        EXPECT_EQ(w.status(), 0x40 | c.want) << c.name;
    }
}

TEST(MoveTarget, BackingAwayMovesTheDeadlineSoTheFullWaitFollows) {
    TrackWorld w;
    w.point(5000, 1000, 10, 0);
    EXPECT_EQ(w.deadline(), 300);
    // 4000 beats the starting 1.0e9, so the deadline becomes 1 + 300.
    w.at(1, 1000, 1000);  // no progress yet, but better than the start's best
    EXPECT_EQ(w.fx(w.v + ai::av::kBestDistance), 4000.0f);
    EXPECT_EQ(w.deadline(), 301);
    // x goes from 999 at frame 2 down to 800 at frame 201, with the previous x one higher. Each
    // call adds the frame step of 1, so the deadline goes from 301 to 501.
    for (int f = 2; f <= 201; ++f) w.at(f, 1000.0f - static_cast<float>(f - 1), 1000.0f - static_cast<float>(f - 2));
    EXPECT_EQ(w.deadline(), 501) << "200 frames backing away, one frame step each";
    // Standing at 800 leaves the distance at 4200, no better than the best of 4000, so the
    // deadline stays at 501 and is not due through frame 500.
    for (int f = 202; f <= 500; ++f) w.at(f, 800, 800);
    EXPECT_EQ(w.detour->call_count(), 0u);
    // A deadline equal to the frame already counts, and the wait starts again at 501 + 300 = 801.
    w.at(501, 800, 800);
    ASSERT_EQ(w.detour->call_count(), 1u);
    EXPECT_EQ(w.detour->calls()[0].args[1], w.v + ai::av::kTargetObject) << "the blocked point";
    EXPECT_EQ(w.deadline(), 801);
}

// What the host's hook does for these tests: whole frames of the accumulated step, by the s4 key.
float g_accumulated = 0.0f;
uint32_t g_key = 0;
void accumulate_steps(uint8_t* rdram, RegisterContext* ctx) {
    g_key = static_cast<uint32_t>(ctx->r20);
    g_accumulated += kiln::readf32(rdram, kFrameStep);
    // The fraction is kept for the next call: steps of 0.5 give 0, 1, 0, 1, so ten calls add 5.
    const int32_t whole = static_cast<int32_t>(g_accumulated);
    g_accumulated -= static_cast<float>(whole);
    ctx->r3 = kiln::sext32(static_cast<uint32_t>(whole));
}

TEST(MoveTarget, HalfFrameStepsMoveTheDeadlineOnlyThroughTheHostsHook) {
    for (const bool hooked : {false, true}) {
        TrackWorld w;
        kiln::writef32(w.rdram, kFrameStep, 0.5f);
        g_accumulated = 0.0f;
        g_key = 0;
        // Filled in the hooked pass only and destroyed at the end of it, so the two passes differ
        // in nothing but the hook.
        std::optional<testing::ScopedHostHook> slot;
        if (hooked) slot.emplace(HostHook::AccumulateFrameSteps, accumulate_steps);
        w.point(5000, 1000, 10, 0);
        w.at(1, 1000, 1000);
        // A marker value in s4, set after the first tracking, shows whether the register is
        // restored after the hook has used it as a key.
        w.ctx->r20 = 0x5A5A5A5A;
        for (int f = 2; f <= 11; ++f) w.at(f, 1000.0f - static_cast<float>(f - 1), 1000.0f - static_cast<float>(f - 2));
        // Frame 1 sets the deadline to 301. Without the hook 0.5 truncates to 0 ten times; with it
        // the ten halves add 5.
        EXPECT_EQ(w.deadline(), hooked ? 306 : 301) << "ten half frames: five through the hook, none without";
        if (hooked) {
            EXPECT_EQ(g_key, w.v + ai::av::kArrivalRadius);
        }
        EXPECT_EQ(static_cast<uint32_t>(w.ctx->r20), 0x5A5A5A5Au) << "s4 is the caller's again";
    }
}

TEST(MoveTarget, AVehicleTargetIsQueriedOnlyWhenItIsAnAllyOutOfTheMasks) {
    struct Case {
        const char* name;
        uint32_t tank;  // the target's tank: 2 shares team 0 with the vehicle's, 1 does not
        bool in_mask;
        size_t queries;
        uint8_t want;
    };
    // The target is 100 away with a radius of 500 and the stop flag set, so arrival here depends
    // on sight alone.
    const Case cases[] = {
        {"an enemy in the mask is seen without a query", 1, true, 0, ai::status::kArrived | ai::status::kLineClear},
        {"an enemy out of the mask is hidden without a query", 1, false, 0, 0},
        {"an ally out of the mask is looked at", 2, false, 1, ai::status::kArrived | ai::status::kLineClear},
    };
    for (const Case& c : cases) {
        TrackWorld w;
        testing::plant_team(w.rdram, 0);
        testing::plant_team(w.rdram, 1);
        testing::plant_tank(w.rdram, 0, 0);
        testing::plant_tank(w.rdram, 1, 1);
        testing::plant_tank(w.rdram, 2, 0);
        const uint32_t t = testing::plant_vehicle(w.rdram, 1, 1100, 1000, 0, c.tank, kNoEntity);
        kiln::write32(w.rdram, t + veh::kObject, 0x80225300);
        // The first word of the object record is what the setter stores as the serial.
        kiln::write32(w.rdram, 0x80225300, 9);
        // The slot bit 2 matches the enemies mask of 2 written below; with the mask 0 the decision
        // falls through to the teams.
        kiln::write32(w.rdram, t + veh::kSlotBit, 2);
        kiln::writef32(w.rdram, t + veh::kLookX, 1100.0f);
        kiln::writef32(w.rdram, t + veh::kLookY, 1000.0f);
        kiln::write32(w.rdram, w.v + ai::av::kEnemies, c.in_mask ? 2u : 0u);
        w.fake(kObjectFlagTest, "object_flag_test").returns(1);
        auto& query = w.fake(kCellSegmentQuery, "cell_segment_query").returns(0);
        w.call(ai::move_target_set_vehicle, {w.v, t, kiln::f32_bits(500.0f), 1});
        EXPECT_EQ(w.u32(w.v + ai::av::kTargetSerial), 9u) << c.name;
        w.at(1, 1000, 1000);
        EXPECT_EQ(query.call_count(), c.queries) << c.name;
        EXPECT_EQ(w.status() & 3, c.want) << c.name;
    }
}

TEST(MoveTarget, AStuckReportSendsSomeStatesOnADetourAndEndsADetourInItsReturnState) {
    struct Case {
        uint32_t state;
        uint32_t state_after;
        uint32_t return_state;  // 0: no detour set up
        bool ends;
    };
    // State 24 stays 24 in the ending case because the function called with the return state is a
    // fake here; detour_start itself writes no state then.
    const Case cases[] = {
        {6, 24, 6, false}, {19, 24, 6, false}, {9, 24, 9, false},  {13, 24, 13, false},
        {7, 7, 0, false},  {24, 24, 0, true},  {30, 30, 0, false},
    };
    for (const Case& c : cases) {
        PlannerWorld w;
        auto& enter = w.fake(0x80086208, "func_80086208");
        kiln::write32(w.rdram, w.v + veh::kAiState, c.state);
        // 11 differs from the state 24 the vehicle is in, so the argument checked below can only
        // come from the saved return state.
        kiln::write32(w.rdram, w.v + ai::detour::kReturnState, c.ends ? 11 : 0);
        kiln::writef32(w.rdram, w.v + ai::av::kBestDistance, 123.0f);
        kiln::writef32(w.rdram, testing::kTestSlots, 700.0f);
        kiln::writef32(w.rdram, testing::kTestSlots + 4, 800.0f);
        w.call(ai::detour_start, {w.v, testing::kTestSlots});
        EXPECT_EQ(w.u32(w.v + veh::kAiState), c.state_after) << c.state;
        if (c.return_state != 0) {
            EXPECT_EQ(w.u32(w.v + ai::detour::kActive), 1u) << c.state;
            EXPECT_EQ(w.u32(w.v + ai::detour::kReturnState), c.return_state) << c.state;
            EXPECT_EQ(w.fx(w.v + ai::detour::kRadius), 123.0f) << c.state;
            EXPECT_EQ(w.fx(w.v + ai::detour::kX), 700.0f) << c.state;
            EXPECT_EQ(w.fx(w.v + ai::detour::kY), 800.0f) << c.state;
            EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kKind), 1u) << "the goal cleared to kind 1";
        }
        ASSERT_EQ(enter.call_count(), c.ends ? 1u : 0u) << c.state;
        if (c.ends) {
            EXPECT_EQ(enter.calls()[0].args[1], 11u);
        }
    }
}

// Walks a tank's four lists for the first vehicle with every bit of `set`, none of `clear`, and (when
// asked) the area of the stack argument's vehicle.
void walk_filtered(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t tank = kiln::arg_u32(ctx, 0);
    const uint32_t set = kiln::arg_u32(ctx, 2);
    const uint32_t clear = kiln::arg_u32(ctx, 3);
    // The fifth argument is on the stack, as the calling convention puts the first four in
    // registers.
    const uint32_t same_area = kiln::stack_arg_u32(rdram, ctx, 4);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t v = kiln::read32(rdram, tank + vtank::kLists + 4 * k); v != 0;
             v = kiln::read32(rdram, v + veh::kNext)) {
            const uint32_t f = kiln::read32(rdram, v + veh::kFlags);
            // Comparing with set itself demands the in-use and the pad bit together; a plain
            // nonzero test would let a computer's vehicle through the player walk.
            if ((f & set) != set || (f & clear) != 0) continue;
            if (same_area != 0 && kiln::read8(rdram, v + veh::kArea) != kiln::read8(rdram, same_area + veh::kArea))
                continue;
            kiln::ret_u32(ctx, v);
            return;
        }
    }
    kiln::ret_u32(ctx, 0);
}

TEST(EnemyTarget, PlayersOfOtherTeamsFirstTankByTankAndNothingLeavesNoTarget) {
    struct Case {
        const char* name;
        bool second_is_player;  // tank 1's second vehicle (slot 4)
        uint32_t want_slot;
    };
    // In the first case the pad walk of tank 1 skips slot 1 and finds slot 4. In the second it
    // finds nothing, so the second walk takes slot 1 and tank 3 is not reached.
    const Case cases[] = {
        {"within a tank its player's vehicle comes first", true, 4},
        {"tank by tank: tank 1's computer vehicle before tank 3's player", false, 1},
    };
    for (const Case& c : cases) {
        TrackWorld w;
        w.stand_in("tank_vehicles_walk_filtered").does(walk_filtered);
        for (uint32_t t = 0; t < 2; ++t) testing::plant_team(w.rdram, t);
        for (uint32_t t = 0; t < 5; ++t) testing::plant_tank(w.rdram, t, t == 0 || t == 2 ? 0 : 1);
        // Tank 1 (team 1): slots 1 and 4 in its kind-1 list; tank 3 (team 1): slot 3, a player's;
        // tank 2 is on the own team.
        uint32_t prev = 0;
        // Slot 4 comes right after slot 1 so that prev is still slot 1 when it is linked behind
        // it. The list then runs 1, 4, and picking 4 proves that the flags decide, not the order.
        for (const auto& [slot, tank] : {std::pair{1u, 1u}, std::pair{4u, 1u}, std::pair{3u, 3u}, std::pair{2u, 2u}}) {
            const uint32_t e = testing::plant_vehicle(w.rdram, slot, 2000, 1000, 0, tank, kNoEntity);
            kiln::write32(w.rdram, e + veh::kObject, 0x80225800 + 0x44 * slot);
            kiln::write32(w.rdram, e + veh::kNext, 0);
            if (slot == 4) {
                kiln::write32(w.rdram, prev + veh::kNext, e);
            } else {
                kiln::write32(w.rdram, vehicle_tank_at(tank) + vtank::kLists + 4, e);
            }
            const bool player = slot == 3 || (slot == 4 && c.second_is_player);
            kiln::write32(w.rdram, e + veh::kFlags, player ? vflag::kInUse | vflag::kPad : vflag::kInUse);
            prev = e;
        }
        kiln::writef32(w.rdram, w.v + ai::av::kFollowRadius, 250.0f);
        w.call(ai::enemy_target_choose, {w.v});
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::av::kTargetKind), ai::kTargetVehicle) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::av::kTargetObject), vehicle_at(c.want_slot)) << c.name;
        EXPECT_EQ(w.fx(w.v + ai::av::kArrivalRadius), 250.0f) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::av::kStopFlag), 1u) << c.name;
    }
    TrackWorld w;
    w.stand_in("tank_vehicles_walk_filtered").returns(0);
    testing::plant_team(w.rdram, 0);
    testing::plant_tank(w.rdram, 0, 0);
    // A point target gives no reason to keep anything: the choice replaces it with no target when
    // the walk finds no enemy.
    w.point(3000, 1000, 100, 1);
    w.call(ai::enemy_target_choose, {w.v});
    EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::av::kTargetKind), ai::kTargetNone) << "no enemy: no target";
    EXPECT_EQ(w.fx(w.v + ai::av::kBestDistance), kBestPoint);
}

}  // namespace
}  // namespace game
