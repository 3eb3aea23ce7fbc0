// The game hooks called as their routines call them: registers set as the routine has them at the
// hook's point, RDRAM planted with the values the hook reads.
#include "game_hooks.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "settings_hooks.hpp"
#include "system/host_hooks.hpp"

namespace {

using namespace hmcf::hooks;

// The hooks keep state between calls, so it is reset on both sides of a test: before, against
// whatever ran earlier, and after, so that nothing leaks into a later suite.
class GameHooks : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    void SetUp() override {
        game_hooks_testing::reset();
        // The draw distance has its own setter apart from the hooks' state, so it is put back
        // separately.
        hmcf::set_draw_distance(0);
    }
    void TearDown() override {
        game_hooks_testing::reset();
        hmcf::set_draw_distance(0);
    }
    // Plants the step where the hooks that read RDRAM find it. Tests of hooks that take the step
    // from f0 set the register instead.
    void step(float value) { kiln::writef32(rdram, kFrameStep, value); }
};

TEST_F(GameHooks, FrontEndStepsRoundToWholeVideoInterrupts) {
    const struct {
        float in;
        float out;
    } cases[] = {{0.74f, 0.5f}, {0.2f, 0.2f}, {0.75f, 1.0f}, {1.25f, 1.5f}, {-0.8f, -0.8f}};
    for (const auto& c : cases) {
        ctx->f0.fl = c.in;
        hook_round_frame_step(rdram, ctx);
        EXPECT_EQ(ctx->f0.fl, c.out) << c.in;
    }
}

// No frame of the console is shorter than one video interrupt (a step of 0.5); longer ones, and the
// fractions of a step above it that the step accumulators and the rounding work with, pass unchanged.
TEST_F(GameHooks, TheFrameStepIsNeverBelowOneVideoInterrupt) {
    // NaN compares false with everything, so a plain "less than 0.5" test would let it through;
    // the last case requires 0.5 for it too.
    const struct {
        float in;
        float out;
    } cases[] = {{0.01f, 0.5f},  {0.49f, 0.5f}, {0.5f, 0.5f},
                 {0.74f, 0.74f}, {1.0f, 1.0f},  {3.0f, 3.0f},
                 {0.0f, 0.5f},   {-1.0f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (const auto& c : cases) {
        ctx->f0.fl = c.in;
        hook_floor_frame_step(rdram, ctx);
        EXPECT_EQ(ctx->f0.fl, c.out) << c.in;
    }
}

// Each object, keyed by the address in r20, has its own running sum. Four steps of 0.25 make 1.0,
// so the fourth and eighth calls hand out 1. The two keys alternate: with one shared sum, b would
// already get 1 on its second call. 0.25 is exact in binary, so no rounding error can shift the
// pattern.
TEST_F(GameHooks, FractionalStepsAddUpPerObject) {
    step(0.25f);
    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
    for (int i = 0; i < 8; i++) {
        for (auto [key, out] : {std::pair{0x80200000u, &a}, std::pair{0x80200100u, &b}}) {
            ctx->r20 = kiln::sext32(key);
            ctx->r3 = 7;  // the game's whole-number step, replaced
            hook_accumulate_frame_steps(rdram, ctx);
            out->push_back(static_cast<uint32_t>(ctx->r3));
        }
    }
    const std::vector<uint32_t> expected = {0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
    // A negative step hands out nothing and is carried.
    step(-0.5f);
    // A key not used above, so no earlier fraction hides the effect: the sum is -0.5, and r3 must
    // be 0, not a negative number read as a huge count.
    ctx->r20 = kiln::sext32(0x80200200u);
    hook_accumulate_frame_steps(rdram, ctx);
    EXPECT_EQ(ctx->r3, 0u);
}

// The match is on the exact start address, not on a range. The game's buffers lie 44768 bytes
// apart, so the second starts at 0x8014CFA0; their replacements lie 0x40000 apart.
TEST_F(GameHooks, OnlyTheTwoDisplayListBuffersMove) {
    const struct {
        const char* name;
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {"first", 0x801420C0, 0x80C40000},
        {"second", 0x801420C0 + 44768, 0x80C80000},
        {"a third", 0x801420C0 + 2 * 44768, 0x801420C0 + 2 * 44768},
        {"inside the first", 0x801420C0 + 32, 0x801420C0 + 32},
        {"below", 0x801420A0, 0x801420A0},
    };
    for (const auto& c : cases) {
        ctx->r3 = kiln::sext32(c.in);
        hook_relocate_display_list_buffer(rdram, ctx);
        EXPECT_EQ(ctx->r3, kiln::sext32(c.out)) << c.name;
    }
}

// The flag hook runs after each change of the draw distance and before the hooks that depend on
// it. The enlarged list size, 0x30000, stays below the 0x40000 between the two relocated lists, so
// they cannot overlap.
TEST_F(GameHooks, LargeBuffersFollowTheDrawDistance) {
    const struct {
        int32_t draw_distance;
        uint32_t list_size;
        uint32_t pool_capacity;
        uint32_t pool_base;
    } cases[] = {{0, 44512, 2288, 0x80168090}, {1, 0x30000, 8192, 0x80C00000}, {3, 0x30000, 8192, 0x80C00000}};
    for (const auto& c : cases) {
        hmcf::set_draw_distance(c.draw_distance);
        hook_update_large_buffers_flag(rdram, ctx);
        hook_display_list_size(rdram, ctx);
        EXPECT_EQ(ctx->r2, kiln::sext32(c.list_size));
        hook_draw_pool_capacity(rdram, ctx);
        EXPECT_EQ(ctx->r2, kiln::sext32(c.pool_capacity));
        // The base hook gets the game's own address in r2 and must leave it there while the large
        // buffers are off.
        ctx->r2 = kiln::sext32(0x80168090);
        hook_draw_pool_base(rdram, ctx);
        EXPECT_EQ(ctx->r2, kiln::sext32(c.pool_base));
    }
}

TEST_F(GameHooks, StepScalesAndLimits) {
    // The input is 2048 each time. A step of 0.5 gives 512, so in proportion 100 would give
    // 102400, which is held at 0xFFFF. Negative and NaN steps must be caught before the
    // conversion, since converting them to an unsigned integer is undefined in C++.
    const struct {
        float step;
        uint32_t a2;
    } scale_cases[] = {{100.0f, 0xFFFF}, {-1.0f, 0}, {0.5f, 512}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : scale_cases) {
        step(c.step);
        ctx->r6 = 2 << 10;
        hook_scale_by_frame_step(rdram, ctx);
        EXPECT_EQ(ctx->r6, c.a2) << c.step;
    }
    // Small limits are raised, not lowered: 17 is the first value kept, and 16 or less becomes
    // 0x7FFF. The -5 case needs a signed comparison; unsigned, it would look large and pass.
    const struct {
        int32_t in;
        int32_t out;
    } clamp_cases[] = {{17, 17}, {16, 0x7FFF}, {-5, 0x7FFF}, {4096, 4096}};
    for (const auto& c : clamp_cases) {
        ctx->r3 = kiln::sext32(static_cast<uint32_t>(c.in));
        hook_clamp_small_limit(rdram, ctx);
        EXPECT_EQ(static_cast<int32_t>(ctx->r3), c.out) << c.in;
    }
    step(0.3f);
    ctx->f2.fl = 1.0f;
    hook_load_frame_step(rdram, ctx);
    EXPECT_EQ(ctx->f2.fl, 0.3f);

    // The step in kFrameStep is still 0.3 here, so the case expecting 0 also shows that the hook
    // goes by the front-end's step.
    const struct {
        const char* name;
        uint32_t v1;
        float front_end_step;
        uint32_t out;
    } minimum_cases[] = {
        {"zero with time passing", 0, 0.5f, 1}, {"zero with no time", 0, 0.0f, 0}, {"two", 2, 0.5f, 2}};
    for (const auto& c : minimum_cases) {
        kiln::writef32(rdram, kFrontEndStep, c.front_end_step);
        ctx->r3 = c.v1;
        hook_ensure_minimum_step(rdram, ctx);
        EXPECT_EQ(ctx->r3, c.out) << c.name;
    }
}

// The heap ends at 0x80400000 + 0x003E0000 = 0x807E0000. Its first and last words must be cleared
// and the word just past it kept, which catches a size wrong in either direction.
TEST_F(GameHooks, TheExpansionHeapIsClearedAndDescribed) {
    kiln::write32(rdram, kExpansionHeap, 0xDEADBEEF);
    kiln::write32(rdram, 0x807DFFFC, 0xDEADBEEF);
    kiln::write32(rdram, 0x807E0000, 0x12345678);  // the sprite blocks above it stay
    hook_init_expansion_heap(rdram, ctx);
    EXPECT_EQ(kiln::read32(rdram, kExpansionHeap), 0u);
    EXPECT_EQ(kiln::read32(rdram, 0x807DFFFC), 0u);
    EXPECT_EQ(kiln::read32(rdram, 0x807E0000), 0x12345678u);
    EXPECT_EQ(kiln::read32(rdram, 0x8023A064), 0x003E0000u);
    EXPECT_EQ(kiln::read32(rdram, 0x8023A068), 0x80400000u);
}

TEST_F(GameHooks, TheFramesCornersReachTheLastColumnAndLine) {
    constexpr uint32_t kList = 0x80300000;
    // Each word packs two 12-bit coordinates. 0x4FC and 0x3BC (1276 and 956) become 0x500 and
    // 0x3C0 (1280 and 960); 0x1DC and 0x27C stay as they are.
    const struct {
        uint32_t offset;
        uint32_t expected;
        uint32_t replaced;
    } words[] = {
        {0x144, 0x004FC3BC, 0x005003C0}, {0x15C, 0x004FC1DC, 0x005001DC}, {0x174, 0x004FC3BC, 0x005003C0},
        {0x1A4, 0x004FC1DC, 0x005001DC}, {0x1BC, 0x0027C3BC, 0x0027C3C0}, {0x1D4, 0x004FC3BC, 0x005003C0},
    };
    kiln::write32(rdram, 0x801144F0, kList);
    for (const auto& w : words) kiln::write32(rdram, kList + w.offset, w.expected);
    // Each word is checked on its own, so one mismatch must not keep the other five from being
    // replaced.
    kiln::write32(rdram, kList + 0x15C, 0x11111111);  // not the expected word: left alone
    hook_patch_frame_display_list(rdram, ctx);
    for (const auto& w : words) {
        const uint32_t want = w.offset == 0x15C ? 0x11111111 : w.replaced;
        EXPECT_EQ(kiln::read32(rdram, kList + w.offset), want) << std::hex << w.offset;
    }
    // A list too close to the end of 8 MB is not touched.
    kiln::write32(rdram, 0x801144F0, 0x807FFC04);
    // Even the furthest offset, 0x1D4, would still lie below 0x80800000 here, so the hook's limit
    // is stricter than the words need. The expected value is planted so that only the list's
    // position can explain why it stays.
    kiln::write32(rdram, 0x807FFC04 + 0x144, 0x004FC3BC);
    hook_patch_frame_display_list(rdram, ctx);
    EXPECT_EQ(kiln::read32(rdram, 0x807FFC04 + 0x144), 0x004FC3BCu);
}

TEST_F(GameHooks, OnePacingLineEvery150Frames) {
    game_hooks_testing::set_pacing_log(true);
    int64_t clock = 1'000'000'000;
    game_hooks_testing::set_clock([&] { return clock; });
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 149; frame++) {
        // The interrupt counts come from the step, not the clock: this frame counts as three
        // although its interval is 33.3 ms like the others.
        ctx->f0.fl = frame == 10 ? 1.5f : 1.0f;  // one frame of three video interrupts
        hook_log_frame_pacing(rdram, ctx);
        clock += 33'333'333;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    ctx->f0.fl = 1.0f;
    // The 150th call prints. The rate divides frames, not intervals, by the time: 150 / 4.967 s =
    // 30.2, where 149 would give 30.0.
    hook_log_frame_pacing(rdram, ctx);
    const std::string line = ::testing::internal::GetCapturedStdout();
    // 150 frames over 149 intervals of 33.3 ms: 4.97 s.
    EXPECT_EQ(line,
              "[HMCF PACING] 150 frames in 4.97 s (30.2 fps): VIs/frame 1:0 2:149 3:1 4+:0; frame interval "
              "33.3-33.3 ms (avg 33.3); raw step 1.000-1.500\n");
    EXPECT_EQ(ctx->f0.fl, 1.0f);
}

TEST_F(GameHooks, TheClockRateIsScaledByThreeQuartersIn64Bits) {
    // The host leaves this slot to the game side's own scaling; the product needs more than 32 bits.
    ASSERT_EQ(game::host_hook(game::HostHook::ScaleClockRate), nullptr);
    // Three times this value is 0x6FFFFFFFF and a quarter of that 0x1BFFFFFFF. The high word,
    // first in big-endian memory, must therefore be 1; a product cut to 32 bits would lose it.
    kiln::write64(rdram, game::kClockRate, 0x0000000255555555ull);
    game::hook_scale_clock_rate(rdram, ctx);
    EXPECT_EQ(kiln::read64(rdram, game::kClockRate), (0x0000000255555555ull * 3) >> 2);
    EXPECT_EQ(kiln::read32(rdram, game::kClockRate), 0x1u);
}

TEST_F(GameHooks, PoppingAnEmptyThreadQueueGivesZero) {
    constexpr uint32_t kQueue = 0x80300000;
    kiln::write32(rdram, kQueue, 0);
    ctx->r4 = kiln::sext32(kQueue);
    // A nonzero value beforehand, so the 0 can only come from the hook.
    ctx->r2 = 5;
    hook_thread_queue_pop(rdram, ctx);
    EXPECT_EQ(ctx->r2, 0u);
}

}  // namespace
