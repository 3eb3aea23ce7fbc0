/*
 * Runs the frame routine against a scripted clock and checks what it leaves in RDRAM. Each test
 * builds a fresh world, feeds it absolute clock times one frame at a time, and compares the draw
 * distance, step and counters with values worked out by hand. Host hooks are installed for the
 * length of a test to see which step they are handed and whether their answer is used.
 */
#include "timing/frame_timing.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "timing/timing_test_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

constexpr uint64_t kRate = testing::kTimingClockRate;
constexpr float kScale = testing::kTimingStepScale, kDivisor = testing::kTimingStepDivisor;

// The OS clock, played by a fake: each frame reads the next scripted time.
struct TimingWorld : GameWorld {
    // Submode 3 is one in which the clock runs; the tests start from it and switch to 5 to freeze
    // play.
    TimingWorld() {
        testing::plant_timing_constants(rdram);
        kiln::write32(rdram, kCurrentSubmode, 3);
        kiln::write32(rdram, kFramesLastSecond, 20);
        projections = &fake(0x800A7664, "views_projection_update");
        clock =
            &fake(0x801059D0, "osGetTime").does([this](uint8_t*, RegisterContext* ctx) { kiln::ret_u64(ctx, now); });
    }
    // Takes a time since the clock's zero, not an interval; it must be stored before the call
    // because the fake clock reads it from this object.
    void frame_at(uint64_t t) {
        now = t;
        call(frame_timing);
    }
    uint64_t now = 0;
    kiln::testing::FakeFunction* clock;
    kiln::testing::FakeFunction* projections;
};

TEST(FrameTiming, TheDrawDistanceFollowsTheFrameRateBetweenItsBounds) {
    struct Case {
        const char* name;
        int32_t start;
        uint32_t frames_per_second;
        int32_t end;
        uint32_t changes;
    };
    // Each second moves the distance by 50: 32 steps take 3400 to 1800, 22 take 2866 to 1766, and
    // 43 take 2866 to 5016. The runs last 60 seconds, longer than any case needs, so the bounds
    // are what stop the change.
    const Case cases[] = {
        {"15 a second from 3400: down to 1800", 3400, 15, 1800, 32},
        {"15 a second from 2866: stops at the first value not above 1800", 2866, 15, 1766, 22},
        {"21 a second (20 counted) from 2866: stops at the first value not below 5000", 2866, 21, 5016, 43},
    };
    for (const Case& c : cases) {
        TimingWorld w;
        kiln::write32(w.rdram, kDrawDistance, static_cast<uint32_t>(c.start));
        // Multiplying before dividing keeps rounding from piling up, and the last frame of every
        // second lands exactly on the boundary.
        for (uint64_t k = 1; k <= 60 * c.frames_per_second; ++k) w.frame_at(k * kRate / c.frames_per_second);
        EXPECT_EQ(kiln::reads32(w.rdram, kDrawDistance), c.end) << c.name;
        EXPECT_EQ(w.projections->call_count(), c.changes) << c.name;
        EXPECT_EQ(kiln::reads32(w.rdram, kFramesLastSecond), static_cast<int32_t>(c.frames_per_second) - 1)
            << c.name << ": the frame that crosses the second is not counted";
    }
}

TEST(FrameTiming, AThirtiethOfASecondGivesTheTruncatedMicrosecondsTimesTheScale) {
    TimingWorld w;
    w.frame_at(kRate / 30);
    // Exact float equality holds only if the routine multiplies by the scale first and divides
    // afterwards, as here.
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), (33333.0f * kScale) / kDivisor);
    EXPECT_EQ(w.u32(kFrameCounter), 0u) << "33333 us x 30 / 1000000 truncates to 0";
    // The total is now 66666 us, and 66666 x 30 / 1000000 truncates to 1.
    w.frame_at(2 * kRate / 30);
    EXPECT_EQ(w.u32(kFrameCounter), 1u);
}

TEST(FrameTiming, ThePauseFreezesTheClockAndTheStepAndTheFirstFrameAfterItMeasuresOnlyItself) {
    TimingWorld w;
    for (uint64_t k = 1; k <= 30; ++k) w.frame_at(k * kRate / 30);
    const uint32_t counter = w.u32(kFrameCounter);
    const float step = kiln::readf32(w.rdram, kFrameStep);
    EXPECT_EQ(counter, 30u);
    kiln::write32(w.rdram, kCurrentSubmode, 5);
    for (uint64_t k = 31; k <= 120; ++k) w.frame_at(k * kRate / 30 + k);  // uneven frames: any step would differ
    EXPECT_EQ(w.u32(kFrameCounter), counter);
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), step);
    kiln::write32(w.rdram, kCurrentSubmode, 3);
    // The last paused frame stood at 120 thirtieths plus 120 counts, so keeping the 120 makes this
    // interval exactly one thirtieth. The later frames keep it for the same reason.
    w.frame_at(121 * kRate / 30 + 120);
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), step) << "one thirtieth, not the pause's length";
    // 31 thirtieths of play, the pause left out: 1,033,333 us, x 30 / 1,000,000 truncates to 30; with
    // the pause counted it would be 121.
    EXPECT_EQ(w.u32(kFrameCounter), 30u) << "continues from the old value";
    w.frame_at(122 * kRate / 30 + 120);
    w.frame_at(123 * kRate / 30 + 120);
    EXPECT_EQ(w.u32(kFrameCounter), 33u) << "33 thirtieths: exactly 1,100,000 us";
}

// Kept outside the test because the hook is a plain function and cannot capture a local.
float pacing_seen = 0;
void record_pacing(uint8_t*, RegisterContext* ctx) { pacing_seen = ctx->f0.fl; }

TEST(FrameTiming, ThePacingHookSeesTheNewStepInF0) {
    TimingWorld w;
    testing::ScopedHostHook hook(HostHook::LogFramePacing, record_pacing);
    w.frame_at(kRate / 15);
    EXPECT_EQ(pacing_seen, (66666.0f * kScale) / kDivisor);
}

// The floor's slot follows the report: the report is handed the step as measured, and so is the
// floor even when the report left another value in f0; what the floor answers is the step stored.
std::vector<std::pair<std::string, float>> step_hooks_seen;
// Leaves -7 in f0 on purpose: if the routine did not reload the step before the next hook, the
// floor would record -7.
void report_and_scribble(uint8_t*, RegisterContext* ctx) {
    step_hooks_seen.emplace_back("report", ctx->f0.fl);
    ctx->f0.fl = -7.0f;
}
void floor_to_three_quarters(uint8_t*, RegisterContext* ctx) {
    step_hooks_seen.emplace_back("floor", ctx->f0.fl);
    ctx->f0.fl = 0.75f;
}

TEST(FrameTiming, TheFloorHookFollowsTheReportWithTheMeasuredStepAndItsAnswerIsStored) {
    TimingWorld w;
    testing::ScopedHostHook report(HostHook::LogFramePacing, report_and_scribble);
    testing::ScopedHostHook floor(HostHook::FloorFrameStep, floor_to_three_quarters);
    // The list outlives a single test run, so entries from an earlier run must be removed first.
    step_hooks_seen.clear();
    w.frame_at(kRate / 300);  // a tenth of a thirtieth: 3333 us
    const float measured = (3333.0f * kScale) / kDivisor;
    // One comparison covers the order of the hooks, that each ran once, and the step each was
    // handed.
    EXPECT_EQ(step_hooks_seen, (std::vector<std::pair<std::string, float>>{{"report", measured}, {"floor", measured}}));
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), 0.75f);
}

}  // namespace
}  // namespace game
