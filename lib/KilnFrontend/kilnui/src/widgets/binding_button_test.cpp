#include "widgets/binding_button.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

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
        EXPECT_EQ(text_of(b->get_glyph()), c.glyph == Display::None ? "" : c.text);
    }
}

TEST_F(BindingButtonTest, PressRunsCallbacksInOrderBeforeRecording) {
    auto* b = make<BindingButton>("W");
    std::vector<int> order;
    b->add_pressed_callback([&] {
        EXPECT_FALSE(b->is_recording());
        order.push_back(1);
    });
    b->add_pressed_callback([&] { order.push_back(2); });
    b->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(b->is_recording());
    b->set_enabled(false);
    b->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(b->is_recording()) << "a disabled press changes nothing";
}

TEST_F(BindingButtonTest, DotBreathesWithinItsRange) {
    auto* b = make<BindingButton>("W");
    b->set_recording(true);
    float low = 2.0f, high = 0.0f;
    for (int ms = 0; ms <= 1500; ms += 25) {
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
    set_clock_ms(1700);
    update();
    EXPECT_EQ(b->get_dot_scale(), last) << "no recording, no updates";
    EXPECT_FLOAT_EQ(b->get_indicator()->get_base()->computed().opacity, 0.0f);
    EXPECT_FLOAT_EQ(b->get_glyph()->get_base()->computed().opacity, 1.0f);
}

}  // namespace
}  // namespace kilnui
