// The program's exit flag and the end of its main loop, shared by the runtime and the OS emulation.
//
// kiln::quit sets the flag from any thread; every runtime loop reads it (the main loop, the Gfx, SP
// Task, VI and Timer Threads, the thread cleaner, the save writer), and once it is set no host
// message reaches a game thread any more. Both live in the OS emulation, the lowest library that
// reads them, so the emulation needs nothing from the runtime core above it; their names are the
// runtime's, as its callers know them.
#pragma once

#include <atomic>
#include <semaphore>

namespace kiln {

// Set once by kiln::quit; ends the main loop and the runtime's thread loops.
extern std::atomic<bool> exit_flag;
// Released once when the main loop has ended, for threads that must outlive it (the renderer).
extern std::counting_semaphore<> main_loop_finished;

}  // namespace kiln
