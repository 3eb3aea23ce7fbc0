// The game's one pseudo-random generator, shared by every caller on every game thread.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kRandomSeed = 0x80114C80;                // s32 generator state
constexpr uint32_t kRandomUnsignedCorrection = 0x800725B0;  // f64 added when the state is negative as signed
constexpr uint32_t kRandomFullRange = 0x800725B8;           // f32 divisor onto the unit interval

// Steps the state; v0 = the new state with its 16-bit halves swapped.
void random_u32(uint8_t* rdram, RegisterContext* ctx);
// f12 scale; steps the state; f0 = the new state as an unsigned fraction of 2^32, times scale.
void random_float(uint8_t* rdram, RegisterContext* ctx);
// a0 seed (low 32 bits) becomes the state.
void random_set_seed(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
