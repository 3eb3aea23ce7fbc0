// The driver of the second audio synthesizer library: start-up and shutdown, construction of the
// synthesizer with its stage graph (decoder, resampler and envelope mixer per voice, the auxiliary
// bus, an optional reverb, the main bus and the output stage), the frame routine that runs the
// clients' callbacks and builds the command list, and the free lists of voices and parameter
// records. The game plays through its other library, so nothing here is reached except by address;
// translated-code routines for the audio manager thread. No failure is reported: an allocation that
// fails gives address 0, as the library had it.
//
// `lib_synth`: +0x00 clients, +0x04 free voices (link), +0x0C allocated voices, +0x14 released
// voices, +0x1C next client time, +0x20 current time, +0x24 DMA routine, +0x28 heap, +0x2C free
// parameter records, +0x30 main bus, +0x34 auxiliary bus, +0x38 output stage, +0x3C voice count,
// +0x40 auxiliary bus count, +0x44 output rate, +0x48 samples per batch.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "synth/stage_envmix.hpp"

namespace game {

// Doubles of the game image dividing rate x microseconds: for client times and for conversions.
constexpr uint32_t kLibClientTimeDivisor = 0x80077AD8;
constexpr uint32_t kLibTimeDivisor = 0x80077AD0;

// a0 record; clears the active synthesizer's clients and forgets it.
void lib_audio_close(uint8_t* rdram, RegisterContext* ctx);
// a0 record holding the synthesizer, a1 configuration; ignored while a synthesizer is active.
void lib_audio_init(uint8_t* rdram, RegisterContext* ctx);
// a0 synthesizer, a1 configuration.
void lib_audio_synth_new(uint8_t* rdram, RegisterContext* ctx);
// Output stage routines: parameter (id 1 source, id 6 output address; v0 = 0) and pull.
void lib_output_param(uint8_t* rdram, RegisterContext* ctx);
void lib_output_pull(uint8_t* rdram, RegisterContext* ctx);
void lib_synth_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 synthesizer, a1 microseconds; v0 = samples, a multiple of 16.
void lib_time_to_samples(uint8_t* rdram, RegisterContext* ctx);
// a0 synthesizer, a1 voice: onto the released list.
void lib_list_move(uint8_t* rdram, RegisterContext* ctx);
// a0 synthesizer: released voices back to the free list.
void lib_voices_collect(uint8_t* rdram, RegisterContext* ctx);
// a0 parameter record, onto the active synthesizer's free list.
void lib_chain_push(uint8_t* rdram, RegisterContext* ctx);
// v0 = a record from that list, or 0.
void lib_chain_pop(uint8_t* rdram, RegisterContext* ctx);
// a0 command list, a1 word for the command count, a2 output address, a3 samples; v0 = the list's end.
void lib_audio_frame(uint8_t* rdram, RegisterContext* ctx);
// a0 synthesizer, a1 bus index, a2 configuration, a3 heap; v0 = the effect record.
void lib_audio_fx_attach(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
