// Class 48, the falling drop: invisible and inert until a radial broadcast of its area reaches it;
// 62 to 121 frames later it shows up high above its place and falls, spinning, until it lands, and
// stays there drawn at rest. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace drop {
constexpr uint32_t kClass = 48;
constexpr uint32_t kSpawnSize = 52;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kArea = 0x18;     // byte
constexpr uint32_t kHeading = 0x1A;  // s16
constexpr uint32_t kModel = 0x1C;
constexpr uint32_t kState = 0x20;
constexpr uint32_t kTimer = 0x24;
constexpr uint32_t kSpeed = 0x28;   // f32
constexpr uint32_t kSpinA = 0x2C;   // s16
constexpr uint32_t kSpinB = 0x2E;   // s16
constexpr uint32_t kRadius = 0x30;  // s16
enum State : uint32_t { kWaiting = 0, kTriggered = 1, kFalling = 2, kLanded = 3 };
// Game image constants: the start speed's range, base and scale, the start height, the pull.
constexpr uint32_t kSpeedRange = 0x800770D0;
constexpr uint32_t kSpeedBase = 0x800770D4;
constexpr uint32_t kSpeedScale = 0x800770D8;
constexpr uint32_t kStartHeight = 0x800770DC;
constexpr uint32_t kPull = 0x8007712C;
constexpr uint32_t kMatrixTemplate = 0x800770E0;
}  // namespace drop

// a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index.
void class48_spawn(uint8_t* rdram, RegisterContext* ctx);
void class48_update(uint8_t* rdram, RegisterContext* ctx);
void class48_event(uint8_t* rdram, RegisterContext* ctx);
void class48_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
