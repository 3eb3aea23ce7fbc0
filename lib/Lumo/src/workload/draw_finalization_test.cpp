/*
 * Checks how combiner and blender words are decoded and how finalization turns draws and tiles
 * into shader flags, index starts and warnings. Most tests are tables: helpers build register
 * words or a small workload, the code runs once per row, and the row's name labels a failure.
 * Flags are compared through masks, so a row states only the bits it is about. Workloads are built
 * afresh for each run, because finalization changes them in place and appends to their lists.
 */
#include "lumo/workload/draw_finalization.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "lumo/shaders/combiner_inputs.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Combine words with every selector at a neutral value (colour 15/15/31/7, alpha 7), then one field set.
struct Combine {
    uint32_t w0 = 0xF << 20 | 0x1F << 15 | 7 << 12 | 7 << 9 | 0xF << 5 | 0x1F;
    uint32_t w1 = 0xFu << 28 | 0xF << 24 | 7 << 21 | 7 << 18 | 7 << 15 | 7 << 12 | 7 << 9 | 7 << 6 | 7 << 3 | 7;
    // Changes one field and leaves the others neutral, so a decoded value can be traced to that
    // field. set(true, 20, 4, 3) turns the F in bits 20 to 23 of w0 into 3. width has to stay
    // below 32 for the mask to be valid.
    Combine& set(bool first, uint32_t shift, uint32_t width, uint32_t value) {
        uint32_t& w = first ? w0 : w1;
        const uint32_t mask = ((1u << width) - 1) << shift;
        // Masking the shifted value keeps an oversized one from spilling into the neighbouring
        // field.
        w = (w & ~mask) | (value << shift & mask);
        return *this;
    }
};

TEST(CombinerInputs, DecodeEachSelectorIntoTheUnifiedNumbering) {
    struct Case {
        const char* name;
        bool alpha;
        bool firstWord;
        // raw is the code placed in the word and expected the number it decodes to. Slots 0 to 3
        // stand for a, b, c and d.
        uint32_t shift, width, raw, slot;
        bool second;
        uint32_t expected;
    };
    // The same raw code differs by slot: 6 decodes to 19 in colour a, 6 in b and 7 in c. For alpha
    // a and c the second cycle sits in the other word than the first, and a slot past d gives
    // ZERO.
    const Case cases[] = {
        {"colour a 3 stays", false, true, 20, 4, 3, 0, false, 3},
        {"colour a 6 is ONE", false, true, 20, 4, 6, 0, false, 19},
        {"colour a 7 is NOISE", false, true, 20, 4, 7, 0, false, 16},
        {"colour a 8 is ZERO", false, true, 20, 4, 8, 0, false, 20},
        {"colour a, second cycle", false, true, 5, 4, 6, 0, true, 19},
        {"colour b 6 is CENTER", false, false, 28, 4, 6, 1, false, 6},
        {"colour b 7 is K4", false, false, 28, 4, 7, 1, false, 17},
        {"colour c 6 is SCALE", false, true, 15, 5, 6, 2, false, 7},
        {"colour c 8 is TEXEL0_ALPHA", false, true, 15, 5, 8, 2, false, 9},
        {"colour c 15 is K5", false, true, 15, 5, 15, 2, false, 18},
        {"colour c 16 is ZERO", false, true, 15, 5, 16, 2, false, 20},
        {"colour c, second cycle", false, true, 0, 5, 14, 2, true, 15},
        {"colour d 6 is ONE", false, false, 15, 3, 6, 3, false, 19},
        {"colour d 7 is ZERO", false, false, 15, 3, 7, 3, false, 20},
        {"colour d, second cycle", false, false, 6, 3, 4, 3, true, 4},
        {"alpha a 6 is ONE", true, true, 12, 3, 6, 0, false, 8},
        {"alpha a, second cycle in the second word", true, false, 21, 3, 1, 0, true, 1},
        {"alpha b 7 is ZERO", true, false, 12, 3, 7, 1, false, 9},
        {"alpha c 0 is LOD_FRACTION", true, true, 9, 3, 0, 2, false, 6},
        {"alpha c 6 is PRIM_LOD_FRAC", true, true, 9, 3, 6, 2, false, 7},
        {"alpha c, second cycle in the second word", true, false, 18, 3, 6, 2, true, 7},
        {"alpha d 6 is ONE", true, false, 9, 3, 6, 3, false, 8},
        {"alpha d, second cycle", true, false, 0, 3, 2, 3, true, 2},
        {"colour slot past d", false, true, 20, 4, 1, 4, false, 20},
        {"alpha slot past d", true, true, 12, 3, 1, 4, false, 9},
    };
    for (const Case& c : cases) {
        const Combine words = Combine().set(c.firstWord, c.shift, c.width, c.raw);
        // Colour and alpha have separate numberings, with ONE as 19 in the first and 8 in the
        // second, so the row has to pick its decoder.
        const uint32_t got = c.alpha ? decodeAlphaInput(words.w0, words.w1, c.slot, c.second)
                                     : decodeColorInput(words.w0, words.w1, c.slot, c.second);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CombinerInputs, TexelUseFollowsTheCycleType) {
    // The high other-mode word forms the upper half of the 64 bits, which moves the cycle type
    // from bit 20 to bit 52.
    const uint64_t oneCycle = 0, twoCycle = uint64_t{1} << 52, copy = uint64_t{2} << 52, fill = uint64_t{3} << 52;
    // TEXEL1 as colour a of the second cycle only: there it means texel 0.
    const Combine secondTexel1 = Combine().set(true, 5, 4, 2);
    const Combine firstTexel0 = Combine().set(true, 20, 4, 1);
    struct Case {
        const char* name;
        Combine words;
        uint64_t otherMode;
        uint32_t texel;
        bool exact;
        bool expected;
    };
    // Copy reads texel 0 even with a neutral combiner, and fill reads nothing even with TEXEL0
    // selected, so the cycle type takes precedence over the selectors.
    const Case cases[] = {
        {"two-cycle, TEXEL1 in the second cycle reads texel 0", secondTexel1, twoCycle, 0, false, true},
        {"two-cycle, ... and not texel 1", secondTexel1, twoCycle, 1, false, false},
        {"two-cycle, TEXEL0 in the first cycle", firstTexel0, twoCycle, 0, false, true},
        {"one-cycle, exact: only the second cycle counts", firstTexel0, oneCycle, 0, true, false},
        {"one-cycle, loose: texel 1 never", secondTexel1, oneCycle, 1, false, false},
        {"one-cycle, loose: TEXEL1 code in the second cycle means texel 0", secondTexel1, oneCycle, 0, false, true},
        {"copy reads texel 0", Combine(), copy, 0, false, true},
        {"copy never texel 1", Combine(), copy, 1, false, false},
        {"fill reads nothing", firstTexel0, fill, 0, false, false},
        {"neutral combiner reads nothing", Combine(), twoCycle, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combinerUsesTexel(c.words.w0, c.words.w1, c.otherMode, c.texel, c.exact), c.expected) << c.name;
}

// Other-mode low word: cycle 0 (P, A, M, B) and cycle 1, force blend.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1,
                 bool force) {
    // The layout is the one analyzeBlender takes apart. Arguments have to be 0 to 3, as a larger
    // one would run into another field. For p and m a 1 selects the framebuffer colour, and for a
    // and b a 3 is weight zero.
    return p0 << 30 | a0 << 26 | m0 << 22 | b0 << 18 | p1 << 28 | a1 << 24 | m1 << 20 | b1 << 16 |
           (force ? 1u << 14 : 0u);
}

TEST(BlenderAnalysis, ClassifiesTheBlenderOfEachCycleType) {
    const uint32_t one = 0, two = 1u << 20, copy = 2u << 20;
    struct Case {
        const char* name;
        uint32_t L, H;
        uint32_t computed;
        bool simple;
        uint32_t approximation;
    };
    // In the fog row the first cycle reads memory without passing through, so it is not simple.
    // Its p of 3 rules out approximation 1, while m of 1 and b of 0 in both cycles fit
    // approximation 2. The row with nothing to approximate has a second m of 0 and fits neither.
    const Case cases[] = {
        {"one-cycle without force blend computes nothing", blender(1, 0, 1, 2, 1, 0, 1, 2, false), one, 0, true, 0},
        {"copy computes nothing", blender(1, 0, 1, 2, 0, 0, 0, 0, true), copy, 0, true, 0},
        {"one-cycle alpha blend with memory", blender(0, 0, 1, 0, 0, 0, 0, 0, true), one, 1, true, 0},
        {"one-cycle memory times an odd weight", blender(1, 0, 0, 2, 0, 0, 0, 0, true), one, 1, false, 0},
        {"one-cycle weight zero passes through", blender(1, 3, 1, 2, 0, 0, 0, 0, true), one, 1, true, 0},
        {"two-cycle pixel over memory in both", blender(0, 0, 1, 0, 0, 0, 1, 0, false), two, 1, true, 0},
        {"two-cycle forced, pixel over memory in both", blender(0, 0, 1, 0, 0, 0, 1, 0, true), two, 2, false, 1},
        {"two-cycle forced, fog then memory", blender(3, 0, 1, 0, 0, 1, 1, 0, true), two, 2, false, 2},
        {"two-cycle forced, nothing to approximate", blender(1, 0, 1, 2, 1, 0, 0, 2, true), two, 2, false, 0},
        {"two-cycle forced, memory-free first cycle", blender(0, 0, 2, 0, 0, 0, 0, 0, true), two, 2, true, 0},
    };
    for (const Case& c : cases) {
        const BlenderAnalysis a = analyzeBlender(c.L, c.H);
        EXPECT_EQ(a.cyclesComputed, c.computed) << c.name;
        EXPECT_EQ(a.simpleEmulation, c.simple) << c.name;
        EXPECT_EQ(a.approximation, c.approximation) << c.name;
    }
}

// A workload with one pair, one projection of the given type and the given draws.
struct OneProjection {
    Workload workload;
    // The pair has to exist before its projection, and the projection before its draws.
    // Finalization writes into the workload, so results are read through draw() and not from the
    // vector passed in.
    explicit OneProjection(ProjectionType type, const std::vector<DrawCall>& draws) {
        workload.begin(0);
        workload.addFramebufferPair(0x80000, 0, 2, 320, 0);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.addProjection(0, type);
        for (const DrawCall& d : draws) pair.addDrawCall(d);
    }
    const DrawCall& draw(uint32_t i) const { return workload.fbPairs[0].projections[0].drawCalls[i]; }
};

TEST(DrawFinalization, RenderFlagsOfTheDraw) {
    // rdpWord carries the per-draw options: bit 0 asks for upscaling, and bits 1 and 2 hold the
    // filter.
    const auto rect = [](int16_t dsdx, int16_t dtdy, uint32_t rdpWord) {
        DrawCall d;
        d.triangleCount = 2;
        d.rectDsdx = dsdx;
        d.rectDtdy = dtdy;
        d.rdpWord = rdpWord;
        return d;
    };
    DrawCall culled;
    culled.triangleCount = 1;
    culled.geometryMode = 0x3000 | 0x200;
    culled.cullMask = 0x3000;
    culled.shadeSmoothMask = 0x200;
    culled.noN = 1;
    // flat keeps both masks but clears the mode bits, so a SmoothShading flag on it can come only
    // from the projection type.
    DrawCall flat = culled;
    flat.geometryMode = 0;
    flat.noN = 0;
    struct Case {
        const char* name;
        ProjectionType type;
        DrawCall draw;
        FinalizationSettings settings;
        uint32_t mask;
        uint32_t expected;
    };
    // With all four flags in the mask, a row also proves that those it does not list are off.
    const uint32_t geometry = DrawFlag::Rectangle | DrawFlag::NoNearClip | DrawFlag::Culling | DrawFlag::SmoothShading;
    FinalizationSettings scaledOnly;
    FinalizationSettings all;
    all.upscale2D = Upscale2D::All;
    FinalizationSettings none;
    none.upscale2D = Upscale2D::None;
    FinalizationSettings hdr;
    hdr.usesHDR = true;
    hdr.msaaLog2 = 2;
    hdr.threePointFiltering = false;
    // An rdpWord of 4 gives a filter of (4 >> 1) & 3 = 2, which forces bilinear. The HDR row masks
    // both MSAA bits, so 2 has to match exactly and not just in one bit. flat in a Triangle
    // projection gains near-clip and smooth flags that its own fields do not ask for.
    const Case cases[] = {
        {"unscaled rectangle, scaled only: no upscale", ProjectionType::Rectangle, rect(1024, 1024, 0), scaledOnly,
         DrawFlag::Upscale2D, 0},
        {"unscaled rectangle with extended bit 0", ProjectionType::Rectangle, rect(1024, 1024, 1), scaledOnly,
         DrawFlag::Upscale2D, DrawFlag::Upscale2D},
        {"scaled rectangle, scaled only", ProjectionType::Rectangle, rect(512, 1024, 0), scaledOnly,
         DrawFlag::Upscale2D, DrawFlag::Upscale2D},
        {"scaled rectangle, upscale none", ProjectionType::Rectangle, rect(512, 1024, 0), none, DrawFlag::Upscale2D, 0},
        {"unscaled rectangle, upscale all", ProjectionType::Rectangle, rect(1024, 1024, 0), all, DrawFlag::Upscale2D,
         DrawFlag::Upscale2D},
        {"3D draws always upscale", ProjectionType::Perspective, flat, none, DrawFlag::Upscale2D, DrawFlag::Upscale2D},
        {"rectangle: no near clip, smooth, no culling", ProjectionType::Rectangle, rect(1024, 1024, 0), scaledOnly,
         geometry, DrawFlag::Rectangle | DrawFlag::NoNearClip | DrawFlag::SmoothShading},
        {"raw triangles: no near clip, smooth", ProjectionType::Triangle, flat, scaledOnly, geometry,
         DrawFlag::NoNearClip | DrawFlag::SmoothShading},
        {"3D draw culled, smooth, without near clipping", ProjectionType::Perspective, culled, scaledOnly, geometry,
         DrawFlag::NoNearClip | DrawFlag::Culling | DrawFlag::SmoothShading},
        {"3D draw flat", ProjectionType::Orthographic, flat, scaledOnly, geometry, 0},
        {"extended filter 2 forces bilinear", ProjectionType::Rectangle, rect(1024, 1024, 4), scaledOnly,
         DrawFlag::BilinearOnly, DrawFlag::BilinearOnly},
        {"HDR, 4x MSAA, no three-point filtering", ProjectionType::Perspective, flat, hdr,
         DrawFlag::UsesHDR | 3u << DrawFlag::MSAALog2Shift | DrawFlag::BilinearOnly,
         DrawFlag::UsesHDR | 2u << DrawFlag::MSAALog2Shift | DrawFlag::BilinearOnly},
    };
    for (const Case& c : cases) {
        OneProjection one(c.type, {c.draw});
        finalizeDrawCalls(one.workload, c.settings, nullptr);
        EXPECT_EQ(one.draw(0).shaderDescription.flags & c.mask, c.expected) << c.name;
        ASSERT_EQ(one.workload.drawData.renderParams.size(), 1u) << c.name;
        // The stored entry has to carry the finished flags, so it is compared with the draw's own
        // description.
        EXPECT_EQ(one.workload.drawData.renderParams[0], one.draw(0).shaderDescription) << c.name;
        EXPECT_EQ(one.workload.drawData.rdpParams.size(), 1u) << c.name;
    }
}

TEST(DrawFinalization, TilesGiveTheirWrapModesOrDynamicTiles) {
    struct Case {
        const char* name;
        bool lod;
        // Tile 0 always has cms 2 here, so a 2 makes the tiles equal and a 1 makes them differ.
        uint32_t cms1;
        uint32_t expectedDynamic;
        uint32_t expectedTile1Cms;
    };
    const Case cases[] = {
        {"two tiles without LOD keep their own modes", false, 1, 0, 1},
        {"LOD with equal tiles takes tile 1 from tile 0", true, 2, 0, 2},
        {"LOD with different tiles", true, 1, DrawFlag::DynamicTiles, 0},
    };
    for (const Case& c : cases) {
        DrawCall d;
        d.triangleCount = 1;
        d.otherModeH = c.lod ? 1u << 16 : 0;
        d.tileIndex = 0;
        d.tileCount = 2;
        OneProjection one(ProjectionType::Perspective, {d});
        DrawData& data = one.workload.drawData;
        // finalizeDrawCalls ignores tiles unless their range fits both arrays, so both are sized
        // before the call.
        data.rdpTiles.resize(2);
        data.callTiles.resize(2);
        data.rdpTiles[0].cms = 2;
        data.rdpTiles[0].nativeSampler = 5;
        data.rdpTiles[1].cms = c.cms1;
        // The samplers differ in all rows, even in the one with equal tiles, which shows that a
        // different sampler does not make tiles dynamic.
        data.rdpTiles[1].nativeSampler = 7;
        finalizeDrawCalls(one.workload, {}, nullptr);
        const uint32_t flags = one.draw(0).shaderDescription.flags;
        EXPECT_EQ(flags & DrawFlag::DynamicTiles, c.expectedDynamic) << c.name;
        EXPECT_EQ(flags >> DrawFlag::Tile1CmsShift & 3, c.expectedTile1Cms) << c.name;
        if (c.expectedDynamic == 0) {
            EXPECT_EQ(flags >> DrawFlag::Tile0CmsShift & 3, 2u) << c.name;
            EXPECT_EQ(flags >> DrawFlag::Tile0SamplerShift & 15, 5u) << c.name;
        }
    }
}

TEST(DrawFinalization, FillDrawsNeverReachTheShaderCacheAndOddBlendersWarn) {
    // Keeps the descriptions in order of arrival, with the flags they had when submitted.
    struct Shaders : RasterShaderSubmitter {
        std::vector<ShaderDescription> seen;
        void submit(const ShaderDescription& d) override { seen.push_back(d); }
    } shaders;
    DrawCall fill;
    fill.triangleCount = 2;
    fill.otherModeH = 3u << 20;
    DrawCall odd;
    odd.triangleCount = 1;
    // p selects the framebuffer and b is not 1 - A, so the single forced cycle may overflow with a
    // framebuffer read. One-cycle mode has no approximation, which makes this the draw that warns.
    odd.otherModeL = blender(1, 0, 0, 2, 0, 0, 0, 0, true);
    DrawCall approximated;
    approximated.triangleCount = 1;
    approximated.otherModeH = 1u << 20;
    // m is 1 in both cycles and the other selectors are 0, which gives approximation 1 and
    // therefore no warning.
    approximated.otherModeL = blender(0, 0, 1, 0, 0, 0, 1, 0, true);
    OneProjection one(ProjectionType::Perspective, {fill, odd, approximated});
    FinalizationSettings developer;
    developer.developerMode = true;
    finalizeDrawCalls(one.workload, developer, &shaders);
    // The fill draw is left out of the three, so seen[0] is odd and seen[1] is approximated.
    ASSERT_EQ(shaders.seen.size(), 2u);
    EXPECT_EQ(shaders.seen[0].otherModeL, odd.otherModeL);
    EXPECT_EQ(shaders.seen[1].flags >> DrawFlag::BlenderApproximationShift & 3, 1u);
    ASSERT_EQ(one.workload.warnings.size(), 1u);
    const Warning& w = one.workload.warnings[0];
    EXPECT_EQ(w.type, 2u);
    // The draw index counts the fill draw too, so odd is 1 although it was submitted first.
    EXPECT_EQ(w.indices[2], 1u);
    EXPECT_EQ(w.message,
              "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might "
              "not be intentional.");
    // Face indices run on across the projection's draws.
    EXPECT_EQ(one.draw(1).faceIndicesStart, 6u);
    // The fill draw's 2 triangles take 6 indices and the single triangle of odd takes 3 more.
    EXPECT_EQ(one.draw(2).faceIndicesStart, 9u);
}

TEST(TileFinalization, SampledExtentDecidesOverflowAndTileCopies) {
    struct Case {
        const char* name;
        uint8_t fmt, siz;
        uint16_t line;
        int32_t maxS, maxT;
        uint8_t copy;
        uint16_t copyW, copyH;
        uint8_t expectOverflow, expectCopy;
    };
    const Case cases[] = {
        {"32-bit RGBA 64 x 32 with line 16 overflows half of TMEM", 0, 3, 16, 64, 32, 0, 0, 0, 1, 0},
        {"16-bit IA 64 x 32 with line 16 fills TMEM exactly", 3, 2, 16, 64, 32, 0, 0, 0, 0, 0},
        {"a copy that covers the sampled area", 0, 2, 16, 64, 32, 1, 64, 32, 0, 1},
        {"a copy that is too small falls back to TMEM, which overflows", 0, 2, 17, 64, 32, 1, 63, 32, 1, 0},
    };
    for (const Case& c : cases) {
        Workload w;
        w.begin(0);
        DrawCallTile t;
        t.valid = 1;
        t.tile.fmt = c.fmt;
        t.tile.siz = c.siz;
        t.tile.line = c.line;
        t.tile.masks = t.tile.maskt = 0;
        t.tile.lrs = 4095 * 4;  // clamped far away: the draws' texels decide
        t.tile.lrt = 4095 * 4;
        // A size above 4096 makes finalizeTiles count the bytes. With a smaller one rawTMEM would
        // stay 1 in the second row, which expects 0.
        t.sampleWidth = t.sampleHeight = 0xFFFF;
        t.minTexcoord[0] = t.minTexcoord[1] = 0;
        t.maxTexcoord[0] = c.maxS;
        t.maxTexcoord[1] = c.maxT;
        // Starting as raw lets both outcomes show: a covering copy or a fitting byte count clears
        // it, and an overflow leaves it set.
        t.rawTMEM = 1;
        t.usesTileCopy = c.copy;
        t.tileCopyWidth = c.copyW;
        t.tileCopyHeight = c.copyH;
        w.drawData.callTiles.push_back(t);
        finalizeTiles(w, false);
        EXPECT_EQ(w.drawData.callTiles[0].rawTMEM, c.expectOverflow) << c.name;
        EXPECT_EQ(w.drawData.callTiles[0].usesTileCopy, c.expectCopy) << c.name;
    }
}

TEST(TileFinalization, AClampedTileWithReversedCoordinatesWarnsOnceInDeveloperMode) {
    // The same tile runs in both modes, so the setting alone explains why one run stays silent.
    for (const bool developer : {false, true}) {
        Workload w;
        w.begin(0);
        DrawCallTile t;
        t.valid = 1;
        t.tile.cms = 2;
        // With nonzero masks the clamp bit alone decides whether a direction is checked. It is set
        // horizontally, where 20 lies left of 40, and the vertical check has to stay silent for
        // the count of one to hold.
        t.tile.masks = 4;
        t.tile.maskt = 4;
        t.tile.uls = 40;
        t.tile.lrs = 20;
        w.drawData.callTiles.push_back(t);
        finalizeTiles(w, developer);
        ASSERT_EQ(w.warnings.size(), developer ? 1u : 0u);
        if (developer) {
            EXPECT_EQ(w.warnings[0].type, 1u);
            EXPECT_EQ(w.warnings[0].message,
                      "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than "
                      "the right coordinate. Only one column of pixels can be used.");
        }
    }
}

}  // namespace
}  // namespace Lumo
