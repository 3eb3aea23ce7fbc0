// The OS library's PI event on the emulated OS: a thread blocked receiving on the event's queue runs
// once the library's routine posts the event. The test's thread plays the Game Start Thread; each
// emulated thread's function is a recording fake at an invented address.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/rdram.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "synth/os_routines.hpp"

namespace game {
namespace {

constexpr uint32_t kEventQueue = 0x80300000, kEventMessages = 0x80300100;
constexpr uint32_t kParkQueue = 0x80300200, kParkMessages = 0x80300300;
constexpr uint32_t kWaiter = 0x80310000, kPoster = 0x80310200;
constexpr uint32_t kWaiterEntry = 0x80320000, kPosterEntry = 0x80320004;
constexpr uint32_t kWaiterStack = 0x80400000, kPosterStack = 0x80401000;
constexpr uint32_t kReceived = 0x80330000;
constexpr uint32_t kPiMessage = 0xBEEF;

TEST(OsPiEventThreads, AThreadWaitingForThePiEventRunsOnceItIsPosted) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        kiln::GameEntry entry{};
        entry.display_name = "PI event test";
        entry.game_id = "pi.event.test";
        kiln::register_game(entry);
    });
    kiln::set_current_game_id("pi.event.test");
    kiln::testing::TestRdram rdram;
    quasar::set_runtime_callbacks(quasar::RuntimeCallbacks{.run_thread_function = kiln::run_thread_function});
    quasar::mark_game_thread();
    const size_t baseline = quasar::host_thread_count();
    quasar::start_thread_cleaner();
    quasar::create_message_queue(rdram, kEventQueue, kEventMessages, 4);
    quasar::create_message_queue(rdram, kParkQueue, kParkMessages, 1);
    kiln::write32(rdram, os_globals::kPiEvent, kEventQueue);
    kiln::write32(rdram, os_globals::kPiEvent + 4, kPiMessage);

    // Appended only by the thread that holds the baton; read after the scenario ends.
    std::vector<std::string> log;
    std::binary_semaphore done{0}, park{0};
    kiln::testing::FakeFunctions fakes;
    // The waiter (priority 20) starts the poster (10), which waits on the run queue, and blocks
    // receiving; only the poster can then run.
    fakes.add(kWaiterEntry, "waiter").does([&](uint8_t* r, RegisterContext*) {
        quasar::create_thread(r, kPoster, 2, kPosterEntry, 0, kPosterStack, 10);
        quasar::start_thread(r, kPoster);
        log.push_back("waiter blocks");
        quasar::recv_message(r, kEventQueue, kReceived, quasar::kBlock);
        char line[40];
        std::snprintf(line, sizeof line, "waiter receives 0x%X", kiln::read32(r, kReceived));
        log.push_back(line);
        done.release();
        park.acquire();
        throw quasar::thread_terminated();
    });
    fakes.add(kPosterEntry, "poster").does([&](uint8_t* r, RegisterContext*) {
        log.push_back("poster posts");
        kiln::testing::TestContext ctx(kPosterStack - 0x100);
        kiln::call(r, ctx, lib_os_post_pi_event);
        log.push_back("poster goes on");
        quasar::recv_message(r, kParkQueue, 0, quasar::kBlock);
    });
    quasar::create_thread(rdram, kWaiter, 1, kWaiterEntry, 0, kWaiterStack, 20);
    quasar::start_thread(rdram, kWaiter);
    if (!done.try_acquire_for(std::chrono::seconds(20))) {
        // The waiter's host thread sleeps where nothing wakes it; its threads cannot be cleaned up.
        ADD_FAILURE() << "the waiting thread never ran";
        std::abort();
    }
    // The woken waiter outranks the poster, so it runs before the post returns to the poster.
    EXPECT_EQ(log, (std::vector<std::string>{"waiter blocks", "poster posts", "waiter receives 0xBEEF"}));

    for (uint32_t t : {kPoster, kWaiter}) quasar::destroy_thread(rdram, t);
    park.release();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (quasar::host_thread_count() != baseline && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(quasar::host_thread_count(), baseline);
    quasar::join_thread_cleaner();
    kiln::set_current_game_id(std::nullopt);
}

}  // namespace
}  // namespace game
