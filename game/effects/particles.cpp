/*
 * Scatters short-lived particles from a point, moves them and draws each as a fading streak. Spawn
 * gives every particle two pool blocks, its record and a ring of past positions; the update adds a
 * point to the ring, moves the particle and hands the ring back at the end of its life. Draw joins
 * the stored points to the current position as one ribbon. The record's birth frame drives both
 * the end of life and the fade.
 */
#include "effects/particles.hpp"

#include <bit>

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace particle;

float c(const uint8_t* rdram, uint32_t at) { return kiln::readf32(rdram, at); }

// The unsigned subtraction survives a wrap of the frame counter: birth 0xFFFFFFFE and counter 3
// give 5. The signed result lets a birth frame still ahead count as a negative age.
int32_t age_of(const uint8_t* rdram, uint32_t r) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, r + kBirth));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void particles_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const auto area = static_cast<uint8_t>(kiln::arg_u32(ctx, 2));
    const uint32_t d = kiln::arg_u32(ctx, 3);
    // The scale stays as raw bits because it goes into the record unchanged; the float view serves
    // only the speed.
    const uint32_t scale_bits = kiln::stack_arg_u32(rdram, ctx, 5);
    const float scale = std::bit_cast<float>(scale_bits);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t dir = frame.base() + 0x20;
    const int32_t low = kiln::reads32(rdram, d + 0x4);
    const int32_t bound = kiln::reads32(rdram, d + 0x8);
    // Subtracting as unsigned avoids signed overflow, which would be undefined behaviour.
    const float span =
        static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(bound) - static_cast<uint32_t>(low)));
    const int32_t n = kiln::trunc_w(random_float(rdram, ctx, span)) + low;
    if (n <= 0) return;
    const float speed = c(rdram, 0x800729D8) * scale;
    const float b = c(rdram, 0x800729DC);
    for (int32_t i = 0; i < n; ++i) {
        // Separate statements fix the order of the random draws as x, height, y; the height is the
        // third component in memory.
        const float dx = random_float(rdram, ctx, c(rdram, 0x800729E0)) + b;
        const float dz = random_float(rdram, ctx, c(rdram, 0x800729E4)) + b;
        const float dy = random_float(rdram, ctx, c(rdram, 0x800729E8)) + b;
        kiln::writef32(rdram, dir, dx);
        kiln::writef32(rdram, dir + 4, dy);
        kiln::writef32(rdram, dir + 8, dz);
        call_at(rdram, ctx, kVec3Normalize, {dir});
        for (uint32_t k = 0; k < 3; ++k) kiln::writef32(rdram, dir + 4 * k, kiln::readf32(rdram, dir + 4 * k) * speed);
        // Picks one of four 3-byte colours that follow the two count bounds: index 2 reads from d
        // + 0x12. The draw comes before the allocations, so a particle that cannot be made still
        // uses it up.
        const uint32_t colour = d + 0xC + 3 * (random_word(rdram, ctx) & 3);
        const uint32_t trail = call_at_u32(rdram, ctx, kObjpoolTakeFree);
        if (trail == 0) continue;
        const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
        if (r == 0) {
            // The ring was taken first, so it must go back when no record is left, or it would be
            // lost to the pool.
            call_at(rdram, ctx, kObjpoolRelease, {trail});
            continue;
        }
        const kiln::RecordView rec{rdram, r};
        for (uint32_t k = 0; k < 3; ++k) rec.set_u8(kColour + k, kiln::read8(rdram, colour + k));
        const int32_t offset = kiln::trunc_w(random_float(rdram, ctx, c(rdram, 0x800729EC)));
        // The random offset staggers the ages. At frame 1000 an offset of 4 gives birth 989, so
        // the particle starts with an age of 11.
        rec.set_u32(kBirth, kiln::read32(rdram, kFrameCounter) + static_cast<uint32_t>(offset) - 15u);
        copy_words(rdram, dir, r + kVelocity, 12);
        rec.set_u8(kTrailNext, 0);
        rec.set_u8(kTrailCount, 0);
        rec.set_u32(kTrail, trail);
        copy_words(rdram, position, r + kX, 12);
        rec.set_u8(kArea, area);
        rec.set_u32(kScale, scale_bits);
    }
}

[[gnu::noinline, gnu::noipa]] void class43_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    kiln::StackFrame frame(ctx, 0x20);
    if (age_of(rdram, r) >= kLifeEnd) {
        // Reports the end through the result word and releases only the ring, which belongs to
        // this record; the record itself is not released here.
        kiln::write32(rdram, result, 1);
        call_at(rdram, ctx, kObjpoolRelease, {rec.u32(kTrail)});
        return;
    }
    const uint32_t j = rec.u8(kTrailNext);
    const uint32_t point = rec.u32(kTrail) + 6 * j;
    // Points are three 16-bit integers in the order x, height, y, so fractions are dropped and
    // draw must read them back in that order. The position is stored before the move, which keeps
    // the newest point one step behind the head.
    kiln::write16(rdram, point, static_cast<uint16_t>(kiln::trunc_w(rec.f32(kX))));
    kiln::write16(rdram, point + 2, static_cast<uint16_t>(kiln::trunc_w(rec.f32(kX + 8))));
    kiln::write16(rdram, point + 4, static_cast<uint16_t>(kiln::trunc_w(rec.f32(kX + 4))));
    rec.set_u8(kTrailNext, static_cast<uint8_t>((j + 1) % kTrailPoints));
    const auto held = static_cast<uint8_t>(rec.u8(kTrailCount) + 1);
    // A count of 8 or more is cut to the ring's size; from then on new points overwrite the
    // oldest.
    rec.set_u8(kTrailCount, (held & 0xF8) != 0 ? kTrailPoints : held);
    const float s = kiln::readf32(rdram, kFrameStep);
    const float k = c(rdram, 0x800729C8);
    const float scale = rec.f32(kScale);
    // x, then the height, then y: the order of the jitter draws.
    const uint32_t axes[3][2] = {{0, kConstants}, {8, 0x800729CC}, {4, 0x800729D0}};
    for (const auto& axis : axes) {
        const float v = rec.f32(kVelocity + axis[0]);
        const float jitter = random_float(rdram, ctx, c(rdram, axis[1]));
        // The stored velocity already contains the scale from spawn and is multiplied by it again
        // here, so that part of the step grows with the square of the scale, the jitter only in
        // proportion.
        rec.set_f32(kX + axis[0], rec.f32(kX + axis[0]) + scale * (s * (v + jitter + k)));
    }
    // Done after the move, so the reduced upward speed first counts in the next update.
    rec.set_f32(kVelocity + 8, rec.f32(kVelocity + 8) - c(rdram, 0x800729D4));
}

[[gnu::noinline, gnu::noipa]] void class43_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t n = rec.u8(kTrailCount);
    // A particle that has not been updated yet has no stored point, and a ribbon needs at least
    // two.
    if (n == 0) return;
    const int32_t age = age_of(rdram, r);
    // Fades by 51 a frame: 255, 204, 153, 102, 51, 0. A sixth step would wrap to 205, so the
    // formula holds only up to five frames past kFadeStart.
    const uint32_t alpha = age < kFadeStart ? 255u : ~(51u * static_cast<uint32_t>(age - kFadeStart)) & 0xFFu;
    kiln::StackFrame frame(ctx, 0x38 + 16 * 64);
    const uint32_t point = frame.base() + 0x20;
    const uint32_t tail_colour = frame.base() + 0x30;
    const uint32_t head_colour = frame.base() + 0x34;
    const uint32_t matrices = frame.base() + 0x38;
    // The current position takes the matrix after the n stored ones, so n + 1 must stay within the
    // 16 reserved in the frame.
    const uint32_t head = matrices + 64 * n;
    call_at(rdram, ctx, kMtx4Identity, {head});
    call_at(rdram, ctx, kMtx4SetTranslation, {head, r + kX});
    const uint32_t trail = rec.u32(kTrail);
    const uint32_t newest = rec.u8(kTrailNext);
    for (uint32_t i = 0; i < n; ++i) {
        // In a ring of seven, adding 6 steps back one without going below zero. With the next slot
        // at 2 and seven points, i = 0 reads slot 1, the newest, and i = 6 reads slot 2, the
        // oldest.
        const uint32_t at = trail + 6 * ((newest + 6 - i) % kTrailPoints);
        // Filled from the back, so the matrices run from the oldest point to the head, as the tail
        // and head colours expect.
        const uint32_t m = matrices + 64 * (n - 1 - i);
        kiln::writef32(rdram, point, static_cast<float>(kiln::reads16(rdram, at)));
        kiln::writef32(rdram, point + 8, static_cast<float>(kiln::reads16(rdram, at + 2)));
        kiln::writef32(rdram, point + 4, static_cast<float>(kiln::reads16(rdram, at + 4)));
        call_at(rdram, ctx, kMtx4Identity, {m});
        call_at(rdram, ctx, kMtx4SetTranslation, {m, point});
    }
    for (uint32_t k = 0; k < 3; ++k) {
        kiln::write8(rdram, tail_colour + k, rec.u8(kColour + k));
        kiln::write8(rdram, head_colour + k, rec.u8(kColour + k));
    }
    // Both ends share one colour; zero alpha at the tail makes the streak fade out along its
    // length, while the head carries the fade with age.
    kiln::write8(rdram, tail_colour + 3, 0);
    kiln::write8(rdram, head_colour + 3, static_cast<uint8_t>(alpha));
    call_at(rdram, ctx, kRibbonDlBuild,
            {kStreakShape, n + 1, matrices, tail_colour, head_colour, 0, 16, rec.u8(kArea)});
}

}  // namespace game
