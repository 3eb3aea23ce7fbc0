/*
 * Checks which events reach the callbacks of a clickable area. Some tests hand events straight to
 * process_event, and one sends mouse input through the engine to get a real drag. make_area wires
 * both kinds of callback to the recording vectors of the fixture, which the tests then compare.
 */
#include "widgets/clickable.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class ClickableTest : public WidgetTest {
protected:
    // One recorded drag step; y is dropped, so the tests compare x and phase.
    struct Call {
        float x;
        DragPhase phase;
        bool operator==(const Call&) const = default;
    };
    Clickable* make_area(bool draggable) {
        auto* c = make<Clickable>(draggable);
        c->add_pressed_callback([this](float x, float) { presses_.push_back(x); });
        c->add_dragged_callback([this](float x, float, DragPhase p) { drags_.push_back({x, p}); });
        return c;
    }
    std::vector<float> presses_;
    std::vector<Call> drags_;
};

struct ButtonCase {
    const char* name;
    uint32_t button;
    bool pressed;
    bool runs;
};
const ButtonCase kButtonCases[] = {
    {"PrimaryDown", 0, true, true},
    {"PrimaryUp", 0, false, false},
    {"Right", 1, true, false},
    {"Middle", 2, true, false},
};

TEST_F(ClickableTest, OnlyThePrimaryButtonGoingDownPresses) {
    auto* c = make_area(false);
    for (const ButtonCase& b : kButtonCases) {
        SCOPED_TRACE(b.name);
        // Emptied for each row, so the count below is 0 or 1 and not a running total.
        presses_.clear();
        c->process_event({EventType::MouseButton, EventMouseButton{3, 4, b.button, b.pressed}});
        EXPECT_EQ(presses_.size(), b.runs ? 1u : 0u);
    }
}

TEST_F(ClickableTest, OneDragIsStartMovesEnd) {
    auto* c = make_area(true);
    c->set_height(20, Unit::Px);
    // The position read below comes from the layout, so the height is set and laid out first.
    layout();
    auto& engine = *ui_state()->rml_context;
    const float x = c->get_absolute_left() + 2;
    const float y = c->get_absolute_top() + 2;
    engine.process_mouse_move(static_cast<int>(x), static_cast<int>(y), 0);
    engine.process_mouse_button_down(0, 0);
    engine.process_mouse_move(static_cast<int>(x) + 30, static_cast<int>(y), 0);
    engine.process_mouse_move(static_cast<int>(x) + 60, static_cast<int>(y), 0);
    engine.process_mouse_button_up(0, 0);
    // A start, at least one move and an end; how many moves the engine reports is left open.
    ASSERT_GE(drags_.size(), 3u);
    EXPECT_EQ(drags_.front().phase, DragPhase::Start);
    EXPECT_EQ(drags_.back().phase, DragPhase::End);
    // The bounds leave out the first and last entries, which are the start and the end checked
    // above.
    for (size_t i = 1; i + 1 < drags_.size(); ++i) EXPECT_EQ(drags_[i].phase, DragPhase::Move) << i;
    // The last mouse move went to x + 60, and the release has to report that position.
    EXPECT_EQ(static_cast<int>(drags_.back().x), static_cast<int>(x) + 60);
}

TEST_F(ClickableTest, DisabledOrNotDraggableCallsNothing) {
    auto* still = make_area(false);
    // A direct call gets past the event mask, so this reaches the draggable_ test in
    // process_event.
    still->process_event({EventType::Drag, EventDrag{1, 1, DragPhase::Move}});
    EXPECT_TRUE(drags_.empty()) << "the engine sends no drags to it, and it runs none if one arrives";
    auto* off = make_area(true);
    off->set_enabled(false);
    off->process_event({EventType::MouseButton, EventMouseButton{1, 1, 0, true}});
    off->process_event({EventType::Drag, EventDrag{1, 1, DragPhase::Start}});
    EXPECT_TRUE(presses_.empty());
    EXPECT_TRUE(drags_.empty());
}

}  // namespace
}  // namespace kilnui
