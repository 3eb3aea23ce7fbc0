#include "lumo/framebuffers/framebuffer_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include "lumo/framebuffers/render_target.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "platform/log.hpp"

namespace Lumo {

namespace {
// The face indices follow the twelve vertex arrays among the workload's buffer pairs.
constexpr uint32_t kFaceIndicesPair = 11;
constexpr uint32_t kFlagTileCopyBits = 0x1F;
constexpr uint32_t kFlagReplacement = 1u << 1;
constexpr uint32_t kFlagRawTMEM = 1u << 3;
constexpr uint32_t kFlagReplacementMipmaps = 1u << 4;
constexpr uint32_t kFlagSlotReplacement = 1u << 5;

// True when the cache has the texture.
bool fillFromCache(const DrawCallTile& tile, GPUTile& gpu, TextureCache* textureCache, uint64_t frame) {
    TextureCache::Use use;
    const bool found = textureCache != nullptr && textureCache->useTexture(tile.textureHash, frame, use);
    if (!found) use = TextureCache::Use();
    gpu.tcScale[0] = use.scale[0];
    gpu.tcScale[1] = use.scale[1];
    gpu.ulScale[0] = gpu.tcScale[0];
    gpu.ulScale[1] = gpu.tcScale[1];
    gpu.texelShift[0] = gpu.texelShift[1] = 0;
    gpu.texelMask[0] = gpu.texelMask[1] = 0xFFFFFFFFu;
    gpu.textureIndex = use.slot;
    for (int i = 0; i < 3; i++) gpu.textureDimensions[i] = use.dimensions[i];
    uint32_t flags = gpu.flags & ~(kFlagTileCopyBits | kFlagSlotReplacement);
    if (use.isReplacement) flags |= kFlagReplacement;
    if (!use.isReplacement && tile.rawTMEM != 0) flags |= kFlagRawTMEM;
    if (use.hasMipmaps) flags |= kFlagReplacementMipmaps;
    if (use.replacementFlag) flags |= kFlagSlotReplacement;
    gpu.flags = flags;
    return found;
}
}  // namespace

void FramebufferRenderer::copyTextureCacheState(TextureCache& textureCache) {
    textureCache.copyState(cacheState);
    const TextureCache::State& state = cacheState;
    textureIndices.assign(state.textureIndices.begin(), state.textureIndices.end());
    textures.resize(state.firstTextures.size());
    for (size_t slot = 0; slot < textures.size(); slot++) {
        textures[slot].first = state.firstTextures[slot];
        textures[slot].second = slot < state.secondTextures.size() ? state.secondTextures[slot] : nullptr;
    }
    textureReplacements.assign(state.replacements.begin(), state.replacements.end());
    freeSlots.assign(state.freeSlots.begin(), state.freeSlots.end());
    textureCount = state.slotCount;
    textureCacheGeneration = state.generation;
    useReplacements = state.useReplacements ? 1 : 0;
    tileCopyBindings.clear();
    textureBarriers.clear();
}

void FramebufferRenderer::collectTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                                          const FramebufferManager& framebuffers, TextureCache* textureCache,
                                          uint64_t frame) {
    tileTextures.assign(count, TileTextures());
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        if (tile.valid != 1) continue;
        GPUTile& gpu = gpuTiles[i];
        if (tile.usesTileCopy != 1) {
            if (!fillFromCache(tile, gpu, textureCache, frame)) continue;
            // The slot's textures as copied this frame; a slot the cache filled after the copy has none.
            const uint32_t slot = gpu.textureIndex;
            if (slot < textures.size()) {
                const bool replaced = (gpu.flags & kFlagReplacement) != 0 && slot < textureReplacements.size();
                tileTextures[i].image = replaced ? textureReplacements[slot] : textures[slot].first;
                tileTextures[i].tmem = textures[slot].second;
            }
            continue;
        }
        const auto found = framebuffers.tileCopies.find(tile.textureHash);
        if (found == framebuffers.tileCopies.end() || found->second.texture == nullptr) {
            fillFromCache(tile, gpu, nullptr, frame);
            continue;
        }
        const TileCopy& copy = found->second;
        gpu.tcScale[0] = tile.tileCopyWidth != 0 ? float(copy.width) / float(tile.tileCopyWidth) : 1.0f;
        gpu.tcScale[1] = tile.tileCopyHeight != 0 ? float(copy.height) / float(tile.tileCopyHeight) : 1.0f;
        gpu.ulScale[0] = copy.ulScaleS != 0 ? gpu.tcScale[0] : 1.0f;
        gpu.ulScale[1] = copy.ulScaleT != 0 ? gpu.tcScale[1] : 1.0f;
        gpu.texelShift[0] = uint32_t(copy.texelShift[0]);
        gpu.texelShift[1] = uint32_t(copy.texelShift[1]);
        gpu.texelMask[0] = copy.texelMask[0];
        gpu.texelMask[1] = copy.texelMask[1];
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = textureCount++;
        }
        tileCopyBindings.push_back({copy.texture.get(), slot});
        tileTextures[i].image = copy.texture.get();
        textureBarriers.push_back({copy.texture.get(), tessera::RenderTextureLayout::SHADER_READ});
        gpu.textureIndex = slot;
        gpu.textureDimensions[0] = float(copy.textureWidth);
        gpu.textureDimensions[1] = float(copy.textureHeight);
        gpu.textureDimensions[2] = 1.0f;
        gpu.flags = (gpu.flags & ~kFlagTileCopyBits) | (7u ^ (tile.reinterpret != 0 ? 1u : 0u));
    }
}

float FramebufferRenderer::edgeAnchor(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    if (origin >= kNoOrigin) return float(nativeWidth) * 0.5f;
    return float((nativeWidth * int32_t(origin)) / 1024) * extendFactor +
           float(nativeWidth / 2) * (1.0f - extendFactor);
}

int32_t FramebufferRenderer::edgeAnchorPixels(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    if (origin >= kNoOrigin) return nativeWidth / 2;
    return int32_t(std::lround(edgeAnchor(origin, nativeWidth, extendFactor)));
}

ScissorRect FramebufferRenderer::mapScissor(const FixedPointRect& rect, const float scale[2], int32_t nativeWidth,
                                            float aspect, float extendFactor, int32_t misalignment, uint16_t leftOrigin,
                                            uint16_t rightOrigin) {
    if (rect.isNull()) return {};
    ScissorRect out;
    const int32_t leftAnchor = edgeAnchorPixels(leftOrigin, nativeWidth, extendFactor);
    const int32_t rightAnchor = edgeAnchorPixels(rightOrigin, nativeWidth, extendFactor);
    const int32_t x0 = rect.left(true);
    const int32_t x1 = rect.right(true);
    out.left = int32_t(std::floor((float(x0 - leftAnchor) * aspect + float(leftAnchor)) * scale[0]));
    out.right = int32_t(std::ceil((float(x1 - rightAnchor) * aspect + float(rightAnchor)) * scale[0]));
    out.top = int32_t(std::lround(float(rect.top(true)) * scale[1]));
    out.bottom = int32_t(std::lround(float(rect.bottom(true)) * scale[1]));
    // A vertical scale below one half rounds to 0: whole N64 pixels are then one target pixel.
    const int32_t pixel = std::max<int32_t>(int32_t(std::lround(scale[1])), 1);
    if (leftOrigin < kNoOrigin) out.left -= (out.left % pixel) + misalignment;
    if (rightOrigin < kNoOrigin) out.right -= (out.right % pixel) + misalignment;
    return out;
}

FramebufferRenderer::FramebufferRenderer(tessera::RenderDevice* device_, const ShaderLibrary* shaderLibrary_)
    : device(device_), shaderLibrary(shaderLibrary_), uploader(std::make_unique<BufferUploader>(device_)) {
    if (shaderLibrary != nullptr) {
        commonSet =
            std::make_unique<RendererCommonDescriptorSet>(*shaderLibrary, device->getCapabilities().raytracing, device);
    }
    testZSet = std::make_unique<RSPVertexTestZDescriptorSet>(device);
    if (device != nullptr) {
        tessera::RenderBufferDesc desc;
        desc.size = 256;
        desc.heapType = tessera::RenderHeapType::DEFAULT;
        desc.flags = tessera::RenderBufferFlag::STORAGE;
        emptyRecords = device->createBuffer(desc);
    }
}

void FramebufferRenderer::uploadBuffers(RenderWorker* worker, const DrawData& data) {
    using namespace tessera;
    frameParams = {frameCount, viewUbershaders, ditherNoiseStrength};
    frameOutputBuffers = data.outputBuffers;
    uploads.resize(2);
    uploads[0].data = reinterpret_cast<const uint8_t*>(instanceRenderIndices.data());
    uploads[0].begin = 0;
    uploads[0].end = instanceRenderIndices.size();
    uploads[0].stride = sizeof(RenderIndices);
    uploads[0].bufferFlags = RenderBufferFlag::STORAGE;
    uploads[0].target = &renderIndicesBuffer;
    uploads[1].data = reinterpret_cast<const uint8_t*>(&frameParams);
    uploads[1].begin = 0;
    uploads[1].end = 1;
    uploads[1].stride = sizeof(FrameParams);
    uploads[1].bufferFlags = RenderBufferFlag::CONSTANT;
    uploads[1].target = &frameParamsBuffer;
    if (uploader != nullptr) uploader->submit(worker, uploads);

    if (commonSet != nullptr) {
        RenderDescriptorSet* set = commonSet->get();
        if (frameParamsBuffer.defaultBuffer != nullptr) {
            set->setBuffer(commonSet->frameParams, frameParamsBuffer.defaultBuffer.get(), sizeof(FrameParams));
        }
        auto structured = [&](uint32_t offset, const RenderBuffer* buffer, uint32_t stride) {
            if (buffer == nullptr) buffer = emptyRecords.get();
            if (buffer == nullptr) return;
            const RenderBufferStructuredView view = {stride, 0};
            set->setBuffer(commonSet->firstStructuredBuffer + offset, buffer, 0, &view);
        };
        structured(0, data.bufferPairs[DrawBufferPair::RdpParams].defaultBuffer.get(), 128);
        structured(1, data.bufferPairs[DrawBufferPair::RdpTiles].defaultBuffer.get(), 64);
        structured(2, data.bufferPairs[DrawBufferPair::GpuTiles].defaultBuffer.get(), 52);
        structured(3, renderIndicesBuffer.defaultBuffer.get(), sizeof(RenderIndices));
        structured(4, data.bufferPairs[DrawBufferPair::RenderParams].defaultBuffer.get(), 20);
    }
    if (testZSet != nullptr) {
        RenderDescriptorSet* set = testZSet->get();
        const RenderBufferStructuredView vec4s = {16, 0};
        const RenderBufferStructuredView words = {4, 0};
        const OutputBuffer& screenPos = data.outputBuffers[OutputBufferIndex::ProcessPos];
        const OutputBuffer& dstFaces = data.outputBuffers[OutputBufferIndex::TestZFaceIndices];
        const BufferPair& srcFaces = data.bufferPairs[kFaceIndicesPair];
        if (screenPos.buffer != nullptr) set->setBuffer(testZSet->screenPos, screenPos.buffer.get(), 0, &vec4s);
        if (srcFaces.defaultBuffer != nullptr) {
            set->setBuffer(testZSet->srcFaceIndices, srcFaces.defaultBuffer.get(), srcFaces.allocatedSize, &words);
        }
        if (dstFaces.buffer != nullptr) {
            set->setBuffer(testZSet->dstFaceIndices, dstFaces.buffer.get(), dstFaces.capacity, &words);
        }
    }
    frameData = &data;
    writeTextureSets();
}

void RendererDescriptorSets::setup(DrawData& data, float prevFrameWeight, float curFrameWeight) {
    using namespace tessera;
    OutputBuffer* outputs = data.outputBuffers;
    const uint64_t start = outputs[OutputBufferIndex::ProcessPos].used / 16;
    const uint64_t vertices = data.worldIndices.size();
    processParams.vertexStart = uint32_t(start);
    processParams.vertexCount = vertices > start ? uint32_t(vertices - start) : 0;
    processParams.prevFrameWeight = prevFrameWeight;
    processParams.curFrameWeight = curFrameWeight;
    outputs[OutputBufferIndex::ProcessPos].used += uint64_t(processParams.vertexCount) * 16;
    outputs[OutputBufferIndex::ProcessTc].used += uint64_t(processParams.vertexCount) * 8;
    outputs[OutputBufferIndex::ProcessCol].used += uint64_t(processParams.vertexCount) * 16;

    RenderDescriptorSet* set = processSet->get();
    auto typed = [&](RenderDescriptorSet* target, uint32_t index, uint32_t pair, size_t view) {
        const BufferPair& buffers = data.bufferPairs[pair];
        if (buffers.defaultBuffer == nullptr || view >= buffers.formattedViews.size()) return;
        target->setBuffer(index, buffers.defaultBuffer.get(), 0, nullptr, buffers.formattedViews[view].get());
    };
    auto structured = [&](RenderDescriptorSet* target, uint32_t index, const RenderBuffer* buffer, uint32_t stride) {
        if (buffer == nullptr) return;
        const RenderBufferStructuredView view = {stride, 0};
        target->setBuffer(index, buffer, 0, &view);
    };
    const RSPProcessDescriptorSet& p = *processSet;
    const uint32_t vertexArrays[] = {p.srcPos,
                                     p.srcVel,
                                     p.srcTc,
                                     p.srcTcVel,
                                     p.srcCol,
                                     p.srcNorm,
                                     p.srcViewProjIndices,
                                     p.srcWorldIndices,
                                     p.srcFogIndices,
                                     p.srcLightIndices,
                                     p.srcLightCounts,
                                     p.srcLookAtIndices};
    // Colours and normals are one byte array read through its two typed views.
    const uint32_t pairs[] = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < std::size(vertexArrays); i++) typed(set, vertexArrays[i], pairs[i], i == 5 ? 1 : 0);
    auto pairBuffer = [&](uint32_t pair) { return data.bufferPairs[pair].defaultBuffer.get(); };
    structured(set, p.rspViewportVector, pairBuffer(DrawBufferPair::RspViewports), 24);
    structured(set, p.rspFogVector, pairBuffer(DrawBufferPair::RspFogs), 8);
    structured(set, p.rspLightVector, pairBuffer(DrawBufferPair::RspLights), 48);
    structured(set, p.rspLookAtVector, pairBuffer(DrawBufferPair::RspLookAts), 24);
    structured(set, p.viewProjTransforms, pairBuffer(DrawBufferPair::DisplayViewProjTransforms), 64);
    structured(set, p.worldTransforms, pairBuffer(DrawBufferPair::WorldTransforms), 64);
    structured(set, p.dstPos, outputs[OutputBufferIndex::ProcessPos].buffer.get(), 16);
    structured(set, p.dstTc, outputs[OutputBufferIndex::ProcessTc].buffer.get(), 8);
    structured(set, p.dstCol, outputs[OutputBufferIndex::ProcessCol].buffer.get(), 16);

    // Each modification is two words: which vertex and what.
    modifyCount = uint32_t(data.modifyPosUints.size() / 2);
    typed(modifySet->get(), modifySet->srcModifyPos, 12, 0);
    structured(modifySet->get(), modifySet->screenPos, outputs[OutputBufferIndex::ProcessPos].buffer.get(), 16);
}

FramebufferRenderer::~FramebufferRenderer() {
    // The uploader's thread may still read this frame's arrays.
    if (uploader != nullptr) uploader->wait();
    destroyDummyTextures();
}

void FramebufferRenderer::destroyDummyTextures() {
    colorDummyView.reset();
    depthDummyView.reset();
    colorDummy.reset();
    depthDummy.reset();
    colorDummyReady = false;
    depthDummyReady = false;
}

void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool viewUbershaders_, float ditherNoiseStrength_,
                                            const tessera::RenderMultisampling& multisampling) {
    using namespace tessera;
    resetInstructions();
    viewUbershaders = viewUbershaders_ ? 1 : 0;
    ditherNoiseStrength = ditherNoiseStrength_;
    auto make = [&](RenderFormat format, RenderTextureFlags flags, const char* name) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 4, format, flags);
        desc.multisampling = multisampling;
        std::unique_ptr<RenderTexture> texture = worker->device->createTexture(desc);
        if (texture != nullptr) texture->setName(name);
        return texture;
    };
    auto view = [](RenderTexture* texture, RenderFormat format) -> std::unique_ptr<RenderTextureView> {
        if (texture == nullptr) return nullptr;
        RenderTextureViewDesc desc;
        desc.format = format;
        desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        return texture->createTextureView(desc);
    };
    if (colorDummy == nullptr) {
        const RenderFormat format = shaderLibrary != nullptr ? shaderLibrary->colorFormat() : colorBufferFormat(false);
        colorDummy = make(format, RenderTextureFlag::RENDER_TARGET, "Framebuffer Renderer Color Dummy");
        colorDummyView = view(colorDummy.get(), format);
        colorDummyReady = false;
    }
    if (depthDummy == nullptr) {
        depthDummy = make(RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, "Framebuffer Renderer Depth Dummy");
        depthDummyView = view(depthDummy.get(), RenderFormat::D32_FLOAT);
        depthDummyReady = false;
    }
    if (imageDummy == nullptr || tmemDummy == nullptr || zeroUpload == nullptr) {
        RenderDevice* dummyDevice = worker->device;
        imageDummy = dummyDevice->createTexture(RenderTextureDesc::Texture2D(1, 1, RenderFormat::R8G8B8A8_UNORM));
        RenderTextureDesc tmemDesc = RenderTextureDesc::Texture2D(1, 1, RenderFormat::R8_UINT);
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        tmemDummy = dummyDevice->createTexture(tmemDesc);
        if (imageDummy != nullptr) imageDummy->setName("Framebuffer Renderer Texture Dummy");
        if (tmemDummy != nullptr) tmemDummy->setName("Framebuffer Renderer TMEM Dummy");
        RenderBufferDesc zeros;
        zeros.size = 256;
        zeros.heapType = RenderHeapType::UPLOAD;
        zeroUpload = dummyDevice->createBuffer(zeros);
        if (zeroUpload != nullptr) {
            if (void* mapped = zeroUpload->map()) {
                std::memset(mapped, 0, 256);
                zeroUpload->unmap();
            }
        }
        samplingDummiesReady = false;
    }
}

void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                      RendererDescriptorSets* rsp, const OutputBuffer* outputBuffers) {
    using namespace tessera;
    RenderCommandList* list = worker->commandList.get();
    if (!colorDummyReady && colorDummy != nullptr) {
        const RenderTextureBarrier barrier = {colorDummy.get(), RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        colorDummyReady = true;
    }
    if (!depthDummyReady && depthDummy != nullptr) {
        const RenderTextureBarrier barrier = {depthDummy.get(), RenderTextureLayout::DEPTH_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        depthDummyReady = true;
    }
    if (!samplingDummiesReady && imageDummy != nullptr && tmemDummy != nullptr && zeroUpload != nullptr) {
        // Both rows are 256 zero bytes of the upload buffer, a row pitch every back end accepts.
        RenderTextureBarrier barriers[2] = {{imageDummy.get(), RenderTextureLayout::COPY_DEST},
                                            {tmemDummy.get(), RenderTextureLayout::COPY_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        list->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(imageDummy.get()),
            RenderTextureCopyLocation::PlacedFootprint(zeroUpload.get(), RenderFormat::R8G8B8A8_UNORM, 1, 1, 1, 64));
        list->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(tmemDummy.get()),
            RenderTextureCopyLocation::PlacedFootprint(zeroUpload.get(), RenderFormat::R8_UINT, 1, 1, 1, 256));
        barriers[0].layout = barriers[1].layout = RenderTextureLayout::SHADER_READ;
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
        samplingDummiesReady = true;
    }

    for (BufferUploader* workloadUploader : uploaders) workloadUploader->commandListBeforeBarriers(worker);
    if (uploader != nullptr) uploader->commandListBeforeBarriers(worker);
    for (BufferUploader* workloadUploader : uploaders) workloadUploader->commandListCopyResources(worker);
    if (uploader != nullptr) uploader->commandListCopyResources(worker);
    for (BufferUploader* workloadUploader : uploaders) workloadUploader->commandListAfterBarriers(worker);

    if (rsp != nullptr && outputBuffers != nullptr) {
        // Each pass writes its outputs on the compute stage and hands them to the draws; 64 vertices
        // or edits per group.
        auto pass = [&](const LibraryPipeline& pipeline, const char* name, const void* constants,
                        RenderDescriptorSet* set, uint32_t count, uint32_t bufferCount) {
            if (count == 0) return;
            if (!pipeline.valid()) {
                platform::log::warn(platform::log::Channel::Render, "framebuffer renderer: {} is not built", name);
                return;
            }
            RenderBufferBarrier barriers[3];
            uint32_t used = 0;
            for (uint32_t i = 0; i < bufferCount; i++) {
                if (outputBuffers[i].buffer != nullptr) {
                    barriers[used++] = {outputBuffers[i].buffer.get(), RenderBufferAccessBit::WRITE};
                }
            }
            list->barriers(RenderBarrierStage::COMPUTE, barriers, used, nullptr, 0);
            list->setPipeline(pipeline.pipeline.get());
            list->setComputePipelineLayout(pipeline.pipelineLayout.get());
            list->setComputePushConstants(0, constants);
            list->setComputeDescriptorSet(set, 0);
            list->dispatch((count + 63) / 64, 1, 1);
            for (uint32_t i = 0; i < used; i++) barriers[i].access = RenderBufferAccessBit::READ;
            list->barriers(RenderBarrierStage::GRAPHICS, barriers, used, nullptr, 0);
        };
        if (shaderLibrary != nullptr) {
            pass(shaderLibrary->rspProcess, "rspProcess", &rsp->processParams, rsp->processSet->get(),
                 rsp->processParams.vertexCount, 3);
            pass(shaderLibrary->rspModify, "rspModify", &rsp->modifyCount, rsp->modifySet->get(), rsp->modifyCount, 1);
        }
    }

    if (uploader != nullptr) uploader->commandListAfterBarriers(worker);
    workloadUploaders = uploaders;
    if (!textureBarriers.empty()) {
        std::vector<RenderTextureBarrier> barriers;
        barriers.reserve(textureBarriers.size());
        for (const TextureBarrier& barrier : textureBarriers) barriers.push_back({barrier.texture, barrier.layout});
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                       uint32_t(barriers.size()));
    }
}

void FramebufferRenderer::waitForUploaders() {
    if (uploader != nullptr) uploader->wait();
    for (BufferUploader* workloadUploader : workloadUploaders) workloadUploader->wait();
}

void FramebufferRenderer::recordVertexTestZ(RenderWorker* worker, const PairRecord& record,
                                            const Instruction& instruction, bool multisampled,
                                            const std::function<void()>& makeDepthReadable) {
    using namespace tessera;
    if (shaderLibrary == nullptr || frameOutputBuffers == nullptr || testZSet == nullptr ||
        record.setWithDepth == nullptr) {
        return;
    }
    const LibraryPipeline& pass = multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
    const RenderBuffer* output = frameOutputBuffers[OutputBufferIndex::TestZFaceIndices].buffer.get();
    if (!pass.valid() || output == nullptr) return;
    makeDepthReadable();
    RenderCommandList* list = worker->commandList.get();
    RenderBufferBarrier barrier = {output, RenderBufferAccessBit::WRITE};
    list->barriers(RenderBarrierStage::COMPUTE, &barrier, 1, nullptr, 0);
    list->setPipeline(pass.pipeline.get());
    list->setComputePipelineLayout(pass.pipelineLayout.get());
    list->setComputePushConstants(0, &instruction.testZ);
    list->setComputeDescriptorSet(testZSet->get(), 0);
    list->setComputeDescriptorSet(record.setWithDepth->get(), 1);
    list->dispatch(1, 1, 1);
    barrier.access = RenderBufferAccessBit::READ;
    list->barriers(RenderBarrierStage::GRAPHICS, &barrier, 1, nullptr, 0);
}

void FramebufferRenderer::recordFramebufferPair(RenderWorker* worker, uint32_t pairIndex) {
    using namespace tessera;
    if (pairIndex >= pairCount || pairIndex >= pairRecords.size()) return;
    const PairRecord& record = pairRecords[pairIndex];
    const RenderFramebufferCache::Entry* targets = record.targets;
    if (targets == nullptr || targets->framebuffer == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    RenderTarget* color = targets->colorTarget;
    RenderTarget* depth = targets->depthTarget;
    RenderTextureBarrier barriers[2];
    uint32_t count = 0;
    if (color != nullptr && !color->isEmpty())
        barriers[count++] = {color->texture.get(), RenderTextureLayout::COLOR_WRITE};
    if (depth != nullptr && !depth->isEmpty())
        barriers[count++] = {depth->texture.get(), RenderTextureLayout::DEPTH_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    list->setFramebuffer(targets->framebuffer.get());

    const bool hasColor = color != nullptr && !color->isEmpty();
    const bool hasDepth = depth != nullptr && !depth->isEmpty();
    RasterShaderUber* uber = record.shaderCache != nullptr ? record.shaderCache->getUber() : nullptr;
    if (uber != nullptr) uber->waitForPipelineCreation();
    const RenderPipelineLayout* layout = uber != nullptr ? uber->pipelineLayout.get() : nullptr;
    const bool canDraw = layout != nullptr && commonSet != nullptr && frameData != nullptr &&
                         record.setWithDepth != nullptr && record.setWithoutDepth != nullptr;
    bool depthReadable = false;
    // What the command list holds, so that draws set only what changes.
    struct {
        const RenderPipeline* pipeline = nullptr;
        ScissorRect scissor;
        bool scissorSet = false;
        InstructionKind vertexKind = InstructionKind::None;
        bool testZIndices = false;
        uint32_t textureSet = UINT32_MAX;
    } bound;
    auto bindPairSet = [&]() {
        if (!canDraw) return;
        FramebufferPairDescriptorSet* set = depthReadable ? record.setWithDepth.get() : record.setWithoutDepth.get();
        list->setGraphicsDescriptorSet(set->get(), 3);
    };
    auto bindGraphics = [&]() {
        bound = {};
        if (!canDraw) return;
        list->setGraphicsPipelineLayout(layout);
        list->setGraphicsDescriptorSet(commonSet->get(), 0);
        bindPairSet();
        list->setViewports(&record.viewport, 1);
    };
    // Decal draws and vertex-test-Z passes read the depth drawn so far: the depth target becomes
    // readable and the pair draws through its colour-only framebuffer until depth is written again.
    auto makeDepthReadable = [&]() {
        if (depthReadable || !hasDepth || targets->depthReadOnlyFramebuffer == nullptr) return;
        const RenderTextureBarrier barrier = {depth->texture.get(), RenderTextureLayout::DEPTH_READ};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
        list->setFramebuffer(targets->depthReadOnlyFramebuffer.get());
        depthReadable = true;
    };
    auto makeDepthWritable = [&]() {
        if (!depthReadable) return;
        const RenderTextureBarrier barrier = {depth->texture.get(), RenderTextureLayout::DEPTH_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(targets->framebuffer.get());
        depthReadable = false;
    };
    auto skipDraw = [&](bool& reported, const char* why) {
        if (reported) return;
        platform::log::warn(platform::log::Channel::Render, "framebuffer renderer: draws {} are skipped", why);
        reported = true;
    };
    const int32_t width = int32_t(record.targetWidth);
    const int32_t height = int32_t(record.targetHeight);
    for (const std::vector<uint32_t>& run : record.runs) {
        makeDepthWritable();
        bindGraphics();
        for (uint32_t index : run) {
            const Instruction& instruction = instructions[index];
            switch (instruction.kind) {
                case InstructionKind::Clear: {
                    const ScissorRect& r = instruction.clearRect;
                    const bool whole = r.left <= 0 && r.top <= 0 && r.right >= width && r.bottom >= height;
                    const RenderRect rect = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                                             std::min(r.bottom, height)};
                    if (!whole && (rect.right <= rect.left || rect.bottom <= rect.top)) break;
                    const RenderRect* rects = whole ? nullptr : &rect;
                    const uint32_t rectCount = whole ? 0 : 1;
                    if (hasColor && !instruction.clearsDepth) {
                        const RenderColor value = {instruction.clearColor[0], instruction.clearColor[1],
                                                   instruction.clearColor[2], instruction.clearColor[3]};
                        list->clearColor(0, value, rects, rectCount);
                    } else if (!hasColor) {
                        // A read-only depth attachment takes no clear.
                        if (depthReadable) {
                            makeDepthWritable();
                            bindPairSet();
                        }
                        list->clearDepth(true, false, instruction.clearDepth, 0, rects, rectCount);
                    }
                    break;
                }
                case InstructionKind::Indexed:
                case InstructionKind::RawTriangles:
                case InstructionKind::Rectangle: {
                    const RenderPipeline* pipeline = canDraw ? pipelineFor(instruction, record) : nullptr;
                    if (pipeline == nullptr) {
                        skipDraw(reportedMissingPipeline, "without a raster pipeline");
                        break;
                    }
                    const bool testZIndices = (instruction.flags & 1u) != 0;
                    if (instruction.kind != bound.vertexKind ||
                        (instruction.kind == InstructionKind::Indexed && testZIndices != bound.testZIndices)) {
                        if (!setDrawBuffers(list, instruction.kind, testZIndices)) {
                            bound.vertexKind = InstructionKind::None;
                            skipDraw(reportedMissingBuffers, "without vertex or index buffers");
                            break;
                        }
                        bound.vertexKind = instruction.kind;
                        bound.testZIndices = testZIndices;
                    }
                    // Vulkan takes no scissor left of or above the target.
                    const ScissorRect& s = instruction.scissor;
                    const ScissorRect scissor = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, width),
                                                 std::min(s.bottom, height)};
                    if (scissor.right <= scissor.left || scissor.bottom <= scissor.top) break;
                    if (((instruction.otherModeL >> 10) & 3u) == 3u && !depthReadable && hasDepth) {
                        makeDepthReadable();
                        bindPairSet();
                    }
                    if ((instruction.otherModeL & 0x20u) != 0 && depthReadable) {
                        makeDepthWritable();
                        bindPairSet();
                    }
                    const uint32_t textureSet =
                        index < instructionTextureSets.size() ? instructionTextureSets[index] : 0;
                    if (textureSet != bound.textureSet) {
                        bindTextureSet(list, textureSet);
                        bound.textureSet = textureSet;
                    }
                    if (!bound.scissorSet || !(scissor == bound.scissor)) {
                        const RenderRect rect = {scissor.left, scissor.top, scissor.right, scissor.bottom};
                        list->setScissors(&rect, 1);
                        bound.scissor = scissor;
                        bound.scissorSet = true;
                    }
                    if (pipeline != bound.pipeline) {
                        list->setPipeline(pipeline);
                        bound.pipeline = pipeline;
                    }
                    const RasterParams params = {index,
                                                 {0, 0, 0},
                                                 {instruction.screenScale[0], instruction.screenScale[1]},
                                                 {instruction.screenOffset[0], instruction.screenOffset[1]}};
                    list->setGraphicsPushConstants(0, &params, 0, sizeof(params));
                    const uint32_t vertices = 3 * instruction.triangleCount;
                    auto draw = [&]() {
                        if (instruction.kind == InstructionKind::Indexed) {
                            list->drawIndexedInstanced(vertices, 1, instruction.first, 0, 0);
                        } else {
                            list->drawInstanced(vertices, 1, instruction.first, 0);
                        }
                    };
                    draw();
                    if ((instruction.flags & 2u) != 0) {
                        // The noise passes add dither noise over what the draw covered.
                        const RenderPipeline* passes[2] = {nullptr, nullptr};
                        if ((instruction.flags & 4u) != 0) {
                            passes[0] = uber->noiseSubtractFullPipeline.get();
                        } else {
                            passes[0] = uber->noiseAddPipeline.get();
                            passes[1] = uber->noiseSubtractPipeline.get();
                        }
                        for (const RenderPipeline* pass : passes) {
                            if (pass == nullptr) continue;
                            list->setPipeline(pass);
                            draw();
                        }
                        bound.pipeline = nullptr;
                    }
                    break;
                }
                case InstructionKind::VertexTestZ:
                    recordVertexTestZ(worker, record, instruction, hasColor && color->multisampling.sampleCount > 1,
                                      makeDepthReadable);
                    // The compute pass replaced the graphics bindings.
                    bindGraphics();
                    break;
                default:
                    break;
            }
        }
        if (hasColor) color->markNeedsResolve();
        if (depth != nullptr) depth->markNeedsResolve();
    }
}

const tessera::RenderPipeline* FramebufferRenderer::pipelineFor(const Instruction& instruction,
                                                                const PairRecord& record) const {
    if (instruction.pipeline != nullptr) return instruction.pipeline;
    if (record.shaderCache == nullptr) return nullptr;
    // A description's specialised pipeline once it is built; the ubershader until then.
    const ShaderDescription description = {instruction.combine[0], instruction.combine[1], instruction.otherModeL,
                                           instruction.otherModeH, instruction.descriptionFlags};
    const RasterShader* specialized =
        record.ubershadersOnly ? nullptr : record.shaderCache->getSpecializedShader(description);
    if (specialized != nullptr && specialized->pipeline != nullptr) return specialized->pipeline.get();
    const RasterShaderUber* uber = record.shaderCache->getUber();
    if (uber == nullptr) return nullptr;
    const UbershaderVariant& v = instruction.variant;
    return uber->getPipeline(v.depthTest, v.depthWrite, v.coverageAdd);
}

bool FramebufferRenderer::setDrawBuffers(tessera::RenderCommandList* list, InstructionKind kind,
                                         bool testZIndices) const {
    using namespace tessera;
    const DrawData& data = *frameData;
    const RenderBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    uint64_t vertices = 0;
    if (kind == InstructionKind::Indexed) {
        // The vertex processing pass's outputs: position, texture coordinate and colour.
        vertices = data.worldIndices.size();
        for (uint32_t i = 0; i < 3; i++)
            buffers[i] = data.outputBuffers[OutputBufferIndex::ProcessPos + i].buffer.get();
    } else {
        vertices = data.triPosFloats.size() / 4;
        buffers[0] = data.bufferPairs[DrawBufferPair::TriPosFloats].defaultBuffer.get();
        buffers[1] = data.bufferPairs[DrawBufferPair::TriTcFloats].defaultBuffer.get();
        buffers[2] = data.bufferPairs[DrawBufferPair::TriColorFloats].defaultBuffer.get();
    }
    if (vertices == 0 || buffers[0] == nullptr || buffers[1] == nullptr || buffers[2] == nullptr) return false;
    const uint32_t strides[3] = {16, 8, 16};
    RenderVertexBufferView views[3];
    for (uint32_t i = 0; i < 3; i++) views[i] = {{buffers[i], 0}, uint32_t(vertices * strides[i])};
    list->setVertexBuffers(0, views, 3, RasterShader::kInputSlots);
    if (kind != InstructionKind::Indexed) return true;
    RenderIndexBufferView indices;
    indices.format = RenderFormat::R32_UINT;
    if (testZIndices) {
        const OutputBuffer& output = data.outputBuffers[OutputBufferIndex::TestZFaceIndices];
        indices.buffer = {output.buffer.get(), 0};
        indices.size = uint32_t(output.capacity & ~uint64_t(3));
    } else {
        const BufferPair& faces = data.bufferPairs[kFaceIndicesPair];
        indices.buffer = {faces.defaultBuffer.get(), 0};
        indices.size = uint32_t(faces.allocatedSize & ~uint64_t(3));
    }
    if (indices.buffer.ref == nullptr || indices.size == 0) return false;
    list->setIndexBuffer(&indices);
    return true;
}

void FramebufferRenderer::bindTextureSet(tessera::RenderCommandList* list, uint32_t poolIndex) {
    tessera::RenderDescriptorSet* images = nullptr;
    tessera::RenderDescriptorSet* tmem = nullptr;
    if (poolIndex < drawTextureSets.size()) {
        images = drawTextureSets[poolIndex].images->get();
        tmem = drawTextureSets[poolIndex].tmem->get();
    }
    if (images == nullptr || tmem == nullptr) return;
    list->setGraphicsDescriptorSet(images, 1);
    list->setGraphicsDescriptorSet(tmem, 2);
}

void FramebufferRenderer::writeTextureSets() {
    using namespace tessera;
    instructionTextureSets.assign(instructions.size(), 0);
    if (device == nullptr || imageDummy == nullptr || tmemDummy == nullptr) return;
    // Every device gets sets of eight, even one with descriptor indexing: the raster shaders index
    // their textures by tile, not by cache slot, and a slot-indexed form could not be run on the
    // CPU driver the tests draw with.
    constexpr uint32_t kSlots = TextureArrayDescriptorSet::kFixedTextureCount;
    auto take = [&]() -> uint32_t {
        if (drawTextureSetsUsed == drawTextureSets.size()) {
            DrawTextureSets sets;
            sets.images = std::make_unique<TextureArrayDescriptorSet>(false, 0, device);
            sets.tmem = std::make_unique<TextureArrayDescriptorSet>(false, 0, device);
            drawTextureSets.push_back(std::move(sets));
        }
        return drawTextureSetsUsed++;
    };
    auto write = [&](uint32_t poolIndex, const TileTextures* slots) {
        const DrawTextureSets& sets = drawTextureSets[poolIndex];
        for (uint32_t i = 0; i < kSlots; i++) {
            const RenderTexture* image = slots[i].image != nullptr ? slots[i].image : imageDummy.get();
            const RenderTexture* tmem = slots[i].tmem != nullptr ? slots[i].tmem : tmemDummy.get();
            sets.images->get()->setTexture(sets.images->firstTexture + i, image, RenderTextureLayout::SHADER_READ);
            sets.tmem->get()->setTexture(sets.tmem->firstTexture + i, tmem, RenderTextureLayout::SHADER_READ);
        }
    };
    // Entry 0: dummies only, for draws that sample nothing.
    drawTextureSetsUsed = 0;
    TileTextures slots[kSlots];
    write(take(), slots);
    TileTextures bound[kSlots];
    uint32_t current = 0;
    for (size_t n = 0; n < instructions.size() && n < instanceRenderIndices.size(); n++) {
        const InstructionKind kind = instructions[n].kind;
        if (kind != InstructionKind::Indexed && kind != InstructionKind::RawTriangles &&
            kind != InstructionKind::Rectangle) {
            continue;
        }
        const RenderIndices& indices = instanceRenderIndices[n];
        if (indices.rdpTileCount == 0) continue;
        for (uint32_t i = 0; i < kSlots; i++) {
            const size_t tile = size_t(indices.rdpTileIndex) + i;
            slots[i] = (i < indices.rdpTileCount && tile < tileTextures.size()) ? tileTextures[tile] : TileTextures();
        }
        if (current == 0 || !std::equal(slots, slots + kSlots, bound)) {
            current = take();
            write(current, slots);
            std::copy(slots, slots + kSlots, bound);
        }
        instructionTextureSets[n] = current;
    }
}

TextureSetUpdate FramebufferRenderer::updateTextureBindings() {
    TextureSetUpdate update;
    if (textureSetCapacity == 0 || textureSetCapacity < textureCount + 1) {
        update.remake = true;
        textureSetCapacity = (3 * (textureCount + 1)) / 2;
        boundTextureIndices.clear();
        boundGeneration = 0;
    } else if (useReplacements != boundReplacements) {
        boundTextureIndices.clear();
        boundGeneration = 0;
    }
    update.capacity = textureSetCapacity;
    boundReplacements = useReplacements;

    boundTextureIndices.resize(textureCount, 0);
    if (textureCacheGeneration != boundGeneration) {
        const size_t slots = std::min(textureIndices.size(), boundTextureIndices.size());
        for (size_t slot = 0; slot < slots; slot++) {
            if (textureIndices[slot] == boundTextureIndices[slot]) continue;
            boundTextureIndices[slot] = textureIndices[slot];
            if (slot >= textures.size()) continue;
            const TextureSlot& record = textures[slot];
            tessera::RenderTexture* replacement =
                slot < textureReplacements.size() ? textureReplacements[slot] : nullptr;
            tessera::RenderTexture* texture = nullptr;
            if (useReplacements == 1 && replacement != nullptr) {
                texture = replacement;
            } else {
                texture = record.first != nullptr ? record.first : record.second;
            }
            if (texture != nullptr) update.binds.emplace_back(uint32_t(slot), texture);
        }
        boundGeneration = textureCacheGeneration;
    }
    for (const TileCopyBinding& binding : tileCopyBindings) {
        update.binds.emplace_back(binding.slot, binding.texture);
        if (binding.slot < boundTextureIndices.size()) boundTextureIndices[binding.slot] = 0;
    }
    return update;
}

UbershaderVariant UbershaderVariant::of(uint32_t otherModeL, uint32_t otherModeH) {
    // The same rule that gives every raster pipeline its depth and coverage state.
    const RasterShader::DepthAndCoverage flags = RasterShader::depthAndCoverage(otherModeL, otherModeH);
    return {flags.depthTest, flags.depthWrite, flags.coverageAdd};
}

void FramebufferRenderer::resetInstructions() {
    instructions.clear();
    instanceRenderIndices.clear();
    pairCount = 0;
}

namespace {

bool isFillCycle(uint32_t otherModeH) { return ((otherModeH >> 20) & 3u) == 3u; }

float widen5(uint32_t v) { return float((v << 3) | (v >> 2)) / 255.0f; }

// An N64 depth word (3-bit exponent, 11-bit mantissa, 2 bits of dz) as the renderer's [0, 1] depth.
float depthWordToFloat(uint32_t word) {
    const uint32_t exponent = (word & 0xE000u) >> 13;
    const uint32_t mantissa = (word & 0x1FFCu) >> 2;
    const uint32_t shifted = mantissa << (6 - std::min(6u, exponent));
    const uint32_t bias = 0x40000u - (0x40000u >> exponent);
    return float(shifted + bias) / 262143.0f;
}

void unpackRGBA8(uint32_t color, float out[4]) {
    for (int i = 0; i < 4; i++) out[i] = float((color >> (24 - 8 * i)) & 0xFFu) / 255.0f;
}

// roundf without the library call: halves away from zero.
float roundAway(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;  // already whole, or not a number
    float t = float(int32_t(v));
    const float d = v - t;  // exact: t is v without its fraction
    if (d >= 0.5f) t += 1.0f;
    if (d <= -0.5f) t -= 1.0f;
    return t;
}

// Edges in whole pixels, rounded up, as the RDP's scissor treats them. Widened first: the edges of
// a null rectangle are the extreme integers.
float edgeX(int32_t quarterPixels) { return float((int64_t(quarterPixels) + 3) >> 2); }

}  // namespace

void FramebufferRenderer::writePairResources(const PairSetup& setup, PairRecord& record) {
    using namespace tessera;
    record.shaderCache = setup.shaderCache;
    record.ubershadersOnly = setup.ubershadersOnly != 0;
    RenderDevice* pairDevice = setup.worker->device;
    if (record.paramsBuffer == nullptr) {
        RenderBufferDesc desc;
        desc.size = 256;
        desc.heapType = RenderHeapType::UPLOAD;
        desc.flags = RenderBufferFlag::CONSTANT;
        record.paramsBuffer = pairDevice->createBuffer(desc);
        record.setWithDepth = std::make_unique<FramebufferPairDescriptorSet>(pairDevice);
        record.setWithoutDepth = std::make_unique<FramebufferPairDescriptorSet>(pairDevice);
    }
    if (record.paramsBuffer == nullptr) return;
    FramebufferParams params;
    params.resolution[0] = float(setup.targetWidth) / setup.scale[0];
    params.resolution[1] = float(setup.targetHeight) / setup.scale[1];
    params.resolutionScale[0] = setup.scale[0];
    params.resolutionScale[1] = setup.scale[1];
    params.horizontalMisalignment = setup.misalignment;
    if (void* mapped = record.paramsBuffer->map()) {
        std::memcpy(mapped, &params, sizeof(params));
        record.paramsBuffer->unmap();
    }
    const RenderTarget* color = setup.targets != nullptr ? setup.targets->colorTarget : nullptr;
    const RenderTarget* depth = setup.targets != nullptr ? setup.targets->depthTarget : nullptr;
    for (FramebufferPairDescriptorSet* pairSet : {record.setWithDepth.get(), record.setWithoutDepth.get()}) {
        RenderDescriptorSet* set = pairSet->get();
        set->setBuffer(pairSet->constants, record.paramsBuffer.get(), sizeof(FramebufferParams));
        if (color != nullptr && !color->isEmpty()) {
            set->setTexture(pairSet->colorTexture, color->texture.get(), RenderTextureLayout::SHADER_READ,
                            color->textureView.get());
        } else if (colorDummy != nullptr) {
            set->setTexture(pairSet->colorTexture, colorDummy.get(), RenderTextureLayout::SHADER_READ,
                            colorDummyView.get());
        }
    }
    if (depth != nullptr && !depth->isEmpty()) {
        record.setWithDepth->get()->setTexture(record.setWithDepth->depthTexture, depth->texture.get(),
                                               RenderTextureLayout::DEPTH_READ, depth->textureView.get());
    }
    if (depthDummy != nullptr) {
        record.setWithoutDepth->get()->setTexture(record.setWithoutDepth->depthTexture, depthDummy.get(),
                                                  RenderTextureLayout::DEPTH_READ, depthDummyView.get());
    }
}

namespace {

// Instructions are constructed a few at a time just ahead of the draws that fill them, so a record
// is still in the first-level cache when its fields are written.
constexpr size_t kInstructionBatch = 64;

template <typename T>
void reserveGrowing(std::vector<T>& storage, size_t size) {
    if (storage.capacity() < size) storage.reserve(std::max(size, 2 * storage.capacity()));
}

// A draw's scissor and its two origins lie together, so the last scissor mapped is recognised by
// comparing those bytes at once (field by field, the half-words would be loaded and compared one by
// one).
static_assert(offsetof(DrawCall, scissorLeftOrigin) == offsetof(DrawCall, scissor) + sizeof(FixedPointRect));
static_assert(offsetof(DrawCall, scissorRightOrigin) == offsetof(DrawCall, scissorLeftOrigin) + sizeof(uint16_t));
constexpr size_t kScissorKeyBytes = sizeof(FixedPointRect) + 2 * sizeof(uint16_t);

// The last scissor mapped, with the aspect and misalignment it was mapped with; `clamped` is the
// mapping cut to the bounds of projection `clampedFor`.
struct ScissorMemo {
    unsigned char key[kScissorKeyBytes] = {};
    float aspect = 0.0f;
    int32_t misalignment = 0;
    bool valid = false;
    ScissorRect mapped;
    ScissorRect clamped;
    uint32_t clampedFor = UINT32_MAX;

    bool holds(const DrawCall& draw, float drawAspect, int32_t drawMisalignment) const {
        return valid && std::memcmp(&draw.scissor, key, kScissorKeyBytes) == 0 &&
               std::bit_cast<uint32_t>(drawAspect) == std::bit_cast<uint32_t>(aspect) &&
               drawMisalignment == misalignment;
    }
};

struct AnchorMemo {
    uint16_t origin = kNoOrigin;
    float anchor = 0.0f;
};

void fillDrawFields(Instruction& instruction, const DrawCall& draw) {
    instruction.combine[0] = draw.combineL;
    instruction.combine[1] = draw.combineH;
    instruction.otherModeL = draw.otherModeL;
    instruction.otherModeH = draw.otherModeH;
    instruction.descriptionFlags = draw.shaderDescription.flags;
    instruction.variant = UbershaderVariant::of(draw.otherModeL, draw.otherModeH);
    instruction.triangleCount = draw.triangleCount;
}

}  // namespace

void FramebufferRenderer::prepareFramebufferPairs(const PairSetup& setup) {
    pairCount += 1;
    if (pairRecords.size() < pairCount) pairRecords.resize(pairCount);
    PairRecord& record = pairRecords[pairCount - 1];
    // The run's storage is taken over from last frame, so a steady frame allocates nothing.
    std::vector<uint32_t> run;
    if (!record.runs.empty()) run.swap(record.runs.front());
    record.runs.clear();
    run.clear();
    const FramebufferPair& pair = setup.workload->fbPairs[setup.pairIndex];
    const DrawData& data = setup.workload->drawData;
    const float scale[2] = {setup.scale[0], setup.scale[1]};
    const int32_t W = setup.nativeWidth;
    const float f = setup.extendFactor;
    const float targetW = scale[0] * float(W);
    const float targetH = float(setup.targetHeight);
    record.viewport = {0.0f, 0.0f, targetW, targetH, 0.0f, 1.0f};
    record.targets = setup.targets;
    record.targetWidth = setup.targetWidth;
    record.targetHeight = setup.targetHeight;
    if (setup.worker != nullptr) writePairResources(setup, record);

    // Pictures drawn for the native aspect are corrected to the target's; others are left alone.
    float s = 1.0f;
    if (!pair.scissorArea.isNull()) {
        const float w = float(pair.scissorArea.right(true) - pair.scissorArea.left(false));
        const float h = float(pair.scissorArea.bottom(true) - pair.scissorArea.top(false));
        if (h > 0.0f && std::fabs((w / h) / setup.nativeAspect - 1.0f) < 0.1f) {
            s = setup.nativeAspect / setup.targetAspect;
        }
    }
    const float hx = 1.0f / targetW;
    const float hy = -1.0f / targetH;
    const float e = 0.5f * targetW - 0.5f * (scale[1] * float(W));
    const float sx = (scale[1] * float(W)) / targetW;
    const int32_t misalignment = int32_t(setup.misalignment);
    const uint32_t maxDraws = setup.maxDraws < 0 ? UINT32_MAX : uint32_t(setup.maxDraws);
    const int32_t pairLeft = pair.scissorArea.ulx;
    const int32_t pairRight = pair.scissorArea.lrx;
    const bool ditherPasses = setup.ditherPassEnabled != 0;
    const uint8_t ditherFlags = setup.ditherPassVariant != 0 ? 6 : 2;
    // Anchored edges snap to whole N64 pixels of scale.y target pixels. When that is a whole number,
    // a whole edge's remainder is an integer one: exact, the same as fmod's, and far cheaper.
    const int32_t wholeScaleY =
        scale[1] >= 1.0f && scale[1] <= 8388608.0f && float(int32_t(scale[1])) == scale[1] ? int32_t(scale[1]) : 0;
    const auto snapRemainder = [&](float v) {
        if (wholeScaleY != 0 && std::fabs(v) < 8388608.0f) return float(int32_t(v) % wholeScaleY);
        return std::fmod(v, scale[1]);
    };

    // Every prepared draw is one instruction and one set of render indices, so their storage is
    // reserved once and filled through plain pointers.
    size_t total = 0;
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        if (!projection.scissorArea.isNull()) total += projection.drawCallCount;
    }
    total = std::min<size_t>(total, maxDraws);
    const size_t firstInstruction = instructions.size();
    reserveGrowing(instructions, firstInstruction + total);
    reserveGrowing(instanceRenderIndices, instanceRenderIndices.size() + total);
    size_t unconstructed = total;
    Instruction* out = nullptr;
    Instruction* outEnd = nullptr;
    RenderIndices* outIndices = nullptr;
    const auto constructBatch = [&] {
        const size_t count = std::min(kInstructionBatch, unconstructed);
        unconstructed -= count;
        instructions.resize(instructions.size() + count);
        instanceRenderIndices.resize(instanceRenderIndices.size() + count);
        outEnd = instructions.data() + instructions.size();
        out = outEnd - count;
        outIndices = instanceRenderIndices.data() + instanceRenderIndices.size() - count;
    };

    int32_t openTestZ = -1;
    uint32_t testZIndices = 0;
    ScissorMemo memo;
    const auto mappedScissor = [&](const DrawCall& draw, float aspect, int32_t drawMisalignment) {
        if (!memo.holds(draw, aspect, drawMisalignment)) {
            std::memcpy(memo.key, &draw.scissor, kScissorKeyBytes);
            memo.aspect = aspect;
            memo.misalignment = drawMisalignment;
            memo.valid = true;
            memo.mapped = mapScissor(draw.scissor, scale, W, aspect, f, drawMisalignment, draw.scissorLeftOrigin,
                                     draw.scissorRightOrigin);
            memo.clampedFor = UINT32_MAX;
        }
        return memo.mapped;
    };
    // Fill rectangles and the marks of vertex-test-Z passes; false for the other draws.
    const auto prepareSpecial = [&](const DrawCall& draw, Instruction& instruction) {
        if (isFillCycle(draw.otherModeH)) {
            instruction.kind = InstructionKind::Clear;
            const bool corrected = !(draw.rect.ulx <= pairLeft && draw.rect.lrx >= pairRight);
            instruction.clearRect = mapScissor(draw.rect, scale, W, corrected ? s : 1.0f, f,
                                               corrected ? misalignment : 0, draw.rectLeftOrigin, draw.rectRightOrigin);
            if (!setup.hasColorTarget) {
                instruction.clearsDepth = true;
                instruction.clearDepth = depthWordToFloat(draw.fillColor & 0xFFFFu);
            } else if (draw.highlightColor != 0) {
                unpackRGBA8(draw.highlightColor, instruction.clearColor);
            } else if (pair.colorSiz == 3) {
                unpackRGBA8(draw.fillColor, instruction.clearColor);
            } else {
                const uint32_t w = draw.fillColor & 0xFFFFu;
                instruction.clearColor[0] = widen5((w >> 11) & 31u);
                instruction.clearColor[1] = widen5((w >> 6) & 31u);
                instruction.clearColor[2] = widen5((w >> 1) & 31u);
                instruction.clearColor[3] = float(w & 1u);
            }
            return true;
        }
        if (draw.testZMode == 2) {
            instruction.kind = InstructionKind::None;
            openTestZ = -1;
            return true;
        }
        if (draw.testZMode == 1) {
            instruction.kind = InstructionKind::VertexTestZ;
            instruction.testZ.resolutionScale[0] = scale[0];
            instruction.testZ.resolutionScale[1] = scale[1];
            instruction.testZ.vertexIndex = draw.testZParam;
            instruction.testZ.srcIndexStart = draw.faceIndicesStart + 3;
            instruction.testZ.dstIndexStart = testZIndices;
            instruction.testZ.indexCount = 0;
            openTestZ = int32_t(&instruction - instructions.data());
            return true;
        }
        return false;
    };

    uint32_t remaining = uint32_t(total);
    for (uint32_t p = 0; p < pair.projectionCount && remaining > 0; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.scissorArea.isNull()) continue;
        float t = 1.0f;
        float projScale[2] = {1.0f, 1.0f};
        float projOffset[2] = {hx, hy};
        ScissorRect bounds = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        const uint32_t ti = projection.transformsIndex;
        const bool hasViewport =
            ti < data.rspViewports.size() && ti < data.viewportClipRatios.size() && ti < data.viewportOrigins.size();
        if (projection.usesViewport() && hasViewport) {
            const RSPViewport& vp = data.rspViewports[ti];
            const std::array<int16_t, 4>& r = data.viewportClipRatios[ti];
            const int32_t xa = int32_t(std::lround((vp.translate[0] - float(r[0]) * vp.scale[0]) * 4.0f));
            const int32_t xb = int32_t(std::lround((vp.translate[0] - float(r[2]) * vp.scale[0]) * 4.0f));
            const int32_t ya = int32_t(std::lround((vp.translate[1] - float(r[1]) * vp.scale[1]) * 4.0f));
            const int32_t yb = int32_t(std::lround((vp.translate[1] - float(r[3]) * vp.scale[1]) * 4.0f));
            const FixedPointRect viewport(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
            const FixedPointRect inside = viewport.intersection(projection.scissorArea);
            const uint16_t o = uint16_t(data.viewportOrigins[ti]);
            const bool stretched = o >= kNoOrigin && !inside.isNull() && !inside.isEmpty() &&
                                   inside.ulx <= pair.scissorArea.ulx && inside.lrx >= pair.scissorArea.lrx &&
                                   (inside.lrx - inside.ulx) > (inside.lry - inside.uly);
            if (!stretched) {
                t = s;
                projScale[0] = sx;
                const float shift =
                    o >= kNoOrigin ? 0.0f : (float(o) / 512.0f * e * f + e * (1.0f - f) - e) / (0.5f * targetW);
                projOffset[0] = hx + shift;
            }
            const float anchor = edgeAnchor(o, W, f);
            float left = roundAway(((edgeX(viewport.ulx) - anchor) * t + anchor) * scale[0]);
            float right = roundAway(((edgeX(viewport.lrx) - anchor) * t + anchor) * scale[0]);
            if (o < kNoOrigin) {
                left -= std::fmod(left, scale[1]);
                right -= std::fmod(right, scale[1]);
            }
            const float top = roundAway(edgeX(viewport.uly) * scale[1]);
            const float bottom = roundAway(edgeX(viewport.lry) * scale[1]);
            bounds = {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)),
                      int32_t(std::ceil(bottom))};
        } else if (projection.type == ProjectionType::Triangle) {
            t = s;
        }

        // One loop per kind of projection, so that a draw tests only what varies between draws.
        const uint32_t count = std::min(projection.drawCallCount, remaining);
        remaining -= count;
        const DrawCall* draws = projection.drawCalls.data();
        const auto forEachDraw = [&](auto&& prepareDraw) {
            for (uint32_t d = 0; d < count; d++) {
                const DrawCall& draw = draws[d];
                if (out == outEnd) constructBatch();
                *outIndices++ = {draw.callIndex, draw.faceIndicesStart, draw.tileIndex, draw.tileCount,
                                 draw.highlightColor};
                Instruction& instruction = *out++;
                if (prepareSpecial(draw, instruction)) continue;
                fillDrawFields(instruction, draw);
                prepareDraw(draw, instruction);
            }
        };
        if (projection.usesViewport()) {
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::Indexed;
                instruction.first = draw.faceIndicesStart;
                if (openTestZ >= 0) {
                    instruction.first = testZIndices;
                    instruction.flags |= 1;
                    instructions[size_t(openTestZ)].testZ.indexCount += 3 * draw.triangleCount;
                    testZIndices += 3 * draw.triangleCount;
                }
                instruction.screenScale[0] = projScale[0];
                instruction.screenScale[1] = projScale[1];
                instruction.screenOffset[0] = projOffset[0];
                instruction.screenOffset[1] = projOffset[1];
                mappedScissor(draw, t, 0);
                if (memo.clampedFor != p) {
                    const ScissorRect& m = memo.mapped;
                    memo.clamped = {std::max(m.left, bounds.left), std::max(m.top, bounds.top),
                                    std::min(m.right, bounds.right), std::min(m.bottom, bounds.bottom)};
                    memo.clampedFor = p;
                }
                instruction.scissor = memo.clamped;
            });
        } else if (projection.type == ProjectionType::Rectangle) {
            // Rectangles mostly repeat their origins: each side keeps the anchor of its last one.
            AnchorMemo leftAnchor = {kNoOrigin, edgeAnchor(kNoOrigin, W, f)};
            AnchorMemo rightAnchor = leftAnchor;
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::Rectangle;
                instruction.first = draw.triangleIndexStart;
                bool tileCopy = false;
                for (uint32_t i = 0; i < draw.tileCount; i++) {
                    const size_t at = size_t(draw.tileIndex) + i;
                    if (at < data.callTiles.size() && data.callTiles[at].usesTileCopy != 0) tileCopy = true;
                }
                const bool fullWidth = draw.rectLeftOrigin == kNoOrigin && draw.rectRightOrigin == kNoOrigin &&
                                       draw.rect.ulx <= pairLeft && draw.rect.lrx >= pairRight;
                const bool corrected =
                    draw.rectAspectMode == 2 || (!fullWidth && !tileCopy && draw.rectAspectMode != 1);
                const float drawAspect = corrected ? s : 1.0f;
                const int32_t drawMisalignment = corrected ? misalignment : 0;
                const auto mapEdge = [&](int32_t edge, uint16_t origin, AnchorMemo& anchors) {
                    if (origin != anchors.origin) anchors = {origin, edgeAnchor(origin, W, f)};
                    const float anchor = anchors.anchor;
                    float v = roundAway(((edgeX(edge) - anchor) * drawAspect + anchor) * scale[0]);
                    if (origin < kNoOrigin) v -= snapRemainder(v) + float(drawMisalignment);
                    return v;
                };
                const float left = mapEdge(draw.rect.ulx, draw.rectLeftOrigin, leftAnchor);
                const float right = mapEdge(draw.rect.lrx, draw.rectRightOrigin, rightAnchor);
                const float top = roundAway(edgeX(draw.rect.uly) * scale[1]);
                const float bottom = roundAway(edgeX(draw.rect.lry) * scale[1]);
                instruction.screenScale[0] = (right - left) / targetW;
                instruction.screenScale[1] = (bottom - top) / targetH;
                instruction.screenOffset[0] = ((right - left) / 2.0f + left - targetW / 2.0f) / (targetW / 2.0f) + hx;
                instruction.screenOffset[1] = (targetH / 2.0f - ((bottom - top) / 2.0f + top)) / (targetH / 2.0f) + hy;
                if (ditherPasses && ((draw.otherModeH >> 6) & 3u) == 2u && (draw.otherModeL & 0x30u) == 0) {
                    instruction.flags |= ditherFlags;
                }
                instruction.scissor = mappedScissor(draw, drawAspect, drawMisalignment);
            });
        } else {
            forEachDraw([&](const DrawCall& draw, Instruction& instruction) {
                instruction.kind = InstructionKind::RawTriangles;
                instruction.first = draw.triangleIndexStart;
                instruction.scissor = mappedScissor(draw, t, 0);
            });
        }
    }

    // The pair's instructions are consecutive, and so is its run.
    run.resize(total);
    for (size_t i = 0; i < total; i++) run[i] = uint32_t(firstInstruction + i);
    if (!run.empty()) record.runs.push_back(std::move(run));
}

}  // namespace Lumo
