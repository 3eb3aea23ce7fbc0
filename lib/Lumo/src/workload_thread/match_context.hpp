// What one `MatchSet::matchWith` call shares between its id pairing and its projection-group
// pairing, and the workload thread's scratch containers of both, kept from frame to frame.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "lumo/workload_thread/match_set.hpp"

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

// The fields of a draw that pairing it reads, beside its entry (by `order`): every draw is paired
// with several others, and its whole record lies far from the next one's.
struct DrawPairingFields {
    uint16_t minWorldMatrix = 0;
    uint16_t maxWorldMatrix = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t geometryMode = 0;
    uint32_t faceIndicesStart = 0;
};

// Ascending by score, equal scores by current then previous index, which is the order both kinds of
// candidates are appended in (a NaN score sorts last).
void sortCandidates(std::vector<MatchCandidate>& candidates);
// Ascending and without repeats: the pair sets.
void sortPairs(std::vector<IndexPair>& pairs);

// A set of index pairs gathered with many repeats (every pairing of two draws under one key adds
// the same transform pairs again): while the index ranges are small, a bit per possible pair keeps
// repeats out as they come, so only the distinct pairs are sorted. `finish` leaves `pairs`
// ascending and without repeats, as `sortPairs` does.
struct PairSet {
    std::vector<IndexPair> pairs;

    // Empties the set for pairs of [0, rows) x [0, columns); 0 for an unknown range.
    void reset(size_t rows, size_t columns);
    void add(uint32_t x, uint32_t y) {
        if (columns_ != 0 && x < rows_ && y < columns_) {
            const size_t bit = size_t(x) * columns_ + y;
            uint64_t& word = bits_[bit >> 6];
            const uint64_t mask = uint64_t(1) << (bit & 63);
            if ((word & mask) != 0) return;
            word |= mask;
        }
        pairs.push_back({x, y});
    }
    void finish();

private:
    std::vector<uint64_t> bits_;
    size_t rows_ = 0;
    size_t columns_ = 0;
};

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
    bool cameraCut = false;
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
    std::vector<DrawPairingFields> currentFields;
    std::vector<DrawPairingFields> previousFields;
    PairSet transformPairs;
    PairSet tilePairs;
    PairSet lookAtPairs;
    std::vector<MatchCandidate> transformCandidates;
    DeltaFlagMap deltaFlags;
};

MatchScratch& matchScratch();

}  // namespace Lumo
