// The event threads that stand in for the console's coprocessors and video interface, and the
// registrations through which their completions reach the game.
//
// The Gfx Thread owns the render context: it creates it, runs every graphics task on it, forwards
// screen updates and configuration changes, and shuts it down. The SP Task Thread runs every other
// RSP task (the game's audio tasks) on the translated microcode. The VI Thread (quasar/vi.hpp) paces
// the game with video interrupts and feeds the Gfx Thread its screen updates. The game reaches them
// through its OS routines; they reach the game only by posting host messages.
#pragma once

#include <cstdint>

#include "quasar/callbacks.hpp"

namespace quasar {

// The host's per-VI and gfx-init callbacks; either may be empty.
struct EventCallbacks {
    // After every video interrupt, on the VI Thread (the host drives controller rumble from it).
    void (*vi_callback)() = nullptr;
    // Once, on the Gfx Thread, as soon as the render context is valid.
    void (*gfx_init_callback)() = nullptr;
};

// The VI register block, in the order the renderer reads it. `current` is always 0.
struct ViRegisters {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t v_sync = 0;
    uint32_t h_sync = 0;
    uint32_t leap = 0;
    uint32_t h_start = 0;
    uint32_t v_start = 0;
    uint32_t v_burst = 0;
    uint32_t x_scale = 0;
    uint32_t y_scale = 0;

    bool operator==(const ViRegisters&) const = default;
};

// The game's event numbers that set_event_message accepts; the VI event has its own registration
// (set_vi_event) and PI completions name their queue with each transfer.
constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventSi = 5;
constexpr uint32_t kEventAi = 6;
constexpr uint32_t kEventDp = 9;

// Starts the Gfx and SP Task Threads, waits until both are ready, then starts the VI Thread. When
// the render context could not be set up, reports why to the user and throws
// std::runtime_error("Failed to initialize the renderer") without starting the VI Thread.
void init_events(uint8_t* rdram, kiln::WindowHandle window);
// Stops and joins the Gfx Thread (which shuts the renderer down), then the VI Thread, then the SP
// Task Thread once the tasks queued before the call have run. Called at exit, after the main loop
// has finished.
void join_event_threads();

// Hands an RSP task (N64 address of its OSTask) to its thread: a graphics task is copied at once and
// goes to the Gfx Thread; any other task is read in place by the SP Task Thread when it runs it.
void submit_rsp_task(uint8_t* rdram, uint32_t task);
// Registers the queue and message of event 4 (SP), 5 (SI), 6 (AI) or 9 (DP); other numbers are
// ignored. A queue of 0 clears the registration.
void set_event_message(uint32_t event, uint32_t queue, uint32_t message);
// Posts the SI registration's message; called after every controller request.
void send_si_message();

void set_event_callbacks(const EventCallbacks& callbacks);

// The registers of the last screen update; the render context keeps this address and reads the
// registers when the Gfx Thread asks it to update the screen.
const ViRegisters* get_vi_regs();

// Presentation settings read by the renderer's output pass; both 0 at start.
void set_screen_filter(uint32_t mode);
uint32_t get_screen_filter();
void set_bloom(uint32_t level);
uint32_t get_bloom();

}  // namespace quasar
