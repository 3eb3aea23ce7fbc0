// One picture of the input devices: keyboard, modifiers, mouse buttons and motion, and every connected
// game controller keyed by its SDL joystick instance id; the evaluation of bindings against it; and the
// rumble drive.
//
// Threads and locks: the SDL event pump on the main thread changes the controller map (hot-plug) and
// adds motion; poll_input and the binding reads run on the game's controller thread; update_rumble on
// the VI Thread; set_rumble on the game thread that starts rumble. The controller lock guards the map,
// the handles, the controller list, the gyro deltas and the current player table's devices; the mouse
// lock guards the motion totals. When both the profile registry's lock and the controller lock are
// held, the registry's comes first; the mouse lock is never held with another.
// Failure: SDL reads of a controller that went away give zeros; a controller that refuses rumble is
// not asked again while it stays connected. Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <SDL2/SDL_gamecontroller.h>

#include "kilninput/motion.hpp"
#include "kilninput/vocabulary.hpp"

namespace kilninput {

// Largest player index + 1 of the player tables and rumble arrays.
constexpr int kMaxPlayerSlots = 128;

struct ControllerState {
    SDL_GameController* controller = nullptr;  // null until hot-plug stores it
    std::array<float, 3> accel{};              // last accelerometer reading, in g
    MotionProcessor motion;
    uint32_t gyro_timestamp = 0;  // SDL milliseconds of the last gyro reading
    // Pitch and yaw rate summed over one poll interval; the latched pair is the last full interval's.
    std::array<float, 2> latched_gyro_delta{};
    std::array<float, 2> accumulating_gyro_delta{};
    bool rumble_unsupported = false;
};

// Snapshot of keyboard and mouse and rebuild of the controller list; before each controller read.
void poll_input();

// One profile row (two slots) for a player: pressed when any binding is, or the sum of the bindings'
// values clamped to 0..1.
bool get_bindings_digital(int player, std::span<const InputField> bindings);
float get_bindings_analog(int player, std::span<const InputField> bindings);
// Raw controller reads behind the two above: in single-player mode over every controller, otherwise
// the player's own. The axis value is in the binding's direction, 0..1.
bool get_controller_button(int player, int32_t button);
float get_controller_axis(int player, int32_t axis_id);

// Return while an Alt key is held: the window's shortcut, never a game key.
bool is_alt_return(uint32_t scancode, uint16_t modifiers);
// The left stick's dead zone from the general option, each axis on its own.
void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);

SDL_GameController* get_controller_by_instance(int32_t instance_id);
// Created with defaults when missing. The reference stays valid until remove_controller for the id;
// only the main thread uses it.
ControllerState& get_controller_state(int32_t instance_id);
void add_controller(int32_t instance_id, SDL_GameController* controller);
// Forgets the state; the handle stays open and the player tables keep it.
void remove_controller(int32_t instance_id);

void add_mouse_delta(float dx, float dy);
// Sums of all accepted relative motion since start, in pixels.
void get_mouse_delta(double* out_x, double* out_y);
// Buttons 1 to 31 read as pressed at the next poll even when released before it.
void latch_mouse_button(int32_t button);
void add_gyro_delta(int32_t instance_id, float pitch, float yaw);

// The game's rumble request of a player (0 to 127); others are ignored.
void set_rumble(int player, bool on);
// Ramps each rumbling player's motor and sends it; once per video interrupt.
void update_rumble();

// True while a menu takes the input: pads read neutral, mouse motion and clicks are not recorded.
bool is_game_input_disabled();
// True while player assignment waits for players or a binding scan runs.
bool is_assignment_blocking_input();

namespace devices_testing {
// Where poll_input reads keyboard and mouse; SDL's own state by default. SDL cannot be made to hold a
// key down through pushed events, so tests replace it.
struct DeviceSource {
    const uint8_t* (*keyboard_state)(int* count) = nullptr;
    uint16_t (*modifier_state)() = nullptr;
    uint32_t (*mouse_buttons)() = nullptr;
};
// Null members go back to SDL's.
void set_device_source(const DeviceSource& source);
// The ramped motor level of a player, 0..1.
float rumble_strength(int player);
}  // namespace devices_testing

}  // namespace kilninput
