// The busy-wait yield: the translated game calls it inside its polling loops and once per pass of its
// main loop. Only one emulated thread runs at a time and host messages (VI, timers, finished tasks)
// reach the game's queues only when a game thread delivers them, so the hook delivers them and lets
// every ready game thread of higher priority run; a loop that has spun for 2 ms also waits up to 1 ms
// for the next host message instead of burning the processor.
// Threads: game threads; the busy period is kept per host thread, so two spinning threads never share
// one. Failure: none.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace hmcf {

// The OS operations and the clock the hook uses; tests replace them.
struct BusyWaitServices {
    int64_t (*now_ns)();
    void (*wait_for_external_message_timed)(uint8_t* rdram, uint32_t milliseconds);
    void (*dequeue_external_messages)(uint8_t* rdram);
    int32_t (*get_thread_priority)(const uint8_t* rdram, uint32_t thread);
    void (*set_thread_priority)(uint8_t* rdram, uint32_t thread, int32_t priority);
};

namespace busy_wait_testing {
// Null restores the real services. Also forgets the calling thread's busy period.
void set_services(const BusyWaitServices* services);
}  // namespace busy_wait_testing

}  // namespace hmcf

void hook_yield_busy_loop(uint8_t* rdram, RegisterContext* ctx);
