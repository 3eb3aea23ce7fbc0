/*
 * Checks what get_n64_input reports for given bindings: button bits, stick range, dead zone, menu
 * capture and the choice of profile for a port. The fixture registers the built-in profiles, and
 * the tests then bind inputs, press fake keys or move a virtual pad, and read through one helper
 * that polls before it asks for the pad. The tests for numbered players and for the runtime
 * differ: the first adds profiles of its own, and the second goes through quasar's controller read
 * instead of the helper.
 */
#include "kilninput/pad.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kilninput/devices.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/testing/fixtures.hpp"
#include "quasar/audio_input.hpp"

namespace kilninput {
namespace {

using testing::fake_devices;
using testing::VirtualPad;

constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }
// The id is the SDL axis number plus one, and its sign gives the direction: 1 is the positive half
// of axis 0, -2 the negative half of axis 1. Counting from one leaves axis 0 a negative half as
// well.
constexpr InputField axis(int32_t id) { return {+InputType::ControllerAnalog, id}; }

class PadFromBindings : public testing::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The indexes are asked for only after registration, so that they name the profiles this
        // test run has.
        register_builtin_profiles();
        keyboard = get_sp_keyboard_profile_index();
        controller = get_sp_controller_profile_index();
    }
    PadState read(int player = 0) {
        poll_input();
        // Starts from values a read cannot return: the button table has no bits 6 and 7, and the
        // stick is clamped to 1. An output that get_n64_input failed to write would therefore show
        // up in the test.
        PadState pad{0xFFFF, 9.0f, 9.0f};
        EXPECT_TRUE(get_n64_input(player, &pad.buttons, &pad.x, &pad.y));
        return pad;
    }
    // The key stays down for all later reads until a test writes 0 back to its entry.
    void hold(SDL_Scancode scancode) { fake_devices().keys[scancode] = 1; }

    int keyboard = -1;
    int controller = -1;
};

TEST_F(PadFromBindings, EachButtonInputDrivesItsOwnBitAndTheMenuInputsNone) {
    set_single_player_mode(true);
    struct Case {
        GameInput input;
        uint16_t bit;
    };
    // The masks are spelled out as numbers instead of taken from pad_bits, so a changed constant
    // fails here. The three menu inputs expect 0 because they have no entry in the pad's button
    // table.
    const Case cases[] = {
        {GameInput::A, 0x8000},         {GameInput::B, 0x4000},          {GameInput::Z, 0x2000},
        {GameInput::START, 0x1000},     {GameInput::DPAD_UP, 0x0800},    {GameInput::DPAD_DOWN, 0x0400},
        {GameInput::DPAD_LEFT, 0x0200}, {GameInput::DPAD_RIGHT, 0x0100}, {GameInput::L, 0x0020},
        {GameInput::R, 0x0010},         {GameInput::C_UP, 0x0008},       {GameInput::C_DOWN, 0x0004},
        {GameInput::C_LEFT, 0x0002},    {GameInput::C_RIGHT, 0x0001},    {GameInput::TOGGLE_MENU, 0},
        {GameInput::ACCEPT_MENU, 0},    {GameInput::TAB_RIGHT_MENU, 0},
    };
    hold(SDL_SCANCODE_G);
    for (const Case& c : cases) {
        // Binds slot 1, which shows that the second slot counts even when the test put nothing in
        // the first.
        set_input_binding(keyboard, c.input, 1, key(SDL_SCANCODE_G));
        EXPECT_EQ(read().buttons, c.bit) << get_input_name(c.input);
        // Without this the held key would keep driving the earlier inputs too: the case for B
        // would read 0xC000 instead of 0x4000.
        clear_input_bindings(keyboard, c.input);
    }
}

TEST_F(PadFromBindings, EverythingHeldSetsEveryButtonBitButSixAndSeven) {
    set_single_player_mode(true);
    hold(SDL_SCANCODE_G);
    // Puts a keyboard key into the controller profile: the type stored in the binding picks the
    // device that is read, not the kind of profile. The loop also binds the stick and menu inputs,
    // which must add no bits.
    for (uint32_t i = 0; i < kGameInputCount; ++i)
        set_input_binding(controller, static_cast<GameInput>(i), 0, key(SDL_SCANCODE_G));
    EXPECT_EQ(read().buttons, 0xFF3F);
}

TEST_F(PadFromBindings, NeutralWhileAMenuTakesTheInput) {
    set_single_player_mode(true);
    hold(SDL_SCANCODE_W);
    hold(SDL_SCANCODE_SPACE);
    set_input_binding(keyboard, GameInput::Y_AXIS_POS, 0, key(SDL_SCANCODE_W));
    set_input_binding(keyboard, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    // Both keys are held and bound, so only the capture can make the pad neutral. As read() starts
    // from 0xFFFF and 9.0, the zeros below also prove that the outputs are written while input is
    // disabled.
    ui.capturing = true;
    const PadState pad = read();
    EXPECT_EQ(pad.buttons, 0);
    EXPECT_EQ(pad.x, 0.0f);
    EXPECT_EQ(pad.y, 0.0f);
}

// Return on the quit prompt's Cancel is also Start: held as the prompt closes, it must not reach the
// game as a press. Other buttons pressed after the menu count at once; a held-over one once it is
// pressed again.
TEST_F(PadFromBindings, AButtonHeldAsAMenuClosesCountsOnlyOnceReleased) {
    set_single_player_mode(true);
    set_input_binding(keyboard, GameInput::START, 0, key(SDL_SCANCODE_RETURN));
    set_input_binding(keyboard, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    hold(SDL_SCANCODE_RETURN);
    EXPECT_EQ(read().buttons, pad_bits::kStart) << "no menu shown: the key reaches the game";
    ui.capturing = true;
    // This read is needed: it is where the port records that a menu had the input. The next read
    // with the menu gone then takes the buttons still down, here Start, as held over.
    EXPECT_EQ(read().buttons, 0);
    ui.capturing = false;
    EXPECT_EQ(read().buttons, 0) << "still held from the menu";
    hold(SDL_SCANCODE_SPACE);
    EXPECT_EQ(read().buttons, pad_bits::kA) << "pressed after the menu";
    // The read after this finds Start up and drops it from the held-over set, which only ever
    // shrinks between menus. That is why the second press below gets through.
    fake_devices().keys[SDL_SCANCODE_RETURN] = 0;
    EXPECT_EQ(read().buttons, pad_bits::kA);
    hold(SDL_SCANCODE_RETURN);
    EXPECT_EQ(read().buttons, pad_bits::kA | pad_bits::kStart) << "released, then pressed again";
}

TEST_F(PadFromBindings, KeysMoveTheStickFullyWithoutDeadZone) {
    set_single_player_mode(true);
    ui.deadzone = 50;
    hold(SDL_SCANCODE_W);
    set_input_binding(keyboard, GameInput::Y_AXIS_POS, 0, key(SDL_SCANCODE_W));
    EXPECT_EQ(read().y, 1.0f);
    // With the same key in both slots the axis must still read exactly 1.0; get_n64_input clamps
    // each axis to the range -1 to 1 after adding its parts.
    set_input_binding(keyboard, GameInput::Y_AXIS_POS, 1, key(SDL_SCANCODE_W));
    EXPECT_EQ(read().y, 1.0f);
    // Opposite directions cancel, since an axis is its positive input minus its negative one: 1 -
    // 1 = 0.
    hold(SDL_SCANCODE_A);
    hold(SDL_SCANCODE_D);
    set_input_binding(keyboard, GameInput::X_AXIS_NEG, 0, key(SDL_SCANCODE_A));
    set_input_binding(keyboard, GameInput::X_AXIS_POS, 0, key(SDL_SCANCODE_D));
    EXPECT_EQ(read().x, 0.0f);
}

TEST_F(PadFromBindings, TheControllerStickHasTheDeadZoneAndKeysAddToIt) {
    set_single_player_mode(true);
    // The setting is a percentage: 5 makes a dead zone of 0.05, the figure used in the second
    // case.
    ui.deadzone = 5;
    VirtualPad pad;
    pump();
    set_input_binding(controller, GameInput::X_AXIS_POS, 0, axis(1));
    // SDL reports stick up as negative, so the negative half of axis 1 is what drives positive y.
    set_input_binding(controller, GameInput::Y_AXIS_POS, 0, axis(-2));
    struct Case {
        const char* name;
        int16_t raw_x;
        float x;
    };
    const Case cases[] = {
        {"0.04 is inside", 1311, 0.0f},
        {"0.525 becomes 0.5: (0.525 - 0.05) / 0.95", 17203, 0.5f},
    };
    for (const Case& c : cases) {
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw_x);
        // Negated so that the stick moves up as far as it moves right, and one expected value
        // serves both axes.
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, static_cast<int16_t>(-c.raw_x));
        VirtualPad::update();
        const PadState state = read();
        EXPECT_NEAR(state.x, c.x, 1e-4) << c.name;
        EXPECT_NEAR(state.y, c.x, 1e-4) << c.name;  // stick up is positive y
    }
    // The stick still rests at 0.5 from the last case; the key adds 1.0 and the sum of 1.5 is
    // clamped to 1.0.
    hold(SDL_SCANCODE_D);
    set_input_binding(keyboard, GameInput::X_AXIS_POS, 0, key(SDL_SCANCODE_D));
    EXPECT_EQ(read().x, 1.0f);
}

TEST_F(PadFromBindings, APlayerWithOneProfileReadsOnlyThatOne) {
    // Both keys stay down for all three reads, so a player reading the other's profile would show
    // the wrong bit.
    hold(SDL_SCANCODE_SPACE);
    hold(SDL_SCANCODE_B);
    const int pad_profile = add_input_profile("pad", "Pad", InputDevice::Controller, true);
    const int key_profile = add_input_profile("keys", "Keys", InputDevice::Keyboard, true);
    set_input_binding(pad_profile, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    set_input_binding(key_profile, GameInput::B, 0, key(SDL_SCANCODE_B));
    set_player_profile_index(2, pad_profile, InputDevice::Controller);
    set_player_profile_index(3, key_profile, InputDevice::Keyboard);
    EXPECT_EQ(read(2).buttons, pad_bits::kA);
    EXPECT_EQ(read(3).buttons, pad_bits::kB);
    // Player 4 was given no profile here and reads no buttons.
    EXPECT_EQ(read(4).buttons, 0);
}

TEST_F(PadFromBindings, SinglePlayerReadsTheBuiltInProfilesWhateverThePort) {
    set_single_player_mode(true);
    hold(SDL_SCANCODE_SPACE);
    set_input_binding(keyboard, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    // Ports outside the valid range, such as -5, must work too: the held-over step passes their
    // buttons through before it would index its array by port.
    for (const int port : {0, 1, 3, 200, -5}) EXPECT_EQ(read(port).buttons, pad_bits::kA) << port;
}

TEST_F(PadFromBindings, TheRuntimesControllerReadShowsAPadsButtonsAndGatedStick) {
    set_single_player_mode(true);
    ui.deadzone = 0;
    VirtualPad pad;
    pump();
    set_input_binding(controller, GameInput::A, 0, {+InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_A});
    set_input_binding(controller, GameInput::X_AXIS_POS, 0, axis(1));
    set_input_binding(controller, GameInput::Y_AXIS_POS, 0, axis(-2));
    // Hands polling and pad reading to the runtime, so this test calls neither itself.
    quasar::set_input_callbacks({poll_input, get_n64_input, set_rumble, nullptr});
    std::vector<uint8_t> rdram(0x1000);
    uint8_t present = 0;
    // The address is an N64 one that falls at offset 0x800, inside the 0x1000 bytes allocated
    // above.
    quasar::init_controllers(rdram.data(), &present, 0x80000800);

    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    VirtualPad::update();
    quasar::start_controller_read();
    quasar::PadRecord pads[quasar::kMaxPorts];
    quasar::get_controller_read_data(pads);
    // Takes the callbacks out again so that they do not stay installed for later tests.
    quasar::set_input_callbacks({});

    EXPECT_EQ(pads[0].error, 0);
    EXPECT_EQ(pads[0].buttons, pad_bits::kA);
    // Full up and right meet the gate's diagonal edge at 69 on each axis.
    EXPECT_EQ(pads[0].stick_x, 69);
    EXPECT_EQ(pads[0].stick_y, 69);
    // Every port answers: in single-player mode each reads the same pad.
    EXPECT_EQ(pads[3].buttons, pad_bits::kA);
}

}  // namespace
}  // namespace kilninput
