// Test world for the sound driver: the game's table loaded (command handlers are reached through it),
// invented image constants, and a driver state built as the driver's start-up builds it, without the
// audio manager thread: a synthesizer with one physical voice per voice channel, the channel and voice
// arrays and the message queue from the driver heap. Streams, effect sets and banks are planted by the
// tests; voice updates are read back from the physical voices' queues.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "sound/channels.hpp"
#include "sound/commands.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "sound/manager.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_constants.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/voices.hpp"
#include "testing/game_world.hpp"

namespace game::testing {

struct SoundWorld : GameWorld {
    static constexpr uint32_t kSynthConfig = 0x80300000;
    static constexpr uint32_t kVoiceConfig = 0x80300080;
    static constexpr uint32_t kDmaNew = 0x80300100;
    static constexpr uint32_t kHeapRegion = 0x80310000;
    static constexpr uint32_t kData = 0x80400000;  // where tests plant streams and records

    explicit SoundWorld(int32_t voices = 4, uint32_t tv_type = 1) {
        using namespace sound;
        plant_sound_constants(rdram);
        fake(kDmaNew, "dma_new");
        kiln::write32(rdram, kTvType, tv_type);
        const uint32_t ticks = tv_type != 0 ? 60 : 50;
        kiln::write32(rdram, kTicksPerSecond, ticks);
        kiln::write32(rdram, kMicrosPerTick, 1000000 / ticks);
        const int32_t n = voices + 4;
        kiln::write32(rdram, kChannelCount, static_cast<uint32_t>(n));
        call(snd_heap_init, {kHeapRegion, 0x80000});
        kiln::write32(rdram, kVoices, call(snd_alloc, {kVoiceSize * static_cast<uint32_t>(voices)}));
        kiln::write32(rdram, kChannels, call(snd_alloc, {ch::kSize * static_cast<uint32_t>(n)}));
        call(snd_queue_init, {64});
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxPvoices, static_cast<uint32_t>(voices));
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxUpdates, 1024);
        kiln::write32(rdram, kSynthConfig + synth::config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kSynthConfig + synth::config::kHeap, audio_manager::kHeap);
        kiln::write32(rdram, kSynthConfig + synth::config::kOutputRate, 22050);
        call(lib_synth_init, {audio_manager::kSynthGlobals, kSynthConfig});
        kiln::write16(rdram, kSfxVolume, 0x7FFF);
        kiln::write16(rdram, kMusicVolume, 0x7FFF);
        kiln::write32(rdram, kNextHandle, 1);
        kiln::write32(rdram, kRandomSeed, 0x12345678);
        kiln::write16(rdram, kVoiceConfig, 10);
        for (int32_t j = 0; j < n; ++j) {
            call(snd_channel_reset, {channel(j)});
            if (j >= 4) call(lib_synth_alloc_voice, {voice(j - 4), kVoiceConfig});
        }
    }

    uint32_t channel(int32_t i) const { return sound::channel_at(rdram, i); }
    uint32_t voice(int32_t j) const { return sound::voice_at(rdram, j); }
    kiln::RecordView view(int32_t i) const { return {rdram.get(), channel(i)}; }

    // The (type, value) of each update queued on voice j since the last call; the queue is emptied.
    std::vector<std::pair<int16_t, uint32_t>> updates(int32_t j) {
        using namespace synth;
        std::vector<std::pair<int16_t, uint32_t>> out;
        const uint32_t pv = kiln::read32(rdram, voice(j) + voice::kPvoice);
        for (uint32_t u = kiln::read32(rdram, pv + pvoice::kCtrlList); u != 0;
             u = kiln::read32(rdram, u + update::kNext))
            out.emplace_back(kiln::reads16(rdram, u + update::kType), kiln::read32(rdram, u + update::kValue));
        kiln::write32(rdram, pv + pvoice::kCtrlList, 0);
        kiln::write32(rdram, pv + pvoice::kCtrlTail, 0);
        return out;
    }

    uint32_t tick() { return call(snd_player_tick, {sound::kPlayer}); }

    // Plants bytes at a fresh address of the data area and returns it.
    uint32_t plant(std::initializer_list<uint8_t> bytes) {
        const uint32_t at = next_data_;
        kiln::testing::plant_bytes(rdram, at, bytes);
        next_data_ = (next_data_ + static_cast<uint32_t>(bytes.size()) + 15) & ~15u;
        return at;
    }
    uint32_t plant_words(std::initializer_list<uint32_t> words) {
        const uint32_t at = next_data_;
        kiln::testing::plant_words(rdram, at, words);
        next_data_ = (next_data_ + 4 * static_cast<uint32_t>(words.size()) + 15) & ~15u;
        return at;
    }

private:
    uint32_t next_data_ = kData;
};

}  // namespace game::testing
