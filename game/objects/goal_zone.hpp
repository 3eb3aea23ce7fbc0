// Object class 19, the goal zone: an invisible box in the cells that applies the game type's rule when
// something touches it: a mission object reaching it wins for its owner, a human vehicle with enough
// score wins (a computer one at a zone of the computer side loses the match for the humans), or a
// human vehicle hands over its load of items, which the zone counts. Main thread only. In the game
// types without zones, or with the pool full, nothing is created.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace goal_zone {
constexpr uint32_t kClass = 19;
constexpr uint32_t kSize = 36;
constexpr uint32_t kFlag = 0x0A;    // u8: 0 serves the human players
constexpr uint32_t kEntity = 0x0C;  // u16
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
constexpr uint32_t kZ = 0x18;
constexpr uint32_t kCell = 0x1C;     // u8
constexpr uint32_t kHeading = 0x1E;  // u16
constexpr uint32_t kDelivered = 0x20;
constexpr uint32_t kKind = 0x10000;
}  // namespace goal_zone

// a0 x, a1 height, a2 y (s16), a3 xmin, sp+0x10 xmax, sp+0x14 zmin, sp+0x18 zmax, sp+0x1C ymin,
// sp+0x20 ymax, sp+0x24 heading, sp+0x28 cell, sp+0x2C flag.
void func_800E9990(uint8_t* rdram, RegisterContext* ctx);
// a0 shape record (u8 +1 half x, +2 half y, +3 flag), a2 position (3 f32), a3 heading, sp+0x10 cell.
void func_800E9B50(uint8_t* rdram, RegisterContext* ctx);
// a0 zone, a1 sender, a2 code (0 only).
void class19_event(uint8_t* rdram, RegisterContext* ctx);
// a0 zone, a1 sender: the game type's rule.
void func_800E9CAC(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
