/*
 * Keeps a body's motion as a direction, a speed and a spin, and changes the first two through
 * momentum, so a heavy body reacts less to the same impulse. Vector and heading impulses go
 * straight to momentum_add; hits and rams go through the impact routine, which also turns part of
 * the impulse into spin. motion_init has to fill the record first, because the mass divides these
 * results. Spin later becomes heading steps and wears off, while the tilt follows turns and
 * throttle.
 */
#include "motion/motion.hpp"
// Its part of that header: motion_init, motion_attach_rail, motion_add_impulse and 7 more.

#include <bit>

#include "game/routines.hpp"
#include "motion/motion_math.hpp"
#include "system/angle.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/trig.hpp"
#include "system/vector.hpp"

namespace game {

namespace {

using namespace motion_detail;

// Constants of the game image; each product's bound of the float-to-unsigned conversion follows it.
constexpr uint32_t kInitialSpeedFactor = 0x800730D0;
constexpr uint32_t kRamThresholdScale = 0x800730D4;
constexpr uint32_t kRailAttachDivisor = 0x800730D8;
constexpr uint32_t kRammedDamage = 0x800730DC;
constexpr uint32_t kRammedDamageBound = 0x800730E0;
constexpr uint32_t kRammerDamage = 0x800730E4;
constexpr uint32_t kRammerDamageBound = 0x800730E8;
constexpr uint32_t kSpinStep = 0x800730F0;
constexpr uint32_t kSpinStepBound = 0x800730F4;
constexpr uint32_t kRailLean = 0x800730F8;
constexpr uint32_t kRailLeanBound = 0x800730FC;
constexpr uint32_t kLeanReturnNegative = 0x80073100;
constexpr uint32_t kLeanReturnNegativeBound = 0x80073104;
constexpr uint32_t kLeanReturnPositive = 0x80073108;
constexpr uint32_t kLeanReturnPositiveBound = 0x8007310C;
constexpr uint32_t kThrottlePitch = 0x80073110;
constexpr uint32_t kThrottlePitchBound = 0x80073114;
constexpr uint32_t kNoRamDamage = 0x80116702;  // u16 switch

// Limits of the lean as 16-bit angles, where 0x10000 is a full turn: 0x71C is about 10 degrees one
// way, and 0xFB05, or -0x4FB, about 7 degrees the other way.
constexpr uint16_t kLeanMost = 0x71C;
constexpr uint16_t kLeanLeast = 0xFB05;
constexpr uint16_t kReturnStep = 0x3C;

float f(const uint8_t* rdram, uint32_t m, uint32_t off) { return kiln::readf32(rdram, m + off); }
void set_f(uint8_t* rdram, uint32_t m, uint32_t off, float v) { kiln::writef32(rdram, m + off, v); }
float mass_of(const uint8_t* rdram, uint32_t m) { return static_cast<float>(kiln::read16(rdram, m + motion::kMass)); }

// Velocity through momentum: (dir x speed x mass + J) / mass. A zero sum keeps the direction.
void momentum_add(uint8_t* rdram, RegisterContext* ctx, uint32_t m, Vec2 j) {
    // The mass must not be 0, since the length is divided by it at the end. A body at rest with
    // mass 10 and j = (30, 40) gets direction (0.6, 0.8) and speed 50 / 10 = 5.
    const float mass = mass_of(rdram, m);
    const float speed = f(rdram, m, motion::kSpeed);
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t v = frame.base() + 0x10;
    write_vec2(rdram, v,
               {f(rdram, m, motion::kDirX) * speed * mass + j.x, f(rdram, m, motion::kDirY) * speed * mass + j.y});
    // Normalizing works in place and returns the former length, so one call yields both direction
    // and momentum. The speed is thus a length and a reversal shows in the direction: 5 along +x
    // at mass 10 with j = (-70, 0) becomes 2 along -x.
    const float len = call_at_f32(rdram, ctx, kVec2Normalize, {v});
    if (len != 0.0f) write_vec2(rdram, m + motion::kDirX, read_vec2(rdram, v));
    set_f(rdram, m, motion::kSpeed, len / mass);
}

// A return of a 16-bit tilt angle towards 0 by a fixed step.
uint16_t settle(uint16_t a) {
    // Angles up to 0x8000 count as positive and stop at 0: 0x100 gives 0xC4, and 0x3C or less
    // gives 0. Without the comparison the subtraction would wrap past 0.
    if (a <= 0x8000) return a < kReturnStep + 1 ? 0 : static_cast<uint16_t>(a - kReturnStep);
    return static_cast<uint16_t>(a + kReturnStep);
}

}  // namespace

// Clears the moving state and copies the tuning block t into the record m: a 16-bit mass at 0,
// then six floats from 0x04 to 0x18. Tilt pitch and lean are not written and keep their former
// values.
[[gnu::noinline, gnu::noipa]] void motion_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t t = kiln::arg_u32(ctx, 1);
    for (uint32_t off : {motion::kDirX, motion::kDirY, motion::kSpeed, motion::kSpin}) set_f(rdram, m, off, 0.0f);
    for (uint32_t off : {motion::kSpare, motion::kGroundPitch, motion::kGroundRoll}) kiln::write16(rdram, m + off, 0);
    kiln::write32(rdram, m + motion::kRail, 0);
    set_f(rdram, m, motion::kSpeedFactor, kiln::readf32(rdram, kInitialSpeedFactor));
    for (uint32_t k = 0; k < 4; ++k) {
        set_f(rdram, m, motion::kCornerHeight + 4 * k, 0.0f);
        set_f(rdram, m, motion::kCornerVSpeed + 4 * k, 0.0f);
    }
    kiln::write16(rdram, m + motion::kMass, kiln::read16(rdram, t + 0x00));
    set_f(rdram, m, motion::kTopSpeed, kiln::readf32(rdram, t + 0x04));
    set_f(rdram, m, motion::kAccel, kiln::readf32(rdram, t + 0x08));
    set_f(rdram, m, motion::kDecel, kiln::readf32(rdram, t + 0x0C));
    set_f(rdram, m, motion::kGravity, kiln::readf32(rdram, t + 0x10));
    set_f(rdram, m, motion::kGroundLevel, kiln::readf32(rdram, t + 0x14));
    set_f(rdram, m, motion::kLandingFactor, kiln::readf32(rdram, t + 0x18));
    kiln::write16(rdram, m + motion::kGroundBits, 0);
    set_f(rdram, m, motion::kLastThrottle, 0.0f);
    // Reads mass and top speed back from the record, so it must follow the lines that store them.
    // Mass 40, top speed 12 and scale 0.5 give 240.
    set_f(rdram, m, motion::kRamThreshold,
          mass_of(rdram, m) * f(rdram, m, motion::kTopSpeed) * kiln::readf32(rdram, kRamThresholdScale));
}

// Ties the record to rail r, writes to out a position at length / divisor from the rail's start,
// and returns the rail's heading. The record's own direction and speed stay as they are, so the
// caller has to use the returned values to place the body.
[[gnu::noinline, gnu::noipa]] void motion_attach_rail(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t r = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    kiln::write32(rdram, m + motion::kRail, r);
    const float along = kiln::readf32(rdram, r + rail::kLength) / kiln::readf32(rdram, kRailAttachDivisor);
    const Vec2 a = read_vec2(rdram, r + rail::kStartX);
    const Vec2 d = read_vec2(rdram, r + rail::kDirX);
    write_vec2(rdram, out, {a.x + d.x * along, a.y + d.y * along});
    const uint32_t heading = call_at_u32(rdram, ctx, kVec2Heading, {r + rail::kDirX});
    kiln::ret_u32(ctx, heading & 0xFFFF);
}

[[gnu::noinline, gnu::noipa]] void motion_add_impulse(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t j = kiln::arg_u32(ctx, 1);
    momentum_add(rdram, ctx, m, read_vec2(rdram, j));
}

[[gnu::noinline, gnu::noipa]] void motion_add_heading_impulse(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const float a = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const auto h = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    // Heading 0 points along +y and 0x4000 along +x, hence the sine for x and the cosine for y.
    const float s = call_at_f32(rdram, ctx, kSinLookup, {h});
    const float c = call_at_f32(rdram, ctx, kCosLookup, {h});
    momentum_add(rdram, ctx, m, {a * s, a * c});
}

[[gnu::noinline, gnu::noipa]] void motion_add_spin(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const Vec2 a = read_vec2(rdram, kiln::arg_u32(ctx, 1));
    const Vec2 b = read_vec2(rdram, kiln::arg_u32(ctx, 2));
    const float amount = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    // Only the sign of the cross product counts, not its size. Parallel vectors give 0 and so add
    // the amount unchanged.
    const float turn = a.x * b.y - b.x * a.y < 0.0f ? -amount : amount;
    set_f(rdram, m, motion::kSpin, f(rdram, m, motion::kSpin) + turn);
}

// Splits the impulse v x k, applied at point c, into a push along the line from c to the centre p
// and a rest that becomes spin. The vector at vp is overwritten on the way, so a caller that still
// needs it must pass a copy.
[[gnu::noinline, gnu::noipa]] void motion_apply_impact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const Vec2 p = read_vec2(rdram, kiln::arg_u32(ctx, 1));
    const float k = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t vp = kiln::arg_u32(ctx, 3);
    const Vec2 c = read_vec2(rdram, kiln::stack_arg_u32(rdram, ctx, 4));
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t dp = frame.base() + 0x10;
    Vec2 v = read_vec2(rdram, vp);
    const Vec2 d0 = {p.x - c.x, p.y - c.y};
    // An impact right on the centre leaves no line to normalize, so the whole impulse becomes a
    // push and the spin is untouched.
    if (d0.x == 0.0f && d0.y == 0.0f) {
        v = {v.x * k, v.y * k};
        write_vec2(rdram, vp, v);
        return momentum_add(rdram, ctx, m, v);
    }
    write_vec2(rdram, dp, d0);
    call_at(rdram, ctx, kVec2Normalize, {dp});
    const Vec2 d = read_vec2(rdram, dp);
    const float along = v.x * d.x + v.y * d.y;
    // If the impulse does not point towards the centre there is no push, and w stays the unit
    // vector d. For v = (0, -1), k = 20 and d = (0, 1) the rest is (0, -21), which at mass 10 adds
    // a spin of 2.1.
    Vec2 w = d;
    if (along > 0.0f) {
        w = {d.x * (along * k), d.y * (along * k)};
        momentum_add(rdram, ctx, m, w);
    }
    write_vec2(rdram, vp, {v.x * k - w.x, v.y * k - w.y});
    // The length of the rest sets the amount of spin and its side of w the sign. A push straight
    // through the centre leaves a rest of 0 and no spin.
    const float r = call_at_f32(rdram, ctx, kVec2Normalize, {vp});
    v = read_vec2(rdram, vp);
    const float turn = r / mass_of(rdram, m);
    set_f(rdram, m, motion::kSpin, f(rdram, m, motion::kSpin) + (v.y * w.x - v.x * w.y < 0.0f ? -turn : turn));
}

[[gnu::noinline, gnu::noipa]] void motion_apply_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const uint32_t k = kiln::arg_u32(ctx, 2);
    const auto h = static_cast<uint16_t>(kiln::arg_u32(ctx, 3));
    const uint32_t c = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t v = frame.base() + 0x18;
    const float s = call_at_f32(rdram, ctx, kSinLookup, {h});
    const float co = call_at_f32(rdram, ctx, kCosLookup, {h});
    // The unit vector lives in this frame, so the impact routine may overwrite it. k is passed on
    // as raw float bits.
    write_vec2(rdram, v, {s, co});
    call_at(rdram, ctx, kMotionApplyImpact, {m, p, k, v, c});
}

// m1 is the body rammed and m2 the one that rams. m1 takes q, which is k times the momentum of m2,
// as an impact; the speed of m2 is not changed here.
[[gnu::noinline, gnu::noipa]] void motion_ram_exchange(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m1 = kiln::arg_u32(ctx, 0);
    const uint32_t m2 = kiln::arg_u32(ctx, 1);
    const float k = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t p = kiln::arg_u32(ctx, 3);
    const uint32_t c = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t d1 = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t d2 = kiln::stack_arg_u32(rdram, ctx, 6);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t v = frame.base() + 0x18;
    const float q = k * f(rdram, m2, motion::kSpeed) * mass_of(rdram, m2);
    // A copy is needed because the impact routine overwrites its vector; the address inside m2
    // would lose the rammer's direction.
    write_vec2(rdram, v, read_vec2(rdram, m2 + motion::kDirX));
    call_at(rdram, ctx, kMotionApplyImpact, {m1, p, kiln::f32_bits(q), v, c});
    // The switch is read after the impact, so it suppresses the damage but not the push.
    if (kiln::read16(rdram, kNoRamDamage) != 0) {
        kiln::write16(rdram, d1, 0);
        kiln::write16(rdram, d2, 0);
        return;
    }
    // Damage counts from the body's own threshold: q = 400, threshold 50 and scale 0.1 give 35.
    // The early return keeps negative values out of the unsigned conversion.
    auto damage = [&](uint32_t mm, uint32_t scale, uint32_t bound) -> uint16_t {
        const float threshold = f(rdram, mm, motion::kRamThreshold);
        if (q <= threshold) return 0;
        return static_cast<uint16_t>(float_to_unsigned_at(rdram, (q - threshold) * kiln::readf32(rdram, scale), bound));
    };
    kiln::write16(rdram, d1, damage(m1, kRammedDamage, kRammedDamageBound));
    kiln::write16(rdram, d2, damage(m2, kRammerDamage, kRammerDamageBound));
}

[[gnu::noinline, gnu::noipa]] void spin_heading_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    float spin = f(rdram, m, motion::kSpin);
    // Taken before the spin wears off, so a spin of 0.25 at scale 100 still gives 25 in the call
    // that brings it to 0. A negative spin gives a 16-bit two's complement step: -150 is 0xFF6A.
    const uint32_t step = float_to_unsigned_at(rdram, spin * kiln::readf32(rdram, kSpinStep), kSpinStepBound) & 0xFFFF;
    if (spin != 0.0f) {
        const float d = f(rdram, m, motion::kDecel) * frame_step(rdram);
        // The spin loses d and stops at 0 instead of changing sign. Where d is not positive it
        // does not wear off.
        if (d > 0.0f) {
            if (spin > 0.0f) {
                spin -= d;
                if (spin < 0.0f) spin = 0.0f;
            } else {
                spin += d;
                if (spin > 0.0f) spin = 0.0f;
            }
            set_f(rdram, m, motion::kSpin, spin);
        }
    }
    kiln::ret_u32(ctx, step);
}

// Off a rail the lean first returns towards 0, then takes the heading change from before to after,
// and is limited last. Both paths store the throttle, so the next call sees only what changed
// since this one.
[[gnu::noinline, gnu::noipa]] void motion_tilt_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const float throttle = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const auto before = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    const auto after = static_cast<uint16_t>(kiln::arg_u32(ctx, 3));
    kiln::StackFrame frame(ctx, 0x18);
    uint16_t lean = kiln::read16(rdram, m + motion::kTiltLean);
    const float change = f(rdram, m, motion::kLastThrottle) - throttle;
    // On a rail the headings play no part: the lean follows the throttle change, and the limits
    // below are not applied.
    if (kiln::read32(rdram, m + motion::kRail) != 0) {
        kiln::write16(rdram, m + motion::kTiltPitch, 0);
        lean = settle(lean);
        lean = static_cast<uint16_t>(
            lean + float_to_unsigned_at(rdram, change * kiln::readf32(rdram, kRailLean), kRailLeanBound));
        kiln::write16(rdram, m + motion::kTiltLean, lean);
        set_f(rdram, m, motion::kLastThrottle, throttle);
        return;
    }
    const float step = frame_step(rdram);
    if (lean != 0) {
        if (lean <= 0x8000) {
            lean = static_cast<uint16_t>(lean - float_to_unsigned_at(rdram,
                                                                     step * kiln::readf32(rdram, kLeanReturnPositive),
                                                                     kLeanReturnPositiveBound));
            // A value above 0x8000 after the subtraction means the lean went past 0: 8 - 0x10 =
            // 0xFFF8. The negative branch finds the same crossing by the cleared top bit.
            if (lean > 0x8000) lean = 0;
        } else {
            lean = static_cast<uint16_t>(lean + float_to_unsigned_at(rdram,
                                                                     step * kiln::readf32(rdram, kLeanReturnNegative),
                                                                     kLeanReturnNegativeBound));
            if ((lean & 0x8000) == 0) lean = 0;
        }
    }
    const uint32_t size = frame.base() + 0x10;
    const auto dir = static_cast<int32_t>(call_at_u32(rdram, ctx, kAngleDiffDir, {before, after, size}));
    const uint16_t turn = kiln::read16(rdram, size);
    lean = static_cast<uint16_t>(dir == 1 ? lean + turn : lean - turn);
    if (lean <= 0x8000 && lean > kLeanMost) {
        lean = kLeanMost;
    } else if (lean > 0x8000 && lean < kLeanLeast) {
        lean = kLeanLeast;
    }
    kiln::write16(rdram, m + motion::kTiltLean, lean);
    uint16_t pitch = settle(kiln::read16(rdram, m + motion::kTiltPitch));
    // Letting off the throttle makes change positive. Opening it gives a negative product, which
    // the 16-bit sum takes as two's complement, so -100 on a pitch of 0 is 0xFF9C.
    pitch = static_cast<uint16_t>(
        pitch + float_to_unsigned_at(rdram, change * kiln::readf32(rdram, kThrottlePitch), kThrottlePitchBound));
    kiln::write16(rdram, m + motion::kTiltPitch, pitch);
    set_f(rdram, m, motion::kLastThrottle, throttle);
}

}  // namespace game
