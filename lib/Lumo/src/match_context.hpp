// What one `MatchSet::matchWith` call shares between its id pairing and its projection-group
// pairing, and the workload thread's scratch containers of both, kept from frame to frame.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "lumo/match_set.hpp"

namespace Lumo {

struct MatchCandidate {
    uint32_t current = 0;
    uint32_t previous = 0;
    float score = 0.0f;
};

// A draw under its key; `order` keeps equal keys in insertion order once sorted.
struct DrawEntry {
    uint64_t key = 0;
    uint32_t order = 0;
    DrawRef ref;
};

using IndexPair = std::pair<uint32_t, uint32_t>;

// Ascending by score, equal scores by current then previous index, which is the order both kinds of
// candidates are appended in (a NaN score sorts last).
void sortCandidates(std::vector<MatchCandidate>& candidates);
// Ascending and without repeats: the pair sets.
void sortPairs(std::vector<IndexPair>& pairs);

// The delta flags of the four ring slots, with whether a slot has an entry.
struct DeltaFlagMap {
    std::array<WorkloadDeltaFlags, 4> flags = {};
    std::array<bool, 4> present = {};

    void clear() {
        flags = {};
        present = {};
    }
    void merge(uint32_t slot, const WorkloadDeltaFlags& added) {
        if (!added.positions && !added.texcoords) return;
        present[slot & 3] = true;
        flags[slot & 3].positions |= added.positions;
        flags[slot & 3].texcoords |= added.texcoords;
    }
    bool empty() const { return !present[0] && !present[1] && !present[2] && !present[3]; }
};

struct MatchSet::Context {
    const WorkloadSlots& slots;
    const MatchSet& previous;
    DeltaFlagMap& deltaFlags;
    bool tileDeltas = false;
    bool lookAtDeltas = false;
};

// Containers of the workload thread's matching, emptied before each use. Sorted vectors stand for
// the ordered maps and sets so that a frame that fits the last one allocates nothing.
struct MatchScratch {
    std::vector<MatchCandidate> groupCandidates;
    std::vector<bool> currentGroupsUsed;
    std::vector<bool> previousGroupsUsed;
    std::vector<uint32_t> candidateOrder;
    std::vector<DrawEntry> currentDraws;
    std::vector<DrawEntry> previousDraws;
    std::vector<IndexPair> transformPairs;
    std::vector<IndexPair> tilePairs;
    std::vector<IndexPair> lookAtPairs;
    std::vector<MatchCandidate> transformCandidates;
    DeltaFlagMap deltaFlags;
};

MatchScratch& matchScratch();

}  // namespace Lumo
