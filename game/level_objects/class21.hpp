// Class 21, the destructible structure: a level object with a model instance, a cell entity and 15 hit
// points. Once destroyed it flashes for two frames, collapses (debris, dust, a sound; a key structure
// starts the goal-priority broadcast) and sinks into its rubble, which stays in the model instance.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "timing/frame_timing.hpp"
#include "views/views.hpp"
#include "world/world_records.hpp"

namespace game {

namespace class21 {
constexpr uint32_t kClass = 21;
constexpr uint32_t kSpawnSize = 60;
// Placement record.
constexpr uint32_t kPlaceMainModel = 0x02;  // u16
constexpr uint32_t kPlaceIntact = 0x04;
constexpr uint32_t kPlaceCollapsed = 0x06;
constexpr uint32_t kPlaceRubble = 0x08;
constexpr uint32_t kPlaceDebris = 0x0A;
constexpr uint32_t kPlaceHeightFlag = 0x0C;  // byte
constexpr uint32_t kPlaceAttached = 0x10;    // s32 spawn-entry offset, -1 = none
constexpr uint32_t kPlaceKind = 0x14;        // byte
// Object record.
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kHeading = 0x18;  // u16
constexpr uint32_t kArea = 0x1A;
constexpr uint32_t kHitPoints = 0x1B;  // s8
constexpr uint32_t kIntact = 0x1C;
constexpr uint32_t kCollapsed = 0x20;
constexpr uint32_t kRubble = 0x24;
constexpr uint32_t kDebris = 0x28;
constexpr uint32_t kInstance = 0x2C;
constexpr uint32_t kAttached = 0x30;
constexpr uint32_t kProgress = 0x34;
constexpr uint32_t kState = 0x35;
constexpr uint32_t kHeightByte = 0x36;
constexpr uint32_t kKind = 0x37;
constexpr uint32_t kEntity = 0x38;  // u16
constexpr uint32_t kFrames = 0x3A;
constexpr uint8_t kStartHitPoints = 15;
constexpr uint8_t kSkipCollapse = 255;
enum State : uint8_t { kStanding = 0, kFlash1 = 1, kFlash2 = 2, kCollapsing = 3, kSinking = 4 };
enum Kind : uint8_t { kKeyStructure = 1, kGoalStructure = 2, kAnimated = 3 };
}  // namespace class21

// Shared by the level objects: the model instance, the cell entities and the area view masks.
namespace level_object {
constexpr uint32_t kBigBlast = 0x80115444;
constexpr uint32_t kDelayedEffect = 0x801150A4;
constexpr uint32_t kInstanceSunk = 0x4C;   // byte
constexpr uint32_t kInstanceModel = 0x48;  // word: the model element drawn
constexpr uint32_t kInstanceViews = 0x4D;  // byte: bits 4-7 view mask, bits 0-3 animation frame
constexpr uint32_t kInstanceFlags = 0x4E;  // byte
constexpr uint32_t kCellEntitySize = 40;
constexpr uint32_t kEntityFlags = 0x00;
constexpr uint32_t kEntityWord4 = 0x04;
constexpr uint32_t kEntityBase = 0x14;    // s16
constexpr uint32_t kEntityHeight = 0x20;  // s16
constexpr uint32_t kLevelAreas = 0x04;    // level data record: the 56-byte area entries
constexpr uint32_t kAreaEntrySize = 56;
constexpr uint32_t kAreaSpawnEntries = 0x10;
constexpr uint32_t kAreaBounds = 0x14;
constexpr uint32_t kBoundsSize = 16;
constexpr uint32_t kBoundsTop = 0x0C;
}  // namespace level_object

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index;
// v0 the record or 0.
void class21_spawn(uint8_t* rdram, RegisterContext* ctx);
void class21_notify_contacts(uint8_t* rdram, RegisterContext* ctx);
void class21_update(uint8_t* rdram, RegisterContext* ctx);
void class21_draw(uint8_t* rdram, RegisterContext* ctx);
void class21_contact(uint8_t* rdram, RegisterContext* ctx);
void class21_query(uint8_t* rdram, RegisterContext* ctx);
void class21_blast_hit(uint8_t* rdram, RegisterContext* ctx);
void class21_damage(uint8_t* rdram, RegisterContext* ctx);
void class21_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
