// Bit mixing of the game's codes and passwords: rotations with a parity feedback whose taps and step
// counts come from one table of the game image. Values travel as two halves, upper in a0 / v0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Five rows of six tap bytes; the sixth byte of a row is also the row's step count less 128.
constexpr uint32_t kMixTapTable = 0x80114C84;

// a0:a1 64-bit value -> v0:v1 mixed.
void bits_mix64(uint8_t* rdram, RegisterContext* ctx);
// a0:a1 50-bit value (upper half in the low 18 bits of a0) -> v0:v1 mixed, 50 bits wide.
void password_mix50(uint8_t* rdram, RegisterContext* ctx);
// a0:a1 mixed 50-bit value -> v0:v1 with the mixing undone.
void password_unmix50(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
