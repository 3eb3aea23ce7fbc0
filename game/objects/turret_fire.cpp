// The turret's volley: one class-37 shot per muzzle, after a line-of-fire test that runs at most once
// every 16 frames of firing.
#include "objects/turret.hpp"
// Its part of that header: class16_fire.

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace turret;

constexpr uint32_t kLineKinds = 0x64940B;
// Loaded into the countdown after each line test; until it is back at 0 the stored result is used
// again.
constexpr uint8_t kLineRetest = 16;
constexpr uint32_t kVehTargetX = 0x150;
constexpr uint32_t kVehLastShooter = 0xB0;
constexpr uint32_t kFirstDamageBound = 0x80075C6C;  // f32 2^31 of the image
constexpr uint32_t kSecondDamageBound = 0x80075C70;

}  // namespace

// Fires one volley from the world position p. The stored line result can stop it at the start, a
// new test can stop it later, and only a volley that gets through spawns shots and updates the
// shot time and count.
[[gnu::noinline, gnu::noipa]] void class16_fire(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t type = type_at(kiln::read8(rdram, record + kType));
    const uint32_t owner = tank_record(kiln::read8(rdram, record + kOwner));
    // Scales the damage of each shot and the speed handed over as the last spawn argument; the
    // velocity vector keeps the type's plain speed.
    const float factor = strength(rdram, owner);
    const uint8_t countdown = kiln::read8(rdram, record + kLineCountdown);
    // While the countdown runs, a blocked line stays blocked without a new query.
    if (countdown != 0 && kiln::read8(rdram, record + kLineClear) == 0) return;
    kiln::StackFrame frame(ctx, 0x100);
    // Scratch layout in the frame: the matrix, four points of 12 bytes, two pairs of 8 bytes, then
    // the contact that the query fills.
    const uint32_t m = frame.base() + 0x30;
    const uint32_t muzzle = m + kMatrixRecordSize;
    const uint32_t world1 = muzzle + 12;
    const uint32_t world2 = world1 + 12;
    const uint32_t end = world2 + 12;
    const uint32_t velocity = end + 12;
    const uint32_t zero = velocity + 8;
    const uint32_t contact = zero + 8;

    copy_words(rdram, type + kMuzzle1, muzzle, 12);
    uint8_t flags = kiln::read8(rdram, record + kFlags);
    // Mirrors the muzzle to the other side on every second call: an offset of 12 becomes -12. The
    // flag is flipped before the line test, so a volley that the test stops also changes sides.
    if ((flags & kFlagMuzzle) != 0) kiln::writef32(rdram, muzzle, -kiln::readf32(rdram, muzzle));
    flags ^= kFlagMuzzle;
    kiln::write8(rdram, record + kFlags, flags);
    call_at(rdram, ctx, kMtx4Identity, {m});
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {m, kiln::read32(rdram, p), kiln::read32(rdram, p + 8), kiln::read32(rdram, p + 4), heading});
    call_at(rdram, ctx, kMtx4TransformPoint, {m, muzzle, world1});

    const uint32_t target = kiln::read32(rdram, record + kTarget);
    // A caller without a target (the scripted guns) has no line to test.
    if (countdown == 0 && target != 0) {
        kiln::write32(rdram, end, kiln::read32(rdram, target + kVehTargetX));
        kiln::write32(rdram, end + 4, kiln::read32(rdram, target + kVehTargetX + 4));
        // The end point takes the muzzle's height and not the target's, which keeps the tested
        // line level.
        kiln::write32(rdram, end + 8, kiln::read32(rdram, world1 + 8));
        kiln::write16(rdram, kCellHeightTestFlag, 1);
        const uint32_t hit =
            call_at_u32(rdram, ctx, kCellSegmentQuery, {world1, end, kLineKinds, area, 0, record, contact}) & 0xFF;
        // Meeting the target itself counts as a clear line. The two are matched by the first word
        // of the contact and of the target's record.
        const bool clear = hit == 0 || kiln::read32(rdram, contact) == kiln::read32(rdram, target);
        kiln::write8(rdram, record + kLineClear, clear ? 1 : 0);
        // Set for a blocked line too, so a turret behind cover does not repeat the query on each
        // call.
        kiln::write8(rdram, record + kLineCountdown, kLineRetest);
        if (!clear) return;
    }
    const auto speed = static_cast<float>(kiln::reads32(rdram, type + kShotSpeed));
    kiln::writef32(rdram, velocity, sin_of(rdram, ctx, heading) * speed);
    kiln::writef32(rdram, velocity + 4, cos_of(rdram, ctx, heading) * speed);
    kiln::write32(rdram, zero, 0);
    kiln::write32(rdram, zero + 4, 0);
    const uint32_t kind = kiln::read32(rdram, type + kShotKind);
    call_at(rdram, ctx, kSfxPlayAt,
            {kind == 0   ? 3u
             : kind == 2 ? 18u
                         : 0u,
             kiln::read32(rdram, p), kiln::read32(rdram, p + 4), kiln::f32_bits(1.0f), area});
    // The shot takes the damage's low byte only: a strong owner can make a weak shot.
    // Each muzzle's conversion reads a bound of its own from the image.
    const auto damage = [&](uint32_t bound_at) {
        // For example, 150 points at a factor of 2 make 300, of which the low byte is 44.
        return float_to_unsigned_at(rdram, static_cast<float>(kiln::reads32(rdram, type + kDamage)) * factor,
                                    bound_at) &
               0xFF;
    };
    auto shoot = [&](uint32_t from, uint32_t bound_at) {
        call_at(rdram, ctx, kClass37Spawn,
                {from, area, velocity, zero, heading, damage(bound_at), kiln::read32(rdram, type + kShotScale), kind,
                 record, 0, owner, kiln::f32_bits(speed * factor)});
    };
    shoot(world1, kFirstDamageBound);
    // A first coordinate of 0 marks a type with a single muzzle.
    if (kiln::readf32(rdram, type + kMuzzle2) != 0.0f) {
        copy_words(rdram, type + kMuzzle2, muzzle, 12);
        if (flags == 0) kiln::writef32(rdram, muzzle, -kiln::readf32(rdram, muzzle));
        call_at(rdram, ctx, kMtx4TransformPoint, {m, muzzle, world2});
        shoot(world2, kSecondDamageBound);
    }
    // Lets the target know which turret fired at it last; a volley without a target has nobody to
    // tell.
    if (target != 0) kiln::write32(rdram, target + kVehLastShooter, record);
    kiln::write32(rdram, record + kLastShot, kiln::read32(rdram, kFrameCounter));
    // One volley costs one count, whether it fired one shot or two.
    kiln::write8(rdram, record + kShotsLeft, static_cast<uint8_t>(kiln::read8(rdram, record + kShotsLeft) - 1));
}

}  // namespace game
