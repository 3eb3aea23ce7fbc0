#include "kilninput/pad.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "kilninput/devices.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "quasar/audio_input.hpp"
#include "state.hpp"

namespace kilninput {
namespace {

using enum GameInput;

constexpr std::array<std::pair<GameInput, uint16_t>, 14> kButtonInputs = {{
    {A, pad_bits::kA},
    {B, pad_bits::kB},
    {Z, pad_bits::kZ},
    {START, pad_bits::kStart},
    {DPAD_UP, pad_bits::kDpadUp},
    {DPAD_DOWN, pad_bits::kDpadDown},
    {DPAD_LEFT, pad_bits::kDpadLeft},
    {DPAD_RIGHT, pad_bits::kDpadRight},
    {L, pad_bits::kL},
    {R, pad_bits::kR},
    {C_UP, pad_bits::kCUp},
    {C_DOWN, pad_bits::kCDown},
    {C_LEFT, pad_bits::kCLeft},
    {C_RIGHT, pad_bits::kCRight},
}};

uint16_t profile_buttons(int player, const InputProfile& profile) {
    uint16_t buttons = 0;
    for (const auto& [input, bit] : kButtonInputs) {
        if (detail::bindings_digital_locked(player, profile.mappings[+input])) buttons |= bit;
    }
    return buttons;
}

float value(int player, const InputProfile& profile, GameInput input) {
    return detail::bindings_analog_locked(player, profile.mappings[+input]);
}

// A button still held when a menu gives the pads back is held off until it is released: the key
// that closed the menu (Return on the quit prompt's Cancel) would otherwise reach the game as a new
// press of its own button (Start) at the next read.
struct HeldOver {
    bool menu_had_input = false;
    uint16_t buttons = 0;
};
struct PadCarry {
    std::mutex mutex;
    std::array<HeldOver, quasar::kMaxPorts> ports{};
};
PadCarry& carry() {
    static PadCarry instance;
    return instance;
}

// The buttons of the read that reach the game; records a read with the menu's input taken.
uint16_t without_held_over(int player, bool disabled, uint16_t buttons) {
    if (player < 0 || player >= quasar::kMaxPorts) return buttons;
    PadCarry& c = carry();
    std::lock_guard lock(c.mutex);
    HeldOver& port = c.ports[player];
    if (disabled) {
        port.menu_had_input = true;
        return buttons;
    }
    if (port.menu_had_input) {
        port.menu_had_input = false;
        port.buttons = buttons;
    }
    port.buttons &= buttons;
    return buttons & ~port.buttons;
}

}  // namespace

namespace detail {
void reset_pads() {
    PadCarry& c = carry();
    std::lock_guard lock(c.mutex);
    c.ports = {};
}
}  // namespace detail

bool get_n64_input(int player, uint16_t* buttons, float* x, float* y) {
    PadState pad;
    const bool disabled = is_game_input_disabled();
    if (!disabled) {
        float cx = 0.0f;
        float cy = 0.0f;
        float kx = 0.0f;
        float ky = 0.0f;
        {
            // Registry before controller lock; one hold of each for the whole pad. Nothing outside the
            // input library is asked while they are held.
            std::lock_guard registry(detail::registry_mutex());
            std::lock_guard controllers(detail::controller_mutex());
            const auto [controller_index, keyboard_index] =
                is_single_player_mode() ? detail::sp_profiles_locked() : detail::player_profiles_locked(player);
            const InputProfile* controller = detail::profile_for_reading_locked(controller_index);
            const InputProfile* keyboard = detail::profile_for_reading_locked(keyboard_index);
            if (controller) {
                pad.buttons |= profile_buttons(player, *controller);
                cx = value(player, *controller, X_AXIS_POS) - value(player, *controller, X_AXIS_NEG);
                cy = value(player, *controller, Y_AXIS_POS) - value(player, *controller, Y_AXIS_NEG);
            }
            if (keyboard) {
                pad.buttons |= profile_buttons(player, *keyboard);
                kx = value(player, *keyboard, X_AXIS_POS) - value(player, *keyboard, X_AXIS_NEG);
                ky = value(player, *keyboard, Y_AXIS_POS) - value(player, *keyboard, Y_AXIS_NEG);
            }
        }
        // Only the controller profile's stick has a dead zone: keys are all or nothing.
        apply_joystick_deadzone(cx, cy, &pad.x, &pad.y);
        pad.x = std::clamp(pad.x + kx, -1.0f, 1.0f);
        pad.y = std::clamp(pad.y + ky, -1.0f, 1.0f);
    }
    *buttons = without_held_over(player, disabled, pad.buttons);
    *x = pad.x;
    *y = pad.y;
    return true;
}

}  // namespace kilninput
