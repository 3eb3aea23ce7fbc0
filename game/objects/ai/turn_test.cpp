// Tests of the per-frame aiming and firing: the turret's turn with and without the host's frame-step
// hook, the aim tolerance, the firing bursts, the spin states and the look-ahead point.
#include <optional>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

using testing::PlannerWorld;

constexpr uint32_t kRecord = testing::kTestSlots + 0x40;  // a steering record

// A planner world whose vehicle type has or lacks a turret, with a steering record that is zero
// except for its goal flag. The aim heading is therefore 0 until a test sets it.
struct AimWorld : PlannerWorld {
    explicit AimWorld(bool turret) {
        kiln::write32(rdram, vehicle_type_at(testing::kTestPlannerType) + vtype::kFlags,
                      turret ? vtype::kFlagTurret : 0);
        // This is 2 to the 31st, the limit the turret path reads to convert the frame step.
        kiln::writef32(rdram, 0x80071660, 2147483648.0f);
        for (uint32_t off = 0; off < ai::steer::kSize; off += 4) kiln::write32(rdram, kRecord + off, 0);
        kiln::write32(rdram, kRecord + ai::steer::kHasGoal, 1);
    }
};

TEST(AimReady, ATurretAcceptsUpTo0x56COfRemainingTurn) {
    struct Case {
        uint32_t remaining;  // what the turn toward the aim reports
        uint32_t has_goal;
        uint32_t want;
    };
    // The values sit on the edges: 0x400 is all slack, 0x56C leaves 0x16C and passes, 0x56D leaves
    // 0x16D and fails. The last case has no turn left but also no goal.
    const Case cases[] = {{0x400, 1, 1}, {0x56C, 1, 1}, {0x56D, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        AimWorld w(true);
        // The faked turn dictates the remainder, so the case tests only the slack and the
        // tolerance.
        w.fake(kAngleTurnToward, "angle_turn_toward").returns(c.remaining);
        kiln::write32(w.rdram, kRecord + ai::steer::kHasGoal, c.has_goal);
        EXPECT_EQ(w.call(ai::aim_ready_check, {w.v, kRecord}), c.want) << std::hex << c.remaining;
    }
    // Without a turret the hull's own heading must be within two degrees.
    for (const auto& [aim, want] : {std::pair{0x16Cu, 1u}, std::pair{0x16Du, 0u}, std::pair{0xFE94u, 1u}}) {
        AimWorld w(false);
        // 0xFE94 lies 0x16C below a full circle, so it checks that the difference is taken the
        // short way around.
        kiln::write16(w.rdram, kRecord + ai::steer::kAimHeading, static_cast<uint16_t>(aim));
        EXPECT_EQ(w.call(ai::aim_ready_check, {w.v, kRecord}), want) << std::hex << aim;
    }
}

// What the host's hook does: the step scaled by the fraction of a frame.
void scale_step(uint8_t* rdram, RegisterContext* ctx) {
    const float step = kiln::readf32(rdram, kFrameStep);
    // A frame step of 0.5 gives 512. The result is capped at 0xFFFF because the caller keeps 16
    // bits, where a larger value would wrap to a small step.
    ctx->r6 = step > 0.0f ? kiln::sext32(static_cast<uint32_t>(std::min(kiln::trunc_w(1024.0 * step), 0xFFFF))) : 0;
}

// Checks the arguments of the turn call and not its effect: the turret's address, the aim relative
// to the hull, and the step with or without the hook.
TEST(AimReady, TheTurretStepFollowsTheFrameStepThroughTheHostsHook) {
    struct Case {
        const char* name;
        float frame_step;
        bool hooked;
        uint32_t step;
    };
    const Case cases[] = {
        {"0.5 without the hook: the game's whole frames give 0", 0.5f, false, 0},
        {"0.5 through the hook: 512", 0.5f, true, 512},
        {"0.0 through the hook: the turret stops", 0.0f, true, 0},
        {"2.0 without the hook", 2.0f, false, 2048},
    };
    for (const Case& c : cases) {
        AimWorld w(true);
        kiln::writef32(w.rdram, kFrameStep, c.frame_step);
        // Declared inside the loop, so a hook set for one case ends with that case.
        std::optional<testing::ScopedHostHook> slot;
        if (c.hooked) slot.emplace(HostHook::ScaleByFrameStep, scale_step);
        auto& turn = w.fake(kAngleTurnToward, "angle_turn_toward").returns(0);
        kiln::write16(w.rdram, w.v + veh::kHeading, 0x1000);
        kiln::write16(w.rdram, kRecord + ai::steer::kAimHeading, 0x3000);
        w.call(ai::aim_ready_check, {w.v, kRecord});
        // The lines below index the first call, so the test must stop here if there was none.
        ASSERT_EQ(turn.call_count(), 1u) << c.name;
        EXPECT_EQ(turn.calls()[0].args[0], w.v + veh::kTurret) << c.name;
        EXPECT_EQ(turn.calls()[0].args[1], 0x2000u) << "the aim relative to the hull: " << c.name;
        EXPECT_EQ(turn.calls()[0].args[2], c.step) << c.name;
    }
}

struct FireWorld : PlannerWorld {
    // Fixes the choice, the interval and the random draw, so the plan is plain arithmetic: a span
    // of 80 frames, of which 80 x factor x 2 are pause.
    FireWorld(uint32_t chosen, int32_t interval, float factor) {
        // The draw is faked, so this bound has no influence on the results.
        kiln::writef32(rdram, 0x800715E0, 10.0f);
        kiln::writef32(rdram, 0x800715E4, 2.0f);  // K
        kiln::write32(rdram, kFrameCounter, kNow);
        kiln::writef32(rdram, v + ai::av::kRefireFactor, factor);
        choose = &fake(kWeaponChoose, "weapon_choose").returns(chosen);
        fake(kWeaponRefireInterval, "weapon_refire_interval").returns(static_cast<uint32_t>(interval));
        fake(kRandomFloat, "random_float").returns_f32(5.5f);  // i = 5 + 75 = 80
        dispatch = &fake(kFunc8008C5D8, "func_8008C5D8");
    }
    int32_t s32(uint32_t off) const { return kiln::reads32(rdram, v + off); }
    static constexpr int32_t kNow = 1000;
    kiln::testing::FakeFunction* choose;
    kiln::testing::FakeFunction* dispatch;
};

TEST(FireControl, BurstsAreShortWeaponsFiredForAPlannedSpan) {
    struct Case {
        const char* name;
        uint32_t weapon;
        int32_t interval;
        float factor;
        // Offsets from kNow: 80 and 60 stand for frames 1080 and 1060.
        int32_t next_burst, burst_end;  // after the call, from now
        bool fires;
    };
    // The first three cases use an interval of 5, below the limit of 10, and plan a burst. The
    // last two use 30, so the wait is 30 x 2 = 60 frames and the burst ends at once.
    const Case cases[] = {
        {"a short weapon with factor 0 fires for all 80 frames", 2, 5, 0.0f, 80, 80, true},
        {"factor x K = 1 plans a burst of 0 frames", 2, 5, 0.5f, 80, 0, true},
        {"a quarter: 80 - 20", 2, 5, 0.125f, 80, 60, true},
        {"a slow weapon: one shot, the next after interval x factor", 1, 30, 2.0f, 60, 0, true},
        {"weapon 0: the timers but no shot", 0, 30, 2.0f, 60, 0, false},
    };
    for (const Case& c : cases) {
        FireWorld w(c.weapon, c.interval, c.factor);
        // No case chooses weapon 7, so a shot must replace it and restart the count at 1, while
        // weapon 0 must leave both 7 and 3 in place.
        kiln::write8(w.rdram, w.v + ai::goal::kLastWeapon, 7);
        kiln::write8(w.rdram, w.v + ai::goal::kShots, 3);
        w.call(ai::fire_control, {w.v});
        EXPECT_EQ(w.s32(ai::goal::kNextBurst), FireWorld::kNow + c.next_burst) << c.name;
        EXPECT_EQ(w.s32(ai::goal::kBurstEnd), FireWorld::kNow + c.burst_end) << c.name;
        ASSERT_EQ(w.dispatch->call_count(), c.fires ? 1u : 0u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kLastWeapon), c.fires ? c.weapon : 7u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kShots), c.fires ? 1u : 3u) << c.name;
        if (c.fires) {
            EXPECT_EQ(w.dispatch->calls()[0].args[1], c.weapon) << c.name;
            EXPECT_EQ(w.dispatch->calls()[0].args[2], 0u) << c.name;
            EXPECT_EQ(w.s32(veh::kLastUse), FireWorld::kNow) << c.name;
        }
    }
}

// A draw past the largest whole number converts to 0x7FFFFFFF, as the console's conversion gives, and
// the frames added to it and to the clock wrap around as its additions do.
TEST(FireControl, ABurstOfADrawPastTheLargestWholeNumberWrapsAround) {
    FireWorld w(2, 5, 0.0f);
    // Replaces the draw set by FireWorld. With a factor of 0 no pause is taken off, so both stamps
    // come out equal.
    w.fake(kRandomFloat, "random_float").returns_f32(3.0e9f);
    w.call(ai::fire_control, {w.v});
    // Added as unsigned words, since a signed sum would overflow. The result is 0x80000432, a
    // negative frame number.
    const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(FireWorld::kNow) + 0x7FFFFFFFu + 75u);
    EXPECT_EQ(w.s32(ai::goal::kNextBurst), wrapped);
    EXPECT_EQ(w.s32(ai::goal::kBurstEnd), wrapped);
}

// Follows one vehicle through a burst, the next choice and a pause by moving the frame counter by
// hand.
TEST(FireControl, InsideABurstTheSameWeaponRefiresByItsIntervalAndOutsideItWaits) {
    FireWorld w(2, 5, 0.0f);
    w.call(ai::fire_control, {w.v});
    // Still frame 1000: the burst is running, but 1000 + 5 is not below 1000.
    w.call(ai::fire_control, {w.v});
    EXPECT_EQ(w.dispatch->call_count(), 1u) << "the interval has not passed";
    for (int32_t now : {1005, 1006}) {
        kiln::write32(w.rdram, kFrameCounter, static_cast<uint32_t>(now));
        w.call(ai::fire_control, {w.v});
    }
    EXPECT_EQ(w.dispatch->call_count(), 2u) << "1000 + 5 < 1006";
    EXPECT_EQ(w.choose->call_count(), 1u) << "no new choice inside the burst";
    // After the burst and before the next one: nothing; at the next one a new choice, the same weapon.
    kiln::write32(w.rdram, kFrameCounter, 1080);
    // With a factor of 0 the burst and the wait both end at 1080, so this call plans again. The
    // count becomes 2, one for each choice; the repeat at 1006 did not add to it.
    w.call(ai::fire_control, {w.v});
    EXPECT_EQ(w.choose->call_count(), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, w.v + ai::goal::kShots), 2u) << "the same weapon counts on";
    kiln::write32(w.rdram, kFrameCounter, 1100);
    // The plan made at 1080 ends its burst at 1160. Pulling the end back to 1090 puts frame 1100
    // in the pause.
    kiln::write32(w.rdram, w.v + ai::goal::kBurstEnd, 1090);
    w.call(ai::fire_control, {w.v});
    EXPECT_EQ(w.choose->call_count(), 2u) << "between bursts";
}

TEST(SpinSteer, TheHullSpinsAndATurretTurnsBackTwiceAsFar) {
    for (const bool turret : {false, true}) {
        AimWorld w(turret);
        // Subtracting 0x40 from 0x10 goes below zero and must wrap to 0xFFD0.
        kiln::write16(w.rdram, w.v + veh::kHeading, 0x0010);
        kiln::write16(w.rdram, w.v + veh::kTurret, 0x0100);
        kiln::write16(w.rdram, w.v + ai::spin::kAmount, 0x0040);
        w.call(ai::ai_spin_steer, {w.v, kRecord});
        EXPECT_EQ(kiln::read16(w.rdram, w.v + veh::kHeading), 0xFFD0u) << turret;
        // The turret gains twice 0x40, from 0x100 to 0x180; without a turret the field must stay
        // untouched.
        EXPECT_EQ(kiln::read16(w.rdram, w.v + veh::kTurret), turret ? 0x0180u : 0x0100u);
        // AimWorld sets the goal flag to 1, so a zero here proves that the spin cleared it.
        EXPECT_EQ(w.u32(kRecord + ai::steer::kHasGoal), 0u) << "no shot while spinning";
    }
}

TEST(Lookahead, ThePointAheadStopsAtTheFirstObstacle) {
    for (const bool wall : {false, true}) {
        PlannerWorld w;
        kiln::writef32(w.rdram, 0x80071664, 20.0f);
        kiln::writef32(w.rdram, w.v + veh::kSpeed, 10.0f);  // 200 ahead along heading 0, which is +y
        // The wall stands across the path with its low face at 1150 - 20 = 1130, and its kind 0x1
        // is among the bits of kLookaheadKinds.
        if (wall) w.place(testing::Box{1000, 1150, 0, -300, 300, -20, 20, 0, 100}, 0x1);
        w.call(ai::vehicle_lookahead, {w.v});
        // Heading 0 runs along y, so x keeps the vehicle's own 1000 with and without the wall.
        EXPECT_NEAR(w.fx(w.v + veh::kLookX), 1000.0f, 1e-3f) << wall;
        // The query grows boxes by 100: the wall's low face at 1130 is met at 1030.
        EXPECT_NEAR(w.fx(w.v + veh::kLookY), wall ? 1030.0f : 1200.0f, 1.0f) << wall;
    }
}

}  // namespace
}  // namespace game
