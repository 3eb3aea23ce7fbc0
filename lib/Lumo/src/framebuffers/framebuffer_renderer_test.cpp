/*
 * Exercises the framebuffer renderer from edge arithmetic up to finished pixels. The tests of
 * anchors, scissors, pair preparation and texture bindings compare plain values, while those built
 * on the worker fixtures create GPU resources and mostly read results back. PairFixture builds a
 * small workload that prepareFramebufferPairs turns into instructions. Recorded frames keep one
 * order: resetFramebuffers, preparation, uploadBuffers where there is draw data, recordSetup,
 * waitForUploaders, then recordFramebufferPair. Buffers and pictures are read after the
 * RenderWorkerExecution scope has closed.
 */
#include "lumo/framebuffers/framebuffer_renderer.hpp"

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "first_picture.hpp"
#include "interpreter/display_list_fixture.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo_gpu_test.hpp"
#include "platform/testing/log_capture.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// Origins count in 1024ths of the 320 pixel width, and the extend factor moves the anchor from the
// centre towards that place. Half extended at the left edge gives 160 + (0 - 160) x 0.5 = 80.
// Without an origin the anchor stays at the centre, 160.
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
    // The float and the integer version are checked with the same inputs so that they can't drift
    // apart.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FramebufferRenderer::edgeAnchor(c.origin, 320, c.extend), c.anchor) << c.name;
        EXPECT_EQ(FramebufferRenderer::edgeAnchorPixels(c.origin, 320, c.extend), c.pixels) << c.name;
    }
}

// Maps scissors in quarter N64 pixels to target pixels with an aspect factor of 0.75 and full
// extension. Anchored edges shrink towards their own anchor, others towards the centre 160.
TEST(MapScissor, AnchoredAspectCorrectedEdgesInTargetPixels) {
    struct Case {
        const char* name;
        FixedPointRect rect;
        float scale[2];
        int32_t misalignment;
        uint16_t leftOrigin, rightOrigin;
        ScissorRect expected;
    };
    // In quarter pixels this is the full 320 × 240 picture.
    const FixedPointRect screen(0, 0, 1280, 960);
    // In the third case the right edge is 1200 / 4 = 300, drawn towards its anchor: (300 - 320) x
    // 0.75 + 320 = 305. The snapped values 18 and 762 are multiples of the vertical scale 3. The
    // rows take no aspect factor: 1 x 3 = 3 and 240 x 3 = 720. At scale 0.4 the expected size is
    // 320 x 0.4 = 128 by 240 x 0.4 = 96.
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
    // The anchors come from the case while width, aspect factor and extension stay fixed, so a
    // wrong edge points at the snapping or at the origin handling.
    for (const Case& c : cases) {
        EXPECT_EQ(FramebufferRenderer::mapScissor(c.rect, c.scale, 320, 0.75f, 1.0f, c.misalignment, c.leftOrigin,
                                                  c.rightOrigin),
                  c.expected)
            << c.name;
    }
}

// Serves one texture by hash, as a replacement with mip levels.
class OneTextureCache : public TextureCache {
public:
    // Tests change this between calls to play a cache that moved on; copyState hands out a copy,
    // so a renderer sees a change after its next copyTextureCacheState.
    State state;
    void copyState(State& out) override { out = state; }
    bool useTexture(uint64_t hash, uint64_t, Use& use) override {
        // Other hashes report a miss and leave use untouched.
        if (hash != 0xABC) return false;
        use.slot = 5;
        // The two scales differ so that a mix-up of S and T shows in the results.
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

// The worker fixture supplies the device that makeTexture needs.
class CollectTextures : public testing::LumoWorkerTest {};

// Runs five kinds of tile through collectTextures at once and checks what each gets: a slot,
// scales and flags in its GPUTile, and textures in tileTextures. The order of the tiles matters,
// since the copies draw on a shared list of free slots.
TEST_F(CollectTextures, TileCopiesTakeFreeSlotsAndCachedTexturesTheirOwn) {
    FramebufferManager manager;
    TileCopy& copy = manager.tileCopies[77];
    copy.id = 77;
    // The texture is larger than the 40 × 20 picture in it, which keeps the two sizes apart: the
    // scale has to come from the picture, the reported dimensions from the texture.
    copy.texture = makeTexture(RenderTextureDimension::TEXTURE_2D, 64, 32, RenderFormat::R8G8B8A8_UNORM, 0);
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    copy.width = 40;
    copy.height = 20;
    // Set for S alone, which is why the expected ulScale is 2 across and 1 down.
    copy.ulScaleS = 1;
    copy.texelShift[0] = 1;
    copy.texelMask[0] = 0xFFFFFFFEu;

    // Tiles 1 and 2 are copies of tile 0 with one field changed, so their results differ through
    // that field alone.
    DrawCallTile tiles[5];
    tiles[0].valid = 1;  // a tile copy at twice the sampled size
    tiles[0].usesTileCopy = 1;
    tiles[0].textureHash = 77;
    // The tile samples 20 × 10 of a copy that is 40 × 20, which gives 40 / 20 = 2 and 20 / 10 = 2
    // as its scales.
    tiles[0].tileCopyWidth = 20;
    tiles[0].tileCopyHeight = 10;
    tiles[1] = tiles[0];  // the same copy read as another format
    tiles[1].reinterpret = 1;
    tiles[2] = tiles[0];  // a copy the manager no longer holds
    // The manager has an entry for 77 and none for 78, so the lookup fails.
    tiles[2].textureHash = 78;
    tiles[3].valid = 1;  // a cached replacement
    tiles[3].textureHash = 0xABC;
    tiles[3].rawTMEM = 1;
    tiles[4].valid = 0;  // not sampled: untouched

    GPUTile gpu[5];
    for (GPUTile& g : gpu) {
        // The index 99 shows whether a tile was written at all. The low five flag bits start set
        // and have to be replaced, while 0x40 lies outside them and has to survive.
        g.textureIndex = 99;
        g.flags = 0x40 | 0x1F;
    }
    OneTextureCache cache;
    FramebufferRenderer renderer;
    // Slots are taken from the back: the first copy gets 9 and the second 3.
    renderer.freeSlots = {3, 9};
    // Slots 0-11 count as used, so a copy that finds no free slot would get 12.
    renderer.textureCount = 12;
    // Slot 5 as copied from the cache: a decoded image, its TMEM and a replacement.
    std::unique_ptr<RenderTexture> slotImages[3];
    for (auto& image : slotImages)
        image = makeTexture(RenderTextureDimension::TEXTURE_2D, 4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    // Six entries make slot 5, the one OneTextureCache answers with, the last valid one.
    renderer.textures.resize(6);
    renderer.textures[5] = {slotImages[0].get(), slotImages[1].get()};
    renderer.textureReplacements.assign(6, nullptr);
    renderer.textureReplacements[5] = slotImages[2].get();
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
    // The lost copy must fall back to index 0 with neutral scales; keeping 99 would leave it
    // pointing at whatever was bound there before.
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
    // The allocated width 64, not the picture's 40.
    EXPECT_FLOAT_EQ(gpu[0].textureDimensions[0], 64.0f);
    EXPECT_EQ(gpu[0].texelMask[0], 0xFFFFFFFEu);
    // A mask with every bit set changes no coordinate, so the lost copy samples without the mask
    // of the copy it named.
    EXPECT_EQ(gpu[2].texelMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(renderer.textureCount, 12u) << "both copies found a free slot";
    // Tiles 0 and 1 share one texture but hold a slot each, so there are two bindings and two
    // barriers.
    ASSERT_EQ(renderer.tileCopyBindings.size(), 2u);
    EXPECT_EQ(renderer.tileCopyBindings[0].texture, copy.texture.get());
    EXPECT_EQ(renderer.textureBarriers.size(), 2u);
    EXPECT_TRUE(renderer.freeSlots.empty());
    // What each draw binds for its tiles: the copy's texture; the replacement in use, with the slot's
    // TMEM; nothing (the dummies) for the lost copy and the tile not sampled.
    using Bound = FramebufferRenderer::TileTextures;
    // There is one entry per tile, the unsampled one included, so a draw can look up its tiles by
    // index.
    ASSERT_EQ(renderer.tileTextures.size(), 5u);
    EXPECT_EQ(renderer.tileTextures[0], (Bound{copy.texture.get(), nullptr}));
    EXPECT_EQ(renderer.tileTextures[1], (Bound{copy.texture.get(), nullptr}));
    EXPECT_EQ(renderer.tileTextures[2], Bound()) << "no stale binding of an earlier frame";
    EXPECT_EQ(renderer.tileTextures[3], (Bound{slotImages[2].get(), slotImages[1].get()}));
    EXPECT_EQ(renderer.tileTextures[4], Bound());

    // With the free slots used up, a copy takes a new slot at the end.
    renderer.collectTextures(tiles, 1, gpu, manager, &cache, 2);
    // The first call emptied the free list, so the slot is the old count 12, and the count grows
    // by one.
    EXPECT_EQ(gpu[0].textureIndex, 12u);
    EXPECT_EQ(renderer.textureCount, 13u);
    manager.tileCopies.clear();
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

// The cycle type sits in bits 20-21 of the high mode word, and 3 selects the fill cycle, in which
// a rectangle becomes a clear.
constexpr uint32_t kFillCycle = 3u << 20;

// A workload with one pair whose scissor area is `width` × `height` N64 pixels, and a viewport per
// transforms index when asked for.
struct PairFixture {
    // setup points into this member, so a fixture has to stay where it was built; a copy would
    // still refer to the workload of the first.
    Workload workload;
    PairSetup setup;

    PairFixture(int32_t width, int32_t height) {
        workload.fbPairs.resize(1);
        FramebufferPair& pair = workload.fbPairs[0];
        // Size 2 is a 16-bit image and 3 a 32-bit one, which decides how a fill colour is read.
        pair.colorSiz = 2;
        // Scissors count in quarter pixels, hence the factor of four.
        pair.scissorArea = FixedPointRect(0, 0, width * 4, height * 4);
        setup.workload = &workload;
        setup.nativeWidth = 320;
        // The two scales differ so that swapped axes show up: 320 x 3 = 960 across and 240 x 2 =
        // 480 down.
        setup.scale[0] = 3.0f;
        setup.scale[1] = 2.0f;
        setup.targetWidth = 960;
        setup.targetHeight = 480;
        // s = (4/3) / (8/3) = 1/2 exactly, so corrected edges land on whole pixels.
        setup.nativeAspect = 4.0f / 3.0f;
        setup.targetAspect = 8.0f / 3.0f;
        setup.extendFactor = 1.0f;
    }

    // Appends a projection and keeps projectionCount equal to the vector's size. The returned
    // reference points into that vector, so it must not be used after another projection has been
    // added. For a perspective projection the index comes from addViewport.
    Projection& addProjection(ProjectionType type, uint32_t transformsIndex = 0) {
        FramebufferPair& pair = workload.fbPairs[0];
        pair.projections.emplace_back();
        pair.projectionCount += 1;
        Projection& projection = pair.projections.back();
        projection.type = type;
        projection.transformsIndex = transformsIndex;
        projection.scissorArea = pair.scissorArea;
        return projection;
    }

    // A viewport of width × height N64 pixels at the top left.
    uint32_t addViewport(float width, float height, int16_t origin) {
        // The three arrays filled here run in parallel and share the index that is returned, so
        // each viewport adds one entry to each of them.
        DrawData& data = workload.drawData;
        RSPViewport viewport;
        // A viewport reaches from translate - scale to translate + scale. For a width of 320 both
        // are 160, which spans 0 to 320.
        viewport.scale[0] = width / 2.0f;
        viewport.scale[1] = height / 2.0f;
        viewport.translate[0] = width / 2.0f;
        viewport.translate[1] = height / 2.0f;
        data.rspViewports.push_back(viewport);
        data.viewportClipRatios.push_back({-1, -1, 1, 1});
        data.viewportOrigins.push_back(origin);
        return uint32_t(data.rspViewports.size() - 1);
    }

    // Builds a one-triangle draw over the full 320 × 240 picture with no anchored edges. Tests
    // change single fields afterwards, so what differs from this is what a test is about.
    static DrawCall draw(uint32_t callIndex, const FixedPointRect& rect = FixedPointRect(0, 0, 1280, 960)) {
        DrawCall call;
        call.callIndex = callIndex;
        call.rect = rect;
        call.scissor = FixedPointRect(0, 0, 1280, 960);
        call.rectLeftOrigin = call.rectRightOrigin = kNoOrigin;
        call.scissorLeftOrigin = call.scissorRightOrigin = kNoOrigin;
        call.triangleCount = 1;
        return call;
    }

    // Keeps drawCallCount in step with the vector; the call is copied, so later changes to the
    // caller's draw have no effect.
    static void add(Projection& projection, const DrawCall& call) {
        projection.drawCalls.push_back(call);
        projection.drawCallCount += 1;
    }
};

// Checks how a perspective viewport lands in a target twice as wide as the native aspect.
// Stretched, it fills the width. Fitted, it keeps its shape at the vertical scale: 320 x 2 = 640
// of the 960 columns.
TEST(PreparePairs, ProjectionsStretchOnlyWhenTheyFillTheWidthWithoutOrigin) {
    struct Case {
        const char* name;
        int32_t pairHeight;
        float viewportHeight;
        int16_t origin;
        float screenScaleX;
        float screenOffsetX;
    };
    // Clip space is 2 wide over 960 pixels, so 1 / 960 is half a pixel. The vertical offset is
    // half a pixel too, 1 / 480 with the opposite sign.
    const float hx = 1.0f / 960.0f;
    // In the second case the pair is 320 × 480, taller than wide, so it is fitted even though its
    // viewport fills the width and has no origin.
    const Case cases[] = {
        {"wide, full width, no origin: stretched", 240, 240, int16_t(kNoOrigin), 1.0f, hx},
        {"taller than wide: fitted", 480, 480, int16_t(kNoOrigin), 640.0f / 960.0f, hx},
        // e = 480 - 320 = 160; anchored left at f = 1: (0 - 160) / 480 = -1/3.
        {"anchored to the left edge: fitted and shifted", 240, 240, 0, 640.0f / 960.0f, hx - 1.0f / 3.0f},
    };
    for (const Case& c : cases) {
        PairFixture fixture(320, c.pairHeight);
        // The viewport has to exist before the projection refers to it by index.
        const uint32_t ti = fixture.addViewport(320.0f, c.viewportHeight, c.origin);
        PairFixture::add(fixture.addProjection(ProjectionType::Perspective, ti), PairFixture::draw(7));
        FramebufferRenderer renderer;
        renderer.prepareFramebufferPairs(fixture.setup);
        ASSERT_EQ(renderer.instructions.size(), 1u) << c.name;
        const Instruction& instruction = renderer.instructions[0];
        EXPECT_EQ(instruction.kind, InstructionKind::Indexed) << c.name;
        EXPECT_FLOAT_EQ(instruction.screenScale[0], c.screenScaleX) << c.name;
        EXPECT_FLOAT_EQ(instruction.screenScale[1], 1.0f) << c.name;
        EXPECT_NEAR(instruction.screenOffset[0], c.screenOffsetX, 1e-6) << c.name;
        EXPECT_FLOAT_EQ(instruction.screenOffset[1], -1.0f / 480.0f) << c.name;
        // The draw's call index 7 has to arrive in the record beside its instruction.
        EXPECT_EQ(renderer.instanceRenderIndices[0].instanceIndex, 7u) << c.name;
    }
}

// Checks when a rectangle is narrowed by s = 1/2. Aspect mode 0 decides by the picture's aspect
// and the rectangle's width, 1 leaves the rectangle alone, and 2 corrects it regardless.
TEST(PreparePairs, RectanglesAreCorrectedOnlyForPicturesOfTheNativeAspect) {
    struct Case {
        const char* name;
        int32_t pairHeight;
        uint8_t aspectMode;
        FixedPointRect rect;
        float screenScaleX;
    };
    // Columns 80-240 about the centre 160: halved by s = 1/2 they span 120-200, 240 target pixels.
    const FixedPointRect half(320, 0, 960, 480);
    // This one reaches both sides of the picture, so narrowing it would uncover the borders; mode
    // 0 therefore leaves it at 320 x 3 = 960 pixels.
    const FixedPointRect full(0, 0, 1280, 480);
    // Uncorrected, the 160 columns of the half-width rectangle cover 160 x 3 = 480 pixels. A pair
    // 200 high has the aspect 320 / 200 = 1.6, which is 20 % above 4/3, so it does not count as a
    // picture of the native aspect.
    const Case cases[] = {
        {"half width, native aspect: corrected", 240, 0, half, 240.0f / 960.0f},
        {"half width, aspect 20 % off: left alone", 200, 0, half, 480.0f / 960.0f},
        {"half width, never corrected", 240, 1, half, 480.0f / 960.0f},
        {"full width: left alone", 240, 0, full, 1.0f},
        {"full width, always corrected", 240, 2, full, 480.0f / 960.0f},
    };
    for (const Case& c : cases) {
        PairFixture fixture(320, c.pairHeight);
        DrawCall call = PairFixture::draw(1, c.rect);
        call.rectAspectMode = c.aspectMode;
        // Rectangle projections get no viewport here, since the draw's own rectangle places them.
        PairFixture::add(fixture.addProjection(ProjectionType::Rectangle), call);
        FramebufferRenderer renderer;
        renderer.prepareFramebufferPairs(fixture.setup);
        ASSERT_EQ(renderer.instructions.size(), 1u) << c.name;
        EXPECT_EQ(renderer.instructions[0].kind, InstructionKind::Rectangle) << c.name;
        EXPECT_FLOAT_EQ(renderer.instructions[0].screenScale[0], c.screenScaleX) << c.name;
    }
}

// Checks that each edge is cut back to a multiple of the vertical scale before the width is taken.
TEST(PreparePairs, AnchoredRectangleEdgesLoseTheirRemainderByTheVerticalScale) {
    struct Case {
        const char* name;
        float scaleY;
        int32_t ulx;
        float screenScaleX;
    };
    // Both edges anchored to the left edge (anchor 0), never corrected: edge × 3, less its float
    // remainder by scale.y. The right edge 101 gives 303.
    const Case cases[] = {
        // 15 − 1 = 14, 303 − 1 = 302.
        {"whole scale", 2.0f, 20, 288.0f / 960.0f},
        // 15 − 0 = 15, 303 − 0.5 = 302.5.
        {"fractional scale", 2.5f, 20, 287.5f / 960.0f},
        // The quarter pixel −20 rounds up to −5: −15 − (−1) = −14, the remainder keeping the edge's sign.
        {"edge left of the picture", 2.0f, -20, 316.0f / 960.0f},
    };
    for (const Case& c : cases) {
        PairFixture fixture(320, 240);
        // Just the vertical scale changes; the horizontal one stays 3, so the left edge 20 / 4 = 5
        // lands at 15 in the first two cases. The expected scale is the distance between the cut
        // edges: 302 - 14 = 288, 302.5 - 15 = 287.5 and 302 - (-14) = 316.
        fixture.setup.scale[1] = c.scaleY;
        DrawCall call = PairFixture::draw(1, FixedPointRect(c.ulx, 0, 404, 480));
        // Origin 0 puts the anchor at column 0, so scaling an edge is a plain multiplication.
        call.rectLeftOrigin = call.rectRightOrigin = 0;
        call.rectAspectMode = 1;
        PairFixture::add(fixture.addProjection(ProjectionType::Rectangle), call);
        FramebufferRenderer renderer;
        renderer.prepareFramebufferPairs(fixture.setup);
        ASSERT_EQ(renderer.instructions.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(renderer.instructions[0].screenScale[0], c.screenScaleX) << c.name;
    }
}

TEST(PreparePairs, ARectangleDrawWithANullRectangleCoversNothing) {
    // The edges of a null rectangle are the extreme integers; rounding them up must not overflow.
    PairFixture fixture(320, 240);
    PairFixture::add(fixture.addProjection(ProjectionType::Rectangle), PairFixture::draw(1, FixedPointRect()));
    FramebufferRenderer renderer;
    renderer.prepareFramebufferPairs(fixture.setup);
    ASSERT_EQ(renderer.instructions.size(), 1u);
    // The right edge stays left of the left one, and likewise for the rows, so both scales come
    // out negative. The instruction itself is still produced.
    EXPECT_LT(renderer.instructions[0].screenScale[0], 0.0f);
    EXPECT_LT(renderer.instructions[0].screenScale[1], 0.0f);
}

// Checks the conversion of a fill rectangle into a clear: which target it clears, which part of
// it, and how the fill word becomes a colour or a depth.
TEST(PreparePairs, FillRectanglesBecomeClearsOfTheirColourOrDepth) {
    struct Case {
        const char* name;
        uint8_t colorSiz;
        bool hasColorTarget;
        uint32_t fillColor;
        uint32_t highlightColor;
        FixedPointRect rect;
        ScissorRect clearRect;
        float color[4];
        bool depth;
        float depthValue;
    };
    // With a full-width rectangle the aspect correction stays out of the way, and the clear covers
    // all 960 × 480 pixels.
    const FixedPointRect whole(0, 0, 1280, 960);
    // In 5551 the half word 0xF801 has its top five bits and its lowest bit set: full red, opaque.
    // The highlight 0x0000FFFF is read as RGBA8, so it gives opaque blue even on a 16-bit image.
    // In the partial case columns 80-160 times 3 are 240-480, and rows 0-120 times 2 are 0-240.
    const Case cases[] = {
        {"16-bit image, whole target: red 5551",
         2,
         true,
         0xF801F801u,
         0,
         whole,
         {0, 0, 960, 480},
         {1, 0, 0, 1},
         false,
         1},
        {"32-bit image: RGBA8", 3, true, 0x00FF0080u, 0, whole, {0, 0, 960, 480}, {0, 1, 0, 128.0f / 255.0f}, false, 1},
        {"highlighted draw clears with its highlight",
         2,
         true,
         0xF801F801u,
         0x0000FFFFu,
         whole,
         {0, 0, 960, 480},
         {0, 0, 1, 1},
         false,
         1},
        // Narrower than the pair: columns 0-160 halved about the centre become 80-160.
        {"part of the target",
         2,
         true,
         0x00010001u,
         0,
         FixedPointRect(0, 0, 640, 480),
         {240, 0, 480, 240},
         {0, 0, 0, 1},
         false,
         1},
        {"no colour target: the depth word 0xFFFC",
         2,
         false,
         0xFFFCFFFCu,
         0,
         whole,
         {0, 0, 960, 480},
         {0, 0, 0, 0},
         true,
         1.0f},
        {"no colour target: the depth word 0", 2, false, 0, 0, whole, {0, 0, 960, 480}, {0, 0, 0, 0}, true, 0.0f},
    };
    for (const Case& c : cases) {
        PairFixture fixture(320, 240);
        fixture.workload.fbPairs[0].colorSiz = c.colorSiz;
        // Without a colour target the same kind of draw clears depth, and its fill word is read as
        // a depth value.
        fixture.setup.hasColorTarget = c.hasColorTarget;
        DrawCall call = PairFixture::draw(1, c.rect);
        // The fill cycle is what separates these draws from ordinary rectangles.
        call.otherModeH = kFillCycle;
        call.fillColor = c.fillColor;
        call.highlightColor = c.highlightColor;
        PairFixture::add(fixture.addProjection(ProjectionType::Rectangle), call);
        FramebufferRenderer renderer;
        renderer.prepareFramebufferPairs(fixture.setup);
        ASSERT_EQ(renderer.instructions.size(), 1u) << c.name;
        const Instruction& clear = renderer.instructions[0];
        EXPECT_EQ(clear.kind, InstructionKind::Clear) << c.name;
        EXPECT_EQ(clear.clearRect, c.clearRect) << c.name;
        EXPECT_EQ(clear.clearsDepth, c.depth) << c.name;
        // Just one of the two values means anything per clear, so the other is not compared.
        if (c.depth) {
            EXPECT_NEAR(clear.clearDepth, c.depthValue, 1e-5) << c.name;
        } else {
            for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(clear.clearColor[i], c.color[i]) << c.name << " " << i;
        }
    }
}

// Follows two vertex tests through preparation. A draw with testZMode 1 opens a pass, the draws
// after it are counted into the pass, and mode 2 closes it. Their tested indices are packed one
// after another in an output buffer of their own.
TEST(PreparePairs, VertexTestZPassesCollectTheIndicesOfTheirDraws) {
    PairFixture fixture(320, 240);
    const uint32_t ti = fixture.addViewport(320.0f, 240.0f, int16_t(kNoOrigin));
    Projection& projection = fixture.addProjection(ProjectionType::Perspective, ti);
    // The opening draw has one triangle, so its own three indices come first at 30, and those to
    // test begin at 30 + 3 = 33.
    DrawCall open = PairFixture::draw(1);
    open.testZMode = 1;
    open.testZParam = 44;
    open.faceIndicesStart = 30;
    DrawCall a = PairFixture::draw(2);
    a.triangleCount = 2;
    DrawCall b = PairFixture::draw(3);
    b.triangleCount = 5;
    // The closing draw becomes an instruction of kind None, so it draws nothing but still takes a
    // place in the list.
    DrawCall close = PairFixture::draw(4);
    close.testZMode = 2;
    DrawCall after = PairFixture::draw(5);
    after.faceIndicesStart = 90;
    // Opens a second pass that no draw follows, to check that an empty pass is handled.
    DrawCall lonely = PairFixture::draw(6);
    lonely.testZMode = 1;
    // The order of this list is the test: it decides which draws lie inside a pass and where their
    // indices end up.
    for (const DrawCall& call : {open, a, b, close, after, lonely}) PairFixture::add(projection, call);
    FramebufferRenderer renderer;
    renderer.prepareFramebufferPairs(fixture.setup);

    ASSERT_EQ(renderer.instructions.size(), 6u);
    ASSERT_EQ(renderer.instanceRenderIndices.size(), 6u) << "one per instruction";
    const Instruction& pass = renderer.instructions[0];
    EXPECT_EQ(pass.kind, InstructionKind::VertexTestZ);
    EXPECT_EQ(pass.testZ.vertexIndex, 44u);
    EXPECT_EQ(pass.testZ.srcIndexStart, 33u);
    EXPECT_EQ(pass.testZ.indexCount, 21u) << "3 × (2 + 5) indices";
    // Inside the pass, first counts in the packed output: draw a starts at 0 and, with 2 x 3 = 6
    // indices, b starts at 6.
    EXPECT_EQ(renderer.instructions[1].first, 0u);
    EXPECT_EQ(renderer.instructions[2].first, 6u);
    // Bit 0 tells the recording to read the tested indices instead of the original ones.
    EXPECT_EQ(renderer.instructions[2].flags & 1, 1);
    EXPECT_EQ(renderer.instructions[3].kind, InstructionKind::None);
    EXPECT_EQ(renderer.instructions[4].first, 90u) << "after the pass draws read their own indices";
    EXPECT_EQ(renderer.instructions[4].flags & 1, 0);
    // The second pass writes behind the 21 indices of the first, so the two don't overwrite each
    // other.
    EXPECT_EQ(renderer.instructions[5].testZ.dstIndexStart, 21u);
    EXPECT_EQ(renderer.instructions[5].testZ.indexCount, 0u) << "a pass with no draws dispatches nothing to test";
}

// Checks that a draw that shows nothing still gets its instruction and its index record, since the
// recording uses one index for both.
TEST(PreparePairs, DrawLimitAndEmptyScissorsKeepTheRecordsInStep) {
    PairFixture fixture(320, 240);
    Projection& projection = fixture.addProjection(ProjectionType::Rectangle);
    DrawCall hidden = PairFixture::draw(1);
    // Left and right are equal, so the scissor has no width.
    hidden.scissor = FixedPointRect(400, 0, 400, 960);
    PairFixture::add(projection, hidden);
    PairFixture::add(projection, PairFixture::draw(2));

    FramebufferRenderer none;
    // A limit of 0 stops before the first draw, while -1 means no limit. The pair record has to
    // exist either way, as the recording looks pairs up by index.
    fixture.setup.maxDraws = 0;
    none.prepareFramebufferPairs(fixture.setup);
    EXPECT_TRUE(none.instructions.empty());
    EXPECT_TRUE(none.instanceRenderIndices.empty());
    ASSERT_EQ(none.pairRecords.size(), 1u);
    EXPECT_TRUE(none.pairRecords[0].runs.empty()) << "no draws, no run";

    FramebufferRenderer all;
    fixture.setup.maxDraws = -1;
    all.prepareFramebufferPairs(fixture.setup);
    ASSERT_EQ(all.instructions.size(), 2u);
    // Preparation keeps the empty draw; recordFramebufferPair is what drops it, by checking the
    // scissor there.
    EXPECT_EQ(all.instructions[0].scissor.left, all.instructions[0].scissor.right) << "empty, yet kept";
    EXPECT_EQ(all.instanceRenderIndices[1].instanceIndex, 2u);
    ASSERT_EQ(all.pairRecords[0].runs.size(), 1u);
    // Both draws fall in one run because no change of state between them calls for a second one.
    EXPECT_EQ(all.pairRecords[0].runs[0], (std::vector<uint32_t>{0, 1}));
    EXPECT_FLOAT_EQ(all.pairRecords[0].viewport.width, 960.0f);
}

// In the low mode word 0x10 asks for the depth compare, 0x20 for the depth update and 0x100 for
// adding coverage. Decals keep the update but lose the fixed compare, since their shader does it.
// The copy cycle, 2 in bits 20-21 of the high word, switches both off.
TEST(UbershaderVariant, DepthTestAndWriteFollowTheModesButNotCopiesOrDecals) {
    struct Case {
        const char* name;
        uint32_t otherModeL, otherModeH;
        UbershaderVariant expected;
    };
    const Case cases[] = {
        {"compare and update", 0x30, 0, {true, true, false}},
        {"decal compares in the shader", 0x30 | (3u << 10), 0, {false, true, false}},
        {"copy cycle neither", 0x30, 2u << 20, {false, false, false}},
        {"coverage add", 0x100, 0, {false, false, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(UbershaderVariant::of(c.otherModeL, c.otherModeH), c.expected) << c.name;
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

// Texture identities for the binding bookkeeping, which never looks inside them.
struct TextureNames {
    // Each byte's address serves as one distinct texture pointer, so up to sixteen names are
    // available.
    char storage[16] = {};
    // The pointers may be compared but not followed. They belong to this one object, so a test has
    // to use the same instance for its input and its expected values.
    RenderTexture* operator[](int i) { return reinterpret_cast<RenderTexture*>(&storage[i]); }
};

using Binds = std::vector<std::pair<uint32_t, RenderTexture*>>;

// Four cache slots with indices 0 (nothing), 11, 12, 13; slot 3 has a replacement.
void fillCache(FramebufferRenderer& renderer, TextureNames& names) {
    // Distinct indices let the renderer tell per slot whether the texture changed since it was
    // last bound.
    renderer.textureIndices = {0, 11, 12, 13};
    // Slot 2 has no first image, which checks the fallback to the second one.
    renderer.textures = {{}, {names[1], nullptr}, {nullptr, names[2]}, {names[3], nullptr}};
    renderer.textureReplacements = {nullptr, nullptr, nullptr, names[9]};
    renderer.textureCount = 4;
    // The generation guards the comparison of the slots: while it stays the same, cached slots are
    // left as they were bound.
    renderer.textureCacheGeneration = 5;
}

// The array has to be larger than the slot count, so 100 slots in 100 places ask for a new one
// while 101 places are enough. The new size is one and a half times the count plus one: 4 + 2 + 1
// = 7 and 100 + 50 + 1 = 151.
TEST(TextureBindings, TheArrayGrowsByHalfAgainWhenTheSlotsOutgrowIt) {
    struct Case {
        const char* name;
        uint32_t capacity;
        uint32_t textureCount;
        bool remake;
        uint32_t newCapacity;
    };
    const Case cases[] = {
        {"no array yet", 0, 4, true, 7},
        {"100 slots in an array of 100", 100, 100, true, 151},
        {"100 slots in an array of 101", 101, 100, false, 101},
    };
    for (const Case& c : cases) {
        FramebufferRenderer renderer;
        // Only these two numbers are set; with no slots filled in, the result depends on them
        // alone.
        renderer.textureSetCapacity = c.capacity;
        renderer.textureCount = c.textureCount;
        const TextureSetUpdate update = renderer.updateTextureBindings();
        EXPECT_EQ(update.remake, c.remake) << c.name;
        EXPECT_EQ(update.capacity, c.newCapacity) << c.name;
    }
}

// Checks that copyTextureCacheState replaces the renderer's slots with the cache's and drops what
// an earlier frame added.
TEST(TextureBindings, EachFrameStartsFromTheCachesSlots) {
    TextureNames names;
    OneTextureCache cache;
    // Slot 0 has index 0, which stands for an empty slot, so no bind is expected for it.
    cache.state.textureIndices = {0, 21};
    cache.state.firstTextures = {nullptr, nullptr};
    // Slot 1 has just a second image and a replacement, so the two results below can't be confused
    // with a first image.
    cache.state.secondTextures = {nullptr, names[4]};
    cache.state.replacements = {nullptr, names[5]};
    cache.state.freeSlots = {0};
    cache.state.slotCount = 2;
    cache.state.generation = 3;
    cache.state.useReplacements = true;
    FramebufferRenderer renderer;
    // Left over from a frame before; if these survived, slot 1 would be bound to a tile copy that
    // is no longer in use.
    renderer.tileCopyBindings = {{names[7], 1}};
    renderer.textureBarriers = {{names[7], RenderTextureLayout::SHADER_READ}};
    renderer.copyTextureCacheState(cache);
    EXPECT_TRUE(renderer.tileCopyBindings.empty()) << "last frame's copies are forgotten";
    EXPECT_TRUE(renderer.textureBarriers.empty());
    EXPECT_EQ(renderer.textureCount, 2u);
    EXPECT_EQ(renderer.freeSlots, (std::vector<uint32_t>{0}));
    EXPECT_EQ(renderer.updateTextureBindings().binds, (Binds{{1, names[5]}})) << "the replacement is switched on";
    // The generation stays 3, so the change of this switch alone has to cause the slot to be bound
    // again.
    cache.state.useReplacements = false;
    renderer.copyTextureCacheState(cache);
    EXPECT_EQ(renderer.updateTextureBindings().binds, (Binds{{1, names[4]}})) << "else the second image";
}

// Calls updateTextureBindings four times on one renderer, each time after a different change, and
// checks that just the affected slots are written. Each step relies on what the one before it left
// bound.
TEST(TextureBindings, SlotsAreRewrittenOnlyWhenTheCacheChanged) {
    TextureNames names;
    FramebufferRenderer renderer;
    fillCache(renderer, names);
    // Nothing is bound yet, so the three filled slots are written.
    TextureSetUpdate first = renderer.updateTextureBindings();
    EXPECT_EQ(first.binds, (Binds{{1, names[1]}, {2, names[2]}, {3, names[3]}}))
        << "slot 0 holds nothing; a missing first texture falls back to the second";

    // Same generation, a tile copy in slot 1: only the copy is written.
    renderer.tileCopyBindings = {{names[7], 1}};
    EXPECT_EQ(renderer.updateTextureBindings().binds, (Binds{{1, names[7]}}));

    // Next generation, indices unchanged: the copy's slot goes back to the cache's texture.
    renderer.tileCopyBindings.clear();
    // The indices are unchanged, so slots 2 and 3 still match what is bound. Slot 1 differs
    // because of the borrowed slot and is the one put back.
    renderer.textureCacheGeneration = 6;
    EXPECT_EQ(renderer.updateTextureBindings().binds, (Binds{{1, names[1]}}));

    // Replacements switched on: every slot is bound again, slot 3 with its replacement.
    renderer.useReplacements = 1;
    EXPECT_EQ(renderer.updateTextureBindings().binds, (Binds{{1, names[1]}, {2, names[2]}, {3, names[9]}}));
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

class RendererSetup : public testing::LumoWorkerTest {
protected:
    // Reads count 32-bit words. Tests also use it for integer structs, whose bytes they copy out
    // of the result with memcpy.
    std::vector<float> readFloats(RenderBuffer* buffer, uint64_t count) {
        return testing::asVector<float>(readDeviceBuffer(buffer, count * 4));
    }
};

// Runs two frames on one renderer and looks at the layouts the textures end in. The dummies are
// made and moved in the first frame; the second has to find the ready flags set and leave them
// alone.
TEST_F(RendererSetup, DummiesAreMadeOnceAndMovedToTheirLayoutsOnTheFirstFrameOnly) {
    FramebufferRenderer renderer(device.get(), library.get());
    std::unique_ptr<RenderTexture> sampled =
        makeTexture(RenderTextureDimension::TEXTURE_2D, 4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    for (int frame = 0; frame < 2; frame++) {
        RenderWorkerExecution execution(worker.get());
        renderer.resetFramebuffers(worker.get(), false, 0.5f, RenderMultisampling());
        // Set after resetFramebuffers, because a reset starts the frame's lists anew, and before
        // recordSetup, which records these barriers.
        renderer.textureBarriers = {{sampled.get(), RenderTextureLayout::SHADER_READ}};
        renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
    }
    // The uploads have to be finished before the renderer's resources are looked at or destroyed.
    renderer.waitForUploaders();
    ASSERT_NE(renderer.colorDummy, nullptr);
    ASSERT_NE(renderer.depthDummy, nullptr);
    EXPECT_TRUE(renderer.colorDummyReady);
    EXPECT_TRUE(renderer.depthDummyReady);
    // The cast reaches the layout the Vulkan backend tracks per texture. Colour waits to be
    // written and depth to be read.
    EXPECT_EQ(static_cast<VulkanTexture*>(renderer.colorDummy.get())->textureLayout, RenderTextureLayout::COLOR_WRITE);
    EXPECT_EQ(static_cast<VulkanTexture*>(renderer.depthDummy.get())->textureLayout, RenderTextureLayout::DEPTH_READ);
    EXPECT_EQ(static_cast<VulkanTexture*>(sampled.get())->textureLayout, RenderTextureLayout::SHADER_READ);
    EXPECT_FLOAT_EQ(renderer.ditherNoiseStrength, 0.5f);

    RenderTexture* dummy = renderer.colorDummy.get();
    // Destroying the dummies also clears the ready flag; otherwise the new textures would be used
    // without the move to their layouts.
    renderer.destroyDummyTextures();
    EXPECT_FALSE(renderer.colorDummyReady);
    {
        RenderWorkerExecution execution(worker.get());
        // The next ordinary frame has to bring the dummies back without any extra call.
        renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
    }
    EXPECT_NE(renderer.colorDummy, nullptr) << "made again after the multisampling changed";
    (void)dummy;
}

// Uploads two frames of different content and reads the buffers back, so stale data from the first
// frame would show.
TEST_F(RendererSetup, RenderIndicesAndFrameConstantsReachTheGPU) {
    FramebufferRenderer renderer(device.get(), library.get());
    DrawData data;
    for (int frame = 0; frame < 2; frame++) {
        RenderWorkerExecution execution(worker.get());
        renderer.resetFramebuffers(worker.get(), true, 0.25f, RenderMultisampling());
        // Three records in the first frame and four in the second, so the later upload is also the
        // larger one.
        for (uint32_t i = 0; i < 3 + uint32_t(frame); i++) {
            // The highlight is 0 in the first frame and 0xFF0000FF in the second, which tells the
            // two uploads apart.
            renderer.instanceRenderIndices.push_back({i + 10, i * 6, i, 1, 0xFF0000FFu * uint32_t(frame)});
        }
        renderer.uploadBuffers(worker.get(), data);
        renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
        // Waiting inside the scope makes sure the uploaders have finished writing before the
        // recorded copies are run.
        renderer.waitForUploaders();
        // Counted after recordSetup, so the second frame uploads 1 while the counter itself ends
        // at 2.
        renderer.incrementFrameCount();
    }
    // A record is five 32-bit words, so four records take 4 x 5 words.
    const std::vector<float> words = readFloats(renderer.renderIndicesBuffer.defaultBuffer.get(), 4 * 5);
    std::vector<RenderIndices> got(4);
    std::memcpy(static_cast<void*>(got.data()), words.data(), 4 * sizeof(RenderIndices));
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(got[i].instanceIndex, i + 10) << i;
        EXPECT_EQ(got[i].faceIndicesStart, i * 6) << i;
        EXPECT_EQ(got[i].highlightColor, 0xFF0000FFu) << i << ": the second frame's";
    }
    // FrameParams is three words: the frame count, the ubershader view flag and the noise
    // strength.
    const std::vector<float> constants = readFloats(renderer.frameParamsBuffer.defaultBuffer.get(), 3);
    FrameParams params;
    std::memcpy(static_cast<void*>(&params), constants.data(), sizeof(params));
    EXPECT_EQ(params.frameCount, 1u) << "taken before the frame was counted";
    EXPECT_EQ(params.viewUbershaders, 1u);
    EXPECT_FLOAT_EQ(params.ditherNoiseStrength, 0.25f);
    EXPECT_EQ(renderer.frameCount, 2u);
}

// Checks how draws are given texture sets when the device has no descriptor indexing. A draw
// shares the set of the sampling draw before it when both use the same textures, and set 0 is kept
// for draws without tiles.
TEST_F(RendererSetup, DrawsThatFollowOneAnotherWithTheSameTexturesShareATextureSet) {
    if (device->getCapabilities().descriptorIndexing) GTEST_SKIP() << "the device keeps one shared array";
    std::unique_ptr<RenderTexture> a =
        makeTexture(RenderTextureDimension::TEXTURE_2D, 4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    std::unique_ptr<RenderTexture> b =
        makeTexture(RenderTextureDimension::TEXTURE_2D, 4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    std::unique_ptr<RenderTexture> tmem =
        makeTexture(RenderTextureDimension::TEXTURE_1D, 16, 1, RenderFormat::R8_UINT, 0);
    FramebufferRenderer renderer(device.get(), library.get());
    DrawData data;
    struct Draw {
        InstructionKind kind;
        uint32_t firstTile;
        uint32_t tileCount;
    };
    // Tiles 0-1 and 2-3 hold the same textures; tile 4 another.
    const Draw draws[] = {{InstructionKind::Indexed, 0, 2},   {InstructionKind::Rectangle, 2, 2},
                          {InstructionKind::Clear, 0, 0},     {InstructionKind::RawTriangles, 0, 0},
                          {InstructionKind::Rectangle, 4, 1}, {InstructionKind::Indexed, 0, 2}};
    for (int frame = 0; frame < 2; frame++) {
        RenderWorkerExecution execution(worker.get());
        renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        // Filled by hand in place of collectTextures, after the reset so that the frame starts
        // with exactly these five tiles.
        renderer.tileTextures = {{a.get(), tmem.get()},
                                 {b.get(), nullptr},
                                 {a.get(), tmem.get()},
                                 {b.get(), nullptr},
                                 {b.get(), tmem.get()}};
        for (const Draw& draw : draws) {
            // An instruction and its index record are added as a pair, because the tile range of
            // an instruction is looked up under the same index.
            renderer.instructions.emplace_back().kind = draw.kind;
            renderer.instanceRenderIndices.push_back({0, 0, draw.firstTile, draw.tileCount, 0});
        }
        renderer.uploadBuffers(worker.get(), data);
        renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
        renderer.waitForUploaders();
        // The rectangle on tiles 2-3 finds the textures of tiles 0-1 and shares set 1. The clear
        // and the raw triangles have no tiles and take 0. Tile 4 needs set 2. The last draw goes
        // back to the first textures but gets set 3, since just the set before it is compared.
        EXPECT_EQ(renderer.instructionTextureSets, (std::vector<uint32_t>{1, 1, 0, 0, 2, 3}))
            << "frame " << frame << ": set 0 holds the dummies for what samples nothing";
        // The count includes set 0, so sets 0 to 3 make four.
        EXPECT_EQ(renderer.drawTextureSetsUsed, 4u);
    }
    EXPECT_EQ(renderer.drawTextureSets.size(), 4u) << "the second frame reuses the first frame's sets";
    expectNoValidationMessages();
}

// Checks that repeated set-ups within a frame each take the vertices recorded since the last one,
// so no vertex is processed twice.
TEST_F(RendererSetup, ProcessPassTakesTheVerticesPastThoseAnEarlierSetupTook) {
    Workload workload;
    DrawData& data = workload.drawData;
    // One entry per vertex, so this stands for ten vertices.
    data.worldIndices.assign(10, 0);
    data.modifyPosUints = {1, 2, 3, 4, 5, 6};
    BufferUploader uploader(device.get());
    // The counts have to be current before the upload and the output buffers, which are sized from
    // them.
    data.updateCounts();
    data.uploadBuffers(worker.get(), &uploader);
    data.updateOutputBuffers(device.get(), 0);
    uploader.wait();
    RendererDescriptorSets rsp(device.get());
    // Puts the mark of processed vertices back to the start, as a new frame does; after that each
    // setup moves it forward.
    workload.resetFirstPassOffsets();
    rsp.setup(data, 0.25f, 0.75f);
    EXPECT_EQ(rsp.processParams.vertexStart, 0u);
    EXPECT_EQ(rsp.processParams.vertexCount, 10u);
    EXPECT_EQ(rsp.processParams.prevFrameWeight, 0.25f);
    EXPECT_EQ(rsp.processParams.curFrameWeight, 0.75f);
    EXPECT_EQ(rsp.modifyCount, 3u) << "two words per edit";
    // Ten vertices with two floats of texture coordinates each take 10 x 8 = 80 bytes.
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessTc].used, 80u);

    // Four more vertices recorded later in the frame: the next set-up takes only those.
    data.worldIndices.resize(14);
    rsp.setup(data, 0.0f, 1.0f);
    EXPECT_EQ(rsp.processParams.vertexStart, 10u);
    EXPECT_EQ(rsp.processParams.vertexCount, 4u);
    // With nothing recorded in between, the range is empty.
    rsp.setup(data, 0.0f, 1.0f);
    EXPECT_EQ(rsp.processParams.vertexCount, 0u) << "nothing left: no dispatch";
    // Positions are four floats, so 14 vertices use 14 x 16 bytes, and the empty set-up has not
    // changed that.
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::ProcessPos].used, 14u * 16u);
}

// Chooses counts around the group size of 64. With 65 edits a rounded-down group count would lose
// the last one, which is the edit the test reads.
TEST_F(RendererSetup, ModifyPassRunsOneGroupPerSixtyFourEdits) {
    struct Case {
        const char* name;
        uint32_t count;
    };
    const Case cases[] = {{"one edit", 1}, {"sixty-four edits, one group", 64}, {"sixty-five, two groups", 65}};
    for (const Case& c : cases) {
        // More vertices than the largest number of edits, so there is an untouched one to look at
        // behind the last.
        constexpr uint32_t kVertices = 80;
        // Edit i sets the depth of vertex i to i + 1.
        std::vector<uint32_t> edits;
        for (uint32_t i = 0; i < c.count; i++) {
            // The first word holds the vertex number above bit 0, and bit 0 is set for the depth.
            // The value follows in 16.16 fixed point, so vertex 64 gets 65 << 16, which is read
            // back as 65.
            edits.push_back((i << 1) | 1u);
            edits.push_back((i + 1) << 16);
        }
        std::unique_ptr<RenderBuffer> editBuffer =
            makeDeviceBuffer(edits.data(), edits.size() * 4, RenderBufferFlag::FORMATTED);
        std::unique_ptr<RenderBufferFormattedView> editView =
            editBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
        // Zeros make an edit that didn't land easy to see, as every edited depth is at least 1.
        const std::vector<float> zeros(kVertices * 4, 0.0f);
        OutputBuffer outputs[OutputBufferIndex::Count];
        outputs[0].buffer = makeDeviceBuffer(zeros.data(), zeros.size() * 4,
                                             RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        RendererDescriptorSets rsp(device.get());
        // The count and the set are filled directly, without setup, so the modify pass is tested
        // with no vertices to process.
        rsp.modifyCount = c.count;
        rsp.modifySet->get()->setBuffer(rsp.modifySet->srcModifyPos, editBuffer.get(), 0, nullptr, editView.get());
        // The stride of 16 bytes is one position of four floats.
        const RenderBufferStructuredView layout = {16, 0};
        rsp.modifySet->get()->setBuffer(rsp.modifySet->screenPos, outputs[0].buffer.get(), 0, &layout);

        FramebufferRenderer renderer(device.get(), library.get());
        {
            RenderWorkerExecution execution(worker.get());
            renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
            renderer.recordSetup(worker.get(), {}, &rsp, outputs);
        }
        const std::vector<float> pos = readFloats(outputs[0].buffer.get(), kVertices * 4);
        // Component 2 is the depth, and the last edited vertex is count - 1, whose value is count.
        EXPECT_EQ(pos[(c.count - 1) * 4 + 2], float(c.count)) << c.name << ": the last edit landed";
        EXPECT_EQ(pos[c.count * 4 + 2], 0.0f) << c.name << ": nothing past the count";
    }
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

class PairRecording : public testing::LumoWorkerTest {};

// Records two fills and one ordinary rectangle and reads the target back, once with a colour
// target and once with depth alone. The first fill covers the target and the second a part of it,
// so both forms of the clear are used.
TEST_F(PairRecording, FillRectanglesClearTheirPartOfTheTargets) {
    struct Case {
        const char* name;
        bool colorTarget;
    };
    const Case cases[] = {{"colour image", true}, {"depth-only pair", false}};
    for (const Case& c : cases) {
        RenderTargetManager targets;
        // Without a colour target the same draws have to clear the depth instead.
        RenderTarget* color =
            c.colorTarget ? targets.get({0x1000, 16, 2, uint32_t(RenderTargetUsage::Color)}) : nullptr;
        RenderTarget* depth = targets.get({0x2000, 16, 2, uint32_t(RenderTargetUsage::Depth)});
        if (color != nullptr) color->resize(worker.get(), 32, 16);
        depth->resize(worker.get(), 32, 16);
        RenderFramebufferCache cache(device.get());
        RenderFramebufferKey key;
        // The key leaves colour at its default for the depth-only pair, so it describes the
        // targets that are really passed.
        if (color != nullptr) key.color = {0x1000, 16, 2, 1};
        key.depth = {0x2000, 16, 2, 2};
        const RenderFramebufferCache::Entry& entry = cache.get(key, color, depth);

        // A 16 × 8 image at scale 2: a red (or far) fill of all of it, a green (or near) fill of
        // columns 4-12 and rows 2-6, and a triangle that has no pipeline yet.
        PairFixture fixture(16, 8);
        fixture.setup.nativeWidth = 16;
        fixture.setup.scale[0] = fixture.setup.scale[1] = 2.0f;
        fixture.setup.targetWidth = 32;
        fixture.setup.targetHeight = 16;
        // Equal aspects give a factor of 1, so the rectangles keep their width.
        fixture.setup.nativeAspect = fixture.setup.targetAspect = 2.0f;
        fixture.setup.hasColorTarget = c.colorTarget;
        // The setup keeps a pointer to the cache entry, so the cache must not be emptied before
        // the recording is done.
        fixture.setup.targets = &entry;
        fixture.setup.worker = worker.get();
        fixture.setup.misalignment = 1.0f;
        Projection& projection = fixture.addProjection(ProjectionType::Rectangle);
        DrawCall whole = PairFixture::draw(1, FixedPointRect(0, 0, 64, 32));
        whole.otherModeH = kFillCycle;
        // Red in 5551; as a depth word, 0xFFFC is the far plane.
        whole.fillColor = c.colorTarget ? 0xF801F801u : 0xFFFCFFFCu;
        // In quarter pixels 16-48 and 8-24 are columns 4-12 and rows 2-6; at scale 2 the clear
        // covers columns 8-24 and rows 4-12 of the target.
        DrawCall part = PairFixture::draw(2, FixedPointRect(16, 8, 48, 24));
        part.otherModeH = kFillCycle;
        // The half word 0x07C1 has the middle five bits and the lowest one set: green and opaque.
        // As a depth word, 0 is the near plane.
        part.fillColor = c.colorTarget ? 0x07C107C1u : 0u;
        PairFixture::add(projection, whole);
        PairFixture::add(projection, part);
        // Not a fill, so it needs a pipeline; the setup has no shader cache, and the recording has
        // to report it and go on.
        PairFixture::add(projection, PairFixture::draw(3));

        FramebufferRenderer renderer(device.get(), library.get());
        {
            RenderWorkerExecution execution(worker.get());
            renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
            // Preparation fills the pair records that recordSetup and recordFramebufferPair then
            // use, so it comes first.
            renderer.prepareFramebufferPairs(fixture.setup);
            renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
            renderer.waitForUploaders();
            renderer.recordFramebufferPair(worker.get(), 0);
        }
        EXPECT_TRUE(renderer.reportedMissingPipeline) << c.name;
        const PairRecord& record = renderer.pairRecords[0];
        ASSERT_NE(record.paramsBuffer, nullptr) << c.name;
        FramebufferParams params;
        std::memcpy(static_cast<void*>(&params), record.paramsBuffer->map(), sizeof(params));
        record.paramsBuffer->unmap();
        // The target of 32 × 16 divided by the scale 2.
        EXPECT_EQ(params.resolution[0], 16.0f) << c.name << ": the target in N64 pixels";
        EXPECT_EQ(params.resolution[1], 8.0f) << c.name;
        EXPECT_EQ(params.resolutionScale[0], 2.0f) << c.name;
        EXPECT_EQ(params.horizontalMisalignment, 1.0f) << c.name;
        // The depth is marked even in the colour case, where no draw wrote to it.
        EXPECT_TRUE(depth->needsResolve) << c.name;
        struct Probe {
            uint32_t x, y;
            bool inside;
        };
        // The points lie on both sides of the edges: (23, 11) is the last pixel inside, (24, 11)
        // is one column too far and (8, 12) one row too far.
        const Probe probes[] = {{0, 0, false}, {8, 4, true}, {23, 11, true}, {24, 11, false}, {8, 12, false}};
        if (c.colorTarget) {
            const std::vector<uint32_t> texels =
                testing::asVector<uint32_t>(readBackBytes(color->texture.get(), 32, 16, 4));
            for (const Probe& p : probes) {
                // The bytes are in RGBA order, so as a little-endian word green is 0xFF00FF00 and
                // red 0xFF0000FF.
                EXPECT_EQ(texels[p.y * 32 + p.x], p.inside ? 0xFF00FF00u : 0xFF0000FFu)
                    << c.name << " at " << p.x << ", " << p.y;
            }
        } else {
            const std::vector<float> depths =
                testing::asVector<float>(readBackBytes(depth->texture.get(), 32, 16, 4, true));
            for (const Probe& p : probes) {
                EXPECT_EQ(depths[p.y * 32 + p.x], p.inside ? 0.0f : 1.0f) << c.name << " at " << p.x << ", " << p.y;
            }
        }
        // The framebuffers go before the targets whose textures they refer to.
        cache.destroyAll();
        targets.destroyAll();
    }
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

class VertexTestZRecording : public testing::LumoWorkerTest {
protected:
    // Reads count words of 4 bytes each from a device buffer.
    std::vector<uint32_t> readWords(RenderBuffer* buffer, uint64_t count) {
        return testing::asVector<uint32_t>(readDeviceBuffer(buffer, count * 4));
    }
};

// Runs one vertex test on the GPU and reads the indices it wrote. Faces that stay hidden are not
// removed but get the test vertex for all three corners, which gives a triangle without area and
// keeps the index count the same.
TEST_F(VertexTestZRecording, PassesKeepOrCollapseTheFacesBehindTheDrawnDepth) {
    struct Case {
        const char* name;
        float z;
        std::vector<uint32_t> faces;
    };
    // The cleared depth is 1: a test vertex at 0.5 is in front, one at 1 is behind.
    const Case cases[] = {{"in front: the faces stay", 0.5f, {5, 6, 7}},
                          {"behind: collapsed onto the test vertex", 1.0f, {2, 2, 2}}};
    // The second case has a depth equal to the cleared one, so it also settles that a tie counts
    // as behind.
    for (const Case& c : cases) {
        RenderTargetManager targets;
        RenderTarget* color = targets.get({0x1000, 16, 2, uint32_t(RenderTargetUsage::Color)});
        RenderTarget* depth = targets.get({0x2000, 16, 2, uint32_t(RenderTargetUsage::Depth)});
        color->resize(worker.get(), 32, 16);
        depth->resize(worker.get(), 32, 16);
        {
            // The clear runs in an execution of its own, so the depth holds 1 before the tested
            // frame is recorded.
            RenderWorkerExecution execution(worker.get());
            depth->clearDepth(worker.get());
        }
        RenderFramebufferCache cache(device.get());
        RenderFramebufferKey key;
        key.color = {0x1000, 16, 2, 1};
        key.depth = {0x2000, 16, 2, 2};
        const RenderFramebufferCache::Entry& entry = cache.get(key, color, depth);

        // Vertex 2 at N64 pixel (8, 4); the draw's faces 5, 6, 7 follow the three of the pass's own.
        DrawData data;
        // Three vertices of four floats. Vertices 0 and 1 are fillers, so an offset error would
        // read another depth than the one under test.
        const std::vector<float> screen = {0, 0, 0, 1, 0, 0, 0, 1, 8.0f, 4.0f, c.z, 1.0f};
        const RenderBufferFlags storage = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
        data.outputBuffers[OutputBufferIndex::ProcessPos].buffer =
            makeDeviceBuffer(screen.data(), screen.size() * 4, storage);
        const std::vector<uint32_t> faces = {0, 1, 2, 5, 6, 7};
        // The face indices are placed straight into the pair the renderer reads them from, with
        // its size, since this test uploads no draw data of its own.
        data.bufferPairs[11].defaultBuffer = makeDeviceBuffer(faces.data(), faces.size() * 4, storage);
        data.bufferPairs[11].allocatedSize = faces.size() * 4;
        // The 99s match neither expected result, so a pass that never ran would be noticed.
        const std::vector<uint32_t> none(3, 99);
        data.outputBuffers[OutputBufferIndex::TestZFaceIndices].buffer =
            makeDeviceBuffer(none.data(), none.size() * 4, storage);
        // In bytes: three indices of four bytes.
        data.outputBuffers[OutputBufferIndex::TestZFaceIndices].capacity = 12;

        PairFixture fixture(16, 8);
        fixture.setup.nativeWidth = 16;
        fixture.setup.scale[0] = fixture.setup.scale[1] = 2.0f;
        fixture.setup.targetWidth = 32;
        fixture.setup.targetHeight = 16;
        fixture.setup.targets = &entry;
        fixture.setup.worker = worker.get();
        const uint32_t ti = fixture.addViewport(16.0f, 8.0f, int16_t(kNoOrigin));
        Projection& projection = fixture.addProjection(ProjectionType::Perspective, ti);
        DrawCall open = PairFixture::draw(1);
        open.testZMode = 1;
        // Names vertex 2 as the one to test, which is also the index that collapsed faces take.
        open.testZParam = 2;
        DrawCall drawn = PairFixture::draw(2);
        DrawCall close = PairFixture::draw(3);
        close.testZMode = 2;
        // The drawn call has to stand between the other two for its three indices to belong to the
        // pass.
        for (const DrawCall& call : {open, drawn, close}) PairFixture::add(projection, call);

        FramebufferRenderer renderer(device.get(), library.get());
        {
            RenderWorkerExecution execution(worker.get());
            renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
            renderer.prepareFramebufferPairs(fixture.setup);
            renderer.uploadBuffers(worker.get(), data);
            // The output buffers are handed over here; without them recordVertexTestZ would return
            // before its dispatch.
            renderer.recordSetup(worker.get(), {}, nullptr, data.outputBuffers);
            renderer.waitForUploaders();
            renderer.recordFramebufferPair(worker.get(), 0);
        }
        EXPECT_EQ(readWords(data.outputBuffers[OutputBufferIndex::TestZFaceIndices].buffer.get(), 3), c.faces)
            << c.name;
        cache.destroyAll();
        targets.destroyAll();
    }
}

}  // namespace
}  // namespace Lumo

namespace Lumo {
namespace {

class NoisePasses : public testing::FirstPictureTest {};

// A grey rectangle, noise-dithered, on a darker clear: 80 × 80 pixels at (40, 40).
uint32_t writeDitheredRectangle(testing::FakeRDRAM& ram) {
    // The list starts at the address that is returned, which is where the frame begins to read it.
    testing::ListWriter dl(ram, 0x4000);
    // Each mode has to stand before the rectangle it applies to. The fill reaches 319 and 239
    // because the lower right edge is inclusive in the fill cycle. The second rectangle is written
    // with its lower right corner first, 120 x 4 in quarter pixels, and then its upper left, 40 x
    // 4, which gives 80 × 80 pixels.
    dl.colorImage(0x80000, 320)
        .depthImage(0xA0000)
        .scissor(0, 0, 1280, 960)
        .otherMode(3u << 20, 0)
        .fillColor(0x52955295u)  // 5551 grey of 10 on each channel: 82 on 8 bits
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .otherMode(2u << 6, 0)          // one cycle, noise RGB dither
        .cmd(0xFA000000u, 0x808080FFu)  // primitive colour 128
        .cmd(0xFCFFFFFFu, 0xFFFDF6FBu)  // the primitive colour in both combiner cycles
        .cmd(0xE4000000u | (120 * 4) << 12 | (120 * 4), (40 * 4) << 12 | (40 * 4))
        .cmd(0xE1000000u, 0)
        .cmd(0xF1000000u, 0x04000400u)
        .fullSync()
        .end();
    return 0x4000;
}

// Renders the same list with three settings and compares statistics, because single noise values
// can't be foreseen. The pixels outside the rectangle have to keep the clear colour exactly, which
// shows that the noise is bound to the draw's own coverage.
TEST_F(NoisePasses, AddCentredNoiseOrTakeAwayFullNoiseOverTheRectangleOnly) {
    struct Row {
        const char* name;
        bool pass;
        bool variant;
        int lowest, highest;  // channel values inside the rectangle
        double mean;
    };
    // Full subtraction takes away 0 to 7, on average 3.5, so the mean falls from 128 to 124.5.
    // Addition and subtraction together stay within 4 on either side and leave the mean alone.
    const Row rows[] = {{"no passes: the colour as drawn", false, false, 128, 128, 128.0},
                        {"add and subtract: noise centred on the colour", true, false, 124, 132, 128.0},
                        {"subtract full: darker by up to seven", true, true, 121, 128, 124.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FirstPictureFrame::Settings settings;
        // The first setting turns the noise on, and the variant picks the single subtract pass
        // over the pair of passes.
        settings.ditherPass = row.pass;
        settings.ditherPassVariant = row.variant;
        settings.writeFrame = writeDitheredRectangle;
        const testing::FirstPictureRun run = renderFrame(settings);
        ASSERT_EQ(run.picture.width, 320u);
        // Both start at the far end of the range, so the first value inside replaces them.
        int lowest = 255, highest = 0;
        double sum = 0;
        uint32_t count = 0;
        std::set<int> values;
        uint32_t outsideChanged = 0;
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                // The right and bottom edges are exclusive, which gives 80 columns and 80 rows, or
                // 80 x 80 x 3 = 19200 channel values.
                const bool inside = x >= 40 && x < 120 && y >= 40 && y < 120;
                for (int c = 0; c < 3; c++) {
                    const int v = run.picture.rgba[(size_t(y) * 320 + x) * 4 + size_t(c)];
                    if (!inside) {
                        // 82 is the grey of the clear on 8 bits.
                        if (v != 82) outsideChanged++;
                        continue;
                    }
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                    sum += v;
                    count++;
                    values.insert(v);
                }
            }
        }
        EXPECT_EQ(outsideChanged, 0u);
        EXPECT_GE(lowest, row.lowest);
        EXPECT_LE(highest, row.highest);
        EXPECT_NEAR(sum / count, row.mean, 0.5);
        if (row.pass) {
            // A constant shift could satisfy the range and the mean, so the number of different
            // values is checked as well.
            EXPECT_GE(values.size(), 5u) << "the noise varies from pixel to pixel";
        }
    }
    expectNoValidationMessages();
}

TEST_F(NoisePasses, DrawsWithoutAPipelineAreSkippedAndReportedOnce) {
    // No raster shader cache: the pair's three rectangles have no pipeline to be drawn with.
    platform::testing::LogCapture log;
    // One renderer serves both frames, since the flag that holds back repeated warnings is a
    // member of it.
    FramebufferRenderer renderer(device.get(), library.get());
    RenderTargetManager targets;
    RenderTarget* color = targets.get({0x1000, 16, 2, uint32_t(RenderTargetUsage::Color)});
    RenderTarget* depth = targets.get({0x2000, 16, 2, uint32_t(RenderTargetUsage::Depth)});
    color->resize(worker.get(), 16, 8);
    depth->resize(worker.get(), 16, 8);
    RenderFramebufferCache cache(device.get());
    RenderFramebufferKey key;
    key.color = {0x1000, 16, 2, 1};
    key.depth = {0x2000, 16, 2, 2};
    const RenderFramebufferCache::Entry& entry = cache.get(key, color, depth);
    Workload workload;
    workload.fbPairs.resize(1);
    FramebufferPair& pair = workload.fbPairs[0];
    pair.colorSiz = 2;
    pair.scissorArea = FixedPointRect(0, 0, 64, 32);
    pair.projections.resize(1);
    pair.projectionCount = 1;
    Projection& projection = pair.projections[0];
    projection.type = ProjectionType::Rectangle;
    projection.scissorArea = pair.scissorArea;
    for (uint32_t i = 0; i < 3; i++) {
        DrawCall draw;
        draw.callIndex = i;
        // Rectangle and scissor cover the full 16 × 8 target; an empty scissor is not what makes
        // these draws disappear.
        draw.rect = draw.scissor = pair.scissorArea;
        draw.triangleCount = 2;
        projection.drawCalls.push_back(draw);
    }
    // The draws were added straight to the vector, so the count has to be set to match.
    projection.drawCallCount = 3;
    PairSetup setup;
    setup.worker = worker.get();
    setup.workload = &workload;
    setup.targets = &entry;
    setup.nativeWidth = 16;
    setup.targetWidth = 16;
    setup.targetHeight = 8;
    // The second frame shows that resetFramebuffers does not bring the warning back.
    for (int frame = 0; frame < 2; frame++) {
        RenderWorkerExecution execution(worker.get());
        renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        renderer.prepareFramebufferPairs(setup);
        renderer.uploadBuffers(worker.get(), workload.drawData);
        renderer.recordSetup(worker.get(), {}, nullptr, nullptr);
        renderer.waitForUploaders();
        renderer.recordFramebufferPair(worker.get(), 0);
    }
    size_t reports = 0;
    for (const std::string& message : log.messages(platform::log::Channel::Render)) {
        // Matches the words that recordFramebufferPair passes to skipDraw, so a change of the
        // message there has to be made here too.
        if (message.find("without a raster pipeline") != std::string::npos) reports++;
    }
    EXPECT_EQ(reports, 1u) << "six draws skipped over two frames, one report";
    cache.destroyAll();
    targets.destroyAll();
}

}  // namespace
}  // namespace Lumo
