// MatchSet: pairing a frame's workloads and its world transforms by id with the previous frame, and
// the per-vertex deltas of the paired transforms.
#include <algorithm>
#include <cmath>

#include "lumo/workload_thread/match_set.hpp"
#include "match_context.hpp"
#include "xxhash.h"

namespace Lumo {

MatchScratch& matchScratch() {
    thread_local MatchScratch tl_scratch;
    return tl_scratch;
}

namespace {

float sortable(float score) { return std::isnan(score) ? INFINITY : score; }

const MatrixGroup& worldGroup(const DrawData& data, uint32_t transform) {
    return data.transformGroups[data.worldTransformGroupIndices[transform]];
}

// The vertices a world transform placed: from its first vertex up to the next transform's.
struct VertexRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

VertexRange verticesOf(const DrawData& data, uint32_t transform) {
    const uint32_t vertices = data.vertexCount();
    const auto& starts = data.worldTransformVertexStarts;
    const uint32_t first = std::min(transform < starts.size() ? starts[transform] : vertices, vertices);
    const uint32_t end = std::min(transform + 1 < starts.size() ? starts[transform + 1] : vertices, vertices);
    return {first, end > first ? end - first : 0};
}

uint64_t hashFloats(const std::vector<float>& array, size_t first, size_t count) {
    if (first + count > array.size()) return 0;
    return XXH3_64bits(array.data() + first, count * sizeof(float));
}

// The delta minus whole wrap periods when it is more than half a period; a period of 0 or below
// has no meaning and leaves the delta as it is.
float wrapDelta(float delta, float period) {
    if (!(period > 0.0f) || !(std::fabs(delta) > period * 0.5f)) return delta;
    return delta - static_cast<float>(std::lroundf(delta / period)) * period;
}

}  // namespace

void sortCandidates(std::vector<MatchCandidate>& candidates) {
    std::sort(candidates.begin(), candidates.end(), [](const MatchCandidate& a, const MatchCandidate& b) {
        const float sa = sortable(a.score), sb = sortable(b.score);
        if (sa != sb) return sa < sb;
        if (a.current != b.current) return a.current < b.current;
        return a.previous < b.previous;
    });
}

void sortPairs(std::vector<IndexPair>& pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

void PairSet::reset(size_t rows, size_t columns) {
    pairs.clear();
    // Past a million possible pairs (128 KiB of bits) the repeats are sorted out instead.
    constexpr size_t kBitLimit = size_t(1) << 20;
    if (rows == 0 || columns == 0 || rows > kBitLimit / columns) {
        rows_ = columns_ = 0;
        return;
    }
    rows_ = rows;
    columns_ = columns;
    const size_t words = (rows * columns + 63) / 64;
    if (bits_.size() < words) bits_.resize(words, 0);
}

void PairSet::finish() {
    // Only the bits of the pairs kept were set: clearing them leaves every bit clear for the next use.
    if (columns_ != 0) {
        for (const auto& [x, y] : pairs) {
            const size_t bit = size_t(x) * columns_ + y;
            bits_[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
        }
    }
    sortPairs(pairs);
}

void MatchSet::indexWorldTransformIds(Workload& workload) {
    workload.transformIds.clear();
    workload.unmatchableTransforms.clear();
    const DrawData& data = workload.drawData;
    for (uint32_t i = 0; i < data.worldTransforms.size(); i++) {
        const MatrixGroup& group = worldGroup(data, i);
        if (group.id == kAutomaticTransformId) continue;
        if (group.id == kNeverInterpolatedId) {
            workload.unmatchableTransforms.push_back(i);
        } else if (group.order == 0) {
            workload.transformIds.push_back({group.id, i});
        }
    }
    std::sort(workload.transformIds.begin(), workload.transformIds.end());
}

void MatchSet::matchWorldTransform(Workload& current, const Workload& previous, WorkloadMatch& match,
                                   const WorkloadMatch* previousMatch, uint32_t a, uint32_t b,
                                   WorkloadDeltaFlags& flags) {
    DrawData& cur = current.drawData;
    const DrawData& prev = previous.drawData;
    const float4x4& C = cur.worldTransforms[a];
    const float4x4& P = prev.worldTransforms[b];
    const float dx = C.m[3][0] - P.m[3][0], dy = C.m[3][1] - P.m[3][1], dz = C.m[3][2] - P.m[3][2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > kMatchDistanceLimit) return;

    TransformMatch& t = match.worldMatches[a];
    if (previousMatch != nullptr && b < previousMatch->worldMatches.size())
        t.interpolator = previousMatch->worldMatches[b].interpolator;
    const MatrixGroup& g = worldGroup(cur, a);
    t.interpolator.checkTranslation(P, C, g.position);
    t.interpolator.checkRotation(P, C, g.rotation, g.scale, g.skew);
    t.interpolator.checkPerspective(P, C, g.perspective);
    t.interpolator.pushTransform(C, g.interpolate != 0);
    t.previousIndex = b;
    t.matched = true;
    if (b < match.previousWorldUsed.size()) match.previousWorldUsed[b] = true;

    const VertexRange cr = verticesOf(cur, a);
    const VertexRange pr = verticesOf(prev, b);
    if (cr.count != pr.count) return;
    const uint32_t n = cr.count;
    bool positionsEqual = true;
    if (g.vertices != 0 || g.texcoords == 2) {
        positionsEqual = hashFloats(cur.posFloats, size_t(cr.first) * 3, size_t(n) * 3) ==
                         hashFloats(prev.posFloats, size_t(pr.first) * 3, size_t(n) * 3);
        if (g.vertices != 0 && !positionsEqual && cur.velFloats.size() >= size_t(cr.first + n) * 3) {
            for (size_t k = 0; k < size_t(n) * 3; k++)
                cur.velFloats[size_t(cr.first) * 3 + k] =
                    cur.posFloats[size_t(cr.first) * 3 + k] - prev.posFloats[size_t(pr.first) * 3 + k];
            flags.positions = true;
        }
    }
    if (g.texcoords != 0) {
        const bool texcoordsEqual = hashFloats(cur.tcFloats, size_t(cr.first) * 2, size_t(n) * 2) ==
                                    hashFloats(prev.tcFloats, size_t(pr.first) * 2, size_t(n) * 2);
        if ((g.texcoords != 2 || positionsEqual) && !texcoordsEqual &&
            cur.tcVelFloats.size() >= size_t(cr.first + n) * 2) {
            for (size_t v = 0; v < n; v++) {
                for (size_t c = 0; c < 2; c++) {
                    const size_t i = (size_t(cr.first) + v) * 2 + c;
                    const float d = cur.tcFloats[i] - prev.tcFloats[(size_t(pr.first) + v) * 2 + c];
                    cur.tcVelFloats[i] = wrapDelta(d, current.texcoordWrap[c]);
                }
            }
        }
        flags.texcoords = true;
    }
}

MatchOutcome MatchSet::matchWith(RenderWorker* worker, const WorkloadSlots& slots, const MatchSet& previous,
                                 BufferUploader* uploader) {
    MatchOutcome outcome;
    matched = true;
    MatchScratch& scratch = matchScratch();
    scratch.deltaFlags.clear();
    const size_t common = std::min(workloadIndices.size(), previous.workloadIndices.size());
    for (size_t k = 0; k < common; k++) {
        const uint32_t curIndex = workloadIndices[k];
        const uint32_t prevIndex = previous.workloadIndices[k];
        Workload& cur = slots[curIndex];
        const Workload& prev = slots[prevIndex];
        WorkloadMatch& m = workloadMatches[curIndex & 3];
        m.previousWorkloadIndex = prevIndex;
        m.valid = true;
        const DrawData& data = cur.drawData;
        const DrawData& prevData = prev.drawData;
        // Entries past the old size are fresh; those kept are overwritten by the matching below or
        // were fresh already (a build clears every match).
        m.viewMatches.resize(data.viewTransforms.size());
        m.worldMatches.resize(data.worldTransforms.size());
        m.tileMatches.resize(data.rdpTiles.size());
        m.lookAtMatches.resize(data.rspLookAts.size());
        m.previousWorldUsed.assign(prevData.worldTransforms.size(), false);
        m.previousTilesUsed.assign(prevData.rdpTiles.size(), false);
        m.previousLookAtsUsed.assign(prevData.rspLookAts.size(), false);
        indexWorldTransformIds(cur);
        const WorkloadMatch* previousMatch = nullptr;
        if (previous.matched && (prevIndex & 3) < previous.workloadMatches.size() &&
            previous.workloadMatches[prevIndex & 3].valid)
            previousMatch = &previous.workloadMatches[prevIndex & 3];

        WorkloadDeltaFlags flags;
        auto c = cur.transformIds.begin();
        auto p = prev.transformIds.begin();
        while (c != cur.transformIds.end() && p != prev.transformIds.end()) {
            if (c->first < p->first) {
                ++c;
            } else if (p->first < c->first) {
                ++p;
            } else {
                const uint32_t id = c->first;
                auto last = p;
                while (c != cur.transformIds.end() && c->first == id) {
                    if (p != prev.transformIds.end() && p->first == id) last = p;
                    matchWorldTransform(cur, prev, m, previousMatch, c->second, last->second, flags);
                    ++c;
                    if (p != prev.transformIds.end() && p->first == id) ++p;
                }
                while (p != prev.transformIds.end() && p->first == id) ++p;
            }
        }
        scratch.deltaFlags.merge(curIndex, flags);
        for (uint32_t i : cur.unmatchableTransforms)
            if (i < m.worldMatches.size()) m.worldMatches[i] = TransformMatch{};
    }

    Context context{slots, previous, scratch.deltaFlags};
    matchProjectionGroups(context, perspectiveGroups, previous.perspectiveGroups);
    matchProjectionGroups(context, orthographicGroups, previous.orthographicGroups);
    outcome.tileDeltas = context.tileDeltas;
    outcome.lookAtDeltas = context.lookAtDeltas;
    outcome.cameraCut = context.cameraCut;
    if (scratch.deltaFlags.empty()) return outcome;

    deltaUploads_.clear();
    for (uint32_t w = 0; w < 4; w++) {
        if (!scratch.deltaFlags.present[w]) continue;
        DrawData& data = slots[w].drawData;
        const auto add = [&](const std::vector<float>& array, uint32_t pair) {
            BufferUploader::Upload upload;
            upload.data = reinterpret_cast<const uint8_t*>(array.data());
            upload.begin = 0;
            upload.end = array.size();
            upload.stride = sizeof(float);
            upload.bufferFlags = tessera::RenderBufferFlag::FORMATTED;
            upload.formats.assign(1, tessera::RenderFormat::R32_FLOAT);
            upload.target = &data.bufferPairs[pair];
            deltaUploads_.push_back(std::move(upload));
        };
        if (scratch.deltaFlags.flags[w].positions) add(data.velFloats, uint32_t(CountedArray::VelFloats));
        if (scratch.deltaFlags.flags[w].texcoords) add(data.tcVelFloats, uint32_t(CountedArray::TcVelFloats));
    }
    if (uploader != nullptr) uploader->submit(worker, deltaUploads_);
    outcome.uploaded = true;
    return outcome;
}

}  // namespace Lumo
