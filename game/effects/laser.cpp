/*
 * Traces an instant beam through the game's memory and runs the two kinds of pooled record it
 * leaves behind. weapon_fire takes a trace record, sweeps ahead through the impact protocol until
 * something ends the beam, then writes head and length into the trace, which class50_update
 * shortens and class50_draw shows. Strong impacts queue delayed shots through class39_spawn, and
 * class39_update later calls weapon_fire by its address, as a deflection does at once. Splits and
 * deflections carry one energy less than their parent, and weapon_fire refuses energy 0, which
 * bounds the chain.
 */
#include "effects/laser.hpp"

#include "effects/effect_common.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/vec.hpp"

namespace game {

namespace {

using namespace laser;

// Owner 127 gives 0, so the impact record then names no tank; another id is used as the table
// index as it stands.
uint32_t tank_of(uint32_t owner) { return owner == kNoOwner ? 0 : kTankTable + kTankSize * owner; }

// The argument goes in f12 and the root comes back in f0, so a call overwrites both registers.
float sqrt_of(uint8_t* rdram, RegisterContext* ctx, float v) {
    ctx->f12.fl = v;
    call_at(rdram, ctx, kLibSqrtf);
    return ctx->f0.fl;
}

}  // namespace

// A start at or below height 0 returns 0, not -1, though no trace is made for it either. The
// vector at p is working storage: a pass or a lowered level beam rewrites it, so a caller must not
// count on it afterwards.
[[gnu::noinline, gnu::noipa]] void weapon_fire(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t dir = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t effect = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t damage = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t tag = kiln::stack_arg_u32(rdram, ctx, 8) & 0xFF;
    const auto energy = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 9));
    if (energy <= 0) return kiln::ret_s32(ctx, -1);
    if (!(kiln::readf32(rdram, p + 8) > 0.0f)) return kiln::ret_s32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x110);
    const uint32_t end = frame.base() + 0x28;
    const uint32_t contact = frame.base() + 0x38;
    const uint32_t record = frame.base() + 0x60;
    const uint32_t reply = frame.base() + 0x88;
    const uint32_t new_dir = frame.base() + 0xA8;
    const uint32_t new_start = frame.base() + 0xB8;
    const uint32_t point = contact + contact::kX;
    // The trace is allocated before the sweep because it is the sender of event 0. With a full
    // pool the shot ends here and no target hears of it.
    const uint32_t trace = call_at_u32(rdram, ctx, kObjpoolAlloc, {kTraceClass, kTraceSize});
    if (trace == 0) return kiln::ret_s32(ctx, -1);
    const kiln::RecordView tr{rdram, trace};
    const Vec3 d = read_vec3(rdram, dir);
    tr.set_u8(kArea, static_cast<uint8_t>(area));
    // Stored reversed, since the drawing runs from the head back towards the start.
    write_vec3(rdram, trace + kBack, {-d.x, -d.y, -d.z});
    tr.set_u32(kTimer, kTraceFrames);
    tr.set_u8(kOwner, static_cast<uint8_t>(owner));
    const float range = kiln::readf32(rdram, kRange);
    Vec3 start = read_vec3(rdram, p);
    Vec3 e{start.x + range * d.x, start.y + range * d.y, start.z + range * d.z};
    // Cuts the beam at height 0. The start lies above it and the end below, so t is between 0 and
    // 1: falling from 10 to -10 gives 10 / 20, half the range. The height is set to exactly 0
    // because the ground effect further down tests for equality.
    if (e.z < 0.0f) {
        const float t = start.z / (start.z - e.z);
        e = {start.x + range * d.x * t, start.y + range * d.y * t, 0.0f};
    }
    float saved = 0.0f;
    // A level beam from high up is swept at kLevelBeamHeight instead of its own height. The start
    // is known to be above 0, so a saved value of 0 can stand for "not lowered".
    if (e.z == start.z && start.z > kiln::readf32(rdram, kLevelBeamAbove)) {
        saved = start.z;
        e.z = kiln::readf32(rdram, kLevelBeamHeight);
        kiln::writef32(rdram, p + 8, e.z);
    }
    write_vec3(rdram, end, e);
    bool hit_something = false;
    uint32_t repeats = 0;
    uint32_t last_target = 0;
    for (;;) {
        if (impact::sweep(rdram, ctx, p, end, impact::kSweepMask, area, ignore, contact) == 0) break;
        const uint32_t target = kiln::read32(rdram, contact + contact::kOwner);
        // A contact without an owner object has nobody to ask and stops the beam as kStop does.
        if (target == 0) {
            hit_something = true;
            break;
        }
        const uint32_t code = impact::send(rdram, ctx, target, trace, point, {heading, damage, tank_of(owner), tag},
                                           kReplyTemplate, record, reply);
        if (code == impact::kStop) {
            hit_something = true;
            break;
        }
        // The start moves one direction step past the contact while the end stays. kPassEnd is
        // compared with a squared distance: a contact at 99.5 of 100 puts the start at 100.5,
        // leaving 0.25, and a limit of 1 ends the beam there.
        if (code == impact::kPass) {
            const Vec3 c = read_vec3(rdram, point);
            const Vec3 np{c.x + d.x, c.y + d.y, c.z + d.z};
            write_vec3(rdram, p, np);
            const float dx = e.x - np.x;
            const float dy = e.y - np.y;
            const float dz = e.z - np.z;
            if (dx * dx + dy * dy + dz * dz < kiln::readf32(rdram, kPassEnd)) break;
            repeats = 0;
            continue;
        }
        // Only the horizontal part turns: x and y come from the reply's heading, z is kept. The
        // nested beam is traced to its end before this one goes on, has no owner and ignores the
        // object that turned it. This beam ends at the contact with hit_something still false, so
        // it does not split.
        if (code == impact::kDeflect) {
            const uint32_t h = kiln::read16(rdram, reply + impact::kReplyHeading);
            const Vec3 n{sin_of(rdram, ctx, h), cos_of(rdram, ctx, h), d.z};
            const Vec3 c = read_vec3(rdram, point);
            write_vec3(rdram, new_dir, n);
            write_vec3(rdram, new_start, {c.x + n.x, c.y + n.y, c.z + n.z});
            call_at(rdram, ctx, kWeaponFire,
                    {new_start, area, new_dir, h, kNoOwner, effect, damage, target, tag,
                     static_cast<uint32_t>(energy - 1)});
            e = c;
            write_vec3(rdram, end, e);
            break;
        }
        // Any other answer repeats the query from the same points; a target that keeps answering so
        // would hold the beam for ever, so the sixteenth such answer in a row stops it there.
        repeats = target == last_target ? repeats + 1 : 1;
        last_target = target;
        if (repeats >= kRepeatLimit) {
            hit_something = true;
            break;
        }
    }
    if (hit_something) {
        // Raises contact and start together, so effect, splits and length work at the true height.
        // Without a hit both ends stay lowered, which leaves the length right, and only the
        // trace's head is raised at the end.
        if (saved != 0.0f) {
            kiln::writef32(rdram, point + 8, saved);
            kiln::writef32(rdram, p + 8, saved);
        }
        call_at(rdram, ctx, kEffectSpawn, {point, 0, area, kiln::f32_bits(1.0f), effect, 0});
        e = read_vec3(rdram, point);
        write_vec3(rdram, end, e);
        // The arc cosine of y cannot tell left from right, so a negative x flips the sign;
        // direction (1, 0) gives 0x4000. Splits of a beam with energy 17 carry 16 and do not split
        // again.
        if (energy >= kSplitEnergyLeast) {
            ctx->f12.fl = kiln::readf32(rdram, contact + contact::kDirection + 4);
            uint32_t b = call_at_u32(rdram, ctx, kAcosAngle);
            if (kiln::readf32(rdram, contact + contact::kDirection) < 0.0f) b = 0u - b;
            for (int split = 0; split < 2; ++split) {
                // The random part runs from -4096 to 4095, up to 22.5 degrees to either side, and
                // the mask wraps the sum to 16 bits. Heading is drawn before delay for each split;
                // another order would give other shots from the same seed.
                const uint32_t s = ((random_word(rdram, ctx) & 0x1FFF) + b - 4096) & 0xFFFF;
                write_vec3(rdram, new_start,
                           {e.x + sin_of(rdram, ctx, s), e.y + cos_of(rdram, ctx, s), kiln::readf32(rdram, p + 8)});
                const uint32_t delay = 3 + random_word(rdram, ctx) % 3;
                call_at(
                    rdram, ctx, kClass39Spawn,
                    {new_start, area, s, owner, effect, damage, ignore, tag, static_cast<uint32_t>(energy - 1), delay});
            }
        }
    } else if (e.z == 0.0f) {
        // Nothing was hit but the beam ends at height 0, so the effect marks the ground, without
        // splits.
        call_at(rdram, ctx, kEffectSpawn, {end, 0, area, kiln::f32_bits(1.0f), effect, 0});
    }
    // p is read again because passes move it: after one at 40 in a beam of 100 the length is 59.
    const Vec3 now = read_vec3(rdram, p);
    const float lx = e.x - now.x;
    const float ly = e.y - now.y;
    const float lz = e.z - now.z;
    write_vec3(rdram, trace + kHead, e);
    tr.set_f32(kLength, sqrt_of(rdram, ctx, lx * lx + ly * ly + lz * lz));
    if (saved != 0.0f) tr.set_f32(kHead + 8, saved);
    kiln::ret_s32(ctx, 0);
}

// Subtracts in double and rounds back to float. Result is set to 1 once timer or length runs out
// and is otherwise left alone.
[[gnu::noinline, gnu::noipa]] void class50_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const auto length = static_cast<float>(static_cast<double>(rec.f32(kLength)) - kiln::readf64(rdram, kShrink));
    const auto timer = static_cast<int32_t>(rec.u32(kTimer)) - 1;
    rec.set_f32(kLength, length);
    rec.set_u32(kTimer, static_cast<uint32_t>(timer));
    if (!(timer > 0 && length > 0.0f)) kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class50_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t area = rec.u8(kArea);
    const float hx = rec.f32(kHead);
    const float hy = rec.f32(kHead + 4);
    const float length = rec.f32(kLength);
    const float tx = hx + length * rec.f32(kBack);
    const float ty = hy + length * rec.f32(kBack + 4);
    kiln::StackFrame frame(ctx, 0x68);
    const uint32_t corners = frame.base() + 0x30;
    const uint32_t list = frame.base() + 0x50;
    // The visibility test gets the axis-aligned rectangle that has head and tail at opposite
    // corners.
    const float corner[8] = {hx, hy, hx, ty, tx, ty, tx, hy};
    for (uint32_t i = 0; i < 8; ++i) kiln::writef32(rdram, corners + 4 * i, corner[i]);
    const uint32_t mask = call_at_u32(rdram, ctx, kViewsVisibleMaskB, {corners, area}) & 0xFF;
    if (mask == 0) return;
    const auto timer = static_cast<int32_t>(rec.u32(kTimer));
    // Timer 8 and timer 7 both give step 0; after that the step rises by one a frame, up to 6 at
    // timer 1.
    const int32_t f = timer == kTraceFrames ? 0 : 7 - timer;
    // Full up to step 3, then 204, 153 and 102 for steps 4, 5 and 6.
    const uint32_t alpha = f <= 3 ? 255u : static_cast<uint32_t>(51 * (8 - f));
    const uint32_t words[6] = {0xFA000000, alpha, 0xFCFF97FF, 0xFFFCFE38, 0xE200001C, 0xC81049D8};
    for (uint32_t i = 0; i < 6; ++i) kiln::write32(rdram, list + 4 * i, words[i]);
    call_at(rdram, ctx, kBeamDrawViews,
            {effect::model(rdram, kBeamModel), area, r + kHead, r + kBack, 1, kiln::read32(rdram, kWidth),
             kiln::f32_bits(length), static_cast<uint32_t>(f), list, 3, mask});
}

[[gnu::noinline, gnu::noipa]] void class39_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    const uint32_t heading = kiln::arg_u32(ctx, 2);
    const uint32_t owner = kiln::arg_u32(ctx, 3);
    const uint32_t effect = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t damage = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t tag = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t energy = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t delay = kiln::stack_arg_u32(rdram, ctx, 9);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kSplitClass, kSplitSize});
    if (r == 0) return kiln::ret_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    // The start must be copied: weapon_fire passes a buffer in its own stack frame, which it
    // refills for the second split.
    copy_words(rdram, start, r + kSplitStart, 12);
    rec.set_u8(kSplitArea, static_cast<uint8_t>(area));
    rec.set_u16(kSplitHeading, static_cast<uint16_t>(heading));
    rec.set_u8(kSplitOwner, static_cast<uint8_t>(owner));
    rec.set_u32(kSplitEffect, effect);
    rec.set_u32(kSplitDamage, damage);
    rec.set_u32(kSplitIgnore, ignore);
    rec.set_u8(kSplitTag, static_cast<uint8_t>(tag));
    rec.set_u32(kSplitEnergy, energy);
    const uint32_t firing = kiln::read32(rdram, kFrameCounter) + delay;
    rec.set_u32(kSplitFrame, firing);
    kiln::ret_u32(ctx, firing);
}

[[gnu::noinline, gnu::noipa]] void class39_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    // The frame must be strictly later: a shot spawned at frame 100 with delay 4 stores 104 and
    // fires at 105.
    if (!(kiln::reads32(rdram, kFrameCounter) > static_cast<int32_t>(rec.u32(kSplitFrame)))) return;
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t dir = frame.base() + 0x30;
    const uint32_t h = rec.u16(kSplitHeading);
    const float sx = sin_of(rdram, ctx, h);
    const float cy = cos_of(rdram, ctx, h);
    // The random rise is added to a unit vector in x and y and the sum is not normalized, so it
    // also stretches the beam a little.
    const float z = random_float(rdram, ctx, kiln::readf32(rdram, kSplitRise)) - kiln::readf32(rdram, kSplitRiseOffset);
    write_vec3(rdram, dir, {sx, cy, z});
    call_at(rdram, ctx, kWeaponFire,
            {r + kSplitStart, rec.u8(kSplitArea), dir, h, rec.u8(kSplitOwner), rec.u32(kSplitEffect),
             rec.u32(kSplitDamage), rec.u32(kSplitIgnore), rec.u8(kSplitTag), rec.u32(kSplitEnergy)});
    kiln::write32(rdram, result, 1);
}

}  // namespace game
