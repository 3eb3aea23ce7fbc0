// The renderer's fixed GPU programs: two sampler sets and the pipelines (with their layouts) of the
// copies and resolves between render targets, the conversions between RDRAM words and render
// targets, TMEM decoding, vertex processing, filters and the video-interface output.
//
// Built on the thread that sets the renderer up: `setupCommonShaders` once, then
// `setupMultisamplingShaders` once per sample count. Worker threads read the members afterwards
// without locks; the members change only while those threads are paused. Shaders are linked into
// the program as SPIR-V; with another shader format no shader has data. A member that could not be
// built stays empty and is named in the setup's report, so callers skip its passes instead of
// binding a null pipeline.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tessera/render_helpers.hpp"

namespace Lumo {

struct LibraryPipeline {
    std::unique_ptr<tessera::RenderPipeline> pipeline;
    std::unique_ptr<tessera::RenderPipelineLayout> pipelineLayout;

    bool valid() const { return pipeline != nullptr && pipelineLayout != nullptr; }
    void reset() {
        pipeline.reset();
        pipelineLayout.reset();
    }
};

// Ten samplers, the first nine indexed as U mode × 3 + V mode (wrap 0, mirror 1, clamp 2).
struct SamplerSet {
    std::unique_ptr<tessera::RenderSampler> wrapWrap;
    std::unique_ptr<tessera::RenderSampler> wrapMirror;
    std::unique_ptr<tessera::RenderSampler> wrapClamp;
    std::unique_ptr<tessera::RenderSampler> mirrorWrap;
    std::unique_ptr<tessera::RenderSampler> mirrorMirror;
    std::unique_ptr<tessera::RenderSampler> mirrorClamp;
    std::unique_ptr<tessera::RenderSampler> clampWrap;
    std::unique_ptr<tessera::RenderSampler> clampMirror;
    std::unique_ptr<tessera::RenderSampler> clampClamp;
    std::unique_ptr<tessera::RenderSampler> borderBorder;

    const tessera::RenderSampler* byModes(uint32_t u, uint32_t v) const;
};

// Creates the ten samplers of one set in member order, replacing what the set held.
void createSamplerSet(tessera::RenderDevice* device, SamplerSet& set, tessera::RenderFilter filter, bool anisotropy);

// What a setup call could not build: the members, by name, that stayed empty.
struct ShaderLibraryReport {
    std::vector<std::string> missing;
    bool complete() const { return missing.empty(); }
};

class ShaderLibrary {
public:
    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool usesHDR = false;
    bool usesHardwareResolve = false;

    LibraryPipeline bicubic;
    LibraryPipeline bloom;
    LibraryPipeline boxFilter;
    LibraryPipeline lightingCompose;
    LibraryPipeline gBufferVisualization;
    LibraryPipeline fbChangesCounterReset;
    LibraryPipeline fbChangesDrawColor;
    LibraryPipeline fbChangesDrawDepth;
    LibraryPipeline fbChangesDiff;
    LibraryPipeline fbChangesFull;
    LibraryPipeline fbReinterpret;
    LibraryPipeline fbWriteColor;
    LibraryPipeline fbWriteDepth;
    LibraryPipeline fbWriteDepthMS;
    LibraryPipeline gaussianFilter;
    LibraryPipeline histogramAverage;
    LibraryPipeline histogramClear;
    LibraryPipeline histogramSet;
    LibraryPipeline noOpCompute;
    LibraryPipeline luminanceHistogram;
    LibraryPipeline postProcess;
    LibraryPipeline rspModify;
    LibraryPipeline rspProcess;
    LibraryPipeline rspSmoothNormal;
    LibraryPipeline rspVertexTestZ;
    LibraryPipeline rspVertexTestZMS;
    LibraryPipeline rspWorld;
    LibraryPipeline depthFromColor;
    LibraryPipeline colorFromDepth;
    LibraryPipeline depthFromColorMS;
    LibraryPipeline colorFromDepthMS;
    LibraryPipeline textureDecode;
    LibraryPipeline textureCopy;
    LibraryPipeline textureResolve;
    LibraryPipeline videoInterfaceLinear;
    LibraryPipeline videoInterfaceNearest;
    LibraryPipeline videoInterfaceSharp;

    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    ShaderLibraryReport setupCommonShaders(tessera::RenderInterface* renderInterface, tessera::RenderDevice* device);
    // Needs setupCommonShaders first. Members it skips (the multisampled variants at one sample)
    // keep what they held.
    ShaderLibraryReport setupMultisamplingShaders(tessera::RenderInterface* renderInterface,
                                                  tessera::RenderDevice* device,
                                                  const tessera::RenderMultisampling& multisampling);

    // The colour-target format: 16 bits per channel with HDR, else 8.
    tessera::RenderFormat colorFormat() const {
        return usesHDR ? tessera::RenderFormat::R16G16B16A16_UNORM : tessera::RenderFormat::R8G8B8A8_UNORM;
    }
};

}  // namespace Lumo
