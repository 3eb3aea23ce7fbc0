// Single-precision values of the math routines: float fields of records in RDRAM, and float
// arguments that arrive as bit patterns in integer registers or stack words (a float after a pointer).
#pragma once

#include <bit>
#include <cstdint>

#include "kiln/rdram.hpp"

namespace game {

inline float rf(const uint8_t* rdram, uint32_t addr) { return kiln::readf32(rdram, addr); }
inline void wf(uint8_t* rdram, uint32_t addr, float v) { kiln::writef32(rdram, addr, v); }
inline float bits_to_float(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace game
