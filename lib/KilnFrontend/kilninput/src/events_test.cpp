/*
 * Tests event handling from the outside: synthetic SDL events and virtual pads go through SDL's
 * own queue, a pump processes them, and the results are read from the recording UI, the profiles,
 * the controller state or standard output. Since the pointer, the quit flag and the scan state are
 * settled per event or per pass, it matters whether events are pushed one at a time or together.
 * Table-driven tests reset what the previous case left behind before each push.
 */
#include "kilninput/events.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "kiln/game_start.hpp"
#include "kiln/start.hpp"
#include "kilninput/controls_file.hpp"
#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/players.hpp"
#include "kilninput/testing/fixtures.hpp"

namespace kilninput {
namespace {

using testing::VirtualPad;

// These build the expected bindings in the form a scan stores them: device type and id.
constexpr InputField mouse(int32_t id) { return {+InputType::Mouse, id}; }
constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }

// The event starts zeroed, so by default it is a first press without modifiers.
SDL_Event key_down(SDL_Scancode scancode, uint16_t modifiers = 0, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// push runs a pump after its one event, while push_all queues the whole list first, so that its
// events are handled in the same pass.
class SdlEvents : public testing::InputTest {
protected:
    void push(SDL_Event event) {
        // SDL copies the event into its queue, so the address of a local is enough.
        SDL_PushEvent(&event);
        pump();
    }
    void push_all(std::initializer_list<SDL_Event> events) {
        for (SDL_Event event : events) SDL_PushEvent(&event);
        pump();
    }
    SDL_Event mouse_button(uint8_t button) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = button;
        return event;
    }
    // The zeroed direction means a normal, unflipped wheel, so a positive y is a notch up.
    SDL_Event wheel(int32_t y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        return event;
    }
};

TEST_F(SdlEvents, KeyRepeatsReachTheUiOnlyWhileItCapturesInput) {
    push(key_down(SDL_SCANCODE_A, 0, true));
    EXPECT_TRUE(ui.events.empty());
    ui.capturing = true;
    push(key_down(SDL_SCANCODE_A, 0, true));
    // Exactly one event: the earlier repeat was dropped, not held back until the UI began
    // capturing.
    EXPECT_EQ(ui.event_types(), std::vector<uint32_t>{SDL_KEYDOWN});
}

// Alt+Return is kept from the UI because there Return would also activate something, while F11 is
// passed on. The repeated F11 returns before the toggle, hence zero toggles and nothing forwarded.
TEST_F(SdlEvents, WindowShortcuts) {
    struct Case {
        const char* name;
        SDL_Event event;
        int toggles;
        bool forwarded;
    };
    const Case cases[] = {
        {"F11 toggles and still reaches the UI", key_down(SDL_SCANCODE_F11), 1, true},
        {"left Alt+Return toggles and stops here", key_down(SDL_SCANCODE_RETURN, KMOD_LALT), 1, false},
        {"right Alt+Return toggles and stops here", key_down(SDL_SCANCODE_RETURN, KMOD_RALT), 1, false},
        {"plain Return reaches the UI", key_down(SDL_SCANCODE_RETURN), 0, true},
        {"a repeated F11 outside a menu does nothing", key_down(SDL_SCANCODE_F11, 0, true), 0, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the records are emptied to count only this case's
        // effects.
        ui.events.clear();
        ui.fullscreen_toggles = 0;
        push(c.event);
        EXPECT_EQ(ui.fullscreen_toggles, c.toggles) << c.name;
        EXPECT_EQ(ui.events.size(), c.forwarded ? 1u : 0u) << c.name;
    }
}

// Each case runs a whole scan: start, one event, then the check that the scan has ended and what
// the slot holds. The left click stores id 1, the value of SDL_BUTTON_LEFT, while wheel notches
// store their own ids.
TEST_F(SdlEvents, AKeyboardScanTakesKeysClicksAndWheelNotchesAndEscapeCancelsIt) {
    register_builtin_profiles();
    const int profile = get_sp_keyboard_profile_index();
    struct Case {
        const char* name;
        SDL_Event event;
        InputField bound;
    };
    const Case cases[] = {
        {"key", key_down(SDL_SCANCODE_G), key(SDL_SCANCODE_G)},
        {"left click", mouse_button(SDL_BUTTON_LEFT), mouse(1)},
        {"wheel up", wheel(1), mouse(kMouseWheelUp)},
        {"wheel down", wheel(-1), mouse(kMouseWheelDown)},
        {"Escape cancels", key_down(SDL_SCANCODE_ESCAPE), InputField{}},
    };
    for (const Case& c : cases) {
        // The slot is emptied first, or the wheel binding from the case before would still be
        // there when Escape is expected to leave nothing.
        set_input_binding(profile, GameInput::B, 1, {});
        start_binding_scan(0, GameInput::B, 1, InputDevice::Keyboard);
        push(c.event);
        EXPECT_FALSE(is_scanning_binding()) << c.name;
        EXPECT_EQ(get_input_binding(profile, GameInput::B, 1), c.bound) << c.name;
    }
    // The presses that bound something moved nothing in the menus, nor counted for the game.
    EXPECT_TRUE(ui.events.empty());
    // Polling would bring out a latched click; the scan took the click before it could be latched,
    // so the left button reads as not pressed.
    poll_input();
    const InputField left = mouse(1);
    EXPECT_FALSE(get_bindings_digital(0, {&left, 1}));
}

// The key is swallowed without being bound. The click is refused by the mouse scan because the
// wanted device is a controller, so it takes the ordinary path and the scan goes on.
TEST_F(SdlEvents, AControllerScanIgnoresKeysButEscape) {
    register_builtin_profiles();
    start_binding_scan(0, GameInput::A, 0, InputDevice::Controller);
    push(key_down(SDL_SCANCODE_G));
    EXPECT_TRUE(is_scanning_binding());
    push(mouse_button(SDL_BUTTON_LEFT));
    EXPECT_TRUE(is_scanning_binding());
    push(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_scanning_binding());
    // Cancelling writes no binding.
    EXPECT_EQ(get_input_binding(get_sp_controller_profile_index(), GameInput::A, 0), InputField{});
}

// Plugs in the same kind of pad twice. The first time must append one profile filled with
// defaults; the second must find it again by its device key.
TEST_F(SdlEvents, ANewPadInMultiplayerGetsItsOwnProfileWithControllerDefaultsOnce) {
    register_builtin_profiles();
    const int before = get_profile_count();
    ControllerGuid guid;
    {
        VirtualPad pad;
        pump();
        SDL_GameController* controller = get_controller_by_instance(pad.instance_id());
        ASSERT_NE(controller, nullptr);
        guid = get_controller_guid(controller);
        const int profile = get_controller_profile_index(controller);
        // Profiles are appended, so the new index equals the count taken before.
        ASSERT_EQ(profile, before);
        EXPECT_EQ(get_profile_name(profile), "Controller");
        EXPECT_EQ(find_input_profile(make_device_key(guid)), profile);
        EXPECT_EQ(get_input_binding(profile, GameInput::START, 0),
                  get_default_mapping(InputDevice::Controller, GameInput::START)[0]);
        EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), std::vector<int>{});
        // Stands for a user's edit: applying the defaults a second time would bring START back and
        // fail the last check.
        set_input_binding(profile, GameInput::START, 0, {});
    }
    // The first pad's scope has ended, so this pass handles its removal before the second pad
    // appears.
    pump();
    VirtualPad again;
    pump();
    EXPECT_EQ(get_profile_count(), before + 1);
    const int profile = get_controller_profile_index(get_controller_by_instance(again.instance_id()));
    EXPECT_EQ(profile, before);
    // Plugging in again kept what the user changed.
    EXPECT_EQ(get_input_binding(profile, GameInput::START, 0), InputField{});
}

TEST_F(SdlEvents, PadsPluggedInDuringSinglePlayerGetProfilesWhenItEnds) {
    register_builtin_profiles();
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    SDL_GameController* controller = get_controller_by_instance(pad.instance_id());
    // In single player the pad is only noted as waiting, so it has no profile yet.
    EXPECT_EQ(get_controller_profile_index(controller), -1);
    const int before = get_profile_count();
    // Leaving single player must give the waiting pad its profile; the index and the count
    // together show that exactly one was appended.
    set_single_player_mode(false);
    EXPECT_EQ(get_controller_profile_index(controller), before);
    EXPECT_EQ(get_profile_count(), before + 1);
}

// Single player mode keeps profile creation out of this test, which is only about the lookup by
// instance ID.
TEST_F(SdlEvents, RemovedPadsLeaveTheMap) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    const int32_t id = pad.instance_id();
    EXPECT_NE(get_controller_by_instance(id), nullptr);
    pad.detach();
    pump();
    EXPECT_EQ(get_controller_by_instance(id), nullptr);
}

TEST_F(SdlEvents, HotPlugIsReportedOnStandardOutput) {
    set_single_player_mode(true);
    VirtualPad pad;
    ::testing::internal::CaptureStdout();
    handle_events();
    pad.detach();
    handle_events();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string id = std::to_string(pad.instance_id());
    // Only the label of the path is checked, since a virtual pad may have none. The added line is
    // likewise matched without its number, which is a device index rather than the instance ID.
    EXPECT_NE(out.find("  Instance ID: " + id + "\n  Path: "), std::string::npos) << out;
    EXPECT_NE(out.find("Controller removed: " + id + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Controller added: "), std::string::npos) << out;
}

// Covers both answers to a quit: with a game running it opens the prompt and switches to mouse
// input, and without one it sets the exit flag.
TEST_F(SdlEvents, QuitBeforeAGameStopsThePumpAndWithAGameAsksFirst) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    kiln::start_game("game", "");
    push(quit);
    EXPECT_EQ(ui.quit_prompts, 1);
    EXPECT_EQ(ui.mouse_switches, 1);
    EXPECT_FALSE(kiln::exit_flag.load());

    kiln::game_start_testing::reset();
    ui.events.clear();
    SDL_Event after = key_down(SDL_SCANCODE_G);
    // Both events are queued before the pump, so the key is still waiting when the quit ends the
    // loop and must not reach the UI.
    push_all({quit, after});
    EXPECT_TRUE(kiln::exit_flag.load());
    EXPECT_TRUE(ui.events.empty());
    // Once quitting, later passes read nothing more.
    push(after);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(SdlEvents, DroppedFilesGoToTheUiTogether) {
    SDL_Event begin{};
    begin.type = SDL_DROPBEGIN;
    SDL_Event complete{};
    complete.type = SDL_DROPCOMPLETE;
    SDL_Event file{};
    file.type = SDL_DROPFILE;
    // The handler releases the string with SDL_free, so it must come from SDL's allocator.
    file.drop.file = SDL_strdup("/tmp/pack one.zip");
    // Copying the event copies the pointer too; without its own string the second event would free
    // the first one's again.
    SDL_Event second = file;
    // The escaped bytes are the UTF-8 form of é, which checks that paths are read as UTF-8.
    second.drop.file = SDL_strdup("/tmp/m\xc3\xa9ta.kmd");
    push_all({begin, file, second, complete});
    EXPECT_EQ(ui.dropped,
              (std::list<std::filesystem::path>{"/tmp/pack one.zip", std::filesystem::u8path("/tmp/méta.kmd")}));
}

TEST_F(SdlEvents, TheModMenuIsRefreshedOnceWhenTheGameHasStarted) {
    pump();
    EXPECT_EQ(ui.mod_menu_updates, 0);
    kiln::start_game("game", "");
    pump();
    // The second pass shows that the update is queued once per start and not on every pass.
    pump();
    EXPECT_EQ(ui.mod_menu_updates, 1);
}

TEST_F(SdlEvents, ButtonReleasesAlwaysReachTheUiOtherEventsNotWhilePlayersAreAwaited) {
    start_player_assignment();
    SDL_Event up{};
    up.type = SDL_CONTROLLERBUTTONUP;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // All three are handled while assignment blocks input: the motion and the key are dropped, and
    // only the release gets through.
    push_all({up, motion, key_down(SDL_SCANCODE_UP)});
    EXPECT_EQ(ui.event_types(), std::vector<uint32_t>{SDL_CONTROLLERBUTTONUP});
}

// The three kinds of answer a game can give; 0 stands for any value other than 1 and 2.
int wants_relative() { return 1; }
int hides_pointer() { return 2; }
int no_preference() { return 0; }

// In the first case the callback asks for relative mode but is not consulted, because no game is
// running. In the aiming case the answer is 0, and the sensitivity of 50 alone hides the pointer.
TEST_F(SdlEvents, ThePointerFollowsTheUiUnlessTheRunningGameWantsTheMouse) {
    struct Case {
        const char* name;
        bool game_running;
        int (*callback)();
        bool mouse_sensitivity;
        bool ui_wants_pointer;
        bool shown;
    };
    const Case cases[] = {
        {"menu pointer before a game", false, wants_relative, false, true, true},
        {"game wants relative input", true, wants_relative, false, true, false},
        {"game hides the pointer", true, hides_pointer, false, true, false},
        {"no preference: the UI decides", true, no_preference, false, true, true},
        {"mouse aiming hides it", true, no_preference, true, true, false},
        {"no pointer wanted", true, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        kiln::game_start_testing::reset();
        if (c.game_running) kiln::start_game("game", "");
        set_mouse_mode_callback(c.callback);
        ui.has_mouse = c.mouse_sensitivity;
        ui.mouse_sensitivity = c.mouse_sensitivity ? 50.0 : 0.0;
        ui.mouse_mode = c.ui_wants_pointer;
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        // The pointer is updated only after a handled event, so a motion event is needed to apply
        // the settings.
        push(motion);
        // SDL_QUERY reads the pointer's state without changing it.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown ? SDL_ENABLE : SDL_DISABLE) << c.name;
    }
}

TEST_F(SdlEvents, SensorReadingsReachTheControllersMotionInDegreesAndGravities) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    SDL_Event accel{};
    accel.type = SDL_CONTROLLERSENSORUPDATE;
    accel.csensor.which = pad.instance_id();
    accel.csensor.sensor = SDL_SENSOR_ACCEL;
    accel.csensor.data[1] = 9.80665f;
    // The copy keeps the type and the pad; all three data values are overwritten below.
    SDL_Event gyro = accel;
    gyro.csensor.sensor = SDL_SENSOR_GYRO;
    gyro.csensor.data[0] = 0.5f;  // rad/s of pitch
    gyro.csensor.data[1] = 0.0f;
    gyro.csensor.data[2] = 1.0f / 57.29578f;  // one degree per second of roll
    // Without an accelerometer reading yet, the orientation follows the gyro alone.
    push(gyro);
    // A reference, so the checks after later pushes see the updated state.
    const ControllerState& state = get_controller_state(pad.instance_id());
    // The first reading's interval runs from 0: the event's own timestamp.
    const float seconds = static_cast<float>(state.gyro_timestamp) * 0.001f;
    // No calibration has happened yet, so no offset is subtracted: 0.5 rad/s reads as about 28.65
    // degrees per second.
    EXPECT_FLOAT_EQ(state.motion.gyro().x, 0.5f * 57.29578f);
    // The w of a unit quaternion is the cosine of half the angle turned; min keeps a rounding
    // error above 1 from making acos return NaN.
    const float turned = 2.0f * std::acos(std::min(1.0f, state.motion.orientation().q.w)) * 57.29578f;
    // Pitch and roll combine to hypot(28.65, 1), about 28.67 degrees per second. The tolerance
    // grows with the interval, as the rounding error does.
    EXPECT_NEAR(turned, std::hypot(0.5f * 57.29578f, 1.0f) * seconds, 0.05f + 1e-3f * seconds);
    poll_input();
    EXPECT_FLOAT_EQ(state.latched_gyro_delta[0], 0.5f * 57.29578f);

    push(accel);
    EXPECT_FLOAT_EQ(state.accel[1], 1.0f);
    EXPECT_EQ(state.accel[0], 0.0f);
}

}  // namespace
}  // namespace kilninput
