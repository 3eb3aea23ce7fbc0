// RSP: triangles, vertex depth tests, display-list branches and matrix groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "lumo/interpreter/rsp.hpp"
#include "lumo/interpreter/saturating.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

__m128 selectLanes(__m128 mask, __m128 whenSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// Rectangles held in one register as the lanes (ulx, uly, lrx, lry), so that a triangle's bounds are
// clipped and gathered without going through memory.
__m128i selectInts(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

__m128i rectLanes(const FixedPointRect& r) { return _mm_setr_epi32(r.ulx, r.uly, r.lrx, r.lry); }

FixedPointRect rectFromLanes(__m128i lanes) {
    int32_t edges[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(edges), lanes);
    return FixedPointRect(edges[0], edges[1], edges[2], edges[3]);
}

// The larger upper-left and the smaller lower-right edges. Without the null checks of
// FixedPointRect::intersection: when either side is null the result is empty, which the caller skips.
__m128i intersectLanes(__m128i a, __m128i b) {
    const __m128i lowerRightLanes = _mm_setr_epi32(0, 0, -1, -1);
    return selectInts(_mm_xor_si128(_mm_cmpgt_epi32(a, b), lowerRightLanes), a, b);
}

// The smaller upper-left and the larger lower-right edges, as FixedPointRect::merge.
__m128i mergeLanes(__m128i a, __m128i b) {
    const __m128i upperLeftLanes = _mm_setr_epi32(-1, -1, 0, 0);
    return selectInts(_mm_xor_si128(_mm_cmpgt_epi32(a, b), upperLeftLanes), a, b);
}

// Whether FixedPointRect::isEmpty would say no.
bool hasArea(__m128i r) {
    const __m128i lowerRight = _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 2, 3, 2));
    return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(lowerRight, r))) & 3) == 3;
}

// A triangle's screen bounds in quarter pixels from the smallest (x, y) of its corners in the low lanes
// of `low` and the largest in those of `high`: the smallest truncated, the largest rounded up to the
// next whole pixel, both saturated, so that a vertex on the eye plane (clip w 0, an infinite screen
// position) gives no undefined conversion. Single precision gives what the same steps in double give:
// times 4 is exact, a truncation below 2^29 converts back exactly, and every float at or past the
// saturation thresholds saturates in both.
__m128i quarterPixelBounds(__m128 low, __m128 high) {
    const __m128 lowLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    const __m128 corners = _mm_movelh_ps(low, high);
    const __m128i intMax = _mm_set1_epi32(std::numeric_limits<int32_t>::max());
    const __m128i intMin = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
    // The smallest: truncated quarter pixels; past the range below, the conversion gives INT32_MIN.
    const __m128 scaled = _mm_mul_ps(corners, _mm_set1_ps(4.0f));
    const __m128 truncatedQuarters = selectLanes(_mm_cmpge_ps(scaled, _mm_set1_ps(2147483648.0f)),
                                                 _mm_castsi128_ps(intMax), _mm_castsi128_ps(_mm_cvttps_epi32(scaled)));
    // The largest: 4 × (truncated + 1 when that fell short).
    const __m128i truncated = _mm_cvttps_epi32(corners);
    const __m128i shortfall = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), corners));
    __m128 ceilQuarters = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(truncated, shortfall), 2));
    ceilQuarters =
        selectLanes(_mm_cmpge_ps(corners, _mm_set1_ps(536870912.0f)), _mm_castsi128_ps(intMax), ceilQuarters);
    ceilQuarters =
        selectLanes(_mm_cmple_ps(corners, _mm_set1_ps(-536870912.0f)), _mm_castsi128_ps(intMin), ceilQuarters);
    return _mm_castps_si128(selectLanes(lowLanes, truncatedQuarters, ceilQuarters));
}

// Two corners' (s, t) as the four lanes (s0, t0, s1, t1).
__m128 texcoordPair(const float* tc, uint32_t first, uint32_t second) {
    double lanes[2];
    std::memcpy(&lanes[0], tc + 2 * first, sizeof(double));
    std::memcpy(&lanes[1], tc + 2 * second, sizeof(double));
    return _mm_castpd_ps(_mm_loadu_pd(lanes));
}

// The texture coordinates of one triangle's corners, or of two triangles' (`pair`), into the draw's
// pending range; the order in which the smallest and largest are found does not change them.
void addTexcoords(TexcoordRange& range, const float* tc, const uint32_t* corners, bool pair) {
    const __m128 a = texcoordPair(tc, corners[0], corners[1]);
    const __m128 b = texcoordPair(tc, corners[2], pair ? corners[3] : corners[2]);
    __m128 low = _mm_min_ps(a, b);
    __m128 high = _mm_max_ps(a, b);
    __m128 unordered = _mm_cmpunord_ps(a, b);
    if (pair) {
        const __m128 c = texcoordPair(tc, corners[4], corners[5]);
        low = _mm_min_ps(low, c);
        high = _mm_max_ps(high, c);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(c, c));
    }
    // The lanes' minimum and maximum would carry a NaN along, not pass it by: such corners go one by one.
    if (_mm_movemask_ps(unordered) != 0) {
        for (uint32_t k = 0; k < (pair ? 6u : 3u); k++) range.add(tc[2 * corners[k]], tc[2 * corners[k] + 1]);
        return;
    }
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    float lowLanes[4];
    float highLanes[4];
    _mm_storeu_ps(lowLanes, low);
    _mm_storeu_ps(highLanes, high);
    range.addRange(lowLanes[0], lowLanes[1], highLanes[0], highLanes[1]);
}

// Records a run of triangles into the State's pending draw call and framebuffer pair. What the
// triangles of a run share is read once, and what they add up to (face indices, the draw's world
// matrix range and triangle count, the range of texture coordinates, the pair's drawn areas) is
// gathered here and written back once by `finish`: nothing between two triangles of a run reads it.
// Made after prepareTriangles, which may start another draw call or framebuffer pair.
class TriangleRecorder {
public:
    TriangleRecorder(RSP& rsp, uint32_t mode, uint32_t maxCorners)
        : rsp_(rsp),
          data_(rsp.state->workload().drawData),
          draw_(rsp.state->drawCall),
          texcoords_(rsp.state->rdp->pendingTexcoords),
          tc_(data_.tcFloats.data()),
          worlds_(data_.worldIndices.data()),
          screen_(data_.posScreen.data()),
          faceStart_(data_.faceIndices.size()),
          minWorld_(draw_.minWorldMatrix),
          maxWorld_(draw_.maxWorldMatrix),
          culls_((mode & rsp.cullBothMask) != 0),
          scissor_(rsp.state->rdp->scissor().rect) {
        data_.faceIndices.resize(faceStart_ + maxCorners);
        faces_ = data_.faceIndices.data() + faceStart_;
        // What a triangle may cover; merging the drawn areas of a run first and into the pair once
        // gives what merging each into it gives.
        if (!scissor_.isEmpty()) visible_ = intersectLanes(rectLanes(scissor_), rectLanes(rsp.clipRect()));
    }

    // One triangle of draw-data indices, or two (`pair`).
    void record(const uint32_t* corners, bool pair) {
        const uint32_t cornerCount = pair ? 6 : 3;
        addTexcoords(texcoords_, tc_, corners, pair);
        for (uint32_t k = 0; k < cornerCount; k++) {
            faces_[faceCount_ + k] = corners[k];
            minWorld_ = std::min(minWorld_, worlds_[corners[k]]);
            maxWorld_ = std::max(maxWorld_, worlds_[corners[k]]);
        }
        faceCount_ += cornerCount;
        triangles_ += pair ? 2 : 1;
        if (scissor_.isEmpty()) return;
        for (const uint32_t* triangle = corners; triangle != corners + cornerCount; triangle += 3) {
            const std::array<float, 4>& p0 = screen_[triangle[0]];
            const std::array<float, 4>& p1 = screen_[triangle[1]];
            const std::array<float, 4>& p2 = screen_[triangle[2]];
            if (culls_) {
                const float e = (p1[1] - p0[1]) * (p2[0] - p0[0]) - (p2[1] - p0[1]) * (p1[0] - p0[0]);
                if (e < 0.0f) continue;
            }
            facing_ = true;
            // The corners' positions as four lanes each (x, y, z, w), of which x and y count here.
            const __m128 c0 = _mm_loadu_ps(p0.data());
            const __m128 c1 = _mm_loadu_ps(p1.data());
            const __m128 c2 = _mm_loadu_ps(p2.data());
            // A corner without a position (NaN from a degenerate transform) cannot place the triangle.
            if ((_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(c0, c1), _mm_cmpunord_ps(c2, c2))) & 3) != 0) continue;
            // Both roundings keep the order, so only the extreme corners are rounded.
            const __m128i bounds = intersectLanes(
                quarterPixelBounds(_mm_min_ps(_mm_min_ps(c0, c1), c2), _mm_max_ps(_mm_max_ps(c0, c1), c2)), visible_);
            if (!hasArea(bounds)) continue;
            drawn_ = mergeLanes(drawn_, bounds);
            anyDrawn_ = true;
        }
    }

    void finish() {
        data_.faceIndices.resize(faceStart_ + faceCount_);
        draw_.minWorldMatrix = minWorld_;
        draw_.maxWorldMatrix = maxWorld_;
        draw_.triangleCount += triangles_;
        if (!facing_) return;
        FramebufferPair& pair = rsp_.state->currentPair();
        pair.scissorArea.merge(scissor_);
        if (!anyDrawn_) return;
        const FixedPointRect area = rectFromLanes(drawn_);
        pair.drawColorArea.merge(area);
        if ((rsp_.otherMode().low & 0x20) != 0) pair.drawDepthArea.merge(area);
    }

private:
    RSP& rsp_;
    DrawData& data_;
    DrawCall& draw_;
    TexcoordRange& texcoords_;
    const float* tc_;
    const uint16_t* worlds_;
    const std::array<float, 4>* screen_;
    const size_t faceStart_;
    uint32_t* faces_ = nullptr;
    uint32_t faceCount_ = 0;
    uint32_t triangles_ = 0;
    uint16_t minWorld_;
    uint16_t maxWorld_;
    const bool culls_;
    const FixedPointRect scissor_;
    __m128i visible_ = _mm_setzero_si128();
    __m128i drawn_ = rectLanes(FixedPointRect::null());
    bool facing_ = false;
    bool anyDrawn_ = false;
};

}  // namespace

void RSP::drawTriangle(uint32_t a, uint32_t b, uint32_t c, bool rawIndices) {
    const uint32_t mode = geometryMode();
    if ((mode & cullBothMask) == cullBothMask) return;
    // Indices the game made up, or slots filled while recording an earlier workload, would read past
    // this workload's vertices.
    uint32_t corners[3] = {a, b, c};
    if (rawIndices) {
        const uint32_t count = static_cast<uint32_t>(state->workload().drawData.worldIndices.size());
        if (a >= count || b >= count || c >= count) return;
        prepareTriangles();
        if ((mode & cullBothMask) == cullFrontMask) std::swap(corners[0], corners[2]);
    } else {
        if (!vertexValid(a) || !vertexValid(b) || !vertexValid(c)) return;
        prepareTriangles();
        toDrawIndices(corners, mode);
    }
    TriangleRecorder recorder(*this, mode, 3);
    recorder.record(corners, false);
    recorder.finish();
}

void RSP::drawIndexedTriPairs(const TrianglePairSlots* pairs, uint32_t count) {
    const uint32_t mode = geometryMode();
    if ((mode & cullBothMask) == cullBothMask) return;
    // Which slots hold vertices does not change during the run, only which were used.
    const uint64_t validSlots[4] = {vertexValidMask[0], vertexValidMask[1], vertexValidMask[2], vertexValidMask[3]};
    const auto valid = [&validSlots](const uint8_t* slots) {
        const auto bit = [&validSlots](uint8_t slot) { return validSlots[slot >> 6] >> (slot & 63); };
        return ((bit(slots[0]) & bit(slots[1]) & bit(slots[2])) & 1) != 0;
    };
    uint32_t i = 0;
    while (i < count && !valid(pairs[i].data()) && !valid(pairs[i].data() + 3)) i++;
    if (i == count) return;
    // Recording triangles changes nothing that these checks look at, so for every later triangle of
    // the run they would find everything up to date.
    prepareTriangles();
    TriangleRecorder recorder(*this, mode, 6 * (count - i));
    // Front-face culling turns each triangle round, so that the back-face test culls its front.
    const bool cullFront = (mode & cullBothMask) == cullFrontMask;
    uint64_t usedSlots[4] = {};
    for (; i < count; i++) {
        const uint8_t* slots = pairs[i].data();
        const bool first = valid(slots);
        const bool second = valid(slots + 3);
        if (!first && !second) continue;
        const uint8_t* from = first ? slots : slots + 3;
        const uint32_t cornerCount = first && second ? 6 : 3;
        uint32_t corners[6];
        for (uint32_t k = 0; k < cornerCount; k++) {
            const uint8_t slot = from[cullFront ? (k / 3 * 3 + 2 - k % 3) : k];
            usedSlots[slot >> 6] |= 1ull << (slot & 63);
            corners[k] = vertexDrawIndices[slot];
        }
        recorder.record(corners, cornerCount == 6);
    }
    for (uint32_t word = 0; word < 4; word++) vertexUsedMask[word] |= usedSlots[word];
    recorder.finish();
}

void RSP::prepareTriangles() {
    state->rdp->checkFramebufferPair();
    const uint8_t type = projectionType();
    if (!state->currentPair().lastProjectionIs(viewProjIndex, static_cast<ProjectionType>(type))) {
        state->flushDrawCall();
        recordProjection(type);
    }

    DrawCall& draw = state->drawCall;
    if (draw.textureOn != textureOn || draw.firstTileDescriptor != textureTile ||
        draw.tileDescriptorCount != textureLevels) {
        draw.textureOn = textureOn;
        draw.firstTileDescriptor = textureTile;
        draw.tileDescriptorCount = textureLevels;
        state->markAttribute(DrawAttribute::Texture);
    }
    if (state->flushDrawCallIfChanged()) state->updateDrawCall();
}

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
    cache.rect = FixedPointRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    cache.valid = true;
}

void RSP::vertexTestZ(uint8_t index) {
    if (!vertexValid(index)) return;
    vertexTestMode = 1;
    vertexTestDrawIndex = vertexDrawIndices[index];
    state->markAttribute(DrawAttribute::Extended);
    drawTriangle(index, index, index, false);
    vertexTestMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestMode = 2;
    state->markAttribute(DrawAttribute::Extended);
    drawTriangle(vertexTestDrawIndex, vertexTestDrawIndex, vertexTestDrawIndex, true);
    vertexTestMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::branchLessZ(uint32_t address, uint32_t vertexIndex, uint32_t zValue, CommandCursor& cursor) {
    if (!vertexValid(vertexIndex)) return;
    const float z = state->workload().drawData.posScreen[vertexDrawIndices[vertexIndex]][2];
    if (forceBranch != 0 || state->enhancementConfig.forceBranch ||
        static_cast<double>(zValue) / 65536.0 > 1024.0 * static_cast<double>(z))
        cursor.branch(fromSegmentedMasked(address));
}

void RSP::branchLessW(uint32_t address, uint32_t vertexIndex, uint32_t wValue, CommandCursor& cursor) {
    if (!vertexValid(vertexIndex)) return;
    const float w = state->workload().drawData.posTransformed[vertexDrawIndices[vertexIndex]][3];
    if (forceBranch != 0 || state->enhancementConfig.forceBranch || static_cast<float>(wValue) > w)
        cursor.branch(fromSegmentedMasked(address));
}

void RSP::matrixGroup(const MatrixGroupCommand& command) {
    if (!command.editByAddress) {
        MatrixGroupStack& stack = command.projection ? projectionGroups : modelViewGroups;
        if (command.push && stack.size < 256) stack.size++;
        MatrixGroup& record = stack.records[stack.size - 1];
        record = command.settings;
        record.id = command.id;
        stack.changed = 1;
        return;
    }
    // Each kind of transform keeps its own address map, so an edit for projections cannot reach a
    // world transform that happens to share the index.
    Workload& workload = state->workload();
    DrawData& data = workload.drawData;
    const uint32_t address = fromSegmentedMasked(command.id);
    const auto& map = command.projection ? workload.viewProjTransformsByAddress : workload.worldTransformsByAddress;
    const std::vector<uint32_t>& groups =
        command.projection ? data.viewProjTransformGroupIndices : data.worldTransformGroupIndices;
    map.forEachAt(address, [&](uint32_t transform) {
        if (transform >= groups.size()) return;
        const uint32_t g = groups[transform];
        if (g >= data.transformGroups.size()) return;
        MatrixGroup& record = data.transformGroups[g];
        if (record.edit != 1) return;
        const uint32_t id = record.id;
        record = command.settings;
        record.id = id;
    });
}

void RSP::popMatrixGroup(uint8_t count, bool projection) {
    MatrixGroupStack& stack = projection ? projectionGroups : modelViewGroups;
    for (uint32_t i = 0; i < count && stack.size >= 2; i++) {
        stack.size--;
        stack.changed = 1;
    }
}

}  // namespace Lumo
