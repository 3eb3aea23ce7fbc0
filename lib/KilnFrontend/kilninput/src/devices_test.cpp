/*
 * Exercises polling, binding reads, the dead zone and rumble with virtual pads, a faked keyboard
 * and pushed SDL events. The usual path is to change a device, pump events or update the virtual
 * pads, call poll_input and then read through a binding. Mouse latches, modifiers and the
 * single-player pad list change only at a poll, whereas pad buttons and axes are read directly
 * from SDL. In the rumble tests each update_rumble call stands for one video interrupt.
 */
#include "kilninput/devices.hpp"

#include <gtest/gtest.h>

#include "kilninput/players.hpp"
#include "kilninput/testing/fixtures.hpp"

namespace kilninput {
namespace {

using testing::fake_devices;
using testing::VirtualPad;

constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }
constexpr InputField mouse(int32_t id) { return {+InputType::Mouse, id}; }
constexpr InputField button(int32_t id) { return {+InputType::ControllerDigital, id}; }
constexpr InputField axis(int32_t id) { return {+InputType::ControllerAnalog, id}; }

// Wraps the field in a one-element span, so each check covers a single binding.
bool pressed(InputField field, int player = 0) { return get_bindings_digital(player, {&field, 1}); }
float value(InputField field, int player = 0) { return get_bindings_analog(player, {&field, 1}); }

class DeviceState : public testing::InputTest {
protected:
    void push(SDL_Event event) {
        SDL_PushEvent(&event);
        pump();
    }
    // Press and release are both handled before any poll, and pushed events do not alter SDL's own
    // button state, so only the latch can make the click visible.
    void click(uint8_t which) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = which;
        push(event);
        event.type = SDL_MOUSEBUTTONUP;
        push(event);
    }
    void wheel(int32_t y, uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = direction;
        push(event);
    }
    // Makes the pads the current players in this order, through the assign-players flow.
    void assign(std::initializer_list<VirtualPad*> pads) {
        // Each pad joins by pressing A. Pumping after every press and release keeps the joins
        // apart, so the order of the list becomes the player order.
        start_player_assignment();
        for (VirtualPad* pad : pads) {
            pad->set_button(SDL_CONTROLLER_BUTTON_A, true);
            pump();
            pad->set_button(SDL_CONTROLLER_BUTTON_A, false);
            pump();
        }
        finish_player_assignment();
    }
};

TEST_F(DeviceState, AClickBetweenTwoPollsReadsAsPressedForOnePoll) {
    click(SDL_BUTTON_LEFT);
    poll_input();
    EXPECT_TRUE(pressed(mouse(1)));
    EXPECT_FALSE(pressed(mouse(3)));
    // The first poll took the latch, so a second one finds nothing.
    poll_input();
    EXPECT_FALSE(pressed(mouse(1)));
}

TEST_F(DeviceState, OneWheelNotchPressesItsPseudoButtonForExactlyOnePoll) {
    struct Case {
        const char* name;
        int32_t y;
        uint32_t direction;
        int32_t button;
    };
    // The second row scrolls by -2 and still gives one press, since a latch holds no count.
    const Case cases[] = {
        {"up", 1, SDL_MOUSEWHEEL_NORMAL, kMouseWheelUp},
        {"down", -2, SDL_MOUSEWHEEL_NORMAL, kMouseWheelDown},
        {"up on a flipped wheel reads down", 1, SDL_MOUSEWHEEL_FLIPPED, kMouseWheelDown},
    };
    for (const Case& c : cases) {
        wheel(c.y, c.direction);
        poll_input();
        EXPECT_TRUE(pressed(mouse(c.button))) << c.name;
        // The sum of the two wheel ids less the expected one is the opposite direction, which must
        // stay up.
        EXPECT_FALSE(pressed(mouse(kMouseWheelUp + kMouseWheelDown - c.button))) << c.name;
        poll_input();
        EXPECT_FALSE(pressed(mouse(c.button))) << c.name;
    }
}

TEST_F(DeviceState, ClicksAndMotionAreNotRecordedWhileAMenuTakesTheInputButStillReachIt) {
    ui.capturing = true;
    click(SDL_BUTTON_LEFT);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    push(motion);
    poll_input();
    EXPECT_FALSE(pressed(mouse(1)));
    // Starts from 1 so that a getter that wrote nothing would fail the checks for 0.
    double x = 1.0;
    double y = 1.0;
    get_mouse_delta(&x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(ui.event_types(), (std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEMOTION}));

    ui.capturing = false;
    // Two motions of (5, -3) add up to (10, -6). The one pushed during capture would have made it
    // (15, -9).
    push(motion);
    push(motion);
    get_mouse_delta(&x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, -6.0);
}

TEST_F(DeviceState, ReturnHeldWithAltNeverCountsForAKeyBinding) {
    fake_devices().keys[SDL_SCANCODE_RETURN] = 1;
    poll_input();
    EXPECT_TRUE(pressed(key(SDL_SCANCODE_RETURN)));
    // Each Alt key is tried alone, because either is enough to block Return.
    for (const uint16_t alt : {KMOD_LALT, KMOD_RALT}) {
        fake_devices().modifiers = alt;
        poll_input();
        EXPECT_FALSE(pressed(key(SDL_SCANCODE_RETURN))) << alt;
    }
    // The modifiers still hold the right Alt from the loop, so this also shows that Alt blocks
    // only Return.
    fake_devices().keys[SDL_SCANCODE_A] = 1;
    poll_input();
    EXPECT_TRUE(pressed(key(SDL_SCANCODE_A)));
    // Ids just outside the key array at both ends must read as up rather than index past it.
    EXPECT_FALSE(pressed(key(-1)));
    EXPECT_FALSE(pressed(key(SDL_NUM_SCANCODES)));
}

TEST_F(DeviceState, InSinglePlayerModeEveryPadDrivesPlayerOne) {
    set_single_player_mode(true);
    VirtualPad first;
    VirtualPad second;
    pump();
    second.set_button(SDL_CONTROLLER_BUTTON_B, true);
    first.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 8192);    // 0.25
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 24576);  // 0.75
    VirtualPad::update();
    // Needed even though pads are read directly: the poll fills the list that single-player reads
    // go through.
    poll_input();
    EXPECT_TRUE(pressed(button(SDL_CONTROLLER_BUTTON_B)));
    // Any player index gives the same answer in this mode.
    EXPECT_TRUE(pressed(button(SDL_CONTROLLER_BUTTON_B), 3));
    EXPECT_FALSE(pressed(button(SDL_CONTROLLER_BUTTON_A)));
    // The larger reading wins; a sum of the pads would give 1.0.
    EXPECT_FLOAT_EQ(value(axis(1)), 0.75f);
    EXPECT_FLOAT_EQ(value(axis(-1)), 0.0f);
}

TEST_F(DeviceState, TriggersReadInTheirOneDirection) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    // One poll is enough here, because it lists the pad and the axis itself is read afresh in each
    // row.
    poll_input();
    // The virtual pad's trigger spans the whole joystick range; SDL's controller layer maps it onto
    // 0..32767.
    struct Case {
        const char* name;
        int16_t raw;
        int32_t id;
        float expected;
    };
    // The mapping is (raw + 32768) / 2, rounded down: raw 1 gives 16384, exactly half, and raw -1
    // gives 16383, just under the pressed threshold.
    const Case cases[] = {
        {"released", -32768, 5, 0.0f},
        {"full", 32767, 5, 32767.0f / 32768.0f},
        {"negative id of a full trigger", 32767, -5, 0.0f},
        {"half (raw 1 maps to 16384) counts as pressed", 1, 5, 0.5f},
        {"just below half is not pressed", -1, 5, 16383.0f / 32768.0f},
    };
    for (const Case& c : cases) {
        pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.raw);
        VirtualPad::update();
        EXPECT_FLOAT_EQ(value(axis(c.id)), c.expected) << c.name;
        EXPECT_EQ(pressed(axis(c.id)), c.expected >= 0.5f) << c.name;
    }
    // The magnitude of INT32_MIN fits only in 64 bits; it must be rejected as out of range, as
    // must 7, one past the last axis.
    EXPECT_EQ(value(axis(INT32_MIN)), 0.0f);
    EXPECT_EQ(value(axis(7)), 0.0f);
}

TEST_F(DeviceState, AKeyboardPlayerReadsNoControllerAndEachPadOnlyItsPlayer) {
    VirtualPad first;
    VirtualPad second;
    pump();
    start_player_assignment();
    SDL_Event key_down{};
    key_down.type = SDL_KEYDOWN;
    key_down.key.keysym.scancode = SDL_SCANCODE_SPACE;
    // The key press joins first, so the keyboard is player 0 and the pads become players 1 and 2.
    SDL_PushEvent(&key_down);
    pump();
    for (VirtualPad* pad : {&first, &second}) {
        pad->set_button(SDL_CONTROLLER_BUTTON_A, true);
        pump();
        pad->set_button(SDL_CONTROLLER_BUTTON_A, false);
        pump();
    }
    finish_player_assignment();
    ASSERT_EQ(get_player_count(), 3);

    first.set_button(SDL_CONTROLLER_BUTTON_X, true);
    // Full negative travel on SDL axis 3 is id -4, and -32768 divides to exactly 1.0.
    second.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    VirtualPad::update();
    poll_input();
    EXPECT_FALSE(pressed(button(SDL_CONTROLLER_BUTTON_X), 0));
    EXPECT_EQ(value(axis(-4), 0), 0.0f);
    EXPECT_TRUE(pressed(button(SDL_CONTROLLER_BUTTON_X), 1));
    EXPECT_EQ(value(axis(-4), 1), 0.0f);
    EXPECT_FALSE(pressed(button(SDL_CONTROLLER_BUTTON_X), 2));
    EXPECT_EQ(value(axis(-4), 2), 1.0f);
    // No such player was assigned, so there is no pad to read.
    EXPECT_FALSE(pressed(button(SDL_CONTROLLER_BUTTON_X), 7));
}

TEST_F(DeviceState, DeadZone) {
    struct Case {
        const char* name;
        double deadzone;
        float in;
        float out;
    };
    const Case cases[] = {
        {"inside", 10, 0.05f, 0.0f},
        {"rescaled: (0.55 - 0.1) / 0.9", 10, 0.55f, 0.5f},
        {"full left stays full", 10, -1.0f, -1.0f},
        {"rescaled: (0.525 - 0.05) / 0.95", 5, 0.525f, 0.5f},
        {"whole travel lets nothing through", 100, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ui.deadzone = c.deadzone;
        float x = 2.0f;
        float y = 2.0f;
        // Passing the negated input as y checks in the same row that both directions are treated
        // alike. The starting value of 2 is outside the valid output, so a skipped write would
        // show.
        apply_joystick_deadzone(c.in, -c.in, &x, &y);
        EXPECT_NEAR(x, c.out, 1e-6) << c.name;
        EXPECT_NEAR(y, -c.out, 1e-6) << c.name;
    }
}

class Rumble : public DeviceState {
protected:
    // Returns the newest level sent to the high-frequency motor, or 0 if none was sent. The record
    // has its own mutex, which must be held while reading it.
    uint16_t last(VirtualPad& pad) {
        std::lock_guard lock(pad.rumble().mutex);
        return pad.rumble().high_frequency.empty() ? 0 : pad.rumble().high_frequency.back();
    }
};

TEST_F(Rumble, RampsUpInSixInterruptsAndFadesToNothingInTwentySeven) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    poll_input();
    set_rumble(0, true);
    // Five steps of 0.17 reach 0.85, which the smoothstep turns into about 0.94 of the full
    // amplitude.
    for (int i = 1; i <= 5; ++i) update_rumble();
    EXPECT_LT(devices_testing::rumble_strength(0), 1.0f);
    EXPECT_LT(last(pad), 65535);
    update_rumble();
    EXPECT_EQ(devices_testing::rumble_strength(0), 1.0f);
    EXPECT_EQ(last(pad), 65535);

    set_rumble(0, false);
    // From 1.0, n fading steps leave 1.125 * 0.92^n - 0.125. That is about 0.004 after 26 steps
    // and would be negative after 27, where it is clamped to 0.
    for (int i = 1; i <= 26; ++i) update_rumble();
    EXPECT_GT(devices_testing::rumble_strength(0), 0.0f);
    update_rumble();
    EXPECT_EQ(devices_testing::rumble_strength(0), 0.0f);
    EXPECT_EQ(last(pad), 0);
}

TEST_F(Rumble, AmplitudeFollowsTheStrengthOption) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    poll_input();
    set_rumble(0, true);
    ui.rumble_strength = 25;
    // Brings the strength to 1, so from here the amplitude depends on the option alone.
    for (int i = 0; i < 6; ++i) update_rumble();
    EXPECT_EQ(last(pad), 16383);  // 25 * 65535 / 100, truncated

    ui.rumble_strength = 0;
    update_rumble();
    EXPECT_EQ(last(pad), 0);

    // A hand-edited option outside 0..100 drives the motor to its ends, not to a wrapped value.
    ui.rumble_strength = 250;
    update_rumble();
    EXPECT_EQ(last(pad), 65535);
    ui.rumble_strength = -10;
    update_rumble();
    EXPECT_EQ(last(pad), 0);
}

TEST_F(Rumble, NothingWithoutTheStrengthOption) {
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    poll_input();
    ui.has_rumble = false;
    set_rumble(0, true);
    for (int i = 0; i < 10; ++i) update_rumble();
    EXPECT_EQ(pad.rumble().calls, 0);
    // The early return comes before the ramp, so the strength does not build up unseen.
    EXPECT_EQ(devices_testing::rumble_strength(0), 0.0f);
}

TEST_F(Rumble, APadThatRefusesIsNeverAskedAgain) {
    set_single_player_mode(true);
    VirtualPad refusing;
    // This pad has a motor that reports failure, while the next one offers no rumble at all.
    // Neither may keep the working pad from its full level.
    refusing.rumble().fail = true;
    VirtualPad::Options motorless;
    motorless.rumble = false;
    VirtualPad without_motor(motorless);
    VirtualPad working;
    pump();
    poll_input();
    set_rumble(0, true);
    for (int i = 0; i < 6; ++i) update_rumble();
    // Six updates but one call: the first failure is remembered in the pad's state.
    EXPECT_EQ(refusing.rumble().calls, 1);
    EXPECT_EQ(last(working), 65535);
}

TEST_F(Rumble, InMultiplayerEachPlayerRumblesOnlyItsOwnPad) {
    VirtualPad first;
    VirtualPad second;
    pump();
    assign({&first, &second});
    poll_input();
    set_rumble(1, true);
    for (int i = 0; i < 6; ++i) update_rumble();
    // Player 0 is still sent amplitude 0, but SDL does not pass an unchanged level on to the
    // driver, so the pad records no call.
    EXPECT_EQ(first.rumble().calls, 0);
    EXPECT_EQ(last(second), 65535);
    // Indexes on either side of the valid range must be ignored, since they would fall outside the
    // request array.
    set_rumble(-1, true);
    set_rumble(kMaxPlayerSlots, true);
}

}  // namespace
}  // namespace kilninput
