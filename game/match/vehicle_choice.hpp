// Object class 6, the vehicle choice of one tank: while it exists the tank's view follows it and its
// player scrolls a ring of vehicle types (the roster, or in the mission types every type the team's
// credits reach) and takes one with A or after 300 frames without input; the vehicle is then made at
// the tank's start row and the object frees itself. Created by the tank set-up, by a lost vehicle and
// by the view place-holder. Main thread only. A full pool gives no menu; a start row without a free
// entry keeps the menu open for another try.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "match/tank_queries.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace choice {
constexpr uint32_t kClass = 6;
constexpr uint32_t kSize = 48;
constexpr uint32_t kTank = 0x0C;
constexpr uint32_t kSeen = 0x10;    // s32 entries when last seen, -1 at creation
constexpr uint32_t kIndex = 0x14;   // s32
constexpr uint32_t kScroll = 0x18;  // s32: 0 idle, 1 to the previous entry, 2 to the next
constexpr uint32_t kProgress = 0x1C;
constexpr uint32_t kShown = 0x20;  // u8
constexpr uint32_t kShownType = 0x24;
constexpr uint32_t kStamp = 0x28;
constexpr uint32_t kNoItems = 0x2C;
constexpr uint32_t kScrolling = 15;  // the type shown while the ring turns
constexpr uint32_t kMaxEntries = 15;
constexpr int32_t kAutoChoice = 300;
constexpr int32_t kEmptyWait = 15;
constexpr int32_t kFreshVehicle = 120;
constexpr uint32_t kCheatCredits = 22;
constexpr uint32_t kButtonA = 0x8000;
constexpr uint32_t kButtonsLeft = 0x0202;
constexpr uint32_t kButtonsRight = 0x0101;
constexpr int32_t kStickDead = 30;
constexpr uint32_t kTypeSize = 0xD0;
constexpr uint32_t kTypePrice = 0x90;
constexpr uint32_t kTeamCredits = 0x0C;
constexpr uint32_t kTankSlot3Vehicle = 0x1C4;
constexpr int32_t kSubmodePaused = 7;
constexpr int32_t kSubmodePlay = 3;
constexpr uint32_t kScrollBack = 0x80075090;  // f32 speed, f64 end at 0x80075098
constexpr uint32_t kScrollOn = 0x800750A0;    // f32 speed, f64 end at 0x800750A8
constexpr uint32_t kRingCentre = 0x800750B8;  // 3 x f32
constexpr uint32_t kRingTurn = 0x800750C4;    // 2 x f32: back, on
constexpr uint32_t kRingRadius = 0x800750CC;
constexpr uint32_t kSizes = 0x800750D0;  // leaving, ordinary, selected, model scale
constexpr uint32_t kColourUnavailable = 0x80123AA0;
constexpr uint32_t kColourSides = 0x80123AA4;
constexpr uint32_t kColourFront = 0x80123AA8;
}  // namespace choice

// a0 tank record: v0 the record, 0 when the pool is full.
void class6_spawn(uint8_t* rdram, RegisterContext* ctx);
void class6_update(uint8_t* rdram, RegisterContext* ctx);
void class6_draw(uint8_t* rdram, RegisterContext* ctx);
// Code 1 only, the matrix request: sp+0x10 the matrix that receives the tank's first start entry.
void class6_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
