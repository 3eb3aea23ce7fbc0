// Routines of the voice signal chain that stand on their own: the envelope's ramp rate and the volume
// reached within a ramp, the sample loader's parameters and the byte copy it uses. Translated-code
// routines on the audio manager thread; the constants are doubles of the game image read at each call.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Doubles of the game image the ramp rate uses: the unit volume, the steps per ramp unit, the fraction
// scale, and the bias of the unsigned conversion.
constexpr uint32_t kRateUnit = 0x80077768;
constexpr uint32_t kRateSteps = 0x80077770;
constexpr uint32_t kRateFractionScale = 0x80077778;
constexpr uint32_t kUnsignedBias = 0x80077780;

// f12 current volume (double), f14 target (double), stack +0x10 segment length in samples, stack +0x14
// address of the u16 fraction; v0 = the s16 step per 8 samples.
void lib_synth_envelope_rate(uint8_t* rdram, RegisterContext* ctx);
// a0 volume, a1 samples into the segment, a2 rate (s16), a3 rate fraction (u16); v0 = the s16 volume.
void lib_synth_current_volume(uint8_t* rdram, RegisterContext* ctx);
// a0 PhysicalVoice, a1 code, a2 value; v0 = 0. Acts on reset and on a new wave table only.
void lib_synth_loader_param(uint8_t* rdram, RegisterContext* ctx);
// The same, reached by no caller of the game.
void lib_synth_loader_param_entry(uint8_t* rdram, RegisterContext* ctx);
// a0 source, a1 destination, a2 signed count: single bytes first, then groups of four.
void lib_block_move(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
