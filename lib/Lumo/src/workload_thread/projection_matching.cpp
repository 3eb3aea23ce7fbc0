// MatchSet: pairing camera groups with the previous frame's, and through their draws the automatic
// world transforms, the scrolling tiles and the look-at records.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/match_set.hpp"
#include "match_context.hpp"
#include "xxhash.h"

namespace Lumo {

namespace {

// Geometry-mode bits of lighting and texture generation: a draw using both reads a look-at record.
constexpr uint32_t kLighting = 0x20000;
constexpr uint32_t kTextureGen = 0x40000;

// All three indices go unchecked, so a reference must come from a set built over these same slots.
const Projection& projectionOf(const WorkloadSlots& slots, const ProjectionRef& ref) {
    return slots[ref.workloadIndex].fbPairs[ref.pairIndex].projections[ref.projectionIndex];
}

// Goes through the per-transform index table, so many world transforms can share one group and its
// settings.
const MatrixGroup& worldGroup(const DrawData& data, uint32_t transform) {
    return data.transformGroups[data.worldTransformGroupIndices[transform]];
}

// `transformsIndex` is the camera's index, the same one that picks its view, projection and
// combined matrices.
const MatrixGroup& viewGroup(const DrawData& data, uint32_t transformsIndex) {
    return data.transformGroups[data.viewProjTransformGroupIndices[transformsIndex]];
}

// True for the automatic id whatever its order, and for an ordinary id when its group has order 1.
// The never-interpolated id fails even with order 1.
bool automaticOrdered(const MatrixGroup& group) {
    return group.id == kAutomaticTransformId || (group.id != kNeverInterpolatedId && group.order == 1);
}

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Determinant of the upper left 3x3 part: row 0 dotted with the cross product of rows 1 and 2.
// Callers need just its sign, which turns negative when the axes are mirrored.
float determinant3(const float4x4& m) {
    const float4 r0{m.m[0][0], m.m[0][1], m.m[0][2], 0}, r1{m.m[1][0], m.m[1][1], m.m[1][2], 0},
        r2{m.m[2][0], m.m[2][1], m.m[2][2], 0};
    const float cx = r1.y * r2.z - r1.z * r2.y, cy = r1.z * r2.x - r1.x * r2.z, cz = r1.x * r2.y - r1.y * r2.x;
    return r0.x * cx + r0.y * cy + r0.z * cz;
}

// Row 3 of `m` times `vp`, divided by w when w is not about 0.
float4 projectedOrigin(const float4x4& m, const float4x4& vp) {
    // Row vectors multiply from the left, so row 3 holds the translation. When w is near 0 the
    // clip coordinates come back undivided, which keeps the result finite for a point on the
    // camera plane.
    float4 out;
    for (int c = 0; c < 4; c++) {
        float sum = 0.0f;
        for (int k = 0; k < 4; k++) sum += m.m[3][k] * vp.m[k][c];
        out[c] = sum;
    }
    if (std::fabs(out.w) >= 1e-6f) {
        out.x /= out.w;
        out.y /= out.w;
        out.z /= out.w;
    }
    return out;
}

// A coordinate continues last frame's motion when, without clamp or mirror, it lands where the
// previous coordinate plus the last delta lands (modulo the mask's period).
bool continues(float current, float previous, float delta, uint32_t clampMirror, uint32_t mask) {
    // The modulo comparison below describes a plainly repeating texture; clamping or mirroring
    // breaks that repetition, so such a coordinate never counts as continuing.
    if (clampMirror != 0) return false;
    // Both sides are rounded to whole units first, so small float errors in the added delta don't
    // break a steady scroll.
    int64_t a = std::lroundf(current);
    int64_t b = std::lroundf(previous + delta);
    if (mask != 0) {
        const int64_t period = int64_t(mask) * 4;
        // C++ keeps the sign of the dividend in `%`, so the period is added and reduced once more.
        // With mask 8 the period is 32, and -4 becomes 28, equal to a coordinate of 28.
        a = ((a % period) + period) % period;
        b = ((b % period) + period) % period;
    }
    return a == b;
}

// Appends one draw entry and one field record per draw call, so calls for successive entries build
// up one list for the whole group. Both vectors must be cleared together and grow together,
// because `order` in the entry is the index of its field record.
void collectGroupDraws(uint32_t entry, const Workload& workload, const Projection& projection,
                       std::vector<DrawEntry>& draws, std::vector<DrawPairingFields>& fields) {
    const DrawData& data = workload.drawData;
    // Stops at the smaller of the stored count and the vector's size, so a count larger than the
    // list can't read past its end.
    for (uint32_t d = 0; d < projection.drawCallCount && d < projection.drawCalls.size(); d++) {
        const DrawCall& call = projection.drawCalls[d];
        uint32_t hash = 0;
        bool automatic = false, tile = false, tileTexture = false;
        // A maximum below the minimum means the draw has no world transforms: the id hash stays 0
        // and no flag is set.
        if (call.maxWorldMatrix >= call.minWorldMatrix) {
            for (uint32_t t = call.minWorldMatrix; t <= call.maxWorldMatrix; t++) {
                if (t >= data.worldTransformGroupIndices.size()) break;
                const MatrixGroup& g = worldGroup(data, t);
                // Order matters in this hash: ids 1 then 2 give 35, ids 2 then 1 give 67. Draws
                // that use the same ids in another order therefore get different keys.
                hash = (hash * 33u) ^ g.id;
                automatic |= automaticOrdered(g);
                tile |= g.tile != 0;
                tileTexture |= g.tile == 2;
            }
        }
        DrawRef ref;
        // Packs the entry into the low 10 bits and the draw into the next 20: draw 3 of entry 2
        // gives 3 x 1024 + 2 = 3074. The flags are added, which equals setting bits only while
        // they lie outside those 30.
        ref.word = ((d & 0xFFFFFu) << 10) + (entry & 0x3FFu) + (automatic ? DrawRef::kAutomatic : 0u) +
                   (tile ? DrawRef::kTile : 0u);
        ref.tileTexture = tileTexture;
        draws.push_back({drawKeyHash(call, hash), uint32_t(draws.size()), ref});
        fields.push_back({call.minWorldMatrix, call.maxWorldMatrix, call.tileIndex, call.tileCount, call.geometryMode,
                          call.faceIndicesStart});
    }
}

void sortDraws(std::vector<DrawEntry>& draws) {
    // The tie on `order` makes the result independent of how std::sort treats equal keys, so
    // pairing meets draws of one key in the order they were collected.
    std::sort(draws.begin(), draws.end(), [](const DrawEntry& a, const DrawEntry& b) {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
}

}  // namespace

// Packs the render state, triangle count and transform id hash into 28 bytes without padding, so
// equal inputs give equal hashes. Draws of two frames are considered for pairing when these keys
// agree; world matrix indices stay out of the key because they may differ between frames.
uint64_t drawKeyHash(const DrawCall& call, uint32_t transformIdHash) {
    uint8_t key[28];
    const uint32_t words[4] = {call.combineL, call.combineH, call.otherModeL, call.otherModeH};
    std::memcpy(key, words, 16);
    std::memcpy(key + 16, &call.geometryMode, 4);
    std::memcpy(key + 20, &call.triangleCount, 4);
    std::memcpy(key + 24, &transformIdHash, 4);
    return XXH3_64bits(key, sizeof(key));
}

// Rates how well current transform C continues previous transform Q, lower being closer. The parts
// are filled in as the checks pass, so an early return leaves the later ones at FLT_MAX and
// `valid` false.
TransformPairScore scoreTransformPair(const float4x4& C, const float4x4& VP, const float4x4& Q, const float4x4& VPp,
                                      const TransformInterpolator* I) {
    TransformPairScore score{FLT_MAX, FLT_MAX, FLT_MAX, false};
    // The product is negative when exactly one of the two is mirrored, and blending between such a
    // pair would pass through a flattened shape. A determinant of 0 on either side passes.
    if (determinant3(Q) * determinant3(C) < 0.0f) return score;
    // The expected position is the previous one plus the last movement, when a history is given.
    // An object last seen at x = 10 after moving by 5 is expected at 15, so a current x of 15
    // scores distance 0.
    float ex = Q.m[3][0], ey = Q.m[3][1], ez = Q.m[3][2];
    if (I != nullptr) {
        ex += I->lastTranslationDelta.x;
        ey += I->lastTranslationDelta.y;
        ez += I->lastTranslationDelta.z;
    }
    score.distance = length3(C.m[3][0] - ex, C.m[3][1] - ey, C.m[3][2] - ez);
    if (score.distance > kMatchDistanceLimit) return score;
    float rotation = 0.0f;
    for (int r = 0; r < 3; r++) {
        const float lc = length3(C.m[r][0], C.m[r][1], C.m[r][2]);
        const float lq = length3(Q.m[r][0], Q.m[r][1], Q.m[r][2]);
        // Dividing by both lengths leaves the cosine of the angle between the rows, so uniform
        // scale doesn't count. Each row adds 0 when aligned, 1 at a right angle and 2 when
        // opposite.
        const float dot = (C.m[r][0] * Q.m[r][0] + C.m[r][1] * Q.m[r][1] + C.m[r][2] * Q.m[r][2]) / (lc * lq);
        rotation += 1.0f - dot;
    }
    score.rotationDifference = rotation;
    // Each origin is projected with its own frame's camera. Unlike `distance`, this compares with
    // where Q really was and not with its expected position.
    const float4 a = projectedOrigin(C, VP), b = projectedOrigin(Q, VPp);
    score.screenDistance = length3(a.x - b.x, a.y - b.y, a.z - b.z);
    score.valid = true;
    return score;
}

// Scores each pair of non-empty groups by the view and projection difference of their first
// entries, then pairs them greedily from the best score on. A group is used at most once; one left
// without a partner keeps its transforms unmatched here.
void MatchSet::matchProjectionGroups(Context& context, const std::vector<ProjectionGroup>& current,
                                     const std::vector<ProjectionGroup>& previous) {
    MatchScratch& scratch = matchScratch();
    const WorkloadSlots& slots = context.slots;
    scratch.groupCandidates.clear();
    for (uint32_t i = 0; i < current.size(); i++) {
        for (uint32_t j = 0; j < previous.size(); j++) {
            // `front()` on an empty group would be undefined, so such a group never becomes a
            // candidate.
            if (current[i].empty() || previous[j].empty()) continue;
            const ProjectionRef& a = current[i].front();
            const ProjectionRef& b = previous[j].front();
            const DrawData& da = slots[a.workloadIndex].drawData;
            const DrawData& db = slots[b.workloadIndex].drawData;
            const uint32_t ta = projectionOf(slots, a).transformsIndex;
            const uint32_t tb = projectionOf(slots, b).transformsIndex;
            const float score = matrixDifference(da.viewTransforms[ta], db.viewTransforms[tb]) +
                                matrixDifference(da.projTransforms[ta], db.projTransforms[tb]);
            scratch.groupCandidates.push_back({i, j, score});
        }
    }
    scratch.currentGroupsUsed.assign(current.size(), false);
    scratch.previousGroupsUsed.assign(previous.size(), false);
    sortCandidates(scratch.groupCandidates);
    // matchProjectionGroup also takes matchScratch(), so it must leave `groupCandidates` and the
    // used flags alone while this loop still reads them.
    for (const MatchCandidate& candidate : scratch.groupCandidates) {
        if (scratch.currentGroupsUsed[candidate.current] || scratch.previousGroupsUsed[candidate.previous]) continue;
        scratch.currentGroupsUsed[candidate.current] = true;
        scratch.previousGroupsUsed[candidate.previous] = true;
        matchProjectionGroup(context, current[candidate.current], previous[candidate.previous]);
    }
}

// Works in stages that depend on each other: match the cameras, collect and sort the draws, join
// them by key into index pairs, then settle transforms, tiles and look-at records from those
// pairs. Results go into the current slot's WorkloadMatch, where whatever an earlier group pair
// claimed stays claimed.
void MatchSet::matchProjectionGroup(Context& context, const ProjectionGroup& G, const ProjectionGroup& H) {
    if (G.empty() || H.empty()) return;
    MatchScratch& scratch = matchScratch();
    const WorkloadSlots& slots = context.slots;
    const MatchSet& previousSet = context.previous;
    const uint32_t curSlot = G.front().workloadIndex;
    const uint32_t prevSlot = H.front().workloadIndex;
    WorkloadMatch& cur = workloadMatches[curSlot & 3];
    const WorkloadMatch* previousMatch = nullptr;
    // History is used only if the previous set was itself matched and its slot is valid. Otherwise
    // `previousMatch` stays null, and the matches below start without inherited interpolators or
    // tile deltas.
    if (previousSet.matched && (prevSlot & 3) < previousSet.workloadMatches.size() &&
        previousSet.workloadMatches[prevSlot & 3].valid)
        previousMatch = &previousSet.workloadMatches[prevSlot & 3];
    scratch.currentDraws.clear();
    scratch.previousDraws.clear();
    scratch.currentFields.clear();
    scratch.previousFields.clear();

    // Cameras: the first entry that continues a previous camera gives its match to the entries after it.
    bool sourceSet = false;
    // Transforms index of the match being handed on, meaningful once `sourceSet` is true.
    uint32_t source = 0;
    for (uint32_t k = 0; k < G.size(); k++) {
        const ProjectionRef& entry = G[k];
        const Workload& w = slots[entry.workloadIndex];
        const Projection& projection = projectionOf(slots, entry);
        const uint32_t t = projection.transformsIndex;
        // Comes before the `continue`s below, so an entry's draws take part in pairing even when
        // its camera finds no match.
        collectGroupDraws(k, w, projection, scratch.currentDraws, scratch.currentFields);
        if (t >= cur.viewMatches.size()) continue;
        if (sourceSet) {
            if (source < cur.viewMatches.size()) cur.viewMatches[t] = cur.viewMatches[source];
            continue;
        }
        // Cameras pair by position in their groups, so entries beyond the shorter previous group
        // have nothing to compare with.
        if (k >= H.size()) continue;
        TransformMatch& element = cur.viewMatches[t];
        // An earlier group pair may have matched this camera already. Taking it as the source
        // without redoing it avoids pushing the same transform into its interpolator twice.
        if (element.matched) {
            source = t;
            sourceSet = true;
            continue;
        }
        const ProjectionRef& previousEntry = H[k];
        const DrawData& curData = w.drawData;
        const DrawData& prevData = slots[previousEntry.workloadIndex].drawData;
        const uint32_t u = projectionOf(slots, previousEntry).transformsIndex;
        const float4x4& C = curData.viewTransforms[t];
        const float4x4& Q = prevData.viewTransforms[u];
        const MatrixGroup& g = viewGroup(curData, t);
        // A copy, because the automatic case overrides settings that must not change in the shared
        // group.
        MatrixGroup settings = g;
        bool match = false;
        if (g.id == kAutomaticTransformId) {
            match = true;
            settings.interpolate = 0;
            settings.position = settings.rotation = settings.scale = settings.skew = 1;
        } else if (g.id != kNeverInterpolatedId) {
            // An explicit id has to be the same at the same position in both groups.
            match = viewGroup(prevData, u).id == g.id;
        }
        if (match) {
            element.matched = true;
            // The history is copied in before the checks and the push, so they carry on from last
            // frame. The previous set is const here and keeps its own interpolator unchanged.
            if (previousMatch != nullptr && u < previousMatch->viewMatches.size())
                element.interpolator = previousMatch->viewMatches[u].interpolator;
            element.interpolator.checkTranslation(Q, C, settings.position);
            element.interpolator.checkRotation(Q, C, settings.rotation, settings.scale, settings.skew);
            element.interpolator.pushTransform(C, settings.interpolate != 0);
            if (element.interpolator.checkCameraCut(Q, C)) context.cameraCut = true;
            element.previousIndex = u;
            source = t;
            sourceSet = true;
        } else {
            element.matched = false;
            element.interpolator = TransformInterpolator();
        }
    }
    for (uint32_t k = 0; k < H.size(); k++)
        collectGroupDraws(k, slots[H[k].workloadIndex], projectionOf(slots, H[k]), scratch.previousDraws,
                          scratch.previousFields);
    // Sorting both lists turns equal keys into runs, which the join below needs to walk them side
    // by side.
    sortDraws(scratch.currentDraws);
    sortDraws(scratch.previousDraws);

    const Workload& W = slots[curSlot];
    const Workload& Wp = slots[prevSlot];
    const DrawData& curData = W.drawData;
    const DrawData& prevData = Wp.drawData;
    scratch.transformPairs.reset(curData.worldTransforms.size(), prevData.worldTransforms.size());
    scratch.tilePairs.reset(curData.rdpTiles.size(), prevData.rdpTiles.size());
    // No range is given for look-at records, so finish() is what removes their repeats.
    scratch.lookAtPairs.reset(0, 0);
    uint64_t total = 0;
    const auto& current = scratch.currentDraws;
    const auto& previous = scratch.previousDraws;
    // Start of the previous run. It only moves forward, since the keys of both lists ascend, so
    // finding the runs takes one pass over each list.
    size_t p0 = 0;
    for (size_t c0 = 0; c0 < current.size();) {
        const uint64_t key = current[c0].key;
        size_t c1 = c0;
        while (c1 < current.size() && current[c1].key == key) c1++;
        while (p0 < previous.size() && previous[p0].key < key) p0++;
        size_t p1 = p0;
        while (p1 < previous.size() && previous[p1].key == key) p1++;
        const uint64_t product = uint64_t(c1 - c0) * uint64_t(p1 - p0);
        // A key with too many pairs is skipped whole and adds nothing to `total`, so a smaller key
        // after it may still fit: after 16000 pairs, 20 x 20 is passed over but 16 x 24 is taken.
        // This bounds the work when many draws look alike.
        if (product <= kKeyPairLimit && total + product <= kGroupPairLimit) {
            total += product;
            for (size_t c = c0; c < c1; c++) {
                const DrawRef& rc = current[c].ref;
                // Sorting moved the draws but not their fields, so the record is found through
                // `order`, not through `c`.
                const DrawPairingFields& DC = scratch.currentFields[current[c].order];
                for (size_t p = p0; p < p1; p++) {
                    const DrawRef& rp = previous[p].ref;
                    const DrawPairingFields& DP = scratch.previousFields[previous[p].order];
                    // Signed, so that a range with its maximum below its minimum gives a negative
                    // span and is turned away.
                    const int32_t spanC = int32_t(DC.maxWorldMatrix) - int32_t(DC.minWorldMatrix);
                    const int32_t spanP = int32_t(DP.maxWorldMatrix) - int32_t(DP.minWorldMatrix);
                    if ((rc.word & DrawRef::kAutomatic) != 0 && (rp.word & DrawRef::kAutomatic) != 0 &&
                        spanC == spanP && spanC >= 0) {
                        // Transforms pair by their offset in the range: 10 to 12 against 20 to 22
                        // gives (10, 20), (11, 21) and (12, 22).
                        for (int32_t i = 0; i <= spanC; i++) {
                            const uint32_t x = DC.minWorldMatrix + uint32_t(i), y = DP.minWorldMatrix + uint32_t(i);
                            if (x >= curData.worldTransforms.size() || y >= prevData.worldTransforms.size()) break;
                            const MatrixGroup& gx = worldGroup(curData, x);
                            const MatrixGroup& gy = worldGroup(prevData, y);
                            // The draw's flag says just that some transform in its range
                            // qualified, so the ids and order are checked again for each one.
                            if (gx.id == gy.id &&
                                (gx.id == kAutomaticTransformId || (gx.id != kNeverInterpolatedId && gx.order == 1)))
                                scratch.transformPairs.add(x, y);
                        }
                    }
                    if (DC.tileCount == DP.tileCount && DC.tileCount != 0 && (rc.word & DrawRef::kTile) != 0 &&
                        (rp.word & DrawRef::kTile) != 0) {
                        for (uint32_t i = 0; i < DC.tileCount; i++) {
                            const uint32_t x = DC.tileIndex + i, y = DP.tileIndex + i;
                            if (x >= curData.rdpTiles.size() || y >= prevData.rdpTiles.size()) break;
                            // Textures are compared only when both draws ask for it and both tiles
                            // have a record; otherwise the pair goes in on its position alone.
                            if (rc.tileTexture && rp.tileTexture && x < curData.callTiles.size() &&
                                y < prevData.callTiles.size() &&
                                curData.callTiles[x].textureHash != prevData.callTiles[y].textureHash)
                                continue;
                            scratch.tilePairs.add(x, y);
                        }
                    }
                    const uint32_t both = kLighting | kTextureGen;
                    if ((DC.geometryMode & both) == both && (DP.geometryMode & both) == both &&
                        DC.faceIndicesStart < curData.faceIndices.size() &&
                        DP.faceIndicesStart < prevData.faceIndices.size()) {
                        // The draw's first vertex stands for the whole draw when its look-at
                        // record is looked up.
                        const uint32_t vc = curData.faceIndices[DC.faceIndicesStart];
                        const uint32_t vp = prevData.faceIndices[DP.faceIndicesStart];
                        // The record number sits above the two low bits, so an index value of 7
                        // refers to record 1.
                        if (vc < curData.lookAtIndices.size() && vp < prevData.lookAtIndices.size())
                            scratch.lookAtPairs.add(uint32_t(curData.lookAtIndices[vc] >> 2),
                                                    uint32_t(prevData.lookAtIndices[vp] >> 2));
                    }
                }
            }
        }
        c0 = c1;
    }
    scratch.transformPairs.finish();
    scratch.tilePairs.finish();
    scratch.lookAtPairs.finish();

    // Automatic world transforms, closest first.
    const float4x4& VP = curData.viewProjTransforms[projectionOf(slots, G.front()).transformsIndex];
    // The cameras of the two front entries project all candidates, whichever entry drew them.
    const float4x4& VPp = prevData.viewProjTransforms[projectionOf(slots, H.front()).transformsIndex];
    scratch.transformCandidates.clear();
    for (const auto& [x, y] : scratch.transformPairs.pairs) {
        const TransformInterpolator* interpolator = previousMatch != nullptr && y < previousMatch->worldMatches.size()
                                                        ? &previousMatch->worldMatches[y].interpolator
                                                        : nullptr;
        const TransformPairScore s =
            scoreTransformPair(curData.worldTransforms[x], VP, prevData.worldTransforms[y], VPp, interpolator);
        if (!s.valid) continue;
        float sum = 0.0f;
        // A part still at FLT_MAX was never computed and would drown the others in the sum.
        for (float term : {s.distance, s.rotationDifference, s.screenDistance})
            if (term < FLT_MAX) sum += term;
        scratch.transformCandidates.push_back({x, y, sum});
    }
    sortCandidates(scratch.transformCandidates);
    WorkloadDeltaFlags flags;
    Workload& Wm = slots[curSlot];
    for (const MatchCandidate& candidate : scratch.transformCandidates) {
        // This loop marks nothing itself: one-to-one pairing relies on matchWorldTransform
        // recording both sides as used.
        if (candidate.current >= cur.worldMatches.size() || cur.worldMatches[candidate.current].matched) continue;
        if (candidate.previous < cur.previousWorldUsed.size() && cur.previousWorldUsed[candidate.previous]) continue;
        matchWorldTransform(Wm, Wp, cur, previousMatch, candidate.current, candidate.previous, flags);
    }
    context.deltaFlags.merge(curSlot, flags);

    // Tiles.
    for (const auto& [x, y] : scratch.tilePairs.pairs) {
        if (x >= cur.tileMatches.size()) continue;
        // Tiles have no score. Pairs come in index order, so the first acceptable pair with both
        // tiles free wins.
        if (cur.tileMatches[x].matched || (y < cur.previousTilesUsed.size() && cur.previousTilesUsed[y])) continue;
        const RDPTile& A = curData.rdpTiles[x];
        const RDPTile& B = prevData.rdpTiles[y];
        if (A.fmt != B.fmt || A.siz != B.siz || A.stride != B.stride || A.masks != B.masks || A.maskt != B.maskt ||
            A.cms != B.cms || A.cmt != B.cmt || !(A.shifts == B.shifts) || !(A.shiftt == B.shiftt))
            continue;
        TileMatch& r = cur.tileMatches[x];
        // The old match is copied whole first, because the loop below needs last frame's deltas to
        // tell whether the scroll continues.
        if (previousMatch != nullptr && y < previousMatch->tileMatches.size()) r = previousMatch->tileMatches[y];
        const float a[4] = {A.uls, A.ult, A.lrs, A.lrt};
        const float b[4] = {B.uls, B.ult, B.lrs, B.lrt};
        const uint32_t clampMirror[4] = {A.cms, A.cmt, A.cms, A.cmt};
        const uint32_t mask[4] = {A.masks, A.maskt, A.masks, A.maskt};
        bool moved = false;
        for (int i = 0; i < 4; i++) {
            const float d = a[i] - b[i];
            const bool passes = continues(a[i], b[i], r.delta[i], clampMirror[i], mask[i]);
            // Uses the delta from before the update on the next line. A move from 0 to 4 with no
            // history gives start 4, and only then does the delta become 4.
            r.start[i] = a[i] - r.delta[i];
            // A new delta is taken when the motion did not continue and the jump is below twice
            // the mask. With mask 8 a jump of 4 is taken and one of 16 is not; with mask 0 the
            // delta never changes.
            if (!passes && std::fabs(d) < 2.0f * float(mask[i])) r.delta[i] = d;
            moved |= !(d == 0.0f);
        }
        r.matched = true;
        if (y < cur.previousTilesUsed.size()) cur.previousTilesUsed[y] = true;
        if (moved) context.tileDeltas = true;
    }

    // Look-at records of texture generation.
    for (const auto& [x, y] : scratch.lookAtPairs.pairs) {
        if (x >= cur.lookAtMatches.size() || y >= prevData.rspLookAts.size()) continue;
        if (cur.lookAtMatches[x].matched || (y < cur.previousLookAtsUsed.size() && cur.previousLookAtsUsed[y]))
            continue;
        const RSPLookAt& A = curData.rspLookAts[x];
        const RSPLookAt& B = prevData.rspLookAts[y];
        LookAtMatch& m = cur.lookAtMatches[x];
        // Plain current minus previous differences, with no history carried over from the previous
        // match.
        m.deltaX = {A.x[0] - B.x[0], A.x[1] - B.x[1], A.x[2] - B.x[2], 0.0f};
        m.deltaY = {A.y[0] - B.y[0], A.y[1] - B.y[1], A.y[2] - B.y[2], 0.0f};
        m.matched = true;
        if (y < cur.previousLookAtsUsed.size()) cur.previousLookAtsUsed[y] = true;
        // Raised for each pair found, even if both deltas are zero, whereas the tile flag needs an
        // actual movement.
        context.lookAtDeltas = true;
    }
}

}  // namespace Lumo
