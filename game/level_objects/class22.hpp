// Classes 22 and 32, breakable level objects: no update routine, they act only when an event reaches
// them. Breaking one swaps its model instance to the broken look (or hides it), throws debris, plays
// an explosion or a dust puff by its blast size, removes its cell entity and frees the record. Class
// 32 is the same object with an animated texture that its draw routine steps.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/shared_effects.hpp"

namespace game {

namespace class22 {
constexpr uint32_t kClass = 22;
constexpr uint32_t kAnimatedClass = 32;
constexpr uint32_t kSpawnSize = 56;
// Placement record.
constexpr uint32_t kPlaceMainModel = 0x02;
constexpr uint32_t kPlaceDebris = 0x04;
constexpr uint32_t kPlaceBroken = 0x06;
constexpr uint32_t kPlaceKind = 0x08;   // byte
constexpr uint32_t kPlaceBlast = 0x09;  // byte
constexpr uint32_t kPlaceDamaged = 0x0A;
// Object record.
constexpr uint32_t kInstance = 0x0C;
constexpr uint32_t kDebris = 0x10;
constexpr uint32_t kBroken = 0x14;
constexpr uint32_t kDamaged = 0x18;
constexpr uint32_t kX = 0x1C;
constexpr uint32_t kY = 0x20;
constexpr uint32_t kZ = 0x24;
constexpr uint32_t kEntity = 0x28;   // u16
constexpr uint32_t kHeading = 0x2A;  // u16
constexpr uint32_t kArea = 0x2C;
constexpr uint32_t kSturdy = 0x2D;  // 1: not broken by contact or damage
constexpr uint32_t kBlast = 0x2E;
constexpr uint32_t kKind = 0x2F;
constexpr uint32_t kHitPoints = 0x30;  // s32
constexpr uint32_t kFrames = 0x34;
constexpr int32_t kStartHitPoints = 150;
constexpr int32_t kDamagedBelow = 75;
// Model instance: the ground rectangle.
constexpr uint32_t kInstanceMinX = 0x40;
constexpr uint32_t kInstanceMinY = 0x42;
constexpr uint32_t kInstanceMaxX = 0x44;
constexpr uint32_t kInstanceMaxY = 0x46;
}  // namespace class22

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index;
// v0 the record or 0.
void class22_spawn(uint8_t* rdram, RegisterContext* ctx);
void class32_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 heading of the debris: breaks and frees the object.
void class22_destroy(uint8_t* rdram, RegisterContext* ctx);
void class22_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
