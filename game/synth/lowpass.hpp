// Set-up of the one-pole low-pass section that effect units run after a delay section: the input
// gain and the coefficient table from the cutoff value. Translated-code routine, called by the effect
// unit, its parameter handler and the sound driver's effect presets on the audio manager thread.
//
// Record `FxLowPass` (48 bytes): +0x00 s16 cutoff value, +0x02 s16 input gain, +0x08 16 x s16
// coefficients (1/16384), +0x28 u32 filter state block (the caller's), +0x2C s32 first-block flag.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 `FxLowPass` with its cutoff written: fills the gain, the coefficients and the first-block flag.
void lib_audio_lowpass_init(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
