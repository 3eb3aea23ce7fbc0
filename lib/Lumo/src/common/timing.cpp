/*
 * Reads the performance counter and sleeps until an absolute time on it. preciseSleep() makes
 * short sleeps while the time left exceeds what one sleep is likely to take, then spins on the
 * clock for the rest; each thread keeps its own statistics of observed sleeps.
 */
#include "lumo/common/timing.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/platform.hpp"

namespace Lumo {

uint64_t currentTimeNs() { return platform::performance_counter(); }

int64_t Timer::elapsed(Timestamp since) {
    // Signed, so a timestamp later than now gives a negative count of microseconds.
    return (static_cast<int64_t>(currentTimeNs()) - static_cast<int64_t>(since.ns)) / 1000;
}

void timing_testing::preciseSleep(uint64_t target, const PacingClock& clock, SleepStatistics& statistics) {
    uint64_t now = clock.now();
    if (target <= now) return;
    double remaining = static_cast<double>(target - now) * 1e-9;
    while (remaining > statistics.estimate) {
        const uint64_t before = clock.now();
        clock.sleepShort();
        const uint64_t after = clock.now();
        const double observed = static_cast<double>(after - before) * 1e-9;
        remaining -= observed;
        // A sleep far longer than a scheduler tick was a preemption, not the granularity to learn.
        if (observed < 0.002) {
            statistics.count += 1;
            // Welford's running mean and variance, so no samples are stored. The estimate is the
            // mean plus two standard deviations.
            const double delta = observed - statistics.mean;
            statistics.mean += delta / static_cast<double>(statistics.count);
            statistics.m2 += delta * (observed - statistics.mean);
            statistics.estimate =
                statistics.mean + 2.0 * std::sqrt(statistics.m2 / static_cast<double>(statistics.count - 1));
        }
    }
    // This loop is what rules out an early return: whatever the sleeps left over is waited out on
    // the clock itself.
    while (clock.now() < target) {}
}

void preciseSleep(uint64_t target) {
    thread_local SleepStatistics tl_statistics;
    static const timing_testing::PacingClock kSystemClock{
        currentTimeNs, [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); }};
    timing_testing::preciseSleep(target, kSystemClock, tl_statistics);
}

}  // namespace Lumo
