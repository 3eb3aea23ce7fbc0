/*
 * Supplies the built-in bindings for keyboard and controller and lets them be replaced until the
 * first lookup. Both tables and the flag that freezes them live in one function-local static. A
 * lookup sets the flag before it searches, and both setters go through one helper that throws once
 * the flag is set, so replacements must come first. The reset for tests rebuilds the tables and
 * clears the flag.
 */
#include "kilninput/defaults.hpp"

#include <atomic>
#include <stdexcept>
#include <unordered_map>

#include "state.hpp"

namespace kilninput {
namespace {

using Table = std::unordered_map<uint32_t, DefaultMapping>;

constexpr InputField key(int32_t scancode) { return {static_cast<uint32_t>(InputType::Keyboard), scancode}; }
constexpr InputField button(int32_t id) { return {static_cast<uint32_t>(InputType::ControllerDigital), id}; }
// Axis ids are signed and start at 1: the sign picks the direction and the magnitude less one is
// the SDL axis. So -2 is SDL axis 1 pushed negative, and 5 is SDL axis 4.
constexpr InputField axis(int32_t id) { return {static_cast<uint32_t>(InputType::ControllerAnalog), id}; }

Table build_keyboard_table() {
    using enum GameInput;
    return {
        {+Y_AXIS_POS, {key(26)}},
        {+Y_AXIS_NEG, {key(22)}},
        {+X_AXIS_NEG, {key(4)}},
        {+X_AXIS_POS, {key(7)}},
        {+A, {key(44)}},
        {+B, {key(225)}},
        {+Z, {key(20)}},
        {+L, {key(8)}},
        {+R, {key(21)}},
        {+START, {key(40)}},
        {+C_UP, {key(82)}},
        {+C_DOWN, {key(81)}},
        {+C_LEFT, {key(80)}},
        {+C_RIGHT, {key(79)}},
        {+DPAD_UP, {key(12)}},
        {+DPAD_DOWN, {key(14)}},
        {+DPAD_LEFT, {key(13)}},
        {+DPAD_RIGHT, {key(15)}},
        {+TOGGLE_MENU, {key(41)}},
        {+ACCEPT_MENU, {key(40)}},
        {+BACK_MENU, {key(106)}},
        {+APPLY_MENU, {key(9)}},
        {+TAB_LEFT_MENU, {key(107)}},
        {+TAB_RIGHT_MENU, {key(108)}},
    };
}

// Order within a list matters, because resetting a profile puts the first entry in slot 0 and the
// second in slot 1. One button may serve several inputs, as button 0 does for A and ACCEPT_MENU.
Table build_controller_table() {
    using enum GameInput;
    return {
        {+Y_AXIS_POS, {axis(-2)}},
        {+Y_AXIS_NEG, {axis(2)}},
        {+X_AXIS_NEG, {axis(-1)}},
        {+X_AXIS_POS, {axis(1)}},
        {+A, {button(0)}},
        {+B, {button(2)}},
        {+Z, {axis(5)}},
        {+L, {button(9)}},
        {+R, {axis(6)}},
        {+START, {button(6)}},
        {+C_UP, {axis(-4), button(8)}},
        {+C_DOWN, {axis(4), button(10)}},
        {+C_LEFT, {axis(-3), button(3)}},
        {+C_RIGHT, {axis(3), button(1)}},
        {+DPAD_UP, {button(11)}},
        {+DPAD_DOWN, {button(12)}},
        {+DPAD_LEFT, {button(13)}},
        {+DPAD_RIGHT, {button(14)}},
        {+TOGGLE_MENU, {button(4)}},
        {+ACCEPT_MENU, {button(0)}},
        {+BACK_MENU, {button(2)}},
        {+APPLY_MENU, {button(3), button(6)}},
        {+TAB_LEFT_MENU, {button(9)}},
        {+TAB_RIGHT_MENU, {button(10)}},
    };
}

// Built before main; the host's replacements and every read happen on the main thread before other
// threads exist, and the tables never change once read, so they need no lock.
struct Defaults {
    Table keyboard = build_keyboard_table();
    Table controller = build_controller_table();
    // Atomic because a reset on the UI thread and hot-plug on the main thread may both read.
    std::atomic<bool> used = false;
};

Defaults& defaults() {
    static Defaults instance;
    return instance;
}

// Misses are returned by reference, so they need an object that outlives the call.
const DefaultMapping kEmptyMapping;

void set_mapping(Table& table, GameInput input, const DefaultMapping& mapping) {
    if (defaults().used) throw std::runtime_error("Cannot set default mapping after it has been used.");
    // Replaces the whole list rather than adding to it; a caller who wants to keep a built-in
    // binding must repeat it.
    table[+input] = mapping;
}

}  // namespace

const DefaultMapping& get_default_mapping(InputDevice device, GameInput input) {
    Defaults& d = defaults();
    // Set before the device is checked, so even a query for a device without a table freezes both
    // tables.
    d.used = true;
    const Table* table = device == InputDevice::Keyboard     ? &d.keyboard
                         : device == InputDevice::Controller ? &d.controller
                                                             : nullptr;
    if (!table) return kEmptyMapping;
    const auto it = table->find(+input);
    return it == table->end() ? kEmptyMapping : it->second;
}

void set_default_controller_mapping(GameInput input, const DefaultMapping& mapping) {
    set_mapping(defaults().controller, input, mapping);
}

void set_default_keyboard_mapping(GameInput input, const DefaultMapping& mapping) {
    set_mapping(defaults().keyboard, input, mapping);
}

namespace input_testing {
// Assigning new tables destroys the old entries, so references obtained earlier from
// get_default_mapping must not be used afterwards.
void reset_default_mappings() {
    Defaults& d = defaults();
    d.keyboard = build_keyboard_table();
    d.controller = build_controller_table();
    d.used = false;
}
}  // namespace input_testing

}  // namespace kilninput
