// Time for the renderer: a monotonic nanosecond clock, stopwatch stamps in microseconds, and the
// precise sleep that paces presented frames. Any thread; the sleep's learned statistics are kept
// per thread, so every pacing thread adapts to its own scheduling.
#pragma once

#include <cstdint>
#include <functional>

namespace Lumo {

// Steady clock in nanoseconds.
uint64_t currentTimeNs();

struct Timestamp {
    uint64_t ns = 0;
    static Timestamp now() { return {currentTimeNs()}; }
};

namespace Timer {
// Whole microseconds since the stamp, rounded toward zero.
int64_t elapsed(Timestamp since);
}  // namespace Timer

// Returns at `target` (in the clock of `currentTimeNs`) or, never earlier, a little after it: sleeps
// while the remaining time exceeds what a sleep request is expected to overshoot (mean plus two
// standard deviations of recent short sleeps), then spins. A target in the past returns at once.
void preciseSleep(uint64_t target);

// What preciseSleep learns about the system's sleep requests, in seconds.
struct SleepStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    uint64_t count = 1;
};

namespace timing_testing {
struct PacingClock {
    std::function<uint64_t()> now;
    std::function<void()> sleepShort;  // asks the system for a 100 µs sleep
};
void preciseSleep(uint64_t target, const PacingClock& clock, SleepStatistics& statistics);
}  // namespace timing_testing

}  // namespace Lumo
