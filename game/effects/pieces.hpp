// Object class 64, flying model pieces: when something breaks apart, each part of its model's first
// detail level flies off as a piece of its own, spins, may trail smoke, and vanishes when it lands or,
// by chance, while it falls. `class64_spawn` makes one piece; the three spawners turn a whole model
// into pieces with their own random choices. Main thread only; a full pool drops pieces (class 64 is
// among the classes the pool recycles).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/sparks.hpp"

namespace game {

namespace model_piece {
constexpr uint32_t kClass = 64;
constexpr uint32_t kSize = 68;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kOffset = 0x18;
constexpr uint32_t kVelocity = 0x24;
constexpr uint32_t kAngleA = 0x30;
constexpr uint32_t kAngleB = 0x32;
constexpr uint32_t kAngleC = 0x34;
constexpr uint32_t kSpinA = 0x36;
constexpr uint32_t kSpinB = 0x38;
constexpr uint32_t kQueue = 0x3A;
constexpr uint32_t kFlags = 0x3B;
constexpr uint32_t kArea = 0x3C;
constexpr uint32_t kTint = 0x3D;
constexpr uint32_t kPart = 0x40;
constexpr uint8_t kVanish = 0x01;
constexpr uint8_t kSmoke = 0x02;
constexpr uint8_t kDrift = 0x08;
constexpr uint8_t kTinted = 0x20;
constexpr uint8_t kFixedModel = 0x40;
constexpr uint32_t kBoundsMin = 0x80075310;
constexpr uint32_t kBoundsMax = 0x8007531C;
constexpr uint32_t kSpawnTemplate = 0x8007532C;
constexpr uint32_t kCentreDivisor = 0x8007536C;
constexpr uint32_t kDriftRange = 0x80075370;
constexpr uint32_t kDriftBase = 0x80075374;
constexpr uint32_t kDriftUp = 0x80075378;
constexpr uint32_t kDriftSide = 0x8007537C;
constexpr uint32_t kLaunchSpeed = 0x80075380;
constexpr uint32_t kDriftDrop = 0x80075384;
constexpr uint32_t kGravity = 0x80075388;
constexpr uint32_t kDrawTemplate = 0x8007538C;
constexpr uint32_t kFactor2 = 0x800753D0;
constexpr uint32_t kFactor3 = 0x800753D4;
constexpr uint32_t kFactor1 = 0x800753D8;
constexpr uint32_t kFixedModelWord = 0x803A568C;
}  // namespace model_piece

// a0 position, a1 area, a2 angle A, a3 angle B, sp+0x10 angle C, sp+0x14 spin A, sp+0x18 spin B,
// sp+0x1C heading base, sp+0x20 upper and sp+0x24 lower launch elevation, sp+0x28 speed factor,
// sp+0x2C model part or 0, sp+0x30 queue value, sp+0x34 flags, sp+0x38..sp+0x40 tint. v0 0, -1 when
// the pool is full.
void class64_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 maximum, a1 minimum (3 f32 each), a2 first vertex, a3 vertex count.
void vertex_bounds_grow(uint8_t* rdram, RegisterContext* ctx);
void class64_update(uint8_t* rdram, RegisterContext* ctx);
void class64_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 model record, a1 position, a2 angle B, a3 area; sp+0x10 queue value, sp+0x14 flags (0: chosen per
// piece), sp+0x18..sp+0x20 tint.
void class64_spawn_random(uint8_t* rdram, RegisterContext* ctx);
// a0 model record, a1 position, a2 angle B, a3 area; sp+0x10 heading base, sp+0x14 queue value.
void class64_spawn_random_2(uint8_t* rdram, RegisterContext* ctx);
// As class64_spawn_random_2, plus sp+0x18..sp+0x20 tint.
void class64_spawn_random_3(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
