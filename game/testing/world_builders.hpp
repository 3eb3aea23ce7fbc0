// Test worlds of the game world's code, shared by the tests of the cells, the collision queries, the
// level loaders and the gameplay code built on them: a cell world (sine table, corner offsets, heap,
// a level block with its areas and the cells built from it), tank and team builders, a vehicle-record
// builder, a fixed seed word, and (testing/bank_builder.hpp) banks for the loaders. The values
// planted are invented here and named so that expectations can refer to them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/math_test_world.hpp"
#include "testing/game_world.hpp"
#include "world/cells.hpp"
#include "world/world_records.hpp"

namespace game::testing {

// Corner offsets of the four layers: each layer's squares start half a square from the others'.
constexpr std::array<uint16_t, 4> kCornerX = {0, 512, 0, 512};
constexpr std::array<uint16_t, 4> kCornerY = {0, 0, 512, 512};
constexpr uint32_t kTestLevelBlock = 0x80300000;  // where the cell world's level block stands
constexpr uint32_t kSeedWord = 0x80114C80;
constexpr uint32_t kFixedSeed = 0x12345678;
constexpr float kMapScaleK = 64.0f;
constexpr uint32_t kAllKinds = 0xFFFFFFFF;
constexpr double kTallPieceLimit = 300.0;  // pieces whose top lies above it are of size class 0x83

// What the host's expansion-heap hook does: clear the expansion region and describe it.
inline void expansion_heap_hook(uint8_t* rdram, RegisterContext*) {
    for (uint32_t a = kBumpExpansionRegion; a < kBumpExpansionRegion + kBumpExpansionSize; a += 4)
        kiln::write32(rdram, a, 0);
    kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
    kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
}

struct AreaRect {
    int16_t x0, y0, x1, y1;
};

// Constants of the image that the footprint tests and the sweep read: unit directions, a sample
// spacing of half a square and a first sample half a step in.
constexpr float kSweepSpacing = 512.0f;
constexpr float kSweepFirstFraction = 2.0f;
constexpr float kTopDirZ = 1.0f;
constexpr float kBottomDirZ = -1.0f;
inline void plant_query_constants(uint8_t* rdram) {
    for (uint32_t a : {0x80073074u, 0x80073078u, 0x8007307Cu, 0x80073080u, 0x80073084u}) kiln::writef32(rdram, a, 1.0f);
    kiln::writef32(rdram, 0x80073088, kTopDirZ);
    kiln::writef32(rdram, 0x8007308C, kBottomDirZ);
    for (uint32_t a : {0x800730A0u, 0x800730A8u, 0x800730B0u, 0x800730B8u}) kiln::writef32(rdram, a, kSweepSpacing);
    kiln::writef32(rdram, 0x800730C0, kSweepFirstFraction);
}

// Lets the bump heap start in expansion memory as the host's hook leaves it.
inline void plant_expansion_heap(uint8_t* rdram) {
    kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
    kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
}

// Writes the areas' ground rectangles into a cleared level block and names it in NodeTable.
inline void plant_level_block(uint8_t* rdram, uint32_t block, const std::vector<AreaRect>& areas) {
    for (uint32_t i = 0; i < level_block::kHeaderEnd; i += 4) kiln::write32(rdram, block + i, 0);
    for (uint32_t i = 0; i < areas.size(); ++i) {
        const uint32_t a = block + level_block::kAreas + level_block::kAreaSize * i;
        kiln::write16(rdram, a + area::kX0, static_cast<uint16_t>(areas[i].x0));
        kiln::write16(rdram, a + area::kY0, static_cast<uint16_t>(areas[i].y0));
        kiln::write16(rdram, a + area::kX1, static_cast<uint16_t>(areas[i].x1));
        kiln::write16(rdram, a + area::kY1, static_cast<uint16_t>(areas[i].y1));
    }
    kiln::write8(rdram, block + level_block::kAreaCount, static_cast<uint8_t>(areas.size()));
    kiln::write32(rdram, kNodeTable, block);
}

// A game world with the constants the cells and the footprint tests read.
struct WorldBase : GameWorld {
    WorldBase() {
        plant_sine_table(rdram);
        plant_angle_constants(rdram);
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write16(rdram, kCellCornerOffsetX + 2 * l, kCornerX[l]);
            kiln::write16(rdram, kCellCornerOffsetY + 2 * l, kCornerY[l]);
        }
        kiln::writef32(rdram, kCellMapScaleK, kMapScaleK);
        plant_query_constants(rdram);
        kiln::writef32(rdram, 0x80072640, 1.0f);  // the matrix builders' 1
        kiln::writef32(rdram, 0x80072648, 1.0f);
        for (uint32_t a : {0x80075A08u, 0x80075A10u, 0x80075948u}) kiln::writef64(rdram, a, kTallPieceLimit);
        kiln::write32(rdram, kSeedWord, kFixedSeed);
        plant_expansion_heap(rdram);
    }
};

// Shape of a record as the placing routines take it.
struct Box {
    int16_t x, y, z;
    int16_t xmin, xmax, ymin, ymax, zmin, zmax;
    uint16_t heading = 0;
};

// Cells built from a level block whose areas are given (one 16000 x 16000 area by default).
struct CellWorld : WorldBase {
    explicit CellWorld(std::vector<AreaRect> areas = {{-8000, -8000, 8000, 8000}}) {
        plant_level_block(rdram, kTestLevelBlock, areas);
        call(cell_grid_init);
    }
    static uint32_t s16w(int32_t v) { return static_cast<uint32_t>(v); }
    uint32_t place(const Box& b, uint32_t kind = 1, uint32_t cell = 0, uint32_t owner = 0) {
        return call(cell_entity_place, {owner, s16w(b.x), s16w(b.y), s16w(b.z), s16w(b.xmin), s16w(b.xmax),
                                        s16w(b.ymin), s16w(b.ymax), s16w(b.zmin), s16w(b.zmax), b.heading, kind, cell});
    }
    uint32_t probe(const Box& b, uint32_t kind = 1, uint32_t cell = 0, uint32_t owner = 0) {
        return call(cell_entity_probe, {owner, s16w(b.x), s16w(b.y), s16w(b.z), s16w(b.xmin), s16w(b.xmax),
                                        s16w(b.ymin), s16w(b.ymax), s16w(b.zmin), s16w(b.zmax), b.heading, kind, cell});
    }
    EntityView entity(uint32_t e) { return entity_view(rdram, e); }
    CellView cell(uint32_t c) { return cell_view(rdram, c); }
    // Records of a list, following link k from the head at `head` (at most 1400).
    std::vector<uint16_t> list(uint32_t head, uint32_t k) {
        std::vector<uint16_t> out;
        if (head == 0) return out;
        for (uint16_t r = kiln::read16(rdram, head); r != kNoEntity && out.size() < kCellEntityCount;
             r = entity(r).link(k)) {
            out.push_back(r);
        }
        return out;
    }
    std::vector<uint16_t> square_list(uint32_t c, int32_t x, int32_t y, uint32_t layer) {
        return list(cells::square_head(rdram, c, x, y, layer), layer);
    }
    std::vector<uint16_t> large_list(uint32_t c) { return list(cells::large_head(rdram, c), 0); }
    uint16_t free_head() { return kiln::read16(rdram, kCellFreeHead); }
};

// Tank and team records as the match set-up leaves them, with the fields the world code reads.
inline void plant_team(uint8_t* rdram, uint32_t t, uint32_t credits = 0) {
    const uint32_t r = team_at(t);
    for (uint32_t i = 0; i < kTeamSize; i += 4) kiln::write32(rdram, r + i, 0);
    kiln::write8(rdram, r + team::kIndex, static_cast<uint8_t>(t));
    kiln::write32(rdram, r + team::kCredits, credits);
}
inline void plant_tank(uint8_t* rdram, uint32_t i, uint32_t t, uint8_t flags = 0x03) {
    const uint32_t r = tank_at(i);
    for (uint32_t o = 0; o < kTankSize; o += 4) kiln::write32(rdram, r + o, 0);
    kiln::write32(rdram, r + tank::kClassWord, tank::kTankClassWord);
    kiln::write8(rdram, r + tank::kFlags, flags);
    kiln::write8(rdram, r + tank::kIndex, static_cast<uint8_t>(i));
    kiln::write32(rdram, r + tank::kTeam, team_at(t));
    kiln::write8(rdram, r + tank::kCameraActive, 1);
    for (uint32_t m = 0; m < 13; ++m)
        kiln::write32(rdram, r + tank::kMessageStamps + 4 * m, static_cast<uint32_t>(-1000));
    kiln::write32(rdram, r + tank::kChoiceStamp, static_cast<uint32_t>(-1000));
}

// The fields of a class-4 vehicle record that the world's and gameplay code read.
namespace vehicle {
constexpr uint32_t kTable = 0x801AD128;
constexpr uint32_t kSize = 1228;
constexpr uint32_t kPool = 0x00;
constexpr uint32_t kPosition = 0x08;  // 3 x f32
constexpr uint32_t kHeading = 0x20;   // u16
constexpr uint32_t kArea = 0x94;      // u8
constexpr uint32_t kTank = 0x95;      // u8
constexpr uint32_t kType = 0x98;
constexpr uint32_t kTankRecord = 0x1D0;
constexpr uint32_t kFlags = 0x1E0;
constexpr uint32_t kEntity = 0x1F4;  // u16
}  // namespace vehicle
inline uint32_t plant_vehicle(uint8_t* rdram, uint32_t slot, float x, float y, uint8_t area, uint32_t tank_index,
                              uint16_t entity) {
    const uint32_t v = vehicle::kTable + vehicle::kSize * slot;
    kiln::writef32(rdram, v + vehicle::kPosition, x);
    kiln::writef32(rdram, v + vehicle::kPosition + 4, y);
    kiln::writef32(rdram, v + vehicle::kPosition + 8, 0.0f);
    kiln::write8(rdram, v + vehicle::kArea, area);
    kiln::write8(rdram, v + vehicle::kTank, static_cast<uint8_t>(tank_index));
    kiln::write32(rdram, v + vehicle::kTankRecord, tank_index < kTankRecords ? tank_at(tank_index) : 0);
    kiln::write32(rdram, v + vehicle::kFlags, 1);
    kiln::write16(rdram, v + vehicle::kEntity, entity);
    return v;
}

}  // namespace game::testing
