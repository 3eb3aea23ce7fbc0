// Class 63, the burn mark that the flame stream leaves where it touches a wall: one of four level
// models in red and yellow that glows up over 12 frames, holds until frame 60, fades out by frame 120
// and is then removed. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace burn_mark {
constexpr uint32_t kClass = 63;
constexpr uint32_t kSpawnSize = 40;
constexpr uint32_t kWord = 0x0C;
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kZ = 0x18;
constexpr uint32_t kArea = 0x1C;     // byte
constexpr uint32_t kHeading = 0x1E;  // u16
constexpr uint32_t kBorn = 0x20;
constexpr uint32_t kModel = 0x24;
constexpr int32_t kLifetime = 120;
constexpr uint32_t kModelWords[4] = {0x803A5658, 0x803A567C, 0x803A5680, 0x803A5684};
constexpr uint32_t kMatrixTemplate = 0x80077130;
}  // namespace burn_mark

// a0 word kept at +0xC, a1 position, a2 area byte, a3 heading; v0 the mark or 0.
void class63_spawn(uint8_t* rdram, RegisterContext* ctx);
void class63_update(uint8_t* rdram, RegisterContext* ctx);
void class63_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
