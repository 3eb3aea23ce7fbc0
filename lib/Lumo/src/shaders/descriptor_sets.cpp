/*
 * Declares the descriptor layouts that the shaders are bound with, one class per layout. Each
 * constructor opens the builder, adds its descriptors in rising binding order, closes it and,
 * given a device, creates the set. Members keep the index returned by the add call, which is what
 * later writes should use, not the binding number. Binding numbers and descriptor kinds have to
 * agree with the shader's declarations, so a change here needs the same change there.
 */
#include "lumo/shaders/descriptor_sets.hpp"

#include "lumo/shaders/shader_library.hpp"

namespace Lumo {

namespace {
// Closes the layout before creating anything from it. With a null device only the description is
// built, which is enough to read its ranges.
void finish(tessera::DescriptorSetBuilder& builder, tessera::RenderDevice* device) {
    builder.end();
    if (device != nullptr) {
        builder.create(device);
    }
}
}  // namespace

// The counter is the sole resource, at binding 0; the input set below exposes a counter of the
// same name at binding 3.
FbChangesCounterDescriptorSet::FbChangesCounterDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gOutputCount = addReadWriteStructuredBuffer(0);
    finish(*this, device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The new and current contents are both read through formatted buffers, so the view's format
    // decides how elements are unpacked; only the counter is writable.
    gNewInput = addFormattedBuffer(1);
    gCurInput = addFormattedBuffer(2);
    gOutputCount = addReadWriteStructuredBuffer(3);
    finish(*this, device);
}

FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(tessera::RenderDevice* device) {
    // The three change images are written here as read-write textures at 0 to 2, and the draw set
    // below has read-only counterparts at 1 to 3, so the binding numbers cannot be shared between
    // the two.
    begin();
    gOutputChangeColor = addReadWriteTexture(0);
    gOutputChangeDepth = addReadWriteTexture(1);
    gOutputChangeBoolean = addReadWriteTexture(2);
    finish(*this, device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    gBoolean = addTexture(3);
    finish(*this, device);
}

FbReinterpretDescriptorSet::FbReinterpretDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // Source colour and palette are read-only and the result goes to a separate texture, so the
    // conversion does not work in place.
    gInputColor = addTexture(1);
    gInputTLUT = addTexture(2);
    gOutput = addReadWriteTexture(3);
    finish(*this, device);
}

FbWriteOutputDescriptorSet::FbWriteOutputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The output is a formatted buffer rather than a texture, so writes are converted to the
    // format of the bound view.
    gOutput = addReadWriteFormattedBuffer(1);
    finish(*this, device);
}

FbWriteInputDescriptorSet::FbWriteInputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The input sits at binding 0 here, but at 1 in the two copy sets below.
    gInput = addTexture(0);
    finish(*this, device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(*this, device);
}

RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(*this, device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The source memory is read as a texture and the decoded texels are written to a second one at
    // the next binding.
    TMEM = addTexture(1);
    RGBA32 = addReadWriteTexture(2);
    finish(*this, device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The order of these three arrays is the binding order. The twelve formatted inputs take 1 to
    // 12, the six structured ones 13 to 18 and the outputs 19 to 21, so inserting or moving an
    // entry renumbers all that follow it.
    uint32_t* formatted[] = {&srcPos,
                             &srcVel,
                             &srcTc,
                             &srcTcVel,
                             &srcCol,
                             &srcNorm,
                             &srcViewProjIndices,
                             &srcWorldIndices,
                             &srcFogIndices,
                             &srcLightIndices,
                             &srcLightCounts,
                             &srcLookAtIndices};
    uint32_t binding = 1;
    // Each pointer leads to a member of this set, so the loop fills the members themselves with
    // the returned indices.
    for (uint32_t* index : formatted) *index = addFormattedBuffer(binding++);
    uint32_t* structured[] = {&rspViewportVector, &rspFogVector,       &rspLightVector,
                              &rspLookAtVector,   &viewProjTransforms, &worldTransforms};
    for (uint32_t* index : structured) *index = addStructuredBuffer(binding++);
    uint32_t* outputs[] = {&dstPos, &dstTc, &dstCol};
    for (uint32_t* index : outputs) *index = addReadWriteStructuredBuffer(binding++);
    finish(*this, device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // Vertex inputs are formatted buffers at 1 to 4, matrices structured buffers at 5 to 7, and
    // results read-write structured buffers at 8 to 10.
    srcPos = addFormattedBuffer(1);
    srcVel = addFormattedBuffer(2);
    srcNorm = addFormattedBuffer(3);
    srcIndices = addFormattedBuffer(4);
    worldMats = addStructuredBuffer(5);
    invTWorldMats = addStructuredBuffer(6);
    prevWorldMats = addStructuredBuffer(7);
    dstPos = addReadWriteStructuredBuffer(8);
    dstNorm = addReadWriteStructuredBuffer(9);
    dstVel = addReadWriteStructuredBuffer(10);
    finish(*this, device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // All the inputs are structured buffers here, unlike the formatted srcCol of
    // RSPProcessDescriptorSet, so the same name does not mean the same kind of view.
    srcWorldPos = addStructuredBuffer(1);
    srcCol = addStructuredBuffer(2);
    srcFaceIndices = addStructuredBuffer(3);
    dstWorldNorm = addReadWriteStructuredBuffer(4);
    finish(*this, device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(tessera::RenderDevice* device) {
    begin();
    srcModifyPos = addFormattedBuffer(1);
    // Screen positions are read-write because they are changed in place; the depth test set below
    // binds them read-only.
    screenPos = addReadWriteStructuredBuffer(2);
    finish(*this, device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(tessera::RenderDevice* device) {
    begin();
    screenPos = addStructuredBuffer(1);
    srcFaceIndices = addStructuredBuffer(2);
    // The test gets its own index buffer to write, leaving the source indices unchanged.
    dstFaceIndices = addReadWriteStructuredBuffer(3);
    finish(*this, device);
}

FramebufferPairDescriptorSet::FramebufferPairDescriptorSet(tessera::RenderDevice* device) {
    begin();
    constants = addConstantBuffer(0);
    colorTexture = addTexture(1);
    depthTexture = addTexture(2);
    finish(*this, device);
}

// Covers bindings 1 to 67 as runs of one descriptor kind. For most runs only the first index is
// stored and the rest are reached by counting from it, so a run must stay unbroken and in order.
RendererCommonDescriptorSet::RendererCommonDescriptorSet(const ShaderLibrary& library, bool raytracing,
                                                         tessera::RenderDevice* device) {
    begin();
    frameParams = addConstantBuffer(1);
    firstStructuredBuffer = addStructuredBuffer(2);
    for (uint32_t binding = 3; binding <= 6; binding++) addStructuredBuffer(binding);
    const SamplerSet* sets[2] = {&library.linearSamplers, &library.nearestSamplers};
    uint32_t binding = 7;
    // Nine linear samplers take bindings 7 to 15 and nine nearest ones 16 to 24. Within a set, i /
    // 3 and i % 3 pick the two address modes: i = 5 gives byModes(1, 2), at binding 12 for the
    // linear set.
    for (int s = 0; s < 2; s++) {
        const uint32_t first = addImmutableSampler(binding++, sets[s]->byModes(0, 0));
        for (uint32_t i = 1; i < 9; i++) addImmutableSampler(binding++, sets[s]->byModes(i / 3, i % 3));
        (s == 0 ? firstLinearSampler : firstNearestSampler) = first;
    }
    secondConstantBuffer = addConstantBuffer(25);
    // Without ray tracing binding 26 is left out and the later bindings keep their numbers, but
    // the ranges after it move up by one. Code should therefore go through the stored indices.
    if (raytracing) accelerationStructure = addAccelerationStructure(26);
    firstByteAddressBuffer = addByteAddressBuffer(27);
    // The variable is reused, and each loop starts it afresh one past the binding that was just
    // added by name.
    for (binding = 28; binding <= 35; binding++) addByteAddressBuffer(binding);
    secondStructuredBuffers = addStructuredBuffer(36);
    for (binding = 37; binding <= 40; binding++) addStructuredBuffer(binding);
    firstReadWriteFormatted = addReadWriteFormattedBuffer(41);
    for (binding = 42; binding <= 44; binding++) addReadWriteFormattedBuffer(binding);
    firstReadWriteTexture = addReadWriteTexture(45);
    // The read-write textures run from 45 to 66, 22 in all, counting the one stored above.
    for (binding = 46; binding <= 66; binding++) addReadWriteTexture(binding);
    lastTexture = addTexture(67);
    finish(*this, device);
}

TextureArrayDescriptorSet::TextureArrayDescriptorSet(bool descriptorIndexing, uint32_t upperBound,
                                                     tessera::RenderDevice* device) {
    begin();
    tessera::RenderDescriptorRange range;
    range.type = tessera::RenderDescriptorRangeType::TEXTURE;
    range.binding = 0;
    // With descriptor indexing the range is declared at the larger, boundless size and upperBound
    // sets the real limit; otherwise the count is fixed and upperBound is not used.
    range.count = descriptorIndexing ? kBoundlessTextureCount : kFixedTextureCount;
    firstTexture = addRange(range);
    if (descriptorIndexing) {
        // finish cannot serve here, as it ends the layout without the boundless arguments. A
        // boundless range has to be the last one, which holds because it is the only one.
        end(true, upperBound);
        if (device != nullptr) create(device);
    } else {
        finish(*this, device);
    }
}

BicubicDescriptorSet::BicubicDescriptorSet(const tessera::RenderSampler* sampler, tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    // An immutable sampler is part of the layout, so it is given when the set is described and
    // needs no write afterwards.
    gSampler = addImmutableSampler(3, sampler);
    finish(*this, device);
}

GaussianFilterDescriptorSet::GaussianFilterDescriptorSet(const tessera::RenderSampler* sampler,
                                                         tessera::RenderDevice* device) {
    begin();
    // Same bindings as the bicubic set: input at 1, output at 2 and sampler at 3.
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    gSampler = addImmutableSampler(3, sampler);
    finish(*this, device);
}

LightingComposeDescriptorSet::LightingComposeDescriptorSet(const tessera::RenderSampler* sampler,
                                                           tessera::RenderDevice* device) {
    begin();
    // The sampler comes first at binding 0, ahead of the seven textures at 1 to 7, whereas the
    // post-process set below puts its sampler after the textures.
    gSampler = addImmutableSampler(0, sampler);
    firstTexture = addTexture(1);
    gDiffuse = addTexture(2);
    gDirectLight = addTexture(3);
    gIndirectLight = addTexture(4);
    gReflection = addTexture(5);
    gRefraction = addTexture(6);
    gTransparent = addTexture(7);
    finish(*this, device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const tessera::RenderSampler* sampler,
                                                   tessera::RenderDevice* device) {
    begin();
    rtParams = addConstantBuffer(0);
    gInput = addTexture(1);
    gFlow = addTexture(2);
    gLumaAvg = addTexture(3);
    gSampler = addImmutableSampler(4, sampler);
    finish(*this, device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(tessera::RenderDevice* device) {
    begin();
    hdrTexture = addTexture(1);
    // The histogram is writable here and in the clear set, but read-only in the averaging set, and
    // its binding differs in each: 2 here, 1 for averaging and 0 for clearing.
    luminanceHistogram = addReadWriteByteAddressBuffer(2);
    finish(*this, device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(tessera::RenderDevice* device) {
    begin();
    luminanceHistogram = addByteAddressBuffer(1);
    luminanceOutput = addReadWriteTexture(2);
    finish(*this, device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(tessera::RenderDevice* device) {
    begin();
    luminanceHistogram = addReadWriteByteAddressBuffer(0);
    finish(*this, device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // The luminance output is at binding 1 here but at 2 in the averaging set.
    luminanceOutput = addReadWriteTexture(1);
    finish(*this, device);
}

}  // namespace Lumo
