/*
 * Tests the menu's input step from the outside: SDL events built by hand go through queue_event,
 * one frame drains them, and the result is read from the mode flags, the context's focus element
 * or the events a target element recorded. Frame boundaries matter, because events queued together
 * are judged together. Many tests begin with a plain key press, which leaves mouse mode and puts
 * the focus on the autofocus target, so that later navigation and menu actions are recorded there.
 * Key repeat is driven by setting clock_ and running a frame, so no test waits for real time.
 */
#include "core/input.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <kilninput/profiles.hpp>
#include <uiengine/debugger.h>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using testing::RecordingElement;

// Without a scancode the event carries SDL_SCANCODE_UNKNOWN; the Escape test passes both codes, as
// a real key press would.
SDL_Event key_down(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    return e;
}
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// The coordinates keep their zero value, so the click reports (0, 0) wherever an earlier motion
// event went.
SDL_Event click() {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    return e;
}
// Scales a deflection to SDL's 16-bit range and truncates it: -0.6 becomes -19660. v has to stay
// within -1 to 1 to fit the Sint16. SDL's stick Y axis is negative upwards, which is why negative
// LEFTY values count as Up below.
SDL_Event axis(int which, float v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(which);
    e.caxis.value = static_cast<Sint16>(v * 32767.0f);
    return e;
}
// The event's state field stays 0 for presses too, so the type alone tells a press from a release.
SDL_Event button(int b, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

// Shows one context with a 100 by 100 pixel focusable target. The target subscribes to Navigate
// and MenuAction, the two event types that count() and actions() read.
class UiInput : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context_ = make_shown_context();
        context_.open();
        target_ = context_.create_element<RecordingElement>(context_.get_root_element(),
                                                            events(EventType::Navigate, EventType::MenuAction));
        target_->set_width(100, Unit::Px);
        target_->set_height(100, Unit::Px);
        target_->enable_focus();
        target_->set_attribute("autofocus", "");
        context_.close();
        frame();
    }
    // Queues the whole list before the frame, so one call means one drain; events that must be
    // seen in different frames need separate calls.
    void frame_with(std::initializer_list<SDL_Event> events_in) {
        for (const SDL_Event& e : events_in) queue_event(e);
        frame();
    }
    // Adds up the target's whole history, which the tests here never reset, so expected values are
    // running totals and not presses per frame.
    int count(NavDirection d) const {
        int n = 0;
        for (const Event& e : target_->events)
            if (e.type == EventType::Navigate && std::get<EventNavigate>(e.variant).direction == d) ++n;
        return n;
    }
    std::vector<MenuAction> actions() const {
        std::vector<MenuAction> out;
        for (const Event& e : target_->events)
            if (e.type == EventType::MenuAction) out.push_back(std::get<EventMenuAction>(e.variant).action);
        return out;
    }
    ContextId context_;
    RecordingElement* target_ = nullptr;
};

TEST_F(UiInput, SmallMouseJitterKeepsKeyboardModeAndAClickEndsIt) {
    frame_with({key_down(SDLK_a)});
    EXPECT_FALSE(is_mouse_mode());
    frame_with({motion(60, 60)});  // 84.9 px from (0, 0)
    EXPECT_FALSE(is_mouse_mode());
    frame_with({motion(61, 61)});
    EXPECT_FALSE(is_mouse_mode()) << "the jitter did not move the counted point";
    // About 424 px from (0, 0), against 86.3 px for (61, 61), which was still not enough.
    frame_with({motion(300, 300)});
    EXPECT_TRUE(is_mouse_mode()) << "a real move counts";
    // Returns to keyboard mode first, so that the click has to end it without a motion event.
    frame_with({key_down(SDLK_a)});
    frame_with({click()});
    EXPECT_TRUE(is_mouse_mode());
}

TEST_F(UiInput, AfterControllerInputOnlyAClickReturnsToMouseMode) {
    frame_with({button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)});
    EXPECT_FALSE(is_mouse_mode());
    EXPECT_TRUE(is_controller_input_active());
    // About 1273 px from the origin, three times the move that ends keyboard mode in the test
    // above, yet it changes nothing after controller input.
    frame_with({motion(900, 900)});
    EXPECT_FALSE(is_mouse_mode());
    frame_with({click()});
    EXPECT_TRUE(is_mouse_mode());
    EXPECT_FALSE(is_controller_input_active());
}

// The single frame_with call is essential: split over two frames, the key would simply be the
// later input and the test would say nothing about a tie.
TEST_F(UiInput, KeyAndClickInOneFrameEndInKeyboardMode) {
    frame_with({click(), key_down(SDLK_a)});
    EXPECT_FALSE(is_mouse_mode());
}

// Timeline of an axis pushed past 0.5: one press at once, the first repeat at 0.5 s, then one
// every 0.05 s. The checks at 0.49 s and 0.54 s sit just before a repeat is due, so the total of
// Up events runs 1, 1, 2, 2, 3.
TEST_F(UiInput, StickRepeatsAfterHalfASecondThenEvery50Ms) {
    frame_with({key_down(SDLK_a)});  // puts the focus on the target
    frame_with({axis(SDL_CONTROLLER_AXIS_LEFTY, -0.3f)});
    EXPECT_EQ(count(NavDirection::Up), 0) << "between 0.15 and 0.5 nothing happens";
    frame_with({axis(SDL_CONTROLLER_AXIS_LEFTY, -0.6f)});
    EXPECT_EQ(count(NavDirection::Up), 1);
    clock_ = 0.49;
    frame();
    EXPECT_EQ(count(NavDirection::Up), 1);
    clock_ = 0.5;
    frame();
    EXPECT_EQ(count(NavDirection::Up), 2);
    clock_ = 0.54;
    frame();
    EXPECT_EQ(count(NavDirection::Up), 2);
    clock_ = 0.55;
    frame();
    EXPECT_EQ(count(NavDirection::Up), 3);
    frame_with({axis(SDL_CONTROLLER_AXIS_LEFTY, -0.9f)});
    EXPECT_EQ(count(NavDirection::Up), 3) << "a held axis presses nothing new";
    frame_with({axis(SDL_CONTROLLER_AXIS_LEFTY, -0.1f)});
    // The next repeat would have been due at 0.6 s, so a repeat that was still running would show
    // by now.
    clock_ = 5.0;
    frame();
    EXPECT_EQ(count(NavDirection::Up), 3) << "inside 0.15 the repeat stops";
}

TEST_F(UiInput, BoundControllerButtonsBecomeMenuKeys) {
    MenuHooks hooks;
    // Answers yes for Back on button B and only when asked about player 0, so a lookup with the
    // wrong input number or player flag would produce no action.
    hooks.is_button_bound = [](int game_input, int b, int32_t, bool player0) {
        return player0 && game_input == static_cast<int>(MenuGameInput::Back) && b == SDL_CONTROLLER_BUTTON_B;
    };
    set_menu_hooks(hooks);
    frame_with({key_down(SDLK_a)});
    frame_with({button(SDL_CONTROLLER_BUTTON_B)});
    EXPECT_EQ(actions(), std::vector<MenuAction>{MenuAction::Back}) << "F15 reaches the element as Back";
    // The hook answers false for the D-pad, so the Left event cannot come from a binding.
    frame_with({button(SDL_CONTROLLER_BUTTON_B, false), button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)});
    EXPECT_EQ(count(NavDirection::Left), 1) << "the D-pad navigates without a binding";
}

TEST_F(UiInput, WithoutAHookPlayerOnesControllerProfileBindsTheMenuInputs) {
    const int profile =
        kilninput::add_input_profile("ui_test_pad", "UI test pad", kilninput::InputDevice::Controller, true);
    kilninput::set_player_profile_index(0, profile, kilninput::InputDevice::Controller);
    // Y is bound at index 1, so a lookup that stopped at index 0 would miss it.
    kilninput::set_input_binding(
        profile, kilninput::GameInput::BACK_MENU, 1,
        {static_cast<uint32_t>(kilninput::InputType::ControllerDigital), SDL_CONTROLLER_BUTTON_Y});
    frame_with({key_down(SDLK_a)});
    frame_with({button(SDL_CONTROLLER_BUTTON_Y)});
    EXPECT_EQ(actions(), std::vector<MenuAction>{MenuAction::Back}) << "bound in slot 1";
    frame_with({button(SDL_CONTROLLER_BUTTON_X)});
    EXPECT_EQ(actions().size(), 1u) << "an unbound button presses nothing";
}

TEST_F(UiInput, EscapeOpensTheConfigurationDuringAGameOnly) {
    bool started = false, shown = false;
    int opened = 0;
    MenuHooks hooks;
    // The lambdas capture by reference, so changing started and shown below alters the answers
    // without installing the hooks again.
    hooks.is_game_started = [&] { return started; };
    hooks.is_config_modal_shown = [&] { return shown; };
    hooks.open_config_modal = [&] { ++opened; };
    set_menu_hooks(hooks);
    frame_with({key_down(SDLK_a)});
    frame_with({key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(actions(), std::vector<MenuAction>{MenuAction::Toggle}) << "before a game it only reaches the UI";
    started = true;
    frame_with({key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(opened, 1);
    shown = true;
    frame_with({key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(opened, 1);
}

TEST_F(UiInput, F8TogglesTheDebuggerOnlyInDebugMode) {
    bool debug = false;
    MenuHooks hooks;
    hooks.debug_mode = [&] { return debug; };
    set_menu_hooks(hooks);
    // The same key is sent twice; what changes between the two frames is the answer of debug_mode.
    frame_with({key_down(SDLK_F8)});
    EXPECT_FALSE(ui_state()->rml_context->debugger().is_visible());
    debug = true;
    frame_with({key_down(SDLK_F8)});
    EXPECT_TRUE(ui_state()->rml_context->debugger().is_visible());
}

TEST_F(UiInput, MouseModeDropsTheFocusAndAKeyBringsItBack) {
    frame_with({key_down(SDLK_a)});
    EXPECT_EQ(ui_state()->rml_context->focus_element(), target_->get_base()) << "the autofocus element";
    frame_with({motion(500, 500)});
    // Requires that the target lost the focus but leaves open which element, if any, holds it now.
    EXPECT_NE(ui_state()->rml_context->focus_element(), target_->get_base());
    frame_with({key_down(SDLK_a)});
    EXPECT_EQ(ui_state()->rml_context->focus_element(), target_->get_base());
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

// The keyboard's focus on the autofocus element (Start Game, say) and a second focus stop below it (Exit):
// what the pointer did meanwhile must not move the next key's focus to Exit.
struct PointerCase {
    // Becomes the suffix of the test's name, so GoogleTest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<SDL_Event> meanwhile;
};

const PointerCase kPointerCases[] = {
    // The pointer crossed Exit and left the window: nothing is hovered where the user looks.
    {"CrossedAndLeft", {motion(50, 250), window_event(SDL_WINDOWEVENT_LEAVE)}},
    // Full screen: the window grew under a pointer that did not move, which now lies over Exit.
    {"WindowGrewUnderIt", {window_event(SDL_WINDOWEVENT_SIZE_CHANGED), motion(50, 250)}},
};

class PointerMeanwhile : public UiInput, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PointerMeanwhile, TheNextKeyActsOnTheFocusTheUserSaw) {
    context_.open();
    auto* exit = context_.create_element<RecordingElement>(context_.get_root_element(), events(EventType::Hover));
    exit->set_position(Position::Absolute);
    // With a height of 100 this covers y 200 to 300, clear of the 100 px target, so the pointer
    // position (50, 250) in the table falls inside it.
    exit->set_top(200, Unit::Px);
    exit->set_width(100, Unit::Px);
    exit->set_height(100, Unit::Px);
    exit->enable_focus();
    context_.close();
    frame_with({key_down(SDLK_a)});
    ASSERT_EQ(ui_state()->rml_context->focus_element(), target_->get_base());
    // The whole sequence is queued before one frame, so the pointer events are drained together
    // and the key comes in a later frame.
    for (const SDL_Event& e : GetParam().meanwhile) queue_event(e);
    frame();
    frame_with({key_down(SDLK_a)});
    EXPECT_EQ(ui_state()->rml_context->focus_element(), target_->get_base());
}

INSTANTIATE_TEST_SUITE_P(Table, PointerMeanwhile, ::testing::ValuesIn(kPointerCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Two numberings meet here: menu_action_from_key takes key identifiers, is_reserved_menu_key takes
// SDL scancodes. Lookups that find nothing return None instead of failing, as 90 and
// MenuAction::None show.
TEST(MenuActionTable, LooksUpByKeyAndByAction) {
    EXPECT_EQ(menu_action_from_key(72), MenuAction::Accept);
    EXPECT_EQ(menu_action_from_key(123), MenuAction::TabRight);
    EXPECT_EQ(menu_action_from_key(90), MenuAction::None);
    EXPECT_EQ(game_input_from_menu_action(MenuAction::Toggle), MenuGameInput::Toggle);
    EXPECT_EQ(game_input_from_menu_action(MenuAction::None), MenuGameInput::None);
    EXPECT_TRUE(is_reserved_menu_key(106));
    EXPECT_TRUE(is_reserved_menu_key(108));
    EXPECT_FALSE(is_reserved_menu_key(105));
}

}  // namespace
}  // namespace kilnui
