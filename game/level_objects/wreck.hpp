// Class 49, the collapsing wreck: for 101 frames a model tilts about a fixed pivot, wobbles and
// trembles, and from frame 61 on slides down along its tilt; then it is gone. Destroyed type-11
// vehicles and the track trains leave one. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace wreck {
constexpr uint32_t kClass = 49;
constexpr uint32_t kSpawnSize = 56;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kHeading = 0x18;  // s16
constexpr uint32_t kArea = 0x1A;     // byte
constexpr uint32_t kModel = 0x1C;
constexpr uint32_t kBorn = 0x20;
constexpr uint32_t kTrembleX = 0x24;
constexpr uint32_t kTrembleZ = 0x28;
constexpr uint32_t kTrembleY = 0x2C;
constexpr uint32_t kWobble = 0x30;
constexpr uint32_t kRadius = 0x34;
constexpr int32_t kLifetime = 101;
constexpr uint32_t kFullTilt = 0x1556;
constexpr uint32_t kFullLean = 0xAAA;
// Game image data: the pivot (3 floats), the wobble's size and the slide's speed.
constexpr uint32_t kPivot = 0x80077280;
constexpr uint32_t kWobbleSize = 0x8007728C;
constexpr uint32_t kSlideSpeed = 0x80077290;
}  // namespace wreck

// a0 position, a1 heading, a2 area byte, a3 model, sp+0x14 radius (sp+0x10 is not read).
void class49_spawn(uint8_t* rdram, RegisterContext* ctx);
void class49_update(uint8_t* rdram, RegisterContext* ctx);
void class49_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
