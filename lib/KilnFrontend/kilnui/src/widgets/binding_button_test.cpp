/*
 * Tests the binding button through its visible results: which layer is displayed, what the glyph
 * holds, and the recording state and dot scale. Presses are handed straight to process_event,
 * while the animation is driven by setting the fixture's clock and then running an update. One
 * test goes below the widget to the engine's font, to measure the character that a binding name
 * really produces.
 */
#include "widgets/binding_button.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "kilninput/vocabulary.hpp"
#include "uiengine/core.h"
#include "uiengine/element.h"
#include "uiengine/font.h"
#include "widget_fixture.hpp"
#include "widgets/containers.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class BindingButtonTest : public WidgetTest {};

struct TextCase {
    const char* name;
    const char* text;
    Display glyph;
    Display icon;
};
// The last row pins the case sensitive comparison: a lower case "unknown" is an ordinary name.
const TextCase kTextCases[] = {
    {"Unknown", "UNKNOWN", Display::None, Display::Block},
    {"Unbound", "", Display::Block, Display::None},
    {"Named", "W", Display::Block, Display::None},
    {"NotQuiteUnknown", "unknown", Display::Block, Display::None},
};

TEST_F(BindingButtonTest, TextShowsGlyphOrQuestionMark) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        auto* b = make<BindingButton>(c.text);
        EXPECT_EQ(b->get_glyph()->get_display(), c.glyph);
        EXPECT_EQ(b->get_unknown_icon()->get_display(), c.icon);
        // Hiding the glyph is not enough; the word must also be gone from it.
        EXPECT_EQ(text_of(b->get_glyph()), c.glyph == Display::None ? "" : c.text);
    }
}

// A binding is drawn in the prompt font: each Shift key is one cap of that font, the side on it. A
// letter beside a shared cap is none of its glyphs and was drawn by the fallback face, as a stray
// letter; the caps are wider than any letter (three quarters of the size at least).
TEST_F(BindingButtonTest, EachShiftKeyIsOneCapOfThePromptFont) {
    std::vector<std::string> texts;
    for (int32_t scancode : {225, 229}) {
        SCOPED_TRACE(scancode);
        const std::string text = kilninput::get_binding_display_name({+kilninput::InputType::Keyboard, scancode});
        texts.push_back(text);
        auto* b = make<BindingButton>(text);
        uiengine::Element* glyph = b->get_glyph()->get_base();
        const uiengine::ComputedValues& cv = glyph->computed();
        // The font is looked up with the glyph's own computed values, so the measurement below is
        // of the face the button draws with.
        uiengine::FontInstance* font =
            glyph->core()->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
        ASSERT_NE(font, nullptr);
        std::u32string code_points;
        // Decodes UTF-8 by hand. A lead byte starts a code point with its payload bits, and each
        // continuation byte shifts six more in. The bytes E2 86 91 give 0x2, then 0x86, then
        // 0x2191. The text must be valid UTF-8: a continuation byte at the start would call back()
        // on an empty string.
        for (unsigned char byte : text) {
            if ((byte & 0xC0) == 0x80) {
                code_points.back() = code_points.back() << 6 | (byte & 0x3F);
            } else {
                code_points.push_back(byte < 0x80   ? byte
                                      : byte < 0xE0 ? byte & 0x1F
                                      : byte < 0xF0 ? byte & 0x0F
                                                    : byte & 0x07);
            }
        }
        // An assertion that ends the test, since the next line reads the first code point. At a
        // font size of 32 that line asks for an advance of at least 24.
        ASSERT_EQ(code_points.size(), 1u) << "one cap, nothing beside it: " << text;
        EXPECT_GE(font->glyph(code_points[0]).advance, 0.75f * cv.font_size) << "a cap of the prompt font";
    }
    EXPECT_NE(texts[0], texts[1]) << "left and right are told apart";
}

TEST_F(BindingButtonTest, PressRunsCallbacksInOrderBeforeRecording) {
    auto* b = make<BindingButton>("W");
    std::vector<int> order;
    b->add_pressed_callback([&] {
        // Checked inside the callback, because after the press the state has already flipped and
        // the order could not be seen.
        EXPECT_FALSE(b->is_recording());
        order.push_back(1);
    });
    b->add_pressed_callback([&] { order.push_back(2); });
    b->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(b->is_recording());
    b->set_enabled(false);
    // Without the enabled check this second press would flip recording back to false, so the state
    // still being true proves that it was ignored.
    b->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(b->is_recording()) << "a disabled press changes nothing";
}

TEST_F(BindingButtonTest, DotBreathesWithinItsRange) {
    auto* b = make<BindingButton>("W");
    b->set_recording(true);
    // Both start outside the possible range, so the first sample replaces them.
    float low = 2.0f, high = 0.0f;
    // Steps of 25 ms land exactly on the peak at 375 ms and the trough at 1125 ms, which is why
    // the narrow bounds of 0.78 and 0.92 below can be met.
    for (int ms = 0; ms <= 1500; ms += 25) {
        // The clock is set before the update, as the scale is computed from the time read during
        // it.
        set_clock_ms(ms);
        update();
        low = std::min(low, b->get_dot_scale());
        high = std::max(high, b->get_dot_scale());
    }
    EXPECT_GE(low, 0.775f - 1e-4f);
    EXPECT_LE(high, 0.925f + 1e-4f);
    EXPECT_LT(low, 0.78f);
    EXPECT_GT(high, 0.92f);
    const float last = b->get_dot_scale();
    b->set_recording(false);
    // At 1700 ms a running animation would give about 0.906, well away from the 0.85 left at 1500
    // ms, so an unchanged scale shows that it stopped.
    set_clock_ms(1700);
    update();
    EXPECT_EQ(b->get_dot_scale(), last) << "no recording, no updates";
    EXPECT_FLOAT_EQ(b->get_indicator()->get_base()->computed().opacity, 0.0f);
    EXPECT_FLOAT_EQ(b->get_glyph()->get_base()->computed().opacity, 1.0f);
}

}  // namespace
}  // namespace kilnui
