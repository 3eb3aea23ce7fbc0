// The tests' child processes: several started before any is waited for each keep what they printed
// and how they ended.
#include "platform/testing/child_process.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace platform::testing {
namespace {

TEST(ChildProcess, ChildrenStartedSideBySideKeepTheirOwnStreamsAndEndings) {
    StartedChild quiet = start_in_child([] { std::printf("first\n"); });
    StartedChild failing = start_in_child([] {
        std::fprintf(stderr, "second\n");
        std::fflush(nullptr);
        _exit(7);
    });
    StartedChild throwing = start_in_child([] { throw std::runtime_error("third"); });
    // Waited for in another order than they were started.
    const ChildResult c = wait_for_child(throwing);
    const ChildResult b = wait_for_child(failing);
    const ChildResult a = wait_for_child(quiet);
    EXPECT_TRUE(a.exited);
    EXPECT_EQ(a.exit_code, 0);
    EXPECT_EQ(a.out, "first\n");
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(b.exit_code, 7);
    EXPECT_EQ(b.err, "second\n");
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(c.exit_code, 100);
    EXPECT_NE(c.err.find("uncaught exception: third"), std::string::npos) << c.err;
}

TEST(ChildProcess, AChildEndedByASignalSaysWhich) {
    const ChildResult r = run_in_child([] { std::abort(); });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGABRT);
}

}  // namespace
}  // namespace platform::testing
