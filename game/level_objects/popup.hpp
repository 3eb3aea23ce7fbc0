// Class 27, the pop-up target: a level object that keeps sinking into the ground and rising out of it
// with waits of 121 to 180 frames between. Shots of four classes wear down its 60 hit points; then it
// sinks for good with its wreck model and the player who destroyed it gets 2000 points. In game types
// 7 to 14 it carries a gun emplacement that it releases when destroyed. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace popup {
constexpr uint32_t kClass = 27;
constexpr uint32_t kSpawnSize = 68;
constexpr uint32_t kShapeHeight = 0x0A;  // s16
constexpr uint32_t kEntity = 0x0C;       // u16
constexpr uint32_t kOffset = 0x10;       // f32
constexpr uint32_t kState = 0x14;
constexpr uint32_t kTimer = 0x18;
constexpr uint32_t kInstance = 0x1C;
constexpr uint32_t kModelA = 0x20;
constexpr uint32_t kModelB = 0x24;
constexpr uint32_t kWreck = 0x28;
constexpr uint32_t kHitPoints = 0x2C;
constexpr uint32_t kCarried = 0x30;
constexpr uint32_t kX = 0x34;
constexpr uint32_t kY = 0x38;
constexpr uint32_t kZ = 0x3C;
constexpr uint32_t kHeading = 0x40;  // s16
constexpr uint32_t kArea = 0x42;     // byte
enum State : uint32_t { kSinking = 0, kHidden = 1, kRising = 2, kUp = 3, kDestroyed = 4 };
constexpr int32_t kStartHitPoints = 60;
constexpr uint32_t kPoints = 2000;
// Game image data: sink, rise and destroyed-sink speeds, the bob's size, the matrix record and the
// carried gun's offset.
constexpr uint32_t kSinkSpeed = 0x80077074;
constexpr uint32_t kRiseSpeed = 0x80077078;
constexpr uint32_t kWreckSinkSpeed = 0x8007707C;
constexpr uint32_t kBobSize = 0x800770C4;
constexpr uint32_t kMatrixTemplate = 0x80077080;
constexpr uint32_t kGunOffset = 0x80077050;
}  // namespace popup

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index.
void class27_spawn(uint8_t* rdram, RegisterContext* ctx);
void class27_update(uint8_t* rdram, RegisterContext* ctx);
void class27_draw(uint8_t* rdram, RegisterContext* ctx);
void class27_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
