/*
 * Checks the anchor arithmetic, the scissor mapping and the texture collection of the framebuffer
 * renderer. The first two tests are tables of pure calculations; the third uses a worker fixture
 * because a tile copy holds a real texture. It runs one batch of five tiles covering held copies,
 * a lost copy, a cached texture and an invalid tile, compares the records, and then runs a single
 * tile again to see a new slot being added.
 */
#include "lumo/framebuffer_renderer.hpp"

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// The width is 320 throughout, so the centre is 160; half extended from origin 0 gives 0 x 0.5 +
// 160 x 0.5 = 80.
TEST(EdgeAnchor, OriginsMoveTheAnchorByTheExtendFactor) {
    struct Case {
        const char* name;
        uint16_t origin;
        float extend;
        float anchor;
        int32_t pixels;
    };
    const Case cases[] = {
        {"left edge, fully extended", 0, 1.0f, 0.0f, 0},
        {"right edge, fully extended", 1024, 1.0f, 320.0f, 320},
        {"centre", 512, 1.0f, 160.0f, 160},
        {"no origin", kNoOrigin, 1.0f, 160.0f, 160},
        {"left edge, not extended", 0, 0.0f, 160.0f, 160},
        {"right edge, not extended", 1024, 0.0f, 160.0f, 160},
        {"left edge, half extended", 0, 0.5f, 80.0f, 80},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FramebufferRenderer::edgeAnchor(c.origin, 320, c.extend), c.anchor) << c.name;
        // The whole-pixel version must agree with the float one, because mapScissor works from the
        // rounded anchors.
        EXPECT_EQ(FramebufferRenderer::edgeAnchorPixels(c.origin, 320, c.extend), c.pixels) << c.name;
    }
}

TEST(MapScissor, AnchoredAspectCorrectedEdgesInTargetPixels) {
    struct Case {
        const char* name;
        FixedPointRect rect;
        float scale[2];
        int32_t misalignment;
        uint16_t leftOrigin, rightOrigin;
        ScissorRect expected;
    };
    // Rectangle edges are in quarter pixels, so this is 320 by 240.
    const FixedPointRect screen(0, 0, 1280, 960);
    const Case cases[] = {
        {"edges anchored to the target's edges stay there", screen, {2, 2}, 0, 0, 1024, {0, 0, 640, 480}},
        // ((0 - 160) x 0.75 + 160) x 2 = 80; ((320 - 160) x 0.75 + 160) x 2 = 560.
        {"without origins the rectangle narrows about the centre",
         screen,
         {2, 2},
         0,
         kNoOrigin,
         kNoOrigin,
         {80, 0, 560, 480}},
        // Left: floor(10 x 0.75 x 2.5) = 18, snapped to 18 then 1 off; right: ceil(305 x 2.5) = 763,
        // snapped to 762 then 1 off; top: the quarter pixel 3 rounds up to row 1.
        {"anchored edges snap to whole N64 pixels and take the misalignment",
         FixedPointRect(40, 3, 1200, 960),
         {2.5f, 3.0f},
         1,
         0,
         1024,
         {17, 3, 761, 720}},
        {"a vertical scale under one half snaps to single pixels", screen, {0.4f, 0.4f}, 0, 0, 1024, {0, 0, 128, 96}},
        {"a null rectangle maps to nothing", FixedPointRect::null(), {2, 2}, 0, 0, 1024, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Aspect 0.75 and full extension are fixed, so the cases differ only in rectangle, scale,
        // misalignment and origins.
        EXPECT_EQ(FramebufferRenderer::mapScissor(c.rect, c.scale, 320, 0.75f, 1.0f, c.misalignment, c.leftOrigin,
                                                  c.rightOrigin),
                  c.expected)
            << c.name;
    }
}

// Serves one texture by hash, as a replacement with mip levels.
class OneTextureCache : public TextureCache {
public:
    bool useTexture(uint64_t hash, uint64_t, Use& use) override {
        // Hashes other than this one miss, and the caller then resets the entry.
        if (hash != 0xABC) return false;
        use.slot = 5;
        use.scale[0] = 2.0f;
        use.scale[1] = 4.0f;
        use.dimensions[0] = 64.0f;
        use.dimensions[1] = 32.0f;
        use.isReplacement = true;
        use.hasMipmaps = true;
        return true;
    }
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
};

class CollectTextures : public testing::LumoWorkerTest {};

TEST_F(CollectTextures, TileCopiesTakeFreeSlotsAndCachedTexturesTheirOwn) {
    FramebufferManager manager;
    // The key 77 is what a tile's textureHash must hold to reach this copy.
    TileCopy& copy = manager.tileCopies[77];
    copy.id = 77;
    copy.texture = makeTexture(RenderTextureDimension::TEXTURE_2D, 64, 32, RenderFormat::R8G8B8A8_UNORM, 0);
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    // The scale comes from this size and not from the 64 by 32 texture: 40 / 20 and 20 / 10 both
    // give 2.
    copy.width = 40;
    copy.height = 20;
    // Only S is flagged, so ulScale is 2 in S and stays 1 in T.
    copy.ulScaleS = 1;
    copy.texelShift[0] = 1;
    copy.texelMask[0] = 0xFFFFFFFEu;

    DrawCallTile tiles[5];
    tiles[0].valid = 1;  // a tile copy at twice the sampled size
    tiles[0].usesTileCopy = 1;
    tiles[0].textureHash = 77;
    tiles[0].tileCopyWidth = 20;
    tiles[0].tileCopyHeight = 10;
    tiles[1] = tiles[0];  // the same copy read as another format
    tiles[1].reinterpret = 1;
    tiles[2] = tiles[0];  // a copy the manager no longer holds
    tiles[2].textureHash = 78;
    tiles[3].valid = 1;  // a cached replacement
    tiles[3].textureHash = 0xABC;
    // Raw TMEM is asked for as well, but a replacement wins over it, so flag 0x8 is absent from
    // the expected value.
    tiles[3].rawTMEM = 1;
    tiles[4].valid = 0;  // not sampled: untouched

    GPUTile gpu[5];
    // Stale values show what is overwritten: 0x40 must survive, the low five bits must be
    // replaced, and index 99 must remain only on the invalid tile.
    for (GPUTile& g : gpu) {
        g.textureIndex = 99;
        g.flags = 0x40 | 0x1F;
    }
    OneTextureCache cache;
    FramebufferRenderer renderer;
    // Slots are taken from the back, so the first copy gets 9 and the second 3.
    renderer.freeSlots = {3, 9};
    renderer.textureCount = 12;
    renderer.collectTextures(tiles, 5, gpu, manager, &cache, 1);

    struct Case {
        const char* name;
        uint32_t tile;
        uint32_t textureIndex;
        float tcScale[2];
        float ulScale[2];
        uint32_t texelShiftS;
        uint32_t flags;
    };
    const Case cases[] = {
        {"copy: last free slot, scale by the copy's size", 0, 9, {2, 2}, {2, 1}, 1, 0x40 | 7},
        {"reinterpreted copy: next free slot, flags 6", 1, 3, {2, 2}, {2, 1}, 1, 0x40 | 6},
        {"lost copy: bound as a missing texture, not last frame's", 2, 0, {1, 1}, {1, 1}, 0, 0x40},
        {"cached replacement: its slot, scale and flags", 3, 5, {2, 4}, {2, 4}, 0, 0x40 | 0x2 | 0x10},
        {"invalid tile: untouched", 4, 99, {0, 0}, {0, 0}, 0, 0x40 | 0x1F},
    };
    for (const Case& c : cases) {
        const GPUTile& g = gpu[c.tile];
        EXPECT_EQ(g.textureIndex, c.textureIndex) << c.name;
        EXPECT_FLOAT_EQ(g.tcScale[0], c.tcScale[0]) << c.name;
        EXPECT_FLOAT_EQ(g.tcScale[1], c.tcScale[1]) << c.name;
        EXPECT_FLOAT_EQ(g.ulScale[0], c.ulScale[0]) << c.name;
        EXPECT_FLOAT_EQ(g.ulScale[1], c.ulScale[1]) << c.name;
        EXPECT_EQ(g.texelShift[0], c.texelShiftS) << c.name;
        EXPECT_EQ(g.flags, c.flags) << c.name;
    }
    EXPECT_FLOAT_EQ(gpu[0].textureDimensions[0], 64.0f);
    EXPECT_EQ(gpu[0].texelMask[0], 0xFFFFFFFEu);
    // A lost copy gets the full mask, not the one of the copy in tile 0.
    EXPECT_EQ(gpu[2].texelMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(renderer.textureCount, 12u) << "both copies found a free slot";
    ASSERT_EQ(renderer.tileCopyBindings.size(), 2u);
    EXPECT_EQ(renderer.tileCopyBindings[0].texture, copy.texture.get());
    EXPECT_EQ(renderer.textureBarriers.size(), 2u);
    EXPECT_TRUE(renderer.freeSlots.empty());

    // With the free slots used up, a copy takes a new slot at the end.
    renderer.collectTextures(tiles, 1, gpu, manager, &cache, 2);
    // No slot was free, so the old count 12 became the index and the count grew to 13.
    EXPECT_EQ(gpu[0].textureIndex, 12u);
    EXPECT_EQ(renderer.textureCount, 13u);
    manager.tileCopies.clear();
}

}  // namespace
}  // namespace Lumo
