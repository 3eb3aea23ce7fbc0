// The game world's records in RDRAM and their field offsets, written once for the cells, the collision
// queries, the level loaders and the placement code (and the gameplay code that reads them later):
// the bump heap's words, the cell and cell-entity tables, contact records, the level block with its
// areas and pieces, model records, the loaders' work record and bank descriptors, roster records.
// Views are thin: an N64 address and named accessors; nothing here checks a record's contents.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kiln/gamecode.hpp"

namespace game {

// ---- Bump heap ---------------------------------------------------------------------------------
constexpr uint32_t kBumpHeapFree = 0x8023A064;  // s32 bytes still free
constexpr uint32_t kBumpHeapNext = 0x8023A068;  // next free address
constexpr uint32_t kBumpBaseRegion = 0x8023A070;
constexpr uint32_t kBumpBaseSize = 1431000;  // 0x15D5D8
constexpr uint32_t kBumpExpansionRegion = 0x80400000;
constexpr uint32_t kBumpExpansionSize = 0x3E0000;

// ---- Spatial cells -----------------------------------------------------------------------------
constexpr uint32_t kCellTable = 0x803977F0;  // 10 cell records of 24 bytes
constexpr uint32_t kCellRecordSize = 24;
constexpr uint32_t kCellCount = 10;
constexpr uint32_t kCellEntityTable = 0x803978E0;  // 1400 records of 40 bytes
constexpr uint32_t kCellEntitySize = 40;
constexpr uint32_t kCellEntityCount = 1400;
constexpr uint32_t kCellFreeHead = 0x803977E8;      // u16
constexpr uint32_t kCellVisitedCount = 0x801166F0;  // u16
constexpr uint32_t kCellVisitedList = 0x80397658;   // 200 u16
constexpr uint32_t kCellVisitedRoom = 200;
constexpr uint32_t kCellHeightTestFlag = 0x80397650;  // u16
constexpr uint32_t kCellCornerOffsetX = 0x801166E0;   // 4 u16
constexpr uint32_t kCellCornerOffsetY = 0x801166E8;   // 4 u16
constexpr uint32_t kCellMapScaleK = 0x80072F90;       // f32 of the image
constexpr uint16_t kNoEntity = 0xFFFF;
constexpr uint16_t kVisitedMark = 0x1000;
constexpr int32_t kSquareShift = 10;  // squares of 1024 units
constexpr int32_t kLargeRadius = 1024;
constexpr uint32_t kContactRoom = 32;
constexpr uint32_t kContactSize = 36;

namespace cell {
constexpr uint32_t kX0 = 0x00;  // s16
constexpr uint32_t kY0 = 0x02;
constexpr uint32_t kWidth = 0x04;  // u16
constexpr uint32_t kDepth = 0x06;
constexpr uint32_t kCols = 0x08;
constexpr uint32_t kRows = 0x0A;
constexpr uint32_t kGrid = 0x0C;
constexpr uint32_t kMapScale = 0x10;  // f32, cell 0 only
constexpr uint32_t kMapRecord = 0x14;
}  // namespace cell

namespace entity {
constexpr uint32_t kKind = 0x00;
constexpr uint32_t kOwner = 0x04;
constexpr uint32_t kLink = 0x08;  // 4 x u16
constexpr uint32_t kX = 0x10;     // s16 from here to +0x20
constexpr uint32_t kY = 0x12;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kXMin = 0x16;
constexpr uint32_t kXMax = 0x18;
constexpr uint32_t kYMin = 0x1A;
constexpr uint32_t kYMax = 0x1C;
constexpr uint32_t kZMin = 0x1E;
constexpr uint32_t kZMax = 0x20;
constexpr uint32_t kRadius = 0x22;   // u16, compared as s16
constexpr uint32_t kHeading = 0x24;  // u16
constexpr uint32_t kCell = 0x26;     // u16: cell index, 0xFFFF free, bit 0x1000 visited
}  // namespace entity

namespace contact {
constexpr uint32_t kOwner = 0x00;
constexpr uint32_t kEntity = 0x04;     // u16
constexpr uint32_t kX = 0x08;          // f32 x, y, z
constexpr uint32_t kDirection = 0x14;  // f32 x, y, z
constexpr uint32_t kSide = 0x20;       // u16
}  // namespace contact

inline uint32_t cell_at(uint32_t index) { return kCellTable + kCellRecordSize * index; }
inline uint32_t entity_at(uint32_t index) { return kCellEntityTable + kCellEntitySize * index; }

struct CellView : kiln::RecordView {
    int16_t x0() const { return static_cast<int16_t>(u16(cell::kX0)); }
    int16_t y0() const { return static_cast<int16_t>(u16(cell::kY0)); }
    uint16_t cols() const { return u16(cell::kCols); }
    uint16_t rows() const { return u16(cell::kRows); }
    uint32_t grid() const { return u32(cell::kGrid); }
    // Halfwords of the grid as it was allocated: (4 x cols x rows) OR 1, kept to 16 bits.
    uint32_t heads() const { return ((4u * cols() * rows()) | 1u) & 0xFFFFu; }
};

struct EntityView : kiln::RecordView {
    int16_t s16(uint32_t off) const { return static_cast<int16_t>(u16(off)); }
    void set_s16(uint32_t off, int32_t v) const { set_u16(off, static_cast<uint16_t>(v)); }
    uint16_t link(uint32_t k) const { return u16(entity::kLink + 2 * k); }
    void set_link(uint32_t k, uint16_t v) const { set_u16(entity::kLink + 2 * k, v); }
    int16_t x() const { return s16(entity::kX); }
    int16_t y() const { return s16(entity::kY); }
    int16_t z() const { return s16(entity::kZ); }
    int16_t radius() const { return s16(entity::kRadius); }
    uint16_t heading() const { return u16(entity::kHeading); }
    uint16_t cell() const { return u16(entity::kCell); }
};

inline CellView cell_view(uint8_t* rdram, uint32_t index) { return {{rdram, cell_at(index)}}; }
inline EntityView entity_view(uint8_t* rdram, uint32_t index) { return {{rdram, entity_at(index)}}; }

// ---- Level data --------------------------------------------------------------------------------
constexpr uint32_t kNodeTable = 0x80219498;   // the current level block
constexpr uint32_t kModelTable = 0x803A53A0;  // 264 model record pointers
constexpr uint32_t kModelTableCount = 264;
constexpr uint32_t kSharedMaterials = 0x803A57C0;  // 4 x {list address, ROM offset}
constexpr uint32_t kSharedMaterialCount = 0x803A57E0;
constexpr uint32_t kDecodeBuffer = 0x803DA800;
constexpr uint32_t kDecodeBufferSize = 0x25800;
constexpr uint32_t kLoadScratch = 0x80168090;
constexpr uint32_t kLoadScratchSize = 0x44E50;
constexpr uint32_t kTankColours = 0x80219590;  // 3 bytes per tank
constexpr uint32_t kTankRosterIds = 0x802195A0;
constexpr uint32_t kSlotTable = 0x80219582;  // byte per slot: a tank index, 0x7F none
constexpr uint32_t kRosterTable = 0x80122384;
constexpr uint32_t kCheatInvincibility = 0x80125AB0;  // u8, written by the host
// u8, written by the host: the password cheat that shuffles the level's models at its start. The
// cheats' catalogue and the password page both keep it apart from the invincibility flag.
constexpr uint32_t kCheatScrambleModels = 0x80125AB3;
constexpr uint32_t kRosterSize = 36;
constexpr uint32_t kMaxAreas = 6;

namespace level_block {
constexpr uint32_t kAreas = 0x004;  // 6 x 32
constexpr uint32_t kAreaSize = 32;
constexpr uint32_t kAreaCount = 0x0C4;   // u8
constexpr uint32_t kStartTable = 0x0C8;  // 5 rows of 5 x 12
constexpr uint32_t kStartRowSize = 60;
constexpr uint32_t kStartSize = 12;
constexpr uint32_t kMarkerTable = 0x1F4;  // 5 x 24
constexpr uint32_t kMarkerSize = 24;
constexpr uint32_t kEnvBlock = 0x26C;  // 21 bytes
constexpr uint32_t kHeaderEnd = 0x284;
}  // namespace level_block

namespace area {
constexpr uint32_t kX0 = 0x00;  // s16 x0, y0, x1, y1
constexpr uint32_t kY0 = 0x02;
constexpr uint32_t kX1 = 0x04;
constexpr uint32_t kY1 = 0x06;
constexpr uint32_t kInner = 0x08;  // s16 x 4
constexpr uint32_t kPieceCount = 0x10;
constexpr uint32_t kFirstPiece = 0x14;
constexpr uint32_t kColour = 0x18;  // 3 bytes
constexpr uint32_t kHeight = 0x1C;  // s32
}  // namespace area

namespace piece {
constexpr uint32_t kMatrix = 0x00;  // 64 bytes of 16.16
constexpr uint32_t kRect = 0x40;    // s16 x 4
constexpr uint32_t kModel = 0x48;
constexpr uint32_t kKind = 0x4C;
constexpr uint32_t kViewMask = 0x4D;
constexpr uint32_t kSizeClass = 0x4E;
constexpr uint32_t kSize = 0x50;
}  // namespace piece

namespace model {
constexpr uint32_t kFirstPart = 0x0;
constexpr uint32_t kRect = 0x4;  // s16 x0, y0, x1, y1
constexpr uint32_t kPartCount = 0xC;
constexpr uint32_t kSize = 16;
constexpr uint32_t kPartSubparts = 0x0;  // ModelPart: first subpart, u8 count at +4
constexpr uint32_t kPartSubpartCount = 0x4;
constexpr uint32_t kPartSize = 8;
constexpr uint32_t kMaterial = 0x0;  // ModelSubpart
constexpr uint32_t kState = 0x4;
constexpr uint32_t kGeometry = 0x8;
constexpr uint32_t kSubpartSize = 12;
}  // namespace model

// The decompressed bank's sections, as the descriptor points to them.
namespace source {
constexpr uint32_t kAreaEntrySize = 16;  // u16 count, u16 first, s16 x0, z0, y0, x1, z1, y1
constexpr uint32_t kInstanceSize = 12;   // s16 x, z, y, u16 heading, u32 record offset
constexpr uint32_t kModelSize = 16;      // u8 parts, u8, u16 first part, s16 x0, z0, y0, x1, z1, y1
constexpr uint32_t kPartSize = 4;        // u8 subparts, u8, u16 first subpart
constexpr uint32_t kSubpartSize = 24;    // geometry, state, material: {ROM offset, size}
}  // namespace source

namespace bank {
constexpr uint32_t kAreas = 0x00;
constexpr uint32_t kAreaEntries = 0x04;
constexpr uint32_t kInstances = 0x08;
constexpr uint32_t kInstanceCount = 0x0C;
constexpr uint32_t kRecords = 0x10;
constexpr uint32_t kModels = 0x14;
constexpr uint32_t kModelCount = 0x18;
constexpr uint32_t kModelBase = 0x1C;
constexpr uint32_t kParts = 0x20;
constexpr uint32_t kPartCount = 0x24;
constexpr uint32_t kPartBase = 0x28;
constexpr uint32_t kSubparts = 0x2C;
constexpr uint32_t kSubpartCount = 0x30;
constexpr uint32_t kSubpartBase = 0x34;
constexpr uint32_t kSize = 56;
}  // namespace bank

namespace scratch {
constexpr uint32_t kBankCount = 0x0000;
constexpr uint32_t kBanks = 0x0004;
constexpr uint32_t kStateLists = 0x0008;  // count, then 256 x 12, then total at 0x0C0C
constexpr uint32_t kMaterialLists = 0x0C10;
constexpr uint32_t kGeometryLists = 0x1818;
constexpr uint32_t kListEntrySize = 12;  // ROM offset, size, offset in its area
constexpr uint32_t kStateRoom = 256;
constexpr uint32_t kMaterialRoom = 256;
constexpr uint32_t kGeometryRoom = 2800;
constexpr uint32_t kStateTotal = 0x0C0C;
constexpr uint32_t kMaterialTotal = 0x1814;
constexpr uint32_t kGeometryTotal = 0x9B5C;
constexpr uint32_t kAreaCount = 0x9B60;
constexpr uint32_t kAreaPieces = 0x9B64;  // 6 x u32
constexpr uint32_t kAreaFilled = 0x9B7C;  // 6 x u32
constexpr uint32_t kPieceTotal = 0x9B94;
constexpr uint32_t kModelTotal = 0x9B98;
constexpr uint32_t kPartTotal = 0x9B9C;
constexpr uint32_t kSubpartTotal = 0x9BA0;
constexpr uint32_t kLevelBlock = 0x9BA4;
constexpr uint32_t kModelRecords = 0x9BA8;
constexpr uint32_t kDescriptors = 0x9BAC;
}  // namespace scratch

namespace roster {
constexpr uint32_t kVehicleTypes = 0x00;  // 5 x s32
constexpr uint32_t kColour = 0x14;        // 3 bytes
constexpr uint32_t kItemKindA = 0x18;
constexpr uint32_t kItemKindB = 0x1C;
constexpr uint32_t kExtra = 0x20;
}  // namespace roster

struct LevelBlockView : kiln::RecordView {
    uint32_t area(uint32_t i) const { return addr + level_block::kAreas + level_block::kAreaSize * i; }
    uint8_t area_count() const { return u8(level_block::kAreaCount); }
};
struct LoadScratchView : kiln::RecordView {
    uint32_t bank(uint32_t b) const { return u32(scratch::kBanks) + bank::kSize * b; }
    uint32_t level_block() const { return u32(scratch::kLevelBlock); }
    uint32_t model_records() const { return u32(scratch::kModelRecords); }
};
struct BankView : kiln::RecordView {
    uint32_t area_count() const { return read32(rdram, u32(bank::kAreas)); }
    uint32_t area_entry(uint32_t i) const { return u32(bank::kAreaEntries) + source::kAreaEntrySize * i; }
    uint32_t instance(uint32_t q) const { return u32(bank::kInstances) + source::kInstanceSize * q; }
    uint32_t source_model(uint32_t k) const { return u32(bank::kModels) + source::kModelSize * k; }
    uint32_t source_part(uint32_t j) const { return u32(bank::kParts) + source::kPartSize * j; }
    uint32_t source_subpart(uint32_t s) const { return u32(bank::kSubparts) + source::kSubpartSize * s; }

private:
    static uint32_t read32(uint8_t* r, uint32_t a) { return kiln::read32(r, a); }
};

inline uint32_t roster_at(uint32_t id) { return kRosterTable + kRosterSize * id; }

}  // namespace game
