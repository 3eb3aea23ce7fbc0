/*
 * Holds everything recorded for one frame: framebuffer pairs, the flat arrays their draws refer
 * to, and the GPU buffers made from them. begin() resets the workload and gives it an id, after
 * which recording appends to the arrays. updateCounts() then fixes how far each array reaches, the
 * two upload functions send the entries between the uploaded mark and that count, and
 * updateOffsets() moves the mark up. Most of reset() empties containers and rewinds offsets, while
 * the output buffers keep their capacity for the next frame.
 */
#include "lumo/workload/workload.hpp"

#include <cstring>

namespace Lumo {

// Duplicates one vertex across all per-vertex arrays and returns the index of the copy. The vertex
// must already exist, as nothing checks its range.
uint32_t VertexArrays::appendVertexCopy(uint32_t vertex) {
    // Read before the pushes: the old count is the index the copy will have.
    const uint32_t copy = vertexCount();
    forEachVertexArray([vertex](auto array) {
        // An array with perVertex 3 keeps vertex 2 in entries 6 to 8, so each component is copied
        // in turn to keep the arrays in step.
        for (uint32_t c = 0; c < array.perVertex; c++) {
            // Copied out first: the push may move the array.
            const auto entry = array.entries[array.perVertex * vertex + c];
            array.entries.push_back(entry);
        }
    });
    return copy;
}

// Adds up the bytes in use, not the reserved capacity. The list is kept by hand, so a new array
// counts only once it is added here.
size_t DrawData::recordedBytes() const {
    size_t bytes = 0;
    // sizeof does not evaluate its operand, so array[0] is fine even on an empty array.
    auto add = [&bytes](const auto& array) { bytes += array.size() * sizeof(array[0]); };
    add(posFloats);
    add(velFloats);
    add(tcFloats);
    add(tcVelFloats);
    add(normColBytes);
    add(viewProjIndices);
    add(worldIndices);
    add(fogIndices);
    add(lightIndices);
    add(lightCounts);
    add(lookAtIndices);
    add(faceIndices);
    add(modifyPosUints);
    add(posTransformed);
    add(posScreen);
    add(rdpParams);
    add(drawMaterials);
    add(renderParams);
    add(viewTransforms);
    add(projTransforms);
    add(viewProjTransforms);
    add(displayViewTransforms);
    add(displayProjTransforms);
    add(displayViewProjTransforms);
    add(prevViewTransforms);
    add(prevProjTransforms);
    add(prevViewProjTransforms);
    add(worldTransforms);
    add(prevWorldTransforms);
    add(invTWorldTransforms);
    add(interpWorldTransforms);
    add(rdpTiles);
    add(interpRdpTiles);
    add(gpuTiles);
    add(callTiles);
    add(rspViewports);
    add(viewportClipRatios);
    add(viewportOrigins);
    add(rspFogs);
    add(rspLights);
    add(rspLookAts);
    add(interpRspLookAts);
    add(loadOperations);
    add(triPosFloats);
    add(triTcFloats);
    add(triColorFloats);
    add(transformGroups);
    add(worldTransformGroupIndices);
    add(viewProjTransformGroupIndices);
    add(worldTransformSegmentedAddresses);
    add(worldTransformPhysicalAddresses);
    add(worldTransformVertexStarts);
    return bytes;
}

// Empties the arrays and then puts the default entries back. These defaults make the first
// recorded matrix or viewport land at index 1, not 0.
void DrawData::reset() {
    forEachVertexArray([](auto array) { array.entries.clear(); });
    faceIndices.clear();
    modifyPosUints.clear();
    rdpParams.clear();
    drawMaterials.clear();
    renderParams.clear();
    viewTransforms.clear();
    projTransforms.clear();
    viewProjTransforms.clear();
    displayViewTransforms.clear();
    displayProjTransforms.clear();
    displayViewProjTransforms.clear();
    prevViewTransforms.clear();
    prevProjTransforms.clear();
    prevViewProjTransforms.clear();
    worldTransforms.clear();
    prevWorldTransforms.clear();
    invTWorldTransforms.clear();
    interpWorldTransforms.clear();
    rdpTiles.clear();
    interpRdpTiles.clear();
    gpuTiles.clear();
    callTiles.clear();
    rspViewports.clear();
    viewportClipRatios.clear();
    viewportOrigins.clear();
    rspFogs.clear();
    rspLights.clear();
    rspLookAts.clear();
    interpRspLookAts.clear();
    loadOperations.clear();
    triPosFloats.clear();
    triTcFloats.clear();
    triColorFloats.clear();
    transformGroups.clear();
    worldTransformGroupIndices.clear();
    viewProjTransformGroupIndices.clear();
    worldTransformSegmentedAddresses.clear();
    worldTransformPhysicalAddresses.clear();
    worldTransformVertexStarts.clear();

    // Index 0 of every per-transforms and per-world-matrix array is the default state, so draws
    // recorded before any matrix or viewport command have something valid to point at.
    viewportClipRatios.push_back({1, 1, -1, -1});
    rspViewports.push_back(RSPViewport{});
    viewTransforms.push_back(float4x4::identity());
    projTransforms.push_back(float4x4::identity());
    viewProjTransforms.push_back(float4x4::identity());
    worldTransforms.push_back(float4x4::identity());
    transformGroups.push_back(TransformGroup{});
    // Points at the default transform group pushed just above, so the group must exist whenever
    // this entry does.
    worldTransformGroupIndices.push_back(0);
    viewProjTransformGroupIndices.push_back(0);
    worldTransformSegmentedAddresses.push_back(0);
    worldTransformPhysicalAddresses.push_back(0);
    worldTransformVertexStarts.push_back(0);
    viewportOrigins.push_back(0);
}

// Copies the current array sizes into the upload ranges. The upload functions read these counts
// and not the vectors, so entries added after this call are not sent until it runs again.
// DrawMaterials, GpuTiles, CallTiles and LoadOperations are counted here, but neither upload
// function sends them.
void DrawData::updateCounts() {
    const auto set = [this](CountedArray array, size_t count) { range(array).count = count; };
    set(CountedArray::PosFloats, posFloats.size());
    set(CountedArray::VelFloats, velFloats.size());
    set(CountedArray::TcFloats, tcFloats.size());
    set(CountedArray::TcVelFloats, tcVelFloats.size());
    set(CountedArray::NormColBytes, normColBytes.size());
    set(CountedArray::ViewProjIndices, viewProjIndices.size());
    set(CountedArray::WorldIndices, worldIndices.size());
    set(CountedArray::FogIndices, fogIndices.size());
    set(CountedArray::LightIndices, lightIndices.size());
    set(CountedArray::LightCounts, lightCounts.size());
    set(CountedArray::LookAtIndices, lookAtIndices.size());
    set(CountedArray::FaceIndices, faceIndices.size());
    set(CountedArray::ModifyPosUints, modifyPosUints.size());
    set(CountedArray::RdpParams, rdpParams.size());
    set(CountedArray::DrawMaterials, drawMaterials.size());
    set(CountedArray::RenderParams, renderParams.size());
    set(CountedArray::ViewProjTransforms, viewProjTransforms.size());
    set(CountedArray::WorldTransforms, worldTransforms.size());
    set(CountedArray::RdpTiles, rdpTiles.size());
    set(CountedArray::GpuTiles, gpuTiles.size());
    set(CountedArray::CallTiles, callTiles.size());
    set(CountedArray::RspViewports, rspViewports.size());
    set(CountedArray::RspFogs, rspFogs.size());
    set(CountedArray::RspLights, rspLights.size());
    set(CountedArray::RspLookAts, rspLookAts.size());
    set(CountedArray::LoadOperations, loadOperations.size());
    set(CountedArray::TriPosFloats, triPosFloats.size());
    set(CountedArray::TriTcFloats, triTcFloats.size());
    set(CountedArray::TriColorFloats, triColorFloats.size());
}

// Queues one upload for each array and submits them together. The matrices are not among them;
// uploadTransforms sends those on its own.
void DrawData::uploadBuffers(RenderWorker* worker, BufferUploader* uploader) {
    using namespace tessera;
    const bool raytracing = worker->device->getCapabilities().raytracing;
    // The list is a member, so entries from the previous call must go before new ones are added.
    uploads_.clear();
    const auto add = [this](CountedArray array, const void* data, uint64_t stride, RenderBufferFlags flags,
                            std::vector<RenderFormat> formats, uint32_t pair) {
        BufferUploader::Upload upload;
        // A raw pointer into the vector's storage, which growth of that vector would invalidate.
        // The arrays must not be appended to while the uploads still read from them.
        upload.data = static_cast<const uint8_t*>(data);
        // The range counts entries, not bytes. With 300 entries uploaded and a count of 420, only
        // entries 300 to 419 are new.
        upload.begin = range(array).uploaded;
        upload.end = range(array).count;
        upload.stride = stride;
        upload.bufferFlags = flags;
        upload.formats = std::move(formats);
        // The target is a slot in this object, so the object must stay in place while the upload
        // list is in use.
        upload.target = &bufferPairs[pair];
        uploads_.push_back(std::move(upload));
    };
    const RenderBufferFlags formatted = RenderBufferFlag::FORMATTED;
    const RenderBufferFlags formattedStorage = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    // The literal numbers 0 to 12 index bufferPairs directly and have to agree with its layout;
    // later calls use named indices.
    add(CountedArray::PosFloats, posFloats.data(), 4, formatted, {RenderFormat::R32_FLOAT}, 0);
    add(CountedArray::VelFloats, velFloats.data(), 4, formatted, {RenderFormat::R32_FLOAT}, 1);
    add(CountedArray::TcFloats, tcFloats.data(), 4, formatted, {RenderFormat::R32_FLOAT}, 2);
    add(CountedArray::TcVelFloats, tcVelFloats.data(), 4, formatted, {RenderFormat::R32_FLOAT}, 3);
    // The same bytes are given an unsigned and a signed format, so they can be read either way
    // without a second copy.
    add(CountedArray::NormColBytes, normColBytes.data(), 1, formattedStorage,
        {RenderFormat::R8_UINT, RenderFormat::R8_SINT}, 4);
    add(CountedArray::ViewProjIndices, viewProjIndices.data(), 2, formattedStorage, {RenderFormat::R16_UINT}, 5);
    add(CountedArray::WorldIndices, worldIndices.data(), 2, formattedStorage, {RenderFormat::R16_UINT}, 6);
    add(CountedArray::FogIndices, fogIndices.data(), 2, formattedStorage, {RenderFormat::R16_UINT}, 7);
    add(CountedArray::LightIndices, lightIndices.data(), 2, formattedStorage, {RenderFormat::R16_UINT}, 8);
    add(CountedArray::LightCounts, lightCounts.data(), 1, formattedStorage, {RenderFormat::R8_UINT}, 9);
    add(CountedArray::LookAtIndices, lookAtIndices.data(), 2, formattedStorage, {RenderFormat::R16_UINT}, 10);
    // Index data has no typed format. The acceleration structure flag is added only when the
    // device reports raytracing.
    add(CountedArray::FaceIndices, faceIndices.data(), 4,
        RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE |
            (raytracing ? RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT : 0u),
        {}, 11);
    add(CountedArray::ModifyPosUints, modifyPosUints.data(), 4, formatted, {RenderFormat::R32_UINT}, 12);
    // From here on, most strides are the size of a C++ struct, so a change to its layout also
    // changes the data the GPU receives.
    add(CountedArray::RdpParams, rdpParams.data(), sizeof(RDPParams), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RdpParams);
    add(CountedArray::RenderParams, renderParams.data(), sizeof(ShaderDescription), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RenderParams);
    add(CountedArray::RdpTiles, rdpTiles.data(), sizeof(RDPTile), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RdpTiles);
    add(CountedArray::RspViewports, rspViewports.data(), sizeof(RSPViewport), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RspViewports);
    add(CountedArray::RspFogs, rspFogs.data(), sizeof(RSPFog), RenderBufferFlag::STORAGE, {}, DrawBufferPair::RspFogs);
    add(CountedArray::RspLights, rspLights.data(), sizeof(RSPLight), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RspLights);
    add(CountedArray::RspLookAts, rspLookAts.data(), sizeof(RSPLookAt), RenderBufferFlag::STORAGE, {},
        DrawBufferPair::RspLookAts);
    // The tri arrays are bound as vertex buffers only, without the storage flag the struct arrays
    // above have.
    add(CountedArray::TriPosFloats, triPosFloats.data(), 4, RenderBufferFlag::VERTEX, {}, DrawBufferPair::TriPosFloats);
    add(CountedArray::TriTcFloats, triTcFloats.data(), 4, RenderBufferFlag::VERTEX, {}, DrawBufferPair::TriTcFloats);
    add(CountedArray::TriColorFloats, triColorFloats.data(), 4, RenderBufferFlag::VERTEX, {},
        DrawBufferPair::TriColorFloats);
    uploader->submit(worker, uploads_);
}

// Sends the view-projection and world matrices apart from the other arrays, so they can be
// submitted at a different moment. It uses the same ranges, so updateCounts() must come first, and
// updateOffsets() only after both uploads.
void DrawData::uploadTransforms(RenderWorker* worker, BufferUploader* uploader) {
    // The two entries are reused between calls, which is why the helper below assigns each field
    // it needs and clears the formats.
    transformUploads_.resize(2);
    const auto set = [this](BufferUploader::Upload& upload, CountedArray array, const std::vector<float4x4>& values,
                            uint32_t pair) {
        upload.data = reinterpret_cast<const uint8_t*>(values.data());
        upload.begin = range(array).uploaded;
        upload.end = range(array).count;
        upload.stride = sizeof(float4x4);
        upload.bufferFlags = tessera::RenderBufferFlag::STORAGE;
        upload.formats.clear();
        // The recorded view-projection matrices go to the buffer pair named for the display ones.
        upload.target = &bufferPairs[pair];
    };
    set(transformUploads_[0], CountedArray::ViewProjTransforms, viewProjTransforms,
        DrawBufferPair::DisplayViewProjTransforms);
    set(transformUploads_[1], CountedArray::WorldTransforms, worldTransforms, DrawBufferPair::WorldTransforms);
    uploader->submit(worker, transformUploads_);
}

// Makes sure the buffers that receive GPU results are large enough for the recorded vertices and
// test indices. They only grow; a smaller frame keeps the larger buffer.
void DrawData::updateOutputBuffers(tessera::RenderDevice* device, uint32_t testZIndexCount) {
    using namespace tessera;
    // There is one world index per vertex, so this array's size is the vertex count.
    const uint64_t vertices = worldIndices.size();
    const bool raytracing = device->getCapabilities().raytracing;
    const RenderBufferFlags written = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    struct Need {
        uint64_t bytes;
        RenderBufferFlags flags;
    };
    // The rows are matched to outputBuffers by position, so their order must follow
    // OutputBufferIndex. The first factor is the bytes per vertex, or per index in the last row.
    const Need needs[OutputBufferIndex::Count] = {
        {16 * vertices, RenderBufferFlag::VERTEX | written},
        {8 * vertices, RenderBufferFlag::VERTEX | written},
        {16 * vertices, RenderBufferFlag::VERTEX | written},
        {16 * vertices, written | (raytracing ? RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT : 0u)},
        {16 * vertices, written},
        {16 * vertices, written},
        {4 * uint64_t(testZIndexCount), RenderBufferFlag::INDEX | written},
    };
    for (uint32_t i = 0; i < OutputBufferIndex::Count; i++) {
        OutputBuffer& output = outputBuffers[i];
        // With nothing recorded the need is 0 bytes, so no buffer is created and the pointer can
        // remain null.
        if (output.capacity >= needs[i].bytes) continue;
        RenderBufferDesc desc;
        // Adds half again and rounds up to a multiple of 256: 100 vertices at 16 bytes need 1600,
        // grow to 2400 and become 2560.
        desc.size = (needs[i].bytes * 3 / 2 + 255) / 256 * 256;
        desc.heapType = RenderHeapType::DEFAULT;
        desc.flags = needs[i].flags;
        std::unique_ptr<RenderBuffer> replacement = device->createBuffer(desc);
        // On failure the old buffer and its capacity both stay as they were, so the next call sees
        // the shortfall and tries again.
        if (replacement == nullptr) continue;
        output.buffer = std::move(replacement);  // the old buffer goes only once the new one is in place
        output.capacity = desc.size;
        // The old contents are not copied over, so nothing in the new buffer counts as used.
        output.used = 0;
    }
}

// Marks everything counted so far as uploaded, so the next upload starts where this one ended.
// Called before the uploads, it would make their ranges empty.
void DrawData::updateOffsets() {
    for (UploadRange& r : ranges) {
        r.uploaded = r.count;
    }
}

// Reset also creates the first framebuffer pair, so a new workload is in the same state as a
// recycled one.
Workload::Workload() { reset(); }

void Workload::setFreeCamera(const FreeCamera& camera) {
    freeCameraEnabled = camera.enabled;
    freeCameraGroup = camera.group;
    freeCameraView = camera.viewMatrix;
    freeCameraProjection = camera.projectionMatrix;
    freeCameraInverseView = camera.inverseViewMatrix;
    freeCameraNearPlane = camera.nearPlane;
    freeCameraFarPlane = camera.farPlane;
    freeCameraFovY = camera.fovY;
}

// Returns the workload to an empty frame. The order matters little here, except that the first
// pair must exist before it is cleared.
void Workload::reset() {
    id = 0;
    fbPairCount = 0;
    fbPairsFlushed = 0;
    drawCallCount = 0;
    testZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    frameNumber = 0;
    gameFrameRate = 0;
    rerun = false;
    viewDepthBuffer = false;
    lastPairIndex = -1;
    viewedImageAddress = 0;
    lastDrawIndex = -1;
    debuggerWeight = 1.0f;
    // A default camera overwrites all the free camera fields, so none of the previous frame's
    // matrices linger.
    setFreeCamera(FreeCamera{});

    warnings.clear();
    s2dCommands.clear();
    presetLights.clear();

    // The pool marks its records unused and keeps them, so the next frame can take them again
    // without inserting.
    fbChangePool.reset();
    ramSnapshots.reset();
    transformIds.clear();
    unmatchableTransforms.clear();
    worldTransformsByAddress.clear();
    viewProjTransformsByAddress.clear();

    if (fbPairs.capacity() < 2) {
        fbPairs.reserve(2);
    }
    // Pair 0 exists even while fbPairCount is 0, which makes the access below valid.
    if (fbPairs.empty()) {
        fbPairs.resize(1);
    }
    // Only the first pair is cleared. Later slots may keep old data until addFramebufferPair
    // reaches them and clears them itself.
    fbPairs[0].clear();

    drawData.reset();
    // The arrays restart from the beginning, so both marks return to their defaults; a leftover
    // uploaded mark would skip the new frame's first entries.
    for (UploadRange& r : drawData.ranges) {
        r = UploadRange{};
    }
    // Rewinds the usage of the output buffers but keeps the buffers, so updateOutputBuffers
    // allocates only if this frame needs more.
    for (uint32_t i = OutputBufferIndex::ProcessPos; i <= OutputBufferIndex::WorldVel; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

void Workload::begin(uint64_t workloadId) {
    reset();
    // Must follow reset(), which sets the id to 0.
    id = workloadId;
}

// Makes the last pair describe the given images and returns whether a new pair was started. If the
// last pair is still empty it is retargeted instead, so changing images several times without
// drawing does not leave a trail of empty pairs.
bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    bool appended = false;
    // The count is tested first, because with no pairs the index fbPairCount - 1 would wrap
    // around.
    if (fbPairCount == 0 || !fbPairs[fbPairCount - 1].isEmpty()) {
        fbPairCount++;
        // Reserving double keeps repeated growth cheap: a third pair with capacity 2 reserves 6.
        // Moving the pairs invalidates references to them held from before.
        if (fbPairs.capacity() < fbPairCount) {
            fbPairs.reserve(static_cast<size_t>(fbPairCount) * 2);
        }
        // A slot left from an earlier frame is reused with its projection storage; only a missing
        // one is constructed.
        if (fbPairs.size() < fbPairCount) {
            fbPairs.resize(fbPairCount);
        }
        appended = true;
    }

    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    // Needed for new and reused slots alike. It does not touch the image fields, so all five are
    // assigned below.
    pair.clear();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return appended;
}

// Packs the width into bytes 0-3 and the height into bytes 4-7 and zeroes the rest. viWidth and
// viHeight read the same offsets, so all three must change together.
void Workload::setVISize(uint32_t width, uint32_t height) {
    viRect.fill(0);
    std::memcpy(viRect.data(), &width, 4);
    std::memcpy(viRect.data() + 4, &height, 4);
}

uint32_t Workload::viWidth() const {
    uint32_t width = 0;
    // memcpy reads the integer without assuming that the byte array is aligned for it.
    std::memcpy(&width, viRect.data(), 4);
    return width;
}

uint32_t Workload::viHeight() const {
    uint32_t height = 0;
    std::memcpy(&height, viRect.data() + 4, 4);
    return height;
}

// Rewinds only the buffers from ProcessPos to ProcessCol, so the first pass can write them again
// while the usage of the world buffers stands. The inclusive loop relies on the order of the enum
// values.
void Workload::resetFirstPassOffsets() {
    for (uint32_t i = OutputBufferIndex::ProcessPos; i <= OutputBufferIndex::ProcessCol; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

// The counterpart for the second pass, which leaves the first pass results marked as used.
void Workload::resetSecondPassOffsets() {
    for (uint32_t i = OutputBufferIndex::WorldPos; i <= OutputBufferIndex::WorldVel; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

}  // namespace Lumo
