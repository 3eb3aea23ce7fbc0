// Frame pacing waits about 2 ms at a time; the precise sleep must wake closer to its target than a
// plain sleep_for of the same length. The figure is the counter `lateness_us` (mean per wait).
#include "lumo/common/timing.hpp"

#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

constexpr uint64_t kWaitNs = 2'000'000;

void BM_PreciseSleep2ms(benchmark::State& state) {
    double lateness = 0.0;
    for (auto _ : state) {
        const uint64_t target = Lumo::currentTimeNs() + kWaitNs;
        Lumo::preciseSleep(target);
        lateness += static_cast<double>(Lumo::currentTimeNs() - target) / 1000.0;
    }
    state.counters["lateness_us"] = benchmark::Counter(lateness, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PreciseSleep2ms)->UseRealTime();

void BM_SleepFor2ms(benchmark::State& state) {
    double lateness = 0.0;
    for (auto _ : state) {
        const uint64_t target = Lumo::currentTimeNs() + kWaitNs;
        std::this_thread::sleep_for(std::chrono::nanoseconds(kWaitNs));
        lateness += static_cast<double>(Lumo::currentTimeNs() - target) / 1000.0;
    }
    state.counters["lateness_us"] = benchmark::Counter(lateness, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SleepFor2ms)->UseRealTime();

}  // namespace
