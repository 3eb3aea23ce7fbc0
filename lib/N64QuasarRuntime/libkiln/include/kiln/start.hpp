// The runtime's one entry point: the host's main fills a start record and hands the calling thread
// to kiln::start, which returns only when the program quits.
#pragma once

#include "kiln/version.hpp"
#include "quasar/audio_input.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/events.hpp"
#include "quasar/shutdown.hpp"  // kiln::exit_flag, kiln::main_loop_finished

namespace kiln {

// Everything the host supplies. Every callback may be left empty unless its group says otherwise;
// the runtime tests each one before calling it.
struct StartConfiguration {
    int argc = 0;
    char** argv = nullptr;
    Version project_version;
    // A window the host made itself, or "no window" to let create_window make one.
    WindowHandle window;
    RspCallbacks rsp;
    quasar::RendererCallbacks renderer;
    quasar::AudioCallbacks audio;
    quasar::InputCallbacks input;
    quasar::GfxCallbacks gfx;
    quasar::EventCallbacks events;
    quasar::ErrorCallbacks error;
    quasar::ThreadCallbacks threads;
    // Per event kind: a message that finds its queue full is held and retried (true) or dropped.
    bool retry_timer = true;
    bool retry_sp = true;
    bool retry_si = true;
    bool retry_ai = false;
    bool retry_vi = false;
    bool retry_pi = false;
    bool retry_dp = true;
};

// Runs the program on the calling thread (which becomes the main thread) and returns once it quits,
// after the runtime's threads have been stopped. Called once.
void start(const StartConfiguration& config);

// Asks the program to end. Safe from any thread.
void quit();

namespace start_testing {
// Whether the last kiln::start gave its RDRAM back. It keeps it while host threads of emulated
// threads remain, since those may still run game code until the process ends.
bool rdram_released();
}  // namespace start_testing

}  // namespace kiln
