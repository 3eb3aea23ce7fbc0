#include "sound/manager.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/child_process.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"

namespace {

using namespace game::audio_manager;
using game::testing::SoundWorld;

TEST(AudioManager, FrameSizesFollowTheRateAndTheTicks) {
    struct Case {
        const char* name;
        uint32_t ticks;
        uint32_t nominal, shortened, lengthened, threshold, capacity;
    };
    const Case cases[] = {
        {"60 ticks", 60, 736, 552, 920, 110, 1030},
        {"50 ticks", 50, 920, 736, 1104, 138, 1242},
    };
    for (const Case& c : cases) {
        SoundWorld w;
        EXPECT_EQ(w.call(game::audio_frame_size_init, {2, 22050, c.ticks, 15}), c.capacity) << c.name;
        EXPECT_EQ(w.u32(kNominal), c.nominal) << c.name;
        EXPECT_EQ(w.u32(kShortened), c.shortened) << c.name;
        EXPECT_EQ(w.u32(kLengthened), c.lengthened) << c.name;
        EXPECT_EQ(w.u32(kThreshold), c.threshold) << c.name;
    }
}

TEST(AudioManager, OneCorrectedFrameFollowsEachExcursionOfTheQueue) {
    SoundWorld w;
    w.call(game::audio_frame_size_init, {2, 22050, 60, 15});
    kiln::write32(w.rdram, kCorrectionArmed, 1);
    // Queue levels in sample frames and the frame sizes they give, in order.
    const std::vector<std::pair<uint32_t, uint32_t>> frames = {
        {300, 552}, {300, 736}, {200, 736}, {50, 920}, {50, 736}, {110, 736}, {295, 552},
    };
    for (const auto& [queued, size] : frames) EXPECT_EQ(w.call(game::audio_frame_samples, {queued}), size) << queued;
}

TEST(AudioManager, TheSampleCacheServesACoveredReadFromItsBufferAndAnswersAFullCacheWithItsFirst) {
    SoundWorld w;
    auto& dma = w.fake(0x80104EC0, "osEPiStartDma_kiln");
    ASSERT_EQ(w.call(game::audio_dma_init, {2, 64}), game::kAudioDmaNew);
    EXPECT_EQ(w.call(game::audio_dma_new), game::kAudioDmaCallback);
    const uint32_t first = w.call(game::audio_dma_fetch, {0x101, 16});
    ASSERT_NE(first, 0u);
    ASSERT_EQ(dma.call_count(), 1u);
    const uint32_t message = dma.calls()[0].args[1];
    EXPECT_EQ(dma.calls()[0].args[0], w.u32(kCartHandle));
    EXPECT_EQ(w.u32(message + 0x0C), 0x100u) << "from the even address below";
    EXPECT_EQ(w.u32(message + 0x10), 64u) << "a whole buffer";
    EXPECT_EQ(w.u32(message + 0x04), kDmaQueue);
    // 9 bytes at 0x100 lie in the same buffer: no second read, and the address is inside that buffer.
    EXPECT_EQ(w.call(game::audio_dma_fetch, {0x100, 9}), first);
    EXPECT_EQ(dma.call_count(), 1u);
    const uint32_t buffer = w.u32(first + 0x10);
    EXPECT_EQ(w.call(game::audio_dma_callback, {0x108, 9}), (buffer + 8) & 0x1FFFFFFF);
    // Below it: a new buffer linked in front; then no free buffer: the first used one answers.
    const uint32_t second = w.call(game::audio_dma_fetch, {0x10, 8});
    EXPECT_NE(second, first);
    EXPECT_EQ(w.u32(kDmaUsed), second);
    EXPECT_EQ(w.call(game::audio_dma_fetch, {0x400, 8}), second);
    EXPECT_EQ(dma.call_count(), 2u);
    // With sample data resident, plain addresses need no DMA; tagged ones still use the cache.
    kiln::write32(w.rdram, game::sound::kConfigFlags, 1);
    EXPECT_EQ(w.call(game::audio_dma_callback, {0x80500000, 16}), 0x00500000u);
    EXPECT_EQ(w.call(game::audio_dma_fetch, {0xFF000000, 16}), second) << "through the full cache";
}

TEST(AudioManager, ADriverHeapTooSmallForTheCacheStopsTheProgramNamingTheRequest) {
    SoundWorld w;
    // What the world's set-up left of the heap, less than the 58 buffers' messages need.
    w.call(game::snd_heap_init, {0x80700000, 0x100});
    const auto result = kiln::testing::run_in_child([&] { w.call(game::audio_dma_init, {58, 2048}); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("The sound driver's heap has no room for the DMA messages (2784 bytes)."),
              std::string::npos)
        << result.err;
}

}  // namespace
