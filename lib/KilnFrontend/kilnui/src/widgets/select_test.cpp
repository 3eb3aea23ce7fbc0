/*
 * Checks the drop-down field's starting choice, its change reports, its caret and its focus state.
 * Most choices are made by handing the field a Text event, the same event its process_event
 * handles for a real choice. The caret test instead sends mouse input through the engine, because
 * the open state belongs to the engine's control. calls_ gathers the text and index of each report
 * from the fields a test makes.
 */
#include "widgets/select.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"
#include "widgets/containers.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class SelectTest : public WidgetTest {
protected:
    SelectField* make_select(std::vector<SelectOption> options, std::string value) {
        auto* s = make<SelectField>(std::move(options), std::move(value));
        // Added after the constructor has run, so calls_ holds later choices and not the starting
        // one.
        s->add_change_callback([this](SelectOption& o, int i) { calls_.emplace_back(o.text, i); });
        return s;
    }
    static std::vector<bool> marked(SelectField* s) {
        std::vector<bool> out;
        // Counts an entry only if its flag and its style agree, so a mark missing from either
        // shows up as false.
        for (Option* o : s->get_option_elements()) out.push_back(o->is_selected() && o->is_style_enabled("active"));
        return out;
    }
    static void choose(SelectField* s, const std::string& value) {
        s->process_event({EventType::Text, EventText{value}});
    }
    std::vector<std::pair<std::string, int>> calls_;
};

TEST_F(SelectTest, LowHighStartsOnHighAndMovesTheBarWhenLowIsChosen) {
    auto* s = make_select({{"Low", "0"}, {"High", "1"}}, "1");
    EXPECT_EQ(s->get_selected_index(), 1);
    EXPECT_EQ(marked(s), (std::vector<bool>{false, true}));
    // Side 3 is the left border, where the entry draws its bar.
    EXPECT_EQ(s->get_option_elements()[1]->get_base()->computed().border_colour[3], theme(ThemeColor::PrimaryL));
    // Holds without an update first, because Option writes its label's text into the engine at
    // once.
    EXPECT_EQ(s->get_child_by_tag("selectvalue").get_base()->inner_text(), "High");
    EXPECT_TRUE(calls_.empty());
    choose(s, "0");
    EXPECT_EQ(calls_, (std::vector<std::pair<std::string, int>>{{"Low", 0}}));
    EXPECT_EQ(marked(s), (std::vector<bool>{true, false}));
}

struct StartCase {
    const char* name;
    std::string value;
};
const StartCase kUnmatchedStarts[] = {{"Empty", ""}, {"NoSuchValue", "7"}};

TEST_F(SelectTest, UnmatchedValueSelectsNothing) {
    for (const StartCase& c : kUnmatchedStarts) {
        SCOPED_TRACE(c.name);
        auto* s = make_select({{"Low", "0"}, {"High", "1"}}, c.value);
        EXPECT_EQ(s->get_selected_index(), -1);
        EXPECT_EQ(marked(s), (std::vector<bool>{false, false}));
        // A later value that matches no option must leave the index at -1 and run no callback.
        choose(s, "9");
        EXPECT_EQ(s->get_selected_index(), -1);
    }
    EXPECT_TRUE(calls_.empty());
}

TEST_F(SelectTest, DuplicateValuesMarkBothAndReportTheLater) {
    auto* s = make_select({{"A", "x"}, {"B", "y"}, {"C", "x"}}, "x");
    // Values x, y, x: both x entries are marked, and the index is that of the later one, 2.
    EXPECT_EQ(s->get_selected_index(), 2);
    EXPECT_EQ(marked(s), (std::vector<bool>{true, false, true}));
    choose(s, "y");
    choose(s, "x");
    EXPECT_EQ(calls_, (std::vector<std::pair<std::string, int>>{{"B", 1}, {"C", 2}}));
}

TEST_F(SelectTest, CaretTurnsOneUpdateAfterTheListOpens) {
    auto* s = make_select({{"Low", "0"}, {"High", "1"}}, "0");
    update();
    // Positions are read below, so the layout has to be done first.
    layout();
    auto& engine = *ui_state()->rml_context;
    // 20 units in from the corner is inside the field, which is 48 high and at least 192 wide.
    const int x = static_cast<int>(s->get_absolute_left()) + 20;
    const int y = static_cast<int>(s->get_absolute_top()) + 20;
    engine.process_mouse_move(x, y, 0);
    engine.process_mouse_button_down(0, 0);
    engine.process_mouse_button_up(0, 0);
    ASSERT_TRUE(s->get_child_by_tag("selectvalue").is_pseudo_class_set("checked")) << "the click opened the list";
    // The engine's list is open already, but the field notices only when its next Update event
    // polls the control.
    EXPECT_FALSE(s->is_open());
    update();
    EXPECT_TRUE(s->is_open());
    const auto& rotation = s->get_caret()->properties().at(uiengine::PropertyId::Transform);
    EXPECT_NE(rotation.value.index(), 0u);
    // The pointer has not moved, so this second click lands on the field again and closes the
    // list.
    engine.process_mouse_button_down(0, 0);
    engine.process_mouse_button_up(0, 0);
    update();
    EXPECT_FALSE(s->is_open());
}

TEST_F(SelectTest, FocusPulsesTheWrapperRingAndTellsTheOwner) {
    auto* s = make_select({{"Low", "0"}}, "0");
    std::vector<bool> seen;
    s->focus_callback = [&](bool on) { seen.push_back(on); };
    s->process_event({EventType::Focus, EventFocus{true}});
    // Read from the wrapper, not the field, because the ring hangs on the wrapper.
    EXPECT_TRUE(s->get_wrapper()->is_style_enabled("focus"));
    s->process_event({EventType::Focus, EventFocus{false}});
    EXPECT_FALSE(s->get_wrapper()->is_style_enabled("focus"));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kilnui
