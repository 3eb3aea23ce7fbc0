/*
 * Drives the game scheduler's message handlers one at a time on emulated memory and checks the
 * record, the frame slots and the order of the recorded calls. SchedWorld sets the video state up,
 * resets the scheduler record and replaces the routines the handlers reach with named fakes. A
 * test then writes record fields, runs handlers in the order their messages would come, and
 * compares the log, which it clears between steps where needed. The last tests run whole blocking
 * routines instead: an exception ends the thread loop, and the host's busy-loop hook feeds
 * interrupts to the idle wait.
 */
#include "scheduler/game_scheduler.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;

// The two addresses lie 0x25800 bytes apart. The pre-NMI test's last pixel, 0x80070BFE, is the
// final halfword of the third such span counted from kFb0.
constexpr uint32_t kFb0 = 0x80000400, kFb1 = 0x80025C00;
// Task records lie 0x48 bytes apart from the start of the video state. The tests write a record's
// framebuffer word at offset 0x40.
constexpr uint32_t kTask0 = kVideoState, kTask1 = kVideoState + 0x48;
constexpr uint32_t kAudioTaskRecord = 0x80301000;

// The scheduler's record after creation's reset, video set up, and every OS call it makes recorded.
struct SchedWorld : GameWorld {
    SchedWorld() {
        // The audio hand-shake blocks on the audio thread's queues; it answers with no task here.
        stand_in("audio_send_frame_msg");
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        call(video_init);
        // Written before the reset runs. The swap test below expects swaps two interrupts apart.
        kiln::write16(rdram, kGameSched + sched::kFrameVis, 2);
        call(game_scheduler_reset, {kGameSched});
        for (auto [vram, name] : {std::pair{0x801101FCu, "load"},
                                  {0x8011038Cu, "start"},
                                  {0x801104A0u, "yield"},
                                  {0x801120E0u, "writeback"},
                                  {0x80111CB0u, "swap"},
                                  {0x80111330u, "black"},
                                  {0x80098AFCu, "controller_tick"},
                                  {0x80098BF8u, "rumble_stop_all"},
                                  {0x801100A0u, "pre_nmi_hook"}}) {
            fake(vram, name);
        }
        // The default answers mean that no task has yielded and that no framebuffer the tests use
        // is current. The pointers let a test change an answer halfway through.
        yielded = &fake(0x801104C0, "yielded").returns(0);
        current_fb = &fake(0x801114E0, "current_fb").returns(0);
        // Cleared last, so the calls made during set-up stay out of names() and a test can compare
        // the whole log from its first handler on.
        fakes.clear_log();
    }
    uint32_t field(uint32_t off) const { return u32(kGameSched + off); }
    uint16_t half(uint32_t off) const { return kiln::read16(rdram, kGameSched + off); }
    void set(uint32_t off, uint32_t v) { kiln::write32(rdram, kGameSched + off, v); }
    void set_half(uint32_t off, uint16_t v) { kiln::write16(rdram, kGameSched + off, v); }
    // Slots are signed halfwords laid out downwards from offset 0xB6, so slot 1 is at 0xB4. An
    // index of -1 marks an empty slot.
    int16_t slot(uint32_t n) const { return s16(kVideoState + 0xB6 - 2 * n); }
    void set_slot(uint32_t n, int16_t index) {
        kiln::write16(rdram, kVideoState + 0xB6 - 2 * n, static_cast<uint16_t>(index));
    }
    void handle(TranslatedFunction* handler) { call(handler, {kGameSched}); }
    std::vector<std::string> names() const { return fakes.call_names(); }

    kiln::testing::FakeFunction* yielded;
    kiln::testing::FakeFunction* current_fb;
};

// Frame 0 waits to be shown when frame 1 finishes, so the RDP-done handler can only set
// kFrameHeld. Each interrupt then compares the current framebuffer with that of frame 0: kFb1
// differs and nothing moves, kFb0 matches, so 0 becomes the shown slot and 1 takes its place as
// the slot to show.
TEST(GameScheduler, AFrameFinishedWhileTheSlotToShowIsTakenIsHeldUntilTheEarlierOneIsShown) {
    SchedWorld w;
    w.set_slot(kSlotToShow, 0);
    w.set_slot(kSlotRendering, 1);
    kiln::write32(w.rdram, kTask1 + 0x40, kFb1);
    w.set(sched::kGfxTask, kTask1);

    w.handle(sched_on_dp_done);
    EXPECT_EQ(w.field(sched::kFrameHeld), 1u);
    EXPECT_EQ(w.slot(kSlotToShow), 0);
    EXPECT_EQ(w.slot(kSlotRendering), 1) << "the finished frame stays in the rendering slot";

    w.current_fb->returns(kFb1);  // the earlier frame's swap has not taken effect yet
    w.handle(sched_on_vi);
    EXPECT_EQ(w.field(sched::kFrameHeld), 1u);
    EXPECT_EQ(w.slot(kSlotToShow), 0);

    w.current_fb->returns(kFb0);
    w.handle(sched_on_vi);
    EXPECT_EQ(w.slot(kSlotShown), 0);
    EXPECT_EQ(w.slot(kSlotToShow), 1) << "the held frame moved up";
    EXPECT_EQ(w.field(sched::kFrameHeld), 0u);
    EXPECT_EQ(w.field(sched::kGfxTask), 0u) << "nothing was ready to start";
}

// A completion that no task of ours caused finds a task record of 0: the frame it shows is none,
// where reading the record's framebuffer word would read below the start of memory.
TEST(GameScheduler, AFrameFinishedWithoutATaskRecordShowsNoFramebuffer) {
    SchedWorld w;
    w.set_slot(kSlotToShow, -1);
    w.set_slot(kSlotRendering, 1);
    // With no record there is no framebuffer to pass on, so the rendering slot is emptied and the
    // slot to show stays at -1 rather than taking index 1.
    w.set(sched::kGfxTask, 0);

    w.handle(sched_on_dp_done);
    EXPECT_EQ(w.field(sched::kFrameHeld), 0u);
    EXPECT_EQ(w.slot(kSlotToShow), -1);
    EXPECT_EQ(w.slot(kSlotRendering), -1);
}

// The audio counter goes from 1 to 2 on this interrupt, which is when a task is asked for. One is
// returned while the RSP is busy with graphics, so it is stored, kAudioWaiting is set, a yield is
// requested and the counter restarts at 0. Nothing is loaded until the RSP-done handler runs.
TEST(GameScheduler, AudioThatFallsDueWhileGraphicsRunsWaitsForTheNextSpDone) {
    SchedWorld w;
    w.stand_in("audio_send_frame_msg").returns(kAudioTaskRecord);
    w.set_half(sched::kRspFlags, kRspBusy);
    w.set(sched::kGfxTask, kTask0);
    w.set_half(sched::kAudioVis, 1);

    w.handle(sched_on_vi);
    EXPECT_EQ(w.field(sched::kAudioTask), kAudioTaskRecord);
    EXPECT_EQ(w.half(sched::kRspFlags), kRspBusy | kAudioWaiting);
    EXPECT_EQ(w.half(sched::kAudioVis), 0);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"controller_tick", "audio_send_frame_msg", "yield"}));

    w.fakes.clear_log();
    w.handle(sched_on_sp_done);
    // The handler first asks whether the graphics task yielded, and the fake says no. The cache is
    // written back before the audio task is loaded, so that the RSP reads current data.
    EXPECT_EQ(w.names(), (std::vector<std::string>{"yielded", "writeback", "load", "start"}));
    // Entry 3 of the log is the start call; its argument shows that the audio task was started and
    // not the graphics one.
    EXPECT_EQ(w.fakes.calls()[3].args[0], kAudioTaskRecord);
    EXPECT_EQ(w.half(sched::kRspFlags), kRspBusy) << "bit 1 cleared; nothing yielded";
}

// The counter restarts only when a task is returned. From 1 it goes to 2 and then 3, with a
// request each time; the third interrupt gets a task and, the RSP being idle, starts it at once
// without a yield.
TEST(GameScheduler, WithNoAudioTaskReadyTheNextInterruptAsksAgain) {
    SchedWorld w;
    w.set_half(sched::kAudioVis, 1);
    w.handle(sched_on_vi);
    w.handle(sched_on_vi);
    EXPECT_EQ(w.stand_in("audio_send_frame_msg").call_count(), 2u);
    EXPECT_EQ(w.half(sched::kAudioVis), 3);
    EXPECT_EQ(w.field(sched::kAudioTask), 0u);
    EXPECT_EQ(w.field(sched::kViCount), 2u);

    w.stand_in("audio_send_frame_msg").returns(kAudioTaskRecord);
    w.fakes.clear_log();
    w.handle(sched_on_vi);
    EXPECT_EQ(w.names(),
              (std::vector<std::string>{"controller_tick", "audio_send_frame_msg", "writeback", "load", "start"}));
    EXPECT_EQ(w.half(sched::kRspFlags), kRspBusy);
    EXPECT_EQ(w.half(sched::kAudioVis), 0);
}

// After the reset the first interrupt brings the swap counter to 1, too early for a swap, though
// the current framebuffer is still checked. The second one un-blanks, swaps to kFb1 for slot index
// 1 and restarts the counter. The audio request in the log also begins with the second interrupt.
TEST(GameScheduler, FramesSwapAtMostEverySecondInterruptAndTheFirstSwapUnblanks) {
    SchedWorld w;
    w.set_slot(kSlotToShow, 1);
    w.handle(sched_on_vi);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"controller_tick", "current_fb"})) << "one interrupt: no swap";
    w.fakes.clear_log();
    w.handle(sched_on_vi);
    EXPECT_EQ(w.names(),
              (std::vector<std::string>{"controller_tick", "audio_send_frame_msg", "black", "swap", "current_fb"}));
    EXPECT_EQ(w.fakes.calls()[2].args[0], 0u);
    EXPECT_EQ(w.fakes.calls()[3].args[0], kFb1);
    EXPECT_EQ(w.half(sched::kBlanked), 0);
    EXPECT_EQ(w.half(sched::kSwapVis), 0);

    // Not yet current: asked again two interrupts later, without unblanking again.
    w.fakes.clear_log();
    // The fake still answers 0, so the frame does not count as shown and stays in its slot. The
    // counter restarted at 0, so the swap is repeated on the second of these interrupts and not on
    // the first.
    w.handle(sched_on_vi);
    w.handle(sched_on_vi);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"controller_tick", "audio_send_frame_msg", "current_fb",
                                                   "controller_tick", "audio_send_frame_msg", "swap", "current_fb"}));
}

TEST(GameScheduler, AReadyTaskStartsWhenTheRspIsFreeAndWaitsOtherwise) {
    SchedWorld w;
    kiln::write32(w.rdram, kTask0 + 0x40, kFb0);
    // Offset 0xC4 holds the task prepared for the scheduler. Starting it clears the word, so the
    // same task cannot be taken twice.
    kiln::write32(w.rdram, kVideoState + 0xC4, kTask0);
    w.set_slot(kSlotDrawing, 0);
    w.set_half(sched::kRspFlags, kRspBusy);
    w.handle(sched_on_gfx_ready);
    EXPECT_EQ(w.field(sched::kGfxReady), 1u);
    EXPECT_TRUE(w.names().empty());

    // The RSP part ends: SP done with no audio involved frees it; the DP done starts the waiting task.
    w.handle(sched_on_sp_done);
    EXPECT_EQ(w.half(sched::kRspFlags), 0);
    w.handle(sched_on_dp_done);
    EXPECT_EQ(w.field(sched::kGfxTask), kTask0);
    EXPECT_EQ(w.field(sched::kGfxReady), 0u);
    EXPECT_EQ(w.half(sched::kRspFlags), kRspBusy);
    EXPECT_EQ(w.slot(kSlotRendering), 0);
    EXPECT_EQ(w.slot(kSlotDrawing), -1);
    EXPECT_EQ(w.u32(kVideoState + 0xC4), 0u) << "taken";
    // The log was not cleared on the way, so this also shows that the RSP-done handler called none
    // of the faked routines.
    EXPECT_EQ(w.names(), (std::vector<std::string>{"load", "start"}));
}

TEST(GameScheduler, AReadyMessageWithNothingPreparedStartsNoTask) {
    SchedWorld w;
    w.handle(sched_on_gfx_ready);
    EXPECT_TRUE(w.names().empty()) << "no task at address 0 reaches the RSP";
    EXPECT_EQ(w.field(sched::kGfxTask), 0u);
    EXPECT_EQ(w.half(sched::kRspFlags), 0);
}

// Both rules are tested on different values of the count. The fade looks at bit 4 before the
// increment, so 0x10 fades and 0x0F, which becomes 0x10, does not. The rumble stop falls where the
// incremented count ends in 7: 6 becomes 7 and 0x16 becomes 0x17. In these cases the usual audio
// and swap work is skipped, although a frame is waiting in its slot.
TEST(GameScheduler, PreNmiFadesEverySixteenInterruptsAndStopsRumbleEveryEighth) {
    struct Case {
        const char* name;
        uint32_t count_before;
        bool fades;
        bool stops_rumble;
    };
    const Case cases[] = {
        {"first interrupt after the message", 1, false, false}, {"eighth", 6, false, true},
        {"bit 4 set before: fade", 0x10, true, false},          {"bit 4 set and the eighth", 0x16, true, true},
        {"bit 4 only after the increment", 0x0F, false, false},
    };
    for (const Case& c : cases) {
        SchedWorld w;
        kiln::write16(w.rdram, kFb0, 0xFFFF);
        kiln::write16(w.rdram, 0x80070BFE, 0x8421);
        kiln::write32(w.rdram, kPrenmiCount, c.count_before);
        w.set_slot(kSlotToShow, 0);
        w.handle(sched_on_vi);
        EXPECT_EQ(w.u32(kPrenmiCount), c.count_before + 1) << c.name;
        // A fade halves each 5-bit colour and drops the lowest bit: 0xFFFF holds 31, 31, 31 and
        // becomes 15, 15, 15, or 0x7BDE. The last pixel goes from 16 to 8 in each colour, 0x8421
        // to 0x4210.
        EXPECT_EQ(kiln::read16(w.rdram, kFb0), c.fades ? 0x7BDE : 0xFFFF) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, 0x80070BFE), c.fades ? 0x4210 : 0x8421) << c.name << ": last pixel";
        std::vector<std::string> expected = {"controller_tick"};
        if (c.stops_rumble) expected.insert(expected.end(), {"rumble_stop_all", "pre_nmi_hook"});
        EXPECT_EQ(w.names(), expected) << c.name << ": no audio, no swap";
        EXPECT_EQ(w.field(sched::kViCount), 0u) << c.name;
    }
    SchedWorld w;
    w.handle(sched_on_pre_nmi);
    EXPECT_EQ(w.u32(kPrenmiCount), 1u);
}

// Thrown from the faked receive, since the thread loop would otherwise go on receiving.
struct StopThread {};

TEST(GameScheduler, MessagesOutsideItsSetLeaveTheRecordUnchanged) {
    SchedWorld w;
    // One short of an audio request, so an interrupt handled by mistake would also show up as a
    // call in the log.
    w.set_half(sched::kAudioVis, 1);
    const auto before = kiln::testing::read_words(w.rdram, kGameSched, kGameSchedSize / 4);
    // Static, so the lambda can count without a capture; set to 0 again for a test that is
    // repeated in one process.
    static int receives = 0;
    receives = 0;
    w.fake(0x8010D880, "osRecvMesg").does([](uint8_t* rdram, RegisterContext* ctx) {
        // The last value has 669 in its low half only, so a comparison on 16 bits would take it
        // for a message.
        const uint32_t messages[] = {671, 665, 0, 669 + 0x10000};
        if (receives == 4) throw StopThread{};
        kiln::write32(rdram, static_cast<uint32_t>(ctx->r5), messages[receives++]);
    });
    w.fakes.clear_log();
    EXPECT_THROW(w.call(game_scheduler_thread, {kGameSched}), StopThread);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kGameSched, kGameSchedSize / 4), before);
    // Four messages and the fifth receive, which throws.
    EXPECT_EQ(w.names(), std::vector<std::string>(5, "osRecvMesg"));
}

// Plays the video interrupt from inside the waiter's yields: one interrupt per copy of the record.
int idle_yields = 0;
void interrupt_per_copy(uint8_t* rdram, RegisterContext* ctx) {
    // Yields 0, 34, 68 and so on carry an interrupt. That is the yield before a copy, so the 33
    // steps that follow see a record that does not change under them.
    if (idle_yields++ % 34 == 0) kiln::call(rdram, ctx, sched_on_vi, {kGameSched});
}

TEST(GameScheduler, WaitingForIdleReturnsAfterFiveInterruptsWithoutASwap) {
    SchedWorld w;
    idle_yields = 0;
    ScopedHostHook hook(HostHook::YieldBusyLoop, interrupt_per_copy);
    w.call(gfx_wait_tasks_idle);
    EXPECT_EQ(w.field(sched::kViCount), 5u);
    EXPECT_EQ(idle_yields, 5 * 34) << "a yield before each copy and before each of its 33 steps";
}

// A graphics task whose RDP-done message comes only some interrupts after its RSP-done one, as the
// host's renderer sends it once it has read the task's lists: the lists and what they call stay the
// task's until then, so the waiter that lets the caller reuse them waits for it.
uint32_t dp_done_after = 0;
void interrupt_per_copy_then_dp_done(uint8_t* rdram, RegisterContext* ctx) {
    if (idle_yields++ % 34 != 0) return;
    kiln::call(rdram, ctx, sched_on_vi, {kGameSched});
    // The interrupt has just raised the count by one, so the equality holds on a single interrupt
    // and the message is sent once.
    if (kiln::read32(rdram, kGameSched + sched::kViCount) == dp_done_after) {
        kiln::call(rdram, ctx, sched_on_dp_done, {kGameSched});
    }
}

TEST(GameScheduler, WaitingForIdleWaitsForTheRunningGraphicsTasksRdpDone) {
    SchedWorld w;
    // The task started and its RSP-done message came: the RSP is free, the RDP still works on it.
    kiln::write32(w.rdram, kTask0 + kTaskFramebuffer, kFb0);
    w.current_fb->returns(kFb0);  // its frame is shown at the swap that follows
    // Both values lie beyond the five interrupts after which the wait returns in the test above,
    // so a wait that ignored the running task would come back too early.
    for (const uint32_t after : {8u, 20u}) {
        w.set(sched::kGfxTask, kTask0);
        // The hook compares this count with dp_done_after, so it has to start from 0 in each
        // round.
        w.set(sched::kViCount, 0);
        w.set_half(sched::kSwapVis, 0);
        idle_yields = 0;
        dp_done_after = after;
        ScopedHostHook hook(HostHook::YieldBusyLoop, interrupt_per_copy_then_dp_done);
        w.call(gfx_wait_tasks_idle);
        EXPECT_GT(w.field(sched::kViCount), after) << "returned before the task's RDP-done message";
        EXPECT_EQ(w.field(sched::kGfxTask), 0u);
    }
}

}  // namespace
}  // namespace game
