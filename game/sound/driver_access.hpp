// Small helpers shared by the sound driver's routines: channel and voice addresses, the handle
// counter. Internal to game/sound.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "sound/sound_records.hpp"

namespace game::sound {

inline int32_t channel_count(const uint8_t* rdram) { return kiln::reads32(rdram, kChannelCount); }
inline uint32_t channel_at(const uint8_t* rdram, int32_t i) {
    return kiln::read32(rdram, kChannels) + ch::kSize * static_cast<uint32_t>(i);
}
inline uint32_t voice_at(const uint8_t* rdram, int32_t j) {
    return kiln::read32(rdram, kVoices) + kVoiceSize * static_cast<uint32_t>(j);
}
// The counter's value, then the counter moves on: every start takes one.
inline uint32_t take_handle(uint8_t* rdram) {
    const uint32_t h = kiln::read32(rdram, kNextHandle);
    kiln::write32(rdram, kNextHandle, h + 1);
    return h;
}

}  // namespace game::sound
