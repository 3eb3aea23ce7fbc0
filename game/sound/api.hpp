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

constexpr uint32_t kSndInit = 0x800FAFBC;
constexpr uint32_t kSndSetVolumePair = 0x800FB244;
constexpr uint32_t kSndSequencePlay = 0x800FB270;
constexpr uint32_t kSndSoundPlay = 0x800FB4F0;
constexpr uint32_t kSndSoundPlayEx = 0x800FB570;
constexpr uint32_t kSndVoicesByFlags = 0x800FB688;
constexpr uint32_t kSndStopSound = 0x800FB7D4;
constexpr uint32_t kSndSoundCount = 0x800FB888;
constexpr uint32_t kSndSetVolumeByHandle = 0x800FB8E0;
constexpr uint32_t kSndSetDetuneByHandle = 0x800FB9B0;
constexpr uint32_t kSndBankInstall = 0x800FBB34;
constexpr uint32_t kSndSelectBank = 0x800FBB70;
constexpr uint32_t kSndSelectBank2 = 0x800FBB98;
constexpr uint32_t kSndCurrentBank2 = 0x800FBBBC;
constexpr uint32_t kSndHoldHandleMsg = 0x800FBC24;
constexpr uint32_t kSndReleaseHandleMsg = 0x800FBC48;
constexpr uint32_t kSndFxPresetMsg = 0x800FBC70;
constexpr uint32_t kSndEffectSetInstall = 0x800FBCFC;
constexpr uint32_t kSndGetWord4 = 0x800FBD80;
constexpr uint32_t kSndSetCurrent = 0x800FBD88;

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
