// Classes 30 and 31, level objects that only draw a model of the level's sets. Class 30 has a cell
// entity and flickers between two models at random every frame; a touch by a class-12 or class-21
// object removes it at once. Class 31 is a plain lit model with a heading and a tilt, removed when
// its removal flag is set. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace class30 {
constexpr uint32_t kClass = 30;
constexpr uint32_t kSpawnSize = 40;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kHeading = 0x18;  // s16
constexpr uint32_t kArea = 0x1A;     // byte
constexpr uint32_t kModelA = 0x1C;
constexpr uint32_t kModelB = 0x20;
constexpr uint32_t kEntity = 0x24;  // u16
constexpr uint32_t kMatrixTemplate = 0x800773B0;
}  // namespace class30

namespace class31 {
constexpr uint32_t kClass = 31;
constexpr uint32_t kSpawnSize = 36;
constexpr uint32_t kModel = 0x0C;
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kZ = 0x18;
constexpr uint32_t kHeading = 0x1C;  // s16
constexpr uint32_t kTilt = 0x1E;     // s16
constexpr uint32_t kArea = 0x20;     // byte
constexpr uint32_t kRemove = 0x21;   // byte
constexpr uint32_t kMatrixTemplate = 0x80077400;
}  // namespace class31

// Both spawns: a0 placement, a1 level data, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area
// entry index.
void class30_spawn(uint8_t* rdram, RegisterContext* ctx);
void class30_draw(uint8_t* rdram, RegisterContext* ctx);
void class30_event(uint8_t* rdram, RegisterContext* ctx);
void class31_spawn(uint8_t* rdram, RegisterContext* ctx);
void class31_update(uint8_t* rdram, RegisterContext* ctx);
void class31_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
