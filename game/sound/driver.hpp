// The sound driver's message queue, its player tick and the stream interpreter: every channel of
// music and sound effects is advanced here once per driver tick of sample time, inside the
// synthesizer's frame builder on the audio manager thread. Game threads reach it only by posting
// messages (hold, release, effect preset), which the next tick drains first. Translated-code
// routines; streams are trusted (a command byte with no routine behind it stops the program through
// the runtime's lookup). A full queue drops the message and says so (v0 0).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 requested capacity (clamped to 64..1024): the ring is allocated from the driver heap.
void snd_queue_init(uint8_t* rdram, RegisterContext* ctx);
// a0 address of an 8-byte message; v0 = 1 when posted, 0 when the queue was full.
void snd_post_message(uint8_t* rdram, RegisterContext* ctx);
// a0 address of a queued message: kind 0 hold, 1 release (by handle), 2 effect preset.
void snd_handle_message(uint8_t* rdram, RegisterContext* ctx);
// a0 handle, a1 and-mask, a2 or-bits applied to the flags of every channel with that handle.
void snd_channels_mask_by_handle(uint8_t* rdram, RegisterContext* ctx);
// The synthesizer's player handler; v0 = microseconds until the next tick.
void snd_player_tick(uint8_t* rdram, RegisterContext* ctx);
// a0 channel, a1 voice index (channel index - 4): runs the stream up to one note or its end.
void snd_track_step(uint8_t* rdram, RegisterContext* ctx);
// a0 SndEffectSet for the next start only.
void snd_set_effect_set_once(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 value stored at +0x10; and its reader (v0 the word at +0x10).
void snd_effect_set_set_bank(uint8_t* rdram, RegisterContext* ctx);
void snd_effect_set_get_bank(uint8_t* rdram, RegisterContext* ctx);

namespace sound {
// Reads a variable-length value at p (one byte below 0x80, else two); returns the address after it.
uint32_t read_var(const uint8_t* rdram, uint32_t p, uint32_t& value);
// Loads the seven envelope bytes at `bytes` into the channel, rates scaled by the double at `scale`.
enum class EnvelopeRates { kScaleFirst, kDivideFirst };
void load_envelope(uint8_t* rdram, uint32_t channel, uint32_t bytes, uint32_t scale, EnvelopeRates form);
// The voice of a voice index; 0 for the channels 0-3, which own none.
uint32_t voice_or_none(const uint8_t* rdram, int32_t index);
}  // namespace sound

}  // namespace game
