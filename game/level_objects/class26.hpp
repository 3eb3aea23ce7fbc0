// Class 26, crushable level objects: broken by the first touch of a vehicle or a shot, by damage or a
// broadcast hit; once broken they throw debris and, on the next update, hand their cell entity and
// model instance over to the wreck and free their record.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace class26 {
constexpr uint32_t kClass = 26;
constexpr uint32_t kSpawnSize = 52;
// Placement record.
constexpr uint32_t kPlaceMainModel = 0x02;
constexpr uint32_t kPlaceWreck = 0x04;
constexpr uint32_t kPlaceDebris = 0x06;
constexpr uint32_t kPlaceFrame = 0x08;
// Object record.
constexpr uint32_t kInstance = 0x0C;
constexpr uint32_t kMain = 0x10;
constexpr uint32_t kDebris = 0x14;
constexpr uint32_t kWreck = 0x18;
constexpr uint32_t kX = 0x1C;
constexpr uint32_t kY = 0x20;
constexpr uint32_t kZ = 0x24;
constexpr uint32_t kEntity = 0x28;
constexpr uint32_t kHeading = 0x2A;
constexpr uint32_t kArea = 0x2C;
constexpr uint32_t kFrame = 0x2D;
constexpr uint32_t kFrames = 0x2E;
constexpr uint32_t kBroken = 0x2F;
constexpr uint32_t kWreckHeight = 0x30;
constexpr uint8_t kAnimatedFrame = 254;
constexpr uint8_t kRandomFrame = 255;
}  // namespace class26

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index;
// v0 the record or 0.
void class26_spawn(uint8_t* rdram, RegisterContext* ctx);
void class26_update(uint8_t* rdram, RegisterContext* ctx);
void class26_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 other object, a2 event data, a3 answer address.
void class26_contact(uint8_t* rdram, RegisterContext* ctx);
void class26_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
