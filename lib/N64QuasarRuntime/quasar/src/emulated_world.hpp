// Test fixture: a small world of emulated threads on a test RDRAM.
//
// The test's own thread plays the Game Start Thread: it creates the threads, starts the first one and
// waits. Each thread's function is a host lambda registered at an N64 address, so it runs through the
// function table like translated code. Only the thread holding the baton runs, so the lambdas may
// append to the shared log without locks. A scenario ends when a thread calls finish(); tear-down then
// destroys every thread it created and waits until all their host threads have been joined.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/game_registry.hpp"
#include "kiln/recomp.hpp"
#include "kiln/testing/testing.hpp"
#include "platform/log.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace quasar::test {

// Invented addresses of the test world.
constexpr uint32_t thread_address(int i) { return 0x80100000u + 0x200u * static_cast<uint32_t>(i); }
constexpr uint32_t queue_address(int i) { return 0x80200000u + 0x20u * static_cast<uint32_t>(i); }
constexpr uint32_t array_address(int i) { return 0x80210000u + 0x800u * static_cast<uint32_t>(i); }
constexpr uint32_t stack_top(int i) { return 0x80400000u + 0x1000u * static_cast<uint32_t>(i); }
constexpr uint32_t kFirstEntry = 0x80300000u;

// The retry flags the program's host passes: timer, SP, SI and DP held, AI, VI and PI dropped.
inline void set_host_retry_flags() { set_event_retry_flags(true, true, true, false, false, false, true); }

class EmulatedWorld : public ::testing::Test {
protected:
    static constexpr auto kScenarioTimeout = std::chrono::seconds(20);

    void SetUp() override {
        static std::once_flag registered;
        std::call_once(registered, [] {
            kiln::GameEntry entry{};
            entry.display_name = "Quasar test world";
            entry.game_id = "quasar.test";
            kiln::register_game(entry);
        });
        kiln::set_current_game_id("quasar.test");
        // Thread functions run through the runtime's function table, as in the program.
        set_runtime_callbacks(RuntimeCallbacks{.run_thread_function = kiln::run_thread_function});
        mark_game_thread();
        set_host_retry_flags();
        baseline_ = host_thread_count();
        start_thread_cleaner();
        create_message_queue(rdram_, kParkQueue, array_address(kParkIndex), 1);
    }

    void TearDown() override {
        if (started_ && !finished_) {
            platform::log::error(platform::log::Channel::Os,
                                 "The scenario never finished; its threads cannot be cleaned up");
            std::abort();
        }
        // Every thread but the finisher sleeps on its semaphore; the finisher sleeps in finish().
        for (uint32_t t : created_) destroy_thread(rdram_, t);
        park_.release();
        const auto give_up = std::chrono::steady_clock::now() + kScenarioTimeout;
        while (host_thread_count() != baseline_ && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(host_thread_count(), baseline_) << "host threads of ended threads were not joined";
        join_thread_cleaner();
        dequeue_external_messages(rdram_);
        kiln::set_current_game_id(std::nullopt);
    }

    // Creates thread `index` whose function runs `body`; it does not run until started.
    uint32_t spawn(int index, int32_t priority, std::function<void()> body, int32_t id = 0) {
        const uint32_t entry = next_entry_;
        next_entry_ += 4;
        fakes_.add(entry, "thread " + std::to_string(index)).does([body = std::move(body)](uint8_t*, RegisterContext*) {
            body();
        });
        const uint32_t t = thread_address(index);
        create_thread(rdram_, t, id, entry, 0, stack_top(index), priority);
        created_.push_back(t);
        return t;
    }

    // Starts the first thread as the Game Start Thread does.
    void start(uint32_t first) {
        started_ = true;
        start_thread(rdram_, first);
    }
    // Starts the first thread and waits for the scenario to finish.
    void run(uint32_t first) {
        start(first);
        wait_finished();
    }
    void wait_finished() {
        ASSERT_TRUE(done_.try_acquire_for(kScenarioTimeout)) << "the scenario did not finish";
        finished_ = true;
    }

    // Ends the scenario on the calling emulated thread, which keeps the baton while tear-down runs.
    [[noreturn]] void finish() {
        done_.release();
        park_.acquire();
        throw thread_terminated();
    }

    void note(std::string entry) { log_.push_back(std::move(entry)); }

    // Blocks the calling thread for good, on a queue of its own that nothing is ever sent to.
    void park() { recv_message(rdram_, kParkQueue, 0, kBlock); }

    // The idle thread's part, as the game's idle thread plays it. At priority 0 it runs again only
    // once every other thread is blocked or waits behind it; it then lets the test's thread know
    // (wait_until_idle) and delivers host messages for ever.
    [[noreturn]] void become_idle() {
        set_thread_priority(rdram_, 0, 0);
        idle_.release();
        run_idle_loop(rdram_);
    }
    // Waits until the idle thread has become idle: a host message posted from then on is delivered
    // by the idle loop.
    void wait_until_idle() { ASSERT_TRUE(idle_.try_acquire_for(kScenarioTimeout)) << "no thread became idle"; }

    uint32_t make_queue(int index, int32_t capacity) {
        create_message_queue(rdram_, queue_address(index), array_address(index), capacity);
        return queue_address(index);
    }
    int32_t valid_count(uint32_t queue) const { return OSMesgQueue{rdram_, queue}.valid_count(); }
    // The message stored by a receive into a word of the test RDRAM.
    uint32_t received() const { return kiln::read32(rdram_, kMessageOut); }
    static constexpr uint32_t kMessageOut = 0x80280000u;
    static constexpr int kParkIndex = 15;
    static constexpr uint32_t kParkQueue = queue_address(kParkIndex);

    kiln::testing::TestRdram rdram_;
    kiln::testing::FakeFunctions fakes_;
    std::vector<std::string> log_;

private:
    std::vector<uint32_t> created_;
    std::binary_semaphore done_{0};
    std::binary_semaphore park_{0};
    std::binary_semaphore idle_{0};
    size_t baseline_ = 0;
    uint32_t next_entry_ = kFirstEntry;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace quasar::test
