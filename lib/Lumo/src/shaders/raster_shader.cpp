/*
 * Builds the graphics pipeline for one shader description. The constructor picks a vertex and a
 * pixel SPIR-V source, specialises both with the description's five words, derives the
 * fixed-function state through setFlags and passes everything to createPipeline.
 * generateShaderText is a separate path that writes the same two entry points as HLSL text. Both
 * paths depend on the NoFlatColor flag, which changes the interface between the stages.
 */
#include "lumo/shaders/raster_shader.hpp"

#include "lumo/shaders/spirv_specializer.hpp"

namespace Lumo {

using namespace tessera;

// Each attribute has a tightly packed buffer of its own: four floats make a stride of 16 bytes and
// two floats a stride of 8.
const RenderInputSlot RasterShader::kInputSlots[3] = {
    {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
};

// Semantics and formats have to match the inputs of VSMain in generateShaderText.
const RenderInputElement RasterShader::kInputElements[3] = {
    {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

namespace {
constexpr uint32_t kForceBlend = 1u << 14;
constexpr uint32_t kMemory = 1;  // P and M selector of the framebuffer colour
constexpr uint32_t kZero = 3;    // A and B selector of zero

uint32_t selector(uint32_t otherModeL, uint32_t shift) { return (otherModeL >> shift) & 3u; }

// Whether one blender cycle reads memory with a weight that can be other than zero.
bool cycleReadsMemory(uint32_t otherModeL, uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (selector(otherModeL, p) == kMemory && selector(otherModeL, a) != kZero) ||
           (selector(otherModeL, m) == kMemory && selector(otherModeL, b) != kZero);
}

// Expects cycle type 0 or 1; setFlags rules out the other two before calling. With force blend
// set, 0x00404000 selects memory as M with a weight other than zero and so blends, while
// 0x004C4000 sets B to zero and does not. Without force blend, the last cycle is judged by its P
// selector alone.
bool blendsWithMemory(uint32_t otherModeL, uint32_t cycleType) {
    const bool forceBlend = (otherModeL & kForceBlend) != 0;
    if (cycleType == 1) {
        // Cycle 1: P at 28-29, A at 24-25, M at 20-21, B at 16-17.
        const bool second =
            forceBlend ? cycleReadsMemory(otherModeL, 28, 24, 20, 16) : selector(otherModeL, 28) == kMemory;
        if (second) return true;
    }
    // Cycle 0: P at 30-31, A at 26-27, M at 22-23, B at 18-19.
    if (cycleType == 0 && !forceBlend) return selector(otherModeL, 30) == kMemory;
    // Reached by a one-cycle draw with force blend, and by a two-cycle draw whose other cycle did
    // not need memory. In the latter case the weights count whether or not force blend is set.
    return cycleReadsMemory(otherModeL, 30, 26, 22, 18);
}
}  // namespace

// Fills only the state that follows from the description; the device, layout, shaders and
// multisampling are left to the caller.
void RasterShader::setFlags(const ShaderDescription& description, PipelineCreation& creation) {
    // The same field that combinerUsesTexel reads at bit 52 of the joined 64-bit mode, as 52 - 32
    // = 20.
    const uint32_t cycleType = (description.otherModeH >> 20) & 3u;
    const uint32_t otherModeL = description.otherModeL;
    const DepthAndCoverage depth = depthAndCoverage(otherModeL, description.otherModeH);
    creation.depthTest = depth.depthTest;
    creation.depthWrite = depth.depthWrite;
    creation.coverageAdd = depth.coverageAdd;
    creation.culling = cycleType != 2 && (description.flags & (1u << 2)) != 0;
    // Types 2 and 3, copy and fill, bypass the blender, so their selector bits must not switch
    // blending on.
    creation.alphaBlend = cycleType != 2 && cycleType != 3 && blendsWithMemory(otherModeL, cycleType);
    creation.depthClipDisabled = (description.flags & (1u << 1)) != 0;
    creation.usesHDR = (description.flags & (1u << 29)) != 0;
}

RenderGraphicsPipelineDesc RasterShader::describePipeline(const PipelineCreation& creation) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = creation.pipelineLayout;
    desc.vertexShader = creation.vertexShader;
    desc.pixelShader = creation.pixelShader;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    // One cull mode is enough because RSP::drawTriangle already reverses the corners when the
    // other side is to be culled.
    desc.cullMode = creation.culling ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.depthClipEnabled = !creation.depthClipDisabled;
    // Writing depth without testing still needs the depth stage enabled, since disabling it stops
    // the writes too. The ALWAYS comparison then lets each fragment through.
    desc.depthEnabled = creation.depthTest || creation.depthWrite;
    desc.depthFunction = creation.depthTest ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    desc.depthWriteEnabled = creation.depthWrite;
    desc.stencilEnabled = false;
    desc.stencilReadMask = 0xFFFFFFFFu;
    desc.stencilWriteMask = 0xFFFFFFFFu;
    const RenderStencilOpDesc keep = {RenderStencilOp::KEEP, RenderStencilOp::KEEP, RenderStencilOp::KEEP,
                                      RenderComparisonFunction::ALWAYS};
    desc.stencilFrontFace = keep;
    desc.stencilBackFace = keep;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = creation.usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.multisampling = creation.multisampling;
    desc.logicOpEnabled = false;
    desc.inputSlots = kInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = kInputElements;
    desc.inputElementsCount = 3;
    // The description borrows this array and the pipeline layout and shaders, so creation has to
    // outlive its use. The constructor leaves the list empty, because its constants are already
    // written into the SPIR-V.
    desc.specConstants = creation.specConstants.empty() ? nullptr : creation.specConstants.data();
    desc.specConstantsCount = uint32_t(creation.specConstants.size());

    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend = RenderBlendDesc::Copy();
    if (creation.alphaBlend) {
        // The shader's second output carries the weight of its colour against memory.
        blend.blendEnabled = true;
        // Dual-source blending: with 0.25 in the second output's alpha, the result is a quarter of
        // the shader's colour and three quarters of what the target holds.
        blend.srcBlend = RenderBlend::SRC1_ALPHA;
        blend.dstBlend = RenderBlend::INV_SRC1_ALPHA;
    }
    // Comes after the alpha blend settings and changes only the alpha factor of the target, so the
    // colour factors chosen above stay in force while alpha adds up.
    if (creation.coverageAdd) {
        blend.blendEnabled = true;
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    return desc;
}

uint32_t RasterShader::vertexSourceSlot(const ShaderDescription& description) {
    return (description.flags & RenderFlag::NoFlatColor) != 0 ? 0 : 1;
}

// Without a flat colour the slots are 2 and 3, otherwise 8 and 9, the odd one being for two or
// more samples. A flat-colour description at 4 samples takes slot 9, so the source array must
// reach that far.
uint32_t RasterShader::pixelSourceSlot(const ShaderDescription& description, uint32_t sampleCount) {
    const bool multisample = sampleCount >= 2;
    if ((description.flags & RenderFlag::NoFlatColor) != 0) return multisample ? 3 : 2;
    return multisample ? 9 : 8;
}

namespace {
// Each compile thread keeps its constants and output buffers, so that after its first shaders the
// specialisation allocates nothing.
struct ThreadSpecialization {
    SpecConstant constants[5];
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
    ThreadSpecialization() {
        for (uint32_t i = 0; i < 5; i++) {
            constants[i].specId = i;
            // Each constant gets its single element here, so the constructor can assign values[0]
            // without resizing.
            constants[i].values.assign(1, 0);
        }
    }
};
// Being per thread, this needs no lock, but the contents last only until the next specialisation
// on the same thread.
thread_local ThreadSpecialization t_specialization;
}  // namespace

// Each early return leaves the pipeline unset, so a missing device, another shader format, an
// absent source or a failed step shows up as an object without a pipeline.
RasterShader::RasterShader(RenderDevice* renderDevice, const ShaderDescription& shaderDescription,
                           const RenderPipelineLayout* pipelineLayout, RenderShaderFormat format,
                           const RenderMultisampling& multisampling, ShaderCompiler*, const Sources& sources)
    : description(shaderDescription), device(renderDevice) {
    if (device == nullptr || format != RenderShaderFormat::SPIRV) return;
    const SpirvSpecializer* vertexSource = sources[vertexSourceSlot(description)];
    const SpirvSpecializer* pixelSource = sources[pixelSourceSlot(description, multisampling.sampleCount)];
    if (vertexSource == nullptr || pixelSource == nullptr) return;
    ThreadSpecialization& s = t_specialization;
    // The position is the specialisation id: other mode low and high, combiner low and high, then
    // flags. RenderParams in generateShaderText lists the combiner words first, so the two orders
    // must not be mixed up.
    s.constants[0].values[0] = description.otherModeL;
    s.constants[1].values[0] = description.otherModeH;
    s.constants[2].values[0] = description.combinerL;
    s.constants[3].values[0] = description.combinerH;
    s.constants[4].values[0] = description.flags;
    if (!vertexSource->specialize(s.constants, 5, s.vertex, true)) return;
    if (!pixelSource->specialize(s.constants, 5, s.pixel, true)) return;
    // The entry point names must match those in the modules. The bytes are read straight from the
    // thread's buffers, before anything can overwrite them.
    std::unique_ptr<RenderShader> vertexShader =
        device->createShader(s.vertex.data(), s.vertex.size(), "VSMain", RenderShaderFormat::SPIRV);
    std::unique_ptr<RenderShader> pixelShader =
        device->createShader(s.pixel.data(), s.pixel.size(), "PSMain", RenderShaderFormat::SPIRV);
    if (vertexShader == nullptr || pixelShader == nullptr) return;
    PipelineCreation creation;
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    // Only raw pointers are handed over: the shaders belong to this constructor and are released
    // when it returns, after the pipeline has been created.
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    creation.multisampling = multisampling;
    setFlags(description, creation);
    pipeline = createPipeline(creation);
}

RasterShaderText RasterShader::generateShaderText(const ShaderDescription& description) {
    static constexpr const char* kPrelude =
        "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
        "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
        " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
        "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";
    // The flag removes the flat colour from both stages together; dropping it from one alone would
    // leave their interfaces mismatched.
    const bool noFlat = (description.flags & RenderFlag::NoFlatColor) != 0;
    // The statements end in ";;": HLSL takes the second as an empty statement.
    const std::string function = "RenderParams getRenderParams() {" + description.renderParamsText() + "; return rp; }";
    RasterShaderText text;
    // RasterVS is only declared in this text, so its body has to be linked in. It still expects a
    // flat colour output, which becomes a local variable when the stage does not export one.
    text.vertexShader = std::string(kPrelude) + function +
                        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, "
                        "out float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   "
                        "in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   "
                        "out float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0" +
                        (noFlat ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {") +
                        "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, "
                        "oFlatColor);}";
    // RasterPS returns false to drop the pixel. Without a flat input the smooth colour stands in
    // for it. The second target carries the blend weight that describePipeline reads as the second
    // source.
    text.pixelShader = std::string(kPrelude) + function +
                       "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                       "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                       "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0" +
                       (noFlat ? "" : ", nointerpolation in float4 vertexFlatColor : COLOR1") +
                       ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {" +
                       (noFlat ? "float4 vertexFlatColor = vertexSmoothColor;" : "") +
                       "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                       "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, "
                       "resultAlpha)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    return text;
}

std::unique_ptr<RenderPipeline> RasterShader::createPipeline(const PipelineCreation& creation) {
    // A null device gives a null pipeline rather than a call through it.
    if (creation.device == nullptr) return nullptr;
    return creation.device->createGraphicsPipeline(describePipeline(creation));
}

}  // namespace Lumo
