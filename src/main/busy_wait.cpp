/*
 * Times each thread's run of yield calls to decide whether to wait for a host message, then
 * delivers messages and yields by dropping and restoring the thread's priority. The clock and OS
 * calls go through one replaceable table, while the timing state belongs to a single host thread.
 * Delivery comes before the priority drop so that threads it makes ready can run in the same
 * yield.
 */
#include "busy_wait.hpp"

#include "input_callbacks.hpp"
#include "platform/platform.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace hmcf {

namespace {

constexpr int64_t kNewPeriodGapNs = 1'000'000;
constexpr int64_t kSpinBeforeWaitingNs = 2'000'000;

int64_t counter_now_ns() { return counter_to_ns(platform::performance_counter(), platform::performance_frequency()); }

const BusyWaitServices kRealServices = {
    &counter_now_ns,
    &quasar::wait_for_external_message_timed,
    &quasar::dequeue_external_messages,
    &quasar::get_thread_priority,
    &quasar::set_thread_priority,
};

const BusyWaitServices* services = &kRealServices;

struct BusyLoopState {
    int64_t last_exit = 0;
    int64_t busy_start = 0;
};
thread_local BusyLoopState tl_busy_loop;

}  // namespace

namespace busy_wait_testing {
void set_services(const BusyWaitServices* replacement) {
    // Only the pointer is kept, so the replacement table must outlive its use.
    services = replacement != nullptr ? replacement : &kRealServices;
    tl_busy_loop = BusyLoopState{};
}
}  // namespace busy_wait_testing

}  // namespace hmcf

void hook_yield_busy_loop(uint8_t* rdram, RegisterContext*) {
    using namespace hmcf;
    const BusyWaitServices& os = *services;
    BusyLoopState& loop = tl_busy_loop;
    const int64_t now = os.now_ns();
    if (now - loop.last_exit > kNewPeriodGapNs) {
        loop.busy_start = now;
    } else if (now - loop.busy_start >= kSpinBeforeWaitingNs) {
        os.wait_for_external_message_timed(rdram, 1);
    }
    os.dequeue_external_messages(rdram);
    // Lowering the priority lets every ready thread of higher priority run first; restoring it lets this
    // thread go on once it is again the highest ready one.
    const int32_t priority = os.get_thread_priority(rdram, 0);
    os.set_thread_priority(rdram, 0, 0);
    os.set_thread_priority(rdram, 0, priority);
    // Read after the yield, so time spent in other threads doesn't count as a pause that restarts
    // the busy period.
    loop.last_exit = os.now_ns();
}
