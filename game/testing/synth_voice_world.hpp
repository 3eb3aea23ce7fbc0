// Test world for one voice of the game's synthesizer: the synthesizer started with one physical voice
// bound to a client voice, a VADPCM wave of a given number of frames, and invented values for the image
// constants the voice chain reads (an equal-power pan table, the ramp and pitch constants). The wave's
// data address is planted at kSampleData in RDRAM and its fetch routine returns that address unchanged;
// a test that needs the wave to read as a cartridge sample moves `wave_base`.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "synth/voice_updates.hpp"
#include "synth/voices.hpp"

namespace game::testing {

struct SynthVoiceWorld {
    static constexpr uint32_t kGlobals = 0x80400000;
    static constexpr uint32_t kConfig = 0x80400100;
    static constexpr uint32_t kHeap = 0x80400200;
    static constexpr uint32_t kVoice = 0x80400340;
    static constexpr uint32_t kVoiceConfig = 0x80400380;
    static constexpr uint32_t kWave = 0x80400500;
    static constexpr uint32_t kBook = 0x80400600;
    static constexpr uint32_t kLoop = 0x80400680;
    static constexpr uint32_t kRegion = 0x80410000;
    static constexpr uint32_t kSampleData = 0x80500000;  // 8-aligned: no misalignment in the load
    static constexpr uint32_t kCommands = 0x80600000;
    static constexpr uint32_t kDmaNew = 0x80800000;
    static constexpr uint32_t kDmaRoutine = 0x80800100;

    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    uint32_t pv = 0;

    SynthVoiceWorld(uint32_t frames, bool unity) {
        using namespace synth;
        for (int i = 0; i < 128; ++i)
            kiln::write16(rdram, kEqPowerTable + 2 * i,
                          static_cast<uint16_t>(std::lround(32767 * std::cos(i / 127.0 * std::numbers::pi / 2))));
        kiln::writef64(rdram, kRateUnit, 1.0);
        kiln::writef64(rdram, kRateSteps, 8.0);
        kiln::writef64(rdram, kRateFractionScale, 65536.0);
        kiln::writef64(rdram, kUnsignedBias, 2147483648.0);
        kiln::writef64(rdram, kPitchLimit, 1.99996);
        kiln::writef64(rdram, kTimeDivisor, 1e6);
        kiln::writef64(rdram, kTimeOffset, 0.5);
        fakes.add(kDmaNew, "dma_new").returns(kDmaRoutine);
        fakes.add(kDmaRoutine, "dma").does([](uint8_t*, RegisterContext* c) { c->r2 = c->r4; });
        kiln::write32(rdram, kBook + adpcm_book::kOrder, 2);
        kiln::write32(rdram, kBook + adpcm_book::kPredictors, 4);
        kiln::write32(rdram, kWave + wave::kBase, kSampleData);
        kiln::write32(rdram, kWave + wave::kLen, 9 * frames);
        kiln::write32(rdram, kWave + wave::kBook, kBook);
        kiln::call(rdram, ctx, lib_audio_heap_init, {kHeap, kRegion, 0x4000});
        kiln::write32(rdram, kConfig + config::kMaxPvoices, 1);
        kiln::write32(rdram, kConfig + config::kMaxUpdates, 8);
        kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kConfig + config::kHeap, kHeap);
        kiln::write32(rdram, kConfig + config::kOutputRate, 22050);
        kiln::call(rdram, ctx, lib_synth_init, {kGlobals, kConfig});
        kiln::write16(rdram, kVoiceConfig + voice_config::kPriority, 5);
        kiln::write8(rdram, kVoiceConfig + voice_config::kUnityPitch, unity ? 1 : 0);
        kiln::call(rdram, ctx, lib_synth_alloc_voice, {kVoice, kVoiceConfig});
        pv = kiln::read32(rdram, kVoice + voice::kPvoice);
    }
    // A loop record on the wave, before the voice starts it.
    void loop(uint32_t start, uint32_t end, int32_t count) {
        using namespace synth;
        kiln::write32(rdram, kLoop + adpcm_loop::kStart, start);
        kiln::write32(rdram, kLoop + adpcm_loop::kEnd, end);
        kiln::write32(rdram, kLoop + adpcm_loop::kCount, static_cast<uint32_t>(count));
        kiln::write32(rdram, kWave + wave::kLoop, kLoop);
    }
    // Where the wave's data lies: a cartridge address makes it read as one of the game's samples.
    void wave_base(uint32_t address) { kiln::write32(rdram, kWave + synth::wave::kBase, address); }
    // The synthesizer's time, in samples, that the next updates are stamped with.
    void at(int32_t samples) {
        kiln::write32(rdram, kGlobals + synth::driver::kParamSamples, static_cast<uint32_t>(samples));
    }
    void start() {
        kiln::call(rdram, ctx, lib_synth_set_pitch, {kVoice, std::bit_cast<uint32_t>(1.0f)});
        kiln::call(rdram, ctx, lib_synth_set_volume, {kVoice, 0x7FFF, 0});
        kiln::call(rdram, ctx, lib_synth_start_voice, {kVoice, kWave});
    }
    // One block of the voice from sample time t: the command words it wrote.
    std::vector<uint32_t> pull(int32_t t) {
        const uint32_t end =
            kiln::call_u32(rdram, ctx, lib_synth_envmix_pull, {pv, static_cast<uint32_t>(t), kCommands});
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
    uint32_t field(uint32_t off) const { return kiln::read32(rdram, pv + off); }
    // Entry i of the planted equal-power table.
    int32_t eq(int32_t i) const { return kiln::reads16(rdram, synth::kEqPowerTable + 2 * i); }
};

}  // namespace game::testing
