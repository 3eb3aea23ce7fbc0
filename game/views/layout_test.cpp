/*
 * Runs the layout functions against a planted memory image and a fake perspective routine, then
 * checks the fields written and the arguments passed. LayoutWorld gives nearly every constant its
 * own value, so a wrong address shows up as a wrong number. One test covers set-up over view
 * counts and slots, the other the per-frame update.
 */
#include "views/layout.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "views/views.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

struct LayoutWorld : testing::ViewWorld {
    // The scale at 0x80072C9C is entry 4 and so reads 1.4; three views use it for slots 1 and 2,
    // four views for slot 0.
    LayoutWorld() {
        // Scales of the layouts (invented: 1.0 + a tenth per entry) and the projection constants.
        for (uint32_t k = 0; k < 8; ++k) kiln::writef32(rdram, 0x80072C8C + 4 * k, 1.0f + 0.1f * k);
        // Thirteen words from 0x80072CAC to 0x80072CDC. Index 2 fills 0x80072CB4, which neither
        // constant set names. Set-up reads a field of view of 60 and the frame update 70, so
        // mixing up the sets fails.
        const float values[] = {1.5f, 1.25f, 0.0f, 60.0f, 30.0f, 1.0f, 20.0f, 2.0f, 10.0f, 1.75f, 1.125f, 70.0f, 35.0f};
        for (uint32_t k = 0; k < 13; ++k) kiln::writef32(rdram, 0x80072CAC + 4 * k, values[k]);
        kiln::write32(rdram, kDrawDistance, 4000);
        perspective = &fake(0x80109090, "lib_mtx_perspective_f").records_stack_args(3);
    }
    struct Call {
        uint32_t matrix, norm;
        float fov, aspect, near, far, scale;
    };
    // The first four arguments travel in registers and the last three on the stack, floats as raw
    // bits. At least one call must have been made.
    Call last() {
        const auto c = perspective->calls().back();
        return {c.args[0],
                c.args[1],
                std::bit_cast<float>(c.args[2]),
                std::bit_cast<float>(c.args[3]),
                std::bit_cast<float>(c.stack_args[0]),
                std::bit_cast<float>(c.stack_args[1]),
                std::bit_cast<float>(c.stack_args[2])};
    }
    kiln::testing::FakeFunction* perspective = nullptr;
};

TEST(ViewLayout, ViewCountAndSlotChooseTheScreenViewportAndScale) {
    struct Case {
        uint8_t views, slot;
        uint32_t screen, viewport;
        float scale, aspect;
    };
    // The aspect is 1.5 for the two half-screen lists and 1.25 for the rest. In the last row slot
    // 2 is past two views: screen and viewport become 0 and the planted scale of 9.0 survives.
    const Case cases[] = {
        {1, 0, 0x01000138, 0x803B17B0, 1.0f, 1.25f},
        {2, 0, 0x01000150, 0x803B17C0, 1.1f, 1.5f},
        {2, 1, 0x01000168, 0x803B17D0, 1.2f, 1.5f},
        {3, 0, 0x01000150, 0x803B17C0, 1.3f, 1.5f},
        {3, 1, 0x010001B0, 0x803B1800, 1.4f, 1.25f},
        {3, 2, 0x010001C8, 0x803B1810, 1.4f, 1.25f},
        {4, 0, 0x01000180, 0x803B17E0, 1.4f, 1.25f},
        {4, 3, 0x010001C8, 0x803B1810, 1.7f, 1.25f},
        {2, 2, 0, 0, 9.0f, 1.25f},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps last() from returning an earlier case's call.
        LayoutWorld w;
        w.views(c.views);
        // Tank 1 is used with every slot, which shows that the slot comes from the record and not
        // from the tank's index.
        const uint32_t t = tank_at(1);
        kiln::write8(w.rdram, t + 0x0B, c.slot);
        kiln::writef32(w.rdram, t + view_tank::kLateralScale, 9.0f);
        // Nonzero beforehand, so that the clearing can be seen.
        kiln::write32(w.rdram, t + 0x114, 3);
        w.call(view_layout_setup, {t});
        EXPECT_EQ(w.u32(t + view_tank::kViewportKind), c.screen) << int{c.views} << "/" << int{c.slot};
        EXPECT_EQ(w.u32(t + view_tank::kViewport), c.viewport) << int{c.views} << "/" << int{c.slot};
        EXPECT_FLOAT_EQ(w.f(t + view_tank::kLateralScale), c.scale) << int{c.views} << "/" << int{c.slot};
        EXPECT_EQ(w.u32(t + 0x114), 0u);
        // The projection is built even for a tank without a view.
        const auto p = w.last();
        EXPECT_EQ(p.matrix, t + view_tank::kProjectionMatrix);
        EXPECT_EQ(p.norm, t + 0x120);
        EXPECT_FLOAT_EQ(p.aspect, c.aspect) << int{c.views} << "/" << int{c.slot};
        EXPECT_FLOAT_EQ(p.fov, 60.0f);
        EXPECT_FLOAT_EQ(p.near, 1.0f);
        EXPECT_FLOAT_EQ(p.far, 4000.0f);
        EXPECT_FLOAT_EQ(p.scale, 20.0f);
    }
}

TEST(ViewLayout, EveryFrameTheProjectionFollowsTheDrawDistanceAndTheZoom) {
    LayoutWorld w;
    w.views(2);
    // Set-up does not run in this test, so the screen words that select the aspect are planted by
    // hand.
    kiln::write32(w.rdram, tank_at(0) + view_tank::kViewportKind, 0x01000150);
    kiln::write32(w.rdram, tank_at(1) + view_tank::kViewportKind, 0x01000138);
    kiln::write8(w.rdram, tank_at(1) + 0x0A, 0x10);
    kiln::write32(w.rdram, kDrawDistance, 2500);
    w.call(views_projection_update);
    ASSERT_EQ(w.perspective->call_count(), 2u);
    const auto calls = w.perspective->calls();
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[0].args[3]), 1.75f) << "half screen";
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[0].args[2]), 70.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[1].args[3]), 1.125f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[1].args[2]), 35.0f) << "zoomed";
    // The frame set's near value; set-up would have passed 1.0.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[1].stack_args[0]), 2.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls[1].stack_args[1]), 2500.0f);
    w.views(0);
    w.call(views_projection_update);
    // Still the two calls from before: no views, no projections.
    EXPECT_EQ(w.perspective->call_count(), 2u);
}

}  // namespace
}  // namespace game
