/*
 * Checks how a ShaderDescription turns into pipeline settings, generated HLSL, compiler arguments
 * and source slots, without creating a device. Raw mode words go through RasterShader::setFlags
 * into a PipelineCreation, and a separate test hands hand-filled records to describePipeline, so a
 * failure points to one of the two steps. The text tests compare whole strings or fragments, which
 * makes spaces and doubled semicolons part of what is fixed. The tests share constants but no
 * mutable state, so their order doesn't matter.
 */
#include "lumo/shaders/raster_shader.hpp"

#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/shaders/shader_compiler.hpp"

namespace Lumo {
namespace {

using namespace tessera;

// The cycle type is a two-bit number at bits 20 and 21 of otherModeH, not a set of flags: kFill
// has the same bits as kTwoCycle | kCopy, so code that looks for one type must compare both bits.
// One cycle is the value 0, which is why the one-cycle cases below pass 0.
constexpr uint32_t kTwoCycle = 1u << 20;
constexpr uint32_t kCopy = 2u << 20;
constexpr uint32_t kFill = 3u << 20;
// These four belong to otherModeL. They stay below bit 16, the lowest selector bit, so they can be
// ORed with cycle0 and cycle1 results.
constexpr uint32_t kZCompare = 1u << 4;
constexpr uint32_t kZUpdate = 1u << 5;
constexpr uint32_t kDecal = 3u << 10;
constexpr uint32_t kForceBlend = 1u << 14;

// Blender selectors: cycle 0 P, A, M, B at 30, 26, 22, 18; cycle 1 at 28, 24, 20, 16.
constexpr uint32_t cycle0(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    // Selectors must be 0 to 3, since nothing masks them: an A of 4 would land on bit 28, inside
    // cycle 1's P. For example, cycle0(1, 3, 0, 3) gives 0x4C0C0000.
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr uint32_t cycle1(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    // Each field lies two bits below its cycle 0 partner, so the results of both functions combine
    // without overlap. For example, cycle1(1, 3, 0, 0) gives 0x13000000.
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}

// The cases differ in few bits at a time, so that each pins one rule: which cycle's selectors
// decide blending, whether the weights count, and what the copy and fill modes override.
TEST(RasterPipelineFlags, FollowTheCycleTypeDepthModesAndBlenderSelectors) {
    struct Case {
        const char* name;
        uint32_t otherModeL, otherModeH, flags;
        bool alphaBlend, culling, depthTest, depthWrite, coverageAdd;
    };
    // P and M select memory in both cycles, giving 0x50500000. The copy and fill cases use it to
    // show that the cycle type wins over selectors that ask for blending.
    const uint32_t readsMemory = cycle0(1, 0, 1, 0) | cycle1(1, 0, 1, 0);
    // Read the cases in pairs. The selectors cycle0(1, 3, 0, 0) blend in one-cycle mode but not in
    // two-cycle mode, where cycle 0 has to give memory a weight. Flag bit 2 turns culling on in
    // the last case, yet copy mode ignores it in the first. Decal removes the depth test but
    // leaves depth writes to kZUpdate.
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
    for (const Case& c : cases) {
        // A new record for each case keeps a value set by an earlier one from hiding a field that
        // setFlags failed to write.
        RasterShader::PipelineCreation creation;
        // The two leading zeros are the combiner words, which play no part in these expectations.
        RasterShader::setFlags({0, 0, c.otherModeL, c.otherModeH, c.flags}, creation);
        EXPECT_EQ(creation.alphaBlend, c.alphaBlend) << c.name;
        EXPECT_EQ(creation.culling, c.culling) << c.name;
        EXPECT_EQ(creation.depthTest, c.depthTest) << c.name;
        EXPECT_EQ(creation.depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(creation.coverageAdd, c.coverageAdd) << c.name;
    }
    // Bits 1 and 29 of the flags are checked apart from the table because its Case has no columns
    // for these two fields.
    RasterShader::PipelineCreation creation;
    RasterShader::setFlags({0, 0, 0, 0, (1u << 1) | (1u << 29)}, creation);
    EXPECT_TRUE(creation.depthClipDisabled);
    EXPECT_TRUE(creation.usesHDR);
}

// Fills the record by hand instead of through setFlags, so the expectations hold for combinations
// whatever mode words would lead to them.
TEST(RasterPipelineState, BlendingDepthAndTargetsFollowTheRecord) {
    struct Case {
        const char* name;
        bool alphaBlend, coverageAdd, depthTest, depthWrite;
        bool blendEnabled;
        RenderBlend srcBlend, dstBlend, dstBlendAlpha;
        bool depthEnabled;
        RenderComparisonFunction depthFunction;
    };
    // Blending is enabled by alphaBlend or coverageAdd, but they steer different factors:
    // alphaBlend picks the colour factors and coverageAdd the destination alpha. Depth is likewise
    // enabled by a test or a write. A write without a test, as in the coverage case, needs depth
    // enabled with ALWAYS so that every fragment passes and is stored.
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
        // The device, layout and shaders aren't filled in here; the description is examined but
        // never used to create a pipeline.
        const RenderGraphicsPipelineDesc desc = RasterShader::describePipeline(creation);
        const RenderBlendDesc& blend = desc.renderTargetBlend[0];
        EXPECT_EQ(blend.blendEnabled, c.blendEnabled) << c.name;
        EXPECT_EQ(blend.srcBlend, c.srcBlend) << c.name;
        EXPECT_EQ(blend.dstBlend, c.dstBlend) << c.name;
        // The source alpha factor stays ONE in all four cases, so with coverageAdd the target's
        // alpha becomes old plus new, and without it the new alpha replaces the old.
        EXPECT_EQ(blend.srcBlendAlpha, RenderBlend::ONE) << c.name;
        EXPECT_EQ(blend.dstBlendAlpha, c.dstBlendAlpha) << c.name;
        EXPECT_EQ(blend.renderTargetWriteMask, 0xF) << c.name;
        EXPECT_EQ(desc.depthEnabled, c.depthEnabled) << c.name;
        EXPECT_EQ(desc.depthFunction, c.depthFunction) << c.name;
        EXPECT_EQ(desc.depthWriteEnabled, c.depthWrite) << c.name;
        EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R8G8B8A8_UNORM) << c.name;
        EXPECT_EQ(desc.depthTargetFormat, RenderFormat::D32_FLOAT) << c.name;
        EXPECT_EQ(desc.inputSlotsCount, 3u) << c.name;
        // Slot 1 advances by 8 bytes per vertex, the size of two 32-bit floats, in line with the
        // float2 iUV that the vertex entry point takes second.
        EXPECT_EQ(desc.inputSlots[1].stride, 8u) << c.name;
        EXPECT_EQ(desc.inputElements[2].location, 2u) << c.name;
    }
    // HDR changes the colour target's format, so a pipeline made for one format can't serve the
    // other. Culling removes front faces, and depthClipDisabled arrives inverted in
    // depthClipEnabled.
    RasterShader::PipelineCreation hdr;
    hdr.usesHDR = true;
    hdr.culling = true;
    hdr.depthClipDisabled = true;
    const RenderGraphicsPipelineDesc desc = RasterShader::describePipeline(hdr);
    EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(desc.cullMode, RenderCullMode::FRONT);
    EXPECT_FALSE(desc.depthClipEnabled);
}

// --- Generated Direct3D 12 texts ----------------------------------------------------------------

TEST(RenderParamsText, WritesEveryWordAsAnUnsignedDecimalAndTheFlagsWithoutSuffix) {
    struct Case {
        ShaderDescription description;  // combinerL, combinerH, otherModeL, otherModeH, flags
        const char* text;
    };
    // The text assigns the other-mode words before the combiner words, while the description holds
    // the combiner words first. The distinct values 1 to 5 in the first case would expose a swap.
    // The last case has the top bit set: 0x80000000 must print as 2147483648U, not as a negative
    // number.
    const Case cases[] = {
        {{3, 4, 1, 2, 5}, "RenderParams rp;rp.omL = 1U;rp.omH = 2U;rp.ccL = 3U;rp.ccH = 4U;rp.flags = 5;"},
        {{0, 0, 0, 0, 0}, "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;"},
        {{0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 10, 0xFFFFFFFFu},
         "RenderParams rp;rp.omL = 4294967295U;rp.omH = 10U;rp.ccL = 4294967295U;rp.ccH = 2147483648U;"
         "rp.flags = 4294967295;"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.description.renderParamsText(), c.text);
}

// Both entry points begin with this text. HLSL needs the RenderParams type declared before
// getRenderParams, which follows it.
const char kPrelude[] =
    "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
    "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
    " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
    "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";

// Flag bit 3, the value 8, selects the smooth variant, in which no COLOR1 value passes between the
// stages.
TEST(RasterShaderText, WithoutFlatColourTheEntryPointsKeepTheSmoothColour) {
    // Subtracting 1 leaves out the terminating null. The fixed length catches an accidental edit
    // of the literal at compile time.
    static_assert(sizeof(kPrelude) - 1 == 338);
    const RasterShaderText text = RasterShader::generateShaderText({1, 2, 3, 4, 8});
    const std::string function =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;"
        "rp.flags = 8;; return rp; }";
    // RasterVS has four outputs in either variant, so the smooth one declares a local oFlatColor
    // to receive the value that it doesn't pass on. The ";;" arises because the parameter text
    // already ends in a semicolon.
    EXPECT_EQ(text.vertexShader,
              std::string(kPrelude) + function +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                  "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 "
                  "iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV "
                  ": TEXCOORD,   out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS(getRenderParams(), "
                  "iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    // With no COLOR1 input, the flat colour that RasterPS expects is filled from the smooth one. A
    // false result from RasterPS discards the pixel before either output is written.
    EXPECT_EQ(text.pixelShader,
              std::string(kPrelude) + function +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                  "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                  "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0, out float4 pixelColor : SV_TARGET0, out "
                  "float4 pixelAlpha : SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor; "
                  "  float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
                  "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = "
                  "resultColor;   pixelAlpha = resultAlpha;}");
}

TEST(RasterShaderText, WithFlatColourTheVertexWritesAndThePixelReadsColor1) {
    // 0xFFFFFFF7 has every bit set except bit 3, which shows that this bit alone chooses the
    // variant. It prints as 4294967287.
    const RasterShaderText text = RasterShader::generateShaderText({0, 0, 0, 0, 0xFFFFFFF7u});
    EXPECT_NE(text.vertexShader.find("rp.flags = 4294967287;;"), std::string::npos);
    EXPECT_NE(text.vertexShader.find("out float4 oSmoothColor : COLOR0, out float4 oFlatColor : COLOR1) {   RasterVS("),
              std::string::npos);
    // The local must be gone, since a declaration in the body would clash with the output
    // parameter of the same name.
    EXPECT_EQ(text.vertexShader.find("{ float4 oFlatColor;"), std::string::npos);
    EXPECT_NE(text.pixelShader.find("in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor "
                                    ": COLOR1, out float4 pixelColor : SV_TARGET0"),
              std::string::npos);
    EXPECT_EQ(text.pixelShader.find("vertexFlatColor = vertexSmoothColor"), std::string::npos);
}

TEST(ShaderCompilerArguments, FollowTheFormatAndTheProfile) {
    struct Case {
        const wchar_t* profile;
        RenderShaderFormat format;
        std::vector<std::wstring> arguments;
    };
    const std::wstring strip = L"-Qstrip_debug", spirv = L"-spirv", layout = L"-fvk-use-dx-layout";
    // Order matters, because the vectors are compared element by element. The SPIR-V extras depend
    // on the profile's text, while DXIL takes the same two arguments for each profile tried, and
    // an unknown format yields an empty list.
    const Case cases[] = {
        {L"vs_6_3", RenderShaderFormat::SPIRV, {strip, spirv, layout, L"-fvk-invert-y"}},
        {L"ps_6_3", RenderShaderFormat::SPIRV, {strip, spirv, layout}},
        {L"lib_6_3",
         RenderShaderFormat::SPIRV,
         {strip, spirv, layout, L"-fspv-target-env=vulkan1.1spirv1.4", L"-fspv-extension=SPV_KHR_ray_tracing"}},
        // "vs" anywhere flips y; it is looked for before "lib".
        {L"libvs", RenderShaderFormat::SPIRV, {strip, spirv, layout, L"-fvk-invert-y"}},
        // One character: neither a flip nor a target environment.
        {L"v", RenderShaderFormat::SPIRV, {strip, spirv, layout}},
        {L"", RenderShaderFormat::SPIRV, {strip, spirv, layout}},
        {L"vs_6_3", RenderShaderFormat::DXIL, {strip, L"-Qstrip_reflect"}},
        {L"ps_6_3", RenderShaderFormat::DXIL, {strip, L"-Qstrip_reflect"}},
        {L"lib_6_3", RenderShaderFormat::DXIL, {strip, L"-Qstrip_reflect"}},
        {L"vs_6_3", RenderShaderFormat::UNKNOWN, {}},
    };
    for (const Case& c : cases) {
        // The wide profile is narrowed character by character for the message, which works because
        // the profiles here are plain ASCII.
        EXPECT_EQ(ShaderCompiler::compileArguments(c.profile, c.format), c.arguments)
            << std::string(c.profile, c.profile + std::wcslen(c.profile));
    }
    EXPECT_TRUE(loadDynamicLibraries());
}

TEST(RasterShaderSources, FlatColourAndSampleCountPickTheSlot) {
    struct Case {
        uint32_t flags;
        uint32_t samples;
        uint32_t vertex;
        uint32_t pixel;
    };
    // Flat colour moves the vertex slot from 0 to 1 and the pixel slot from 2 to 8; more than one
    // sample adds 1 to the pixel slot. So flags 0 with 4 samples give vertex 1 and pixel 8 + 1 =
    // 9. The sample count itself makes no difference beyond one: 2, 4 and 8 share a slot.
    const Case cases[] = {{8, 1, 0, 2}, {8, 2, 0, 3}, {8, 4, 0, 3}, {8, 8, 0, 3},
                          {0, 1, 1, 8}, {0, 2, 1, 9}, {0, 4, 1, 9}, {0xFFFFFFF7u, 1, 1, 8}};
    for (const Case& c : cases) {
        const ShaderDescription d = {0, 0, 0, 0, c.flags};
        EXPECT_EQ(RasterShader::vertexSourceSlot(d), c.vertex) << c.flags;
        EXPECT_EQ(RasterShader::pixelSourceSlot(d, c.samples), c.pixel) << c.flags << " " << c.samples;
    }
}

}  // namespace
}  // namespace Lumo
