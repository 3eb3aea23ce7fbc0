/*
 * Feeds Text and Focus events straight to the field and checks what callbacks receive, in which
 * order, and which attributes the underlying element carries. Masking is visible in the "type"
 * attribute alone; stored and reported text stay plain.
 */
#include "widgets/text_input.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class TextInputTest : public WidgetTest {};

TEST_F(TextInputTest, PasswordIsMaskedWhileCallbacksGetTheText) {
    auto* input = make<TextInput>(false);
    std::vector<std::string> first, second;
    input->add_text_changed_callback([&](const std::string& t) { first.push_back(t); });
    input->add_text_changed_callback([&](const std::string& t) {
        // On the one edit sent here, the first list already holds its entry while the second is
        // still empty: 1 against 0.
        EXPECT_EQ(first.size(), second.size() + 1) << "callbacks run in the order they were added";
        second.push_back(t);
    });
    EXPECT_EQ(input->get_base()->get_attribute("type"), "password");
    input->process_event({EventType::Text, EventText{"hunter2"}});
    EXPECT_EQ(first, std::vector<std::string>{"hunter2"});
    EXPECT_EQ(second, std::vector<std::string>{"hunter2"});
    EXPECT_EQ(input->get_text(), "hunter2");
}

TEST_F(TextInputTest, SetTextShowsTheTextWithoutCallbacks) {
    auto* input = make<TextInput>(true);
    int calls = 0;
    input->add_text_changed_callback([&](const std::string&) { ++calls; });
    input->set_text("abc");
    EXPECT_EQ(input->get_base()->get_attribute("value"), "abc");
    // A visible field leaves "type" unset instead of giving it a value.
    EXPECT_FALSE(input->get_base()->has_attribute("type"));
    EXPECT_EQ(calls, 0);
}

TEST_F(TextInputTest, FocusCallbackRunsBeforeTheBorderTurnsPrimary) {
    auto* input = make<TextInput>(true);
    std::vector<std::pair<bool, bool>> seen;  // (active, border already Primary)
    input->set_focus_callback(
        [&](bool active) { seen.emplace_back(active, border(input) == theme(ThemeColor::Primary)); });
    input->process_event({EventType::Focus, EventFocus{true}});
    EXPECT_EQ(border(input), theme(ThemeColor::Primary));
    input->process_event({EventType::Focus, EventFocus{false}});
    // On gaining focus the border is not yet Primary; on losing it, it still is. Both show the
    // callback running ahead of the style.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

}  // namespace
}  // namespace kilnui
