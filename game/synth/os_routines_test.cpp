/*
 * Runs the OS library routines by their table addresses against hand-built thread, queue and mask
 * words in emulated memory. A world object plants the records, swaps the thread-list hooks for
 * recording fakes and reads the lists back, so a test can check both the memory left behind and
 * the hook calls made. Thread destruction and event posting are driven by tables of rows, with a
 * new world for each row. The emulated OS's run queue is shared state outside that world, so tests
 * that ready a thread must drain it.
 */
#include "synth/os_routines.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "quasar/threads.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;
using Names = std::vector<std::string>;

constexpr uint32_t kQueue = 0x80300000;     // OSMesgQueue
constexpr uint32_t kMessages = 0x80300100;  // its message array
constexpr uint32_t kT1 = 0x80310000, kT2 = 0x80310100, kT3 = 0x80310200;
constexpr uint32_t kWaitList = 0x80320000;
constexpr uint32_t kPiMessage = 0x12345678;
constexpr uint32_t kDiskHandleAddress = 0x803AEFE4;

// The thread-list hooks are recording fakes, so the routines' moves can be read as a call sequence.
struct OsWorld : GameWorld {
    // The pop fake hands out kT2 whatever list it is given, while the tests plant kT1 as the
    // waiting receiver. A routine that readied the list head itself, without using the pop's
    // result, would therefore be caught.
    OsWorld()
        : remove(fakes.add_unregistered(0, "remove")),
          yield(fakes.add_unregistered(0, "yield")),
          pop(fakes.add_unregistered(0, "pop").returns(kT2)),
          insert(fakes.add_unregistered(0, "insert")),
          remove_slot(HostHook::ThreadQueueRemove, remove.function()),
          yield_slot(HostHook::YieldThread, yield.function()),
          pop_slot(HostHook::ThreadQueuePop, pop.function()),
          insert_slot(HostHook::ThreadQueueInsert, insert.function()) {}

    // Links the live list through +0x0C in the given order.
    void live(std::vector<uint32_t> threads) {
        // An empty vector writes a null head, which is how the destruction routine sees that no
        // thread is live.
        kiln::write32(rdram, os_globals::kActiveThreads, threads.empty() ? 0 : threads.front());
        for (size_t i = 0; i < threads.size(); ++i) {
            kiln::write32(rdram, threads[i] + 0x0C, i + 1 < threads.size() ? threads[i + 1] : 0);
        }
    }
    std::vector<uint32_t> live_list() const {
        std::vector<uint32_t> out;
        // The limit of 8 ends the walk if a wrong unlink ties the list into a loop; the lists
        // planted here hold at most three threads.
        for (uint32_t t = u32(os_globals::kActiveThreads); t != 0 && out.size() < 8; t = u32(t + 0x0C)) {
            out.push_back(t);
        }
        return out;
    }
    // Values go in unchecked, so a row can plant states such as capacity 0 with valid -1. The
    // event entry is two words, the queue address and then the message.
    void queue(uint32_t receivers, int32_t valid, int32_t first, int32_t capacity) {
        kiln::write32(rdram, os_globals::kPiEvent, kQueue);
        kiln::write32(rdram, os_globals::kPiEvent + 4, kPiMessage);
        kiln::write32(rdram, kQueue + 0x00, receivers);
        kiln::write32(rdram, kQueue + 0x08, static_cast<uint32_t>(valid));
        kiln::write32(rdram, kQueue + 0x0C, static_cast<uint32_t>(first));
        kiln::write32(rdram, kQueue + 0x10, static_cast<uint32_t>(capacity));
        kiln::write32(rdram, kQueue + 0x14, kMessages);
    }
    // Takes every thread off the OS emulation's run queue, which outlives the world, in order.
    std::vector<uint32_t> ready_threads() {
        std::vector<uint32_t> out;
        // Draining also keeps a thread readied by one row from turning up in the next row's
        // result.
        while (!quasar::thread_queue_empty(rdram, quasar::kRunQueue)) {
            out.push_back(quasar::thread_queue_pop(rdram, quasar::kRunQueue));
        }
        return out;
    }
    // Looking the routine up by address tests its table entry along with its code. The cast gives
    // the signed form of the address that the lookup takes.
    void call_at(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(vram)), args);
    }

    kiln::testing::FakeFunction& remove;
    kiln::testing::FakeFunction& yield;
    kiln::testing::FakeFunction& pop;
    kiln::testing::FakeFunction& insert;
    // These must stay declared after the fakes: members are initialised in declaration order, and
    // each slot takes its function from the fake's reference.
    ScopedHostHook remove_slot, yield_slot, pop_slot, insert_slot;
};

TEST(OsThreadDestruction, LeavesItsWaitListAndTheLiveListAndYieldsWhenItWasRunning) {
    struct Row {
        const char* name;
        uint32_t routine;
        uint32_t arg;
        uint32_t running;
        uint16_t state;  // of the thread destroyed
        std::vector<uint32_t> live_before;
        std::vector<uint32_t> live_after;
        Names calls;
    };
    // In the middle row the walk starts at kT1, finds kT2 as its successor and writes kT3 into
    // kT1's link. A head has no predecessor, so there the global itself is rewritten. State 1
    // means stopped, which is why those rows expect no removal from a wait list.
    const Row rows[] = {
        {"waiting thread at the head", kLibOsDestroyThread, kT1, kT3, 2, {kT1, kT2, kT3}, {kT2, kT3}, {"remove"}},
        {"stopped thread in the middle", kLibOsDestroyThread, kT2, kT3, 1, {kT1, kT2, kT3}, {kT1, kT3}, {}},
        {"last thread of the list", kLibOsDestroyThread, kT3, kT1, 2, {kT1, kT2, kT3}, {kT1, kT2}, {"remove"}},
        {"the running thread named",
         kLibOsDestroyThread,
         kT2,
         kT2,
         2,
         {kT1, kT2, kT3},
         {kT1, kT3},
         {"remove", "yield"}},
        // The running thread waits in no list the routine should touch: only a named thread leaves one.
        {"0 means the running thread", kLibOsDestroyThread, 0, kT2, 2, {kT1, kT2, kT3}, {kT1, kT3}, {"yield"}},
        {"thread exit", kLibOsThreadExit, 0x1234, kT1, 2, {kT1, kT2}, {kT2}, {"yield"}},
        {"thread not on the live list", kLibOsDestroyThread, kT3, kT1, 1, {kT1, kT2}, {kT1, kT2}, {}},
        {"empty live list", kLibOsDestroyThread, kT3, kT1, 1, {}, {}, {}},
        {"no thread at all", kLibOsDestroyThread, 0, 0, 1, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OsWorld w;
        w.live(row.live_before);
        kiln::write32(w.rdram, os_globals::kRunningThread, row.running);
        // Thread exit ignores its argument and destroys the running thread, so both 0x1234 and 0
        // fall through to row.running here.
        const uint32_t destroyed = row.arg == kT1 || row.arg == kT2 || row.arg == kT3 ? row.arg : row.running;
        if (destroyed != 0) {
            kiln::write16(w.rdram, destroyed + 0x10, row.state);
            // The wait list is planted even for stopped and running threads, so that only the
            // routine's own rules, not a null list, keep the removal from being called.
            kiln::write32(w.rdram, destroyed + 0x08, kWaitList);
        }
        w.call_at(row.routine, {row.arg});
        EXPECT_EQ(w.live_list(), row.live_after);
        // The names are compared in order: leaving the wait list must come before the yield, which
        // gives up the CPU.
        EXPECT_EQ(w.fakes.call_names(), row.calls);
        // Rows without a removal have no recorded call to index; the names compared above already
        // cover them.
        if (w.remove.call_count() == 1) {
            EXPECT_EQ(w.remove.calls()[0].args[0], kWaitList);
            EXPECT_EQ(w.remove.calls()[0].args[1], destroyed);
        }
    }
}

TEST(OsPiEvent, PostsIntoFreeRoomAndReadiesTheFirstReceiver) {
    struct Row {
        const char* name;
        bool queue_set;
        uint32_t receivers;
        int32_t valid, first, capacity;
        int32_t slot_written;  // -1: none
        int32_t valid_after;
        Names calls;
    };
    // The slot is (first + valid) % capacity. In the first row that is (3 + 2) % 4 = 1, and valid
    // goes from 2 to 3. A full queue drops the message and wakes nobody, even with a receiver
    // listed.
    const Row rows[] = {
        {"wraps past the array's end", true, 0, 2, 3, 4, 1, 3, {}},
        {"empty queue", true, 0, 0, 0, 1, 0, 1, {}},
        {"full queue", true, 0, 4, 1, 4, -1, 4, {}},
        {"no queue set", false, 0, 0, 0, 4, -1, 0, {}},
        // The index would divide by zero.
        {"queue without capacity", true, 0, -1, 0, 0, -1, -1, {}},
        {"a receiver waits", true, kT1, 0, 2, 4, 2, 1, {"pop"}},
        {"a receiver waits on a full queue", true, kT1, 4, 0, 4, -1, 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OsWorld w;
        w.queue(row.receivers, row.valid, row.first, row.capacity);
        // Only the event's pointer is cleared; the queue record stays planted, so a stray post
        // into it would still show.
        if (!row.queue_set) kiln::write32(w.rdram, os_globals::kPiEvent, 0);
        // A different marker in each slot shows which one was written. All four are checked even
        // when capacity is 1, which catches a store beyond the queue's own array.
        for (uint32_t i = 0; i < 4; ++i) kiln::write32(w.rdram, kMessages + 4 * i, 0xEEEE0000 + i);
        w.call_at(kLibOsPostPiEvent);
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t expected = i == row.slot_written ? kPiMessage : 0xEEEE0000 + static_cast<uint32_t>(i);
            EXPECT_EQ(w.u32(kMessages + 4 * static_cast<uint32_t>(i)), expected) << "slot " << i;
        }
        EXPECT_EQ(static_cast<int32_t>(w.u32(kQueue + 0x08)), row.queue_set ? row.valid_after : row.valid);
        EXPECT_EQ(w.fakes.call_names(), row.calls);
        // The run queue is drained only in rows that expect a pop, because the others should have
        // readied nothing.
        if (!row.calls.empty()) {
            EXPECT_EQ(w.pop.calls()[0].args[0], kQueue) << "the receivers' list heads the queue";
            EXPECT_EQ(w.ready_threads(), std::vector<uint32_t>{kT2}) << "the thread the pop gave";
        }
        EXPECT_EQ(w.u32(os_globals::kRunQueue), 0u) << "the library's own run queue is never run from";
    }
}

TEST(OsDiskInterrupt, WithoutADrivePostsThePiEventAndUnmasksItsInterrupts) {
    struct Row {
        const char* name;
        bool queue_set;
    };
    for (const Row& row : {Row{"queue set", true}, Row{"no queue", false}}) {
        SCOPED_TRACE(row.name);
        OsWorld w;
        // A receiver is planted in both rows, so the missing pop in the second comes from the
        // unset queue and not from an empty list.
        w.queue(kT1, 0, 0, 2);
        if (!row.queue_set) kiln::write32(w.rdram, os_globals::kPiEvent, 0);
        // No drive handle: nothing may be read through it.
        kiln::write32(w.rdram, kDiskHandleAddress, 0);
        // The starting bits must survive, as the routine ORs its own in: 0x0000F002 | 0x00100401 =
        // 0x0010F403. The mask changes whether or not a queue is set.
        kiln::write32(w.rdram, os_globals::kInterruptMask, 0x0000F002);
        w.call_at(kLibOsDiskInterrupt);
        EXPECT_EQ(w.u32(os_globals::kInterruptMask), 0x0010F403u);
        EXPECT_EQ(w.u32(kMessages), row.queue_set ? kPiMessage : 0u);
        const Names expected = row.queue_set ? Names{"pop"} : Names{};
        EXPECT_EQ(w.fakes.call_names(), expected);
        EXPECT_EQ(w.ready_threads(), row.queue_set ? std::vector<uint32_t>{kT2} : std::vector<uint32_t>{});
    }
}

TEST(OsRegisterRoutines, ExceptionEntryNamesItsHandlerAndTheStatusReadIsSignExtended) {
    OsWorld w;
    // A marker in the result register shows that neither the entry nor the handler it calls writes
    // a result.
    w.ctx->r2 = 0x55;
    w.call_at(kLibOsExceptionEntry);
    EXPECT_EQ(w.ctx->r26, kiln::sext32(kLibOsExceptionHandler));
    EXPECT_EQ(w.ctx->r2, 0x55) << "the handler does nothing";

    // Bit 31 is set on purpose: a zero-extended read would leave the upper 32 bits clear and
    // differ from the expected value.
    w.ctx->status_reg = 0x84000000u;
    w.call_at(kLibOsGetStatus);
    EXPECT_EQ(static_cast<uint64_t>(w.ctx->r2), 0xFFFFFFFF84000000ull);
}

}  // namespace
}  // namespace game
