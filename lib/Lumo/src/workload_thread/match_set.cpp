// MatchSet: building a frame's set and grouping its projections by camera.
#include "lumo/workload_thread/match_set.hpp"

#include <algorithm>

#include "lumo/common/transform_math.hpp"

namespace Lumo {

void WorkloadMatch::clear() {
    viewMatches.clear();
    worldMatches.clear();
    tileMatches.clear();
    lookAtMatches.clear();
    previousWorldUsed.clear();
    previousTilesUsed.clear();
    previousLookAtsUsed.clear();
    previousWorkloadIndex = 0;
    valid = false;
}

namespace {

// Any nonzero depthRead counts, but depthWrite counts at exactly 1: a pair with depthRead 0 and
// depthWrite 2 uses no depth here.
bool usesDepth(const FramebufferPair& pair) { return pair.depthRead != 0 || pair.depthWrite == 1; }

// The ref is three plain indices, resolved without a bounds check, so it must come from a build
// over the slots' present contents.
const Projection& projectionOf(const WorkloadSlots& slots, const ProjectionRef& ref) {
    return slots[ref.workloadIndex].fbPairs[ref.pairIndex].projections[ref.projectionIndex];
}

}  // namespace

void MatchSet::takeGroup(std::vector<ProjectionGroup>& list, const ProjectionRef& ref) {
    // Groups released by the last build keep their storage for this one.
    if (spareGroups_.empty()) {
        list.emplace_back();
    } else {
        list.push_back(std::move(spareGroups_.back()));
        spareGroups_.pop_back();
        // A spare still holds the refs of the build that released it. Without this clear, the new
        // group would start with them and canJoinGroup would compare against a stale front.
        list.back().clear();
    }
    list.back().push_back(ref);
}

// `indices` must not point into workloadIndices, which is assigned from it. Though `slots` is
// const, the light step at the end writes to the workloads reached through it.
void MatchSet::build(const WorkloadSlots& slots, const uint32_t* indices, uint32_t count) {
    scene = PresetScene{};
    matched = false;
    for (std::vector<ProjectionGroup>* list : {&perspectiveGroups, &orthographicGroups}) {
        for (ProjectionGroup& group : *list) spareGroups_.push_back(std::move(group));
        list->clear();
    }
    workloadIndices.assign(indices, indices + count);
    for (uint32_t w : workloadIndices) {
        const Workload& workload = slots[w];
        for (uint32_t p = 0; p < workload.fbPairCount && p < workload.fbPairs.size(); p++) {
            const FramebufferPair& pair = workload.fbPairs[p];
            for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); j++) {
                std::vector<ProjectionGroup>* list = nullptr;
                if (pair.projections[j].type == ProjectionType::Perspective) list = &perspectiveGroups;
                // A projection of another type, such as Rectangle, leaves `list` null and enters
                // no group.
                if (pair.projections[j].type == ProjectionType::Orthographic) list = &orthographicGroups;
                if (list == nullptr) continue;
                const ProjectionRef ref{w, p, j};
                bool joined = false;
                // The first group that accepts the ref takes it, and canJoinGroup looks at a
                // group's first ref alone, so the order of workloads, pairs and projections
                // decides the grouping.
                for (ProjectionGroup& group : *list) {
                    if (canJoinGroup(slots, group, ref)) {
                        group.push_back(ref);
                        joined = true;
                        break;
                    }
                }
                if (!joined) takeGroup(*list, ref);
            }
        }
    }
    // Every perspective projection gets its workload's lights; orthographic ones keep their own.
    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionRef& ref : group) {
            Workload& workload = slots[ref.workloadIndex];
            Projection& projection = workload.fbPairs[ref.pairIndex].projections[ref.projectionIndex];
            // Takes back the preset lights an earlier build appended, so that rebuilding does not
            // pile them up. With one light of the frame's own and two preset ones, the first build
            // gives 1 - 0 + 2 = 3 and a rebuild 3 - 2 + 2 = 3. The min keeps the unsigned count
            // from wrapping.
            projection.lightCount -= std::min(projection.presetLightCount, projection.lightCount);
            for (const EstimatedLight& light : workload.presetLights) projection.addLight(light);
            projection.presetLightCount = uint32_t(workload.presetLights.size());
        }
    }
    // One match per ring slot, indexed by the workload's slot. The resize leaves existing matches
    // as they are, so each one has to be cleared.
    workloadMatches.resize(4);
    for (WorkloadMatch& match : workloadMatches) match.clear();
}

bool MatchSet::canJoinGroup(const WorkloadSlots& slots, const ProjectionGroup& group, const ProjectionRef& candidate) {
    if (group.empty()) return false;
    const ProjectionRef& rep = group.front();
    // Refs of one framebuffer pair share its images, which leaves just the matrices to compare.
    // Across pairs, the depth address counts when both use depth, while the colour image must
    // agree in any case.
    if (rep.workloadIndex != candidate.workloadIndex || rep.pairIndex != candidate.pairIndex) {
        const FramebufferPair& a = slots[rep.workloadIndex].fbPairs[rep.pairIndex];
        const FramebufferPair& b = slots[candidate.workloadIndex].fbPairs[candidate.pairIndex];
        if (usesDepth(a) && usesDepth(b) && a.depthAddress != b.depthAddress) return false;
        if (a.colorAddress != b.colorAddress || a.colorFmt != b.colorFmt || a.colorSiz != b.colorSiz ||
            a.colorWidth != b.colorWidth)
            return false;
    }
    const DrawData& repData = slots[rep.workloadIndex].drawData;
    const DrawData& candData = slots[candidate.workloadIndex].drawData;
    const uint32_t r = projectionOf(slots, rep).transformsIndex;
    const uint32_t c = projectionOf(slots, candidate).transformsIndex;
    // A difference equal to the limit still joins, for the view as for the projection.
    if (matrixDifference(repData.viewTransforms[r], candData.viewTransforms[c]) > kGroupMatrixLimit) return false;
    return matrixDifference(repData.projTransforms[r], candData.projTransforms[c]) <= kGroupMatrixLimit;
}

bool MatchSet::usesFreeCamera(const WorkloadSlots& slots) const {
    for (uint32_t w : workloadIndices)
        if (slots[w].freeCameraEnabled) return true;
    return false;
}

}  // namespace Lumo
