// The game's sound layer over the driver API: every start uses the game's effects bank and effect
// set, positional starts take their loudness from the split-screen views, handles started since the last
// audio frame count as playing, vehicles run their engine and event sounds, and audio_init loads the
// audio resources from the cartridge and starts the driver once. Translated-code routines on game
// threads. A start that finds no channel returns 0; a positional start no view hears returns -1.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace game_sound {
constexpr uint32_t kSfxBank = 0x801FE598;
constexpr uint32_t kEffectSet = 0x801F3198;
constexpr uint32_t kMusicBank = 0x801F3D98;
constexpr uint32_t kSfxSampleBase = 0xB0593A28;
constexpr uint32_t kMusicSampleBase = 0xB0624008;
constexpr uint32_t kPending = 0x801B4490;  // count, then 42 handles
constexpr uint32_t kPendingCapacity = 42;
constexpr uint32_t kViews = 0x802194B4;      // 40-byte ViewRecords
constexpr uint32_t kViewCount = 0x802194A5;  // u8
constexpr uint32_t kViewSize = 40;
constexpr uint32_t kGameHeap = 0x801B4560;
constexpr uint32_t kDriverMemory = 0x801B45D8;
constexpr uint32_t kDriverMemorySize = 0x3EBC0;
constexpr uint32_t kFrameCallbacks = 0x801147EC;
// Constants of the game image.
constexpr uint32_t kFalloff = 0x80072448;          // f64 K
constexpr uint32_t kDistanceFactor = 0x80072450;   // f64 S
constexpr uint32_t kAudible = 0x80072458;          // f64 T
constexpr uint32_t kVolumeScale = 0x80072460;      // f32 C
constexpr uint32_t kDistanceFactor2 = 0x80072430;  // f64 S'
constexpr uint32_t kFalloff2 = 0x80072438;         // f64 K'
constexpr uint32_t kAudible2 = 0x80072440;         // f64 T'
constexpr uint32_t kVariantThreshold = 0x8007229C;
constexpr uint32_t kEnginePitchOffset = 0x80072268;
constexpr uint32_t kEnginePitchDivisor = 0x8007226C;
constexpr uint32_t kHighSpeedThreshold = 0x80072270;
constexpr uint32_t kHighSpeedOffset = 0x80072278;
constexpr uint32_t kHighSpeedFactor = 0x8007227C;
constexpr uint32_t kPitchFactors = 0x80114698;
}  // namespace game_sound

// a0 id, a1 x, a2 y, a3 volume factor (f32 bits), stack +0x10 group; v0 handle, 0, or -1.
void sfx_play_at(uint8_t* rdram, RegisterContext* ctx);
// a0 id; v0 handle or 0.
void sfx_play(uint8_t* rdram, RegisterContext* ctx);
// a0 id, a1 volume scale, a2 effect-send scale, a3 restart, stack +0x10 priority; v0 handle or 0.
void sfx_play_bank(uint8_t* rdram, RegisterContext* ctx);
// f12 x, f14 y, a2 group; f0 loudness 0..1.
void sfx_volume_by_distance(uint8_t* rdram, RegisterContext* ctx);
// a0 object, a1 strength (f32 bits), a2 other record or 0.
void sfx_play_random_variant(uint8_t* rdram, RegisterContext* ctx);
// a0 handle, a1 fade ticks; v0 channels.
void snd_stop_handle(uint8_t* rdram, RegisterContext* ctx);
// a0 fade ticks: every sound-effect channel, every music channel.
void snd_stop_all_flags(uint8_t* rdram, RegisterContext* ctx);
void snd_stop_all_flags_2(uint8_t* rdram, RegisterContext* ctx);
// a0 handle; v0 1 when started this audio frame, else the driver's channel count.
void snd_count_playing(uint8_t* rdram, RegisterContext* ctx);
// a0 handle; v0 1 recorded, 0 list full.
void snd_pending_add(uint8_t* rdram, RegisterContext* ctx);
void snd_pending_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record.
void looping_sfx_update(uint8_t* rdram, RegisterContext* ctx);
void audio_init(uint8_t* rdram, RegisterContext* ctx);
void audio_load_sfx_banks(uint8_t* rdram, RegisterContext* ctx);
void audio_load_music_bank(uint8_t* rdram, RegisterContext* ctx);
// a0 AudioRomTable index, a1 destination, a2 length; v0 length, 0 when above the entry's size.
void audio_rom_load(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
