/*
 * Checks computed style values of the focus ring, pseudo border and image widgets, and the pulse
 * colour computed from the clock. Tests set the clock and both pulse colours themselves, so each
 * expected colour can be worked out by hand. The pulse and border checks loop over tables, and
 * SCOPED_TRACE names the row that failed.
 */
#include "widgets/containers.hpp"

#include <gtest/gtest.h>

#include "widget_fixture.hpp"

namespace kilnui {
namespace {

using P = uiengine::PropertyId;
using testing::WidgetTest;

class ContainersTest : public WidgetTest {};

// A theme whose two pulse ends differ in every channel, so a wrong direction or phase shows.
void set_pulse_ends() {
    set_theme_color(ThemeColor::Secondary, Color{0, 100, 200, 0});
    set_theme_color(ThemeColor::SecondaryL, Color{200, 0, 100, 255});
}

struct PulseCase {
    const char* name;
    double ms;
    Color expected;
};
// x = |2 * phase / 750 - 1|; each channel is Secondary + x * (SecondaryL - Secondary), truncated.
const PulseCase kPulseCases[] = {
    {"StartIsLight", 0, {200, 0, 100, 255}},     {"NearQuarter", 187, {100, 49, 149, 127}},      // x = 0.50133
    {"HalfIsBase", 375, {0, 100, 200, 0}},       {"JustBeforeTheEnd", 749, {199, 0, 100, 254}},  // x = 0.99733
    {"NextPeriod", 750 + 375, {0, 100, 200, 0}},
};

TEST_F(ContainersTest, PulseIsATriangleWaveOverTheClock) {
    set_pulse_ends();
    for (const PulseCase& c : kPulseCases) {
        SCOPED_TRACE(c.name);
        set_clock_ms(c.ms);
        EXPECT_EQ(get_pulse_color(750), c.expected);
    }
}

TEST_F(ContainersTest, FocusRingPulsesOnlyWhileItsParentHasFocus) {
    set_pulse_ends();
    auto* parent = make<Element>(0u, std::string("div"));
    auto* ring = context_.create_element<FocusBorder>(parent, true);
    EXPECT_FLOAT_EQ(length(ring, P::Top), -6.6f);
    update();
    EXPECT_EQ(border(ring).alpha, 0);
    // The focus style goes on the parent, not on the ring, because the ring follows its parent's
    // state.
    parent->set_style_enabled("focus", true);
    set_clock_ms(375);
    update();
    EXPECT_EQ(border(ring), (uiengine::Colourb{0, 100, 200, 0}));
    set_clock_ms(0);
    update();
    EXPECT_EQ(border(ring), (uiengine::Colourb{200, 0, 100, 255}));
    // The clock stays at 0, where the pulse has alpha 255, so the alpha of 0 expected below shows
    // that the pulse has stopped.
    parent->set_style_enabled("focus", false);
    update();
    EXPECT_EQ(border(ring), theme(ThemeColor::PrimaryL, 0));
}

struct BorderCase {
    const char* name;
    bool inside;
    float width;
    float gap;
    float border_width;
    float inset;
};
// A width of zero or less becomes 1.1. Inside with no gap, the inset equals that width; outside it
// is negative and includes the gap: -(2 + 3) = -5.
const BorderCase kBorderCases[] = {
    {"ZeroWidthInside", true, 0.0f, 0.0f, 1.1f, 1.1f},
    {"NegativeWidthInside", true, -3.0f, 0.0f, 1.1f, 1.1f},
    {"OutsideWithGap", false, 2.0f, 3.0f, 2.0f, -5.0f},
};

TEST_F(ContainersTest, PseudoBorderWidthAndInset) {
    for (const BorderCase& c : kBorderCases) {
        SCOPED_TRACE(c.name);
        auto* b = make<PseudoBorder>(c.inside, c.width, c.gap);
        EXPECT_FLOAT_EQ(length(b, P::BorderTopWidth), c.border_width);
        EXPECT_FLOAT_EQ(length(b, P::Left), c.inset);
    }
}

TEST_F(ContainersTest, ImageIdNamesTheImageView) {
    auto* image = make<Image>("missing.png");
    EXPECT_NE(image->get_base()->get_attribute("id").find("ImageView"), std::string::npos);
}

}  // namespace
}  // namespace kilnui
