/*
 * Turns SDL keyboard, mouse and controller state into binding values, and drives the rumble
 * motors. poll_input fetches key, modifier and mouse button state, refills the list of open pads
 * and hands over the gathered gyro motion; binding reads then use those fields but ask SDL for pad
 * buttons and axes directly. One mutex guards the controller map and list and another the mouse
 * motion, while latched clicks and rumble requests are atomics. Helpers ending in _locked expect
 * the controller mutex to be held already. update_rumble ramps a strength per player and sends it
 * to that player's pad, or to every listed pad in single-player mode.
 */
#include "kilninput/devices.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>

#include "kilninput/players.hpp"
#include "kilninput/ui_services.hpp"
#include "state.hpp"

namespace kilninput {
namespace {

constexpr int32_t kMaxControllerButton = 20;
// Ids 1 to 6 stand for SDL axes 0 to 5. It is 64 bits wide to match the widened magnitude it is
// compared with.
constexpr int64_t kMaxControllerAxis = 6;
constexpr uint32_t kReturnScancode = 40;
constexpr uint16_t kAltModifiers = KMOD_LALT | KMOD_RALT;
// Long enough to bridge the gaps between two video interrupts, which send the level again.
constexpr uint32_t kRumbleDurationMs = 1'000'000;

// These wrappers give the SDL calls plain signatures, so a test can put its own functions in their
// place.
const uint8_t* sdl_keyboard_state(int* count) { return SDL_GetKeyboardState(count); }
uint16_t sdl_modifier_state() { return static_cast<uint16_t>(SDL_GetModState()); }
uint32_t sdl_mouse_buttons() { return SDL_GetMouseState(nullptr, nullptr); }

struct Devices {
    std::mutex controller_mutex;
    std::unordered_map<int32_t, ControllerState> controllers;
    // Rebuilt by poll_input from the map, so a pad added since the last poll does not yet count in
    // single-player mode.
    std::vector<SDL_GameController*> controller_list;

    std::mutex mouse_mutex;
    double mouse_x = 0.0;
    double mouse_y = 0.0;
    // Bit n-1 stands for button n. Events set bits without a lock and poll_input takes them all at
    // once.
    std::atomic<uint32_t> latched_mouse_buttons{0};

    // Written by poll_input and read by the binding reads, both on the controller thread.
    const uint8_t* key_state = nullptr;
    int key_count = 0;
    uint16_t modifiers = 0;
    uint32_t mouse_buttons = 0;

    // Atomic so that set_device_source can swap a source without a lock.
    std::atomic<const uint8_t* (*)(int*)> keyboard_state{sdl_keyboard_state};
    std::atomic<uint16_t (*)()> modifier_state{sdl_modifier_state};
    std::atomic<uint32_t (*)()> mouse_button_state{sdl_mouse_buttons};

    std::array<std::atomic<uint8_t>, kMaxPlayerSlots> rumble_requests{};
    std::array<float, kMaxPlayerSlots> rumble_strengths{};  // VI Thread only
};

Devices& devices() {
    static Devices instance;
    return instance;
}

// Before the first poll key_state is null and every key reads as up. Return held with Alt is also
// reported as up, so that combination never triggers a binding.
bool is_key_pressed(const Devices& d, int32_t scancode) {
    if (!d.key_state || scancode < 0 || scancode >= d.key_count) return false;
    return d.key_state[scancode] != 0 && !is_alt_return(static_cast<uint32_t>(scancode), d.modifiers);
}

// Button 1 is bit 0, so button 3 tests mask 4. The range check keeps the shift within the 32-bit
// mask.
bool is_mouse_pressed(const Devices& d, int32_t button) {
    return button >= 1 && button <= 31 && (d.mouse_buttons & (1u << (button - 1))) != 0;
}

float axis_reading(SDL_GameController* controller, int sdl_axis, bool negative);

bool controller_button_locked(Devices& d, int player, int32_t button) {
    if (button < 0 || button > kMaxControllerButton) return false;
    const auto sdl_button = static_cast<SDL_GameControllerButton>(button);
    // The player index plays no part in this mode: a button held on any listed pad counts.
    if (is_single_player_mode()) {
        return std::any_of(d.controller_list.begin(), d.controller_list.end(),
                           [&](SDL_GameController* c) { return SDL_GameControllerGetButton(c, sdl_button) != 0; });
    }
    // Null when the player has no pad, which then reads as not pressed.
    SDL_GameController* controller = detail::current_player_controller_locked(player);
    return controller && SDL_GameControllerGetButton(controller, sdl_button) != 0;
}

float controller_axis_locked(Devices& d, int player, int32_t axis_id) {
    // In 64 bits: the magnitude of the most negative id does not fit an int32.
    const int64_t n = std::llabs(static_cast<int64_t>(axis_id));
    if (n < 1 || n > kMaxControllerAxis) return 0.0f;
    // For example, id -4 gives n = 4, SDL axis 3 and the negative direction. Id 0 was rejected
    // above because it can carry no sign.
    const int sdl_axis = static_cast<int>(n - 1);
    const bool negative = axis_id < 0;
    float value = 0.0f;
    if (is_single_player_mode()) {
        // Takes the strongest pad rather than the sum: readings of 0.25 and 0.75 give 0.75.
        for (SDL_GameController* c : d.controller_list) value = std::max(value, axis_reading(c, sdl_axis, negative));
    } else if (SDL_GameController* controller = detail::current_player_controller_locked(player)) {
        value = axis_reading(controller, sdl_axis, negative);
    }
    return std::clamp(value, 0.0f, 1.0f);
}

// Value of one binding: 1 or 0 for keys and buttons, the axis reading for an axis. Controller lock held.
float binding_value_locked(Devices& d, int player, const InputField& field) {
    switch (static_cast<InputType>(field.input_type)) {
        case InputType::Keyboard:
            return is_key_pressed(d, field.input_id) ? 1.0f : 0.0f;
        case InputType::Mouse:
            return is_mouse_pressed(d, field.input_id) ? 1.0f : 0.0f;
        case InputType::ControllerDigital:
            return controller_button_locked(d, player, field.input_id) ? 1.0f : 0.0f;
        case InputType::ControllerAnalog:
            return controller_axis_locked(d, player, field.input_id);
        case InputType::None:
            break;
    }
    return 0.0f;
}

// Reads one direction of an axis, so travel the other way clamps to 0. Dividing by 32768 makes a
// raw -32768 exactly 1.0 in the negative direction, while 32767 ends just short of 1.0.
float axis_reading(SDL_GameController* controller, int sdl_axis, bool negative) {
    const float raw =
        SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(sdl_axis)) * (1.0f / 32768.0f);
    return std::clamp(negative ? -raw : raw, 0.0f, 1.0f);
}

// Smoothstep of the ramped level, so the motor eases in and out.
float rumble_level(float strength) { return strength * strength * (3.0f - 2.0f * strength); }

void rumble(Devices& d, SDL_GameController* controller, uint16_t amplitude) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    ControllerState& state = d.controllers[SDL_JoystickInstanceID(joystick)];
    if (state.rumble_unsupported) return;
    // The amplitude goes to the high-frequency motor and the low one stays at 0. A refusal is
    // remembered in the pad's state, so later calls return early until remove_controller erases
    // the entry.
    if (SDL_JoystickRumble(joystick, 0, amplitude, kRumbleDurationMs) != 0) state.rumble_unsupported = true;
}

}  // namespace

namespace detail {
// Lets a caller hold the lock across several _locked reads. The mutex is not recursive, so such a
// caller must not use the public getters, which lock it again.
std::mutex& controller_mutex() { return devices().controller_mutex; }

// True as soon as one binding is pressed, and false for an empty list.
bool bindings_digital_locked(int player, std::span<const InputField> bindings) {
    Devices& d = devices();
    for (const InputField& field : bindings) {
        // An axis counts as pressed from half its travel.
        const float pressed_from = field.input_type == +InputType::ControllerAnalog ? 0.5f : 1.0f;
        if (binding_value_locked(d, player, field) >= pressed_from) return true;
    }
    return false;
}

float bindings_analog_locked(int player, std::span<const InputField> bindings) {
    Devices& d = devices();
    float sum = 0.0f;
    for (const InputField& field : bindings) sum += binding_value_locked(d, player, field);
    // Bindings add up, so half a stick plus a held key gives 1.5, which is cut to 1.
    return std::clamp(sum, 0.0f, 1.0f);
}

// The key, modifier and rumble strength fields are cleared without a lock, so nothing may be
// polling or updating rumble meanwhile. The empty source at the end puts the SDL functions back.
void reset_devices() {
    Devices& d = devices();
    {
        std::lock_guard lock(d.controller_mutex);
        d.controllers.clear();
        d.controller_list.clear();
    }
    {
        std::lock_guard lock(d.mouse_mutex);
        d.mouse_x = d.mouse_y = 0.0;
    }
    d.latched_mouse_buttons = 0;
    d.key_state = nullptr;
    d.key_count = 0;
    d.modifiers = 0;
    d.mouse_buttons = 0;
    for (auto& request : d.rumble_requests) request = 0;
    d.rumble_strengths.fill(0.0f);
    devices_testing::set_device_source({});
}
}  // namespace detail

void poll_input() {
    Devices& d = devices();
    int count = 0;
    // SDL returns a pointer to its own array, not a copy, so key_state follows later event pumping
    // as well.
    d.key_state = d.keyboard_state.load(std::memory_order_acquire)(&count);
    d.key_count = count;
    d.modifiers = d.modifier_state.load(std::memory_order_acquire)();
    // The exchange reads and clears the latches in one step. A click that arrives during the poll
    // lands in this poll or the next and is not lost, and one already released still reads as
    // pressed for one poll.
    d.mouse_buttons = d.mouse_button_state.load(std::memory_order_acquire)() | d.latched_mouse_buttons.exchange(0);

    std::lock_guard lock(d.controller_mutex);
    d.controller_list.clear();
    for (auto& [id, state] : d.controllers) {
        // An entry can exist without a controller, because get_controller_state and add_gyro_delta
        // create missing ones.
        if (state.controller) d.controller_list.push_back(state.controller);
        // Moves the motion gathered since the last poll into the latched value and starts again
        // from zero, so each poll sees its own share once.
        state.latched_gyro_delta = state.accumulating_gyro_delta;
        state.accumulating_gyro_delta = {};
    }
}

bool get_bindings_digital(int player, std::span<const InputField> bindings) {
    std::lock_guard lock(devices().controller_mutex);
    return detail::bindings_digital_locked(player, bindings);
}

float get_bindings_analog(int player, std::span<const InputField> bindings) {
    std::lock_guard lock(devices().controller_mutex);
    return detail::bindings_analog_locked(player, bindings);
}

bool get_controller_button(int player, int32_t button) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    return controller_button_locked(d, player, button);
}

float get_controller_axis(int player, int32_t axis_id) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    return controller_axis_locked(d, player, axis_id);
}

bool is_alt_return(uint32_t scancode, uint16_t modifiers) {
    return scancode == kReturnScancode && (modifiers & kAltModifiers) != 0;
}

void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    // The option is a percentage. At 10, dz is 0.1 and an input of 0.55 becomes (0.55 - 0.1) / 0.9
    // = 0.5, so output starts from 0 at the edge and still reaches 1. Each axis is treated on its
    // own.
    const float dz = static_cast<float>(ui_services().get_joystick_deadzone() / 100.0);
    const auto apply = [dz](float v) {
        if (std::fabs(v) < dz) return 0.0f;
        // A dead zone of the whole travel would divide by zero; nothing gets through it.
        if (dz >= 1.0f) return 0.0f;
        return v > 0.0f ? (v - dz) / (1.0f - dz) : (v + dz) / (1.0f - dz);
    };
    *out_x = apply(x);
    *out_y = apply(y);
}

// The lock covers only the lookup, not the use of the returned pointer. An unknown id gives null
// and creates no entry.
SDL_GameController* get_controller_by_instance(int32_t instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    const auto it = d.controllers.find(instance_id);
    return it == d.controllers.end() ? nullptr : it->second.controller;
}

// Creates the entry if the id is new. The reference survives later insertions into the map, but
// not the removal of this id.
ControllerState& get_controller_state(int32_t instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    return d.controllers[instance_id];
}

void add_controller(int32_t instance_id, SDL_GameController* controller) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    // Sets only the pointer, so gyro motion already gathered under this id is kept.
    d.controllers[instance_id].controller = controller;
}

void remove_controller(int32_t instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    d.controllers.erase(instance_id);
}

// Keeps a running total that get_mouse_delta does not clear; only reset_devices sets it back to
// zero.
void add_mouse_delta(float dx, float dy) {
    Devices& d = devices();
    std::lock_guard lock(d.mouse_mutex);
    d.mouse_x += dx;
    d.mouse_y += dy;
}

void get_mouse_delta(double* out_x, double* out_y) {
    Devices& d = devices();
    std::lock_guard lock(d.mouse_mutex);
    *out_x = d.mouse_x;
    *out_y = d.mouse_y;
}

void latch_mouse_button(int32_t button) {
    if (button < 1 || button > 31) return;
    devices().latched_mouse_buttons.fetch_or(1u << (button - 1));
}

void add_gyro_delta(int32_t instance_id, float pitch, float yaw) {
    // The deltas live in the controller map, so they share its lock rather than the mouse lock:
    // poll_input walks the map while hot-plug may change it.
    Devices& d = devices();
    std::lock_guard lock(d.controller_mutex);
    ControllerState& state = d.controllers[instance_id];
    state.accumulating_gyro_delta[0] += pitch;
    state.accumulating_gyro_delta[1] += yaw;
}

void set_rumble(int player, bool on) {
    if (player < 0 || player >= kMaxPlayerSlots) return;
    // Relaxed order is enough because the flag publishes no other data. The request stands until
    // the next call changes it.
    devices().rumble_requests[player].store(on ? 1 : 0, std::memory_order_relaxed);
}

void update_rumble() {
    UiServices& ui = ui_services();
    if (!ui.has_rumble_strength_option()) return;
    const bool single = is_single_player_mode();
    // The cap keeps the index within the per-player arrays. Single-player mode uses only the
    // request and strength of slot 0.
    const int players = single ? 1 : std::min(get_player_count(), kMaxPlayerSlots);
    Devices& d = devices();
    for (int i = 0; i < players; ++i) {
        float& strength = d.rumble_strengths[i];
        if (d.rumble_requests[i].load(std::memory_order_relaxed) == 1) {
            // Six steps reach full strength: five give 0.85, and the sixth would give 1.02 and is
            // capped at 1.
            strength = std::min(strength + 0.17f, 1.0f);
        } else {
            // The subtraction is what brings the fade to exactly 0; multiplying alone would only
            // approach it. From 1.0 the first step gives 0.91.
            strength = std::max(strength * 0.92f - 0.01f, 0.0f);
        }
        const double amplitude = ui.get_rumble_strength() * 65535.0 / 100.0 * rumble_level(strength);
        // Clamped before the cast, because converting a value outside the uint16_t range is
        // undefined. At option 25 and full strength, 16383.75 becomes 16383.
        const auto motor = static_cast<uint16_t>(std::clamp(amplitude, 0.0, 65535.0));

        std::lock_guard lock(d.controller_mutex);
        if (single) {
            for (SDL_GameController* c : d.controller_list) rumble(d, c, motor);
        } else if (SDL_GameController* c = detail::current_player_controller_locked(i)) {
            rumble(d, c, motor);
        }
    }
}

bool is_game_input_disabled() { return ui_services().is_any_context_capturing_input(); }

bool is_assignment_blocking_input() { return needs_more_players() || is_scanning_binding(); }

namespace devices_testing {
// A null member selects the SDL function, so a default-constructed source restores all three.
void set_device_source(const DeviceSource& source) {
    Devices& d = devices();
    d.keyboard_state.store(source.keyboard_state ? source.keyboard_state : sdl_keyboard_state);
    d.modifier_state.store(source.modifier_state ? source.modifier_state : sdl_modifier_state);
    d.mouse_button_state.store(source.mouse_buttons ? source.mouse_buttons : sdl_mouse_buttons);
}
float rumble_strength(int player) { return devices().rumble_strengths.at(player); }
}  // namespace devices_testing

}  // namespace kilninput
