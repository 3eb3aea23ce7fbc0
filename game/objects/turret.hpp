// Class 16, the gun turret, and class 41, a turret being put down: a turret stands on the ground or
// rides a parent object, turns towards the nearest enemy vehicle of its area, fires volleys of class-37
// shots at it, and, for pop-up types, hides in the ground between deployments. Its behaviour comes
// from a 96-byte type record of the game data. Shots, blasts and scripted area effects damage it,
// confuse it or hand it to another tank. Main thread only, as the object passes are.
//
// An owner index that names no tank record (127) gives no team, a strength factor of 1 and no colour;
// a cell-entity index of 0xFFFF is never moved or freed.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace turret {
constexpr uint32_t kClass = 16;
constexpr uint32_t kRecordSize = 68;
constexpr uint32_t kFlags = 0x0A;  // bit 0 muzzle side, bit 1 wrecked
constexpr uint32_t kLineCountdown = 0x0B;
constexpr uint32_t kX = 0x0C;  // f32 x 3, local to the parent when mounted
constexpr uint32_t kHeading = 0x18;
constexpr uint32_t kBaseHeading = 0x1A;
constexpr uint32_t kArea = 0x1C;
constexpr uint32_t kLineClear = 0x1D;
constexpr uint32_t kAim = 0x1E;
constexpr uint32_t kDeploy = 0x1F;
constexpr uint32_t kType = 0x20;
constexpr uint32_t kRaise = 0x21;
constexpr uint32_t kOwner = 0x22;
constexpr uint32_t kShotsLeft = 0x23;
constexpr uint32_t kTargetSerial = 0x24;
constexpr uint32_t kEntity = 0x28;  // u16
constexpr uint32_t kConfusedUntil = 0x2C;
constexpr uint32_t kLastShot = 0x30;
constexpr uint32_t kLoweredAt = 0x34;
constexpr uint32_t kTarget = 0x38;  // vehicle record
constexpr uint32_t kHitPoints = 0x3C;
constexpr uint32_t kParent = 0x40;

constexpr uint16_t kNoEntityIndex = 0xFFFF;
constexpr uint8_t kFlagMuzzle = 0x01;
constexpr uint8_t kFlagWrecked = 0x02;
enum Aim : uint8_t { kIdle = 0, kTracking = 1, kConfused = 3, kRemove = 4 };
enum Deploy : uint8_t { kFixed = 0, kRetracted = 1, kRaised = 2, kLowering = 3, kRising = 4 };

// The turret type records of the game data.
constexpr uint32_t kTypeTable = 0x80123BB0;
constexpr uint32_t kTurretMatrixTemplate = 0x80075C94;
constexpr uint32_t kTypeSize = 96;
constexpr uint32_t kTurnRate = 0x00;  // u16
constexpr uint32_t kFireInterval = 0x04;
constexpr uint32_t kDamage = 0x08;
constexpr uint32_t kShotSpeed = 0x0C;
constexpr uint32_t kShotScale = 0x10;  // f32
constexpr uint32_t kShotKind = 0x14;
constexpr uint32_t kBodyModel = 0x18;
constexpr uint32_t kTopModel = 0x1C;  // kTwoTops: the two models of +0x20 and +0x24
constexpr uint32_t kTopModelA = 0x20;
constexpr uint32_t kTopModelB = 0x24;
constexpr uint32_t kHeight = 0x28;  // f32
constexpr uint32_t kFootprint = 0x2C;
constexpr uint32_t kShotsPerDeploy = 0x30;
constexpr uint32_t kRetractWait = 0x34;
constexpr uint32_t kRaiseSpeed = 0x38;
constexpr uint32_t kMuzzle1 = 0x3C;  // f32 x 3
constexpr uint32_t kMuzzle2 = 0x48;  // f32 x 3; none when x is zero
constexpr uint32_t kStartHitPoints = 0x54;
constexpr uint32_t kTraverse = 0x58;  // u16, 0 unlimited
constexpr uint32_t kKillMessage = 0x5C;
constexpr uint32_t kTwoTops = 263;
inline uint32_t type_at(uint32_t type) { return kTypeTable + kTypeSize * type; }

// Class 41, the deployment.
constexpr uint32_t kDeployClass = 41;
constexpr uint32_t kDeployRecordSize = 36;
constexpr uint32_t kDeployEntity = 0x0A;  // u16
constexpr uint32_t kDeployX = 0x0C;
constexpr uint32_t kDeployHeading = 0x18;
constexpr uint32_t kDeployType = 0x1A;
constexpr uint32_t kDeployArea = 0x1B;
constexpr uint32_t kDeployBorn = 0x1C;
constexpr uint32_t kDeployOwner = 0x20;
}  // namespace turret

// a0 type, a1 position, a2 base heading, a3 heading offset, sp+0x10 area, sp+0x14 owner tank index,
// sp+0x18 parent record or 0; v0 the turret or 0 (pool full, spot taken).
void class16_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 type, a1 point, a2 heading, a3 area; v0 1 when a turret of the type fits there.
void class16_spot_free(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 out position (3 f32), a2 out heading (u16), a3 out area (u8).
void class16_world_pose(uint8_t* rdram, RegisterContext* ctx);
void class16_update(uint8_t* rdram, RegisterContext* ctx);
void class16_draw(uint8_t* rdram, RegisterContext* ctx);
void class16_event(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 parent; v0 1 when it is a live turret mounted on the parent.
void record_is_class16_child(uint8_t* rdram, RegisterContext* ctx);
// a0 point, a1 area, a2 team record to skip, a3 squared range, sp+0x10 slot mask; v0 vehicle record or 0.
void vehicle_nearest_target(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 its world position, a2 heading, a3 area: one volley.
void class16_fire(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 damage, a2 attacker tank record or 0.
void class16_hit_damage(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 sender, a2 blast block.
void class16_blast_damage(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 sender, a2 area-effect block.
void class16_area_event(uint8_t* rdram, RegisterContext* ctx);
// a0 turret, a1 world position, a2 area, sp+0x10 new owner, sp+0x14 squared distance, sp+0x18 squared radius.
void class16_capture(uint8_t* rdram, RegisterContext* ctx);
// a0 type, a1 position, a2 heading, a3 area, sp+0x10 owner; v0 1 when a deployment (or a type-1 turret) began.
void class41_spawn(uint8_t* rdram, RegisterContext* ctx);
void class41_update(uint8_t* rdram, RegisterContext* ctx);
void class41_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 parent; v0 1 when a live turret mounted on the parent was given 0 hit points.
void class16_kill_mounted(uint8_t* rdram, RegisterContext* ctx);
// v0 1 when one turret gave its cell entity back (the table is full); the turret goes at its next update.
void turret_cell_release(uint8_t* rdram, RegisterContext* ctx);

namespace turret {
// Host helpers shared by the turret's files.
uint32_t tank_record(uint32_t index);
float strength(const uint8_t* rdram, uint32_t tank);
// A cell entity over the turret type's footprint at (x, y), `bottom` below z and up to the height
// above it (or 70 when that top is not above `least`); 0xFFFF when the table is full.
uint32_t place_footprint(uint8_t* rdram, RegisterContext* ctx, uint32_t owner, uint32_t type, uint32_t position,
                         uint32_t heading, uint32_t area, float bottom, float least, uint32_t kind);
// The debris and the wrecked flag of a turret destroyed by a blast or an area effect.
void wreck(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t centre);
// Hit points after `damage`, with the kill message for an attacker of another team.
int32_t apply_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t record, int32_t damage, uint32_t attacker);
}  // namespace turret

}  // namespace game
