/*
 * Creates and moves small particles that live in pool records and pass through two phases of
 * flight. Both spawn routines go through one helper that copies position and velocity into a new
 * record; the burst first draws a random direction for each particle. An update saves the old
 * position, moves the particle by the rule of its phase and hands old and new position to a trail
 * effect. The end is reported only from the second phase.
 */
#include "level_objects/sparks.hpp"

#include <bit>

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace spark;

// Order follows the table in memory. kDampX serves two axes: it also damps the vertical speed
// while the particle rises.
enum Constant : uint32_t {
    kPull,
    kJitterX,
    kDampX,
    kOffsetX,
    kRisePull,
    kFallPull,
    kLowestVz,
    kJitterY,
    kDampY,
    kOffsetY,
    kSumDivisor
};

float constant(const uint8_t* rdram, Constant c) { return kiln::readf32(rdram, kConstants + 4 * c); }

void create(uint8_t* rdram, RegisterContext* ctx, uint32_t position, uint32_t velocity, uint32_t area) {
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // With no record free the particle is dropped, and the random draw for its start is not made.
    if (record == 0) return;
    copy_words(rdram, position, record + kX, 12);
    copy_words(rdram, velocity, record + kVelocity, 12);
    kiln::write32(rdram, record + kPhase, 0);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    // The start lies 0 to 4 frames ahead, so particles of one burst do not all change phase in the
    // same frame.
    kiln::write32(rdram, record + kStart, kiln::read32(rdram, kFrameCounter) + random_word(rdram, ctx) % 5);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class62_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t velocity = kiln::arg_u32(ctx, 1);
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    create(rdram, ctx, position, velocity, area);
}

[[gnu::noinline, gnu::noipa]] void class62_spawn_burst(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const int32_t count = kiln::arg_s32(ctx, 2);
    const uint32_t low = kiln::arg_u32(ctx, 3);
    // The fifth and sixth arguments lie on the caller's stack and are read before this routine
    // opens its own frame. The speed arrives as raw float bits, hence the bit_cast.
    const uint32_t high = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const float speed = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 5));
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t velocity = frame.base() + 0x28;
    // A zero or negative count creates nothing. One velocity slot serves the whole loop because
    // create copies it.
    for (int32_t i = 0; i < count; ++i) {
        // The high end is excluded: low 0x3000 and high 0x4000 give a range of 0x1000, and a draw
        // of 0x12345 leaves 0x345, so the pitch is 0x3345.
        const uint32_t range = high - (low & 0xFFFF);
        const uint32_t r = random_word(rdram, ctx);
        // A zero range has no remainder: the pitch is the range's low end.
        const uint32_t pitch = (low + (range == 0 ? 0 : r % range)) & 0xFFFF;
        const uint32_t heading = random_word(rdram, ctx) & 0xFFFF;
        const float sp = sin_of(rdram, ctx, pitch);
        const float sh = sin_of(rdram, ctx, heading);
        const float ch = cos_of(rdram, ctx, heading);
        const float cp = cos_of(rdram, ctx, pitch);
        // Pitch is measured from the vertical: 0 sends the particle straight up, 0x4000, a quarter
        // turn, sends it out level. The squares of the factors add up to 1, so the velocity is as
        // long as speed.
        kiln::writef32(rdram, velocity, sp * sh * speed);
        kiln::writef32(rdram, velocity + 4, sp * ch * speed);
        kiln::writef32(rdram, velocity + 8, cp * speed);
        create(rdram, ctx, position, velocity, area);
    }
}

[[gnu::noinline, gnu::noipa]] void class62_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t before = frame.base() + 0x28;
    copy_words(rdram, record + kX, before, 12);
    const float step = kiln::readf32(rdram, kFrameStep);
    auto at = [&](uint32_t o) { return kiln::readf32(rdram, record + o); };
    auto set = [&](uint32_t o, float v) { kiln::writef32(rdram, record + o, v); };
    const float vx = at(kVelocity);
    const float vy = at(kVelocity + 4);
    const float vz = at(kVelocity + 8);
    const uint32_t phase = kiln::read32(rdram, record + kPhase);
    if (phase == 0) {
        // The pull is added once per update without the frame step, and this move still uses the
        // old vertical speed.
        const float vz_new = vz + constant(rdram, kPull);
        set(kX, at(kX) + vx * step);
        set(kX + 4, at(kX + 4) + vy * step);
        set(kX + 8, at(kX + 8) + vz * step);
        set(kVelocity + 8, vz_new);
        // Must be signed: a start 4 frames ahead gives -4, which unsigned would be huge and end
        // the straight flight at once. The phase thus changes 5 to 9 frames after creation.
        const int32_t flown =
            static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kStart));
        if (flown >= kStraightFrames) kiln::write32(rdram, record + kPhase, 1);
    } else if (phase == 1) {
        // The x draw comes before the y draw; swapping them would give each axis the other's
        // number from the random sequence.
        const float vx2 = vx * constant(rdram, kDampX) + random_float(rdram, ctx, constant(rdram, kJitterX)) -
                          constant(rdram, kOffsetX);
        // Rising speed is damped and pulled, falling speed only pulled, down to the floor of
        // kLowestVz.
        float vz2 =
            vz > 0.0f ? vz * constant(rdram, kDampX) + constant(rdram, kRisePull) : vz + constant(rdram, kFallPull);
        if (vz2 < constant(rdram, kLowestVz)) vz2 = constant(rdram, kLowestVz);
        const float vy2 = vy * constant(rdram, kDampY) + random_float(rdram, ctx, constant(rdram, kJitterY)) -
                          constant(rdram, kOffsetY);
        // Moves by old plus new velocity over the divisor. With a divisor of 2 that is their mean:
        // 4 and 2 at step 1 move the particle by 3.
        const float divisor = constant(rdram, kSumDivisor);
        set(kX, at(kX) + step * (vx + vx2) / divisor);
        set(kX + 8, at(kX + 8) + step * (vz + vz2) / divisor);
        set(kX + 4, at(kX + 4) + step * (vy + vy2) / divisor);
        // Leaves before the velocity is stored and without a last trail effect; the record already
        // holds the position below 0.
        if (at(kX + 8) < 0.0f) return kiln::write32(rdram, result, 1);
        set(kVelocity, vx2);
        set(kVelocity + 4, vy2);
        set(kVelocity + 8, vz2);
    }
    call_at(rdram, ctx, kEffectSpawn,
            {record + kX, 0, kiln::read8(rdram, record + kArea), kiln::f32_bits(1.0f), kTrailEffect, before});
}

}  // namespace game
