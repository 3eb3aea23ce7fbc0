/*
 * Checks thread names, thread priorities and the performance counter against the real system.
 * Priorities belong to single threads and cannot always be raised again, so those tests work on a
 * short-lived thread or in a child process. The child reports through its exit code, a different
 * one for each step that can fail.
 */
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/thread_names.hpp"

namespace {

TEST(ThreadName, RoundTripsAndShortensRecognisably) {
    struct Case {
        const char* given;
        const char* seen;
    };
    // "Game Thread -2147483648" without its middle word is "Game -2147483648", 16 characters and
    // so one too many; the first 7 and the last 7 are kept around a "~".
    for (const Case c : {
             Case{"Gfx Thread", "Gfx Thread"},
             Case{"SP Task Thread", "SP Task Thread"},
             Case{"Game Thread 1234", "Game 1234"},               // the word "Thread" goes first
             Case{"Game Thread -2147483648", "Game -2~7483648"},  // then the middle
             Case{"exactly15chars!", "exactly15chars!"},
         }) {
        EXPECT_EQ(platform::testing::stored_thread_name(c.given), c.seen) << c.given;
    }
}

// On Linux, PRIO_PROCESS with a thread id reads the nice value of that thread alone, so this must
// run on the thread under test.
int own_nice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(ThreadPriority, LowerPriorityIsAlwaysApplied) {
    struct Case {
        const char* name;
        platform::ThreadPriority priority;
        int nice;
    };
    for (const Case& c :
         {Case{"low", platform::ThreadPriority::low, 5}, Case{"idle", platform::ThreadPriority::idle, 19}}) {
        // 99 lies outside the range of nice values, so it cannot pass for a result.
        int nice = 99;
        std::thread([&] {
            platform::set_current_thread_priority(c.priority);
            nice = own_nice();
        }).join();
        EXPECT_EQ(nice, c.nice) << c.name;
    }
}

TEST(ThreadPriority, HigherPriorityIsAppliedWhereAllowedAndOtherwiseIgnored) {
    // Run in a child so the test process keeps its own priorities.
    const auto result = platform::testing::run_in_child([] {
        const bool privileged = geteuid() == 0;
        platform::set_current_thread_priority(platform::ThreadPriority::high);
        // Without root the request is refused and the child keeps the value it inherited, so the
        // test counts on being started at nice 0.
        const int expected = privileged ? -5 : 0;
        if (own_nice() != expected) _exit(1);
        if (privileged) {
            // Without the privilege the same request must be a quiet no-op.
            if (!platform::testing::give_up_root()) _exit(2);
            platform::set_current_thread_priority(platform::ThreadPriority::normal);  // lowering: allowed
            // Asks for -15 as an ordinary user; the 0 set just before must remain.
            platform::set_current_thread_priority(platform::ThreadPriority::critical);
            if (own_nice() != 0) _exit(3);
        }
        _exit(0);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(PerformanceCounter, CountsNanosecondsMonotonically) {
    EXPECT_EQ(platform::performance_frequency(), 1'000'000'000u);
    uint64_t previous = platform::performance_counter();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = platform::performance_counter();
        // Two reads may return the same value, so equal is allowed.
        ASSERT_GE(now, previous);
        previous = now;
    }
    const uint64_t start = platform::performance_counter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t elapsed = platform::performance_counter() - start;
    EXPECT_GE(elapsed, 20'000'000u);
    // The bounds also check the unit: 20 ms counted in microseconds would give 20,000, far too
    // low, and in picoseconds 20,000,000,000, too high.
    EXPECT_LT(elapsed, 2'000'000'000u);
}

}  // namespace
