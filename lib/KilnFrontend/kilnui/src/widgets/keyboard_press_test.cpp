// Keyboard and controller users press the focused button or toggle through the whole input path: SDL
// events queued as the event pump does, drained by a UI frame, turned into engine keys and clicks.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kiln/start.hpp>

#include "core/input.hpp"
#include "kilnui_fixture.hpp"
#include "sdl_events.hpp"
#include "widgets/button.hpp"
#include "widgets/prompt.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using testing::key_down;
using testing::mouse_button;

SDL_Event pad_button(int b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

class KeyboardPress : public testing::UiTest {
protected:
    void frame_with(const std::vector<SDL_Event>& events_in) {
        for (const SDL_Event& e : events_in) queue_event(e);
        frame();
    }
};

struct AcceptCase {
    const char* name;
    std::vector<SDL_Event> press;
};

class AcceptPresses : public KeyboardPress, public ::testing::WithParamInterface<AcceptCase> {};

const AcceptCase kAcceptCases[] = {
    {"Return", {key_down(SDLK_RETURN)}},
    {"KeypadEnter", {key_down(SDLK_KP_ENTER)}},
    {"ControllerAccept", {pad_button(SDL_CONTROLLER_BUTTON_A, true), pad_button(SDL_CONTROLLER_BUTTON_A, false)}},
};

TEST_P(AcceptPresses, TheFocusedButtonOrToggle) {
    MenuHooks hooks;
    hooks.is_button_bound = [](int game_input, int b, int32_t, bool player0) {
        return player0 && game_input == static_cast<int>(MenuGameInput::Accept) && b == SDL_CONTROLLER_BUTTON_A;
    };
    set_menu_hooks(hooks);
    ContextId context = make_shown_context();
    context.open();
    auto* button = context.create_element<Button>(context.get_root_element(), "Press", ButtonStyle::Primary);
    auto* toggle = context.create_element<Toggle>(context.get_root_element(), false);
    int pressed = 0;
    std::vector<bool> checked;
    button->add_pressed_callback([&] { ++pressed; });
    toggle->add_checked_callback([&](bool on) { checked.push_back(on); });
    button->set_attribute("autofocus", "");
    context.close();
    frame();

    frame_with(GetParam().press);
    EXPECT_EQ(pressed, 0) << "nothing has the focus before the first key";
    frame_with(GetParam().press);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(checked.empty());
    frame_with({key_down(SDLK_DOWN)});
    frame_with(GetParam().press);
    frame_with(GetParam().press);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(checked, (std::vector<bool>{true, false}));
    EXPECT_FALSE(toggle->is_checked());
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptPresses, ::testing::ValuesIn(kAcceptCases),
                         [](const auto& test) { return std::string(test.param.name); });

class QuitPromptKeys : public KeyboardPress {
protected:
    void SetUp() override {
        KeyboardPress::SetUp();
        init_prompts();
    }
    void TearDown() override {
        kiln::exit_flag.store(false);
        KeyboardPress::TearDown();
    }
    // As the event pump does when the window is asked to close during a game.
    void close_window() {
        open_quit_game_prompt();
        switch_to_mouse_input();
        frame();
    }
};

TEST_F(QuitPromptKeys, ReturnAfterClosingTheWindowChoosesCancelAndArrowsReachQuit) {
    close_window();
    frame_with({key_down(SDLK_RETURN)});
    EXPECT_TRUE(is_context_shown(get_prompt_context())) << "the first key only puts the focus on Cancel";
    frame_with({key_down(SDLK_RETURN)});
    EXPECT_FALSE(is_context_shown(get_prompt_context()));
    EXPECT_FALSE(kiln::exit_flag.load());

    close_window();
    frame_with({key_down(SDLK_LEFT)});
    frame_with({key_down(SDLK_LEFT)});
    frame_with({key_down(SDLK_RIGHT)});
    frame_with({key_down(SDLK_LEFT)});
    EXPECT_FALSE(kiln::exit_flag.load()) << "moving the focus presses nothing";
    frame_with({key_down(SDLK_RETURN)});
    EXPECT_TRUE(kiln::exit_flag.load());
}

// A prompt opened by a click takes the keyboard focus: the next Return answers it and never presses the
// page element that has the focus behind it (which could open a second prompt over the first), whether
// the click left the focus there or its handling put it back after the prompt opened.
TEST_F(QuitPromptKeys, APromptOpenedWithTheMouseTakesTheNextReturn) {
    for (const bool focus_put_back : {false, true}) {
        SCOPED_TRACE(focus_put_back ? "the focus put back on the page" : "the focus left on the page");
        ContextId page = make_shown_context();
        page.open();
        auto* tab = page.create_element<Button>(page.get_root_element(), "Controls", ButtonStyle::Primary);
        int tab_presses = 0;
        tab->add_pressed_callback([&] { ++tab_presses; });
        page.close();
        frame();
        switch_to_mouse_input();
        tab->focus();
        frame();
        std::vector<std::string> answers;
        open_choice_prompt(
            "Graphics options have unapplied changes.", "Apply them?", "Apply", "Discard",
            [&] { answers.push_back("apply"); }, [&] { answers.push_back("discard"); });
        if (focus_put_back) tab->focus();
        frame();

        frame_with({key_down(SDLK_RETURN)});
        EXPECT_EQ(tab_presses, 0) << "Return reached the page behind the prompt";
        EXPECT_EQ(answers, std::vector<std::string>{"discard"}) << "the focused Discard answers";
        EXPECT_FALSE(is_context_shown(get_prompt_context()));
        hide_context(page);
    }
}

// A keyboard user reaches for the mouse and clicks a tab that asks first: the motion that makes the
// mouse the input and the click that opens the prompt come in one frame, as a slow frame gathers them.
// Turning to the mouse hides the page's focus, never the one the prompt took at the click.
TEST_F(QuitPromptKeys, APromptOpenedByTheClickThatTurnsToTheMouseTakesTheNextReturn) {
    ContextId page = make_shown_context();
    page.open();
    auto* tab = page.create_element<Button>(page.get_root_element(), "General", ButtonStyle::Primary);
    std::vector<std::string> answers;
    tab->add_pressed_callback([&] {
        open_choice_prompt(
            "Graphics options have unapplied changes.", "Apply them?", "Apply", "Discard",
            [&] { answers.push_back("apply"); }, [&] { answers.push_back("discard"); });
    });
    tab->set_attribute("autofocus", "");
    page.close();
    frame();
    frame_with({key_down(SDLK_DOWN)});
    ASSERT_FALSE(is_mouse_mode());
    page.open();
    const uiengine::Vector2f at = tab->get_base()->absolute_offset(uiengine::BoxArea::Border);
    page.close();
    const int x = static_cast<int>(at.x) + 10, y = static_cast<int>(at.y) + 10;

    frame_with({testing::mouse_motion(x, y), mouse_button(x, y, true), mouse_button(x, y, false)});
    ASSERT_TRUE(is_context_shown(get_prompt_context()));
    EXPECT_TRUE(is_mouse_mode());
    frame_with({key_down(SDLK_RETURN)});
    EXPECT_EQ(answers, std::vector<std::string>{"discard"}) << "the focused Discard answers the first Return";
    EXPECT_FALSE(is_context_shown(get_prompt_context()));
    hide_context(page);
}

}  // namespace
}  // namespace kilnui
