// The framebuffer renderer's frame-wide GPU side: its buffers and descriptor sets, the upload of the
// frame's records into them, the dummy textures and set-up commands that come before any pair, and
// the vertex and index buffers each kind of draw binds.
#include "lumo/framebuffers/framebuffer_renderer.hpp"

#include <cstddef>
#include <cstring>

#include "lumo/shaders/raster_shader.hpp"
#include "platform/log.hpp"

namespace Lumo {

namespace {
// The face indices follow the twelve vertex arrays among the workload's buffer pairs.
constexpr uint32_t kFaceIndicesPair = 11;
}  // namespace

// Without a shader library there is no common descriptor set, uploadBuffers skips its writes, and
// recordSetup records neither compute pass. The library pointer is kept as given, so the library
// has to outlive the renderer.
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

// Submits the renderer's own two arrays for upload, then points the common and test-Z descriptor
// sets at the frame's buffers. It keeps pointers into data instead of copies, so the DrawData has
// to stay alive and in place until the last setDrawBuffers call of the frame.
void FramebufferRenderer::uploadBuffers(RenderWorker* worker, const DrawData& data) {
    using namespace tessera;
    // The flag and the noise strength are the ones resetFramebuffers stored, so that call has to
    // come first for the frame to see its new settings.
    frameParams = {frameCount, viewUbershaders, ditherNoiseStrength};
    frameOutputBuffers = data.outputBuffers;
    uploads.resize(2);
    // The upload takes a raw pointer into a member vector. Adding to the vector before the
    // uploader has been waited for could move its storage while the uploader's thread reads it.
    uploads[0].data = reinterpret_cast<const uint8_t*>(instanceRenderIndices.data());
    uploads[0].begin = 0;
    uploads[0].end = instanceRenderIndices.size();
    uploads[0].stride = sizeof(RenderIndices);
    uploads[0].bufferFlags = RenderBufferFlag::STORAGE;
    uploads[0].target = &renderIndicesBuffer;
    uploads[1].data = reinterpret_cast<const uint8_t*>(&frameParams);
    // The range counts elements of the given stride, not bytes: 0 to 1 is one whole FrameParams,
    // just as the entry above ends at the number of render indices.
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
        // Binds one structured buffer at a fixed offset from the set's first one. A missing buffer
        // is replaced by emptyRecords, so a frame without, say, tiles still gets a valid
        // descriptor in that slot instead of one left from an earlier frame. The offsets 0 to 4
        // have to match the set's layout, and the strides the size of the records in each buffer.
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
    // The test-Z set reads positions and the source face indices and has a separate buffer for the
    // resulting indices. setDrawBuffers binds that same output as the index buffer when
    // testZIndices is set. Unlike the common set there is no substitute here: a missing buffer
    // leaves its descriptor as it was.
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
    // setDrawBuffers dereferences this pointer without a check, so uploadBuffers has to run before
    // any draw binds its buffers.
    frameData = &data;
    writeTextureSets();
}

// Works out which vertices still need processing and binds the inputs and outputs of both compute
// passes. The parameters are only stored here; recordSetup reads them when it records the
// dispatches, so a second setup before that would replace the first range.
void RendererDescriptorSets::setup(DrawData& data, float prevFrameWeight, float curFrameWeight) {
    using namespace tessera;
    OutputBuffer* outputs = data.outputBuffers;
    // The bytes already used in the position output tell how many vertices earlier calls covered,
    // at 16 bytes each. With 1600 bytes used and 164 world indices, start is 100 and the count is
    // 64.
    const uint64_t start = outputs[OutputBufferIndex::ProcessPos].used / 16;
    const uint64_t vertices = data.worldIndices.size();
    processParams.vertexStart = uint32_t(start);
    // The comparison keeps the unsigned subtraction from wrapping when there is nothing new. The
    // count is then 0, the used sizes stay put and recordSetup skips the dispatch.
    processParams.vertexCount = vertices > start ? uint32_t(vertices - start) : 0;
    processParams.prevFrameWeight = prevFrameWeight;
    processParams.curFrameWeight = curFrameWeight;
    // The three outputs advance together, by 16, 8 and 16 bytes per vertex. The 64 vertices of the
    // example add 1024, 512 and 1024 bytes. Since the next start is derived from the position
    // output alone, the three must not get out of step.
    outputs[OutputBufferIndex::ProcessPos].used += uint64_t(processParams.vertexCount) * 16;
    outputs[OutputBufferIndex::ProcessTc].used += uint64_t(processParams.vertexCount) * 8;
    outputs[OutputBufferIndex::ProcessCol].used += uint64_t(processParams.vertexCount) * 16;

    RenderDescriptorSet* set = processSet->get();
    // Binds one of a pair's formatted views. An absent buffer or view is skipped, and the
    // descriptor keeps what it held before.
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
    // The twelve bindings use only eleven pairs, 0 to 10, because entries 4 and 5 both name pair
    // 4: colours take its view 0 and normals its view 1. That is why the face indices are pair 11
    // and the position edits pair 12. A new array has to be added at the same place in both lists.
    for (size_t i = 0; i < std::size(vertexArrays); i++) typed(set, vertexArrays[i], pairs[i], i == 5 ? 1 : 0);
    auto pairBuffer = [&](uint32_t pair) { return data.bufferPairs[pair].defaultBuffer.get(); };
    structured(set, p.rspViewportVector, pairBuffer(DrawBufferPair::RspViewports), 24);
    structured(set, p.rspFogVector, pairBuffer(DrawBufferPair::RspFogs), 8);
    structured(set, p.rspLightVector, pairBuffer(DrawBufferPair::RspLights), 48);
    structured(set, p.rspLookAtVector, pairBuffer(DrawBufferPair::RspLookAts), 24);
    structured(set, p.viewProjTransforms, pairBuffer(DrawBufferPair::DisplayViewProjTransforms), 64);
    structured(set, p.worldTransforms, pairBuffer(DrawBufferPair::WorldTransforms), 64);
    // The strides repeat the per-vertex sizes added to the used counts above and the vertex
    // strides in setDrawBuffers. Changing one output's format means changing all three places.
    structured(set, p.dstPos, outputs[OutputBufferIndex::ProcessPos].buffer.get(), 16);
    structured(set, p.dstTc, outputs[OutputBufferIndex::ProcessTc].buffer.get(), 8);
    structured(set, p.dstCol, outputs[OutputBufferIndex::ProcessCol].buffer.get(), 16);

    // Each modification is two words: which vertex and what.
    modifyCount = uint32_t(data.modifyPosUints.size() / 2);
    // The edits are applied to the same position buffer the process pass writes, so their order in
    // recordSetup matters.
    typed(modifySet->get(), modifySet->srcModifyPos, 12, 0);
    structured(modifySet->get(), modifySet->screenPos, outputs[OutputBufferIndex::ProcessPos].buffer.get(), 16);
}

FramebufferRenderer::~FramebufferRenderer() {
    // The uploader's thread may still read this frame's arrays.
    if (uploader != nullptr) uploader->wait();
    destroyDummyTextures();
}

// Views go before the textures they were made from. Clearing the ready flags makes recordSetup
// transition the next textures again, since new ones don't inherit the old layout. The sampling
// dummies are left alone because they don't depend on the multisampling.
void FramebufferRenderer::destroyDummyTextures() {
    colorDummyView.reset();
    depthDummyView.reset();
    colorDummy.reset();
    depthDummy.reset();
    colorDummyReady = false;
    depthDummyReady = false;
}

// Starts a frame: clears the instructions, stores the settings and creates whatever dummies are
// missing. Existing colour and depth dummies are kept even if multisampling differs from the last
// call, so a change of sample count takes effect only after destroyDummyTextures.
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
        // The format follows the shader library's colour format, because a pipeline and the target
        // it draws to have to agree on it.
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
    // The three objects share one ready flag, so if any is missing all are made again and the zero
    // copy is recorded afresh.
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

// Records the work that has to precede the draws: dummy layouts, buffer copies, the two compute
// passes and the texture barriers. A null rsp or outputBuffers leaves out the compute passes only.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                      RendererDescriptorSets* rsp, const OutputBuffer* outputBuffers) {
    using namespace tessera;
    RenderCommandList* list = worker->commandList.get();
    // The flags are set when the barrier is recorded, not when it runs. The command list therefore
    // has to be executed, or the texture would be taken as ready while still in its initial
    // layout.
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
        // The last argument is the row width in texels: 64 texels of 4 bytes here and 256 texels
        // of 1 byte below both make 256 bytes, the size of zeroUpload.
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

    // The uploaders go through each stage together, so all copies lie between one group of
    // barriers before and another after. The workload uploaders finish before the compute passes,
    // which read their buffers.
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
            // Rounds up so that a partly filled group still runs: 64 vertices take one group and
            // 65 take two. The shader gets the exact count through the push constants.
            list->dispatch((count + 63) / 64, 1, 1);
            for (uint32_t i = 0; i < used; i++) barriers[i].access = RenderBufferAccessBit::READ;
            list->barriers(RenderBarrierStage::GRAPHICS, barriers, used, nullptr, 0);
        };
        if (shaderLibrary != nullptr) {
            // Processing comes before modification. Both write the position buffer, and in the
            // other order the processed positions would overwrite the edits. The write barrier
            // that opens the second pass makes it wait for the first one's results.
            pass(shaderLibrary->rspProcess, "rspProcess", &rsp->processParams, rsp->processSet->get(),
                 rsp->processParams.vertexCount, 3);
            pass(shaderLibrary->rspModify, "rspModify", &rsp->modifyCount, rsp->modifySet->get(), rsp->modifyCount, 1);
        }
    }

    // The renderer's own buffers can wait until here because neither compute pass binds the render
    // indices or the frame parameters.
    if (uploader != nullptr) uploader->commandListAfterBarriers(worker);
    // Kept without ownership for waitForUploaders, so these uploaders have to live until that wait
    // is done.
    workloadUploaders = uploaders;
    if (!textureBarriers.empty()) {
        std::vector<RenderTextureBarrier> barriers;
        barriers.reserve(textureBarriers.size());
        for (const TextureBarrier& barrier : textureBarriers) barriers.push_back({barrier.texture, barrier.layout});
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                       uint32_t(barriers.size()));
    }
}

// Waits for the renderer's own uploader and for those of the last recordSetup. Before the first
// recordSetup the second list is empty.
void FramebufferRenderer::waitForUploaders() {
    if (uploader != nullptr) uploader->wait();
    for (BufferUploader* workloadUploader : workloadUploaders) workloadUploader->wait();
}

// Binds the vertex buffers for a kind of draw and, for indexed draws, the index buffer. It returns
// false when something needed is missing or empty, and the caller should then skip the draw. A
// failure at the index buffer leaves the vertex buffers already bound.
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
        // A position is four floats, so 12 floats are 3 vertices and the views below cover 48, 24
        // and 48 bytes. Both kinds of draw share these strides and input slots.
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
    // Raw triangles carry their vertices in draw order and need no index buffer.
    if (kind != InstructionKind::Indexed) return true;
    RenderIndexBufferView indices;
    indices.format = RenderFormat::R32_UINT;
    if (testZIndices) {
        const OutputBuffer& output = data.outputBuffers[OutputBufferIndex::TestZFaceIndices];
        indices.buffer = {output.buffer.get(), 0};
        // The view spans the whole allocation, not just the indices in use, and is rounded down to
        // whole 32-bit indices: 1030 bytes become 1028. A buffer under 4 bytes gives size 0 and is
        // refused below.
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

}  // namespace Lumo
