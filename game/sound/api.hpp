// The sound driver's entry points for the rest of the game: start-up from a SndConfig, installation of
// sample banks and effect sets, starts of sound effects and music, fades, stops and changes by handle or
// by kind, and the messages that hold, release or re-tune running sounds through the driver's queue.
// Translated-code routines on game threads; they change channels directly (one N64 thread runs at a
// time) and leave hold and release to the tick. A start that finds no effect set or no channel returns
// handle 0; a full queue makes the message routines return 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 SndConfig; v0 bytes used of the driver heap. Starts the audio manager thread.
void snd_init(uint8_t* rdram, RegisterContext* ctx);
// a0 SndSampleBank, a1 base of its sample data.
void snd_bank_install(uint8_t* rdram, RegisterContext* ctx);
// a0 SndEffectSet.
void snd_effect_set_install(uint8_t* rdram, RegisterContext* ctx);
// a0 bit 0 effects, bit 1 music; a1 master volume 0..0x7FFF.
void snd_set_volume_pair(uint8_t* rdram, RegisterContext* ctx);
// a0 bank (or 0); v0 the bank of the next start. The second form sets the default bank.
void snd_select_bank(uint8_t* rdram, RegisterContext* ctx);
void snd_select_bank_2(uint8_t* rdram, RegisterContext* ctx);
void snd_current_bank_2(uint8_t* rdram, RegisterContext* ctx);
// a0 SndEffectSet made the default.
void snd_set_current(uint8_t* rdram, RegisterContext* ctx);
// a0 sound index; v0 handle or 0.
void snd_sound_play(uint8_t* rdram, RegisterContext* ctx);
// a0 sound index, a1 volume scale, a2 effect-send scale, a3 restart flag, stack +0x10 priority.
void snd_sound_play_ex(uint8_t* rdram, RegisterContext* ctx);
// a0 SndSequenceHeader; v0 handle (released at the next tick).
void snd_sequence_play(uint8_t* rdram, RegisterContext* ctx);
// a0 kinds (bit 0 effects, bit 1 music), a1 fade ticks.
void snd_voices_by_flags(uint8_t* rdram, RegisterContext* ctx);
// a0 handle, a1 fade ticks; v0 channels changed.
void snd_stop_sound(uint8_t* rdram, RegisterContext* ctx);
// a0 handle; v0 channels with that handle.
void snd_sound_count(uint8_t* rdram, RegisterContext* ctx);
// a0 handle, a1 volume scale; v0 channels changed.
void snd_set_volume_by_handle(uint8_t* rdram, RegisterContext* ctx);
// a0 handle, a1 f32 detune offset bits; v0 channels changed.
void snd_set_detune_by_handle(uint8_t* rdram, RegisterContext* ctx);
// a0 handle (preset number for the last); v0 1 posted, 0 queue full.
void snd_hold_handle_msg(uint8_t* rdram, RegisterContext* ctx);
void snd_release_handle_msg(uint8_t* rdram, RegisterContext* ctx);
void snd_fx_preset_msg(uint8_t* rdram, RegisterContext* ctx);
// a0 record; v0 its word +4.
void snd_get_word4(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
