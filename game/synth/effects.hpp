// The synthesizer's effect unit: a circular delay line in RDRAM fed with the voices' effect sends, and
// sections that tap it (feed-forward, feedback, chorus through a resampler, low-pass) into the effect
// output that both aux buffers carry. Translated-code routines on the audio manager thread.
//
// Records: `FxUnit` (44 bytes) +0x14 base, +0x18 write position, +0x1C length in samples, +0x20
// sections, +0x24 u8 section count. `FxSection` (40 bytes) +0x00 input tap, +0x04 output tap, +0x08
// s16 feed-forward, +0x0A s16 feedback, +0x0C s16 gain, +0x10 f32 chorus rate, +0x14 f32 phase,
// +0x18 s32 drift, +0x1C f32 depth, +0x20 low-pass, +0x24 resampler. `FxResampler` (52 bytes) +0x14
// state block, +0x20 f32 carry, +0x24 s32 first flag.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Parameter tables of the game's data, by effect type; 0 and types above 6 take the last.
constexpr uint32_t kFxPresetTables[5] = {0x80126890, 0x801268F8, 0x801269A8, 0x801269D0, 0x80126980};
constexpr uint32_t kFxDefaultTable = 0x801269F8;
// Doubles of the game image: chorus depth divisor and unsigned bias for the constructor and for the
// parameter handler, and the unmodulated pitch of a chorus tap.
constexpr uint32_t kDepthDivisor = 0x80077708;
constexpr uint32_t kDepthBias = 0x80077710;
constexpr uint32_t kParamDepthDivisor = 0x800777C0;
constexpr uint32_t kParamDepthBias = 0x800777C8;
constexpr uint32_t kChorusUnityPitch = 0x800777D0;

// a0 address of the word for the new FxUnit, a1 SynthConfig, a2 heap.
void lib_synth_fx_new(uint8_t* rdram, RegisterContext* ctx);
// a0 slot (s16), a1 SynthConfig, a2 heap; v0 = the new unit, also stored in the aux bus's slot.
void lib_synth_alloc_fx(uint8_t* rdram, RegisterContext* ctx);
// The main-bus handler with an effect: a0 block time, a1 command pointer; v0 command pointer.
void lib_synth_fx_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 unit, a1 delay-line position, a2 buffer offset, a3 command pointer: one block into the line.
void lib_synth_delay_save(uint8_t* rdram, RegisterContext* ctx);
// a0 unit, a1 position, a2 buffer offset, a3 samples, stack +0x10 command pointer.
void lib_synth_delay_load(uint8_t* rdram, RegisterContext* ctx);
// a0 unit, a1 section, a2 buffer offset, a3 command pointer: the section's output tap.
void lib_synth_delay_load_tap(uint8_t* rdram, RegisterContext* ctx);
// a0 FxLowPass, a1 buffer offset, a2 command pointer.
void lib_synth_lowpass_filter(uint8_t* rdram, RegisterContext* ctx);
// a0 unit, a1 parameter number (2 or more), a2 address of the s32 value; v0 = 0.
void lib_synth_fx_param(uint8_t* rdram, RegisterContext* ctx);
// a0 FxSection, a1 samples; f0 = the modulation in samples after advancing the phase.
void lib_reverb_chorus_mod(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
