/*
 * Tests error reporting with and without a host callback, from one thread and from many, and the
 * message and status of a quick exit. The callback is global to the process, so the reporting
 * tests set it first and clear what they registered.
 */
#include "quasar/services.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quasar/callbacks.hpp"

namespace {

// Atomic because the callback increments it from eight threads at once.
std::atomic<int> shown_count{0};
std::string last_shown;  // written only by the single-threaded test

TEST(ReportError, PrintsTheLineWithoutACallback) {
    quasar::set_error_callbacks({});
    testing::internal::CaptureStderr();
    quasar::report_error("Failed to allocate memory!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate memory!\n");
}

TEST(ReportError, PrintsAndThenShowsThroughTheHostsCallback) {
    // The lambda captures nothing, as it must convert to a plain function pointer; it therefore
    // writes to a global.
    quasar::set_error_callbacks({.show_error_message = [](const char* text) { last_shown = text; }});
    testing::internal::CaptureStderr();
    quasar::report_error("An error has been encountered on startup: x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "An error has been encountered on startup: x\n");
    EXPECT_EQ(last_shown, "An error has been encountered on startup: x");
    quasar::set_error_callbacks({});
}

TEST(ReportError, MayBeCalledFromManyThreadsAtOnce) {
    shown_count = 0;
    quasar::set_error_callbacks({.show_error_message = [](const char*) { ++shown_count; }});
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            for (int j = 0; j < 50; ++j) quasar::report_error("line");
        });
    // Every thread must finish before the output is collected and the callback cleared, or late
    // reports would be missed.
    for (auto& t : threads) t.join();
    const std::string printed = testing::internal::GetCapturedStderr();
    quasar::set_error_callbacks({});
    // 8 threads times 50 reports.
    EXPECT_EQ(shown_count.load(), 400);
    // Whole lines only: no text of one report inside another.
    std::string expected;
    // All reports have the same text, so the order in which threads print does not matter, but a
    // split line would.
    for (int i = 0; i < 400; ++i) expected += "line\n";
    EXPECT_EQ(printed, expected);
}

TEST(QuickExit, PrintsWhereAndEndsWithTheStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quasar::quick_exit("lib/file.cpp", 42, "task_thread_func", 3), testing::ExitedWithCode(3),
                "^Exiting with exit status '3'\\. Function task_thread_func, at file lib/file\\.cpp:42\n$");
    // The macro supplies file, line and function itself, so the pattern only looks for this file's
    // name.
    EXPECT_EXIT(QUASAR_QUICK_EXIT(0), testing::ExitedWithCode(0), "Function .*services_test\\.cpp:");
}

}  // namespace
