// Particle bursts (class 43): sparks that fly out of a point, jitter, fall and die after 6 to 20
// frames, each drawing a fading streak through its last seven positions. A particle owns a second
// pool record off every list for its trail and gives it back when it dies. Created by `effect_spawn`
// (kind 12). Main thread only; a full pool shortens the burst.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace particle {
constexpr uint32_t kClass = 43;
constexpr uint32_t kSize = 56;
constexpr uint32_t kX = 0x0C;  // x, y, z
constexpr uint32_t kVelocity = 0x18;
constexpr uint32_t kColour = 0x24;  // 3 bytes
constexpr uint32_t kArea = 0x27;
constexpr uint32_t kBirth = 0x28;
constexpr uint32_t kTrailCount = 0x2C;
constexpr uint32_t kTrailNext = 0x2D;
constexpr uint32_t kTrail = 0x30;
constexpr uint32_t kScale = 0x34;
constexpr uint32_t kTrailPoints = 7;
constexpr int32_t kLifeEnd = 21;
constexpr int32_t kFadeStart = 15;
constexpr uint32_t kStreakShape = 0x80114E84;
// Game-image floats: jitter ranges x (C4), offset (C8), z (CC), y (D0), fall (D4), speed (D8),
// direction offset (DC), direction ranges x (E0), z (E4), y (E8), life range (EC).
constexpr uint32_t kConstants = 0x800729C4;
}  // namespace particle

// a0 position, a1 angle (unread), a2 area, a3 kind-12 descriptor, sp+0x10 V (unread), sp+0x14 scale.
void particles_spawn(uint8_t* rdram, RegisterContext* ctx);
void class43_update(uint8_t* rdram, RegisterContext* ctx);
void class43_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
