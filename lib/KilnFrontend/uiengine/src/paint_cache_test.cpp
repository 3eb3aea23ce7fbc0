/*
 * Renders a box and a text label through a fixture that records draw calls, then changes colour,
 * text and height in turn and checks the calls that follow. The recorded list is shared by the
 * steps, so it is cleared before each later render that is checked.
 */
#include <gtest/gtest.h>

#include "uiengine_fixture.h"

namespace uiengine {
namespace {

// The geometry kept between frames follows every change it was made from.
TEST(PaintCache, GeometryFollowsColourTextAndMovement) {
    testing::Fixture f("div { width: 100px; height: 20px; }");
    Element* box = f.add("div", "box");
    box->set_property("background-color", "#ff0000");
    Element* label = f.add("div", "label", nullptr, "abc");
    f.context->render();
    auto colour_of_first_draw = [&] { return f.render.calls.front().vertices.front().colour; };
    EXPECT_EQ(colour_of_first_draw(), (Colourb{255, 0, 0, 255}));

    f.render.calls.clear();
    box->set_property("background-color", "#00ff00");
    f.context->render();
    EXPECT_EQ(colour_of_first_draw(), (Colourb{0, 255, 0, 255})) << "a new colour makes new geometry";

    // Only textured calls count as text, at four vertices to a glyph quad.
    auto text_quads = [&] {
        size_t quads = 0;
        for (const auto& call : f.render.calls)
            if (call.texture != 0) quads += call.vertices.size() / 4;
        return quads;
    };
    f.render.calls.clear();
    f.context->render();
    const size_t before = text_quads();
    label->set_inner_rml("abcdef");
    f.render.calls.clear();
    f.context->render();
    EXPECT_EQ(text_quads(), before + 3) << "new text makes new glyph quads";

    f.render.calls.clear();
    // The box was 20px high, so a text translation of at least 40 can only come from the new
    // height.
    box->set_property("height", "40px");
    f.context->render();
    bool moved = false;
    for (const auto& call : f.render.calls)
        if (call.texture != 0 && call.translation.y >= 40.0f) moved = true;
    EXPECT_TRUE(moved) << "text pushed down by the taller box is drawn where it went";
    EXPECT_EQ(label->computed().display, kw::DisplayBlock);
}

}  // namespace
}  // namespace uiengine
