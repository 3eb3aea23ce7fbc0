// Object class 10, the wreck a destroyed vehicle leaves (or the level places): its type's model tilted
// to the ground in its owner's colour, with a collision box. A standing wreck has hit points, glows
// red for its first 256 frames and bursts into flying pieces when shots, rams or blasts use the points
// up; a flattened one is a low drivable surface that shots pass through and nothing harms. Also the
// level start's total of the pickup weights, which lies with this code. Main thread only. A full pool
// makes no wreck (v0 0); a wreck with no owner tank is drawn and bursts black.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "state/vehicle_types.hpp"

namespace game {

namespace vehicle_wreck {
constexpr uint32_t kClass = 10;
constexpr uint32_t kSize = 56;
constexpr uint32_t kType = 0x0C;
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kZ = 0x18;
constexpr uint32_t kHeading = 0x1C;  // u16
constexpr uint32_t kOwner = 0x20;    // tank record
constexpr uint32_t kHitPoints = 0x24;
constexpr uint32_t kBorn = 0x28;
constexpr uint32_t kEntity = 0x2C;      // u16
constexpr uint32_t kArea = 0x2E;        // u8
constexpr uint32_t kFlat = 0x2F;        // u8
constexpr uint32_t kColourCode = 0x30;  // u8, mode 10
constexpr uint32_t kTiltA = 0x32;       // s16
constexpr uint32_t kTiltB = 0x34;       // s16
constexpr uint32_t kKind = 0x400000;
constexpr int32_t kBornAtStart = -1000;
// Vehicle type records of the game data.
constexpr uint32_t kTypeSize = 0xD0;
constexpr uint32_t kTypeBox = 0x04;  // 6 x s16: xmin, xmax, ymin, ymax, zmin, zmax
constexpr uint32_t kTypeWreckModel = 0x48;
constexpr uint32_t kTypeGlowModel = 0x4C;
constexpr uint32_t kTypeFlatModel = 0x50;
constexpr uint32_t kTypeHitPoints = 0x62;  // u16, four times the hit points
// Game data.
constexpr uint32_t kDrawTemplate = 0x800750E0;
constexpr uint32_t kRamThreshold = 0x800751E4;
constexpr uint32_t kRamFactor = 0x800751E8;
constexpr uint32_t kUnsignedBound = 0x800751EC;
constexpr uint32_t kWeights = 0x80123B04;  // 20 x u8
constexpr uint32_t kWeightTotal = 0x803A7040;
constexpr uint32_t kItemTypes = 20;
constexpr uint32_t kRationedType = 5;
}  // namespace vehicle_wreck

// a0 type, a1 position, a2 area, a3 heading, sp+0x10 owner's tank record, sp+0x14 cell entity (0xFFFF
// makes one), sp+0x18 flattened flag; v0 the record or 0.
void spawn_with_cell_entity(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 code, a3 value or block, sp+0x10 reply or answer.
void func_800D8758(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void class10_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 damage.
void class10_damage(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 impact record, a3 impact reply.
void class10_contact(uint8_t* rdram, RegisterContext* ctx);
// Weight 5 becomes 1 and the total the sum of the 20 weights.
void class8_weight_total_init(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
