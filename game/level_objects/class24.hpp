// Classes 24 and 25, small breakable level objects: 50 hit points, no update routine. Breaking shows
// the broken look and throws debris; a kind-0 object then goes with its cell entity, any other kind
// stays as a wreck that no longer blocks. Class 25 is the animated variant that its draw steps.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace class24 {
constexpr uint32_t kClass = 24;
constexpr uint32_t kAnimatedClass = 25;
constexpr uint32_t kSpawnSize = 48;
// Placement record.
constexpr uint32_t kPlaceMainModel = 0x02;
constexpr uint32_t kPlaceDebris = 0x04;
constexpr uint32_t kPlaceBroken = 0x06;
constexpr uint32_t kPlaceKind = 0x08;
constexpr uint32_t kPlaceAnimated = 0x09;
// Object record.
constexpr uint32_t kInstance = 0x0C;
constexpr uint32_t kDebris = 0x10;
constexpr uint32_t kBrokenLook = 0x14;
constexpr uint32_t kX = 0x18;
constexpr uint32_t kY = 0x1C;
constexpr uint32_t kZ = 0x20;
constexpr uint32_t kHitPoints = 0x24;  // s32
constexpr uint32_t kEntity = 0x28;     // u16
constexpr uint32_t kHeading = 0x2A;    // u16
constexpr uint32_t kArea = 0x2C;
constexpr uint32_t kBroken = 0x2D;
constexpr uint32_t kKind = 0x2E;
constexpr uint32_t kFrames = 0x2F;
constexpr int32_t kStartHitPoints = 50;
}  // namespace class24

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index;
// v0 the record or 0.
void class24_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 debris heading, a2 non-zero when the heading is given.
void class24_break(uint8_t* rdram, RegisterContext* ctx);
void class25_draw(uint8_t* rdram, RegisterContext* ctx);
void class24_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
