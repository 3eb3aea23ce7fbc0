/*
 * Builds workloads by hand for matching tests. The fixture owns four workloads for its lifetime
 * and exposes them through slots as raw pointers; begin() reuses a workload in place, so those
 * pointers stay valid. The static helpers append to parallel arrays that must grow together, and
 * the index they return is what later calls refer to. Within a pair, a projection has to be added
 * before its draws.
 */
#include "match_frames.hpp"

namespace Lumo::testing {

// The offset sits in the fourth row, the row-vector convention, which is why camera() multiplies
// view by projection in that order.
float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

MatchFrames::MatchFrames() {
    for (uint32_t i = 0; i < 4; i++) {
        workloads_[i] = std::make_unique<Workload>();
        slots.slots[i] = workloads_[i].get();
        begin(i);
    }
}

Workload& MatchFrames::begin(uint32_t slot) {
    // Only the choice of workload wraps: slot 5 picks workload 1, while begin still receives 5.
    Workload& w = *workloads_[slot & 3];
    w.begin(slot);
    w.addFramebufferPair(kMatchColorImage, 0, 2, 320, kMatchDepthImage);
    return w;
}

uint32_t MatchFrames::group(DrawData& data, const MatrixGroup& group) {
    data.transformGroups.push_back(group);
    return uint32_t(data.transformGroups.size() - 1);
}

// One entry goes into each per-camera array, so the returned index is valid for all of them.
uint32_t MatchFrames::camera(DrawData& data, const float4x4& view, const float4x4& projection, uint32_t group) {
    data.viewTransforms.push_back(view);
    data.projTransforms.push_back(projection);
    data.viewProjTransforms.push_back(multiply(view, projection));
    data.viewProjTransformGroupIndices.push_back(group);
    data.rspViewports.push_back(RSPViewport{});
    data.viewportClipRatios.push_back({1, 1, -1, -1});
    data.viewportOrigins.push_back(0x800);
    return uint32_t(data.viewTransforms.size() - 1);
}

uint32_t MatchFrames::world(DrawData& data, const float4x4& matrix, uint32_t group,
                            std::initializer_list<float> positions, std::initializer_list<float> texcoords) {
    const auto index = uint32_t(data.worldTransforms.size());
    data.worldTransforms.push_back(matrix);
    data.worldTransformGroupIndices.push_back(group);
    // Taken before any vertex is appended, so it marks where this transform's vertices begin.
    data.worldTransformVertexStarts.push_back(data.vertexCount());
    // Leftover floats are dropped: seven positions make two vertices. Missing texture coordinates
    // become 0.
    const size_t vertices = positions.size() / 3;
    for (size_t v = 0; v < vertices; v++) {
        for (size_t c = 0; c < 3; c++) {
            data.posFloats.push_back(*(positions.begin() + v * 3 + c));
            data.velFloats.push_back(0.0f);
        }
        for (size_t c = 0; c < 2; c++) {
            data.tcFloats.push_back(v * 2 + c < texcoords.size() ? *(texcoords.begin() + v * 2 + c) : 0.0f);
            data.tcVelFloats.push_back(0.0f);
        }
        data.normColBytes.insert(data.normColBytes.end(), {0, 0, 0, 0});
        // Every vertex refers to the first camera, whichever cameras have been added.
        data.viewProjIndices.push_back(0);
        data.worldIndices.push_back(uint16_t(index));
        data.fogIndices.push_back(0);
        data.lightIndices.push_back(0);
        data.lightCounts.push_back(0);
        data.lookAtIndices.push_back(0);
        data.posTransformed.push_back({});
        data.posScreen.push_back({});
    }
    return index;
}

uint32_t MatchFrames::rdpTile(DrawData& data, const RDPTile& tile, uint64_t textureHash) {
    data.rdpTiles.push_back(tile);
    // Tiles and call tiles are pushed in pairs, so one index serves both arrays.
    DrawCallTile call;
    call.textureHash = textureHash;
    call.valid = 1;
    data.callTiles.push_back(call);
    return uint32_t(data.rdpTiles.size() - 1);
}

Projection& MatchFrames::projection(Workload& workload, ProjectionType type, uint32_t transformsIndex,
                                    const FixedPointRect& drawn) {
    FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    Projection& projection = pair.projections[pair.addProjection(transformsIndex, type)];
    projection.scissorArea = drawn;
    // The pair's areas grow to the union of all its projections, while each projection keeps its
    // own rectangle.
    pair.scissorArea.merge(drawn);
    pair.drawColorArea.merge(drawn);
    return projection;
}

void MatchFrames::draw(Workload& workload, const DrawCall& call) {
    FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    DrawCall copy = call;
    // Overrides whatever scissor the caller set. The index is the count minus one, so projection()
    // must have been called for this pair first.
    copy.scissor = pair.projections[pair.projectionCount - 1].scissorArea;
    pair.addDrawCall(copy);
    workload.drawCallCount++;
}

}  // namespace Lumo::testing
