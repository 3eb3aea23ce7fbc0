/*
 * Checks, without a device, the two steps that lead from a draw's mode words to a graphics
 * pipeline. One test feeds mode words and flags to `setFlags` and reads back the creation record;
 * the other fills a record by hand and passes it to `describePipeline`. As neither test chains the
 * two steps, a failure points at one of them. Both walk a table of cases and print the case's name
 * with each failed expectation.
 */
#include "lumo/raster_shader.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

using namespace tessera;

// These three are values of one two-bit field of `otherModeH`, not independent bits: OR-ing
// two-cycle and copy would give fill. A zero word therefore means one-cycle mode, as in the rows
// that pass 0.
constexpr uint32_t kTwoCycle = 1u << 20;
constexpr uint32_t kCopy = 2u << 20;
constexpr uint32_t kFill = 3u << 20;
constexpr uint32_t kZCompare = 1u << 4;
constexpr uint32_t kZUpdate = 1u << 5;
constexpr uint32_t kDecal = 3u << 10;
constexpr uint32_t kForceBlend = 1u << 14;

// Blender selectors: cycle 0 P, A, M, B at 30, 26, 22, 18; cycle 1 at 28, 24, 20, 16.
constexpr uint32_t cycle0(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    // Nothing is masked, so each selector must be 0 to 3 or it spills into a neighbouring field.
    // `cycle0(1, 0, 1, 0)` gives 0x40400000, and the same selectors through `cycle1` give
    // 0x10100000.
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr uint32_t cycle1(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}

TEST(RasterPipelineFlags, FollowTheCycleTypeDepthModesAndBlenderSelectors) {
    struct Case {
        const char* name;
        uint32_t otherModeL, otherModeH, flags;
        bool alphaBlend, culling, depthTest, depthWrite, coverageAdd;
    };
    // P and M select memory in both cycles, so the copy and fill rows show that the cycle type
    // overrides the blender selectors.
    const uint32_t readsMemory = cycle0(1, 0, 1, 0) | cycle1(1, 0, 1, 0);
    // The blending rows come in contrasts. With A = 3, P reading memory blends in one-cycle mode
    // without FORCE_BL and in cycle 1 of two, but not under FORCE_BL with B = 3, nor in cycle 0 of
    // two. The copy row also sets the culling flag and both depth bits, and expects all of them to
    // be ignored.
    const Case cases[] = {
        {"copy mode draws plainly but still adds coverage", readsMemory | kZCompare | kZUpdate | (1u << 8), kCopy,
         1u << 2, false, false, false, false, true},
        {"fill mode never blends; its depth flags stay", readsMemory | kZCompare | kZUpdate, kFill, 0, false, false,
         true, true, false},
        {"one cycle without FORCE_BL blends when P reads memory, whatever A", cycle0(1, 3, 0, 0), 0, 0, true, false,
         false, false, false},
        {"one cycle with FORCE_BL needs a weight for memory", cycle0(1, 3, 0, 3) | kForceBlend, 0, 0, false, false,
         false, false, false},
        {"one cycle with FORCE_BL: M reads memory with B", cycle0(0, 0, 1, 0) | kForceBlend, 0, 0, true, false, false,
         false, false},
        {"two cycles: cycle 1's P reads memory", cycle1(1, 3, 0, 0), kTwoCycle, 0, true, false, false, false, false},
        {"two cycles: cycle 0 judged with weights", cycle0(1, 3, 0, 0), kTwoCycle, 0, false, false, false, false,
         false},
        {"decal compares in the shader", kZCompare | kDecal, 0, 0, false, false, false, false, false},
        {"decal with updates keeps depth writes", kZCompare | kZUpdate | kDecal, 0, 0, false, false, false, true,
         false},
        {"culling from the flags", 0, 0, 1u << 2, false, true, false, false, false},
    };
    // Each case starts from a fresh record, so a field set by an earlier row cannot satisfy a
    // later one.
    for (const Case& c : cases) {
        RasterShader::PipelineCreation creation;
        RasterShader::setFlags({0, 0, c.otherModeL, c.otherModeH, c.flags}, creation);
        EXPECT_EQ(creation.alphaBlend, c.alphaBlend) << c.name;
        EXPECT_EQ(creation.culling, c.culling) << c.name;
        EXPECT_EQ(creation.depthTest, c.depthTest) << c.name;
        EXPECT_EQ(creation.depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(creation.coverageAdd, c.coverageAdd) << c.name;
    }
    RasterShader::PipelineCreation creation;
    RasterShader::setFlags({0, 0, 0, 0, (1u << 1) | (1u << 29)}, creation);
    EXPECT_TRUE(creation.depthClipDisabled);
    EXPECT_TRUE(creation.usesHDR);
}

TEST(RasterPipelineState, BlendingDepthAndTargetsFollowTheRecord) {
    struct Case {
        const char* name;
        bool alphaBlend, coverageAdd, depthTest, depthWrite;
        bool blendEnabled;
        RenderBlend srcBlend, dstBlend, dstBlendAlpha;
        bool depthEnabled;
        RenderComparisonFunction depthFunction;
    };
    // Depth must be enabled for a write even when nothing is compared, because a disabled depth
    // test also stops writes; hence ALWAYS in the third row. Coverage likewise needs blending
    // switched on without translucency: ONE and ZERO replace the colour while ONE and ONE add up
    // the alpha.
    const Case cases[] = {
        {"plain", false, false, false, false, false, RenderBlend::ONE, RenderBlend::ZERO, RenderBlend::ZERO, false,
         RenderComparisonFunction::ALWAYS},
        {"blends by the second output's alpha", true, false, true, false, true, RenderBlend::SRC1_ALPHA,
         RenderBlend::INV_SRC1_ALPHA, RenderBlend::ZERO, true, RenderComparisonFunction::LESS},
        {"coverage accumulates in alpha", false, true, false, true, true, RenderBlend::ONE, RenderBlend::ZERO,
         RenderBlend::ONE, true, RenderComparisonFunction::ALWAYS},
        {"both", true, true, false, false, true, RenderBlend::SRC1_ALPHA, RenderBlend::INV_SRC1_ALPHA, RenderBlend::ONE,
         false, RenderComparisonFunction::ALWAYS},
    };
    for (const Case& c : cases) {
        RasterShader::PipelineCreation creation;
        creation.alphaBlend = c.alphaBlend;
        creation.coverageAdd = c.coverageAdd;
        creation.depthTest = c.depthTest;
        creation.depthWrite = c.depthWrite;
        const RenderGraphicsPipelineDesc desc = RasterShader::describePipeline(creation);
        const RenderBlendDesc& blend = desc.renderTargetBlend[0];
        EXPECT_EQ(blend.blendEnabled, c.blendEnabled) << c.name;
        EXPECT_EQ(blend.srcBlend, c.srcBlend) << c.name;
        EXPECT_EQ(blend.dstBlend, c.dstBlend) << c.name;
        EXPECT_EQ(blend.srcBlendAlpha, RenderBlend::ONE) << c.name;
        EXPECT_EQ(blend.dstBlendAlpha, c.dstBlendAlpha) << c.name;
        EXPECT_EQ(blend.renderTargetWriteMask, 0xF) << c.name;
        EXPECT_EQ(desc.depthEnabled, c.depthEnabled) << c.name;
        EXPECT_EQ(desc.depthFunction, c.depthFunction) << c.name;
        EXPECT_EQ(desc.depthWriteEnabled, c.depthWrite) << c.name;
        EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R8G8B8A8_UNORM) << c.name;
        EXPECT_EQ(desc.depthTargetFormat, RenderFormat::D32_FLOAT) << c.name;
        EXPECT_EQ(desc.inputSlotsCount, 3u) << c.name;
        // Eight bytes are two floats, the texture coordinates, which have a slot of their own.
        EXPECT_EQ(desc.inputSlots[1].stride, 8u) << c.name;
        EXPECT_EQ(desc.inputElements[2].location, 2u) << c.name;
    }
    // These three fields stay at their defaults in the table above. Depth clipping is stored
    // inverted: disabled in the record becomes a false `depthClipEnabled` in the description.
    RasterShader::PipelineCreation hdr;
    hdr.usesHDR = true;
    hdr.culling = true;
    hdr.depthClipDisabled = true;
    const RenderGraphicsPipelineDesc desc = RasterShader::describePipeline(hdr);
    EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(desc.cullMode, RenderCullMode::FRONT);
    EXPECT_FALSE(desc.depthClipEnabled);
}

}  // namespace
}  // namespace Lumo
