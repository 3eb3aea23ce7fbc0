// The two error exits every part of the runtime uses: errors meant for the user, and fatal stops.
#pragma once

#include <cstdint>

namespace quasar {

// Prints the text and a line end to stderr, then shows it through the host's error callback if one
// is registered. Safe to call from any thread.
void report_error(const char* text);

// Prints "Exiting with exit status '%i'. Function %s, at file %s:%i" to stderr and ends the process
// at once, without static destructors.
[[noreturn]] void quick_exit(const char* file, int line, const char* function, int status);

// Wakes whoever waits for a graphics task with this data address to reach a stage (0 started,
// 1 and 2 finished). Called by the Gfx Thread.
void notify_task_stage(uint32_t task_data_address, uint32_t stage);

}  // namespace quasar

#define QUASAR_QUICK_EXIT(status) ::quasar::quick_exit(__FILE__, __LINE__, __func__, (status))
