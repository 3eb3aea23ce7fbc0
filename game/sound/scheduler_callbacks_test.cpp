// The audio frame callbacks over the OS library's scheduler, run over the real message queues and the
// scheduler's own client list; the scheduler's thread is not running, so the tests play its part by
// posting into the queues before the callbacks read them.
#include <vector>

#include <gtest/gtest.h>

#include "quasar/message_queue.hpp"
#include "scheduler/library_scheduler.hpp"
#include "sound/manager.hpp"
#include "sound/testing/sound_world.hpp"

namespace game {
namespace {

using namespace audio_manager;
using testing::SoundWorld;

constexpr uint32_t kSc = 0x80320000;
constexpr uint32_t kMessages = 0x80321000;  // scheduler messages: their first halfword is the kind
constexpr uint32_t kInfo = 0x80322000;

// The scheduler's address and its command queue are written by hand because its own set-up never
// runs here. kScheduler must hold kSc before audio_sc_client_init, which links the new client into
// the list kept in that record.
struct ScWorld : SoundWorld {
    ScWorld() {
        kiln::write32(rdram, kScheduler, kSc);
        quasar::create_message_queue(rdram, kSc + lib_sched::kCommandQueue, kSc + lib_sched::kCommandMessages, 8);
        call(audio_sc_client_init);
        client = u32(kSchedulerClient);
    }
    // Each index owns an 8-byte slot, so messages queued together need different indices; reusing
    // one changes the kind of a message already queued.
    uint32_t message(uint32_t i, uint16_t kind) {
        kiln::write16(rdram, kMessages + 8 * i, kind);
        return kMessages + 8 * i;
    }
    int32_t held(uint32_t queue) const { return OSMesgQueue{rdram, queue}.valid_count(); }
    uint32_t client = 0;
};

TEST(AudioSchedulerCallbacks, TheClientGetsTwoQueuesOfFourAndJoinsTheSchedulersList) {
    ScWorld w;
    ASSERT_NE(w.client, 0u);
    EXPECT_EQ(w.u32(kSc + lib_sched::kClients), w.client);
    EXPECT_EQ(w.u32(w.client + 4), w.client + sc_client::kRetraceQueue) << "the scheduler posts to the first";
    for (auto [queue, slots] : {std::pair{sc_client::kRetraceQueue, sc_client::kRetraceSlots},
                                {sc_client::kDoneQueue, sc_client::kDoneSlots}}) {
        EXPECT_EQ(w.u32(w.client + queue + OSMesgQueue::kCapacity), 4u);
        EXPECT_EQ(w.u32(w.client + queue + OSMesgQueue::kMessages), w.client + slots);
        EXPECT_EQ(w.held(w.client + queue), 0);
    }
    // The record lies in the driver heap, which hands out 16-byte blocks: 88 bytes take 96.
    EXPECT_EQ(w.call(snd_alloc, {8}), w.client + 96);
}

// The wait takes messages in pairs: one it examines, one it discards unread. With {4, 1, 1} it
// reads the 4, throws away the first 1 and returns on the second, leaving 0; had it examined the
// discarded message it would have returned there with 1 left.
TEST(AudioSchedulerCallbacks, WaitingReturnsAtARetraceAndDropsTheMessageAfterEachOneRead) {
    struct Row {
        const char* name;
        std::vector<uint16_t> queued;  // message kinds, oldest first
        int32_t left;
    };
    const Row rows[] = {
        {"a retrace alone", {1}, 0},
        {"a retrace with one behind it", {1, 1, 1}, 1},
        {"a pre-NMI message, a dropped one, then the retrace", {4, 4, 1, 4}, 0},
        {"the dropped message is not looked at", {4, 1, 1}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row starts the queue empty, so messages left by one row cannot
        // count towards the next.
        ScWorld w;
        const uint32_t queue = w.client + sc_client::kRetraceQueue;
        for (uint32_t i = 0; i < row.queued.size(); ++i) {
            // The queue has four slots, so a row can list at most four kinds; the flag 0 makes a
            // full queue return an error instead of blocking the test.
            ASSERT_EQ(quasar::send_message(w.rdram, queue, w.message(i, row.queued[i]), 0), 0);
        }
        w.call(audio_sc_wait_retrace);
        EXPECT_EQ(w.held(queue), row.left);
    }
}

TEST(AudioSchedulerCallbacks, SubmittingSendsAnAudioTaskAndWaitsForTheSchedulersReply) {
    ScWorld w;
    kiln::write32(w.rdram, kInfo + 0x0, 0x80330000);  // command list
    kiln::write32(w.rdram, kInfo + 0x4, 0x1A8);       // its length
    kiln::write32(w.rdram, kInfo + 0x8, kUcodeText);
    kiln::write32(w.rdram, kInfo + 0xC, kUcodeData);
    const uint32_t done = w.client + sc_client::kDoneQueue;
    // The reply is posted before the call since no scheduler thread exists to send it; with this
    // queue empty, the wait inside the submit routine would never end.
    ASSERT_EQ(quasar::send_message(w.rdram, done, 0x1234, 0), 0);
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    w.call(audio_sc_submit_task, {kInfo});
    EXPECT_EQ(w.held(done), 0) << "the reply was taken";
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);
    const uint32_t commands = kSc + lib_sched::kCommandQueue;
    ASSERT_EQ(w.held(commands), 1);
    constexpr uint32_t kTaskOut = 0x80323000;
    quasar::recv_message(w.rdram, commands, kTaskOut, 0);
    const uint32_t task = w.u32(kTaskOut);
    // The stack grows downwards, so a task in the routine's frame lies below the caller's pointer.
    // That frame is already released, and its fields stay readable only while no other translated
    // call reuses the space.
    EXPECT_LT(task, sp) << "built on the submitter's stack";
    EXPECT_EQ(w.u32(task + lib_task::kNext), 0u);
    EXPECT_EQ(w.u32(task + lib_task::kFlags) & lib_task::kTypeMask, 2u) << "needs the RSP only";
    EXPECT_EQ(w.u32(task + lib_task::kDoneQueue), done);
    const uint32_t os_task = task + lib_task::kTask;
    // The offsets are those of libultra's OSTask: type, boot code, microcode text and data, then
    // the command list's address and length in bytes.
    const std::vector<uint32_t> fields = {w.u32(os_task + 0x00), w.u32(os_task + 0x08), w.u32(os_task + 0x10),
                                          w.u32(os_task + 0x18), w.u32(os_task + 0x30), w.u32(os_task + 0x34)};
    EXPECT_EQ(fields, (std::vector<uint32_t>{2, kBootCode, kUcodeText, kUcodeData, 0x80330000, 0x1A8}));
}

}  // namespace
}  // namespace game
