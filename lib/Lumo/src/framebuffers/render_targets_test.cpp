/*
 * Checks how render targets compute scaled sizes, grow, resolve, downsample and convert between
 * colour and depth, and how the manager and the framebuffer cache find them again. The size test
 * is plain arithmetic, while the others use the fixture's worker and device. Tests that look at
 * pixels record their commands in a block that holds a RenderWorkerExecution, leave the block, and
 * then read the texture back to compare single texels with packed colours or depths.
 */
#include <gtest/gtest.h>

#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// Scaled sizes are rounded and then kept within 1 and 16384: 320 times 5.333 is 1706.56 and gives
// 1707, 10000 times 4 would be 40000 and gives 16384, and a size of zero gives 1.
TEST(RenderTargetSizes, ScaledSizesAndMisalignment) {
    struct Case {
        const char* name;
        uint32_t width, height;
        float scale[2];
        uint32_t scaledWidth, scaledHeight;
        int32_t misalignment;
    };
    const Case cases[] = {
        {"whole scale", 320, 240, {4.0f, 4.0f}, 1280, 960, 0},
        // widthAtY 1280, d = (1707 - 1280) / 2 = 213, s = 4: (4 - 213 mod 4) mod 4 = 3.
        {"wider than tall", 320, 240, {5.333f, 4.0f}, 1707, 960, 3},
        {"never above 16384", 10000, 10, {4.0f, 1.0f}, 16384, 10, 0},
        {"never below 1", 0, 0, {2.0f, 2.0f}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const ScaledSize size = RenderTarget::computeScaledSize(c.width, c.height, c.scale);
        EXPECT_EQ(size.width, c.scaledWidth) << c.name;
        EXPECT_EQ(size.height, c.scaledHeight) << c.name;
        EXPECT_EQ(size.misalignment, c.misalignment) << c.name;
    }
    // 320 times 2.51 is 803.2, so the plain width would be 803. The next even width is 804, which
    // makes the horizontal scale 804 / 320 = 2.5125, while the vertical scale passes through
    // unchanged.
    const float scale[2] = {2.51f, 2.0f};
    float aligned[2];
    RenderTarget::alignResolutionScale(320, scale, aligned);
    EXPECT_FLOAT_EQ(aligned[0], 804.0f / 320.0f) << "803 becomes the next even width";
    EXPECT_EQ(aligned[1], 2.0f);
}

class RenderTargets : public testing::LumoWorkerTest {
protected:
};

TEST_F(RenderTargets, TargetsOnlyGrow) {
    RenderTarget target(0x1000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(target.resize(worker.get(), 64, 48));
    // Framebuffer cache entries record this number, so it has to stay the same as long as the
    // texture does. The smaller request that follows must therefore return false and leave it
    // alone.
    const uint64_t generation = target.generation;
    EXPECT_FALSE(target.resize(worker.get(), 32, 48));
    EXPECT_EQ(target.generation, generation);
    // Width and height grow separately: 80 exceeds 64, but 16 is below the present 48, so the
    // texture becomes 80 by 48 and not 80 by 16.
    EXPECT_TRUE(target.resize(worker.get(), 80, 16));
    EXPECT_EQ(target.textureWidth, 80u);
    EXPECT_EQ(target.textureHeight, 48u);
    EXPECT_EQ(target.getResolvedTexture(), target.texture.get()) << "one sample: no resolved texture";
}

TEST_F(RenderTargets, MultisampledColourResolvesAndDownsamplesByItsMultiplier) {
    RenderMultisampling four;
    four.sampleCount = 4;
    // The library's multisampling pipelines have to match the sample count of the targets they
    // read, so they are set up for four samples before any target is used.
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), four);
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t multiplier;
        uint32_t downsampled;
    };
    // The downsampled side is the size divided by the multiplier, rounded down but at least 1: 10
    // / 4 gives 2, and 3 / 4 would give 0 but becomes 1.
    const Case cases[] = {{"10 by 4 is 2", 10, 4, 2}, {"3 by 4 is 1", 3, 4, 1}};
    for (const Case& c : cases) {
        RenderTarget target(0x1000, uint32_t(RenderTargetUsage::Color), four, false);
        target.resize(worker.get(), c.size, c.size);
        ASSERT_NE(target.resolvedTexture, nullptr) << c.name;
        target.downsampleMultiplier = c.multiplier;
        {
            // The commands are recorded while this object is in scope, and the readback waits
            // until the block has closed.
            RenderWorkerExecution execution(worker.get());
            target.clearColor(worker.get());
            target.downsampleTarget(worker.get(), library.get());
        }
        // The downsample reads the resolved texture, so it has to resolve the fresh clear first,
        // and doing so takes the flag down.
        EXPECT_FALSE(target.needsResolve) << c.name;
        const std::vector<uint32_t> texels = testing::asVector<uint32_t>(
            readBackBytes(target.downsampledTexture.get(), c.downsampled, c.downsampled, 4));
        ASSERT_EQ(texels.size(), size_t(c.downsampled) * c.downsampled) << c.name;
        // Red is the lowest byte and alpha the highest, so opaque black reads as 0xFF000000.
        EXPECT_EQ(texels[0], 0xFF000000u) << c.name << ": the cleared (0, 0, 0, 1) survives resolve and filter";
    }
}

// The source is 12 by 10 and the copy 8 by 16, so the rectangle they share is 8 by 10. Neither
// size contains the other, which makes the test cover clipping by the copy's width and by the
// source's height at once.
TEST_F(RenderTargets, ResolveFromTargetCopiesTheSharedRectangleAndTheSourcesGeometry) {
    RenderMultisampling four;
    four.sampleCount = 4;
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), four);
    struct Case {
        const char* name;
        bool hardwareResolve;
    };
    // Both ways of resolving have to give the same pixels and the same geometry, so the one set of
    // expectations serves for both.
    const Case cases[] = {{"resolve command", true}, {"resolve draw", false}};
    for (const Case& c : cases) {
        library->usesHardwareResolve = c.hardwareResolve;
        RenderTarget source(0x1000, uint32_t(RenderTargetUsage::Color), four, false);
        source.resize(worker.get(), 12, 10);
        // These values differ from one another where it matters, and the copy is never given them
        // directly, so finding them there proves that resolveFromTarget carried them over.
        source.resolutionScale[0] = 3.0f;
        source.resolutionScale[1] = 2.0f;
        source.downsampleMultiplier = 2;
        source.misalignment = 1;
        source.downsampleMisalignment = 1;
        RenderTarget copy(0x1000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
        copy.resize(worker.get(), 8, 16);
        {
            RenderWorkerExecution execution(worker.get());
            source.clearColor(worker.get());
            // Clearing through the target leaves its framebuffer bound, so this direct clear of
            // attachment 0 turns the source red. It has to come before copy.clearColor, which
            // binds the copy instead.
            worker->commandList->clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
            copy.clearColor(worker.get());
            copy.resolveFromTarget(worker.get(), &source, library.get());
        }
        const std::vector<uint32_t> texels = testing::asVector<uint32_t>(readBackBytes(copy.texture.get(), 8, 16, 4));
        ASSERT_EQ(texels.size(), 8u * 16u) << c.name;
        // Row 9, column 7 is the last texel of the shared rectangle, and row 10 is the first row
        // beyond it. Testing both sides of the edge catches a rectangle that is one row off.
        EXPECT_EQ(texels[9 * 8 + 7], 0xFF0000FFu) << c.name << ": inside both sizes the source's red arrives";
        EXPECT_EQ(texels[10 * 8 + 0], 0xFF000000u) << c.name << ": rows past the source's height keep their clear";
        EXPECT_EQ(copy.resolutionScale[0], 3.0f) << c.name;
        EXPECT_EQ(copy.resolutionScale[1], 2.0f) << c.name;
        EXPECT_EQ(copy.downsampleMultiplier, 2u) << c.name;
        EXPECT_EQ(copy.misalignment, 1) << c.name;
        EXPECT_EQ(copy.downsampleMisalignment, 1) << c.name;
    }
    // The flag belongs to the library and not to a target, so it outlasts the loop unless it is
    // put back.
    library->usesHardwareResolve = false;
}

TEST_F(RenderTargets, CopiesBetweenUsagesConvertInsideTheRectangleOnly) {
    // A framebuffer last written through the other usage is copied across before it is drawn or
    // shown: the depth cleared to its far value reads as the colour whose bits are the largest depth
    // word, and the cleared colour (0, 0, 0, 1) as the depth word 1, the nearest depth there is.
    RenderTarget color(0x1000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    RenderTarget depth(0x1000, uint32_t(RenderTargetUsage::Depth), RenderMultisampling(), false);
    color.resize(worker.get(), 8, 8);
    depth.resize(worker.get(), 8, 8);
    struct Case {
        const char* name;
        bool intoColor;
    };
    const Case cases[] = {{"colour from depth", true}, {"depth from colour", false}};
    for (const Case& c : cases) {
        {
            RenderWorkerExecution execution(worker.get());
            color.clearColor(worker.get());
            depth.clearDepth(worker.get());
            // Both clears can mark their target for a resolve, so the flags are lowered here. The
            // expectation below then shows that the copy itself raised the flag on its
            // destination.
            color.needsResolve = depth.needsResolve = false;
            RenderTarget& into = c.intoColor ? color : depth;
            // Texel (3, 3) lies inside the rectangle passed here and texel (0, 0) outside it. The
            // checks below rely on those two positions.
            into.copyFromTarget(worker.get(), c.intoColor ? &depth : &color, 2, 2, 4, 4, library.get());
            EXPECT_TRUE(into.needsResolve) << c.name;
        }
        if (c.intoColor) {
            const std::vector<uint32_t> texels =
                testing::asVector<uint32_t>(readBackBytes(color.texture.get(), 8, 8, 4));
            ASSERT_EQ(texels.size(), 64u);
            EXPECT_EQ(texels[0], 0xFF000000u) << c.name << ": outside the rectangle the colour stays";
            const uint32_t inside = texels[3 * 8 + 3];
            // The bound is 0xF0 and not 0xFF because a full five-bit channel may be widened to
            // eight bits in more than one way, for example as 31 * 8 = 0xF8.
            EXPECT_GE(inside & 0xFFu, 0xF0u) << c.name << ": far depth reads as full red, got " << std::hex << inside;
            EXPECT_GE((inside >> 16) & 0xFFu, 0xF0u) << c.name << ": and full blue";
        } else {
            const std::vector<float> depths =
                testing::asVector<float>(readBackBytes(depth.texture.get(), 8, 8, 4, true));
            ASSERT_EQ(depths.size(), 64u);
            EXPECT_EQ(depths[0], 1.0f) << c.name << ": outside the rectangle the depth stays";
            // Black with alpha 1 becomes depth word 1 and not 0, so the depth is compared with a
            // small bound instead of with exactly zero.
            EXPECT_LT(depths[3 * 8 + 3], 0.01f) << c.name << ": the black colour is the nearest depth";
        }
    }
}

TEST_F(RenderTargets, ManagerFindsTargetsByWholeKeyAndSubstitutesFirst) {
    RenderTargetManager manager;
    const RenderTargetKey key = {0x1000, 320, 2, 1};
    RenderTarget* owned = manager.get(key);
    EXPECT_EQ(manager.get(key), owned);
    // The two keys differ in siz alone, so a lookup that went by address or width would wrongly
    // return the same target.
    RenderTargetKey other = key;
    other.siz = 3;
    EXPECT_NE(manager.get(other), owned);

    RenderTarget substitute(0x1000, 1, RenderMultisampling(), false);
    // The substitute hides the owned target without replacing it: passing true for skipSubstitutes
    // still reaches the owned one, and after remove the plain lookup finds it again at its old
    // address.
    manager.insert(key, &substitute);
    EXPECT_EQ(manager.get(key), &substitute);
    EXPECT_EQ(manager.get(key, true), owned);
    manager.remove(key);
    EXPECT_EQ(manager.get(key), owned);

    owned->resize(worker.get(), 8, 8);
    // The HDR setting is handed to a target when it is created. The existing target keeps its
    // 8-bit format, and only the one made afterwards gets 16 bits per channel.
    manager.setUsesHDR(true);
    EXPECT_EQ(owned->format, RenderFormat::R8G8B8A8_UNORM);
    RenderTarget* fresh = manager.get({0x2000, 320, 2, 1});
    fresh->resize(worker.get(), 8, 8);
    EXPECT_EQ(fresh->format, RenderFormat::R16G16B16A16_UNORM);
}

TEST_F(RenderTargets, FramebufferCacheBuildsOnceAndForgetsTargetsOnRequest) {
    RenderTargetManager manager;
    RenderTarget* color = manager.get({0x1000, 320, 2, 1});
    RenderTarget* depth = manager.get({0x2000, 320, 2, 2});
    color->resize(worker.get(), 16, 16);
    depth->resize(worker.get(), 16, 16);
    RenderFramebufferCache cache(device.get());
    RenderFramebufferKey colorOnly;
    colorOnly.color = {0x1000, 320, 2, 1};
    RenderFramebufferCache::Entry& entry = cache.get(colorOnly, color, nullptr);
    EXPECT_NE(entry.framebuffer, nullptr);
    EXPECT_EQ(entry.depthReadOnlyFramebuffer, nullptr);
    // The key alone decides the hit. Passing a depth target here neither adds an attachment nor
    // builds a new framebuffer.
    EXPECT_EQ(&cache.get(colorOnly, color, depth), &entry) << "an existing entry is returned as it is";

    RenderFramebufferKey both = colorOnly;
    both.depth = {0x2000, 320, 2, 2};
    EXPECT_NE(cache.get(both, color, depth).depthReadOnlyFramebuffer, nullptr);
    // No entry refers to this target, so the call must remove nothing. Removing by depth then
    // takes the entry with both attachments and leaves the colour-only one.
    RenderTarget unused(0, 1, RenderMultisampling(), false);
    cache.destroyAllWithTarget(&unused);
    EXPECT_EQ(cache.size(), 2u);
    cache.destroyAllWithTarget(depth);
    EXPECT_EQ(cache.size(), 1u);
    // The cache goes first because its entries hold raw pointers to the manager's targets and
    // framebuffers made from their textures.
    cache.destroyAll();
    manager.destroyAll();
}

}  // namespace
}  // namespace Lumo
