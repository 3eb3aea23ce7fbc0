#include "quasar/timers.hpp"

#include <atomic>
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "armed_timers.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace quasar {

namespace {

const Clock::time_point& start_time() {
    static const Clock::time_point t = Clock::now();
    return t;
}
// Takes the start time while static objects are initialised, before main.
[[maybe_unused]] const bool g_start_time_taken = (start_time(), true);

// Read and written by game threads only, one at a time; atomic so that a stray reader elsewhere is
// harmless.
std::atomic<uint64_t> g_time_offset{0};

// The timer's settings travel with the action, so the Timer Thread never reads the record in RDRAM,
// which the game may be rewriting at the same moment.
struct AddTimerAction {
    uint32_t timer;
    ArmedTimer armed;
};
struct RemoveTimerAction {
    uint32_t timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

// Never destroyed: the detached Timer Thread waits on it until the process ends.
moodycamel::BlockingConcurrentQueue<TimerAction>& timer_actions() {
    static auto* q = new moodycamel::BlockingConcurrentQueue<TimerAction>(192);
    return *q;
}

void apply_action(ArmedTimers& armed, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        armed.arm(add->timer, add->armed);
    } else {
        armed.disarm(std::get<RemoveTimerAction>(action).timer);
    }
}

void fire(ArmedTimers& armed, uint32_t timer, const ArmedTimer& t) {
    armed.disarm(timer);
    if (t.queue != 0) enqueue_external_message(t.queue, t.message, false, EventKind::timer);
    // The next period runs from now, so a late firing is not made up.
    if (t.interval != 0) armed.arm(timer, ArmedTimer{t.interval + get_count64(), t.interval, t.queue, t.message});
}

[[noreturn]] void timer_thread_func() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);
    auto& actions = timer_actions();
    ArmedTimers armed;
    TimerAction action;
    for (;;) {
        while (actions.try_dequeue(action)) apply_action(armed, action);
        if (armed.empty()) {
            actions.wait_dequeue(action);
            apply_action(armed, action);
            continue;
        }
        const auto [timer, t] = armed.first();
        const auto wait = time_until_due(t.deadline, time_since_start());
        if (wait == std::chrono::microseconds::zero()) {
            fire(armed, timer, t);
            continue;
        }
        // Sleep until the count reaches the deadline, or until a new action may change what is due
        // first. A wait that ends early is only a reason to look again: a timer never fires before
        // its deadline.
        if (actions.wait_dequeue_timed(action, wait)) apply_action(armed, action);
    }
}

}  // namespace

Clock::time_point get_start_time() { return start_time(); }

std::chrono::nanoseconds time_since_start() { return Clock::now() - start_time(); }

uint64_t get_count64() { return count_from_nanoseconds(time_since_start().count()); }

uint32_t get_count() { return static_cast<uint32_t>(get_count64()); }

uint64_t get_time() { return get_count64() - g_time_offset.load(std::memory_order_relaxed); }

void set_time(uint64_t time) { g_time_offset.store(get_count64() - time, std::memory_order_relaxed); }

void sleep_until(Clock::time_point point) {
    const auto now = Clock::now();
    if (point <= now) return;
    std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(point - now));
}

void sleep_milliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
                  uint32_t message) {
    const uint64_t deadline = (countdown != 0 ? countdown : interval) + get_count64();
    const OSTimer t{rdram, timer};
    t.set_interval(interval);
    t.set_deadline(deadline);
    t.set_queue(queue);
    t.set_message(message);
    timer_actions().enqueue(AddTimerAction{timer, ArmedTimer{deadline, interval, queue, message}});
    return 0;
}

void start_timer_thread(uint8_t* /*rdram*/) { std::thread(timer_thread_func).detach(); }

}  // namespace quasar
