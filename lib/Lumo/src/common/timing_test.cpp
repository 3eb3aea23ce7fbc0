/*
 * Tests the pacing sleep on a scripted clock and on the real one, then the profiling timer and the
 * thread priority mapping. The scripted scheduler makes the number of sleeps exact, whereas real
 * waits are checked against lower bounds, since load can only lengthen them.
 */
#include "lumo/common/timing.hpp"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/threads.hpp"

namespace Lumo {
namespace {

// A clock that moves 1 µs per reading and by the scripted duration per sleep request.
struct ScriptedScheduler {
    uint64_t time = 1'000'000'000;
    uint64_t sleepNs = 0;
    int sleeps = 0;

    timing_testing::PacingClock clock() {
        // Both functions capture this, so the scheduler must outlive the clock it hands out.
        return {[this] { return time += 1000; },
                [this] {
                    time += sleepNs;
                    sleeps++;
                }};
    }
};

// In the fine case the first reading leaves 9.999 ms, and each sleep is observed as 1.101 ms, the
// request plus one reading. Eight sleeps leave 1.191 ms, which is spun away.
TEST(PreciseSleep, WakesAtTheTargetNeverEarlier) {
    struct Case {
        const char* name;
        uint64_t sleepNs;
        uint64_t aheadNs;
        int sleeps;
        // The count is 1 before anything is learned, as the case with a past target shows, so
        // eight samples give 9.
        uint64_t learnedCount;
    };
    const Case cases[] = {
        // 10 ms at 1.1 ms a request: sleeps until the remainder is within mean + 2σ, learning each.
        {"fine scheduler", 1'100'000, 10'000'000, 8, 9},
        // A 15.6 ms tick overshoots a 10 ms wait; the long observation teaches nothing.
        {"coarse scheduler", 15'600'000, 10'000'000, 1, 1},
        {"target in the past", 1'100'000, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScriptedScheduler scheduler;
        scheduler.sleepNs = c.sleepNs;
        SleepStatistics statistics;
        // Even with aheadNs at 0 the first reading is 1 µs past the target, so no sleep is
        // requested.
        const uint64_t target = scheduler.time + c.aheadNs;
        timing_testing::preciseSleep(target, scheduler.clock(), statistics);
        EXPECT_GE(scheduler.time, target) << c.name;
        EXPECT_EQ(scheduler.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(statistics.count, c.learnedCount) << c.name;
        if (c.sleepNs < 2'000'000 && c.sleeps > 0) {
            EXPECT_GT(statistics.estimate, 0.001) << c.name;
        }
    }
}

TEST(PreciseSleep, RealClockNeverReturnsEarly) {
    for (int i = 0; i < 5; i++) {
        const uint64_t target = currentTimeNs() + 2'000'000;
        preciseSleep(target);
        EXPECT_GE(currentTimeNs(), target);
    }
}

TEST(ProfilingTimer, LogAndRestartMeasuresBetweenCallsAndStartsAtZero) {
    ProfilingTimer timer(4);
    timer.logAndRestart();
    // The first call has no earlier one to measure from and must log about zero.
    EXPECT_LT(timer.data()[0], 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    timer.logAndRestart();
    EXPECT_GE(timer.data()[1], 3.0);
    EXPECT_EQ(timer.index(), 2u);
}

TEST(ProfilingTimer, SumsPiecesOfWorkAndWrapsAround) {
    ProfilingTimer timer(2);
    EXPECT_EQ(timer.end(), 0);  // never started: nothing measured
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int64_t first = timer.end();
    timer.start();
    const int64_t second = timer.end();
    EXPECT_GE(first, 2000);
    timer.logValue();
    EXPECT_NEAR(timer.data()[0], static_cast<double>(first + second) / 1000.0, 1e-9);
    timer.clear();
    // Logs a zero into slot 1, as clear() emptied the sum; the next sample wraps round and
    // overwrites slot 0.
    timer.logValue();
    timer.logSample(6.0);
    EXPECT_EQ(timer.index(), 1u);
    EXPECT_EQ(timer.data()[0], 6.0);
    EXPECT_EQ(timer.average(), 3.0);  // (6 + 0) / 2
}

TEST(ThreadPriority, LevelsMapToTheirNiceValues) {
    // Raising priority needs privileges; without them the request keeps the normal priority.
    const int high = geteuid() == 0 ? -5 : 0;
    struct Case {
        uint32_t level;
        int nice;
    };
    for (const Case& c : {Case{0, 19}, Case{1, 5}, Case{2, 5}, Case{3, 0}, Case{4, high}, Case{5, high}, Case{7, 0}}) {
        int nice = 99;
        // Each level gets a fresh thread, because the priority belongs to the thread and an
        // unprivileged one may be unable to raise it again after lowering it.
        std::thread([&] {
            setThreadPriority(c.level);
            errno = 0;
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        }).join();
        EXPECT_EQ(nice, c.nice) << "level " << c.level;
    }
}

}  // namespace
}  // namespace Lumo
