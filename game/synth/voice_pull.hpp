// The per-voice pull of one 184-sample block: the voice's due updates applied at block granularity,
// then, while it plays, its codebook, sample fetch and decode (following the loop or filling silence
// past the end), resample or unity move, volume set-up and envelope-mixer commands. Translated-code
// routines on the audio manager thread, called by the aux-bus pull for every physical voice.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// The game's limit on pitch ratios (a double of the image).
constexpr uint32_t kPitchLimit = 0x80077790;

// a0 PhysicalVoice, a1 block sample time, a2 command pointer; v0 = the command pointer after it.
void lib_synth_envmix_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 voice, a1 address of the s16 output offset, a2 address of the s16 counter, a3 sample count,
// stack +0x10 command pointer; v0 = command pointer. One whole block whenever the voice plays.
void lib_synth_pull_subframe(uint8_t* rdram, RegisterContext* ctx);
// a0 voice, a1 address of the s16 output offset, a2 command pointer; v0 = command pointer.
void lib_synth_resample_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 voice, a1 address of the u16 buffer offset (in: where to decode; out: where the samples begin),
// a2 sample count, a3 command pointer; v0 = command pointer.
void lib_synth_adpcm_pull(uint8_t* rdram, RegisterContext* ctx);
// a0 command pointer, a1 voice, a2 samples, a3 compressed bytes, stack +0x10 output offset, +0x14 input
// offset, +0x18 flags; v0 = command pointer.
void lib_synth_decode_chunk(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
