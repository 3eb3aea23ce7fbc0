// Per-tick changes of a sound-driver channel between the events of its stream (envelope, automation
// lanes, pan sweep, vibrato, trill, glide) and the routines that turn the channel into the values of
// its synthesizer voice: pitch ratio, volume with ramp, pan, start and stop. Translated-code routines on
// the audio manager thread; values are sent only when they change, so a steady note costs no updates.
// Nothing is reported; a pitch above the resampler's limit is sent as 2.0 and silences the note.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kSndVoiceStart = 0x800FC864;
constexpr uint32_t kSndUpdateVolume = 0x800FC8E0;
constexpr uint32_t kSndUpdatePitch = 0x800FCA34;
constexpr uint32_t kSndNoteEnvelopeStart = 0x800FCB40;
constexpr uint32_t kSndEnvelopeStep = 0x800FCBB0;
constexpr uint32_t kSndPanSweepRestart = 0x800FCDA4;
constexpr uint32_t kSndPanSweepStep = 0x800FCDC0;
constexpr uint32_t kSndTrillValue = 0x800FCE78;
constexpr uint32_t kSndVibratoValue = 0x800FCED0;
constexpr uint32_t kSndLaneVolumeStep = 0x800FCF34;
constexpr uint32_t kSndLaneBendStep = 0x800FCFF8;
constexpr uint32_t kSndPitchRatio = 0x800FD10C;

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
