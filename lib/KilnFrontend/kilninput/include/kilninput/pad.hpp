// Each player's N64 pad built from the bindings of the player's two profiles (controller and keyboard).
//
// Called by the host's input callback for every port on every controller read of the game, on the
// game's controller thread. It holds the profile registry's lock while it reads, so profiles may be
// added and bindings changed meanwhile on other threads; a change takes effect at the next read.
// It allocates nothing and always succeeds.
#pragma once

#include <cstdint>

namespace kilninput {

// N64 button bits; 6 and 7 are never set.
namespace pad_bits {
constexpr uint16_t kA = 0x8000;
constexpr uint16_t kB = 0x4000;
constexpr uint16_t kZ = 0x2000;
constexpr uint16_t kStart = 0x1000;
constexpr uint16_t kDpadUp = 0x0800;
constexpr uint16_t kDpadDown = 0x0400;
constexpr uint16_t kDpadLeft = 0x0200;
constexpr uint16_t kDpadRight = 0x0100;
constexpr uint16_t kL = 0x0020;
constexpr uint16_t kR = 0x0010;
constexpr uint16_t kCUp = 0x0008;
constexpr uint16_t kCDown = 0x0004;
constexpr uint16_t kCLeft = 0x0002;
constexpr uint16_t kCRight = 0x0001;
}  // namespace pad_bits

struct PadState {
    uint16_t buttons = 0;
    float x = 0.0f;  // -1..1, positive to the right
    float y = 0.0f;  // -1..1, positive upwards
};

// The player's (port's) pad; neutral while a menu takes the input, and a button held when the menu
// gives it back stays off until released (ports 0 to 3). Always true. Its signature is the
// runtime's per-port input callback.
bool get_n64_input(int player, uint16_t* buttons, float* x, float* y);

}  // namespace kilninput
