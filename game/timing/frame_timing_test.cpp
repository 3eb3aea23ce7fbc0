#include "timing/frame_timing.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "system/compiler_rt.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;

constexpr uint64_t kRate = 46875000;  // the console's clock after the boot's scaling
constexpr float kScale = 3.0f, kDivisor = 100000.0f;

// The OS clock, played by a fake: each frame reads the next scripted time.
struct TimingWorld : GameWorld {
    TimingWorld() {
        // The image's tables that the 64-bit division and conversion read.
        for (uint32_t v = 0; v < 256; ++v)
            kiln::write8(rdram, kBitLengthTable + v, static_cast<uint8_t>(std::bit_width(v)));
        kiln::testing::plant_doubles(rdram, kHighHalfCorrection, {4294967296.0, 65536.0, 4294967296.0});
        kiln::write64(rdram, kClockRate, kRate);
        kiln::writef32(rdram, kStepScale, kScale);
        kiln::writef32(rdram, kStepDivisor, kDivisor);
        kiln::write32(rdram, kCurrentSubmode, 3);
        kiln::write32(rdram, kFramesLastSecond, 20);
        projections = &fake(0x800A7664, "views_projection_update");
        clock =
            &fake(0x801059D0, "osGetTime").does([this](uint8_t*, RegisterContext* ctx) { kiln::ret_u64(ctx, now); });
    }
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
    const Case cases[] = {
        {"15 a second from 3400: down to 1800", 3400, 15, 1800, 32},
        {"15 a second from 2866: stops at the first value not above 1800", 2866, 15, 1766, 22},
        {"21 a second (20 counted) from 2866: stops at the first value not below 5000", 2866, 21, 5016, 43},
    };
    for (const Case& c : cases) {
        TimingWorld w;
        kiln::write32(w.rdram, kDrawDistance, static_cast<uint32_t>(c.start));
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
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), (33333.0f * kScale) / kDivisor);
    EXPECT_EQ(w.u32(kFrameCounter), 0u) << "33333 us x 30 / 1000000 truncates to 0";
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
    w.frame_at(121 * kRate / 30 + 120);
    EXPECT_EQ(kiln::readf32(w.rdram, kFrameStep), step) << "one thirtieth, not the pause's length";
    // 31 thirtieths of play, the pause left out: 1,033,333 us, x 30 / 1,000,000 truncates to 30; with
    // the pause counted it would be 121.
    EXPECT_EQ(w.u32(kFrameCounter), 30u) << "continues from the old value";
    w.frame_at(122 * kRate / 30 + 120);
    w.frame_at(123 * kRate / 30 + 120);
    EXPECT_EQ(w.u32(kFrameCounter), 33u) << "33 thirtieths: exactly 1,100,000 us";
}

float pacing_seen = 0;
void record_pacing(uint8_t*, RegisterContext* ctx) { pacing_seen = ctx->f0.fl; }

TEST(FrameTiming, ThePacingHookSeesTheNewStepInF0) {
    TimingWorld w;
    testing::ScopedHostHook hook(HostHook::LogFramePacing, record_pacing);
    w.frame_at(kRate / 15);
    EXPECT_EQ(pacing_seen, (66666.0f * kScale) / kDivisor);
}

}  // namespace
}  // namespace game
