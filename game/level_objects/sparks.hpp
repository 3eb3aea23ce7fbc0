// Class 62, trailing spark particles: thrown out with a velocity, a particle flies straight under a
// constant pull for a few frames, then tumbles with random jitter and damping until it falls below
// height 0, leaving every frame a trail effect from its previous to its new position. Bursts come
// from the effects of kind 9. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace spark {
constexpr uint32_t kClass = 62;
constexpr uint32_t kSpawnSize = 48;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kVelocity = 0x18;  // 3 floats
constexpr uint32_t kPhase = 0x24;
constexpr uint32_t kStart = 0x28;
constexpr uint32_t kArea = 0x2C;  // byte
constexpr int32_t kStraightFrames = 5;
constexpr uint32_t kTrailEffect = 0x80115C38;
// Float constants of the game image, in this order: the straight flight's pull; the x jitter's range,
// the damping and the jitter's offset; the rising and falling pulls; the lowest vertical speed; the y
// jitter's range, damping and offset; the divisor of the velocity sum.
constexpr uint32_t kConstants = 0x800771D0;
}  // namespace spark

// a0 position, a1 velocity, a2 area byte.
void class62_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 area byte, a2 count, a3 lowest pitch; sp+0x10 highest pitch, sp+0x14 speed (float bits).
void class62_spawn_burst(uint8_t* rdram, RegisterContext* ctx);
void class62_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
