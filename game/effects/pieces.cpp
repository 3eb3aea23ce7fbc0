/*
 * Turns a model into flying pieces, then moves and draws each one. The model spawners walk the
 * subparts of the model's first part, pick random spins and headings, and go through `spawn` to
 * class64_spawn, which fills one pool record per piece. After that the record is all that links
 * the steps: class64_update changes its position, velocity and angles, and class64_draw reads
 * them. Random numbers come from a seed in game memory, so adding, dropping or reordering a draw
 * changes the pieces that follow.
 */
#include "effects/pieces.hpp"

#include <bit>
#include <utility>

#include "effects/effect_common.hpp"
#include "game/routines.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace model_piece;

constexpr uint32_t kEndDl = 0xDF000000;
constexpr uint32_t kVtx = 0x01;
constexpr uint32_t kSubpartGeometry = 0x8;
constexpr uint32_t kSubpartSize = 12;

// Every field is one argument word. `factor` carries the raw bits of an f32, copied unconverted
// from game memory. The spawners fill this by position, so the field order matters.
struct Piece {
    uint32_t b, spin_a, spin_b, heading, upper, lower, factor, part, queue, flags, r, g, b_tint;
};

// Angles A and C start at 0, so a model's pieces begin turned by angle B alone. The -1 of a full
// pool is dropped here, and the spawners go on to the next subpart.
void spawn(uint8_t* rdram, RegisterContext* ctx, uint32_t position, uint32_t area, const Piece& p) {
    call_at(rdram, ctx, kClass64Spawn,
            {position, area, 0, p.b, 0, p.spin_a, p.spin_b, p.heading, p.upper, p.lower, p.factor, p.part, p.queue,
             p.flags, p.r, p.g, p.b_tint});
}

// The subparts of the model's first part and their count.
std::pair<uint32_t, uint32_t> first_part(const uint8_t* rdram, uint32_t model) {
    // The model's first word leads to the part, whose first word is the subpart table and whose
    // byte 4 is the count, so one model gives at most 255 pieces.
    const uint32_t part = kiln::read32(rdram, model);
    return {kiln::read32(rdram, part), kiln::read8(rdram, part + 4)};
}

// Decodes arguments 0 to 5 from the registers and stack its caller received, so a wrapper must
// call it before opening a frame or making another call.
void spawn_half(uint8_t* rdram, RegisterContext* ctx, uint32_t factor_at, uint32_t tint_r, uint32_t tint_g,
                uint32_t tint_b) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t b = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t heading = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t queue = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    kiln::StackFrame frame(ctx, 0x48);
    const auto [subparts, count] = first_part(rdram, model);
    for (uint32_t i = 0; i < count; ++i) {
        // The low bit keeps about half of the subparts. A skipped one costs a single random
        // number; a kept one costs five when the pool has room: this one, two spins and two in
        // class64_spawn.
        if ((random_word(rdram, ctx) & 1) != 1) continue;
        const uint32_t spin_a = random_word(rdram, ctx) % 5;
        const uint32_t spin_b = random_word(rdram, ctx) % 5;
        // The limits 0x2AAB and 0x1556 give launch elevations from 0x1556 to 0x2AAA, the upper one
        // being excluded.
        spawn(rdram, ctx, position, area,
              {b, spin_a, spin_b, heading, 0x2AAB, 0x1556, kiln::read32(rdram, factor_at), subparts + kSubpartSize * i,
               queue, 0, tint_r, tint_g, tint_b});
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class64_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t a = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t b = kiln::arg_u32(ctx, 3) & 0xFFFF;
    auto stack = [&](int n) { return kiln::stack_arg_u32(rdram, ctx, n); };
    const uint32_t c = stack(4) & 0xFFFF;
    const uint32_t spin_a = stack(5) & 0xFFFF;
    const uint32_t spin_b = stack(6) & 0xFFFF;
    const uint32_t base = stack(7) & 0xFFFF;
    const uint32_t upper = stack(8) & 0xFFFF;
    const uint32_t lower = stack(9) & 0xFFFF;
    const float factor = std::bit_cast<float>(stack(10));
    const uint32_t part = stack(11);
    const uint32_t queue = stack(12) & 0xFF;
    const auto flags = static_cast<uint8_t>(stack(13));
    const uint32_t tint[3] = {stack(14) & 0xFF, stack(15) & 0xFF, stack(16) & 0xFF};
    // All arguments are read above this line: the frame moves the stack pointer, and later calls
    // reuse the argument registers.
    kiln::StackFrame frame(ctx, 0xA0);
    const uint32_t m = frame.base() + 0x20;
    const uint32_t low = frame.base() + 0x60;
    const uint32_t high = frame.base() + 0x70;
    const uint32_t moved = frame.base() + 0x80;
    copy_words(rdram, kSpawnTemplate, m, 64);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    // A full pool returns before anything random is drawn, so a dropped piece leaves the seed as
    // it was.
    if (r == 0) return kiln::ret_s32(ctx, -1);
    const kiln::RecordView rec{rdram, r};
    copy_words(rdram, position, r + kX, 12);
    rec.set_u8(kArea, static_cast<uint8_t>(area));
    rec.set_u8(kFlags, flags);
    rec.set_u16(kSpinA, static_cast<uint16_t>(spin_a));
    rec.set_u16(kSpinB, static_cast<uint16_t>(spin_b));
    rec.set_u8(kQueue, static_cast<uint8_t>(queue));
    rec.set_u32(kPart, part);
    if (part != 0) {
        // The bounds start from constants in the game image and only grow from there. A part whose
        // list loads no vertices is therefore centred between those start values.
        copy_words(rdram, kBoundsMin, low, 12);
        copy_words(rdram, kBoundsMax, high, 12);
        // The walk takes 8-byte commands in sequence and follows no branches. The list must end in
        // a word equal to kEndDl.
        for (uint32_t cmd = kiln::read32(rdram, part + kSubpartGeometry); kiln::read32(rdram, cmd) != kEndDl;
             cmd += 8) {
            const uint32_t w0 = kiln::read32(rdram, cmd);
            // The top byte selects vertex loads, bits 12 to 19 hold the vertex count and the
            // second word the address: 0x01002000 loads two vertices.
            if (w0 >> 24 == kVtx)
                call_at(rdram, ctx, kVertexBoundsGrow, {high, low, kiln::read32(rdram, cmd + 4), (w0 >> 12) & 0xFF});
        }
        const float divisor = kiln::readf32(rdram, kCentreDivisor);
        for (uint32_t i = 0; i < 3; ++i)
            rec.set_f32(kOffset + 4 * i,
                        (kiln::readf32(rdram, low + 4 * i) + kiln::readf32(rdram, high + 4 * i)) / divisor);
    } else {
        for (uint32_t i = 0; i < 3; ++i) rec.set_f32(kOffset + 4 * i, 0.0f);
    }
    // Spreads the heading from 4096 below the base to 4095 above it, wrapping at 16 bits: base 0
    // with a random part of 0 gives 0xF000.
    const uint32_t h = ((random_word(rdram, ctx) & 0x1FFF) + base - 4096) & 0xFFFF;
    // Drawn for drifting pieces too, although only the ballistic launch uses the elevation; moving
    // it into that branch would shift the random numbers after it.
    const uint32_t r2 = random_word(rdram, ctx);
    // Equal limits would make the remainder below divide by zero, so callers must pass two
    // different values.
    if (upper == lower) do_break(kClass64Spawn);
    const uint32_t e = (r2 % (upper - lower) + lower) & 0xFFFF;
    if ((flags & kDrift) == 0) {
        // The elevation is measured from the vertical: its cosine drives the height and its sine
        // the horizontal speed. The factor scales the horizontal part alone, so it widens the
        // spread without changing the climb.
        const float s = kiln::readf32(rdram, kLaunchSpeed);
        const float se = sin_of(rdram, ctx, e);
        rec.set_f32(kVelocity, s * se * sin_of(rdram, ctx, h) * factor);
        rec.set_f32(kVelocity + 4, s * se * cos_of(rdram, ctx, h) * factor);
        rec.set_f32(kVelocity + 8, s * cos_of(rdram, ctx, e));
    } else {
        // Each use draws a new random speed, so the three components vary independently. The
        // vertical one is drawn first, then x, then y.
        auto speed = [&] {
            return random_float(rdram, ctx, kiln::readf32(rdram, kDriftRange)) + kiln::readf32(rdram, kDriftBase);
        };
        rec.set_f32(kVelocity + 8, speed() * kiln::readf32(rdram, kDriftUp));
        const float vx = speed() * sin_of(rdram, ctx, h);
        rec.set_f32(kVelocity, vx * kiln::readf32(rdram, kDriftSide));
        const float vy = speed() * cos_of(rdram, ctx, h);
        rec.set_f32(kVelocity + 4, vy * kiln::readf32(rdram, kDriftSide));
    }
    // The offset still holds the centre in model space here. Turning it by the start angles shows
    // where that centre lies in the world relative to the given position.
    call_at(rdram, ctx, kMtx3FromAngles, {m, c, b, a});
    call_at(rdram, ctx, kMtx4TransformPoint, {m, r + kOffset, moved});
    // Moves the position to the centre and flips the offset, so that drawing turns the piece about
    // its own middle. A centre of (5, 2, 10) with no rotation moves the position by that much and
    // leaves (-5, -2, -10).
    for (uint32_t i = 0; i < 3; ++i) {
        rec.set_f32(kX + 4 * i, rec.f32(kX + 4 * i) + kiln::readf32(rdram, moved + 4 * i));
        rec.set_f32(kOffset + 4 * i, -rec.f32(kOffset + 4 * i));
    }
    rec.set_u16(kAngleA, static_cast<uint16_t>(a));
    rec.set_u16(kAngleB, static_cast<uint16_t>(b));
    rec.set_u16(kAngleC, static_cast<uint16_t>(c));
    // An all-zero tint means none, so pure black cannot be asked for; one nonzero component is
    // enough to set the flag.
    if (tint[0] != 0 || tint[1] != 0 || tint[2] != 0) {
        for (uint32_t i = 0; i < 3; ++i) rec.set_u8(kTint + i, static_cast<uint8_t>(tint[i]));
        rec.set_u8(kFlags, rec.u8(kFlags) | kTinted);
    }
    if ((flags & kDrift) != 0)
        rec.set_f32(kX + 8, rec.f32(kX + 8) - random_float(rdram, ctx, kiln::readf32(rdram, kDriftDrop)));
    kiln::ret_s32(ctx, 0);
}

// Widens the two boxes in place, so repeated calls over several vertex loads add up. A count of
// zero or less changes nothing.
[[gnu::noinline, gnu::noipa]] void vertex_bounds_grow(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t high = kiln::arg_u32(ctx, 0);
    const uint32_t low = kiln::arg_u32(ctx, 1);
    const uint32_t first = kiln::arg_u32(ctx, 2);
    const int32_t count = kiln::arg_s32(ctx, 3);
    for (int32_t v = 0; v < count; ++v) {
        const uint32_t at = first + 16 * static_cast<uint32_t>(v);
        // Model geometry has its height second; the world has it last.
        const float p[3] = {static_cast<float>(kiln::reads16(rdram, at)),
                            static_cast<float>(kiln::reads16(rdram, at + 4)),
                            static_cast<float>(kiln::reads16(rdram, at + 2))};
        // The two tests are independent because one vertex may be both the lowest and the highest
        // so far, as the first one is when the start bounds are inverted.
        for (uint32_t i = 0; i < 3; ++i) {
            if (p[i] < kiln::readf32(rdram, low + 4 * i)) kiln::writef32(rdram, low + 4 * i, p[i]);
            if (p[i] > kiln::readf32(rdram, high + 4 * i)) kiln::writef32(rdram, high + 4 * i, p[i]);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void class64_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const uint8_t flags = rec.u8(kFlags);
    kiln::StackFrame frame(ctx, 0x20);
    // Ballistic pieces lose a fixed amount of vertical speed per update. Drifting ones keep theirs
    // and, one time in 16, reverse both horizontal components.
    if ((flags & kDrift) == 0) {
        rec.set_f32(kVelocity + 8, rec.f32(kVelocity + 8) - kiln::readf32(rdram, kGravity));
    } else if ((random_word(rdram, ctx) & 0xF) == 0) {
        rec.set_f32(kVelocity, -rec.f32(kVelocity));
        rec.set_f32(kVelocity + 4, -rec.f32(kVelocity + 4));
    }
    for (uint32_t i = 0; i < 3; ++i) rec.set_f32(kX + 4 * i, rec.f32(kX + 4 * i) + rec.f32(kVelocity + 4 * i));
    // Emitted after the move and before the end checks, so a smoker that lands in this update
    // still leaves a puff there.
    if ((flags & kSmoke) != 0)
        call_at(rdram, ctx, kEffectSpawn, {r + kX, 0, rec.u8(kArea), kiln::f32_bits(1.0f), spark::kTrailEffect, 0});
    // A piece can vanish in flight only while falling. Without smoke, drift or the fixed model the
    // chance is one in eight per update; the flag test comes first, so exempt pieces draw no
    // number.
    if (rec.f32(kVelocity + 8) < 0.0f) {
        if ((flags & kVanish) != 0) return kiln::write32(rdram, result, 1);
        if ((flags & (kSmoke | kDrift | kFixedModel)) == 0 && (random_word(rdram, ctx) & 7) == 0)
            return kiln::write32(rdram, result, 1);
    }
    // Height 0 is the ground, compared with the piece's centre. A piece that survives leaves the
    // result word untouched.
    if (rec.f32(kX + 8) <= 0.0f) return kiln::write32(rdram, result, 1);
    // The angles wrap at 16 bits, which is a full turn's worth of harmless overflow; angle C keeps
    // its start value.
    rec.set_u16(kAngleA, static_cast<uint16_t>(rec.u16(kAngleA) + rec.u16(kSpinA)));
    rec.set_u16(kAngleB, static_cast<uint16_t>(rec.u16(kAngleB) + rec.u16(kSpinB)));
}

[[gnu::noinline, gnu::noipa]] void class64_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t f = frame.base() + 0x28;
    const uint32_t prefix = frame.base() + 0x70;
    copy_words(rdram, kDrawTemplate, f, kMatrixRecordSize);
    const uint32_t part = rec.u32(kPart);
    // This comes before the fixed-model branch, so a piece without a part is never drawn, whatever
    // its flags.
    if (part == 0) return;
    const uint32_t area = rec.u8(kArea);
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), 1.0f, area) & 0xFF;
    if (mask == 0) return;
    const uint8_t flags = rec.u8(kFlags);
    // The fixed model is placed at the position itself; the stored offset belongs to the part's
    // own geometry and is not used.
    if ((flags & kFixedModel) != 0) {
        call_at(rdram, ctx, kMtx4SetTranslation, {f, r + kX});
        call_at(rdram, ctx, kMtx3FromAngles, {f, rec.u16(kAngleC), rec.u16(kAngleB), rec.u16(kAngleA)});
        call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, kFixedModelWord), 0, f, 0, 0, 0, mask});
        return;
    }
    call_at(rdram, ctx, kMtx4FromObject,
            {f, r + kOffset, r + kX, rec.u16(kAngleC), rec.u16(kAngleB), rec.u16(kAngleA)});
    const uint32_t lights = call_at_u32(rdram, ctx, kLightEntryWord, {area});
    if ((flags & kTinted) == 0) {
        call_at(rdram, ctx, kPartDrawInViews, {part, lights, f, 0, rec.u8(kQueue), mask});
        return;
    }
    // One colour command goes ahead of the part, with alpha forced to 0xFF. This path passes 0
    // where the plain one passes the stored queue value.
    kiln::write32(rdram, prefix, effect::kSetEnvColour);
    kiln::write32(rdram, prefix + 4, effect::rgb_word(rdram, r + kTint) | 0xFF);
    call_at(rdram, ctx, kPartDrawInViewsPrefixed, {part, lights, f, 0, 0, mask, prefix, 1});
}

[[gnu::noinline, gnu::noipa]] void class64_spawn_random(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t b = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t queue = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t given = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t tint[3] = {kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF, kiln::stack_arg_u32(rdram, ctx, 7) & 0xFF,
                              kiln::stack_arg_u32(rdram, ctx, 8) & 0xFF};
    kiln::StackFrame frame(ctx, 0x48);
    const auto [subparts, count] = first_part(rdram, model);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t spin_a = random_word(rdram, ctx) % 5;
        const uint32_t spin_b = random_word(rdram, ctx) % 5;
        const uint32_t heading = random_word(rdram, ctx) % 0xFFFF;
        uint32_t flags = given;
        // Flags of 0 mean a choice per piece, smoke one time in eight, at the cost of an extra
        // random number. Nonzero flags apply to all pieces unchanged.
        if (flags == 0) flags = (random_word(rdram, ctx) & 7) == 0 ? kSmoke : 0;
        spawn(rdram, ctx, position, area,
              {b, spin_a, spin_b, heading, 0x2000, 0, kiln::read32(rdram, kFactor1), subparts + kSubpartSize * i, queue,
               flags, tint[0], tint[1], tint[2]});
    }
}

[[gnu::noinline, gnu::noipa]] void class64_spawn_random_2(uint8_t* rdram, RegisterContext* ctx) {
    spawn_half(rdram, ctx, kFactor2, 0, 0, 0);
}

// The tint words are fetched while the arguments are evaluated, before spawn_half opens its frame.
[[gnu::noinline, gnu::noipa]] void class64_spawn_random_3(uint8_t* rdram, RegisterContext* ctx) {
    spawn_half(rdram, ctx, kFactor3, kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF,
               kiln::stack_arg_u32(rdram, ctx, 7) & 0xFF, kiln::stack_arg_u32(rdram, ctx, 8) & 0xFF);
}

}  // namespace game
