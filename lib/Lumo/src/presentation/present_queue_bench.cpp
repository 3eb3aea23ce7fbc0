// The present thread's cost per request and its rhythm, over a fake GPU side.
//   BM_PresentRequestSkip: one request pushed and skipped (the swap chain has no area), waited for by
//     its present id: a round trip between the Gfx Thread and the present thread. Its baseline,
//     BM_ConditionPingPong, is the least such a round trip costs (one mutex and condition variable
//     each way); the request should cost at most twice as much.
//   BM_PacedPresents: presents paced to 144 Hz; the counter `interval_sd_ms` is the standard
//     deviation of the time between presents, which should stay below 0.2 ms; the median, 99th
//     percentile and longest interval beside it show whether a few late presents make it. Beside
//     them, the trace of where late presents come from: the present thread's time spent runnable
//     but not running (the kernel's run-queue wait, /proc/thread-self/schedstat) during each
//     interval. `queued_ms_max` is the longest such wait; `late_queued_share` the part of all
//     lateness past 0.1 ms that run-queue waits account for; `unqueued_sd_ms` the deviation of the
//     intervals that waited less than 0.05 ms, the pacing's own spread once the scheduler lets the
//     thread run.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "lumo/common/timing.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace {

// Nanoseconds the calling thread has spent runnable on a run queue without running; 0 where the
// kernel keeps no scheduler statistics.
uint64_t runQueueWaitNs() {
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (file == nullptr) return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? waiting : 0;
}

class FakeSwapChain : public Lumo::PresentBackend {
public:
    bool empty = false;
    std::vector<uint64_t> presentTimes;
    std::vector<uint64_t> queuedNs;  // the present thread's run-queue wait up to each present

    bool isEmpty() override { return empty; }
    bool draw(const Lumo::PresentRequest&, const Lumo::PresentImage&, const Lumo::PresentSettings&) override {
        return true;
    }
    bool present() override {
        presentTimes.push_back(Lumo::currentTimeNs());
        queuedNs.push_back(runQueueWaitNs());
        return true;
    }
};

struct Running {
    Lumo::SharedRenderState shared;
    FakeSwapChain swapChain;
    Lumo::PresentQueue queue;
    uint64_t id = 0;

    explicit Running(bool empty, uint32_t targetRate) {
        swapChain.empty = empty;
        shared.targetRate = targetRate;
        Lumo::PresentQueue::Setup setup;
        setup.shared = &shared;
        setup.backend = &swapChain;
        queue.setup(setup);
    }
    void push() {
        Lumo::PresentRequest& request = queue.ring().writeSlot();
        request.presentId = ++id;
        queue.ring().ring.push();
    }
    void presentOne() {
        push();
        queue.waitForCounter(id);
    }
    // Keeps the next request waiting while the present thread paces the current one, as a game
    // running at the display's rate does, so that only the pacing sets the rhythm.
    void presentAhead() {
        push();
        queue.waitForCounter(id - 1);
    }
};

void BM_PresentRequestSkip(benchmark::State& state) {
    Running running(true, 0);
    for (auto _ : state) running.presentOne();
    running.queue.stop();
}
BENCHMARK(BM_PresentRequestSkip)->UseRealTime();

void BM_ConditionPingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable toConsumer;
    std::condition_variable toProducer;
    uint64_t sent = 0;
    uint64_t answered = 0;
    bool stop = false;
    std::thread consumer([&] {
        std::unique_lock lock(mutex);
        while (true) {
            toConsumer.wait(lock, [&] { return sent != answered || stop; });
            if (stop) return;
            answered = sent;
            toProducer.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        sent++;
        toConsumer.notify_all();
        toProducer.wait(lock, [&] { return answered == sent; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    toConsumer.notify_all();
    consumer.join();
}
BENCHMARK(BM_ConditionPingPong)->UseRealTime();

void BM_PacedPresents(benchmark::State& state) {
    Running running(false, 144);
    running.push();
    for (auto _ : state) running.presentAhead();
    running.queue.stop();
    const std::vector<uint64_t>& times = running.swapChain.presentTimes;
    if (times.size() < 3) return;
    double sum = 0.0;
    double squares = 0.0;
    const size_t n = times.size() - 1;
    for (size_t i = 1; i < times.size(); i++) {
        const double interval = static_cast<double>(times[i] - times[i - 1]) / 1e6;
        sum += interval;
        squares += interval * interval;
    }
    const double mean = sum / static_cast<double>(n);
    state.counters["interval_ms"] = mean;
    state.counters["interval_sd_ms"] = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
    // The tail tells a few preempted presents (a loaded machine) from a pacing that wavers throughout.
    std::vector<double> intervals;
    for (size_t i = 1; i < times.size(); i++) intervals.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
    std::sort(intervals.begin(), intervals.end());
    state.counters["interval_p50_ms"] = intervals[n / 2];
    state.counters["interval_p99_ms"] = intervals[n * 99 / 100];
    state.counters["interval_max_ms"] = intervals.back();

    const double nominal = 1000.0 / 144.0;
    double late = 0.0;
    double lateQueued = 0.0;
    double queuedMax = 0.0;
    double calmSum = 0.0;
    double calmSquares = 0.0;
    size_t calm = 0;
    for (size_t i = 1; i < times.size(); i++) {
        const double interval = static_cast<double>(times[i] - times[i - 1]) / 1e6;
        const double queued =
            static_cast<double>(running.swapChain.queuedNs[i] - running.swapChain.queuedNs[i - 1]) / 1e6;
        queuedMax = std::max(queuedMax, queued);
        if (interval - nominal > 0.1) {
            late += interval - nominal;
            lateQueued += std::min(queued, interval - nominal);
        }
        if (queued < 0.05) {
            calmSum += interval;
            calmSquares += interval * interval;
            calm++;
        }
    }
    state.counters["queued_ms_max"] = queuedMax;
    state.counters["late_queued_share"] = late > 0.0 ? lateQueued / late : 0.0;
    if (calm > 1) {
        const double calmMean = calmSum / static_cast<double>(calm);
        state.counters["unqueued_sd_ms"] =
            std::sqrt(std::max(0.0, calmSquares / static_cast<double>(calm) - calmMean * calmMean));
        state.counters["unqueued_share"] = static_cast<double>(calm) / static_cast<double>(n);
    }
}
BENCHMARK(BM_PacedPresents)->UseRealTime()->Iterations(300);

}  // namespace
