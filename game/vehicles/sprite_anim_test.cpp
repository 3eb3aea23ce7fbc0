/*
 * Checks the frame countdown and the composite drawer on a sprite record written by hand at
 * kSprite. The timer cases each get a fresh world, while the drawer test keeps one world and
 * switches from the rectangle branch to the whole-texture branch by clearing the table address.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"
#include "vehicles/vehicles.hpp"

namespace game {
namespace {

using testing::GameWorld;

constexpr uint32_t kSprite = 0x80300000;

TEST(SpriteAnimation, TheTimerAdvancesOneFrameAndCarriesTheOvershoot) {
    struct Case {
        const char* name;
        float left;
        uint16_t index;
        float step;
        uint32_t done;
        uint16_t index_after;
        float left_after;
    };
    // Period 4, three frames.
    const Case cases[] = {
        {"still time left", 3.0f, 0, 1.0f, 0, 0, 2.0f},
        {"exactly to zero advances", 1.0f, 0, 1.0f, 0, 1, 4.0f},
        {"a step of two periods advances once", 1.0f, 0, 9.0f, 0, 1, -4.0f},
        {"the last frame runs out and stays", 1.0f, 2, 2.0f, 1, 2, 3.0f},
    };
    // In the two-period case 1 - 9 leaves -8, and adding one period gives -4. The time left stays
    // negative, so the next call advances again.
    for (const Case& c : cases) {
        GameWorld w;
        kiln::writef32(w.rdram, kSprite, 4.0f);
        kiln::writef32(w.rdram, kSprite + 4, c.left);
        kiln::write16(w.rdram, kSprite + 8, c.index);
        kiln::write16(w.rdram, kSprite + 0xA, 3);
        EXPECT_EQ(w.call(anim_timer_step, {kSprite, kiln::f32_bits(c.step)}), c.done) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, kSprite + 8), c.index_after) << c.name;
        EXPECT_EQ(kiln::readf32(w.rdram, kSprite + 4), c.left_after) << c.name;
    }
}

TEST(SpriteAnimation, AFrameIsARectangleOfOneTextureOrATextureOfItsOwn) {
    GameWorld w;
    // The drawer takes ten arguments here; four travel in registers, which leaves six on the
    // stack.
    auto& rect = w.fake(0x8007C364, "sprite_draw_texrect").records_stack_args(6);
    auto& whole = w.fake(0x8007C9B8, "sprite_draw_paletted").records_stack_args(2);
    kiln::testing::plant_words(w.rdram, 0x80300100, {0x80400000, 0x80410000});
    kiln::write16(w.rdram, kSprite + 8, 1);
    kiln::write32(w.rdram, kSprite + 0xC, 0x80300100);
    // Two rectangles of u, v, width and height. Frame 1 is 16, 8, 32, 24, and the drawer passes on
    // the far corner instead of the size: 16 + 32 = 48 and 8 + 24 = 32.
    kiln::testing::plant_halfwords(w.rdram, 0x80300200, {0, 0, 0, 0, 16, 8, 32, 24});
    kiln::write32(w.rdram, kSprite + 0x10, 0x80300200);
    // The fifth and sixth arguments lie at 0x10 and 0x14, above the room kept for the four
    // register arguments.
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, 0x11);
    kiln::write32(w.rdram, w.ctx->r29 + 0x14, 0x22);
    w.call(sprite_draw_composite, {7, kSprite, 0xFFFF, 20});
    ASSERT_EQ(rect.call_count(), 1u);
    EXPECT_EQ(rect.calls()[0].args, (std::array<uint32_t, 4>{7, 0x80400000, 0xFFFFFFFF, 20})) << "x taken as s16";
    EXPECT_EQ(rect.calls()[0].stack_args, (std::vector<uint32_t>{16, 8, 48, 32, 0x11, 0x22}));
    kiln::write32(w.rdram, kSprite + 0x10, 0);
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, 0x11);
    kiln::write32(w.rdram, w.ctx->r29 + 0x14, 0x22);
    w.call(sprite_draw_composite, {7, kSprite, 5, 6});
    ASSERT_EQ(whole.call_count(), 1u);
    EXPECT_EQ(whole.calls()[0].args[1], 0x80410000u) << "the current frame's texture";
    EXPECT_EQ(whole.calls()[0].stack_args, (std::vector<uint32_t>{0x11, 0x22}));
}

}  // namespace
}  // namespace game
