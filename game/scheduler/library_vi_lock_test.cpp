/*
 * Checks the library routines against fake OS calls and hand-filled guest memory. The conversion
 * test compares every word of the copied task, the lock test records the order and arguments of
 * the queue calls, and the manager test feeds a scripted series of messages into the endless loop
 * and then inspects the totals it left in memory.
 */
#include "scheduler/library_vi_lock.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

TEST(LibraryTaskConversion, NonZeroPointersBecomePhysicalExceptTheBootMicrocode) {
    GameWorld w;
    constexpr uint32_t kTask = 0x80300000;
    // Each word gets a distinct value, so a field converted or copied at the wrong offset shows up
    // in the comparison.
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(w.rdram, kTask + 4 * i, 0x80100000 + 0x100 * i);
    kiln::write32(w.rdram, kTask + 0x18, 0);  // no microcode data: stays 0
    EXPECT_EQ(w.call(lib_task_to_physical, {kTask}), kTaskCopy);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 16; ++i) expected.push_back(0x80100000 + 0x100 * i);
    // Clearing the top three bits turns a direct-mapped address into its physical one: word 4 goes
    // from 0x80100400 to 0x00100400.
    for (uint32_t field : {0x10u, 0x20u, 0x28u, 0x2Cu, 0x30u, 0x38u}) expected[field / 4] &= 0x1FFFFFFF;
    expected[0x18 / 4] = 0;
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kTaskCopy, 16), expected);
    EXPECT_EQ(w.u32(kTask + 0x10), 0x80100400u) << "the task itself is left alone";
}

TEST(LibraryAccessLock, EveryAcquisitionRecreatesTheQueueWithItsTokenAndTakesIt) {
    GameWorld w;
    auto& create = w.fake(0x80103830, "create queue");
    w.fake(0x8010D880, "osRecvMesg");
    w.fake(0x8010F6D0, "osSendMesg");
    // Static so that the hook's lambda, which captures nothing, can count in it; the reset keeps a
    // repeated run of the test from starting at the old total.
    static int created = 0;
    created = 0;
    testing::ScopedHostHook hook(HostHook::CreateSchedulerQueue, [](uint8_t*, RegisterContext*) { ++created; });
    w.call(lib_access_acquire);
    w.call(lib_access_release);
    w.call(lib_access_acquire);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(create.call_count(), 0u);
    const auto calls = w.fakes.calls();
    // Receive, send, receive: the creation itself goes to the host hook and adds no guest call.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], kAccessLockQueue);
    EXPECT_EQ(calls[0].args[2], 1u) << "blocking receive";
    EXPECT_EQ(calls[1].args[0], kAccessLockQueue);
    EXPECT_EQ(calls[1].args[1], 0u);
    EXPECT_EQ(calls[1].args[2], 0u) << "release does not block";

    // With the enabled word set the queue is left as it is.
    kiln::write32(w.rdram, kAccessLockEnabled, 1);
    w.call(lib_access_acquire);
    EXPECT_EQ(created, 2);
}

// Thrown by the fake receive once the script runs out, as the manager loop has no exit of its own.
struct StopThread {};

TEST(LibraryViManager, RetracesCountDownToTheContextsEventAndAccumulateTheRunningTime) {
    GameWorld w;
    constexpr uint32_t kManager = 0x80300000, kContext = 0x80300100, kRetraceMsg = 0x80300200, kCounterMsg = 0x80300220,
                       kOtherMsg = 0x80300240;
    kiln::write32(w.rdram, kManager + 0x0C, 0x80300300);
    kiln::write32(w.rdram, kViCurrentContext, kContext);
    kiln::write16(w.rdram, kContext + 0x02, 2);
    kiln::write32(w.rdram, kContext + 0x10, 0x80300400);
    kiln::write32(w.rdram, kContext + 0x14, 0x1234);
    kiln::write16(w.rdram, kRetraceMsg, 13);
    kiln::write16(w.rdram, kCounterMsg, 14);
    kiln::write16(w.rdram, kOtherMsg, 99);
    // Both starting values sit just below a wrap, the previous count in 32 bits and the low word
    // of the running time, so the first retrace exercises both carries.
    kiln::write32(w.rdram, kViPreviousCount, 0xFFFFFF00);
    kiln::write64(w.rdram, kViRunningTime, 0x00000001FFFFFFF0ull);
    static const uint32_t script[] = {kRetraceMsg, kCounterMsg, kOtherMsg, kRetraceMsg, kRetraceMsg};
    static size_t next = 0;
    next = 0;
    w.fake(0x8010D880, "osRecvMesg").does([](uint8_t* rdram, RegisterContext* ctx) {
        if (next == std::size(script)) throw StopThread{};
        // The second argument register holds the address where the receive must store the message
        // pointer.
        kiln::write32(rdram, static_cast<uint32_t>(ctx->r5), script[next++]);
    });
    auto& send = w.fake(0x8010F6D0, "osSendMesg");
    // One value for each of the three scripted retraces; the counter message and the unknown type
    // 99 must not read the clock.
    w.fake(0x80105A60, "osGetCount").returns_sequence({0x00000100, 0x00000200, 0x00000300});

    EXPECT_THROW(w.call(lib_vi_manager_thread, {kManager}), StopThread);

    ASSERT_EQ(send.call_count(), 1u) << "one event per two retraces: after the second";
    EXPECT_EQ(send.calls()[0].args[0], 0x80300400u);
    EXPECT_EQ(send.calls()[0].args[1], 0x1234u);
    EXPECT_EQ(w.u32(kViRetraceCount), 3u);
    EXPECT_EQ(kiln::read16(w.rdram, kViRetraceCountdown), 1) << "reloaded to 2, then one more retrace";
    // 0x200 across the counter's wrap, then 0x100 and 0x100: the carry reaches the high word.
    EXPECT_EQ(kiln::read64(w.rdram, kViRunningTime), 0x00000001FFFFFFF0ull + 0x400);
    EXPECT_EQ(w.u32(kViPreviousCount), 0x300u);
}

}  // namespace
}  // namespace game
