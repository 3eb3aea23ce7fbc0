// Class 15, the toppling object, and class 14, the breakable object: level pieces with a collision
// entity that a vehicle, a heavy contact or an explosion changes once. A toppling object falls away
// from the push, turns aside from its first obstacle, leans on a second or lies flat as a piece with
// its fallen model; a breakable object shows its broken model, scatters debris and lets vehicles
// through. Main thread only. A placement that got no piece or no cell entity leaves those untouched.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace topple {
constexpr uint32_t kClass = 15;
constexpr uint32_t kRecordSize = 60;
constexpr uint32_t kEntity = 0x0A;  // u16
constexpr uint32_t kPiece = 0x0C;
constexpr uint32_t kFallingModel = 0x10;
constexpr uint32_t kFallenModel = 0x14;
constexpr uint32_t kDebris = 0x18;
constexpr uint32_t kOverlay = 0x1C;
constexpr uint32_t kHeight = 0x20;  // f32
constexpr uint32_t kX = 0x24;       // f32 x 3
constexpr uint32_t kHeading = 0x30;
constexpr uint32_t kDirection = 0x32;
constexpr uint32_t kTilt = 0x34;
constexpr uint32_t kArea = 0x36;
constexpr uint32_t kSide = 0x37;
constexpr uint32_t kState = 0x38;
constexpr uint32_t kAnimation = 0x39;
enum State : uint8_t { kStanding = 0, kChanged = 1, kFalling = 2 };
constexpr uint32_t kFlat = 0x3FFF;
constexpr uint32_t kTiltStep = 0x800;
constexpr uint32_t kTurnAside = 0x400;
}  // namespace topple

namespace breakable {
constexpr uint32_t kClass = 14;
constexpr uint32_t kRecordSize = 44;
constexpr uint32_t kPiece = 0x0C;
constexpr uint32_t kDebris = 0x10;
constexpr uint32_t kBrokenModel = 0x14;
constexpr uint32_t kEntity = 0x18;  // u16
constexpr uint32_t kHeading = 0x1A;
constexpr uint32_t kArea = 0x1C;
constexpr uint32_t kBroken = 0x1D;
constexpr uint32_t kX = 0x20;  // f32 x 3
}  // namespace breakable

// a0 placement, a1 LoadScratch, a2 position, a3 heading, sp+0x10 area, sp+0x14 bank.
void class15_spawn(uint8_t* rdram, RegisterContext* ctx);
void class15_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 fall direction, a2 debris flag.
void class15_topple(uint8_t* rdram, RegisterContext* ctx);
void class15_draw(uint8_t* rdram, RegisterContext* ctx);
void class15_event(uint8_t* rdram, RegisterContext* ctx);

// a0 placement, a1 LoadScratch, a2 position, a3 heading, sp+0x10 area, sp+0x14 bank.
void class14_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 direction of the hit.
void class14_break(uint8_t* rdram, RegisterContext* ctx);
void class14_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
