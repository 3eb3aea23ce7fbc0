/*
 * Checks the impulse, ram, spin and tilt routines against numbers worked out by hand. A test
 * starts from a body at rest, plants vectors and tuning values at fixed addresses, passes those
 * addresses to the routine and reads the record back. Table tests build a new world for each row,
 * because speed and spin add up from call to call and the impact routine overwrites its impulse
 * vector. The results assume a mass of 10 unless the test sets another.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "motion/motion.hpp"
#include "motion/motion_test_world.hpp"

namespace game {
namespace {

using testing::kMotion;
using testing::MotionWorld;

constexpr uint32_t kOther = 0x80324000;  // a second motion record
constexpr uint32_t kTuning = 0x80324100;
constexpr uint32_t kCentre = 0x80324200;
constexpr uint32_t kImpact = 0x80324208;
constexpr uint32_t kVector = 0x80324210;
constexpr uint32_t kOut = 0x80324218;
constexpr uint32_t kDamage1 = 0x80324220;
constexpr uint32_t kDamage2 = 0x80324224;

struct ImpulseWorld : MotionWorld {
    ImpulseWorld() { dir(0.0f, 0.0f, 0.0f); }
    void floats(uint32_t a, std::initializer_list<float> v) { kiln::testing::plant_floats(rdram, a, v); }
    // Float arguments travel as raw words in the integer arguments, where the routines turn them
    // back with bit_cast.
    uint32_t bits(float v) { return kiln::f32_bits(v); }
};

TEST(MotionInit, TheTuningBlockSetsTheRecordUp) {
    ImpulseWorld w;
    // Filling the record with ones makes a field that should be cleared but is not show up as
    // non-zero, and shows which fields are left alone.
    for (uint32_t off = 0; off < motion::kSize; off += 4) kiln::write32(w.rdram, kMotion + off, 0xFFFFFFFF);
    kiln::write16(w.rdram, kTuning, 40);
    w.floats(kTuning + 4, {12.0f, 3.0f, 0.5f, 2.0f, 7.0f, 0.25f});
    w.call(motion_init, {kMotion, kTuning});
    EXPECT_EQ(w.mu16(motion::kMass), 40u);
    EXPECT_FLOAT_EQ(w.mf(motion::kTopSpeed), 12.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kAccel), 3.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDecel), 0.5f);
    EXPECT_FLOAT_EQ(w.mf(motion::kGravity), 2.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kGroundLevel), 7.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kLandingFactor), 0.25f);
    EXPECT_FLOAT_EQ(w.mf(motion::kRamThreshold), 40.0f * 12.0f * 0.5f);
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeedFactor), 1.0f);
    for (uint32_t off :
         {motion::kDirX, motion::kDirY, motion::kSpeed, motion::kSpin, motion::kLastThrottle, motion::kRail})
        EXPECT_EQ(kiln::read32(w.rdram, kMotion + off), 0u) << off;
    // Eight words take in the four corner heights and the four words after them.
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(kiln::read32(w.rdram, kMotion + motion::kCornerHeight + 4 * k), 0u) << k;
    for (uint32_t off : {motion::kSpare, motion::kGroundPitch, motion::kGroundRoll, motion::kGroundBits})
        EXPECT_EQ(w.mu16(off), 0u) << off;
    EXPECT_EQ(w.mu16(motion::kTiltPitch), 0xFFFFu) << "the tilt is left";
    EXPECT_EQ(w.mu16(motion::kTiltLean), 0xFFFFu);
}

TEST(MotionAttachRail, TheBodyStartsPartWayAlongTheRail) {
    ImpulseWorld w;
    constexpr uint32_t kRail = 0x80324300;
    // The rail starts at (100, 200), runs along (1, 0) and is 50 long. The body lands 25 along it,
    // at x = 125, and +x as a heading is a quarter turn, 0x4000.
    w.floats(kRail, {100.0f, 200.0f, 1.0f, 0.0f, 50.0f});
    EXPECT_EQ(w.call(motion_attach_rail, {kMotion, kRail, kOut}), 0x4000u);
    EXPECT_EQ(kiln::read32(w.rdram, kMotion + motion::kRail), kRail);
    EXPECT_FLOAT_EQ(w.fx(kOut), 125.0f);
    EXPECT_FLOAT_EQ(w.fx(kOut + 4), 200.0f);
}

TEST(MotionImpulse, AnImpulseOnABodyAtRestSetsItsDirectionAndSpeed) {
    ImpulseWorld w;
    w.floats(kVector, {30.0f, 40.0f});
    w.call(motion_add_impulse, {kMotion, kVector});
    EXPECT_FLOAT_EQ(w.mf(motion::kDirX), 0.6f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), 0.8f);
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 5.0f);
    // Against the travel it stops the body (momentum 50 - 50 leaves the direction as it was).
    w.dir(1.0f, 0.0f, 5.0f);
    w.floats(kVector, {-50.0f, 0.0f});
    w.call(motion_add_impulse, {kMotion, kVector});
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 0.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirX), 1.0f);
    // A heading impulse: 20 along heading 0 is +y.
    w.call(motion_add_heading_impulse, {kMotion, w.bits(20.0f), 0});
    // At speed 0 the kept direction (1, 0) carries no momentum, so the impulse alone sets
    // direction (0, 1) and speed 20 / 10.
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), 1.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 2.0f);
}

// want_dir_y is 0 where no push takes place, since the body keeps the zero direction it started
// with.
struct ImpactCase {
    const char* name;
    float cx, cy;  // point of impact; the centre is (0, 0)
    float vx, vy;  // impulse
    float want_speed, want_dir_y, want_spin;
};

// Apart from the row at the centre, the impact lies at (0, -10), so the line to the centre is (0,
// 1). The sideways impulse has no share along it and leaves a rest of (20, -1), whose length is
// sqrt(401); the cross product with (0, 1) is negative, and so is the spin.
TEST(MotionImpact, ImpulsesAtAPointPushAndSpin) {
    // Mass 10, factor 20.
    const ImpactCase cases[] = {
        {"through the centre: push, no spin", 0.0f, -10.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f},
        {"at the centre: plain push, no spin", 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f},
        {"pointing away: spin only", 0.0f, -10.0f, 0.0f, -1.0f, 0.0f, 0.0f, 2.1f},
        {"sideways: spin |V k - d| / mass", 0.0f, -10.0f, 1.0f, 0.0f, 0.0f, 0.0f, -std::sqrt(401.0f) / 10.0f},
    };
    for (const ImpactCase& c : cases) {
        ImpulseWorld w;
        w.floats(kCentre, {0.0f, 0.0f});
        w.floats(kImpact, {c.cx, c.cy});
        w.floats(kVector, {c.vx, c.vy});
        w.call(motion_apply_impact, {kMotion, kCentre, w.bits(20.0f), kVector, kImpact});
        EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), c.want_speed) << c.name;
        EXPECT_FLOAT_EQ(w.mf(motion::kDirY), c.want_dir_y) << c.name;
        EXPECT_NEAR(w.mf(motion::kSpin), c.want_spin, 1e-5) << c.name;
    }
}

// Heading 0 becomes the vector (0, 1), so the result must equal that of the push through the
// centre.
TEST(MotionImpact, AHitTakesItsHeadingAsTheImpulse) {
    ImpulseWorld w;
    w.floats(kCentre, {0.0f, 0.0f});
    w.floats(kImpact, {0.0f, -10.0f});
    w.call(motion_apply_hit, {kMotion, kCentre, w.bits(20.0f), 0, kImpact});
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 2.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), 1.0f);
}

TEST(MotionSpin, TheCrossProductSignsTheSpin) {
    ImpulseWorld w;
    // Holds two vectors, (1, 0) and, 8 bytes on, (0, 1). The second lies on kOut, which this test
    // does not use.
    w.floats(kVector, {1.0f, 0.0f, 0.0f, 1.0f});
    w.call(motion_add_spin, {kMotion, kVector, kVector + 8, w.bits(3.0f)});
    EXPECT_FLOAT_EQ(w.mf(motion::kSpin), 3.0f);
    // Swapping the vectors turns the cross product from 1 to -1, so the spin goes from 3 to 2.
    w.call(motion_add_spin, {kMotion, kVector + 8, kVector, w.bits(1.0f)});
    EXPECT_FLOAT_EQ(w.mf(motion::kSpin), 2.0f);
}

// want1 is the damage of the rammed body, want2 that of the rammer.
struct RamCase {
    const char* name;
    float k;
    bool switched_off;
    uint16_t want1, want2;
};

// With k = 2, q is 80: the rammed body takes (80 - 50) x 0.1 = 3, while the rammer's threshold of
// 100 is not reached. The row with the switch on still expects the full speed.
TEST(MotionRam, DamageIsTheMomentumAboveEachThreshold) {
    // The rammer: mass 10, speed 4 along +y. q = k x 40.
    const RamCase cases[] = {
        {"below both thresholds", 1.0f, false, 0, 0},
        {"above the rammed body's only", 2.0f, false, 3, 0},
        {"above both", 10.0f, false, 35, 15},
        {"the switch suppresses it", 10.0f, true, 0, 0},
    };
    for (const RamCase& c : cases) {
        ImpulseWorld w;
        kiln::write16(w.rdram, kOther + motion::kMass, 10);
        // Relies on direction x, direction y and speed being the first three words of a motion
        // record.
        kiln::testing::plant_floats(w.rdram, kOther, {0.0f, 1.0f, 4.0f});
        // The thresholds are planted rather than derived by motion_init, so the expected damage
        // does not depend on a top speed.
        w.m(motion::kRamThreshold, 50.0f);
        kiln::writef32(w.rdram, kOther + motion::kRamThreshold, 100.0f);
        kiln::write16(w.rdram, 0x80116702, c.switched_off ? 1 : 0);
        w.floats(kCentre, {0.0f, 0.0f});
        w.floats(kImpact, {0.0f, -10.0f});
        w.call(motion_ram_exchange, {kMotion, kOther, w.bits(c.k), kCentre, kImpact, kDamage1, kDamage2});
        // (q - 50) x 0.1 and (q - 100) x 0.05.
        EXPECT_EQ(kiln::read16(w.rdram, kDamage1), c.want1) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, kDamage2), c.want2) << c.name;
        // The rammed body takes the rammer's momentum q through its centre: speed q / 10.
        EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), c.k * 40.0f / 10.0f) << c.name;
    }
}

struct SpinCase {
    float spin;
    uint32_t want_step;
    float want_spin;
};

// The last two rows hold less spin than one call takes away and must stop at 0 without changing
// sign. Their steps still come from the old spin: -0.25 x 100 = -25, or 0xFFE7.
TEST(MotionSpin, SpinTurnsIntoAHeadingStepAndWearsOff) {
    // Scale 100; deceleration 1 x frame step 1 per frame.
    const SpinCase cases[] = {
        {0.0f, 0, 0.0f}, {1.5f, 150, 0.5f}, {-1.5f, 0xFF6A, -0.5f}, {0.25f, 25, 0.0f}, {-0.25f, 0xFFE7, 0.0f},
    };
    for (const SpinCase& c : cases) {
        ImpulseWorld w;
        w.m(motion::kSpin, c.spin);
        EXPECT_EQ(w.call(spin_heading_step, {kMotion}), c.want_step) << c.spin;
        EXPECT_FLOAT_EQ(w.mf(motion::kSpin), c.want_spin) << c.spin;
    }
}

// before and after are the headings around a turn; last is the throttle stored by the call before,
// throttle the one passed now.
struct TiltCase {
    const char* name;
    uint16_t lean, pitch;
    uint16_t before, after;
    float last, throttle;
    uint16_t want_lean, want_pitch;
};

// A lean of 0 has nothing to return, so a turn of 0x100 shows in full. In the limit rows the
// return and the turn both act first: 0x71C - 0x10 + 0x200 = 0x90C is cut to 0x71C, and 0xFB05 +
// 0x10 - 0x200 = 0xF915 to 0xFB05.
TEST(MotionTilt, TheBodyLeansIntoTurnsAndPitchesWithThrottle) {
    // Lean returns 16 a frame, pitch 0x3C; the pitch gains 100 per unit of throttle dropped.
    const TiltCase cases[] = {
        {"at rest", 0, 0, 0, 0, 0.0f, 0.0f, 0, 0},
        {"a turn leans", 0, 0, 0, 0x100, 0.0f, 0.0f, 0x100, 0},
        {"the other way", 0, 0, 0x100, 0, 0.0f, 0.0f, 0xFF00, 0},
        {"the lean returns", 0x100, 0, 0, 0, 0.0f, 0.0f, 0xF0, 0},
        {"a negative lean returns", 0xFF00, 0, 0, 0, 0.0f, 0.0f, 0xFF10, 0},
        {"a small lean returns to 0", 8, 0, 0, 0, 0.0f, 0.0f, 0, 0},
        {"a small negative lean returns to 0", 0xFFF8, 0, 0, 0, 0.0f, 0.0f, 0, 0},
        {"the lean stays at 0x71C", 0x71C, 0, 0, 0x200, 0.0f, 0.0f, 0x71C, 0},
        {"the lean stays at 0xFB05", 0xFB05, 0, 0x200, 0, 0.0f, 0.0f, 0xFB05, 0},
        {"the pitch returns", 0, 0x100, 0, 0, 0.0f, 0.0f, 0, 0xC4},
        {"a small pitch returns to 0", 0, 0x3C, 0, 0, 0.0f, 0.0f, 0, 0},
        {"a negative pitch near zero wraps", 0, 0xFFD0, 0, 0, 0.0f, 0.0f, 0, 0x000C},
        {"letting off the throttle noses down", 0, 0, 0, 0, 1.0f, 0.0f, 0, 100},
        {"opening it noses up", 0, 0, 0, 0, 0.0f, 1.0f, 0, 0xFF9C},
    };
    for (const TiltCase& c : cases) {
        ImpulseWorld w;
        kiln::write16(w.rdram, kMotion + motion::kTiltLean, c.lean);
        kiln::write16(w.rdram, kMotion + motion::kTiltPitch, c.pitch);
        w.m(motion::kLastThrottle, c.last);
        w.call(motion_tilt_update, {kMotion, w.bits(c.throttle), c.before, c.after});
        EXPECT_EQ(w.mu16(motion::kTiltLean), c.want_lean) << c.name;
        EXPECT_EQ(w.mu16(motion::kTiltPitch), c.want_pitch) << c.name;
        EXPECT_FLOAT_EQ(w.mf(motion::kLastThrottle), c.throttle) << c.name;
    }
}

// Off a rail the turn of 0x1000 would drive the lean to its limit 0x71C, so the small expected
// lean shows that the headings are ignored. The pitch starts at 0x300 to show that it is set to 0
// at once, not stepped down.
TEST(MotionTilt, OnARailThePitchIsZeroAndThrottleLeansTheBody) {
    ImpulseWorld w;
    kiln::write32(w.rdram, kMotion + motion::kRail, 0x80324300);
    kiln::write16(w.rdram, kMotion + motion::kTiltPitch, 0x300);
    kiln::write16(w.rdram, kMotion + motion::kTiltLean, 0x100);
    w.m(motion::kLastThrottle, 1.0f);
    // A turn does not lean a rail body; 0x100 - 0x3C + (1 - 0.5) x 200.
    w.call(motion_tilt_update, {kMotion, w.bits(0.5f), 0, 0x1000});
    EXPECT_EQ(w.mu16(motion::kTiltPitch), 0u);
    EXPECT_EQ(w.mu16(motion::kTiltLean), 0x100 - 0x3C + 100);
    EXPECT_FLOAT_EQ(w.mf(motion::kLastThrottle), 0.5f);
}

}  // namespace
}  // namespace game
