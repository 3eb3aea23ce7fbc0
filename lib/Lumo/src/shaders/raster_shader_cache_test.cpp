// The raster shader cache's compile threads on the CPU driver: each description is built once, lookups
// find nothing until its shader is finished, discarded descriptions stay submitted until the table
// is cleared, and the threads stop cleanly whatever they are doing.
#include "lumo/shaders/raster_shader_cache.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

TEST(RasterShaderCacheThreads, CountsFollowTheHardwareThreads) {
    struct Case {
        uint32_t hardware;
        uint32_t compile;
        uint32_t pipeline;
    };
    // No count reported (0) is taken as one thread.
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 4, 6}, {16, 8, 14}};
    for (const Case& c : cases) {
        EXPECT_EQ(RasterShaderCache::compileThreadCount(c.hardware), c.compile) << c.hardware;
        EXPECT_EQ(RasterShaderCache::pipelineThreadCountFor(c.hardware), c.pipeline) << c.hardware;
    }
}

TEST(RasterShaderCacheThreads, IdleThreadsAreWokenAndJoinedOnDestruction) {
    for (uint32_t threads : {1u, 8u}) {
        RasterShaderCache cache(threads, 1);
        EXPECT_EQ(cache.threadCount(), threads);
        // Nothing queued: the wait returns once every thread is waiting for work.
        cache.discardQueueAndWait();
        EXPECT_EQ(cache.specializedShaderCount(), 0u);
    }
}

TEST(RasterShaderCacheThreads, WithoutADeviceADescriptionIsStoredEmptyAndNotTriedAgain) {
    RasterShaderCache cache(1, 1);
    const ShaderDescription description = {1, 2, 3, 4, 5};
    cache.submit(description);
    for (int i = 0; i < 2000 && cache.specializedShaderCount() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(cache.specializedShaderCount(), 1u);
    EXPECT_EQ(cache.getSpecializedShader(description), nullptr);
    // Submitted again, it is not queued again: the wait finds no thread busy.
    cache.submit(description);
    cache.discardQueueAndWait();
    EXPECT_EQ(cache.specializedShaderCount(), 1u);
    cache.destroySpecializedShaders();
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
}

class RasterShaderCacheTest : public testing::LumoGpuTest {
protected:
    // A description of the first picture's kind: one cycle, shade through, depth compared and written;
    // `n` makes it distinct.
    static ShaderDescription description(uint32_t n) {
        return {0xFFFFFFFFu - n, 0xFFFE793Cu, 0x00552078u | (n & 3u) << 30, 0x00000000u, 1u << 3};
    }
    static void setUp(RasterShaderCache& cache, const ShaderLibrary& library, RenderDevice* device,
                      uint32_t samples = 1) {
        RenderMultisampling ms;
        ms.sampleCount = samples;
        cache.setup(device, RenderShaderFormat::SPIRV, library, ms);
        cache.getUber()->waitForPipelineCreation();
    }
    static bool waitForCount(const RasterShaderCache& cache, uint32_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (cache.specializedShaderCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(RasterShaderCacheTest, EachDescriptionIsBuiltOnceAndFoundOnlyWhenFinished) {
    RasterShaderCache cache(1, 2);
    setUp(cache, *library, device.get());
    for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) EXPECT_TRUE(cache.hasSource(slot)) << slot;
    for (uint32_t slot : {4u, 5u, 6u, 7u}) EXPECT_FALSE(cache.hasSource(slot)) << slot;
    const ShaderDescription a = description(0), b = description(1);
    cache.submit(a);
    cache.submit(a);
    cache.submit(b);
    // One thread builds in order: b waits behind a, so neither is there yet.
    EXPECT_EQ(cache.getSpecializedShader(b), nullptr);
    ASSERT_TRUE(waitForCount(cache, 2));
    const RasterShader* shaderA = cache.getSpecializedShader(a);
    const RasterShader* shaderB = cache.getSpecializedShader(b);
    ASSERT_NE(shaderA, nullptr);
    ASSERT_NE(shaderB, nullptr);
    EXPECT_EQ(shaderA->description, a);
    EXPECT_EQ(shaderB->description, b);
    EXPECT_NE(shaderA->pipeline, nullptr);
    // Submitting a again queues nothing: the next description is the only one built.
    cache.submit(a);
    cache.submit(description(2));
    ASSERT_TRUE(waitForCount(cache, 3));
    cache.discardQueueAndWait();
    EXPECT_EQ(cache.specializedShaderCount(), 3u);
    EXPECT_EQ(cache.getSpecializedShader(a), shaderA);
}

TEST_F(RasterShaderCacheTest, DiscardedDescriptionsWaitForTheTableToBeCleared) {
    RasterShaderCache cache(1, 2);
    setUp(cache, *library, device.get());
    for (uint32_t n = 0; n < 6; n++) cache.submit(description(n));
    cache.discardQueueAndWait();
    // The one being built when the queue was dropped was finished; the rest never are.
    const uint32_t built = cache.specializedShaderCount();
    EXPECT_GE(built, 0u);
    EXPECT_LE(built, 2u);
    for (uint32_t n = 0; n < 6; n++) cache.submit(description(n));
    cache.submit(description(6));
    ASSERT_TRUE(waitForCount(cache, built + 1));
    cache.discardQueueAndWait();
    EXPECT_EQ(cache.specializedShaderCount(), built + 1);
    EXPECT_NE(cache.getSpecializedShader(description(6)), nullptr);

    cache.destroySpecializedShaders();
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
    EXPECT_EQ(cache.getSpecializedShader(description(6)), nullptr);
    cache.submit(description(5));
    ASSERT_TRUE(waitForCount(cache, 1));
    EXPECT_NE(cache.getSpecializedShader(description(5)), nullptr);
}

TEST_F(RasterShaderCacheTest, ANewSampleCountDropsTheShadersOfTheOldOne) {
    RasterShaderCache cache(2, 2);
    setUp(cache, *library, device.get());
    cache.submit(description(0));
    ASSERT_TRUE(waitForCount(cache, 1));
    // The same sample count keeps them.
    setUp(cache, *library, device.get());
    EXPECT_EQ(cache.specializedShaderCount(), 1u);
    setUp(cache, *library, device.get(), 4);
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
    cache.submit(description(0));
    ASSERT_TRUE(waitForCount(cache, 1));
    EXPECT_NE(cache.getSpecializedShader(description(0)), nullptr);
}

TEST_F(RasterShaderCacheTest, DestructionWhileBuildingFinishesTheShaderInHandAndJoins) {
    for (uint32_t threads : {1u, 4u}) {
        RasterShaderCache cache(threads, 2);
        setUp(cache, *library, device.get());
        for (uint32_t n = 0; n < 8; n++) cache.submit(description(n));
        // Give the threads time to take descriptions, then destroy the cache under them.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace
}  // namespace Lumo
