// Object class 13, the vehicle spawners: points of the level where the computer's vehicles of one owner
// tank appear, one every interval, of the next allowed type in turn, until the spawner's count runs out.
// Spawners with the same group value share one count as a ring of records, linked at the level start.
// A spawner may be drawn as a marker pad. Main thread only; a full pool makes no spawner.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace spawner {
constexpr uint32_t kClass = 13;
constexpr uint32_t kSize = 56;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kHeading = 0x14;  // u16
constexpr uint32_t kArea = 0x16;
constexpr uint32_t kOwner = 0x17;
constexpr uint32_t kCount = 0x18;  // u16, 0xFFFF without limit
constexpr uint32_t kLastType = 0x1A;
constexpr uint32_t kColour = 0x1B;
constexpr uint32_t kTypeMask = 0x1C;  // u16
constexpr uint32_t kLastMade = 0x20;
constexpr uint32_t kInterval = 0x24;
constexpr uint32_t kMode = 0x28;
constexpr uint32_t kValue = 0x29;
constexpr uint32_t kMostAlive = 0x2A;
constexpr uint32_t kMade = 0x2B;
constexpr uint32_t kLink = 0x2C;  // group value, then the next member of the ring
constexpr uint32_t kMarker = 0x30;
constexpr uint32_t kNodeValue = 0x34;
constexpr uint16_t kUnlimited = 0xFFFF;
constexpr uint32_t kTypes = 15;
constexpr int32_t kNeverMade = -1000;
constexpr uint32_t kTankSpawnerCount = 0x1FC;
constexpr uint32_t kTankVehicleWords = 0x1F4;
constexpr uint32_t kOptionNoSpawns = 10;
constexpr uint32_t kMarkerTemplate = 0x80075840;
}  // namespace spawner

// a0 point, a1 heading, a2 area, a3 owner; sp+0x10 count, sp+0x14 type mask, sp+0x18 interval,
// sp+0x1C mode, sp+0x20 value, sp+0x24 group value, sp+0x28 marker model, sp+0x2C node value,
// sp+0x30 most alive, sp+0x34 colour choice. v0 the record or 0.
void class13_spawn(uint8_t* rdram, RegisterContext* ctx);
void class13_group_count_down(uint8_t* rdram, RegisterContext* ctx);
void class13_group_unlink(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 tank record: v0 1 when a mode-4 spawner may not create for the tank.
void class13_blocked_for_tank(uint8_t* rdram, RegisterContext* ctx);
void class13_update(uint8_t* rdram, RegisterContext* ctx);
// The level start: spawners of one group value become a ring, in the order of the pending list.
void class13_link_groups(uint8_t* rdram, RegisterContext* ctx);
// a0 record: out of its ring, count 0 (a record of another class is left alone).
void class13_ring_remove(uint8_t* rdram, RegisterContext* ctx);
void class13_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
