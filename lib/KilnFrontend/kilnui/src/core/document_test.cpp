/*
 * Drives keyboard navigation through the engine's real key handling and checks where the focus
 * ends up. The fixture shows a context; a test builds containers and fixed-size cells in it, sets
 * a starting focus with focus(), sends keys with press() and compares focused() with the expected
 * cell. Both helpers close the context, run a frame and reopen it, so elements can be built and
 * read again right after them. The tab-order tests skip the keys and call find_next_focusable on
 * engine elements directly.
 */
#include "core/document.hpp"

#include <gtest/gtest.h>
#include <platform/testing/log_capture.hpp>
#include <uiengine/input.h>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using testing::RecordingElement;

// SetUp leaves the context open, since creating elements needs that; helpers that close it must
// open it again before they return.
class Navigation : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context_ = make_shown_context();
        context_.open();
        root_ = context_.get_root_element();
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    RecordingElement* box(Element* parent, float w, float h) {
        auto* e = context_.create_element<RecordingElement>(parent);
        e->set_width(w, Unit::Px);
        e->set_height(h, Unit::Px);
        return e;
    }
    // With 50 px sides and a 5 px margin, neighbours in a flex row start 60 px apart, so a
    // direction always has a clear next cell.
    RecordingElement* cell(Element* parent) {
        auto* e = box(parent, 50, 50);
        e->set_margin(5, Unit::Px);
        e->enable_focus();
        return e;
    }
    // A flex row of `n` focusable cells, itself a navigation container of `type`.
    std::vector<RecordingElement*> row(Element* parent, int n, NavigationType type, Element** row_out = nullptr) {
        auto* r = context_.create_element<RecordingElement>(parent);
        r->set_display(Display::Flex);
        r->set_flex_direction(FlexDirection::Row);
        r->set_as_navigation_container(type);
        std::vector<RecordingElement*> cells;
        for (int i = 0; i < n; ++i) cells.push_back(cell(r));
        if (row_out) *row_out = r;
        return cells;
    }
    // Presses a key with every context closed, as a frame does; true when the key was left unhandled.
    bool press(uiengine::KeyIdentifier key) {
        // The element's event handler opens the target's context by itself, as it does when the
        // program runs. The frame comes before the key so that properties the test has just set
        // are in force when candidates are collected.
        context_.close();
        frame();
        const bool unhandled = ui_state()->rml_context->process_key_down(key, 0);
        context_.open();
        return unhandled;
    }
    // Places the focus through the engine without a key, so no navigation code has run before the
    // first press().
    void focus(Element* e) {
        context_.close();
        frame();
        e->focus();
        context_.open();
    }
    Element* focused() { return context_.get_focused_element(); }

    ContextId context_;
    Element* root_ = nullptr;
};

// The rows hold 4, 4 and 2 cells. Starting at index 2, the first step finds index 2 again; the
// last row ends at index 1, so the focus is held there.
TEST_F(Navigation, GridKeepsTheColumnBetweenRows) {
    auto* grid = context_.create_element<RecordingElement>(root_);
    grid->set_as_navigation_container(NavigationType::GridVertical);
    auto a = row(grid, 4, NavigationType::GridHorizontal);
    auto b = row(grid, 4, NavigationType::GridHorizontal);
    auto c = row(grid, 2, NavigationType::GridHorizontal);
    focus(a[2]);
    press(uiengine::KI_DOWN);
    EXPECT_EQ(focused(), b[2]) << "the third cell of the next row";
    press(uiengine::KI_DOWN);
    EXPECT_EQ(focused(), c[1]) << "the last cell of a shorter row";
    EXPECT_FALSE(press(uiengine::KI_DOWN)) << "the key is consumed";
    EXPECT_EQ(focused(), c[1]) << "a grid never wraps";
    press(uiengine::KI_LEFT);
    EXPECT_EQ(focused(), c[0]);
}

TEST_F(Navigation, VerticalContainersClimbOrWrap) {
    auto* first = context_.create_element<RecordingElement>(root_);
    first->set_as_navigation_container(NavigationType::Vertical);
    auto* one = cell(first);
    auto* two = cell(first);
    auto* second = context_.create_element<RecordingElement>(root_);
    second->set_as_navigation_container(NavigationType::Vertical);
    auto* three = cell(second);
    auto* four = cell(second);
    focus(two);
    press(uiengine::KI_DOWN);
    EXPECT_EQ(focused(), three) << "climbs to the next container and enters it at its first";
    press(uiengine::KI_UP);
    EXPECT_EQ(focused(), two) << "entering upwards takes the last candidate";
    // Wrapping is switched on only now: with it off, the earlier steps could leave their container
    // at its end.
    second->set_nav_wrapping(true);
    focus(four);
    press(uiengine::KI_DOWN);
    EXPECT_EQ(focused(), three) << "wraps to its own first candidate";
    (void)one;
}

TEST_F(Navigation, EnteringAcrossTheAxisPrefersThePrimaryFocus) {
    Element* left_row = nullptr;
    auto left = row(root_, 1, NavigationType::Horizontal, &left_row);
    root_->set_as_navigation_container(NavigationType::Horizontal);
    left_row->set_display(Display::Flex);
    auto* column = context_.create_element<RecordingElement>(root_);
    column->set_as_navigation_container(NavigationType::Vertical);
    auto* top = cell(column);
    auto* middle = cell(column);
    auto* bottom = cell(column);
    (void)top;
    (void)bottom;
    // The document is a column; put the row and the column side by side in a horizontal container.
    root_->set_display(Display::Flex);
    root_->set_flex_direction(FlexDirection::Row);
    // The middle cell is neither the first nor the last of the column, so entering the column at
    // one of its ends could not explain the result.
    middle->set_as_primary_focus(true);
    focus(left[0]);
    press(uiengine::KI_RIGHT);
    EXPECT_EQ(focused(), middle);
}

TEST_F(Navigation, SpatialSearchLooksWhollyBeyondAndPrefersTheSmallerCrossGap) {
    auto* area = box(root_, 600, 600);
    area->set_position(Position::Relative);
    area->set_as_navigation_container(NavigationType::Spatial);
    auto place = [&](float x, float y) {
        auto* e = cell(area);
        // Without the margin, left and top give the cell's edges exactly, and the gaps below can
        // be worked out from them.
        e->set_margin(0, Unit::Px);
        e->set_position(Position::Absolute);
        e->set_left(x, Unit::Px);
        e->set_top(y, Unit::Px);
        return e;
    };
    // The origin covers x 200 to 250 and starts at y 300. Both far cells end at y 150, a vertical
    // gap of 150; sideways the near one is 260 - 250 = 10 away and the other 500 - 250 = 250.
    auto* origin = place(200, 300);
    auto* overlapping = place(200, 260);  // bottom 310 is below the origin's top: not wholly above
    auto* near_column = place(260, 100);
    auto* far_column = place(500, 100);
    (void)overlapping;
    (void)far_column;
    focus(origin);
    press(uiengine::KI_UP);
    EXPECT_EQ(focused(), near_column) << "equal vertical gaps: the smaller horizontal gap wins";
}

// A focusable cell exists, so the unhandled key comes from the missing starting point and not from
// a lack of targets.
TEST_F(Navigation, WithoutFocusTheKeyIsLeftAlone) {
    cell(root_);
    EXPECT_TRUE(press(uiengine::KI_DOWN));
    EXPECT_EQ(focused(), nullptr);
}

TEST_F(Navigation, LostCandidateListKeepsTheFocusAndPassesTheKeyOn) {
    auto* column = context_.create_element<RecordingElement>(root_);
    column->set_as_navigation_container(NavigationType::Vertical);
    auto* wrapper = box(column, 100, 100);
    auto* inner = cell(wrapper);
    // A second, visible cell gives the move somewhere to go, so the focus stays put only because
    // the starting element is not in the list.
    cell(column);
    focus(inner);
    // The focused element's ancestor turns invisible: the collection no longer reaches it.
    wrapper->get_base()->set_property("visibility", "hidden");
    platform::testing::LogCapture log;
    EXPECT_TRUE(press(uiengine::KI_DOWN));
    EXPECT_EQ(focused(), inner);
    EXPECT_TRUE(log.contains("Element not found in its parent's nav children"));
}

TEST_F(Navigation, LastFocusedFollowsAfterTheUpdate) {
    // The Focus event must be asked for here: cell() registers no listeners, and without one the
    // document would not hear of the focus.
    auto* a = context_.create_element<RecordingElement>(root_, events(EventType::Focus));
    a->set_width(50, Unit::Px);
    a->set_height(50, Unit::Px);
    a->enable_focus();
    focus(a);
    EXPECT_EQ(context_.get_root_element()->get_last_focused(), nullptr);
    context_.process_updates();
    EXPECT_EQ(context_.get_root_element()->get_last_focused(), a);
    // No update runs between this and the next check, so the document has to drop the pointer
    // during the destruction itself.
    context_.destroy_resource(a);
    EXPECT_EQ(context_.get_root_element()->get_last_focused(), nullptr) << "a destroyed element is forgotten";
}

TEST_F(Navigation, TabOrderFromTheLastStopWraps) {
    auto* a = cell(root_);
    auto* b = cell(root_);
    context_.close();
    frame();
    uiengine::Element* document = context_.get_document();
    EXPECT_EQ(find_next_focusable(b->get_base(), true), a->get_base()) << "the document is no focus stop";
    // Both properties are needed to make the document a focus stop. After that, the walk from the
    // last cell reaches the document before it comes round to the first cell.
    document->set_property("tab-index", "auto");
    document->set_property("focus", "auto");
    frame();
    EXPECT_EQ(find_next_focusable(b->get_base(), true), document);
    context_.open();
}

TEST_F(Navigation, TabOrderReachesStopsInsideContainersThatTakeNoFocus) {
    // A dialog's layout: the buttons sit in a row inside a box inside an overlay, none of which can be
    // focused itself.
    auto* overlay = box(root_, 400, 300);
    auto* dialog = box(overlay, 300, 200);
    auto* buttons = box(dialog, 200, 60);
    auto* first = cell(buttons);
    auto* second = cell(buttons);
    context_.close();
    frame();
    uiengine::Element* document = context_.get_document();
    EXPECT_EQ(find_next_focusable(document, true), first->get_base());
    EXPECT_EQ(find_next_focusable(first->get_base(), true), second->get_base());
    // Going backwards from the document gives the last stop in the tree, the mirror image of the
    // forward walk above.
    EXPECT_EQ(find_next_focusable(document, false), second->get_base());
    context_.open();
}

}  // namespace
}  // namespace kilnui
