// What the event threads share among themselves: the Gfx Thread's actions and queue, the events
// mutex, and the VI Thread's pacing and tick, kept apart from the threads so each can be driven
// step by step.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <variant>

#include "quasar/events.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"

namespace quasar {

// ---- Gfx actions ---------------------------------------------------------------------------------
// A graphics task, copied when it was submitted.
struct SpTaskAction {
    OSTask task;
};
// The registers to show.
struct ScreenUpdateAction {
    ViRegisters regs;
};
// Re-read the graphics configuration.
struct UpdateConfigAction {};
// Present a placeholder frame.
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

namespace events_detail {

// Guards the event registrations and the VI records.
std::mutex& events_mutex();

void post_gfx_action(GfxAction action);
// Posts the registered message of the SP, SI, AI or DP event as a host message of that kind; nothing
// when no queue is registered. The caller holds the events mutex.
void post_registered_locked(EventKind kind);

// True once the event threads are asked to end: the runtime's exit flag, or join_event_threads.
bool stopping();
// The host's per-VI callback, or null.
using ViCallback = void (*)();
ViCallback vi_callback();
// The VI Thread.
void vi_thread_func();

// ---- VI pacing -------------------------------------------------------------------------------------
// Ticks lie on a grid of sixtieths of a second from the start time, in whole microseconds. A tick
// that fires late does not replay the ticks it missed.
class ViPacer {
public:
    using ns = std::chrono::nanoseconds;

    // Grid time of a tick: floor(tick * 1000000 / 60) microseconds after the start time.
    static ns grid_time(uint64_t tick);

    // When to fire the next tick, given the time now (both since the start time): its grid time, or
    // now when that has passed or lies two seconds or more ahead (a clock that went back).
    ns next_deadline(ns now) const;
    // The tick fired at `now`; the next one is the first grid point after it.
    void fired(ns now);
    uint64_t next_tick() const { return tick_; }

private:
    uint64_t tick_ = 0;
};

// ---- VI tick -----------------------------------------------------------------------------------------
// The VI Thread's work per tick, with the state that belongs to the VI Thread alone: the register
// block, the VI countdown and the placeholder framebuffer in turn.
class ViTicker {
public:
    // Latches the pending VI state and posts the screen update computed at the previous tick. Before a
    // game runs it latches a placeholder frame and posts it as a dummy workload; once a game runs it
    // posts the VI message every retrace-count ticks and the AI message every tick.
    void tick(bool game_started);
    const ViRegisters& registers() const { return regs_; }

private:
    ViRegisters regs_{};
    uint32_t countdown_ = 1;
    bool second_placeholder_ = false;
};

// ---- For tests ---------------------------------------------------------------------------------------
// Takes the oldest gfx action while no Gfx Thread runs.
bool take_gfx_action(GfxAction& out, std::chrono::microseconds timeout);
size_t pending_gfx_actions();
// True from the VI Thread's start until it has left its loop.
bool vi_thread_running();
// Back to the state at start: registrations, VI records, screen registers, presentation settings and
// both queues emptied. No event thread may run.
void reset_event_state();
void reset_vi_records();

}  // namespace events_detail
}  // namespace quasar
