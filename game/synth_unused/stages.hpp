// The second audio library's pitch resampler and reverb stages, which build audio commands for the
// RSP audio microcode. The game's own synthesizer and sound driver use three of them (the chorus
// modulation, the section-parameter routine and the source setter); the rest are reached only through
// stage records that the unused synthesizer would build, or by address. Translated-code routines on
// the audio manager thread; each command is two words at the command pointer, which advances by 8.
//
// Records: stage header +0x00 source stage, +0x04 pull routine, +0x08 parameter routine.
// `lib_resampler` +0x14 RSP state, +0x18 f32 pitch ratio, +0x1C unity flag, +0x20 f32 carried
// fraction, +0x24 first flag, +0x30 motion. `lib_fx` +0x14 line base, +0x18 input pointer, +0x1C
// length in samples, +0x20 sections (40 bytes each, the layout of the game's effect sections), +0x24
// u8 section count. `lib_lowpass` +0x00 s16 cutoff, +0x02 s16 gain, +0x08 coefficients, +0x28 RSP
// state, +0x2C first flag.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "synth/stage_envmix.hpp"

namespace game {

// Constants of the game image: the largest pitch ratio and its replacement, the chorus depth divisor.
constexpr uint32_t kLibMaxRatio = 0x80077988;       // double
constexpr uint32_t kLibMaxRatioValue = 0x80077990;  // float
constexpr uint32_t kLibDepthDivisor = 0x800779C0;   // double
// The synthesizer record whose output rate (+0x44) the chorus speed is measured against.

// Parameter routine of a resampler: a0 stage, a1 id, a2 value; v0 = 0.
void alResampleParam(uint8_t* rdram, RegisterContext* ctx);
// Pull routines: a0 stage, a1 address of the output buffer's halfword, a2 samples, a3 sample
// offset, sp+0x10 command pointer; v0 = the advanced command pointer.
void lib_resample_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_fx_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 low-pass, a1 buffer, a2 samples, a3 command pointer; v0 = command pointer.
void lib_fx_filter_buffer(uint8_t* rdram, RegisterContext* ctx);
// a0 effect, a1 line address, a2 buffer, a3 samples, sp+0x10 command pointer; v0 = command pointer.
// A span that crosses the line's end is split in two.
void lib_fx_save_buffer(uint8_t* rdram, RegisterContext* ctx);
void lib_fx_load_buffer(uint8_t* rdram, RegisterContext* ctx);
// a0 effect, a1 section, a2 buffer, a3 samples, sp+0x10 command pointer: the section's output tap,
// through its chorus resampler when it has one.
void lib_fx_load_output(uint8_t* rdram, RegisterContext* ctx);
// a0 effect, a1 parameter id, a2 address of the 32-bit value; v0 = 0.
void lib_fx_param_handler(uint8_t* rdram, RegisterContext* ctx);
// Parameter routine of the reverb: id 1 sets the source; v0 = 0.
void lib_audio_param_store(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
