/*
 * Calls the OS entries as translated code would, with arguments in emulated registers and stack
 * words, and checks both the return registers and the effect on the emulated objects. The fixture
 * supplies the world and one register context; the thread test uses a separate context per
 * emulated thread, because those threads interleave.
 */
#include "quasar/os_entries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulated_world.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"

namespace quasar::test {
namespace {

using ::testing::ElementsAre;
using kiln::sext32;

class OsEntries : public EmulatedWorld {
protected:
    // Places words as a caller would: the first four sign-extended in r4 to r7, the rest on the
    // stack. Registers beyond the list keep their earlier values.
    void set_args(std::initializer_list<uint32_t> args) {
        int i = 0;
        for (uint32_t a : args) {
            if (i < 4) {
                (&ctx_->r4)[i] = sext32(a);
            } else {
                // The word with index 5 goes to stack pointer + 0x10 + 4 * 1, that is + 0x14.
                kiln::write32(rdram_, kiln::testing::kTestStackPointer + 0x10 + 4 * static_cast<uint32_t>(i - 4), a);
            }
            ++i;
        }
    }
    kiln::testing::TestContext ctx_;
};

TEST_F(OsEntries, QueueEntriesTakeTheirArgumentsAndReturnSignExtendedResults) {
    const uint32_t q = queue_address(0);
    set_args({q, array_address(0), 1});
    osCreateMesgQueue_kiln(rdram_, ctx_);
    EXPECT_EQ((OSMesgQueue{rdram_, q}).capacity(), 1);

    set_args({q, 0xA, 0});
    osSendMesg_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0u);
    set_args({q, 0xB, 0});
    jam_mesg_kiln(rdram_, ctx_);
    // The queue holds one message and 0xA fills it, so with flag 0 the jam fails instead of
    // waiting.
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFFFFFFFFFFull);

    set_args({q, kMessageOut, 0});
    osRecvMesg_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0u);
    EXPECT_EQ(received(), 0xAu);
    // The arguments are still in place from the first receive, which emptied the queue, so this
    // one fails.
    osRecvMesg_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFFFFFFFFFFull);
}

TEST_F(OsEntries, SetTimerReadsTheCountdownPairAndTheStackWords) {
    const uint32_t timer = 0x80230000u;
    const uint64_t before = get_count64();
    // a1 stays unused: the 64-bit countdown takes the aligned pair a2:a3.
    set_args({timer, 0xDEAD, 0x00000001, 0x00000002, 0x00000003, 0x00000004, queue_address(1), 0x77});
    osSetTimer_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0u);
    const OSTimer t{rdram_, timer};
    EXPECT_EQ(t.interval(), 0x0000000300000004ull);
    // The count keeps running, so the deadline can only be bracketed: the count before the call
    // and the count now, each plus the countdown.
    EXPECT_GE(t.deadline(), before + 0x0000000100000002ull);
    EXPECT_LE(t.deadline(), get_count64() + 0x0000000100000002ull);
    EXPECT_EQ(t.queue(), queue_address(1));
    EXPECT_EQ(t.message(), 0x77u);
}

TEST_F(OsEntries, TimeEntriesPassSixtyFourBitValuesAsRegisterPairs) {
    set_args({0x00000002, 0x80000000});
    set_time_kiln(rdram_, ctx_);
    osGetTime_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 2u);
    EXPECT_GE(ctx_->r3, 0xFFFFFFFF80000000ull);  // the low word, sign-extended
    osGetCount_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2 >> 32, 0u);  // zero-extended
}

TEST_F(OsEntries, ThreadEntriesCreateStartAndChangePriorities) {
    const uint32_t other = thread_address(5);
    // Main runs at 10 and creates the other thread at 12, so starting it switches away from main
    // at once. Main resumes when the other drops to -3.
    const uint32_t main = spawn(0, 10, [&] {
        kiln::testing::TestContext ctx;
        kiln::write32(rdram_, kiln::testing::kTestStackPointer + 0x10, stack_top(5));
        kiln::write32(rdram_, kiln::testing::kTestStackPointer + 0x14, 12);
        ctx->r4 = sext32(other);
        ctx->r5 = sext32(55);
        ctx->r6 = sext32(kFirstEntry + 4);  // the function registered by the second spawn
        ctx->r7 = sext32(0x1234);
        osCreateThread_kiln(rdram_, ctx);
        const OSThread view{rdram_, other};
        note("created " + std::to_string(view.id()) + " " + std::to_string(view.priority()));
        ctx->r4 = sext32(other);
        osStartThread_kiln(rdram_, ctx);
        note("main resumed");
        // r4 still names the other thread, so this query and the destroy below both act on it.
        osGetThreadPri_kiln(rdram_, ctx);
        note("other's priority " + std::to_string(static_cast<int64_t>(ctx->r2)));
        osDestroyThread_kiln(rdram_, ctx);
        note("run queue empty " + std::to_string(thread_queue_empty(rdram_, kRunQueue)));
        finish();
    });
    spawn(1, 1, [&] {
        kiln::testing::TestContext ctx;
        ctx->r4 = 0;
        osGetThreadPri_kiln(rdram_, ctx);
        note("other runs at " + std::to_string(static_cast<int64_t>(ctx->r2)));
        // r4 is still 0, which means the running thread, so the thread lowers its own priority.
        ctx->r5 = sext32(static_cast<uint32_t>(-3));
        osSetThreadPri_kiln(rdram_, ctx);
        // Must not appear in the log: main destroys this thread while it waits in the run queue,
        // so its wait ends by unwinding.
        note("other resumed");
    });
    run(main);
    EXPECT_THAT(log_, ElementsAre("created 55 12", "other runs at 12", "main resumed", "other's priority -3",
                                  "run queue empty 1"));
    // The new thread's function got the argument in a0 and the stack top less 16 in sp.
    bool seen = false;
    for (const auto& call : fakes_.calls()) {
        if (call.vram != kFirstEntry + 4) continue;
        seen = true;
        EXPECT_EQ(call.args[0], 0x1234u);
        // create_thread stores the stack top less 16 as the initial stack.
        EXPECT_EQ(call.sp, stack_top(5) - 16);
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace quasar::test
