/*
 * Drives toggles with click events and a clock set by hand, so knob positions can be computed
 * exactly from 740 dp per second. Each test starts with a small unchecked toggle, its knob at 6,
 * and calls_ records what its callback reports. Time passes for the knob only when an update is
 * delivered, so a test sets the clock first and updates after.
 */
#include "widgets/toggle.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"
#include "widgets/containers.hpp"

namespace kilnui {
namespace {

using P = uiengine::PropertyId;
using testing::WidgetTest;

class ToggleTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        toggle_ = make<Toggle>(false);
        toggle_->add_checked_callback([this](bool on) { calls_.push_back(on); });
        update();  // the Update every new element receives
    }
    void click() { toggle_->process_event({EventType::Click, EventClick{0, 0}}); }
    void update_at(double ms) {
        set_clock_ms(ms);
        update();
    }
    float knob_left() { return length(toggle_->get_knob(), P::Left); }

    Toggle* toggle_ = nullptr;
    std::vector<bool> calls_;
};

TEST_F(ToggleTest, ClickSlidesTheKnob28DpInAbout38Ms) {
    click();
    EXPECT_EQ(calls_, std::vector<bool>{true}) << "callbacks run at the click, not at the end of the slide";
    EXPECT_FLOAT_EQ(knob_left(), 6.0f);
    // 37 steps of 0.74 dp make 27.38, leaving 0.62 of the 28 dp. The next step could cover 0.74
    // and is cut to what remains.
    for (int ms = 1; ms <= 37; ++ms) update_at(ms);
    EXPECT_NEAR(knob_left(), 6.0f + 740.0f * 0.037f, 1e-3);
    update_at(38);
    EXPECT_FLOAT_EQ(knob_left(), 34.0f);
    // A later update must leave the knob at rest.
    update_at(60);
    EXPECT_FLOAT_EQ(knob_left(), 34.0f);
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(ToggleTest, ClickMidSlideReversesFromWhereTheKnobIs) {
    click();
    update_at(20);
    // 20 ms at 0.74 dp per ms is 14.8, added to the start at 6.
    EXPECT_NEAR(knob_left(), 20.8f, 1e-3);
    click();
    EXPECT_EQ(calls_, (std::vector<bool>{true, false}));
    EXPECT_NEAR(knob_left(), 20.8f, 1e-3) << "the knob never jumps";
    // 10 ms after the second click, hence 7.4 back; the 20 ms before it must not count again.
    update_at(30);
    EXPECT_NEAR(knob_left(), 20.8f - 7.4f, 1e-3);
    update_at(1000);
    EXPECT_FLOAT_EQ(knob_left(), 6.0f);
}

struct PauseCase {
    const char* name;
    double click_ms;
    double update_ms;
    float expected_left;
};
// Ten seconds would allow 7400 dp, but the knob stops at 34. In the second row the elapsed time is
// negative and counts as 0.
const PauseCase kPauseCases[] = {
    {"LongPauseEndsWithoutOvershoot", 0, 10'000, 34.0f},
    {"ClockSteppedBackMovesNothing", 100, 50, 6.0f},
};

TEST_F(ToggleTest, PausesBetweenUpdates) {
    for (const PauseCase& c : kPauseCases) {
        SCOPED_TRACE(c.name);
        // The first row leaves the toggle checked at 34; both rows assume a start at 6.
        toggle_->set_checked(false);
        set_clock_ms(c.click_ms);
        click();
        update_at(c.update_ms);
        EXPECT_FLOAT_EQ(knob_left(), c.expected_left);
    }
}

TEST_F(ToggleTest, SetCheckedJumpsSilentlyAndShowsTheCheckedColours) {
    toggle_->set_checked(true);
    EXPECT_FLOAT_EQ(knob_left(), 34.0f);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(background(toggle_->get_knob()), theme(ThemeColor::Primary));
    EXPECT_EQ(border(toggle_->get_track_border()), theme(ThemeColor::Primary));
    auto* large = make<Toggle>(true);
    large->set_checked(true);
    // 144 - 56 - 8 for the large size.
    EXPECT_FLOAT_EQ(length(large->get_knob(), P::Left), 80.0f);
}

TEST_F(ToggleTest, DisabledToggleIgnoresClicksAndDimsItsColours) {
    toggle_->set_enabled(false);
    click();
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(toggle_->is_checked());
    // Still the unchecked colours, now in their disabled look, since the click was ignored.
    EXPECT_EQ(border(toggle_->get_track_border()), theme(ThemeColor::BW50, 128));
    EXPECT_EQ(background(toggle_->get_knob()), theme(ThemeColor::TextDim, 128));
}

TEST_F(ToggleTest, IconToggleSwapsIconOpacityAndUsesSecondaryWhenUnchecked) {
    auto* t = make<IconToggle>("icons/Cont.svg", "icons/Keyboard.svg", false);
    // Shows that the overridden colours replaced those applied by the base constructor.
    EXPECT_EQ(border(t->get_track_border()), theme(ThemeColor::Secondary));
    EXPECT_FLOAT_EQ(t->get_left_icon()->get_base()->computed().opacity, 1.0f);
    EXPECT_FLOAT_EQ(t->get_right_icon()->get_base()->computed().opacity, 0.5f);
    t->set_checked(true);
    EXPECT_FLOAT_EQ(t->get_left_icon()->get_base()->computed().opacity, 0.5f);
    EXPECT_FLOAT_EQ(t->get_right_icon()->get_base()->computed().opacity, 1.0f);
}

}  // namespace
}  // namespace kilnui
