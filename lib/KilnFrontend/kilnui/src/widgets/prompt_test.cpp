/*
 * Drives the prompt through its public calls and simulated button presses, then checks which
 * actions ran, how often, and whether the context is still shown. The actions mostly count their
 * runs, which catches one that runs twice as well as one that never runs.
 */
#include "widgets/prompt.hpp"

#include <gtest/gtest.h>
#include <kiln/start.hpp>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

class PromptTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        init_prompts();
    }
    void TearDown() override {
        // The quit test sets this flag for the whole process, so it is cleared before the next
        // test.
        kiln::exit_flag.store(false);
        UiTest::TearDown();
    }
    // A press on a prompt button as the engine delivers it: with the prompt's context open.
    static void press(Button* button) {
        ContextId context = get_prompt_context();
        context.open();
        button->process_event({EventType::Click, EventClick{0, 0}});
        try_close_current_context();
    }
    static Display display(Element* e) { return e->get_display(); }
};

TEST_F(PromptTest, ReplacedPromptsCancelRunsOnce) {
    int first_cancel = 0, second_cancel = 0;
    open_choice_prompt(
        "A", "a", "Yes", "No", [] {}, [&] { ++first_cancel; });
    EXPECT_TRUE(is_context_shown(get_prompt_context()));
    open_choice_prompt(
        "B", "b", "Yes", "No", [] {}, [&] { ++second_cancel; });
    EXPECT_EQ(first_cancel, 1);
    // The notice replaces B, whose cancel action runs now, while A's has already been used and
    // must stay at 1.
    open_notice_prompt("C", "c");
    EXPECT_EQ(first_cancel, 1);
    EXPECT_EQ(second_cancel, 1);
    open_choice_prompt(
        "D", "d", "Yes", "No", [] {}, [] {});
    EXPECT_EQ(second_cancel, 1) << "the notice's empty cancel runs nothing";
}

TEST_F(PromptTest, InfoPromptHasOneButtonRunningOk) {
    int ok = 0;
    open_info_prompt("Info", "text", "OK", [&] { ++ok; });
    EXPECT_EQ(display(get_prompt_confirm_button()), Display::None);
    EXPECT_EQ(display(get_prompt_cancel_button()), Display::Flex);
    EXPECT_EQ(get_prompt_context().get_autofocus_element(), get_prompt_cancel_button());
    press(get_prompt_cancel_button());
    // The first press took the stored action and hid the prompt, so this one finds neither an
    // action to run nor a prompt to hide.
    press(get_prompt_cancel_button());
    EXPECT_EQ(ok, 1) << "a second press before the prompt disappears runs nothing";
    EXPECT_FALSE(is_context_shown(get_prompt_context()));
}

TEST_F(PromptTest, CloseWithNothingShownRunsNothing) {
    int cancels = 0;
    // The context exists since SetUp but is not shown, so the call returns early.
    close_prompt();
    open_choice_prompt(
        "A", "a", "Yes", "No", [] {}, [&] { ++cancels; });
    close_prompt();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(is_context_shown(get_prompt_context()));
    // The cancel action is still stored after the previous close; only the check that the prompt
    // is shown keeps the count at 1.
    close_prompt();
    EXPECT_EQ(cancels, 1);
}

TEST_F(PromptTest, QuitCallsKilnQuitAndCancelOnlyCloses) {
    open_quit_game_prompt();
    EXPECT_EQ(get_prompt_context().get_autofocus_element(), get_prompt_cancel_button());
    press(get_prompt_cancel_button());
    EXPECT_FALSE(kiln::exit_flag.load());
    EXPECT_FALSE(is_context_shown(get_prompt_context()));
    open_quit_game_prompt();
    press(get_prompt_confirm_button());
    EXPECT_TRUE(kiln::exit_flag.load());
}

TEST_F(PromptTest, AnActionMayOpenAPromptThatStaysShown) {
    int ok = 0;
    open_choice_prompt(
        "A", "a", "Yes", "No", [&] { open_info_prompt("Done", "d", "OK", [&] { ++ok; }); }, [] {});
    // The action opens the info prompt and raises the generation by one, so the hide step after
    // the press sees a different number and leaves the new prompt up.
    press(get_prompt_confirm_button());
    EXPECT_TRUE(is_context_shown(get_prompt_context()));
    EXPECT_EQ(display(get_prompt_confirm_button()), Display::None);
    // The info prompt's OK action sits behind the cancel button, so this press is the one that
    // counts.
    press(get_prompt_cancel_button());
    EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace kilnui
