/*
 * Feeds button, axis and key input through the SDL event queue and checks the player tables and
 * the binding scans it drives. Each input takes effect when the fixture pumps, so a test sends,
 * pumps and then asserts. The assignment tests open a round with start_player_assignment and end
 * it by finishing, cancelling or pressing Escape; the scan tests arm start_binding_scan and then
 * look at the profile registry for the stored field. What the menus get to see is recorded in the
 * fixture's ui object.
 */
#include "kilninput/players.hpp"

#include <gtest/gtest.h>

#include "kilninput/devices.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/testing/fixtures.hpp"

namespace kilninput {
namespace {

using testing::VirtualPad;

// The unary plus turns the enum into the number that InputField stores.
constexpr InputField button(int32_t id) { return {+InputType::ControllerDigital, id}; }
constexpr InputField axis(int32_t id) { return {+InputType::ControllerAnalog, id}; }

// The built-in profiles are registered after the base SetUp, so player 0 has a controller and a
// keyboard profile, both with empty bindings, before a test begins.
class Players : public testing::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        register_builtin_profiles();
    }
    // Pumps once with the button down and once with it up, so press and release are handled in
    // separate passes.
    void press(VirtualPad& pad, SDL_GameControllerButton which) {
        pad.set_button(which, true);
        pump();
        pad.set_button(which, false);
        pump();
    }
    void move(VirtualPad& pad, SDL_GameControllerAxis which, int16_t value) {
        pad.set_axis(which, value);
        pump();
    }
    // Sends only a key-down with its scancode; no key-up follows, and the other fields stay zero.
    void key(SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
        pump();
    }
    SDL_GameController* controller_of(const VirtualPad& pad) { return get_controller_by_instance(pad.instance_id()); }
};

TEST_F(Players, ASecondPressOfTheSamePadOnlyRestampsIt) {
    VirtualPad pad;
    pump();
    start_player_assignment();
    press(pad, SDL_CONTROLLER_BUTTON_A);
    const uint64_t first = get_player_slot(0, true)->assigned_at;
    press(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(is_player_assigned(0, true));
    EXPECT_FALSE(is_player_assigned(1, true));
    // The comparison is strict, so the stamp has to advance between the two presses.
    EXPECT_GT(get_player_slot(0, true)->assigned_at, first);
    EXPECT_TRUE(is_next_player_to_assign(1));
}

// The keyboard and the pads share one sequence of ports. Space takes port 0, pad a port 1 and pad
// b port 2. The later K adds no fourth player, because a key press does not assign the keyboard
// twice.
TEST_F(Players, PlayersGetPortsInTheOrderTheyPressed) {
    VirtualPad a;
    VirtualPad b;
    pump();
    start_player_assignment();
    EXPECT_TRUE(needs_more_players());
    key(SDL_SCANCODE_UP);  // arrows never assign the keyboard
    EXPECT_FALSE(is_keyboard_assigned());
    key(SDL_SCANCODE_SPACE);
    press(a, SDL_CONTROLLER_BUTTON_A);
    press(b, SDL_CONTROLLER_BUTTON_Y);
    key(SDL_SCANCODE_K);
    EXPECT_FALSE(needs_more_players());
    finish_player_assignment();

    EXPECT_EQ(get_player_count(), 3);
    EXPECT_EQ(get_player_device_kind(0, false), InputDevice::Keyboard);
    EXPECT_EQ(get_player_slot(1, false)->controller, controller_of(a));
    EXPECT_EQ(get_player_slot(2, false)->controller, controller_of(b));
    EXPECT_EQ(get_player_device_kind(3, false), InputDevice::None);
    // After a multiplayer assignment player 0 reads a keyboard profile of their own, no longer
    // "keyboard_sp".
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), find_input_profile("keyboard_mp_player_0"));
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), get_controller_profile_index(controller_of(a)));
    EXPECT_GE(get_player_profile_index(2, InputDevice::Controller), 0);
}

// The first round is finished with one player, the second is left with Escape and the third is
// cancelled. Only the finished round may change the player count, while finishing and cancelling
// each cause one rerender.
TEST_F(Players, EscapeLeavesTheFlowWithoutApplyingAndFinishOrCancelRefreshTheModalOnce) {
    start_player_assignment();
    assign_keyboard_player();
    finish_player_assignment();
    key(SDL_SCANCODE_G);
    EXPECT_EQ(ui.modal_closes, 1);
    EXPECT_EQ(ui.rerenders, 1);
    key(SDL_SCANCODE_G);
    EXPECT_EQ(ui.modal_closes, 1);

    start_player_assignment();
    assign_keyboard_player();
    assign_keyboard_player();
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(is_assigning_players());
    // The two players of the abandoned round are dropped and the one from the finished round
    // remains.
    EXPECT_EQ(get_player_count(), 1);
    key(SDL_SCANCODE_G);
    EXPECT_EQ(ui.rerenders, 1);

    start_player_assignment();
    cancel_player_assignment();
    key(SDL_SCANCODE_G);
    EXPECT_EQ(ui.rerenders, 2);
    EXPECT_EQ(get_player_count(), 1);
}

TEST_F(Players, TheTablesHoldAtMost128Players) {
    start_player_assignment();
    // Unlike a key press, each direct call adds another player, until slots 0 to 127 are taken;
    // the 129th call has no slot left.
    for (int i = 0; i < 129; ++i) assign_keyboard_player();
    EXPECT_TRUE(is_player_assigned(127, true));
    EXPECT_FALSE(is_player_assigned(128, true));
    // Lookups outside the table answer with null, 0 or None instead of reading past its ends.
    EXPECT_EQ(get_player_slot(128, true), nullptr);
    EXPECT_EQ(get_player_assign_age(128), 0u);
    EXPECT_EQ(get_player_device_kind(-1, true), InputDevice::None);
}

TEST_F(Players, AMenuScanTakesFaceButtonsButNotTheDpadOrSticks) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    const int profile = get_sp_controller_profile_index();
    start_binding_scan(0, GameInput::ACCEPT_MENU, 0, InputDevice::Controller);
    // Neither the D-pad nor a stick at full travel ends the scan, so the X press below is the
    // first input it accepts.
    press(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
    move(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_TRUE(is_scanning_binding());
    press(pad, SDL_CONTROLLER_BUTTON_X);
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_input_binding(profile, GameInput::ACCEPT_MENU, 0), button(SDL_CONTROLLER_BUTTON_X));
}

TEST_F(Players, AnAxisBindsPastHalfItsTravelAndTellsTheUi) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    const int profile = get_sp_controller_profile_index();
    struct Case {
        const char* name;
        int16_t raw;
        InputField bound;
    };
    // An axis field holds the axis number plus one, with the sign giving the direction. RIGHTX is
    // 2, so right is 3 and left is -3; without the added one, axis 0 would have no sign. The raw
    // value 19661 of 32767 is 0.6 of the travel.
    const Case cases[] = {
        {"0.6 right", 19661, axis(SDL_CONTROLLER_AXIS_RIGHTX + 1)},
        {"0.6 left", -19661, axis(-(SDL_CONTROLLER_AXIS_RIGHTX + 1))},
    };
    for (const Case& c : cases) {
        // Centred before the scan is armed, since the previous case leaves the stick deflected
        // past the binding point.
        move(pad, SDL_CONTROLLER_AXIS_RIGHTX, 0);
        start_binding_scan(0, GameInput::C_RIGHT, 1, InputDevice::Controller);
        ui.events.clear();
        // 19661 * 2 / 3 is 13107, or 0.4 of the travel, which is below half.
        move(pad, SDL_CONTROLLER_AXIS_RIGHTX, static_cast<int16_t>(c.raw * 2 / 3));  // 0.4 does not bind
        EXPECT_TRUE(is_scanning_binding()) << c.name;
        move(pad, SDL_CONTROLLER_AXIS_RIGHTX, c.raw);
        EXPECT_FALSE(is_scanning_binding()) << c.name;
        EXPECT_EQ(get_input_binding(profile, GameInput::C_RIGHT, 1), c.bound) << c.name;
        // The UI gets exactly one event for the whole scan and none of the stick's motion. This is
        // an ASSERT because the next line reads the first element.
        ASSERT_EQ(ui.event_types(), std::vector<uint32_t>{SDL_USEREVENT}) << c.name;
        // The event carries the plain axis number 2, not the signed field id 3 or -3.
        EXPECT_EQ(ui.events[0].user.code, SDL_CONTROLLER_AXIS_RIGHTX) << c.name;
    }
}

TEST_F(Players, TheMenuButtonEndsAControllerScanWithoutBinding) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    const int profile = get_sp_controller_profile_index();
    // Built-in profiles start without bindings, so the menu button has to be bound before the scan
    // can recognise it.
    set_input_binding(profile, GameInput::TOGGLE_MENU, 1, button(SDL_CONTROLLER_BUTTON_GUIDE));
    start_binding_scan(0, GameInput::A, 0, InputDevice::Controller);
    press(pad, SDL_CONTROLLER_BUTTON_GUIDE);
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_input_binding(profile, GameInput::A, 0), InputField{});
}

TEST_F(Players, InMultiplayerAScanListensOnlyToThePlayersOwnPad) {
    VirtualPad first;
    VirtualPad second;
    pump();
    start_player_assignment();
    press(first, SDL_CONTROLLER_BUTTON_A);
    press(second, SDL_CONTROLLER_BUTTON_A);
    finish_player_assignment();
    pump();
    const int profile = get_player_profile_index(1, InputDevice::Controller);
    // With -1 the binding would be dropped and the last check would only read the shared empty
    // field.
    ASSERT_GE(profile, 0);
    start_binding_scan(1, GameInput::L, 1, InputDevice::Controller);
    press(first, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_TRUE(is_scanning_binding());
    press(second, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_input_binding(profile, GameInput::L, 1), button(SDL_CONTROLLER_BUTTON_LEFTSTICK));
}

// Player 5 was never assigned and has profile -1. The key still ends the scan, but
// set_input_binding ignores that index, so no profile is added or changed.
TEST_F(Players, AScanForAPlayerWithoutAProfileStoresNothing) {
    set_single_player_mode(true);
    const int before = get_profile_count();
    start_binding_scan(5, GameInput::A, 0, InputDevice::Keyboard);
    key(SDL_SCANCODE_G);
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_profile_count(), before);
    for (int p = 0; p < before; ++p) EXPECT_EQ(get_input_binding(p, GameInput::A, 0), InputField{}) << p;
}

TEST_F(Players, TheEventsOfAFinishedScanStayOutOfTheMenusUntilThePassEnds) {
    start_binding_scan(0, GameInput::A, 0, InputDevice::Keyboard);
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.scancode = SDL_SCANCODE_G;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // Both events are queued before one pump and so belong to the same pass. The key ends the
    // scan, and the mouse motion behind it is held back as well; the same motion in the next pass
    // gets through.
    SDL_PushEvent(&down);
    SDL_PushEvent(&motion);
    pump();
    EXPECT_TRUE(ui.events.empty());
    EXPECT_FALSE(is_scan_finished());
    SDL_PushEvent(&motion);
    pump();
    EXPECT_EQ(ui.event_types(), std::vector<uint32_t>{SDL_MOUSEMOTION});
}

}  // namespace
}  // namespace kilninput
