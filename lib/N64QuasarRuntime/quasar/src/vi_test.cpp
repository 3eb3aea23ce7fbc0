/*
 * Checks when the 60 Hz video tick falls due and what it sends. The pacer tests pass clock values
 * in by hand, so no thread or sleep is involved. The fixture tests set pending video state through
 * the game-side calls, run ticks on the test's own thread, then look at the actions queued for the
 * Gfx Thread, the registers the ticker holds and the messages in guest queues. A tick sends the
 * registers latched by the tick before it and then latches new ones. Events and pending video
 * state live outside the fixture, so they are reset around each test.
 */
#include "quasar/vi.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "events_internal.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace quasar::test {
namespace {

using events_detail::ViPacer;
using events_detail::ViTicker;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::ElementsAre;

// ---- Pacing ---------------------------------------------------------------------------------------------

TEST(ViPacer, TheGridIsInWholeMicrosecondsAndNeverDrifts) {
    std::vector<int64_t> grid;
    for (uint64_t t = 0; t <= 6; ++t)
        grid.push_back(std::chrono::duration_cast<microseconds>(ViPacer::grid_time(t)).count());
    EXPECT_THAT(grid, ElementsAre(0, 16666, 33333, 50000, 66666, 83333, 100000));
    // A fixed step of 16666 us would lose two thirds of a microsecond per tick: 40 us after 60
    // ticks and 144 ms after the hour below. Each grid point therefore has to be computed from the
    // tick number, not by adding steps.
    EXPECT_EQ(ViPacer::grid_time(60), seconds(1));
    EXPECT_EQ(ViPacer::grid_time(60 * 3600), seconds(3600));
}

// A new pacer waits for tick 0 at time 0. A deadline already past comes back as the current time,
// not as the old grid point.
TEST(ViPacer, TheFirstTickFiresAtOnce) {
    ViPacer pacer;
    // The start time lies in the past when the VI Thread starts: tick 0's deadline has passed.
    EXPECT_EQ(pacer.next_deadline(milliseconds(1234)), milliseconds(1234));
}

TEST(ViPacer, AfterATickTheNextDeadlineIsTheNextGridPoint) {
    ViPacer pacer;
    // Tick 2 lies at 33333 us and tick 3 at 50000 us. Firing at 40000 us uses up tick 2, and the
    // next deadline returns to the grid instead of falling one period after the firing.
    pacer.fired(microseconds(40000));  // inside tick 2's sixtieth
    EXPECT_EQ(pacer.next_tick(), 3u);
    EXPECT_EQ(pacer.next_deadline(microseconds(40100)), microseconds(50000));
}

TEST(ViPacer, ALateTickSkipsTheTicksItMissed) {
    ViPacer pacer;
    // 150000 us is exactly tick 9, so tick 10, at 166666 us, is next.
    pacer.fired(microseconds(150000));
    ASSERT_EQ(pacer.next_deadline(microseconds(150001)), ViPacer::grid_time(10));
    // Woken 50 ms late: one tick now, then on the grid again; ticks 11 to 13 are not replayed.
    const auto late = ViPacer::grid_time(10) + milliseconds(50);
    // 166666 + 50000 = 216666 us, which is the grid point of tick 13. This one firing covers ticks
    // 10 to 13, leaving tick 14 at 233333 us.
    pacer.fired(late);
    EXPECT_EQ(pacer.next_tick(), 14u);
    EXPECT_EQ(pacer.next_deadline(late + microseconds(10)), microseconds(233333));
}

TEST(ViPacer, ATickFiredJustOnAGridPointDoesNotFireAgainAtOnce) {
    // 16666 us lies a fraction of a microsecond before the true sixtieth.
    ViPacer pacer;
    // Plain division gives 16666 * 60 / 1000000 = 0.99996, which truncates to tick 0. The next
    // deadline would then be 16666 us again and the tick would fire twice, so the rounded grid
    // point must count as tick 1.
    pacer.fired(ViPacer::grid_time(1));
    EXPECT_EQ(pacer.next_tick(), 2u);
    EXPECT_GT(pacer.next_deadline(ViPacer::grid_time(1)), ViPacer::grid_time(1));
}

TEST(ViPacer, ADeadlineTwoSecondsOrMoreAheadBecomesNow) {
    ViPacer pacer;
    // 10 s is tick 600, so the deadline under test is tick 601 at 10016666 us. The limit is
    // inclusive: exactly 2 s ahead gives the current time, while 1999 ms ahead still gives the
    // deadline.
    pacer.fired(seconds(10));
    const auto deadline = ViPacer::grid_time(pacer.next_tick());
    // A clock that went back by two seconds or more.
    EXPECT_EQ(pacer.next_deadline(deadline - seconds(2)), deadline - seconds(2));
    EXPECT_EQ(pacer.next_deadline(deadline - seconds(3)), deadline - seconds(3));
    EXPECT_EQ(pacer.next_deadline(deadline - milliseconds(1999)), deadline);
}

// ---- Ticks ----------------------------------------------------------------------------------------------

constexpr uint32_t kMode = 0x80300000u;
constexpr uint32_t kViQueue = 0x80200000u;
constexpr uint32_t kAiQueue = 0x80200020u;
constexpr uint32_t kOut = 0x80280000u;

// The game's mode record: NTSC-like values, chosen to differ from the placeholder's.
constexpr uint32_t kGameControl = 0x0000320E;
// Added to the framebuffer's address without its top bit: 0x80100000 gives an origin of
// 0x00100500.
constexpr uint32_t kGameOriginOffset = 0x500;

class ViTicks : public ::testing::Test {
protected:
    void SetUp() override {
        mark_game_thread();
        set_event_retry_flags(false, false, false, false, false, false, false);
        events_detail::reset_event_state();
        // Messages still pending from an earlier test are taken in before the queues exist, so
        // they cannot turn up in this test's queues.
        dequeue_external_messages(rdram_);
        // Word 1 is the control word. Words 10 to 14 belong to field 0 and words 15 to 19 to field
        // 1. The fields differ in origin offset (0x500 and 0x1000), v_start and intr, so a tick
        // that used field 1 would show up in the expectations.
        kiln::testing::plant_words(
            rdram_, kMode, {0x0E000000, kGameControl, 0x280, 0x03E52239,        0x20D,      0xC15,      0x0C150C15,
                            0x006C02EC, 0x400,        0,     kGameOriginOffset, 0x800,      0x002301FD, 0x000E0204,
                            3,          0x1000,       0x800, 0x002501FF,        0x000E0204, 4});
        create_message_queue(rdram_, kViQueue, 0x80210000, 16);
        create_message_queue(rdram_, kAiQueue, 0x80210800, 16);
    }
    void TearDown() override { events_detail::reset_event_state(); }

    // One tick; what it posted to the Gfx Thread.
    std::vector<GfxAction> tick(bool game_started) {
        // The tick runs to its end here, so a zero wait is enough to collect its actions, and none
        // is left over for the next call.
        ticker_.tick(game_started);
        std::vector<GfxAction> out;
        GfxAction action;
        while (events_detail::take_gfx_action(action, microseconds(0))) out.push_back(action);
        return out;
    }
    // The registers of the one screen update a tick posted.
    ViRegisters screen_update(bool game_started) {
        ViRegisters regs{};
        int updates = 0;
        for (const auto& a : tick(game_started)) {
            if (const auto* s = std::get_if<ScreenUpdateAction>(&a)) {
                regs = s->regs;
                ++updates;
            }
        }
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. Without an update the caller gets zeroed registers.
        EXPECT_EQ(updates, 1);
        return regs;
    }
    // Messages waiting in a queue, oldest first (the queue is emptied).
    std::vector<uint32_t> messages(uint32_t queue) {
        // Receiving with flag 0 does not block. It is also the queue operation that takes in what
        // the ticks posted, so calling this lets the next retrace post a VI message again.
        std::vector<uint32_t> out;
        while (recv_message(rdram_, queue, kOut, 0) == 0) out.push_back(kiln::read32(rdram_, kOut));
        return out;
    }

    kiln::testing::TestRdram rdram_;
    ViTicker ticker_;
};

// The origin is the placeholder frame's address without its top bit, plus 0x280: 0x80725800 gives
// 0x00725A80.
ViRegisters placeholder_registers(uint32_t origin) {
    ViRegisters r;
    r.status = 0x311E;
    r.origin = origin;
    r.width = 0x140;
    r.intr = 2;
    r.burst = 0x03E52239;
    r.v_sync = 0x20D;
    r.h_sync = 0xC15;
    r.leap = 0x0C150C15;
    r.h_start = 0x006C02EC;
    r.v_start = 0x002501FF;
    r.v_burst = 0x000E0204;
    r.x_scale = 0x200;
    r.y_scale = 0x400;
    return r;
}

TEST_F(ViTicks, BeforeAGameThePlaceholderFramesAlternateAndEachUpdateShowsThePreviousTick) {
    // Registered events stay silent until a game runs.
    set_vi_event(kViQueue, 0x11, 1);
    set_event_message(kEventAi, kAiQueue, 0xA1);

    std::vector<uint32_t> dummies;
    std::vector<ViRegisters> updates;
    for (int i = 0; i < 4; ++i) {
        const auto actions = tick(false);
        // The order matters to the indices below: the dummy workload is posted before the screen
        // update.
        ASSERT_EQ(actions.size(), 2u);
        dummies.push_back(std::get<DummyWorkloadAction>(actions[0]).framebuffer);
        updates.push_back(std::get<ScreenUpdateAction>(actions[1]).regs);
    }
    EXPECT_THAT(dummies, ElementsAre(0x80700000u, 0x80725800u, 0x80700000u, 0x80725800u));
    // Nothing was latched before the first tick, so its update carries zeroed registers. The frame
    // drawn at tick 0 appears in updates[1].
    EXPECT_EQ(updates[0], ViRegisters{});
    EXPECT_EQ(updates[1], placeholder_registers(0x00700280));
    EXPECT_EQ(updates[2], placeholder_registers(0x00725A80));
    EXPECT_EQ(updates[3], placeholder_registers(0x00700280));
    EXPECT_EQ(get_current_framebuffer(), 0x80725800u);
    EXPECT_TRUE(messages(kViQueue).empty());
    EXPECT_TRUE(messages(kAiQueue).empty());
}

TEST_F(ViTicks, ASwappedFramebufferReachesTheRendererAtTheSecondTickAfterTheSwap) {
    set_video_mode(rdram_, kMode);
    set_next_framebuffer(0x80100000);
    // This tick latches the first framebuffer, so the swap below has a previous picture to be
    // compared with.
    tick(true);
    ASSERT_EQ(ticker_.registers().origin, 0x00100000u + kGameOriginOffset);

    set_next_framebuffer(0x80400000);
    EXPECT_EQ(get_next_framebuffer(), 0x80400000u);
    EXPECT_EQ(get_current_framebuffer(), 0x80100000u);

    // First tick: latched, but the update still shows the previous picture.
    EXPECT_EQ(screen_update(true).origin, 0x00100000u + kGameOriginOffset);
    EXPECT_EQ(get_current_framebuffer(), 0x80400000u);
    // Second tick: sent.
    const ViRegisters shown = screen_update(true);
    EXPECT_EQ(shown.origin, 0x00400000u + kGameOriginOffset);
    EXPECT_EQ(shown.status, kGameControl);
    EXPECT_EQ(shown.width, 0x280u);
    EXPECT_EQ(shown.x_scale, 0x400u);
    // Always field 0.
    EXPECT_EQ(shown.y_scale, 0x800u);
    EXPECT_EQ(shown.v_start, 0x002301FDu);
    EXPECT_EQ(shown.intr, 3u);
    EXPECT_EQ(shown.current, 0u);
}

TEST_F(ViTicks, AGameThatSetsNoModeKeepsTheLastPlaceholderState) {
    tick(false);
    // The second placeholder tick latches frame 0x80725800, which had not been sent yet. The
    // game's first tick sends it and later ones repeat it.
    tick(false);
    // The game runs but has not set its video up yet: nothing new is latched.
    EXPECT_EQ(screen_update(true), placeholder_registers(0x00725A80));
    EXPECT_EQ(screen_update(true), placeholder_registers(0x00725A80));
    EXPECT_EQ(get_current_framebuffer(), 0x80725800u);
}

TEST_F(ViTicks, NoModeEverSetLatchesNothing) {
    // A swap alone is not enough to latch: without a mode the current framebuffer stays 0.
    set_next_framebuffer(0x80400000);
    EXPECT_EQ(screen_update(true), ViRegisters{});
    EXPECT_EQ(screen_update(true), ViRegisters{});
    EXPECT_EQ(get_current_framebuffer(), 0u);
}

TEST_F(ViTicks, BlankingZeroesHStartFromTheNextLatch) {
    set_video_mode(rdram_, kMode);
    tick(true);
    ASSERT_EQ(ticker_.registers().h_start, 0x006C02ECu);
    set_vi_black(true);
    tick(true);
    EXPECT_EQ(ticker_.registers().h_start, 0u);
    // Blanking is a lasting state, not a single-tick request. The mode's own h_start is kept, as
    // showing the picture again brings it back without a new mode call.
    tick(true);
    EXPECT_EQ(ticker_.registers().h_start, 0u);
    set_vi_black(false);
    tick(true);
    EXPECT_EQ(ticker_.registers().h_start, 0x006C02ECu);
}

TEST_F(ViTicks, WithRetraceCountTwoTheViMessageGoesOutEverySecondTickAndAiEveryTick) {
    set_video_mode(rdram_, kMode);
    set_vi_event(kViQueue, 0x11, 2);
    set_event_message(kEventAi, kAiQueue, 0xA1);
    std::vector<int> vi_ticks;
    for (int t = 1; t <= 6; ++t) {
        tick(true);
        // Emptying the queue at every tick matters: an untaken message would hold back the next
        // one and distort the count. The countdown starts at 1, so tick 1 sends and reloads 2,
        // tick 2 counts to 1 and tick 3 sends again.
        if (!messages(kViQueue).empty()) vi_ticks.push_back(t);
        EXPECT_THAT(messages(kAiQueue), ElementsAre(0xA1u)) << "tick " << t;
    }
    EXPECT_THAT(vi_ticks, ElementsAre(1, 3, 5));
}

TEST_F(ViTicks, RetracesTheGameHasNotTakenInAreFoldedIntoOneViMessage) {
    set_video_mode(rdram_, kMode);
    set_vi_event(kViQueue, 0x11, 1);
    // Three ticks while no game thread makes a queue operation, as when the host stalls the one that
    // holds the processor.
    for (int t = 0; t < 3; ++t) tick(true);
    EXPECT_THAT(messages(kViQueue), ElementsAre(0x11u));
    tick(true);
    EXPECT_THAT(messages(kViQueue), ElementsAre(0x11u)) << "taken in, the next retrace posts again";
}

TEST_F(ViTicks, AViMessageAFullQueueDroppedLetsTheNextRetracePost) {
    set_video_mode(rdram_, kMode);
    set_vi_event(kViQueue, 0x11, 1);
    // Recreated with room for a single message, so the second one finds it full.
    create_message_queue(rdram_, kViQueue, 0x80210000, 1);
    tick(true);
    // Takes the first message into the queue without receiving it. The slot stays occupied, yet
    // the next tick may post again.
    dequeue_external_messages(rdram_);
    tick(true);
    dequeue_external_messages(rdram_);  // the queue is full: dropped
    EXPECT_THAT(messages(kViQueue), ElementsAre(0x11u));
    tick(true);
    EXPECT_THAT(messages(kViQueue), ElementsAre(0x11u));
}

TEST_F(ViTicks, ANewRetraceCountWaitsForTheRunningCountdown) {
    set_video_mode(rdram_, kMode);
    set_vi_event(kViQueue, 0x11, 3);
    tick(true);
    ASSERT_THAT(messages(kViQueue), ElementsAre(0x11u));  // the countdown reloads 3
    // The message value changes at once, but the count is read only when the countdown reloads.
    // Ticks 2 and 3 count 3 down to 1, tick 4 sends 0x22 and reloads 1, and ticks 5 and 6 send
    // too.
    set_vi_event(kViQueue, 0x22, 1);
    std::vector<uint32_t> per_tick;
    for (int t = 2; t <= 6; ++t) {
        tick(true);
        const auto m = messages(kViQueue);
        per_tick.push_back(m.empty() ? 0 : m.front());
    }
    // The old count of 3 still runs out first; then every tick.
    EXPECT_THAT(per_tick, ElementsAre(0, 0, 0x22, 0x22, 0x22));
}

TEST_F(ViTicks, RetraceCountZeroStopsTheViMessage) {
    set_video_mode(rdram_, kMode);
    set_vi_event(kViQueue, 0x11, 0);
    int sent = 0;
    for (int t = 0; t < 8; ++t) {
        tick(true);
        // Taken at every tick, since unread messages are folded into one and further posts would
        // not show in the sum.
        sent += static_cast<int>(messages(kViQueue).size());
    }
    // The countdown that started at 1 runs out once; from then on it never reaches 0 again.
    EXPECT_EQ(sent, 1);
}

TEST_F(ViTicks, EventsWithoutAQueueSendNothing) {
    set_video_mode(rdram_, kMode);
    // Queue address 0 stands for no queue. The AI event is not registered at all here.
    set_vi_event(0, 0x11, 1);
    for (int t = 0; t < 3; ++t) tick(true);
    EXPECT_TRUE(messages(kViQueue).empty());
    EXPECT_TRUE(messages(kAiQueue).empty());
}

// Each case starts from the game mode's control word 0x320E with gamma and gamma dither off (0x3202).
TEST_F(ViTicks, SpecialFeaturesEditThePendingControlWord) {
    // Flags come in on/off pairs, and off wins when both are given: 0x03 leaves 0x3202. Flag 0x40
    // sets 0x10000 and clears 0x200, giving 0x13002; 0x80 undoes both. In the last case 0x15 sets
    // three bits and 0x2A clears the same three.
    const struct {
        std::vector<uint32_t> calls;
        uint32_t status;
    } cases[] = {
        {{0x01}, 0x320A}, {{0x02}, 0x3202},       {{0x04}, 0x3206},  {{0x08}, 0x3202},
        {{0x10}, 0x3212}, {{0x20}, 0x3202},       {{0x40}, 0x13002}, {{0x41}, 0x1300A},
        {{0x03}, 0x3202}, {{0x40, 0x80}, 0x3202}, {{0xC0}, 0x3202},  {{0x15, 0x2A}, 0x3202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.calls));
        events_detail::reset_vi_records();
        set_video_mode(rdram_, kMode);
        set_vi_special_features(0x0A);  // gamma and gamma dither off: 0x320E -> 0x3202
        for (uint32_t flags : c.calls) set_vi_special_features(flags);
        tick(true);
        EXPECT_EQ(ticker_.registers().status, c.status);
    }
}

TEST_F(ViTicks, TheSetModeTakesTheModesControlWord) {
    set_video_mode(rdram_, kMode);
    set_vi_special_features(0x01);
    tick(true);
    EXPECT_EQ(ticker_.registers().status, kGameControl);  // 0x08 was set already
    // A new mode replaces the edited control word.
    kiln::write32(rdram_, kMode + 4, 0x3000);
    // The address is the same as before, so the call has to read the record again even though the
    // pointer has not changed.
    set_video_mode(rdram_, kMode);
    tick(true);
    EXPECT_EQ(ticker_.registers().status, 0x3000u);
}

// ---- Game-facing entries --------------------------------------------------------------------------------

TEST_F(ViTicks, TheEntriesPassTheGamesArgumentsAndResults) {
    kiln::testing::TestContext ctx;
    auto call = [&](TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        kiln::call(rdram_, ctx, fn, args);
        // Results come back in r2, sign-extended to 64 bits, hence 0xFFFFFFFF80400000 for address
        // 0x80400000. For entries without a result the value is ignored.
        return ctx->r2;
    };
    call(osViSetMode_kiln, {kMode});
    call(osViSwapBuffer_kiln, {0x80400000});
    call(osViSetEvent_kiln, {kViQueue, 0x33, 1});
    call(osViSetSpecialFeatures_kiln, {0x01});
    EXPECT_EQ(call(osViGetNextFramebuffer_kiln, {}), 0xFFFFFFFF80400000ull);
    call(osViBlack_kiln, {0x100});  // only the low byte counts: show
    tick(true);
    EXPECT_EQ(call(osViGetCurrentFramebuffer_kiln, {}), 0xFFFFFFFF80400000ull);
    EXPECT_EQ(ticker_.registers().h_start, 0x006C02ECu);
    EXPECT_THAT(messages(kViQueue), ElementsAre(0x33u));
    call(osViBlack_kiln, {1});
    tick(true);
    EXPECT_EQ(ticker_.registers().h_start, 0u);
}

}  // namespace
}  // namespace quasar::test
