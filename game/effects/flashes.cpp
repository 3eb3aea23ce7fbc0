/*
 * Turns the age of an effect record into sprites, lights and tints, working from the descriptor
 * the record points to. Each update gets the record and the address of a result word, and writes 1
 * there once the effect is over; otherwise it leaves the word alone, so the caller must clear it
 * beforehand. Nothing is stored between frames: size, colour and alpha are computed afresh from a
 * time t that runs from 0 at creation to 1 at the end of the duration. Only the sprite class draws
 * in a separate routine; the others emit their light or colour from the update itself.
 */
#include "effects/flashes.hpp"

#include <bit>

#include "effects/effect_common.hpp"
#include "game/routines.hpp"
#include "sound/game_sound.hpp"
#include "system/conversions.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace flash_fx;
using effect::kDescriptor;

uint32_t descriptor(const uint8_t* rdram, uint32_t r) { return kiln::read32(rdram, r + kDescriptor); }

}  // namespace

// Compares whole frames of age with the duration at descriptor + 0x4, while the drawing below
// works with the fraction t.
[[gnu::noinline, gnu::noipa]] void class51_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    if (effect::age_of(rdram, r) >= kiln::reads32(rdram, descriptor(rdram, r) + 0x4)) kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class51_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = descriptor(rdram, r);
    const uint32_t area = rec.u8(kArea);
    const float radius = kiln::readf32(rdram, d + 0x8);
    // Visibility is tested with the plain radius and not with the scaled size used for drawing. A
    // zero mask means that no view shows the effect, and the routine leaves before it takes any
    // stack.
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), radius, area) & 0xFF;
    if (mask == 0) return;
    float t = effect::stage_time(rdram, r, kiln::reads32(rdram, d + 0x4));
    if (rec.u8(kReverse) != 0) t = kiln::readf32(rdram, kReverseOne) - t;
    const float size = radius * rec.f32(kScale);
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t list = frame.base() + 0x30;
    // Both layer lists have no count: they end at the first entry whose leading float, its start
    // time, is negative. A list without that entry would be read past its end.
    for (uint32_t k = kiln::read32(rdram, d + 0x10); kiln::readf32(rdram, k) >= 0.0f; k += kKeyedLayerSize) {
        call_at(rdram, ctx, kClass51DrawLayer, {k, kiln::f32_bits(t), kiln::f32_bits(size), r + kX, area, mask});
    }
    for (uint32_t f = kiln::read32(rdram, d + 0xC); kiln::readf32(rdram, f) >= 0.0f; f += kFadeLayerSize) {
        const float start = kiln::readf32(rdram, f);
        const float full = kiln::readf32(rdram, f + 0x4);
        const float shrink = kiln::readf32(rdram, f + 0x8);
        const float end = kiln::readf32(rdram, f + 0xC);
        // Unlike the keyed layers, which test their own times in class51_draw_layer, fade layers
        // are filtered here.
        if (!(start <= t && t <= end)) continue;
        const uint32_t angle =
            float_to_unsigned_at(rdram, static_cast<float>(kiln::read16(rdram, f + 0x10)) * t, kFadeTurnBound);
        float s = size;
        // Grows from nothing at start to full size at full, stays there until shrink, then falls
        // to nothing at end. The division is sound because start <= t < full makes full - start
        // positive. With times 0, 0.2, 0.6, 1 and size 10, t = 0.1 gives 5 and t = 0.8 gives 5
        // again.
        if (t < full) {
            s = size * (t - start) / (full - start);
        } else if (shrink <= t) {
            s = size * (kiln::readf32(rdram, kShrinkOne) - (t - shrink) / (end - shrink));
        }
        // Alpha is fixed at 0xFF, so a fade layer comes and goes by its size alone. The command
        // list is rebuilt at the same stack address for each layer.
        effect::colour_commands(rdram, list, effect::rgb_word(rdram, f + 0x15) | 0xFF,
                                effect::rgb_word(rdram, f + 0x12));
        call_at(rdram, ctx, kObjectDrawTexturedViews,
                {effect::model(rdram, kiln::read32(rdram, f + 0x18)), r + kX, kiln::f32_bits(s), kiln::f32_bits(s), 0,
                 angle, 0, 0, mask, list, 2, 0});
    }
}

// Interpolates size and alpha over three key times, from the first key to the middle one and from
// there to the last. Outside the outer keys nothing is drawn.
[[gnu::noinline, gnu::noipa]] void class51_draw_layer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t k = kiln::arg_u32(ctx, 0);
    const float t = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const float size = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t position = kiln::arg_u32(ctx, 3);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const float t0 = kiln::readf32(rdram, k);
    const float t1 = kiln::readf32(rdram, k + 0x4);
    const float t2 = kiln::readf32(rdram, k + 0x8);
    if (t < t0 || t > t2) return;
    float f = 0.0f;
    uint32_t alpha = 0;
    auto alpha_at = [&](uint32_t i) { return static_cast<float>(kiln::read8(rdram, k + 0x18 + i)); };
    // The middle key itself belongs to the second half. The two halves differ in the bound word
    // that their alpha conversion reads, so the indices 0 and 1 must stay with their branches.
    if (t >= t1) {
        const float u = (t - t1) / (t2 - t1);
        f = kiln::readf32(rdram, k + 0x10) + (kiln::readf32(rdram, k + 0x14) - kiln::readf32(rdram, k + 0x10)) * u;
        alpha = float_to_unsigned_at(rdram, alpha_at(1) + (alpha_at(2) - alpha_at(1)) * u, kLayerAlphaBound[0]) & 0xFF;
    } else {
        const float u = (t - t0) / (t1 - t0);
        f = kiln::readf32(rdram, k + 0x0C) + (kiln::readf32(rdram, k + 0x10) - kiln::readf32(rdram, k + 0x0C)) * u;
        alpha = float_to_unsigned_at(rdram, alpha_at(0) + (alpha_at(1) - alpha_at(0)) * u, kLayerAlphaBound[1]) & 0xFF;
    }
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t list = frame.base() + 0x30;
    effect::colour_commands(rdram, list, effect::rgb_word(rdram, k + 0x1E) | alpha, effect::rgb_word(rdram, k + 0x1B));
    const float w = f * size;
    call_at(rdram, ctx, kObjectDrawTexturedViews,
            {effect::model(rdram, kiln::read32(rdram, k + 0x24)), position, kiln::f32_bits(w), kiln::f32_bits(w), 0, 0,
             0, 0, mask, list, 2, 0});
}

[[gnu::noinline, gnu::noipa]] void class54_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t d = descriptor(rdram, r);
    const float t = effect::stage_time(rdram, r, kiln::reads32(rdram, d + 0x8));
    // The end is a double in the image, hence the widening of t. Returning here means that the
    // last update adds no light.
    if (static_cast<double>(t) >= kiln::readf64(rdram, kLightEnd)) return kiln::write32(rdram, result, 1);
    uint32_t colour[3] = {kiln::read8(rdram, d + 0x4), kiln::read8(rdram, d + 0x5), kiln::read8(rdram, d + 0x6)};
    if (t >= kiln::readf32(rdram, kLightFade)) {
        // With the fade starting at 0.5 the factor begins at 1 and reaches 0 at the end, so there
        // is no jump: red 200 at t = 0.75 becomes 200 x 0.25 x 2 = 100.
        const float f = (kiln::readf32(rdram, kLightOne) - t) * 2.0f;
        for (uint32_t i = 0; i < 3; ++i)
            colour[i] = float_to_unsigned_at(rdram, static_cast<float>(colour[i]) * f, kLightBound[i]) & 0xFF;
    }
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kLightAreaAddPoint,
            {kiln::read8(rdram, r + kArea), r + kX, colour[0], colour[1], colour[2], kiln::read8(rdram, d + 0x7)});
}

[[gnu::noinline, gnu::noipa]] void class45_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t d = descriptor(rdram, r);
    const float t = effect::stage_time(rdram, r, kiln::reads32(rdram, d + 0x1C));
    kiln::StackFrame frame(ctx, 0x30);
    if (static_cast<double>(t) >= kiln::readf64(rdram, kEnvEnd)) {
        kiln::write32(rdram, result, 1);
        // The blended colours were applied over the level's, so the last update has the node's own
        // colours applied again and does no blending.
        call_at(rdram, ctx, kNodeColorApply);
        return;
    }
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    const uint32_t level = block + kEnvBlock;
    const uint32_t env = frame.base() + 0x18;
    // Advances only for bytes that are converted. After the record's nine colour bytes it points
    // at the tenth word, which is where the ambient colours below continue.
    uint32_t bound = kEnvBound;
    for (uint32_t i = 0; i < kEnvRecordSize; ++i) {
        // Bytes 3 to 5 and 9 to 11 are light directions; blending them would swing the lights
        // during the flash.
        const bool direction = (i >= 3 && i <= 5) || (i >= 9 && i <= 11);
        const uint32_t own = kiln::read8(rdram, level + i);
        uint32_t value = own;
        if (!direction) {
            value = effect::lerp_byte(rdram, kiln::read8(rdram, d + 0x4 + i), own, t, bound);
            bound += 4;
        }
        // The blend goes to a stack copy. The level's own bytes stay as they are, since each later
        // update needs them as the target.
        kiln::write8(rdram, env + i, static_cast<uint8_t>(value));
    }
    call_at(rdram, ctx, kEnvRecordApply, {env});
    // This class keeps its area at 0x14, the place where the sprite and light classes keep their
    // position.
    const uint32_t area = kiln::read8(rdram, r + kEnvArea);
    const uint32_t colour = block + 4 + 32 * area + kAreaColour;
    uint32_t c[3];
    for (uint32_t i = 0; i < 3; ++i)
        c[i] = effect::lerp_byte(rdram, kiln::read8(rdram, d + 0x19 + i), kiln::read8(rdram, colour + i), t,
                                 bound + 4 * i);
    call_at(rdram, ctx, kLightAreaSetAmbient, {area, c[0], c[1], c[2]});
}

[[gnu::noinline, gnu::noipa]] void class46_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t d = descriptor(rdram, r);
    const float t = effect::stage_time(rdram, r, kiln::reads32(rdram, d + 0x8));
    kiln::StackFrame frame(ctx, 0x20);
    if (static_cast<double>(t) >= kiln::readf64(rdram, kTintEnd)) {
        kiln::write32(rdram, result, 1);
        call_at(rdram, ctx, kNodeColorApply);
        return;
    }
    uint32_t alpha = 255;
    // Before the fade alpha is a full 255. Afterwards it follows the remaining time, and the mask
    // keeps the low byte without clamping.
    if (t >= kiln::readf32(rdram, kTintFade))
        alpha = float_to_unsigned_at(rdram, (kiln::readf32(rdram, kTintOne) - t) * kiln::readf32(rdram, kTintFactor),
                                     kTintBound) &
                0xFF;
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    for (uint32_t i = 0; i < views; ++i) {
        call_at(rdram, ctx, kFunc800998A8,
                {i, kiln::read8(rdram, d + 0x4), kiln::read8(rdram, d + 0x5), kiln::read8(rdram, d + 0x6), alpha});
    }
}

}  // namespace game
