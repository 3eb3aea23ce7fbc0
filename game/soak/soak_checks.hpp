// What the soak checks of the game's memory as it runs: ranges no routine may write, and the
// consistency of the pools the game links its records through. Each check returns an empty text when
// all is well, else what it found first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/object_pool.hpp"
#include "world/world_records.hpp"

namespace game::soak {

inline std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The console's memory, the expansion's included: what a record of the game may point into.
inline constexpr uint32_t kConsoleRdramBytes = 8u << 20;

struct Range {
    uint32_t from, to;  // N64 addresses, end exclusive
    const char* name;
};

// What no routine writes once the game runs: the code section's text and read-only data (the
// cartridge's own read-only records among them), and the gaps between the game's memory regions.
inline constexpr Range kUnwritten[] = {
    {0x80070C00, kGameEntry, "the gap between the framebuffers and the code"},
    {kGameEntry, 0x801144A0, "the code section's text and read-only data"},
    {0x803B1BB0, 0x803DA800, "the gap between the static display lists and the depth buffer"},
    {0x80400000, 0x80C40000, "the expansion memory below the main display lists"},
};

class UnwrittenRanges {
public:
    void take(const uint8_t* rdram) {
        first_.clear();
        for (const Range& r : kUnwritten)
            first_.emplace_back(rdram + kiln::rdram_offset(r.from), rdram + kiln::rdram_offset(r.to));
    }
    std::string compare(const uint8_t* rdram) const {
        for (size_t i = 0; i < first_.size(); ++i) {
            const Range& r = kUnwritten[i];
            const uint8_t* now = rdram + kiln::rdram_offset(r.from);
            if (std::memcmp(now, first_[i].data(), first_[i].size()) == 0) continue;
            for (uint32_t at = 0; at < first_[i].size(); at += 4) {
                if (std::memcmp(now + at, first_[i].data() + at, 4) != 0)
                    return std::string(r.name) + " changed at " + hex(r.from + at);
            }
        }
        return {};
    }

private:
    std::vector<std::vector<uint8_t>> first_;
};

// No record of the object pool is on two of its lists (the free list, the list of new records, the
// class lists), every list ends inside the pool, and a record on a class's list carries that class. A
// record on no list is one a routine took off the free list for itself.
inline std::string check_object_pool(const uint8_t* rdram) {
    constexpr int kFreeList = -1, kNewList = -3;
    std::vector<int> seen(kObjRecords, -2);
    auto walk = [&](int16_t first, int owner) -> std::string {
        int16_t i = first;
        while (i != -1) {
            if (i < 0 || static_cast<uint32_t>(i) >= kObjRecords)
                return "list " + std::to_string(owner) + " names record " + std::to_string(i);
            if (seen[static_cast<size_t>(i)] != -2)
                return "record " + std::to_string(i) + " is on lists " + std::to_string(seen[static_cast<size_t>(i)]) +
                       " and " + std::to_string(owner);
            seen[static_cast<size_t>(i)] = owner;
            const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(i);
            if (owner >= 0 && kiln::read32(rdram, record + obj::kClass) != static_cast<uint32_t>(owner))
                return "record " + std::to_string(i) + " of class " +
                       std::to_string(kiln::read32(rdram, record + obj::kClass)) + " on the list of class " +
                       std::to_string(owner);
            i = kiln::reads16(rdram, record + obj::kNext);
        }
        return {};
    };
    std::string found = walk(kiln::reads16(rdram, kObjPoolFreeHead), kFreeList);
    if (found.empty()) found = walk(kiln::reads16(rdram, kObjRunHead), kNewList);
    for (uint32_t c = 0; c < kObjClasses && found.empty(); ++c)
        found = walk(kiln::reads16(rdram, kObjClassListHeads + 2 * c), static_cast<int>(c));
    return found;
}

// The cell-entity table's free list ends and meets no entity twice, and every entity names a cell
// of the table or none. The lists of the level's cells (the large records' and each square's, one
// link per layer) end, name entities of the table, meet each at most once on a link, and hold no
// free entity: one freed while it still stood in a list would be handed out again with the list
// still leading through it.
inline std::string check_cell_entities(const uint8_t* rdram) {
    constexpr uint16_t kNoEntity = 0xFFFF;
    std::vector<bool> free(kCellEntityCount, false);
    for (uint16_t e = kiln::read16(rdram, kCellFreeHead); e != kNoEntity;
         e = kiln::read16(rdram, entity_at(e) + entity::kLink)) {
        if (e >= kCellEntityCount) return "the free list names entity " + std::to_string(e);
        if (free[e]) return "the free list meets entity " + std::to_string(e) + " twice";
        free[e] = true;
        // A probe fills the free list's head without taking it, so a free entity may keep the cell
        // of the last probe made with it; any other value is none of the table's cells.
        const uint16_t cell = kiln::read16(rdram, entity_at(e) + entity::kCell);
        if (cell != kNoEntity && (cell & 0x0FFF) >= kCellCount)
            return "entity " + std::to_string(e) + " on the free list names cell " + std::to_string(cell);
    }
    for (uint32_t e = 0; e < kCellEntityCount; ++e) {
        const uint16_t cell = kiln::read16(rdram, entity_at(e) + entity::kCell);
        if (!free[e] && cell != kNoEntity && (cell & 0x0FFF) >= kCellCount)
            return "entity " + std::to_string(e) + " in use names cell " + std::to_string(cell);
    }
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    if (block == 0) return {};
    // The cells past the level's areas keep whatever an earlier level left in them.
    const uint32_t cells = std::min<uint32_t>(kiln::read8(rdram, block + level_block::kAreaCount), kCellCount);
    std::vector<bool> listed(4 * kCellEntityCount, false);  // by link, then entity
    for (uint32_t c = 0; c < cells; ++c) {
        const CellView cv{{const_cast<uint8_t*>(rdram), cell_at(c)}};
        if (cv.grid() == 0) continue;
        const uint32_t squares = uint32_t{cv.cols()} * cv.rows();
        if (squares == 0 || !kiln::in_rdram(cv.grid(), 2 * cv.heads(), kiln::kKseg0Base + kConsoleRdramBytes))
            return "cell " + std::to_string(c) + "'s grid at " + hex(cv.grid()) + " lies outside memory";
        // Head 0 starts the large records' list, on link 0; the squares' heads follow layer by layer.
        for (uint32_t h = 0; h < cv.heads(); ++h) {
            const uint32_t link = h == 0 ? 0 : (h - 1) / squares;
            auto list = [&] {
                const uint32_t square = h == 0 ? 0 : (h - 1) % squares;
                return (h == 0 ? std::string("the large list")
                               : "the list of square (" + std::to_string(square % cv.cols()) + ", " +
                                     std::to_string(square / cv.cols()) + ") of layer " + std::to_string(link)) +
                       " of cell " + std::to_string(c);
            };
            for (uint16_t e = kiln::read16(rdram, cv.grid() + 2 * h); e != kNoEntity;
                 e = kiln::read16(rdram, entity_at(e) + entity::kLink + 2 * link)) {
                if (e >= kCellEntityCount) return list() + " names entity " + std::to_string(e);
                if (free[e]) return "entity " + std::to_string(e) + " on the free list stands in " + list();
                if (listed[kCellEntityCount * link + e])
                    return "entity " + std::to_string(e) + " is met twice on the lists of link " + std::to_string(link);
                listed[kCellEntityCount * link + e] = true;
            }
        }
    }
    return {};
}

// The path node pool of the computer driving, once a match has set up its block: the free list ends,
// names only free nodes of the pool by their own index, and holds every free node; every other node
// (but the null node 0) is of a kind the planner links.
inline std::string check_path_nodes(const uint8_t* rdram) {
    const uint32_t block = kiln::read32(rdram, kSceneWord);
    if (block == 0) return {};
    std::vector<bool> listed(ai::kPoolNodes, false);
    for (uint32_t n = kiln::read32(rdram, block + ai::block::kFreeHead); n != 0;
         n = kiln::read32(rdram, n + ai::node::kNextFree)) {
        const uint32_t i = (n - block) / ai::kNodeSize;
        if (n < block + ai::kNodeSize || (n - block) % ai::kNodeSize != 0 || i >= ai::kPoolNodes)
            return "the free list names " + hex(n) + ", no node of the pool";
        if (listed[i]) return "the free list meets node " + std::to_string(i) + " twice";
        listed[i] = true;
        if (kiln::read8(rdram, n + ai::node::kKind) != ai::node::kFree)
            return "node " + std::to_string(i) + " on the free list is of kind " +
                   std::to_string(kiln::read8(rdram, n + ai::node::kKind));
        if (kiln::read16(rdram, n + ai::node::kIndex) != i)
            return "node " + std::to_string(i) + " on the free list names itself " +
                   std::to_string(kiln::read16(rdram, n + ai::node::kIndex));
    }
    for (uint32_t i = 1; i < ai::kPoolNodes; ++i) {
        const uint8_t kind = kiln::read8(rdram, block + ai::kNodeSize * i + ai::node::kKind);
        if (kind == ai::node::kFree && !listed[i]) return "free node " + std::to_string(i) + " is on no list";
        if (kind != ai::node::kFree && (kind < ai::node::kFork || kind > ai::node::kTerminal))
            return "node " + std::to_string(i) + " is of kind " + std::to_string(kind);
    }
    return {};
}

// The ground the level's areas cover: the union of their cells' rectangles, in the level's units. A
// vehicle past it stands on no ground of the level's.
struct LevelExtent {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
inline LevelExtent level_extent(const uint8_t* rdram) {
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    if (block == 0) return {};
    const uint32_t cells = std::min<uint32_t>(kiln::read8(rdram, block + level_block::kAreaCount), kCellCount);
    LevelExtent e{1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t c = 0; c < cells; ++c) {
        const CellView cv{{const_cast<uint8_t*>(rdram), cell_at(c)}};
        const float x0 = cv.x0(), y0 = cv.y0();
        e.x0 = std::min(e.x0, x0);
        e.y0 = std::min(e.y0, y0);
        e.x1 = std::max(e.x1, x0 + static_cast<float>(cv.u16(cell::kWidth)));
        e.y1 = std::max(e.y1, y0 + static_cast<float>(cv.u16(cell::kDepth)));
    }
    return e.empty() ? LevelExtent{} : e;
}

// A vehicle in play, as the check below reads it each frame: its place, the ground level of its
// type (the level's flat ground, which its corners stand on where no surface is higher), and whether
// a rail holds its height.
struct VehiclePlace {
    float x = 0, y = 0, z = 0;
    float ground = 0;
    bool on_rail = false;
};
// How far above its ground level a vehicle may stand: the tallest surface of the cartridge's levels
// (level 4's ramps) and the hop its corners' landing on a rising surface gives at a frame step of
// one to three thirtieths of a second. A landing measured a step of almost nothing throws the
// vehicle thousands of units up, and the next frames carry it off the level.
inline constexpr float kHighestAboveGround = 600.0f;
// How far below it: corners stand at the ground level or on surfaces above it, and a pit lowers them
// by its depth.
inline constexpr float kLowestBelowGround = 200.0f;

// Vehicle `i` stands inside the level's extent and near its ground, checked every frame rather than
// as maxima over the run, so that a vehicle that flies off after it has rested on the ground is
// caught the frame it goes.
inline std::string check_vehicle_place(uint32_t i, const VehiclePlace& v, const LevelExtent& level) {
    const std::string who = "vehicle " + std::to_string(i);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return who + " stands at a place that is no number";
    auto text = [](float f) { return std::to_string(static_cast<int64_t>(std::lround(f))); };
    const std::string at = " (" + text(v.x) + ", " + text(v.y) + ", " + text(v.z) + ")";
    if (!level.empty() && (v.x < level.x0 || v.x > level.x1 || v.y < level.y0 || v.y > level.y1))
        return who + " stands outside the level" + at;
    if (v.on_rail) return {};
    if (v.z > v.ground + kHighestAboveGround) return who + " is " + text(v.z - v.ground) + " above its ground" + at;
    if (v.z < v.ground - kLowestBelowGround) return who + " is " + text(v.ground - v.z) + " below its ground" + at;
    return {};
}

// The bump heap's next address and free bytes describe one of its two regions.
inline std::string check_bump_heap(const uint8_t* rdram) {
    const uint32_t next = kiln::read32(rdram, kBumpHeapNext);
    const int32_t free_bytes = kiln::reads32(rdram, kBumpHeapFree);
    if (next == 0) return {};
    if (next % 8 != 0 || free_bytes < 0) return "the heap's next address " + hex(next) + " or free count is off";
    for (auto [base, size] : {std::pair{kBumpBaseRegion, kBumpBaseSize}, {kBumpExpansionRegion, kBumpExpansionSize}}) {
        if (next >= base && next <= base + size) {
            if (next - base + static_cast<uint32_t>(free_bytes) != size)
                return "the heap at " + hex(next) + " counts " + std::to_string(free_bytes) + " bytes free";
            return {};
        }
    }
    return "the heap's next address " + hex(next) + " lies in neither region";
}

}  // namespace game::soak
