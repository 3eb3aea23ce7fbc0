// The graphics pipelines that draw the RDP's triangles and rectangles: how a shader description
// (combiner, other modes, renderer flags) becomes pipeline state, the pipeline a creation record
// describes, and a specialised raster shader: one description's pipeline whose programs have the
// description built in. The static functions are pure; pipelines are made by the device on any
// thread. A failed creation is reported by the rendering abstraction and yields an empty pipeline.
//
// A specialised shader is built completely by its constructor, on one of the cache's compile threads
// (several at once, each with its own description): on Vulkan the stored SPIR-V sources are
// specialised with the description's words, with working buffers kept per thread so that a thread
// allocates only for its first shaders. A failed specialisation leaves `pipeline` empty and creates
// no shader from the failed output; so does a source that failed to load, and the shader format
// DXIL, which this build has no compiler for. The ubershader draws such descriptions.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "lumo/shaders/shader_description.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class ShaderCompiler;
class SpirvSpecializer;

// The Direct3D 12 texts of one description's vertex and pixel shaders.
struct RasterShaderText {
    std::string vertexShader;
    std::string pixelShader;
};

class RasterShader {
public:
    // The stored SPIR-V sources by slot (null: empty or failed to load): vertex programs in 0 (no flat
    // colour) and 1, pixel programs without flat colour in 2 and 3 (multisample), with it in 8 and 9.
    static constexpr uint32_t kSourceSlots = 10;
    using Sources = std::array<const SpirvSpecializer*, kSourceSlots>;
    static uint32_t vertexSourceSlot(const ShaderDescription& description);
    static uint32_t pixelSourceSlot(const ShaderDescription& description, uint32_t sampleCount);

    RasterShader(tessera::RenderDevice* device, const ShaderDescription& description,
                 const tessera::RenderPipelineLayout* pipelineLayout, tessera::RenderShaderFormat format,
                 const tessera::RenderMultisampling& multisampling, ShaderCompiler* compiler, const Sources& sources);
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    ShaderDescription description;
    tessera::RenderDevice* device = nullptr;
    std::unique_ptr<tessera::RenderPipeline> pipeline;

    // The HLSL entry points of a description, calling the stored raster library with its words as
    // constants; the inspector shows them.
    static RasterShaderText generateShaderText(const ShaderDescription& description);

    struct PipelineCreation {
        tessera::RenderDevice* device = nullptr;
        const tessera::RenderPipelineLayout* pipelineLayout = nullptr;
        const tessera::RenderShader* vertexShader = nullptr;
        const tessera::RenderShader* pixelShader = nullptr;
        bool alphaBlend = false;
        bool culling = false;
        bool depthClipDisabled = false;
        bool depthTest = false;
        bool depthWrite = false;
        bool coverageAdd = false;
        bool usesHDR = false;
        std::vector<tessera::RenderSpecConstant> specConstants;
        tessera::RenderMultisampling multisampling;
    };

    // The vertex buffers every raster pipeline reads: position (16 bytes), texture coordinate (8)
    // and colour (16) per vertex, in slots 0 to 2.
    static const tessera::RenderInputSlot kInputSlots[3];
    static const tessera::RenderInputElement kInputElements[3];

    // The depth test, depth writes and coverage accumulation a draw's other modes ask for: copies
    // touch no depth, and decals compare depth in the shader.
    struct DepthAndCoverage {
        bool depthTest = false;
        bool depthWrite = false;
        bool coverageAdd = false;
    };
    static DepthAndCoverage depthAndCoverage(uint32_t otherModeL, uint32_t otherModeH) {
        const bool copy = ((otherModeH >> 20) & 3u) == 2u;
        const bool decal = ((otherModeL >> 10) & 3u) == 3u;
        return {!copy && (otherModeL & (1u << 4)) != 0 && !decal, !copy && (otherModeL & (1u << 5)) != 0,
                (otherModeL & (1u << 8)) != 0};
    }

    // Fills the pipeline flags of `creation` from a description; the other fields are kept.
    static void setFlags(const ShaderDescription& description, PipelineCreation& creation);
    // The state a creation record asks for, as the device's pipeline description.
    static tessera::RenderGraphicsPipelineDesc describePipeline(const PipelineCreation& creation);
    static std::unique_ptr<tessera::RenderPipeline> createPipeline(const PipelineCreation& creation);
};

}  // namespace Lumo
