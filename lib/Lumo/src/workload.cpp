/*
 * Resets and tracks the data of one workload: its draw arrays, its framebuffer pairs and how much
 * of each output buffer is in use. begin empties everything and sets the id, and draws are then
 * recorded into the arrays and pairs. updateCounts copies the array sizes into the upload ranges,
 * and updateOffsets marks those counts as uploaded, so the gap between the two numbers is what has
 * been added since. Storage is reused from one workload to the next, so stale contents must be
 * cleared before use.
 */
#include "lumo/workload.hpp"

namespace Lumo {

// Empties every array first and then seeds the ones that need an entry 0. An array added to the
// struct needs a clear here, or it would carry entries over from the previous workload.
void DrawData::reset() {
    posFloats.clear();
    velFloats.clear();
    tcFloats.clear();
    tcVelFloats.clear();
    normColBytes.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    modifyPosUints.clear();
    posTransformed.clear();
    posScreen.clear();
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
    // The three transform arrays are seeded together so that one index fits all of them. The
    // product of two identities is the identity, so nothing needs multiplying.
    viewTransforms.push_back(float4x4::identity());
    projTransforms.push_back(float4x4::identity());
    viewProjTransforms.push_back(float4x4::identity());
    worldTransforms.push_back(float4x4::identity());
    // Group 0 is what the two index arrays below refer to with their first 0, so these seeds
    // belong together.
    transformGroups.push_back(TransformGroup{});
    worldTransformGroupIndices.push_back(0);
    viewProjTransformGroupIndices.push_back(0);
    worldTransformSegmentedAddresses.push_back(0);
    worldTransformPhysicalAddresses.push_back(0);
    worldTransformVertexStarts.push_back(0);
    viewportOrigins.push_back(0);
}

// Counts are in array elements, so PosFloats counts single floats and not vertices. The uploaded
// value is left alone. Arrays without a line here, such as posTransformed or the previous-frame
// transforms, get no count from this method.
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

// Belongs after the upload of the current counts. If 10 elements are marked here and 3 more are
// recorded, the next updateCounts gives a count of 13 against 10 uploaded.
void DrawData::updateOffsets() {
    for (UploadRange& r : ranges) {
        r.uploaded = r.count;
    }
}

// Seeds the default entries at once, so a workload can be recorded into even before begin is
// called.
Workload::Workload() { reset(); }

void Workload::reset() {
    id = 0;
    fbPairCount = 0;
    fbPairsFlushed = 0;
    drawCallCount = 0;
    testZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    frameNumber = 0;
    gameFrameRate = 0;

    warnings.clear();
    s2dCommands.clear();
    presetLights.clear();

    fbChangePool.reset();
    ramSnapshots.reset();
    transformIds.clear();
    worldTransformsByAddress.clear();

    if (fbPairs.capacity() < 2) {
        fbPairs.reserve(2);
    }
    if (fbPairs.empty()) {
        // One pair exists from here on even though fbPairCount is 0. Pairs from earlier workloads
        // stay in the vector, and those past the first keep their old contents until
        // addFramebufferPair reaches them.
        fbPairs.resize(1);
    }
    fbPairs[0].clear();

    drawData.reset();
    // The ranges start again at 0 although the arrays already hold their default entries, so those
    // entries are counted by the next updateCounts and are part of the first upload.
    for (UploadRange& r : drawData.ranges) {
        r = UploadRange{};
    }
    // Relies on the indices from ProcessPos to WorldVel being consecutive. It resets just the
    // amount in use and does not touch the buffers themselves.
    for (uint32_t i = OutputBufferIndex::ProcessPos; i <= OutputBufferIndex::WorldVel; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

void Workload::begin(uint64_t workloadId) {
    reset();
    // Set after the reset, which would otherwise put it back to 0.
    id = workloadId;
}

// Starts a new pair, or reuses the last one if it is still empty, so changing the target twice
// without drawing leaves one pair and not two. Returns true if the count grew and false if an
// empty pair was given the new addresses.
bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    bool appended = false;
    // The count is tested first, because with no pairs yet the index fbPairCount - 1 would wrap
    // around.
    if (fbPairCount == 0 || !fbPairs[fbPairCount - 1].isEmpty()) {
        fbPairCount++;
        // Reserves twice what is needed, so growth is rare: a third pair with room for two
        // reserves six.
        if (fbPairs.capacity() < fbPairCount) {
            fbPairs.reserve(static_cast<size_t>(fbPairCount) * 2);
        }
        if (fbPairs.size() < fbPairCount) {
            fbPairs.resize(fbPairCount);
        }
        appended = true;
    }

    // Taken after the resize, which may move the pairs and leave an earlier reference dangling.
    // The clear that follows matters for a reused pair, which may still hold an older workload's
    // data.
    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    pair.clear();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return appended;
}

// Rewinds the Process buffers alone, so the first pass can be written again from the start while
// the World buffers keep their usage. resetSecondPassOffsets does the reverse.
void Workload::resetFirstPassOffsets() {
    for (uint32_t i = OutputBufferIndex::ProcessPos; i <= OutputBufferIndex::ProcessCol; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

void Workload::resetSecondPassOffsets() {
    for (uint32_t i = OutputBufferIndex::WorldPos; i <= OutputBufferIndex::WorldVel; i++) {
        drawData.outputBuffers[i].used = 0;
    }
}

}  // namespace Lumo
