/*
 * Checks that replaced defaults reach a profile when its bindings are reset, that a lookup freezes
 * the tables, and that a list longer than two is cut to the two slots. The tables and their frozen
 * flag are shared by the whole process, so the fixture resets everything before and after each
 * test.
 */
#include "kilninput/defaults.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "kilninput/input_testing.hpp"
#include "kilninput/profiles.hpp"

namespace kilninput {
namespace {

constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }
constexpr InputField mouse(int32_t id) { return {+InputType::Mouse, id}; }
constexpr InputField button(int32_t id) { return {+InputType::ControllerDigital, id}; }
constexpr InputField axis(int32_t id) { return {+InputType::ControllerAnalog, id}; }

class DefaultMappings : public ::testing::Test {
protected:
    // Without this, a lookup made by an earlier test would make the setters throw here.
    void SetUp() override { input_testing::reset_all(); }
    void TearDown() override { input_testing::reset_all(); }

    // The replacements the program makes at start.
    static void replace_like_the_host() {
        // The built-in table has Z on axis 5 and R on axis 6; these two calls swap the triggers.
        set_default_controller_mapping(GameInput::Z, {axis(6)});
        set_default_controller_mapping(GameInput::R, {axis(5)});
        // Key 20 is repeated because a replacement overwrites the built-in list instead of
        // extending it.
        set_default_keyboard_mapping(GameInput::Z, {key(20), mouse(1)});
        set_default_keyboard_mapping(GameInput::R, {key(21), mouse(3)});
    }
};

TEST_F(DefaultMappings, ResetProfilesCarryTheHostsReplacements) {
    // Has to run before the profiles are reset, since reading a default ends the time for
    // replacements.
    replace_like_the_host();
    const int controller = add_input_profile("c", "C", InputDevice::Controller, false);
    const int keyboard = add_input_profile("k", "K", InputDevice::Keyboard, false);
    reset_profile_bindings(controller, InputDevice::Controller);
    reset_profile_bindings(keyboard, InputDevice::Keyboard);

    struct Case {
        const char* name;
        int profile;
        GameInput input;
        InputField slot0;
        InputField slot1;
    };
    // Mixes replaced entries with built-in ones, so a replacement that disturbed its neighbours
    // would show. An unused second slot is expected to equal an empty InputField.
    const Case cases[] = {
        {"controller Z is the right trigger", controller, GameInput::Z, axis(6), {}},
        {"controller R is the left trigger", controller, GameInput::R, axis(5), {}},
        {"controller C up: stick then press", controller, GameInput::C_UP, axis(-4), button(8)},
        {"controller apply: Y then Start", controller, GameInput::APPLY_MENU, button(3), button(6)},
        {"controller up is the stick pushed up", controller, GameInput::Y_AXIS_POS, axis(-2), {}},
        {"keyboard Z joins the left click", keyboard, GameInput::Z, key(20), mouse(1)},
        {"keyboard R joins the right click", keyboard, GameInput::R, key(21), mouse(3)},
        {"keyboard B is left shift", keyboard, GameInput::B, key(225), {}},
        {"keyboard back is F15", keyboard, GameInput::BACK_MENU, key(106), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_input_binding(c.profile, c.input, 0), c.slot0) << c.name;
        EXPECT_EQ(get_input_binding(c.profile, c.input, 1), c.slot1) << c.name;
    }
}

TEST_F(DefaultMappings, AnyReadFreezesTheTablesEvenOfAKindWithoutDefaults) {
    // No table exists for this device, yet the call still counts as a read.
    EXPECT_TRUE(get_default_mapping(InputDevice::None, GameInput::A).empty());
    // Caught by hand because the message is checked as well as the type.
    try {
        set_default_keyboard_mapping(GameInput::A, {key(4)});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot set default mapping after it has been used.");
    }
    EXPECT_THROW(set_default_controller_mapping(GameInput::A, {button(1)}), std::runtime_error);
    // The refused call must leave the table as it was: A is still key 44, not key 4.
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, GameInput::A), DefaultMapping{key(44)});
}

TEST_F(DefaultMappings, OnlyTheFirstTwoOfALongerListReachTheSlots) {
    set_default_controller_mapping(GameInput::L, {button(9), button(10), button(11)});
    const int profile = add_input_profile("c", "C", InputDevice::Controller, false);
    // Fills slot 1 with something else first, so the reset has to overwrite it with button 10 for
    // the test to pass.
    set_input_binding(profile, GameInput::L, 1, key(4));
    reset_input_bindings(profile, InputDevice::Controller, GameInput::L);
    EXPECT_EQ(get_input_binding(profile, GameInput::L, 0), button(9));
    EXPECT_EQ(get_input_binding(profile, GameInput::L, 1), button(10));
}

}  // namespace
}  // namespace kilninput
