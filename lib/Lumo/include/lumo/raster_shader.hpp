// The graphics pipelines that draw the RDP's triangles and rectangles: how a shader description
// (combiner, other modes, renderer flags) becomes pipeline state, and the pipeline a creation record
// describes. Pure functions over their arguments; pipelines are made by the device on any thread.
// A failed creation is reported by the rendering abstraction and yields an empty pipeline.
#pragma once

#include <memory>
#include <vector>

#include "lumo/shader_description.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class RasterShader {
public:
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
