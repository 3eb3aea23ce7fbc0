// The sample load stage of the older audio family: the first stage of each voice chain, which reads a
// wave through the configuration's DMA routine and emits the commands that bring it into DMEM (codebook,
// compressed frames and decodes for VADPCM, the samples themselves for raw 16-bit), following the loop
// as often as its count says and filling with silence past an unlooped wave's end. Translated-code
// routines on the thread that builds the command list; nothing is reported.
//
// Record (72 bytes, a stage header then): +0x14 decoder state, +0x18 loop-start state, +0x1C loop start,
// +0x20 loop end, +0x24 loops left (-1 for ever), +0x28 WaveTable, +0x2C codebook bytes, +0x30 DMA
// routine, +0x34 DMA state, +0x38 sample position, +0x3C samples used of the current frame, +0x40
// first-decode flag, +0x44 next read address.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 record, a1 DMA set-up routine, a2 AudioHeap.
void lib_audio_stage_new_d(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 code (4 reset, 5 wave table), a2 value; v0 0.
void lib_audio_load_param(uint8_t* rdram, RegisterContext* ctx);
// Pull handlers: a0 record, a1 cursor word, a2 samples, a3 sample time, stack +0x10 command pointer.
void lib_audio_adpcm_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_audio_raw16_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 command pointer, a1 byte count, a2 record, a3 input offset, stack +0x10 flags, +0x14 output offset,
// +0x18 sample count; v0 the command pointer after the run's commands.
void lib_audio_adpcm_chunk(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
