// Tests of the path following: the steering point and the cheat that takes it away, passing a point,
// the flanking position, the detour around a vehicle, a vehicle standing inside another's grown box,
// an empty pool, the forward probe and the timed state.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"
#include "system/host_cheats.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

uint32_t cheat_8_on(uint32_t slot) { return slot == 8 ? 1 : 0; }

struct FollowWorld : PlannerWorld {
    FollowWorld() {
        // Point passing: a half weight and a threshold of 50 everywhere.
        for (uint32_t a : {0x80071264u, 0x80071268u, 0x80071274u}) kiln::writef32(rdram, a, 1.0f);
        for (uint32_t a : {0x8007126Cu, 0x80071278u}) kiln::writef32(rdram, a, 2.0f);
        for (uint32_t a : {0x80071270u, 0x8007127Cu}) kiln::writef32(rdram, a, 50.0f);
        // Flanking: 300 beside the enemy; the probe point half the distance ahead; half weights.
        kiln::writef32(rdram, 0x800711C0, 300.0f);
        kiln::writef32(rdram, 0x800711D4, 2.0f);
        for (uint32_t a = 0x800711C4; a <= 0x80071218; a += 4) kiln::writef32(rdram, a, (a & 4) != 0 ? 1.0f : 2.0f);
        kiln::writef32(rdram, 0x800711C4, 1.0f);
        kiln::writef32(rdram, 0x800711C8, 1.0f);
        kiln::writef32(rdram, 0x800711CC, 1.0f);
        kiln::writef32(rdram, 0x800711D0, 2.0f);
        kiln::writef32(rdram, 0x80071208, 100.0f);
        testing::plant_team(rdram, 0);
        testing::plant_team(rdram, 1);
        testing::plant_tank(rdram, 0, 0);
        testing::plant_tank(rdram, 1, 1);
        testing::plant_tank(rdram, 2, 0);
        call(ai::nav_stuck_reset, {v + ai::probe::kRecord});
    }
    // An enemy (tank 1) or ally (tank 2) vehicle in slot 1 at (3000, 1000), heading 0, as move target.
    uint32_t target(uint32_t tank) {
        const uint32_t e = testing::plant_vehicle(rdram, 1, 3000, 1000, 0, tank, kNoEntity);
        kiln::write8(rdram, v + ai::av::kTargetKind, ai::kTargetVehicle);
        kiln::write32(rdram, v + ai::av::kTargetObject, e);
        kiln::write8(rdram, v + veh::kAiStatus, ai::status::kLineClear | ai::status::kArrived);
        return e;
    }
    using PlannerWorld::path;
    // A path of n waypoints going +x from (2000, 1000) in steps of 500.
    void lay_path(int n) {
        uint16_t prev = 0;
        for (int k = 0; k < n; ++k) {
            const auto w = static_cast<uint16_t>(call(ai::path_node_alloc, {0, ai::node::kWaypoint}));
            kiln::writef32(rdram, node(w) + ai::node::kX, 2000.0f + 500.0f * static_cast<float>(k));
            kiln::writef32(rdram, node(w) + ai::node::kY, 1000.0f);
            if (prev == 0) {
                kiln::write16(rdram, v + ai::av::kRoot, w);
            } else {
                kiln::write16(rdram, node(prev) + ai::node::kNext, w);
                kiln::write16(rdram, node(w) + ai::node::kParent, prev);
            }
            prev = w;
        }
        kiln::write16(rdram, v + ai::av::kHeld, static_cast<uint16_t>(n));
    }
    void exhaust_pool() {
        while (call(ai::path_node_alloc, {0, ai::node::kWaypoint}) != 0) {}
    }
};

TEST(PathFollow, TheSteeringPointIsThePathRootsUnlessEnemiesCantMove) {
    FollowWorld w;
    w.lay_path(2);
    EXPECT_EQ(w.call(ai::nav_next_point, {w.v}), 0u) << "the steering is not set up for the root yet";
    w.call(ai::nav_target_update, {w.v});
    const uint16_t root = kiln::read16(w.rdram, w.v + ai::av::kRoot);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::nav::kSteer130), root);
    EXPECT_EQ(w.call(ai::nav_next_point, {w.v}), w.node(root) + ai::node::kX);
    // With (dx, dy) = (-1000, 0) the first candidate (p.x + dy, p.y - dx) = (2000, 2000) leaves the
    // vehicle on the side test's 2 side, so the reference point is the second, (p.x - dy, p.y + dx).
    EXPECT_EQ(w.fx(w.v + ai::nav::kSteer128), 2000.0f);
    EXPECT_EQ(w.fx(w.v + ai::nav::kSteer12C), 0.0f);
    set_cheat_value_query(cheat_8_on);
    EXPECT_EQ(w.call(ai::nav_next_point, {w.v}), 0u);
    w.call(ai::nav_target_update, {w.v});
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kRoot), root) << "nothing passed, nothing dropped";
    set_cheat_value_query(nullptr);
}

TEST(PathFollow, APointIsPassedOnTheLineOrBeyondItOrWhenClose) {
    struct Case {
        const char* name;
        float x, y;  // the vehicle, with the line through (2000, 0) and the point (2000, 1000)
        uint32_t want;
    };
    const Case cases[] = {
        {"on its starting side, far", 1000, 1000, 0}, {"exactly on the line", 2000, 1000, 1},
        {"beyond the line", 2100, 1000, 1},           {"before the line but within 50", 1960, 1010, 1},
        {"before the line, 55 away", 1945, 1000, 0},
    };
    for (const Case& c : cases) {
        FollowWorld w;
        kiln::writef32(w.rdram, w.v + ai::nav::kSteer128, 2000.0f);
        kiln::writef32(w.rdram, w.v + ai::nav::kSteer12C, 0.0f);
        kiln::writef32(w.rdram, testing::kTestSlots, 2000.0f);
        kiln::writef32(w.rdram, testing::kTestSlots + 4, 1000.0f);
        kiln::writef32(w.rdram, w.v + veh::kX, c.x);
        kiln::writef32(w.rdram, w.v + veh::kY, c.y);
        EXPECT_EQ(w.call(ai::nav_point_passed, {w.v, testing::kTestSlots}), c.want) << c.name;
    }
    FollowWorld w;
    EXPECT_EQ(w.call(ai::nav_point_passed, {w.v, 0}), 1u) << "no point";
}

TEST(PathFollow, AReachedEnemyIsFlankedAndOneOfTheOwnSideIsNot) {
    {
        FollowWorld w;
        w.lay_path(3);
        w.target(2);
        EXPECT_EQ(w.call(ai::nav_flank_target, {w.v}), 0u);
        EXPECT_EQ(w.path().size(), 3u) << "the path untouched";
    }
    FollowWorld w;
    w.lay_path(3);
    w.target(1);
    EXPECT_EQ(w.call(ai::nav_flank_target, {w.v}), 1u);
    const auto path = w.path();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, w.node(path[0]) + ai::node::kStep), ai::kStepGoal);
    EXPECT_EQ(w.kind(path[1]), ai::node::kTerminal);
    EXPECT_EQ(w.u32(w.v + ai::av::kSolution), w.node(path[1]));
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 2u);
    EXPECT_EQ(w.free_count(), 2045u) << "the old path was given back";
    // The flank point nearer the probe ahead of the vehicle: 300 from the enemy at heading 0xB4A0.
    const double a = 0xB4A0 * 2.0 * std::numbers::pi / 65536.0;
    EXPECT_NEAR(w.fx(w.node(path[0]) + ai::node::kX), 3000.0 + 300.0 * std::sin(a), 0.5);
    EXPECT_NEAR(w.fx(w.node(path[0]) + ai::node::kY), 1000.0 + 300.0 * std::cos(a), 0.5);
}

TEST(PathFollow, AnEmptyPoolWritesNothingThroughNodeZero) {
    struct Case {
        const char* name;
        void (*run)(FollowWorld&);
    };
    const Case cases[] = {
        {"flanking",
         [](FollowWorld& w) {
             w.target(1);
             EXPECT_EQ(w.call(ai::nav_flank_target, {w.v}), 1u);
             EXPECT_EQ(w.path().size(), 0u) << "the path stays cleared";
         }},
        {"a detour",
         [](FollowWorld& w) {
             const uint32_t e = w.place(testing::Box{2500, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x8);
             kiln::write32(w.rdram, testing::kTestSlots + 0x20, 0);
             kiln::write16(w.rdram, testing::kTestSlots + 0x24, static_cast<uint16_t>(e));
             kiln::write8(w.rdram, testing::kTestSlots + 0x26, 4);
             const auto before = w.path();
             EXPECT_EQ(w.call(ai::nav_detour_vehicle, {w.v, testing::kTestSlots + 0x20}), 0u);
             EXPECT_EQ(w.path(), before) << "the path unchanged";
         }},
    };
    for (const Case& c : cases) {
        FollowWorld w;
        // The detour keeps a path; the flanking clears it, so it starts without one.
        if (c.run != cases[0].run) w.lay_path(2);
        w.exhaust_pool();
        const auto null_node = kiln::testing::read_bytes(w.rdram, w.block, 24);
        c.run(w);
        EXPECT_EQ(kiln::testing::read_bytes(w.rdram, w.block, 24), null_node) << c.name;
    }
}

TEST(PathFollow, ADetourWaypointGoesInFrontOfThePath) {
    FollowWorld w;
    w.lay_path(2);
    const uint16_t old_root = kiln::read16(w.rdram, w.v + ai::av::kRoot);
    const uint32_t e = w.place(testing::Box{1500, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x8);
    constexpr uint32_t kRef = testing::kTestSlots + 0x20;
    kiln::write32(w.rdram, kRef, 0);
    kiln::write16(w.rdram, kRef + 4, static_cast<uint16_t>(e));
    kiln::write8(w.rdram, kRef + 6, 4);  // the low-x face; turned for direction 2 it becomes the high-y face
    EXPECT_EQ(w.call(ai::nav_detour_vehicle, {w.v, kRef}), 1u);
    const auto path = w.path();
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1], old_root);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, w.node(path[0]) + ai::node::kStep), ai::kStepSide2);
    EXPECT_EQ(kiln::read8(w.rdram, w.node(path[0]) + ai::node::kSideRef + ai::side::kSide), 4u) << "S as given";
    // The high-y face grown by the clearance 50 and 10: its first end point B is (1400 - 60, 1100 + 60);
    // the way to its second end point A passes the box.
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kX), 1340.0f);
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kY), 1160.0f);
}

TEST(PathFollow, AClearWayToTheNextWaypointDropsTheHeadAndOneToTheTargetGivesADirectPath) {
    {
        FollowWorld w;
        w.lay_path(3);
        const auto before = w.path();
        EXPECT_EQ(w.call(ai::nav_path_shortcut, {w.v}), 1u);
        EXPECT_EQ(w.path(), (std::vector<uint16_t>{before[1], before[2]}));
        EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kPathChanged), before[1]);
        EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::nav::kSteer130), before[1]) << "steering for the new root";
    }
    // The way is blocked only by the move target's own object: a direct path to the aim point.
    FollowWorld w;
    w.lay_path(3);
    constexpr uint32_t kTarget = 0x80225400;
    kiln::write32(w.rdram, kTarget, 4321);
    kiln::write32(w.rdram, w.v + ai::av::kSearchTarget, 4321);
    w.place(testing::Box{2300, 1000, 0, -50, 50, -300, 300, 0, 50}, 0x8, 0, kTarget);
    EXPECT_EQ(w.call(ai::nav_path_shortcut, {w.v}), 0u);
    const auto path = w.path();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kX), 2500.0f) << "the second waypoint's point";
    EXPECT_EQ(w.kind(path[1]), ai::node::kTerminal);
    EXPECT_EQ(w.free_count(), 2045u);
}

// A vehicle that stands inside another vehicle's box grown by its own clearance keeps no path while
// that one stands: the planner, which does not walk round vehicles, lays the straight way to the
// target, and the follower, whose query meets the other's box from inside (no side of it to go
// round), clears it again each turn. A vehicle whose box lies farther off keeps the planner's path.
TEST(PathFollow, AVehicleInsideAStandingVehiclesGrownBoxKeepsNoPath) {
    struct Case {
        const char* name;
        int16_t other_y;
        bool kept;
    };
    // The other's box reaches 60 toward the vehicle at (1000, 1000), grown by its clearance of 50.
    constexpr Case kCases[] = {{"inside the grown box", 1100, false}, {"clear of it", 1300, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FollowWorld w;
        constexpr uint32_t kOther = 0x80225400;
        kiln::write32(w.rdram, kOther, 4321);
        kiln::write32(w.rdram, kOther + 4, 4);
        w.place(testing::Box{1000, c.other_y, 0, -40, 40, -60, 60, 0, 50}, 0x8, 0, kOther);
        w.PlannerWorld::target(1000.0f, -2000.0f);
        for (int turn = 0; turn < 3; ++turn) {
            SCOPED_TRACE(turn);
            w.call(ai::nav_plan_update, {w.v});
            w.call(ai::nav_target_update, {w.v});
            ASSERT_EQ(w.path().size(), 2u) << "the straight way";
            w.call(ai::nav_steer_update, {w.v});
            EXPECT_EQ(w.path().size(), c.kept ? 2u : 0u);
        }
    }
}

TEST(Probe, AStandingVehiclesProbeHasNoExtentAfterItsFirstRefresh) {
    for (const float speed : {0.0f, 10.0f}) {
        FollowWorld w;
        kiln::writef32(w.rdram, 0x80071228, 1.0f);
        kiln::writef32(w.rdram, 0x8007122C, 1.0f);
        kiln::writef32(w.rdram, 0x80071230, 100.0f);
        kiln::writef32(w.rdram, 0x80071234, 50.0f);
        kiln::writef32(w.rdram, 0x80071254, 1.0f);
        kiln::writef32(w.rdram, 0x80071258, 1.0f);
        kiln::writef32(w.rdram, 0x8007125C, 100.0f);
        kiln::writef32(w.rdram, 0x80071260, 50.0f);
        kiln::writef32(w.rdram, w.v + veh::kSpeed, speed);
        kiln::write16(w.rdram, w.v + 0x48, 0x4000);
        w.call(ai::probe_attach, {w.v});
        const uint16_t e = kiln::read16(w.rdram, w.v + ai::probe::kRecord);
        ASSERT_NE(e, kNoEntity) << speed;
        const EntityView ent = w.entity(e);
        EXPECT_EQ(ent.u32(entity::kKind), 0xF8000000u);
        EXPECT_EQ(ent.s16(entity::kYMax), speed > 0 ? 160 : 50) << "length + 50";
        w.call(ai::probe_update, {w.v});
        const int16_t want[6] = {static_cast<int16_t>(speed > 0 ? -150 : 0),
                                 static_cast<int16_t>(speed > 0 ? 150 : 0),
                                 static_cast<int16_t>(speed > 0 ? -100 : 0),
                                 static_cast<int16_t>(speed > 0 ? 160 : 0),
                                 0,
                                 0};
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(ent.s16(entity::kXMin + 2 * k), want[k]) << speed << " extent " << k;
        EXPECT_EQ(w.u32(w.v + ai::probe::kRecord + ai::probe::kRefresh), 10u) << "refreshed again in 10 frames";
        w.call(ai::probe_detach, {w.v});
        EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::probe::kRecord), kNoEntity);
        EXPECT_EQ(ent.u16(entity::kCell), kNoEntity) << "the entity is free";
    }
}

TEST(TimedState, WaitingHoldsForThirtyFramesAndIdleNeverChanges) {
    struct Case {
        uint32_t state;
        int32_t deadline;
        uint32_t state_after;
        int32_t deadline_after;
    };
    const Case cases[] = {
        {1, 0, 1, 0}, {1, 500, 1, 500}, {2, 99, 3, 130}, {2, 101, 2, 101}, {3, 100, 1, 100}, {7, 50, 1, 50},
    };
    for (const Case& c : cases) {
        FollowWorld w;
        kiln::write32(w.rdram, kFrameCounter, 100);
        kiln::write32(w.rdram, w.v + ai::timer::kState, c.state);
        kiln::write32(w.rdram, w.v + ai::timer::kDeadline, static_cast<uint32_t>(c.deadline));
        w.call(ai::ai_timer_step, {w.v});
        EXPECT_EQ(w.u32(w.v + ai::timer::kState), c.state_after) << c.state << " " << c.deadline;
        EXPECT_EQ(kiln::reads32(w.rdram, w.v + ai::timer::kDeadline), c.deadline_after) << c.state;
    }
    FollowWorld w;
    kiln::write32(w.rdram, kFrameCounter, 77);
    w.call(ai::ai_timer_reset, {w.v + ai::timer::kState});
    EXPECT_EQ(w.u32(w.v + ai::timer::kState), 1u);
    EXPECT_EQ(w.u32(w.v + ai::timer::kDeadline), 77u);
}

TEST(AiParams, TheSixParametersScaleByTankAndType) {
    FollowWorld w;
    constexpr uint32_t kParams = testing::kTestSlots + 0x80;
    const float p[6] = {3.0f, 2.0f, 0.5f, 7.0f, 0.25f, 0.125f};
    for (uint32_t k = 0; k < 6; ++k) kiln::writef32(w.rdram, kParams + 4 * k, p[k]);
    const uint32_t type = vehicle_type_at(testing::kTestPlannerType);
    kiln::write16(w.rdram, type + ai::kTypeReachBase, 400);
    kiln::writef32(w.rdram, type + ai::kTypeRetreatFraction, 0.5f);
    kiln::writef32(w.rdram, w.u32(w.v + veh::kTank) + ai::kTankRefireFactor, 1.5f);
    kiln::write32(w.rdram, w.v + veh::kMaxHp, 300);
    w.call(ai::ai_params_apply, {w.v, kParams});
    EXPECT_EQ(w.fx(w.v + ai::av::kRefireFactor), 2.0f) << "3 / 1.5";
    EXPECT_EQ(w.fx(w.v + ai::av::kReach), 800.0f);
    EXPECT_EQ(w.fx(w.v + ai::av::kFollowRadius), 200.0f);
    EXPECT_EQ(w.fx(w.v + ai::av::kCruiseSpeed), 7.0f);
    EXPECT_EQ(kiln::reads32(w.rdram, w.v + ai::av::kRetreatHp), 37) << "0.5 x 300 x 0.25 = 37.5";
    EXPECT_EQ(w.fx(w.v + ai::av::kSpecialChance), 0.125f);
}

}  // namespace
}  // namespace game
