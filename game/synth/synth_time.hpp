// Microseconds to output samples for the synthesizer. The divisor and offset are doubles of the game
// image, read from RDRAM at every call. Translated-code routines; game threads only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Doubles of the game image the conversions use.
constexpr uint32_t kTimeDivisorExact = 0x800777E0;
constexpr uint32_t kTimeOffsetExact = 0x800777E8;
constexpr uint32_t kTimeDivisor = 0x800777F0;
constexpr uint32_t kTimeOffset = 0x800777F8;

// a0 microseconds; v0 = samples at the synthesizer's output rate, a multiple of 16.
void lib_synth_time_to_samples(uint8_t* rdram, RegisterContext* ctx);
// The same without clearing the low four bits.
void lib_synth_time_to_samples_exact(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
