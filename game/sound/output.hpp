// Per-tick changes of a sound-driver channel between the events of its stream (envelope, automation
// lanes, pan sweep, vibrato, trill, glide) and the routines that turn the channel into the values of
// its synthesizer voice: pitch ratio, volume with ramp, pan, start and stop. Translated-code routines on
// the audio manager thread; values are sent only when they change, so a steady note costs no updates.
// Nothing is reported; a pitch above the resampler's limit is sent as 2.0 and silences the note.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 channel, a1 voice index throughout where a voice is named.
void snd_voice_start(uint8_t* rdram, RegisterContext* ctx);
void snd_update_volume(uint8_t* rdram, RegisterContext* ctx);
// a2 the modulation in semitones (f32 bits).
void snd_update_pitch(uint8_t* rdram, RegisterContext* ctx);
// a0 channel only.
void snd_note_envelope_start(uint8_t* rdram, RegisterContext* ctx);
void snd_envelope_step(uint8_t* rdram, RegisterContext* ctx);
void snd_pan_sweep_restart(uint8_t* rdram, RegisterContext* ctx);
void snd_pan_sweep_step(uint8_t* rdram, RegisterContext* ctx);
void snd_lane_volume_step(uint8_t* rdram, RegisterContext* ctx);
void snd_lane_bend_step(uint8_t* rdram, RegisterContext* ctx);
// f0 = the offset in semitones.
void snd_trill_value(uint8_t* rdram, RegisterContext* ctx);
void snd_vibrato_value(uint8_t* rdram, RegisterContext* ctx);
// f12 semitones scaled; f0 = the frequency ratio.
void snd_pitch_ratio(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
