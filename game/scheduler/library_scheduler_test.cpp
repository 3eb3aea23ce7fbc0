/*
 * Runs the library scheduler's routines on a record in emulated memory, with the OS calls replaced
 * by recorded fakes. LibSchedWorld scripts two message sources, one for the interrupt queue and
 * one for the command queue, and can change the current and next framebuffer to imitate a pending
 * swap. Tests submit tasks through commands and call lib_sched_retrace, or pass interrupt messages
 * to run_thread, then check the record, the task states and the call order. Some call a single
 * routine on hand-written lists to cover its cases. The thread loop has no exit, so an exception
 * from the faked receive ends it.
 */
#include "scheduler/library_scheduler.hpp"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Names = std::vector<std::string>;

constexpr uint32_t kSc = 0x80300000;
// The records lie 0x100 apart, which leaves room for the fields up to the done message at 0x54.
constexpr uint32_t kGfxA = 0x80301000, kGfxB = 0x80301100, kAudio = 0x80301200;
// The address of a queue, unlike lib_task::kDoneQueue, which is the offset of the field that holds
// it.
constexpr uint32_t kDoneQueue = 0x80302000;
constexpr uint32_t kClientA = 0x80303000, kClientB = 0x80303010, kClientC = 0x80303020;

// Leaves the scheduler thread once its scripted messages are used up.
struct NoMoreMessages {};

// A scheduler record as creation leaves it, with every OS routine it reaches recorded; the VI
// framebuffers and the interrupt messages are scripted.
struct LibSchedWorld : GameWorld {
    LibSchedWorld() {
        for (auto [vram, name] : {std::pair{0x8010F6D0u, "send"},
                                  {0x8010F8F0u, "set_int_mask"},
                                  {0x801101FCu, "task_load"},
                                  {0x8011038Cu, "task_start"},
                                  {0x801104A0u, "task_yield"},
                                  {0x801120E0u, "writeback"},
                                  {0x8010F5F0u, "rdp_next_buffer"},
                                  {0x80111330u, "vi_black"},
                                  {0x80111CB0u, "vi_swap"}}) {
            fake(vram, name);
        }
        fake(0x801104C0, "task_yielded").returns(0);
        // Equal framebuffers mean that no swap is pending, so graphics tasks may start unless a
        // test changes one of them.
        current_fb = &fake(0x801114E0, "vi_current").returns(0x80000400);
        next_fb = &fake(0x80111520, "vi_next").returns(0x80000400);
        // Serves both receives of the scheduler and tells them apart by the queue address. An
        // empty command script answers -1, as a non-blocking receive does on an empty queue, and
        // ends the loop in the retrace. An empty interrupt script throws where the real call would
        // block. The lambda holds this, so the world must stay where it was built.
        fake(0x8010D880, "recv").does([this](uint8_t* r, RegisterContext* c) {
            const bool interrupts = kiln::arg_u32(c, 0) == kSc + lib_sched::kInterruptQueue;
            std::deque<uint32_t>& q = interrupts ? interrupt_script : commands;
            if (q.empty()) {
                if (interrupts) throw NoMoreMessages{};
                return kiln::ret_s32(c, -1);
            }
            kiln::write32(r, kiln::arg_u32(c, 1), q.front());
            q.pop_front();
            kiln::ret_s32(c, 0);
        });
    }
    // A task record: OSTask type, flags, done queue and message.
    void task(uint32_t at, uint32_t type, uint32_t flags, uint32_t framebuffer = 0x80025C00) {
        kiln::write32(rdram, at + lib_task::kFlags, flags);
        kiln::write32(rdram, at + lib_task::kFramebuffer, framebuffer);
        kiln::write32(rdram, at + lib_task::kTask, type);
        kiln::write32(rdram, at + lib_task::kDoneQueue, kDoneQueue);
        kiln::write32(rdram, at + lib_task::kDoneMessage, at);
    }
    // The receive that throws is logged too, so a call list taken after this ends with one more
    // recv than there were messages.
    void run_thread(std::initializer_list<uint32_t> messages) {
        interrupt_script.assign(messages);
        EXPECT_THROW(call(lib_sched_thread, {kSc}), NoMoreMessages);
    }
    uint32_t field(uint32_t off) const { return u32(kSc + off); }
    uint32_t state(uint32_t t) const { return u32(t + lib_task::kState); }
    Names names() const { return fakes.call_names(); }
    // The first argument of every logged call with that name, in call order. An empty result shows
    // that the call was not made.
    std::vector<uint32_t> first_args(const std::string& name) const {
        std::vector<uint32_t> out;
        for (const auto& c : fakes.calls()) {
            if (c.name == name) out.push_back(c.args[0]);
        }
        return out;
    }

    std::deque<uint32_t> interrupt_script, commands;
    kiln::testing::FakeFunction* current_fb;
    kiln::testing::FakeFunction* next_fb;
};

// The value is 0x63. The low bits 3 serve twice: as the task type in kTypeMask and as the two
// pending bits that become the state.
constexpr uint32_t kGraphicsFlags = 0x3 | lib_task::kSwap | lib_task::kLastTask;  // both processors, swap

TEST(LibraryScheduler, ARetraceQueuesSubmittedTasksAndStartsAGraphicsTaskOnBothProcessors) {
    LibSchedWorld w;
    w.task(kGfxA, 1, kGraphicsFlags);
    w.commands = {kGfxA};
    // Adding a client calls set_int_mask twice, which is why the log is cleared afterwards.
    w.call(lib_sched_add_client, {kSc, kClientA, 0x80304000});
    w.fakes.clear_log();
    w.call(lib_sched_retrace, {kSc});
    EXPECT_EQ(w.field(lib_sched::kFrameCount), 1u);
    EXPECT_EQ(w.field(lib_sched::kCurrentRsp), kGfxA);
    EXPECT_EQ(w.field(lib_sched::kCurrentRdp), kGfxA);
    EXPECT_EQ(w.field(lib_sched::kGfxHead), 0u) << "a type-3 task leaves the list when it starts";
    // The state is 0x63 & 3, so both parts are pending. Starting the task clears yield bits only.
    EXPECT_EQ(w.state(kGfxA), 3u);
    EXPECT_EQ(w.first_args("task_start"), (std::vector<uint32_t>{kGfxA + lib_task::kTask}));
    EXPECT_EQ(w.first_args("send"), (std::vector<uint32_t>{0x80304000})) << "the retrace reaches the client";
}

// The fake answers that the task did not yield, although a request is marked. RSP done takes the
// state from 0x13 to 0x11, which still has the RDP bit, so nothing is sent. RDP done takes it to
// 0x10, and only then do the done message, the un-blanking and the swap follow.
TEST(LibraryScheduler, AGraphicsTaskNeverYieldsSoRspDoneCompletesIt) {
    LibSchedWorld w;
    w.task(kGfxA, 1, kGraphicsFlags);
    kiln::write32(w.rdram, kLibFirstSwap, 1);
    w.commands = {kGfxA};
    w.call(lib_sched_retrace, {kSc});
    kiln::write32(w.rdram, kGfxA + lib_task::kState, 3 | lib_task::kYieldRequested);
    w.fakes.clear_log();
    w.run_thread({kLibMsgRspDone, kLibMsgRdpDone});
    EXPECT_EQ(w.state(kGfxA) & 3, 0u);
    // No framebuffer query appears, because the graphics list is empty and lib_sched_task_ready
    // returns before it asks the VI.
    EXPECT_EQ(w.names(), (Names{"recv", "task_yielded", "recv", "send", "vi_black", "vi_swap", "recv"}));
    EXPECT_EQ(w.first_args("send"), (std::vector<uint32_t>{kDoneQueue}));
    EXPECT_EQ(w.first_args("vi_black"), (std::vector<uint32_t>{0})) << "the first swap un-blanks";
    EXPECT_EQ(w.first_args("vi_swap"), (std::vector<uint32_t>{0x80025C00}));
    EXPECT_EQ(w.u32(kLibFirstSwap), 0u);
    EXPECT_EQ(w.field(lib_sched::kCurrentRsp), 0u);
    EXPECT_EQ(w.field(lib_sched::kCurrentRdp), 0u);
}

// The second retrace finds the RSP held by graphics, so it marks and requests a yield and leaves
// the audio task in its list. RSP done frees the RSP only, giving a mask of 2, and that is enough
// for the audio task.
TEST(LibraryScheduler, AudioArrivingWhileGraphicsRunsWaitsForTheRspDoneMessage) {
    LibSchedWorld w;
    w.task(kGfxA, 1, kGraphicsFlags);
    w.task(kAudio, 2, 0x2);
    w.commands = {kGfxA};
    w.call(lib_sched_retrace, {kSc});
    w.commands = {kAudio};
    w.fakes.clear_log();
    w.call(lib_sched_retrace, {kSc});
    // The two receives are the audio task and the empty queue. No client was added, so no send
    // follows.
    EXPECT_EQ(w.names(), (Names{"recv", "recv", "task_yield"})) << "nothing is scheduled on this retrace";
    EXPECT_NE(w.state(kGfxA) & lib_task::kYieldRequested, 0u);
    EXPECT_EQ(w.field(lib_sched::kAudioPending), 1u);

    w.fakes.clear_log();
    w.run_thread({kLibMsgRspDone});
    EXPECT_EQ(w.field(lib_sched::kCurrentRsp), kAudio);
    EXPECT_EQ(w.field(lib_sched::kCurrentRdp), kGfxA) << "the graphics task's RDP part goes on";
    EXPECT_EQ(w.field(lib_sched::kAudioPending), 0u);
    EXPECT_EQ(w.field(lib_sched::kAudioHead), 0u);
    EXPECT_EQ(w.field(lib_sched::kAudioTail), 0u);
    EXPECT_EQ(w.first_args("task_start"), (std::vector<uint32_t>{kAudio + lib_task::kTask}));
    EXPECT_EQ(w.first_args("writeback").size(), 1u) << "an audio task's buffers are written back first";
}

TEST(LibraryScheduler, AGraphicsTaskIsHeldWhileASwapIsPending) {
    LibSchedWorld w;
    w.task(kGfxA, 1, kGraphicsFlags);
    w.commands = {kGfxA};
    // A next framebuffer that differs from the current one is what a pending swap looks like.
    w.next_fb->returns(0x80025C00);
    w.call(lib_sched_retrace, {kSc});
    EXPECT_EQ(w.field(lib_sched::kCurrentRsp), 0u);
    EXPECT_EQ(w.field(lib_sched::kGfxHead), kGfxA);
    w.next_fb->returns(0x80000400);
    // Nothing new is submitted here. The task is still in the list from the first retrace and
    // starts from there.
    w.call(lib_sched_retrace, {kSc});
    EXPECT_EQ(w.field(lib_sched::kCurrentRsp), kGfxA);
}

// Type here means the low three bits of the flags; the OSTask type is 1 in all rows. In the first
// row, state 3 and mask 3 give the task the RSP and leave 1, and the next pass finds its RSP part
// still pending and stops. In the yielded row the mask is 2, yet the task gets both words, because
// its RDP part goes with it.
TEST(LibraryScheduler, SchedulingByTaskTypeAndFreeProcessors) {
    struct Row {
        const char* name;
        uint32_t flags, state, mask;
        uint32_t left, chosen_sp, chosen_dp;
        bool stays_at_head;
    };
    const Row rows[] = {
        {"type 2 with RSP work takes the RSP", 2, 3, 3, 1, kGfxA, 0, true},
        {"type 2 with RSP work, RSP busy", 2, 3, 1, 1, 0, 0, true},
        {"type 2 with RDP work only takes the RDP", 2, 1, 3, 2, 0, kGfxA, false},
        {"type 3 needs both processors", 3, 3, 2, 2, 0, 0, true},
        {"type 3 takes both", 3, 3, 3, 0, kGfxA, kGfxA, false},
        {"yielded type 3 takes the RSP and its RDP part", 3, 3 | lib_task::kYielded, 2, 0, kGfxA, kGfxA, false},
        {"type 1 is never started", 1, 3, 3, 3, 0, 0, true},
        {"type 5 is never started", 5, 3, 3, 3, 0, 0, true},
    };
    constexpr uint32_t kChosenSp = 0x80305000, kChosenDp = 0x80305004;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row, since picking a task changes the list.
        LibSchedWorld w;
        w.task(kGfxA, 1, row.flags);
        kiln::write32(w.rdram, kGfxA + lib_task::kState, row.state);
        // Head and tail are written by hand to make a list of one task. When it is picked for its
        // last part, both must become 0, and the two checks at the end look for that.
        kiln::write32(w.rdram, kSc + lib_sched::kGfxHead, kGfxA);
        kiln::write32(w.rdram, kSc + lib_sched::kGfxTail, kGfxA);
        // Cleared as the scheduler's own caller does it; the routine leaves a word alone when it
        // picks nothing for it.
        kiln::write32(w.rdram, kChosenSp, 0);
        kiln::write32(w.rdram, kChosenDp, 0);
        EXPECT_EQ(w.call(lib_sched_schedule, {kSc, kChosenSp, kChosenDp, row.mask}), row.left);
        EXPECT_EQ(w.u32(kChosenSp), row.chosen_sp);
        EXPECT_EQ(w.u32(kChosenDp), row.chosen_dp);
        EXPECT_EQ(w.field(lib_sched::kGfxHead), row.stays_at_head ? kGfxA : 0u);
        EXPECT_EQ(w.field(lib_sched::kGfxTail), row.stays_at_head ? kGfxA : 0u);
    }
}

// The flags are 0x12, type 2 with the parallel bit, and only the RSP is free. The task is picked
// in the audio branch, which does not take it off the list, so it is still the head. The second
// pass has no free RSP left and changes nothing.
TEST(LibraryScheduler, AParallelGraphicsTaskGoesAheadOfPendingAudio) {
    LibSchedWorld w;
    w.task(kGfxA, 1, 2 | lib_task::kParallel);
    kiln::write32(w.rdram, kGfxA + lib_task::kState, 2);
    w.task(kAudio, 2, 2);
    kiln::write32(w.rdram, kSc + lib_sched::kGfxHead, kGfxA);
    kiln::write32(w.rdram, kSc + lib_sched::kAudioHead, kAudio);
    kiln::write32(w.rdram, kSc + lib_sched::kAudioPending, 1);
    constexpr uint32_t kChosen = 0x80305000;
    EXPECT_EQ(w.call(lib_sched_schedule, {kSc, kChosen, kChosen + 4, 2}), 0u);
    EXPECT_EQ(w.u32(kChosen), kGfxA);
    EXPECT_EQ(w.field(lib_sched::kAudioPending), 1u) << "the audio task still waits";
    EXPECT_EQ(w.field(lib_sched::kGfxHead), kGfxA);
}

// New clients go in at the head, so adding A, B and C gives the order C, B, A. The rows remove
// from both ends and from the middle, where a different link has to be rewritten, and try an
// address that matches no client.
TEST(LibraryScheduler, ClientsAreAddedAtTheHeadAndRemovedWhereverTheyAre) {
    struct Row {
        const char* name;
        uint32_t removed;
        std::vector<uint32_t> left;
    };
    const Row rows[] = {
        {"the head", kClientC, {kClientB, kClientA}},
        {"the middle", kClientB, {kClientC, kClientA}},
        {"the last", kClientA, {kClientC, kClientB}},
        {"one not in the list", 0x80303030, {kClientC, kClientB, kClientA}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LibSchedWorld w;
        for (uint32_t c : {kClientA, kClientB, kClientC}) w.call(lib_sched_add_client, {kSc, c, c + 0x100});
        EXPECT_EQ(w.u32(kClientB + 4), kClientB + 0x100);
        w.call(lib_sched_remove_client, {kSc, row.removed});
        std::vector<uint32_t> list;
        // The limit of 8 stops the walk if a wrong link closed the list into a ring, so the test
        // fails instead of hanging.
        for (uint32_t c = w.field(lib_sched::kClients); c != 0 && list.size() < 8; c = w.u32(c)) list.push_back(c);
        EXPECT_EQ(list, row.left);
    }
}

TEST(LibraryScheduler, CreationSetsUpQueuesEventsAndItsThread) {
    LibSchedWorld w;
    for (auto [vram, name] : {std::pair{0x80103830u, "create_queue"},
                              {0x80111560u, "vi_manager"},
                              {0x80111A80u, "vi_mode"},
                              {0x8010F820u, "set_event"},
                              {0x80111A10u, "vi_event"},
                              {0x80110560u, "start_thread"}}) {
        w.fake(vram, name);
    }
    // The first four arguments travel in registers; the stack top and the priority go on the stack
    // and have to be recorded from there.
    w.fake(0x80103860, "create_thread").records_stack_args(2);
    // Values other than 0 beforehand show which fields creation clears and which it keeps.
    kiln::write32(w.rdram, kSc + lib_sched::kFrameCount, 9);
    kiln::write32(w.rdram, kSc + lib_sched::kAudioPending, 1);
    kiln::write32(w.rdram, kiln::testing::kTestStackPointer + 0x10, 0x101);  // retrace interval: low byte 1
    // The mode 0x102 and the interval 0x101 have bits above the low byte, which must be dropped to
    // give 2 and 1. Mode entries are 80 bytes, so the expected table address is 160 bytes in.
    w.call(lib_sched_create, {kSc, 0x80310000, 60, 0x102});
    EXPECT_EQ(w.field(lib_sched::kFrameCount), 0u);
    EXPECT_EQ(w.field(lib_sched::kAudioPending), 1u) << "creation leaves it";
    EXPECT_EQ(kiln::read16(w.rdram, kSc + lib_sched::kRetraceMsg), 1u);
    EXPECT_EQ(kiln::read16(w.rdram, kSc + lib_sched::kPreNmiMsg), 4u);
    EXPECT_EQ(w.first_args("vi_mode"), (std::vector<uint32_t>{0x80127090 + 80 * 2}));
    std::vector<uint32_t> events;
    for (const auto& c : w.fakes.calls()) {
        // For an event the list takes its number and its message; for the retrace, its message and
        // interval. The expected list therefore reads as pairs: 4 with 667, 9 with 668, 14 with
        // 669, and 666 with an interval of 1.
        if (c.name == "set_event") events.insert(events.end(), {c.args[0], c.args[2]});
        if (c.name == "vi_event") events.insert(events.end(), {c.args[1], c.args[2]});
        if (c.name == "create_thread") {
            EXPECT_EQ(c.args, (std::array<uint32_t, 4>{kSc + 0xB0, 4, kLibSchedThread, kSc}));
            EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{0x80310000, 60}));
        }
    }
    EXPECT_EQ(events, (std::vector<uint32_t>{4, 667, 9, 668, 14, 669, 666, 1}));
    EXPECT_EQ(w.call(lib_ptr_plus_120, {kSc}), kSc + 0x78);
}

TEST(LibraryScheduler, PreNmiReachesEveryClient) {
    LibSchedWorld w;
    w.call(lib_sched_add_client, {kSc, kClientA, 0x80304000});
    w.call(lib_sched_add_client, {kSc, kClientB, 0x80304100});
    w.fakes.clear_log();
    // The second message matches no case of the thread. It must add no send, so the list below
    // holds the two from pre-NMI alone.
    w.run_thread({kLibMsgPreNmi, 12345});
    std::vector<uint32_t> messages;
    for (const auto& c : w.fakes.calls()) {
        if (c.name == "send") messages.insert(messages.end(), {c.args[0], c.args[1], c.args[2]});
    }
    // Client B comes first because it was added last. The message is the address of the pre-NMI
    // message in the record, at offset 0x20, and the last 0 is the flag for a send that does not
    // block.
    EXPECT_EQ(messages, (std::vector<uint32_t>{0x80304100, kSc + 0x20, 0, 0x80304000, kSc + 0x20, 0}));
}

}  // namespace
}  // namespace game
