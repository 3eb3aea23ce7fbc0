// Physical voices of the synthesizer and their update queues: binding a sound-driver voice to a
// physical voice (stealing the lowest-priority one when none is free), release and collection, the
// pool of update records and the parameter entry of a physical voice. Translated-code routines; they
// run on the game threads of the audio manager and the sound driver, one at a time, without locks.
// Nothing is reported: an empty pool or a failed allocation simply does nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 SynthVoice, a1 VoiceConfig; v0 = 1 when a physical voice was bound (from a list or stolen).
void lib_synth_alloc_voice(uint8_t* rdram, RegisterContext* ctx);
// a0 address of a word for the voice, a1 priority (s16); v0 = 1 when the voice was stolen. The word is
// left as it was when nothing was found.
void lib_synth_pvoice_allocate(uint8_t* rdram, RegisterContext* ctx);
// a0 physical voice: to the front of the released list.
void lib_synth_pvoice_release(uint8_t* rdram, RegisterContext* ctx);
// Moves every released voice, front first, to the front of the free list.
void lib_synth_collect_voices(uint8_t* rdram, RegisterContext* ctx);
// v0 = an update record with next = 0, or 0 when the pool is empty.
void lib_synth_update_alloc(uint8_t* rdram, RegisterContext* ctx);
// a0 update record: back to the front of the pool.
void lib_synth_update_free(uint8_t* rdram, RegisterContext* ctx);
// a0 physical voice, a1 code, a2 value; v0 = 0. Appends updates, resets and starts the voice; every
// other code goes to the sample loader.
void lib_synth_voice_param(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
