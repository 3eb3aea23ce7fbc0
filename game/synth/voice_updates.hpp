// The sound driver's requests on a voice: each queues one time-stamped update on the voice's physical
// voice, which the voice's pull applies at a block boundary. Without a physical voice or with an empty
// update pool nothing is queued and nothing is reported. Translated-code routines; game threads only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 SynthVoice throughout. a1 effect amount (low byte; 128-255 become 127).
void lib_synth_set_fx_mix(uint8_t* rdram, RegisterContext* ctx);
// a1 pan (low byte).
void lib_synth_set_pan(uint8_t* rdram, RegisterContext* ctx);
// a1 the bits of an f32 pitch ratio.
void lib_synth_set_pitch(uint8_t* rdram, RegisterContext* ctx);
// a1 volume (s16), a2 ramp time in microseconds.
void lib_synth_set_volume(uint8_t* rdram, RegisterContext* ctx);
// a1 WaveTable; the start plays at unity pitch when the voice was configured so.
void lib_synth_start_voice(uint8_t* rdram, RegisterContext* ctx);
void lib_synth_stop_voice(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
