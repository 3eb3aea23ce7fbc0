// Object class 7: the small objects that vehicles collect or carry. A base object sits at a team base
// and is taken by enemy vehicles, carried, delivered at their own base or dropped and sent home; a free
// object has no home; a collectable scores once for the toucher's team and goes. Objects at a base or on
// the ground own a touchable footprint; carried ones hang in their vehicle's list and are drawn by it.
// Main thread only. A full pool creates nothing; a random placement that finds no free point in 1,000
// draws, or has an empty rectangle to draw from, creates nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace carried {
constexpr uint32_t kClass = 7;
constexpr uint32_t kSize = 60;
constexpr uint32_t kMode = 0x0C;   // 0 base object, 1 free object, 2 collectable
constexpr uint32_t kState = 0x10;  // 0 at a base, 1 on the ground, 2 carried, 3 collected
constexpr uint32_t kModel = 0x14;
constexpr uint32_t kHome = 0x18;
constexpr uint32_t kHolder = 0x1C;
constexpr uint32_t kNext = 0x20;
constexpr uint32_t kX = 0x24;
constexpr uint32_t kY = 0x28;
constexpr uint32_t kZ = 0x2C;
constexpr uint32_t kDropFrame = 0x30;
constexpr uint32_t kArea = 0x34;        // u8
constexpr uint32_t kOwner = 0x35;       // u8 tank index
constexpr uint32_t kFirstOwner = 0x36;  // u8 tank index at creation
constexpr uint32_t kEntity = 0x38;      // u16
constexpr uint32_t kAtBase = 0;
constexpr uint32_t kOnGround = 1;
constexpr uint32_t kCarried = 2;
constexpr uint32_t kCollected = 3;
constexpr uint32_t kBaseObject = 0;
constexpr uint32_t kFreeObject = 1;
constexpr uint32_t kCollectable = 2;
constexpr uint32_t kDefaultModel = 156;
constexpr uint32_t kAltModelA = 258;
constexpr uint32_t kAltModelB = 259;
constexpr uint32_t kReturnFrames = 120;
constexpr uint32_t kRandomTries = 1000;
// Game data and image constants.
constexpr uint32_t kAltModelSwitch = 0x80125AB4;  // u8
constexpr uint32_t kWarnMarginA = 0x80075F20;
constexpr uint32_t kWarnMarginB = 0x80075F24;
constexpr uint32_t kDrawLift = 0x80075F28;
constexpr uint32_t kDrawScale = 0x80075F2C;
constexpr uint32_t kDropSpacing = 0x80075F30;
constexpr uint32_t kCarriedScale = 0x80075F34;
constexpr uint32_t kCircleRadius = 0x80075F38;
constexpr uint32_t kCircleScale = 0x80075F3C;
constexpr uint32_t kFormatOne = 0x80075F40;
constexpr uint32_t kFormatCount = 0x80075F4C;
constexpr uint32_t kSlotOffsets = 0x80123E10;  // 5 x {f32 dx, f32 dy}
}  // namespace carried

// Standard placement arguments (placement type 0x14).
void class7_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 base record, a1 model record, a2 mode.
void class7_spawn_at_base(uint8_t* rdram, RegisterContext* ctx);
// A collectable at a random free point of area 0's inner rectangle.
void class7_spawn_random(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 result word.
void class7_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 code (0 only), a3 value, sp+0x10 fifth argument.
void class7_event(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void class7_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender's pool record.
void class7_touch(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 record.
void class7_pickup(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 base record.
void class7_return_home(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 base record.
void class7_deliver_all(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record.
void class7_drop_all(uint8_t* rdram, RegisterContext* ctx);
// a0 first carried object or 0, a1 position, a2 cell, a3 heading, sp+0x10 view mask.
void class7_draw_carried(uint8_t* rdram, RegisterContext* ctx);
// a0 record: one of the two alternative models.
void class7_pick_alt_model(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
