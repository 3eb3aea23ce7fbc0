// The descriptor-set classes of the renderer's fixed pipelines. Each constructor adds its ranges in
// a fixed order and keeps the first descriptor index of each range in a named member; without a
// device it only describes a layout (what the shader library does), with a device it also creates
// a set the caller fills. Sets are used by one thread at a time, like the command list they are
// bound on.
#pragma once

#include "tessera/render_helpers.hpp"

namespace Lumo {

class FbChangesCounterDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutputCount = 0;
    explicit FbChangesCounterDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesInputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gNewInput = 0;
    uint32_t gCurInput = 0;
    uint32_t gOutputCount = 0;
    explicit FbChangesInputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesOutputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutputChangeColor = 0;
    uint32_t gOutputChangeDepth = 0;
    uint32_t gOutputChangeBoolean = 0;
    explicit FbChangesOutputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesDrawDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gColor = 0;
    uint32_t gDepth = 0;
    uint32_t gBoolean = 0;
    explicit FbChangesDrawDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbReinterpretDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInputColor = 0;
    uint32_t gInputTLUT = 0;
    uint32_t gOutput = 0;
    explicit FbReinterpretDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbWriteOutputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutput = 0;
    explicit FbWriteOutputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbWriteInputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit FbWriteInputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// One texture read by a full-screen copy.
class TextureCopyDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit TextureCopyDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RenderTargetCopyDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit RenderTargetCopyDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// TMEM as a one-dimensional unsigned image and the decoded texture.
class TextureDecodeDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t TMEM = 0;
    uint32_t RGBA32 = 0;
    explicit TextureDecodeDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// The inputs, tables and outputs of the vertex processing pass, in binding order: b1-b12 formatted
// buffers, b13-b18 structured buffers, b19-b21 read-write structured buffers.
class RSPProcessDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t srcPos = 0, srcVel = 0, srcTc = 0, srcTcVel = 0, srcCol = 0, srcNorm = 0;
    uint32_t srcViewProjIndices = 0, srcWorldIndices = 0, srcFogIndices = 0, srcLightIndices = 0;
    uint32_t srcLightCounts = 0, srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0, rspFogVector = 0, rspLightVector = 0, rspLookAtVector = 0;
    uint32_t viewProjTransforms = 0, worldTransforms = 0;
    uint32_t dstPos = 0, dstTc = 0, dstCol = 0;
    explicit RSPProcessDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RSPWorldDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t srcPos = 0, srcVel = 0, srcNorm = 0, srcIndices = 0;
    uint32_t worldMats = 0, invTWorldMats = 0, prevWorldMats = 0;
    uint32_t dstPos = 0, dstNorm = 0, dstVel = 0;
    explicit RSPWorldDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RSPSmoothNormalDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t srcWorldPos = 0, srcCol = 0, srcFaceIndices = 0, dstWorldNorm = 0;
    explicit RSPSmoothNormalDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RSPModifyDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t srcModifyPos = 0, screenPos = 0;
    explicit RSPModifyDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RSPVertexTestZDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t screenPos = 0, srcFaceIndices = 0, dstFaceIndices = 0;
    explicit RSPVertexTestZDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// What the draws of one framebuffer pair share: their constants and the pair's colour and depth.
class FramebufferPairDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t constants = 0, colorTexture = 0, depthTexture = 0;
    explicit FramebufferPairDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// The exposure and resampling filters. The two resampling sets take the point-sampling clamp sampler
// as their immutable sampler at binding 3.
class BicubicDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
    explicit BicubicDescriptorSet(const tessera::RenderSampler* sampler, tessera::RenderDevice* device = nullptr);
};

class GaussianFilterDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
    explicit GaussianFilterDescriptorSet(const tessera::RenderSampler* sampler,
                                         tessera::RenderDevice* device = nullptr);
};

// The lighting images the composition reads, sampled with the linear clamp sampler (binding 0);
// binding 1 is declared but not read.
class LightingComposeDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gSampler = 0, firstTexture = 0;  // b1-b7
    uint32_t gDiffuse = 0, gDirectLight = 0, gIndirectLight = 0, gReflection = 0, gRefraction = 0, gTransparent = 0;
    explicit LightingComposeDescriptorSet(const tessera::RenderSampler* sampler,
                                          tessera::RenderDevice* device = nullptr);
};

// The exposure pass: RaytracingParams (binding 0), the picture, its flow and the average luminance,
// sampled with the linear clamp sampler (binding 4).
class PostProcessDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t rtParams = 0, gInput = 0, gFlow = 0, gLumaAvg = 0, gSampler = 0;
    explicit PostProcessDescriptorSet(const tessera::RenderSampler* sampler, tessera::RenderDevice* device = nullptr);
};

class LuminanceHistogramDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t hdrTexture = 0, luminanceHistogram = 0;
    explicit LuminanceHistogramDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class HistogramAverageDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t luminanceHistogram = 0, luminanceOutput = 0;
    explicit HistogramAverageDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class HistogramClearDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t luminanceHistogram = 0;
    explicit HistogramClearDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class HistogramSetDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t luminanceOutput = 0;
    explicit HistogramSetDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class ShaderLibrary;

// Set 0 of the raster pipelines: frame constants, the per-draw records, the eighteen fixed samplers
// and the buffers and images the raster shaders share. Binding 26 (acceleration structure) exists
// only with ray tracing; the later bindings keep their numbers either way.
class RendererCommonDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t frameParams = 0;
    uint32_t firstStructuredBuffer = 0;    // b2-b6
    uint32_t firstLinearSampler = 0;       // b7-b15
    uint32_t firstNearestSampler = 0;      // b16-b24
    uint32_t secondConstantBuffer = 0;     // b25
    uint32_t accelerationStructure = 0;    // b26, when ray tracing
    uint32_t firstByteAddressBuffer = 0;   // b27-b35
    uint32_t secondStructuredBuffers = 0;  // b36-b40
    uint32_t firstReadWriteFormatted = 0;  // b41-b44
    uint32_t firstReadWriteTexture = 0;    // b45-b66
    uint32_t lastTexture = 0;              // b67
    RendererCommonDescriptorSet(const ShaderLibrary& library, bool raytracing, tessera::RenderDevice* device = nullptr);
};

// The textures a draw samples. Without descriptor indexing (the CPU driver has none) the array is a
// fixed range of kFixedTextureCount, the most tiles one draw samples, bound per draw; with it, a
// boundless range up to the caller's bound.
class TextureArrayDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    static constexpr uint32_t kFixedTextureCount = 8;
    static constexpr uint32_t kBoundlessTextureCount = 8192;
    uint32_t firstTexture = 0;
    TextureArrayDescriptorSet(bool descriptorIndexing, uint32_t upperBound, tessera::RenderDevice* device = nullptr);
};

}  // namespace Lumo
