// The runtime's questions about controllers, answered from the input library and the general
// settings, and the mouse stick: with the option on, the mouse's motion over the last 80 ms moves
// player 1's analog stick (horizontally for Turn, on both axes for Full) and the mouse is held in the
// window while a game runs.
//
// Threads: get_input_timed and get_connected_device_info on the game's controller thread, one poll at a
// time (the mouse history is touched only there); set_mouse_stick wherever the options change;
// is_mouse_stick_active on the main thread. The mode and the factor are atomics.
#pragma once

#include <cstdint>
#include <deque>

#include "quasar/audio_input.hpp"

namespace hmcf {

kiln::ConnectedDeviceInfo get_connected_device_info(int port);
bool get_input_timed(int port, uint16_t* buttons, float* x, float* y);

// Mode 0 Off, 1 Turn, 2 Full; the sensitivity in percent.
void set_mouse_stick(int32_t mode, double sensitivity_percent);
void install_mouse_stick_capture();
int is_mouse_stick_active();

struct MouseSample {
    int64_t time_ns = 0;
    double x = 0.0;
    double y = 0.0;
};

// What the mouse adds to a stick already set by the bindings, for a poll at `now_ns` with the mouse
// totals (mx, my); the sample is appended to `history` and samples older than the 80 ms window are
// dropped. Leaves x and y unchanged on the first poll.
void apply_mouse_stick(std::deque<MouseSample>& history, int32_t mode, float factor, int64_t now_ns, double mx,
                       double my, float* x, float* y);

// A performance-counter reading in nanoseconds, converted exactly in integers.
int64_t counter_to_ns(uint64_t counter, uint64_t frequency);

namespace input_testing {
void reset();
int32_t mode();
float factor();
}  // namespace input_testing

}  // namespace hmcf
