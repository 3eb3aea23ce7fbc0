// What frame interpolation knows about one presented frame: the workloads it draws, their
// projections grouped by camera, and for every camera, world transform, tile and look-at record of
// those workloads which one of the previous frame it continues. The workload thread keeps two sets,
// the current frame's and the previous frame's; `build` rebuilds the current one from its workloads,
// `matchWith` pairs it with the previous one (ids first, then camera groups, their draws and through
// them the automatic transforms, scrolling tiles and look-at vectors), writes per-vertex deltas of
// the paired transforms into the draw data and uploads them. The processors then read the matches.
//
// Workload thread only. Nothing fails: what cannot be paired keeps a fresh match. Every container,
// the set's own and the thread's scratch, keeps its storage from frame to frame, so a frame that
// fits the previous one allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/common/float4.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/workload/workload.hpp"
#include "lumo/workload_thread/transform_interpolator.hpp"

namespace Lumo {

// The four ring slots of the workload queue; a workload is named by its slot index.
struct WorkloadSlots {
    std::array<Workload*, 4> slots = {};
    Workload& operator[](uint32_t slot) const { return *slots[slot & 3]; }
};

// One projection of one workload.
struct ProjectionRef {
    uint32_t workloadIndex = 0;
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    bool operator==(const ProjectionRef&) const = default;
};

// Projections drawn with one camera; the first entry stands for the group.
using ProjectionGroup = std::vector<ProjectionRef>;

struct TransformMatch {
    TransformInterpolator interpolator;
    uint32_t previousIndex = 0;
    bool matched = false;
};

// The coordinates uls, ult, lrs, lrt in this order.
struct TileMatch {
    float delta[4] = {};
    float start[4] = {};
    bool matched = false;
};

struct LookAtMatch {
    float4 deltaX;
    float4 deltaY;
    bool matched = false;
};

struct WorkloadMatch {
    std::vector<TransformMatch> viewMatches;
    std::vector<TransformMatch> worldMatches;
    std::vector<TileMatch> tileMatches;
    std::vector<LookAtMatch> lookAtMatches;
    std::vector<bool> previousWorldUsed;
    std::vector<bool> previousTilesUsed;
    std::vector<bool> previousLookAtsUsed;
    uint32_t previousWorkloadIndex = 0;
    bool valid = false;

    // Back to the default-constructed state, keeping the storage.
    void clear();
};

// Which delta arrays of a workload were written this frame.
struct WorkloadDeltaFlags {
    bool positions = false;
    bool texcoords = false;
};

struct MatchOutcome {
    bool uploaded = false;
    bool tileDeltas = false;
    bool lookAtDeltas = false;
    // A matched camera was cut to another shot: nothing of this frame is to be blended with the last.
    bool cameraCut = false;
};

// Reserved matrix-group ids: paired through the draws, and never interpolated.
constexpr uint32_t kAutomaticTransformId = 0xFFFFFFFFu;
constexpr uint32_t kNeverInterpolatedId = 0;
// Farther apart than this (in the game's units) two translations are not the same object.
constexpr float kMatchDistanceLimit = 256.0f;
// Cameras whose matrices differ by at most this (sum of absolute element differences) are one.
constexpr float kGroupMatrixLimit = 1e-6f;
// Draw pairing is quadratic per draw key: at most this many tests per key and per group pair.
constexpr uint64_t kKeyPairLimit = 4096;
constexpr uint64_t kGroupPairLimit = 16384;

// A draw of a group, as the draw maps hold it: bits 0-9 the group entry, 10-29 the draw in its
// projection, 30 automatic transforms, 31 tile interpolation; `tileTexture` pairs tiles only over
// equal textures.
struct DrawRef {
    uint32_t word = 0;
    bool tileTexture = false;

    static constexpr uint32_t kAutomatic = 0x40000000u;
    static constexpr uint32_t kTile = 0x80000000u;
    uint32_t entry() const { return word & 0x3FFu; }
    uint32_t draw() const { return (word >> 10) & 0xFFFFFu; }
};

struct TransformPairScore {
    float distance = 0.0f;
    float rotationDifference = 0.0f;
    float screenDistance = 0.0f;
    bool valid = false;
};

// The draw-map key of a draw: its combiner and other-mode words, geometry mode, triangle count and
// the hash of its world transforms' ids.
uint64_t drawKeyHash(const DrawCall& call, uint32_t transformIdHash);

// A previous interpolator is optional; null when there is none.
TransformPairScore scoreTransformPair(const float4x4& current, const float4x4& currentViewProj,
                                      const float4x4& previous, const float4x4& previousViewProj,
                                      const TransformInterpolator* previousInterpolator);

class MatchSet {
public:
    // The frame's scene lighting; every build starts it over from the defaults.
    PresetScene scene;
    std::vector<WorkloadMatch> workloadMatches;
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloadIndices;
    bool matched = false;

    // Rebuilds the set for the workloads at `indices` (ring slots).
    void build(const WorkloadSlots& slots, const uint32_t* indices, uint32_t count);
    // Whether `candidate` draws with the camera of `group`'s first entry into a compatible pair.
    static bool canJoinGroup(const WorkloadSlots& slots, const ProjectionGroup& group, const ProjectionRef& candidate);
    bool usesFreeCamera(const WorkloadSlots& slots) const;

    // Pairs this frame with `previous`; the delta arrays written go to `uploader` (skipped when
    // null, the result still says they were written).
    MatchOutcome matchWith(RenderWorker* worker, const WorkloadSlots& slots, const MatchSet& previous,
                           BufferUploader* uploader);
    // The id pairing's index of a workload: `transformIds` and `unmatchableTransforms`.
    static void indexWorldTransformIds(Workload& workload);
    // Pairs current world transform `a` with previous transform `b` unless they are too far apart.
    static void matchWorldTransform(Workload& current, const Workload& previous, WorkloadMatch& match,
                                    const WorkloadMatch* previousMatch, uint32_t a, uint32_t b,
                                    WorkloadDeltaFlags& flags);

    // The uploads of the last `matchWith` (for inspection).
    const std::vector<BufferUploader::Upload>& deltaUploads() const { return deltaUploads_; }

private:
    struct Context;
    void matchProjectionGroups(Context& context, const std::vector<ProjectionGroup>& current,
                               const std::vector<ProjectionGroup>& previous);
    void matchProjectionGroup(Context& context, const ProjectionGroup& current, const ProjectionGroup& previous);
    void takeGroup(std::vector<ProjectionGroup>& list, const ProjectionRef& ref);

    std::vector<ProjectionGroup> spareGroups_;
    std::vector<BufferUploader::Upload> deltaUploads_;
};

}  // namespace Lumo
