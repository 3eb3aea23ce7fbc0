// Classes 36 and 42: a projectile lobbed in a ballistic arc that bounces, reflects off what the cells
// report and explodes (or leaves a delayed blast, or turns into a spraying mine) at the end of its
// flight; and the delayed blast, a growing model that explodes once its size passes a trigger.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/class21.hpp"

namespace game {

namespace lobbed {

constexpr uint32_t kClass = 36;
constexpr uint32_t kSize = 68;
constexpr uint32_t kBlastClass = 42;
constexpr uint32_t kBlastSize = 44;
// Per-kind tables of the game's data segment (kinds 0-2).
constexpr uint32_t kKindModel = 0x80125580;     // s32
constexpr uint32_t kKindSpeed = 0x8012558C;     // f32
constexpr uint32_t kKindLift = 0x80125598;      // f32
constexpr uint32_t kKindEffect = 0x801255A4;    // descriptor, 0 = none
constexpr uint32_t kKindCollide = 0x801255B0;   // s16
constexpr uint32_t kKindGround = 0x801255B8;    // f32
constexpr uint32_t kKindLifetime = 0x801255C4;  // s32
// Class-36 record.
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kVx = 0x18;
constexpr uint32_t kVy = 0x1C;
constexpr uint32_t kVz = 0x20;
constexpr uint32_t kKind = 0x24;
constexpr uint32_t kLaunched = 0x28;  // s32, -1000 ends the flight
constexpr uint32_t kHeading = 0x2C;   // u16
constexpr uint32_t kBlastByte = 0x2E;
constexpr uint32_t kCreatorByte = 0x2F;
constexpr uint32_t kArea = 0x30;
constexpr uint32_t kIgnore = 0x34;
constexpr uint32_t kOwner = 0x38;
constexpr uint32_t kDelayed = 0x3C;  // f32
constexpr uint32_t kScale = 0x40;    // f32
constexpr int32_t kEndNow = -1000;
// Class-42 record.
constexpr uint32_t kBlastAreaByte = 0x18;
constexpr uint32_t kBlastBorn = 0x1C;
constexpr uint32_t kBlastTrigger = 0x20;
constexpr uint32_t kBlastOwner = 0x24;
constexpr uint32_t kBlastHeading = 0x28;
}  // namespace lobbed

// a0 position, a1 area byte, a2 heading, a3 blast byte; sp+0x10 kind, +0x14 ignored record, +0x18
// creator byte, +0x1C owner, +0x20 delayed-blast value (f32 bits), +0x24 scale (f32 bits).
void launch_with_sound(uint8_t* rdram, RegisterContext* ctx);
void class36_update(uint8_t* rdram, RegisterContext* ctx);
void class36_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 area byte, a2 heading, a3 unused, sp+0x10 owner.
void class42_spawn(uint8_t* rdram, RegisterContext* ctx);
void class42_update(uint8_t* rdram, RegisterContext* ctx);
void class42_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
