/*
 * Updates two kinds of effect record whose work is to call the effect spawner. Both read their
 * settings through the descriptor address in the record and write 1 to the caller's result word
 * when they are finished; otherwise they leave that word alone. The sequence keeps its place in
 * the record as a timer, a step index and a repeat count, and one update may run through several
 * steps. The emitter stores no progress and works out its age from the frame counter.
 */
#include "effects/sequences.hpp"

#include "effects/effect_spawn.hpp"
#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

[[gnu::noinline, gnu::noipa]] void class52_update(uint8_t* rdram, RegisterContext* ctx) {
    using namespace sequence;
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t point = frame.base() + 0x20;
    const uint32_t steps = kiln::read32(rdram, rec.u32(effect::kDescriptor) + 0x4);
    rec.set_f32(kTimer, rec.f32(kTimer) + kiln::readf32(rdram, kFrameStep));
    for (;;) {
        const uint32_t index = rec.u32(kStep);
        const uint32_t step = steps + kStepSize * index;
        // Steps are taken strictly by index, so a due step still waits behind an earlier one that
        // is not due.
        if (!(rec.f32(kTimer) >= kiln::readf32(rdram, step))) return;
        const uint32_t spawn = kiln::read32(rdram, step + 0x14);
        if (spawn == 0) return kiln::write32(rdram, result, 1);
        if (spawn == kRepeatStep) {
            const uint32_t counts = kiln::read32(rdram, step + 0x18);
            const uint8_t least = kiln::read8(rdram, counts);
            const uint8_t bound = kiln::read8(rdram, counts + 1);
            const uint8_t back = kiln::read8(rdram, counts + 2);
            // The count is 0 on the first arrival. With a drawn count of 2, the first arrival
            // stores 2 and jumps, the second lowers it to 1 and jumps, and the third clears it and
            // moves on, so the run plays three times.
            const uint32_t c = rec.u32(kRepeat);
            if (c == 1) {
                rec.set_u32(kRepeat, 0);
                rec.set_u32(kStep, index + 1);
                continue;
            }
            if (c == 0) {
                // The bound is exclusive: bytes 2 and 5 give 2, 3 or 4. Equal bytes skip the draw,
                // whose remainder would divide by zero.
                rec.set_u32(kRepeat, least == bound ? least : least + random_word(rdram, ctx) % (bound - least));
            } else if (least != kForever) {
                rec.set_u32(kRepeat, c - 1);
            }
            const float lo = kiln::readf32(rdram, step + 0x04);
            const float hi = kiln::readf32(rdram, step + 0x08);
            // Taking an amount off, rather than setting the timer, keeps whatever time it had run
            // past the step.
            rec.set_f32(kTimer, rec.f32(kTimer) - (lo + random_float(rdram, ctx, hi - lo)));
            // A step count reaching back past the first step would read the word before the table.
            const int32_t to = static_cast<int32_t>(index) - back + 1;
            // The distance counts the repeat step itself: 2 at index 2 goes back to step 1.
            rec.set_u32(kStep, to < 0 ? 0u : static_cast<uint32_t>(to));
            continue;
        }
        const uint32_t a = rec.u16(kAngle);
        const float cs = cos_of(rdram, ctx, a);
        const float sn = sin_of(rdram, ctx, a);
        const float k = rec.f32(kScale);
        const float ox = kiln::readf32(rdram, step + 0x04);
        const float oy = kiln::readf32(rdram, step + 0x08);
        const float oz = kiln::readf32(rdram, step + 0x0C);
        // Only x and y are turned; z is just scaled. At angle 0x4000 and scale 2 the offset (1, 0,
        // 2) adds (0, 2, 4).
        kiln::writef32(rdram, point, (ox * cs - oy * sn) * k + rec.f32(kX));
        kiln::writef32(rdram, point + 4, (ox * sn + oy * cs) * k + rec.f32(kX + 4));
        kiln::writef32(rdram, point + 8, oz * k + rec.f32(kX + 8));
        const uint32_t own = kiln::read32(rdram, step + 0x18);
        call_at(rdram, ctx, kEffectSpawn,
                {point, (kiln::read16(rdram, step + 0x10) + a) & 0xFFFF, rec.u8(kArea), kiln::f32_bits(k), spawn,
                 own == kOwnV ? rec.u32(kV) : own});
        rec.set_u32(kStep, index + 1);
    }
}

[[gnu::noinline, gnu::noipa]] void class56_update(uint8_t* rdram, RegisterContext* ctx) {
    using namespace emitter;
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(effect::kDescriptor);
    // The unsigned difference stays right when the counter wraps: 2 minus 0xFFFFFFFE is 4.
    const auto age = static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - rec.u32(effect::kStart));
    if (age >= kiln::reads32(rdram, d + 0x4)) return kiln::write32(rdram, result, 1);
    // The random number is drawn whatever the chance is, so each living update advances the
    // generator.
    if (!(kiln::readf32(rdram, d + 0x10) > random_float(rdram, ctx, kiln::readf32(rdram, kChanceRange)))) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t point = frame.base() + 0x20;
    const float scale = rec.f32(kScale);
    const float h = kiln::readf32(rdram, d + 0x8) * scale / kiln::readf32(rdram, kSpreadDivisor);
    const float v = kiln::readf32(rdram, d + 0xC) * scale / kiln::readf32(rdram, kSpreadDivisor);
    const float spreads[3] = {h, h, v};
    for (uint32_t i = 0; i < 3; ++i) {
        const float s = spreads[i];
        // Two draws summed gather the points near the centre: a spread of 5 reaches 10 either way.
        // Separate statements also fix the order of the draws.
        const float first = random_float(rdram, ctx, 2.0f * s) - s;
        const float second = random_float(rdram, ctx, 2.0f * s) - s;
        kiln::writef32(rdram, point + 4 * i, (rec.f32(kX + 4 * i) + first) + second);
    }
    call_at(rdram, ctx, kEffectSpawn,
            {point, 0, rec.u8(kArea), kiln::f32_bits(scale), kiln::read32(rdram, d + 0x14), 0});
}

}  // namespace game
