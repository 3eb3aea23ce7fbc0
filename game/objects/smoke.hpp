// Smoke: a source (object class 59) that the scripted sequences place, move, switch and finish, and
// the dark puffs (class 58) it gives off at random, which grow, turn, drift, rise and fade. Main
// thread only, as the object passes are.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace smoke {
constexpr uint32_t kSourceClass = 59;
constexpr uint32_t kPuffClass = 58;
// Both records.
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kArea = 0x18;  // byte
// Source.
constexpr uint32_t kEmission = 0x1C;  // f32
constexpr uint32_t kOff = 0x20;       // byte
constexpr uint32_t kFinished = 0x21;  // byte
// Puff.
constexpr uint32_t kTurn = 0x1A;     // u16
constexpr uint32_t kSize = 0x1C;     // f32
constexpr uint32_t kLife = 0x20;     // f32
constexpr uint32_t kGrey = 0x24;     // byte
constexpr uint32_t kTurnsUp = 0x25;  // byte
// Constants of the game image: K0 (the life at birth and the emission draw's range), then K1-K14.
constexpr uint32_t kK[15] = {0x80077398, 0x8007739C, 0x800773A0, 0x800773A4, 0x80077350,
                             0x80077354, 0x80077358, 0x8007735C, 0x80077360, 0x80077368,
                             0x80077370, 0x80077374, 0x80077378, 0x8007737C, 0x80077380};
constexpr uint32_t kSpriteWord = 0x803A53B0;
}  // namespace smoke

// a0 position (3 floats), a1 area byte, a2 emission parameter (f32 bits); v0 the source or 0.
void class59_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 source, a1 result word.
void class59_update(uint8_t* rdram, RegisterContext* ctx);
// a0 puff, a1 result word.
void class58_update(uint8_t* rdram, RegisterContext* ctx);
void class58_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
