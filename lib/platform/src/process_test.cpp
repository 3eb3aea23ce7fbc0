/*
 * Checks, in a child process, that a quick exit keeps its status and delivers buffered output, yet
 * runs neither destructors nor atexit handlers.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"

namespace {

struct ReportsDestruction {
    ~ReportsDestruction() { std::fputs("static destructor ran\n", stderr); }
};

TEST(QuickExit, EndsWithTheStatusSkipsStaticDestructorsAndFlushesOutput) {
    const auto result = platform::testing::run_in_child([] {
        // Constructed when this line runs, so a normal exit of the child would destroy it and
        // print.
        static ReportsDestruction witness;
        std::atexit([] { std::fputs("atexit handler ran\n", stderr); });
        // Fully buffered, so only an explicit flush gets these out.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
        std::printf("buffered stdout");
        std::fputs("buffered stderr", stderr);
        std::cout << " and iostream";
        platform::quick_exit_process(7);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 7);
    EXPECT_EQ(result.out, "buffered stdout and iostream");
    // The exact match also proves that neither witness wrote its line.
    EXPECT_EQ(result.err, "buffered stderr");
}

}  // namespace
