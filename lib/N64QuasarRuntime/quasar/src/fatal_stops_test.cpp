// The stops of the thread and queue emulation: states the game's scheduling can never recover from
// end the process with a message that names what went wrong, instead of hanging or corrupting the
// thread lists. Each case runs in a child process, which the test world's threads live and die in.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulated_world.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace quasar::test {
namespace {

using ::testing::HasSubstr;

class FatalStops : public EmulatedWorld {
protected:
    // The world is set up in the child only: a fork while this process runs threads of its own (the
    // cleaner) could copy a lock one of them holds into a child that then waits on it for ever.
    void SetUp() override {}
    void TearDown() override {}

    // Runs the scenario in a child, which must end by itself well before the wait runs out.
    kiln::testing::ChildResult run_scenario(const std::function<void()>& scenario) {
        return kiln::testing::run_in_child([&] {
            alarm(60);  // a hang fails the test instead of stalling the suite
            EmulatedWorld::SetUp();
            scenario();
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::fprintf(stderr, "the scenario did not stop the process\n");
        });
    }
};

// An uncaught std::runtime_error on a game thread: the process aborts through std::terminate.
void expect_no_threads_left(const kiln::testing::ChildResult& result) {
    EXPECT_FALSE(result.exited) << result.err;
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_THAT(result.err, HasSubstr("No threads left to run!"));
}

// A fatal stop: the cause, then the quick exit's line naming the function, status 1.
void expect_fatal(const kiln::testing::ChildResult& result, const std::string& cause, const std::string& function) {
    EXPECT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr(cause));
    EXPECT_THAT(result.err, HasSubstr("Exiting with exit status '1'. Function " + function + ", at file "));
}

TEST_F(FatalStops, BlockingWithNoOtherThreadReadyLeavesNoThreadToRun) {
    const auto result = run_scenario([&] {
        const uint32_t empty = make_queue(0, 1);
        start(spawn(0, 10, [this, empty] { recv_message(rdram_, empty, 0, kBlock); }));
    });
    expect_no_threads_left(result);
}

TEST_F(FatalStops, TheLastThreadReturningLeavesNoThreadToRun) {
    const auto result = run_scenario([&] { start(spawn(0, 10, [] {})); });
    expect_no_threads_left(result);
}

TEST_F(FatalStops, CreatingAThreadInTheRunningThreadsOwnRecordStops) {
    const auto result = run_scenario([&] {
        start(spawn(0, 10, [this] { create_thread(rdram_, thread_address(0), 7, kFirstEntry, 0, stack_top(1), 10); }));
    });
    expect_fatal(result, "A thread was created in the running thread's own record (thread 0x80100000)",
                 "create_thread");
}

TEST_F(FatalStops, StartingARecordThatHasNoThreadStops) {
    const auto result = run_scenario([&] { start_thread(rdram_, thread_address(3)); });
    expect_fatal(result, "A thread was started that was never created or has ended (thread 0x80100600)",
                 "start_thread");
}

TEST_F(FatalStops, ARunQueueEntryWithoutAHostThreadStops) {
    // The game (or a mod) linked a record that was never created into the run queue; handing the
    // baton to it would wake no one.
    const auto result = run_scenario([&] {
        const uint32_t empty = make_queue(0, 1);
        start(spawn(0, 10, [this, empty] {
            kiln::write32(rdram_, thread_address(5) + OSThread::kPriority, 10);
            schedule_thread(rdram_, thread_address(5));
            recv_message(rdram_, empty, 0, kBlock);
        }));
    });
    expect_fatal(result, "A thread list names a thread that has no host thread (thread 0x80100A00)", "post_thread");
}

TEST_F(FatalStops, AHostThreadWithoutAnEmulatedThreadCannotBlockOnAQueue) {
    // The Game Start Thread (this thread) has no record to put on the wait list.
    const auto result = run_scenario([&] {
        const uint32_t empty = make_queue(0, 1);
        recv_message(rdram_, empty, 0, kBlock);
    });
    expect_fatal(result, "A host thread without an emulated thread tried to block on the wait list 0x80200000",
                 "block_on");
}

TEST_F(FatalStops, AHostThreadWithoutAnEmulatedThreadCannotHandOver) {
    struct Row {
        const char* name;
        std::function<void(uint8_t*)> call;
        const char* function;
    };
    const Row rows[] = {
        {"run next", [](uint8_t* rdram) { run_next_thread_and_wait(rdram); }, "run_next_thread_and_wait"},
        {"resume", [](uint8_t* rdram) { resume_thread_and_wait(rdram, thread_address(0)); }, "resume_thread_and_wait"},
    };
    for (const Row& row : rows) {
        const auto result = run_scenario([&] { row.call(rdram_); });
        SCOPED_TRACE(row.name);
        expect_fatal(result, "A host thread without an emulated thread tried to wait", row.function);
    }
}

}  // namespace
}  // namespace quasar::test
