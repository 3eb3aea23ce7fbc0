// Class 29, the scrolling two-layer texture: at most one object per level, which every frame rewrites
// one of three copies of a small display list (two 32x32 layers scrolling along s and t with a wobble)
// and points the level's redirected G_DL commands at it. The copies rotate so that the copy the
// graphics processor may still read from the previous frame is never rewritten. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace class29 {
constexpr uint32_t kClass = 29;
constexpr uint32_t kSpawnSize = 52;
constexpr uint32_t kObject = 0x80125AC0;  // word: the class-29 object, 0 = none
constexpr uint32_t kLists = 0x80125AC8;   // 3 lists of 120 bytes
constexpr uint32_t kListSize = 120;
constexpr uint32_t kCopies = 3;
constexpr uint32_t kMaxCommands = 10;
// Record.
constexpr uint32_t kCurrent = 0x0A;   // byte
constexpr uint32_t kCount = 0x0B;     // byte
constexpr uint32_t kCommands = 0x0C;  // 10 words
// Scroll constants of the game image.
constexpr uint32_t kSpeedS = 0x800772F0;   // f32 K0
constexpr uint32_t kWobbleS = 0x80077338;  // f32 K1
constexpr uint32_t kSpeedT = 0x80077318;   // f32 K2
constexpr uint32_t kWobbleT = 0x80077348;  // f32 K3
constexpr uint32_t kAngleS = 0x800772F8;   // 3 doubles D1..D3
constexpr uint32_t kAngleT = 0x80077320;   // 3 doubles D4..D6
}  // namespace class29

// a0 a G_DL command of a level list: creates the object when there is none and redirects the command.
void class29_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 free word (never written).
void class29_update(uint8_t* rdram, RegisterContext* ctx);
// a0-a2 primitive red, green, blue; a3, sp+0x10, sp+0x14 environment red, green, blue.
void class29_set_colors(uint8_t* rdram, RegisterContext* ctx);
// Level start: no class-29 object.
void clear_word_80125AC0(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
