// Vehicle motion on the ground plane: the motion record that every driving body embeds (direction,
// speed, tuning, spin, tilt, corner heights, an optional rail), the per-frame movement step with its
// swept collision test and push-out, ground contact over the cells' surfaces, and the impulses, spin
// and tilt that hits, rams and steering give. Game functions of the main thread; they trust the records
// they are handed, except that a contact with no owner is never followed through address 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// The motion record's fields (N64 offsets).
namespace motion {
constexpr uint32_t kDirX = 0x00;
constexpr uint32_t kDirY = 0x04;
constexpr uint32_t kSpeed = 0x08;
constexpr uint32_t kTopSpeed = 0x0C;
constexpr uint32_t kAccel = 0x10;
constexpr uint32_t kDecel = 0x14;
constexpr uint32_t kMass = 0x18;  // u16
constexpr uint32_t kSpin = 0x1C;
constexpr uint32_t kSpare = 0x20;  // u16, the vehicle class's
constexpr uint32_t kGravity = 0x24;
constexpr uint32_t kGroundLevel = 0x28;
constexpr uint32_t kLandingFactor = 0x2C;
constexpr uint32_t kRamThreshold = 0x30;
constexpr uint32_t kLastThrottle = 0x34;
constexpr uint32_t kSpeedFactor = 0x38;
constexpr uint32_t kGroundPitch = 0x3C;   // u16
constexpr uint32_t kGroundRoll = 0x3E;    // u16
constexpr uint32_t kTiltPitch = 0x40;     // u16
constexpr uint32_t kTiltLean = 0x42;      // u16
constexpr uint32_t kCornerHeight = 0x44;  // 4 x f32
constexpr uint32_t kCornerVSpeed = 0x54;  // 4 x f32
constexpr uint32_t kGroundBits = 0x64;    // u16, bits 0-3
constexpr uint32_t kRail = 0x68;
constexpr uint32_t kSize = 0x6C;
}  // namespace motion

namespace rail {
constexpr uint32_t kStartX = 0x00;
constexpr uint32_t kStartY = 0x04;
constexpr uint32_t kDirX = 0x08;
constexpr uint32_t kDirY = 0x0C;
constexpr uint32_t kLength = 0x10;
}  // namespace rail

// The block that goes with contact event 0.
namespace impact {
constexpr uint32_t kContactX = 0x00;
constexpr uint32_t kContactY = 0x04;
constexpr uint32_t kContactZ = 0x08;
constexpr uint32_t kHeading = 0x0C;  // u16
constexpr uint32_t kDamage = 0x10;
constexpr uint32_t kTank = 0x14;
constexpr uint32_t kTag = 0x18;
constexpr uint32_t kSide = 0x1C;  // u16
constexpr uint32_t kMotion = 0x20;
constexpr uint32_t kSize = 36;
}  // namespace impact

// Reply codes of contact event 0 that the movement step writes.
constexpr uint32_t kReplyPass = 2;
constexpr uint32_t kReplyNoObject = 9;

// Kinds the sweep collides with, the kinds of surfaces, and the kind that destroys from its armed side.
constexpr uint32_t kMoveKindMask = 0xE4540F;
constexpr uint32_t kSurfaceKindMask = 0xE0;
constexpr uint32_t kDeadlyKind = 0x200000;
constexpr int32_t kDeadlyDamage = 30000;

// ---- Movement step and collision resolution -----------------------------------------------------
// a0 motion, a1 throttle (f32 bits), a2 thrust heading, a3 position (2 f32, updated), sp+0x10 start of
// frame position, sp+0x14 own cell entity, sp+0x18 pool record, sp+0x1C u16 flag word or 0; v0 0 moved,
// 1 refused.
void tank_move_update(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 position (2 f32, updated).
void motion_advance(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 own entity, a2 test point (updated), a3 start of frame position, sp+0x10 contacts,
// sp+0x14 count, sp+0x18 word for the object hit deepest, sp+0x1C contact point, sp+0x20 u16 side;
// v0 0 resolved, 1 refused.
void collision_resolve(uint8_t* rdram, RegisterContext* ctx);
// a0 motion (not read), a1 own entity, a2 other entity, a3 push direction, sp+0x10 corner out; f0 the
// squared depth.
void penetration_depth(uint8_t* rdram, RegisterContext* ctx);

// ---- Ground contact -----------------------------------------------------------------------------
// a0 motion, a1 own entity, a2 height of the owner (f32, written).
void ground_contact_update(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 own entity.
void ground_contact_snap(uint8_t* rdram, RegisterContext* ctx);
// a0 point (2 f32), a1 cell; f0 the highest surface there, 0 when none.
void surface_height_at(uint8_t* rdram, RegisterContext* ctx);
// a0 entity, a1 u16 pitch out, a2 u16 roll out; f0 the mean corner height.
void ground_pose_at_entity(uint8_t* rdram, RegisterContext* ctx);
// a0 entity, a1 point; f0 the height of a surface with sloped rims.
void sloped_box_height(uint8_t* rdram, RegisterContext* ctx);
// a0 entity, a1 side 1..4, a2 margin, a3 point A, sp+0x10 point B; v0 0 done, 1 bad entity or side.
void footprint_side_segment(uint8_t* rdram, RegisterContext* ctx);

// ---- Set-up, impulses, spin and tilt -------------------------------------------------------------
// a0 motion, a1 tuning block.
void motion_init(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 rail, a2 attach point out; v0 the rail's heading.
void motion_attach_rail(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 impulse (2 f32).
void motion_add_impulse(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 magnitude (f32 bits), a2 heading.
void motion_add_heading_impulse(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 A, a2 B, a3 amount (f32 bits).
void motion_add_spin(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 centre, a2 factor (f32 bits), a3 impulse (overwritten), sp+0x10 point of impact.
void motion_apply_impact(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 centre, a2 factor (f32 bits), a3 heading of the hit, sp+0x10 point of impact.
void motion_apply_hit(uint8_t* rdram, RegisterContext* ctx);
// a0 rammed motion, a1 rammer motion, a2 factor (f32 bits), a3 centre, sp+0x10 point of impact,
// sp+0x14 u16 damage of the rammed, sp+0x18 u16 damage of the rammer.
void motion_ram_exchange(uint8_t* rdram, RegisterContext* ctx);
// a0 motion; v0 this frame's heading step.
void spin_heading_step(uint8_t* rdram, RegisterContext* ctx);
// a0 motion, a1 throttle (f32 bits), a2 heading before, a3 heading after.
void motion_tilt_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
