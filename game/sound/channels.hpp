// Channel allocation and the start of sound effects and music sequences on the sound driver's
// channels, and the one-time preparation of the records they read from the cartridge (sequence
// headers, sample banks). Translated-code routines, called by the driver API on game threads and by
// the sub-sound command on the audio manager thread; one N64 thread runs at a time, so a start never
// interleaves with a tick. Headers, effect sets and banks are trusted. A sound that finds no channel
// returns handle 0; a sequence always finds channels.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 channel: cleared to the defaults of a new use; a voice that was playing stays known as playing.
void snd_channel_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 SndEffectSet, a1 sound number, a2 volume scale, a3 pan factor (128 = 1.0), stack +0x10 priority
// (-1: the sound's default); v0 = handle, 0 when no channel could be had.
void snd_sound_start(uint8_t* rdram, RegisterContext* ctx);
// a0 channel, a1 SndEffectSet, a2 sound number, a3 volume scale, stack +0x10 pan factor, +0x14 priority.
void snd_sound_restart_on(uint8_t* rdram, RegisterContext* ctx);
// a0 SndSequenceHeader; v0 = the handle of its master track and tracks, all held.
void snd_sequence_start(uint8_t* rdram, RegisterContext* ctx);
// a0 header, a1 track number (-1 for the master track); v0 = channel index.
void snd_channel_alloc_music(uint8_t* rdram, RegisterContext* ctx);
// a0 SndSampleBank, a1 base of its sample data: prepared once.
void snd_sample_bank_relocate(uint8_t* rdram, RegisterContext* ctx);
// a0 word array, a1 base, a2 count: a1 added to every non-zero word.
void snd_relocate_words(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
