/*
 * Exercises the slider through its public setters and through events handed straight to it or its
 * children, then checks the stored value, the label, the knob and the reported changes. The
 * fixture's calls_ collects what every slider made in a test reports, so an empty calls_ shows
 * that none of them notified.
 */
#include "widgets/slider.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/clickable.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class SliderTest : public WidgetTest {
protected:
    // The recorder is attached after construction, so it sees changes made by the test alone.
    Slider* make_slider(SliderType type) {
        auto* s = make<Slider>(type);
        s->add_value_changed_callback([this](double v) { calls_.push_back(v); });
        return s;
    }
    std::string label(Slider* s) { return text_of(s->get_value_label()); }

    std::vector<double> calls_;
};

struct SnapCase {
    const char* name;
    double step;
    double input;
    double stored;
};
// In steps these inputs are 2.52, 2.48 and -0.5, which round to 3, 2 and -1. The last row has step
// 0, where no rounding happens.
const SnapCase kSnapCases[] = {
    {"UpToTheNextStep", 0.5, 1.26, 1.5},
    {"DownToTheStep", 0.5, 1.24, 1.0},
    {"HalfAwayFromZero", 0.5, -0.25, -0.5},
    {"ContinuousKeepsTheValue", 0.0, 1.26, 1.26},
};

TEST_F(SliderTest, SetValueSnapsToTheStep) {
    for (const SnapCase& c : kSnapCases) {
        SCOPED_TRACE(c.name);
        auto* s = make_slider(SliderType::Double);
        s->set_min_value(-10);
        // Must come before set_value, because changing the step does not snap a value already
        // stored.
        s->set_step_value(c.step);
        s->set_value(c.input);
        EXPECT_DOUBLE_EQ(s->get_value(), c.stored);
    }
    // Covers all the rows at once, since their sliders share calls_.
    EXPECT_TRUE(calls_.empty());
}

struct LabelCase {
    const char* name;
    SliderType type;
    int precision;
    double value;
    const char* text;
};
// The last row casts a number outside the enum and gives it precision 3, which the integer format
// ignores.
const LabelCase kLabelCases[] = {
    {"PercentTruncates", SliderType::Percent, 0, 99.9, "99%"},
    {"IntegerTruncatesTowardZero", SliderType::Integer, 0, -2.7, "-2"},
    {"DoubleWithPrecision", SliderType::Double, 2, 10, "10.00"},
    {"UnknownTypeReadsAsInteger", static_cast<SliderType>(7), 3, 12.9, "12"},
};

TEST_F(SliderTest, LabelFormatsByType) {
    // The constructor alone must produce this text from the default value of 50.
    EXPECT_EQ(label(make_slider(SliderType::Percent)), "50%");
    for (const LabelCase& c : kLabelCases) {
        SCOPED_TRACE(c.name);
        auto* s = make_slider(c.type);
        s->set_min_value(-10);
        s->set_precision(c.precision);
        s->set_value(c.value);
        EXPECT_EQ(label(s), c.text);
    }
}

TEST_F(SliderTest, RangeChangeRefreshesKnobAndLabel) {
    auto* s = make_slider(SliderType::Double);
    EXPECT_FLOAT_EQ(s->get_knob_percent(), 50.0f);
    s->set_max_value(200);
    s->set_precision(1);
    // The slider already holds 50, so this call returns early. The expectations below therefore
    // rest on the refresh done by the range and precision setters: 50 of 200 is 25%.
    s->set_value(50);
    EXPECT_FLOAT_EQ(s->get_knob_percent(), 25.0f);
    EXPECT_EQ(label(s), "50.0");
}

TEST_F(SliderTest, KeysStepAndStopAtTheEnds) {
    auto* s = make_slider(SliderType::Integer);
    s->set_max_value(10);
    s->set_step_value(1);
    s->set_value(10);
    // 10 + 1 is cut back to the maximum of 10, which is no change and so no callback.
    s->process_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
    EXPECT_TRUE(calls_.empty());
    s->process_event({EventType::Navigate, EventNavigate{NavDirection::Left}});
    EXPECT_EQ(calls_, std::vector<double>{9.0});
    // Up is left to focus movement, so the count stays at the one call from Left.
    s->process_event({EventType::Navigate, EventNavigate{NavDirection::Up}});
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SliderTest, DragsPastBothEndsClampAndTheLabelFollows) {
    auto* s = make_slider(SliderType::Integer);
    // Gives the track its width; at width 0 each drag would map to the minimum.
    layout();
    Clickable* track = s->get_track_area();
    ASSERT_GT(track->get_client_width(), 0.0f);
    const float left = track->get_absolute_left();
    const float right = left + track->get_client_width();
    track->process_event({EventType::Drag, EventDrag{left + 10, 0, DragPhase::Start}});
    track->process_event({EventType::Drag, EventDrag{right + 500, 0, DragPhase::Move}});
    EXPECT_DOUBLE_EQ(s->get_value(), 100.0);
    EXPECT_EQ(label(s), "100");
    track->process_event({EventType::Drag, EventDrag{left - 500, 0, DragPhase::End}});
    EXPECT_DOUBLE_EQ(s->get_value(), 0.0);
    EXPECT_EQ(label(s), "0");
    // One call for each drag: a value near the left end, then 100, then 0.
    EXPECT_EQ(calls_.size(), 3u);
    EXPECT_DOUBLE_EQ(calls_.back(), 0.0);
}

TEST_F(SliderTest, PressOnTheKnobDoesNotMoveIt) {
    auto* s = make_slider(SliderType::Integer);
    layout();
    // A press handled the way the track handles one would compute a value from x = 0 and report
    // it; the knob's own handler just takes focus.
    s->get_knob()->process_event({EventType::MouseButton, EventMouseButton{0, 0, 0, true}});
    EXPECT_DOUBLE_EQ(s->get_value(), 50.0);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(SliderTest, FocusedKnobPulsesAndStopsWhenFocusLeaves) {
    // Two colours far apart, so that a blend of them could not pass for Secondary in the exact
    // comparison below.
    set_theme_color(ThemeColor::Secondary, Color{10, 20, 30, 255});
    set_theme_color(ThemeColor::SecondaryL, Color{200, 210, 220, 255});
    auto* s = make_slider(SliderType::Integer);
    s->process_event({EventType::Focus, EventFocus{true}});
    set_clock_ms(375);
    update();
    EXPECT_EQ(background(s->get_knob()), (uiengine::Colourb{10, 20, 30, 255}));
    s->process_event({EventType::Focus, EventFocus{false}});
    // Delivers the Update that the last pulse queued; the loss of focus queues none itself.
    update();
    EXPECT_EQ(background(s->get_knob()), theme(ThemeColor::TextDim));
}

TEST_F(SliderTest, DisabledKnobIsGreyAndDoesNotPulse) {
    auto* s = make_slider(SliderType::Integer);
    // Sets the style without a Focus event, so the Update would pulse if it looked at focus before
    // the enabled state.
    s->get_knob()->set_style_enabled("focus", true);
    s->set_enabled(false);
    update();
    EXPECT_EQ(background(s->get_knob()), theme(ThemeColor::BW25));
}

}  // namespace
}  // namespace kilnui
