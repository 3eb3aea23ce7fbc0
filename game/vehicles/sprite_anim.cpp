// Two helpers of the game screens' animated sprites that lie among the vehicle code in the game image:
// the frame countdown and the drawer of the current frame, and the empty callback of the level
// placement code.
#include "vehicles/vehicles.hpp"
// Its part of that header: anim_timer_step, sprite_draw_composite and nop_callback.

#include <bit>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"

namespace game {

namespace {

namespace sprite {
constexpr uint32_t kPeriod = 0x00;  // f32
constexpr uint32_t kLeft = 0x04;    // f32
constexpr uint32_t kIndex = 0x08;   // u16
constexpr uint32_t kCount = 0x0A;   // u16
constexpr uint32_t kTextures = 0x0C;
constexpr uint32_t kRects = 0x10;
}  // namespace sprite

}  // namespace

void anim_timer_step(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const float elapsed = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const float left = r.f32(sprite::kLeft) - elapsed;
    r.set_f32(sprite::kLeft, left);
    if (left > 0.0f) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    // The overshoot carries into the next frame, so a late step does not stretch the animation.
    const uint16_t index = static_cast<uint16_t>(r.u16(sprite::kIndex) + 1);
    r.set_f32(sprite::kLeft, left + r.f32(sprite::kPeriod));
    const uint16_t count = r.u16(sprite::kCount);
    if (index >= count) {
        r.set_u16(sprite::kIndex, count != 0 ? static_cast<uint16_t>(count - 1) : 0);
        kiln::ret_u32(ctx, 1);
        return;
    }
    r.set_u16(sprite::kIndex, index);
    kiln::ret_u32(ctx, 0);
}

void sprite_draw_composite(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t target = kiln::arg_u32(ctx, 0);
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 1)};
    const uint32_t x = s16_word(kiln::arg_s32(ctx, 2));
    const uint32_t y = s16_word(kiln::arg_s32(ctx, 3));
    const uint32_t f1 = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t f2 = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t index = r.u16(sprite::kIndex);
    const uint32_t textures = r.u32(sprite::kTextures);
    const uint32_t rects = r.u32(sprite::kRects);
    kiln::StackFrame frame(ctx, 0x30);  // room for the drawers' stack arguments
    if (rects != 0) {
        const kiln::RecordView e{rdram, rects + 8 * index};
        const uint32_t u = e.u16(0);
        const uint32_t v = e.u16(2);
        call_at(rdram, ctx, kSpriteDrawTexrect,
                {target, kiln::read32(rdram, textures), x, y, u, v, (u + e.u16(4)) & 0xFFFF, (v + e.u16(6)) & 0xFFFF,
                 f1, f2});
    } else {
        call_at(rdram, ctx, kSpriteDrawPaletted, {target, kiln::read32(rdram, textures + 4 * index), x, y, f1, f2});
    }
}

void nop_callback(uint8_t*, RegisterContext*) {}

}  // namespace game
