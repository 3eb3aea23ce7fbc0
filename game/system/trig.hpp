// Sine, cosine and arc cosine of the game's 16-bit angles (65536 units to the turn), read from the
// sine table of the game image with linear interpolation.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 angle -> f0 sine.
void sin_lookup(uint8_t* rdram, RegisterContext* ctx);
// a0 angle -> f0 cosine.
void cos_lookup(uint8_t* rdram, RegisterContext* ctx);
// f12 cosine value -> v0 angle 0..0x8000.
void acos_angle(uint8_t* rdram, RegisterContext* ctx);
// f12 sine value -> v0 angle 0..0x4000 (x >= 0) or 0x8001..0xC000 (x < 0).
void asin_angle(uint8_t* rdram, RegisterContext* ctx);
// a0 A, a1 B -> v0 (A - B) & 0xFFFF.
void angle_sub(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
