// Object class 11, the guided missile: it flies at a constant speed along its heading and elevation,
// leaving a trail of effects; while it is guided the owner's player steers it with the stick within
// height limits of its area, and a powered-up missile fires lasers on the laser button. It explodes
// when it meets something, leaves its area or reaches the ground, and the owner's camera returns to
// the owner's vehicle when the object ends. A missile without an owner (127) flies unguided and hands
// no camera back. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/hidden_gun.hpp"

namespace game {

namespace missile {
constexpr uint32_t kClass = 11;
constexpr uint32_t kSize = 68;
constexpr uint32_t kShots = 0x0A;
constexpr uint32_t kSmall = 0x0B;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kSpeed = 0x18;
constexpr uint32_t kHeading = 0x1C;    // u16
constexpr uint32_t kElevation = 0x1E;  // u16
constexpr uint32_t kBank = 0x20;       // s16
constexpr uint32_t kLife = 0x22;       // s16
constexpr uint32_t kDamage = 0x24;
constexpr uint32_t kFlags = 0x25;
constexpr uint32_t kArea = 0x26;
constexpr uint32_t kOwner = 0x27;
constexpr uint32_t kPointA = 0x28;
constexpr uint32_t kPointB = 0x34;
constexpr uint32_t kIgnore = 0x40;
constexpr uint8_t kFlying = 0x01;
constexpr uint8_t kGuided = 0x04;
constexpr uint8_t kPowered = 0x08;
constexpr int16_t kLifeNormal = 1000;
constexpr int16_t kLifePowered = 10000;
constexpr int16_t kLifeExploded = 45;
constexpr uint32_t kLevelEnd = 0x4000;
constexpr uint32_t kNoOwner = 127;
constexpr uint32_t kCheatForever = 19;
constexpr uint32_t kCheatLaserShots = 23;
constexpr uint32_t kSweepMask = 0x006494EB;
constexpr uint32_t kReplyTemplate = 0x800754BC;
constexpr uint32_t kClimb = 0x800754E4;  // c1..c4
constexpr uint32_t kDive = 0x800754F8;   // d1..d5
constexpr uint32_t kClimbAlone = 0x800754A8;
constexpr uint32_t kDiveAlone = 0x80075490;
constexpr uint32_t kTopHeight = 0x80075510;
constexpr uint32_t kLowHeight = 0x80075514;
constexpr uint32_t kTrailScale = 0x80075518;  // normal, small
constexpr uint32_t kHitBlast = 0x8007557C;    // sound factor and scale, small scale
constexpr uint32_t kOutBlast = 0x80075584;
constexpr uint32_t kDrawTemplate = 0x8007558C;
constexpr uint32_t kPoweredScale = 0x800755D0;
constexpr uint32_t kSmallScale = 0x800755D4;
constexpr uint32_t kLaunchTemplate = 0x800755D8;
constexpr uint32_t kPoweredSpeed = 0x80075618;
constexpr uint32_t kTrailEffect = 0x80115E0C;
constexpr uint32_t kBlastEffect = 0x801159F4;
constexpr uint32_t kModelWord = 0x803A5444;
constexpr uint32_t kSoundBlast = 9;
constexpr uint32_t kSoundLaser = 0x12;
constexpr uint32_t kLaserEnergy = 7;
}  // namespace missile

// a0 start, a1 area, a2 speed (float bits), a3 heading; sp+0x10 launcher record, sp+0x14 damage,
// sp+0x18 guided, sp+0x1C point A, sp+0x20 point B, sp+0x24 object to ignore, sp+0x28 laser shots,
// sp+0x2C small. v0 the record, 0 when the pool is full.
void class11_spawn(uint8_t* rdram, RegisterContext* ctx);
void class11_update(uint8_t* rdram, RegisterContext* ctx);
// Event 1 only: the transform request; sp+0x10 the transform record.
void class11_event(uint8_t* rdram, RegisterContext* ctx);
void class11_draw(uint8_t* rdram, RegisterContext* ctx);
// f12 height, a1 area: v0 the highest and the lowest allowed elevation.
void class11_elev_max(uint8_t* rdram, RegisterContext* ctx);
void class11_elev_min(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
