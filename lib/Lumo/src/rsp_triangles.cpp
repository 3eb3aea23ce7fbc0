// RSP: triangles, vertex depth tests, display-list branches and matrix groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "lumo/rsp.hpp"
#include "lumo/saturating.hpp"
#include "lumo/state.hpp"

namespace Lumo {
namespace {

// Quarter pixels of a screen coordinate, saturated: a vertex on the eye plane (clip w 0) lands at an
// infinite screen position, which must not become an undefined integer conversion.
int32_t toQuarterPixels(double value) {
    const double scaled = value * 4.0;
    // Both limits are tested in double, before the cast, so no out-of-range value reaches it. NaN
    // would pass both tests, so a caller has to rule it out first, as drawTriangle does for x and
    // y.
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    // The cast cuts toward zero: 10.3 becomes 41.2 and then 41, and -0.3 becomes -1.
    return static_cast<int32_t>(scaled);
}

}  // namespace

// With rawIndices false the corners are vertex slots, translated through vertexDrawIndices; with
// true they already index this workload's draw data. A triangle that passes the index checks is
// recorded in faceIndices even if a later return is taken: the returns after that point only keep
// it from growing the areas of the framebuffer pair.
void RSP::drawTriangle(uint32_t a, uint32_t b, uint32_t c, bool rawIndices) {
    const uint32_t mode = geometryMode();
    if ((mode & cullBothMask) == cullBothMask) return;
    DrawData& data = state->workload().drawData;
    // Indices the game made up, or slots filled while recording an earlier workload, would read past
    // this workload's vertices.
    if (rawIndices) {
        const uint32_t count = static_cast<uint32_t>(data.worldIndices.size());
        if (a >= count || b >= count || c >= count) return;
    } else if (!vertexValid(a) || !vertexValid(b) || !vertexValid(c)) {
        return;
    }

    state->rdp->checkFramebufferPair();
    const uint8_t type = projectionType();
    // Triangles gathered under the previous projection are flushed before the new one is recorded,
    // so that they stay with the projection they were drawn with.
    if (!state->currentPair().lastProjectionIs(viewProjIndex, static_cast<ProjectionType>(type))) {
        state->flushDrawCall();
        recordProjection(type);
    }

    DrawCall& draw = state->drawCall;
    // The attribute is marked only on a real difference, so a run of triangles with the same
    // texture state does not split the draw call here.
    if (draw.textureOn != textureOn || draw.firstTileDescriptor != textureTile ||
        draw.tileDescriptorCount != textureLevels) {
        draw.textureOn = textureOn;
        draw.firstTileDescriptor = textureTile;
        draw.tileDescriptorCount = textureLevels;
        state->markAttribute(DrawAttribute::Texture);
    }
    // This must come before the face and matrix range are added below, or the triangle would be
    // counted in the draw call that its own state change ends.
    if (state->flushDrawCallIfChanged()) state->updateDrawCall();

    uint32_t corners[3] = {a, b, c};
    // Swapping the outer corners reverses the winding, (4, 5, 6) becoming (6, 5, 4), so the single
    // sign test further down serves front and back culling alike.
    if ((mode & cullBothMask) == cullFrontMask) std::swap(corners[0], corners[2]);
    if (!rawIndices) {
        for (uint32_t& corner : corners) {
            // The mask is kept by slot, so the bit is set before the corner is overwritten with
            // its draw index. Slot 70 sets bit 6 of word 1.
            vertexUsedMask[corner >> 6] |= 1ull << (corner & 63);
            corner = vertexDrawIndices[corner];
        }
    }

    const float* tc = data.tcFloats.data();
    state->rdp->updateTileBounds(tc + 2 * corners[0], tc + 2 * corners[1], tc + 2 * corners[2]);
    for (const uint32_t corner : corners) data.faceIndices.push_back(corner);
    const uint16_t worlds[3] = {data.worldIndices[corners[0]], data.worldIndices[corners[1]],
                                data.worldIndices[corners[2]]};
    // The draw call keeps the lowest and highest world matrix index among its triangles, so the
    // range can also span matrices that no triangle uses.
    draw.minWorldMatrix = std::min({draw.minWorldMatrix, worlds[0], worlds[1], worlds[2]});
    draw.maxWorldMatrix = std::max({draw.maxWorldMatrix, worlds[0], worlds[1], worlds[2]});
    draw.triangleCount++;

    const std::array<float, 4>& p0 = data.posScreen[corners[0]];
    const std::array<float, 4>& p1 = data.posScreen[corners[1]];
    const std::array<float, 4>& p2 = data.posScreen[corners[2]];
    if ((mode & cullBothMask) != 0) {
        // Twice the signed area on screen: (0,0), (10,0), (0,10) gives 0 * 0 - 10 * 10 = -100 and
        // is culled. Zero passes, which the one-point triangles of the vertex depth tests rely on.
        // NaN passes too and is caught by the position check below.
        const float e = (p1[1] - p0[1]) * (p2[0] - p0[0]) - (p2[1] - p0[1]) * (p1[0] - p0[0]);
        if (e < 0.0f) return;
    }

    const RDP::Scissor& scissor = state->rdp->scissor();
    if (scissor.rect.isEmpty()) return;
    FramebufferPair& pair = state->currentPair();
    // The scissor area grows before the position and clip checks, so it also counts triangles that
    // end up outside the drawn area.
    pair.scissorArea.merge(scissor.rect);
    // The corners' positions as four lanes each (x, y, z, w), of which x and y count here.
    const __m128 c0 = _mm_loadu_ps(p0.data());
    const __m128 c1 = _mm_loadu_ps(p1.data());
    const __m128 c2 = _mm_loadu_ps(p2.data());
    // A corner without a position (NaN from a degenerate transform) cannot place the triangle.
    if ((_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(c0, c1), _mm_cmpunord_ps(c2, c2))) & 3) != 0) return;
    // Both roundings keep the order, so only the extreme corners are rounded.
    float low[4];
    float high[4];
    _mm_storeu_ps(low, _mm_min_ps(_mm_min_ps(c0, c1), c2));
    _mm_storeu_ps(high, _mm_max_ps(_mm_max_ps(c0, c1), c2));
    const FixedPointRect bounds(toQuarterPixels(low[0]), toQuarterPixels(low[1]), saturatedQuarterCeil(high[0]),
                                saturatedQuarterCeil(high[1]));
    const FixedPointRect& clip = clipRect();
    // Only the part inside both the scissor and the clip rectangle counts as drawn, so a huge or
    // saturated triangle cannot enlarge the areas beyond them.
    const FixedPointRect drawn = bounds.intersection(scissor.rect).intersection(clip);
    if (drawn.isEmpty()) return;
    pair.drawColorArea.merge(drawn);
    if ((otherMode().low & 0x20) != 0) pair.drawDepthArea.merge(drawn);
}

// Rebuilds the cached clip rectangle in quarter pixels and stores the translate, scale and ratios
// it came from beside it, so that the cache can be matched against the current values.
void RSP::roundClipRect() {
    const Viewport& vp = viewport();
    ClipRect& cache = clipRectCache;
    const int32_t x0 = saturatedRound((vp.translate[0] - clipRatios[0] * vp.scale[0]) * 4.0);
    const int32_t y0 = saturatedRound((vp.translate[1] - clipRatios[1] * vp.scale[1]) * 4.0);
    const int32_t x1 = saturatedRound((vp.translate[0] - clipRatios[2] * vp.scale[0]) * 4.0);
    const int32_t y1 = saturatedRound((vp.translate[1] - clipRatios[3] * vp.scale[1]) * 4.0);
    std::memcpy(cache.translate, vp.translate, sizeof(cache.translate));
    std::memcpy(cache.scale, vp.scale, sizeof(cache.scale));
    std::memcpy(cache.ratios, clipRatios, sizeof(cache.ratios));
    // The sign of a ratio or scale decides which edge is the smaller, so the edges are sorted.
    // Translate 160, scale 160 and ratios -1 and 1 give x0 = 1280 and x1 = 0, stored as 0 to 1280.
    cache.rect = FixedPointRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    cache.valid = true;
}

// Draws a triangle with all three corners on one vertex while the test mode is 1. The attribute is
// marked on both sides of the draw, so that neither earlier nor later triangles share a draw call
// with the test. An invalid slot leaves the previous test index in place.
void RSP::vertexTestZ(uint8_t index) {
    if (!vertexValid(index)) return;
    vertexTestMode = 1;
    // The draw index is kept rather than the slot, because the slot may be loaded with another
    // vertex before endVertexTestZ uses it.
    vertexTestDrawIndex = vertexDrawIndices[index];
    state->markAttribute(DrawAttribute::Extended);
    drawTriangle(index, index, index, false);
    vertexTestMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestMode = 2;
    state->markAttribute(DrawAttribute::Extended);
    // The stored value is already a draw index, hence rawIndices; drawTriangle drops it if it lies
    // beyond the current workload's vertices.
    drawTriangle(vertexTestDrawIndex, vertexTestDrawIndex, vertexTestDrawIndex, true);
    vertexTestMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::branchLessZ(uint32_t address, uint32_t vertexIndex, uint32_t zValue, CommandCursor& cursor) {
    if (!vertexValid(vertexIndex)) return;
    const float z = state->workload().drawData.posScreen[vertexDrawIndices[vertexIndex]][2];
    // zValue carries 16 fraction bits and screen depth is scaled by 1024: 0x02000000 is 512, so
    // the branch is taken for z below 0.5. Forcing overrides the comparison, but not the validity
    // check above.
    if (forceBranch != 0 || state->enhancementConfig.forceBranch ||
        static_cast<double>(zValue) / 65536.0 > 1024.0 * static_cast<double>(z))
        cursor.branch(fromSegmentedMasked(address));
}

void RSP::branchLessW(uint32_t address, uint32_t vertexIndex, uint32_t wValue, CommandCursor& cursor) {
    if (!vertexValid(vertexIndex)) return;
    const float w = state->workload().drawData.posTransformed[vertexDrawIndices[vertexIndex]][3];
    // Unlike the depth variant, wValue is a whole number with no fraction bits: 100 branches for a
    // w of 99.5.
    if (forceBranch != 0 || state->enhancementConfig.forceBranch || static_cast<float>(wValue) > w)
        cursor.branch(fromSegmentedMasked(address));
}

// Either sets the top of a group stack, for transforms still to come, or rewrites groups already
// recorded for the transforms loaded from an address.
void RSP::matrixGroup(const MatrixGroupCommand& command) {
    if (!command.editByAddress) {
        MatrixGroupStack& stack = command.projection ? projectionGroups : modelViewGroups;
        // A push on a full stack of 256 adds no entry, so the settings then replace the current
        // top.
        if (command.push && stack.size < 256) stack.size++;
        MatrixGroup& record = stack.records[stack.size - 1];
        record = command.settings;
        // The id is written after the settings, because that assignment replaces the whole record.
        record.id = command.id;
        stack.changed = 1;
        return;
    }
    // Each kind of transform keeps its own address map, so an edit for projections cannot reach a
    // world transform that happens to share the index.
    Workload& workload = state->workload();
    DrawData& data = workload.drawData;
    // For an edit the id field holds a segmented address, not a group id.
    const uint32_t address = fromSegmentedMasked(command.id);
    const auto& map = command.projection ? workload.viewProjTransformsByAddress : workload.worldTransformsByAddress;
    const std::vector<uint32_t>& groups =
        command.projection ? data.viewProjTransformGroupIndices : data.worldTransformGroupIndices;
    map.forEachAt(address, [&](uint32_t transform) {
        if (transform >= groups.size()) return;
        const uint32_t g = groups[transform];
        if (g >= data.transformGroups.size()) return;
        MatrixGroup& record = data.transformGroups[g];
        // Only groups recorded as editable change. The group keeps its own id, while the new
        // settings also decide whether a later edit is accepted.
        if (record.edit != 1) return;
        const uint32_t id = record.id;
        record = command.settings;
        record.id = id;
    });
}

void RSP::popMatrixGroup(uint8_t count, bool projection) {
    MatrixGroupStack& stack = projection ? projectionGroups : modelViewGroups;
    // The bottom entry stays, since matrixGroup writes to records[size - 1]: popping 5 from a
    // stack of 3 leaves 1.
    for (uint32_t i = 0; i < count && stack.size >= 2; i++) {
        stack.size--;
        stack.changed = 1;
    }
}

}  // namespace Lumo
