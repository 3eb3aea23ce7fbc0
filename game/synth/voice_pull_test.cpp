#include "synth/voice_pull.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_updates.hpp"
#include "synth/voices.hpp"

namespace {

using namespace game::synth;

constexpr uint32_t kGlobals = 0x80400000;
constexpr uint32_t kConfig = 0x80400100;
constexpr uint32_t kHeap = 0x80400200;
constexpr uint32_t kVoice = 0x80400340;
constexpr uint32_t kVoiceConfig = 0x80400380;
constexpr uint32_t kWave = 0x80400500;
constexpr uint32_t kBook = 0x80400600;
constexpr uint32_t kLoop = 0x80400680;
constexpr uint32_t kRegion = 0x80410000;
constexpr uint32_t kSampleData = 0x80500000;  // 8-aligned: no misalignment in the load
constexpr uint32_t kCommands = 0x80600000;
constexpr uint32_t kDmaNew = 0x80800000;
constexpr uint32_t kDmaRoutine = 0x80800100;

// One synthesizer with one physical voice bound to kVoice, a VADPCM wave of `frames` frames, and the
// invented image constants of the render test.
struct PullWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    uint32_t pv = 0;

    PullWorld(uint32_t frames, bool unity) {
        for (int i = 0; i < 128; ++i)
            kiln::write16(rdram, kEqPowerTable + 2 * i,
                          static_cast<uint16_t>(std::lround(32767 * std::cos(i / 127.0 * std::numbers::pi / 2))));
        kiln::writef64(rdram, game::kRateUnit, 1.0);
        kiln::writef64(rdram, game::kRateSteps, 8.0);
        kiln::writef64(rdram, game::kRateFractionScale, 65536.0);
        kiln::writef64(rdram, game::kUnsignedBias, 2147483648.0);
        kiln::writef64(rdram, game::kPitchLimit, 1.99996);
        kiln::writef64(rdram, game::kTimeDivisor, 1e6);
        kiln::writef64(rdram, game::kTimeOffset, 0.5);
        fakes.add(kDmaNew, "dma_new").returns(kDmaRoutine);
        fakes.add(kDmaRoutine, "dma").does([](uint8_t*, RegisterContext* c) { c->r2 = c->r4; });
        kiln::write32(rdram, kBook + adpcm_book::kOrder, 2);
        kiln::write32(rdram, kBook + adpcm_book::kPredictors, 4);
        kiln::write32(rdram, kWave + wave::kBase, kSampleData);
        kiln::write32(rdram, kWave + wave::kLen, 9 * frames);
        kiln::write32(rdram, kWave + wave::kBook, kBook);
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x4000});
        kiln::write32(rdram, kConfig + config::kMaxPvoices, 1);
        kiln::write32(rdram, kConfig + config::kMaxUpdates, 8);
        kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kConfig + config::kHeap, kHeap);
        kiln::write32(rdram, kConfig + config::kOutputRate, 22050);
        kiln::call(rdram, ctx, game::lib_synth_init, {kGlobals, kConfig});
        kiln::write16(rdram, kVoiceConfig + voice_config::kPriority, 5);
        kiln::write8(rdram, kVoiceConfig + voice_config::kUnityPitch, unity ? 1 : 0);
        kiln::call(rdram, ctx, game::lib_synth_alloc_voice, {kVoice, kVoiceConfig});
        pv = kiln::read32(rdram, kVoice + voice::kPvoice);
    }
    // A loop record on the wave, before the voice starts it.
    void loop(uint32_t start, uint32_t end, int32_t count) {
        kiln::write32(rdram, kLoop + adpcm_loop::kStart, start);
        kiln::write32(rdram, kLoop + adpcm_loop::kEnd, end);
        kiln::write32(rdram, kLoop + adpcm_loop::kCount, static_cast<uint32_t>(count));
        kiln::write32(rdram, kWave + wave::kLoop, kLoop);
    }
    void at(int32_t samples) { kiln::write32(rdram, kGlobals + driver::kParamSamples, static_cast<uint32_t>(samples)); }
    void start() {
        kiln::call(rdram, ctx, game::lib_synth_set_pitch, {kVoice, std::bit_cast<uint32_t>(1.0f)});
        kiln::call(rdram, ctx, game::lib_synth_set_volume, {kVoice, 0x7FFF, 0});
        kiln::call(rdram, ctx, game::lib_synth_start_voice, {kVoice, kWave});
    }
    std::vector<uint32_t> pull(int32_t t) {
        const uint32_t end =
            kiln::call_u32(rdram, ctx, game::lib_synth_envmix_pull, {pv, static_cast<uint32_t>(t), kCommands});
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
    uint32_t field(uint32_t off) const { return kiln::read32(rdram, pv + off); }
};

std::vector<uint32_t> opcodes(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> ops;
    for (size_t i = 0; i < words.size(); i += 2) ops.push_back(words[i] >> 24);
    return ops;
}

TEST(SynthVoicePull, APlayingVoiceBlockFetchesDecodesResamplesAndMixes) {
    PullWorld w(100, false);
    w.start();
    const auto words = w.pull(0);
    ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x05, 0x09, 0x09, 0x09, 0x03}));
    EXPECT_EQ(words[0], 0x0B000000u | 128);  // 16 x order 2 x 4 predictors
    EXPECT_EQ(words[1], (kBook + 8) & 0x1FFFFFFF);
    // 184 samples at pitch 1: 12 frames, 108 bytes, loaded as 112 to offset 0.
    EXPECT_EQ(words[2], 0x04000000u | (112u << 12));
    EXPECT_EQ(words[3], kSampleData);
    // Decode with init, whole frames (192 samples, 384 bytes), from alignment 0 to offset 368.
    EXPECT_EQ(words[5], 0x10000000u | (384u << 16) | 368u);
    // Resample with init at pitch 0x8000 from the decoded samples after their 32 history bytes (400).
    EXPECT_EQ(words[7], 0x40000000u | (0x8000u << 14) | (400u << 2));
    EXPECT_EQ(words[14] >> 16, 0x0301u) << "first envelope-mixer command starts the ramp";
    // The next block continues: no volume commands, no init bits.
    const auto next = w.pull(184);
    EXPECT_EQ(opcodes(next), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x05, 0x03}));
    EXPECT_EQ(next[8], 0x03000000u);
}

TEST(SynthVoicePull, AtUnityPitchTheDecodedSamplesAreMovedAndTheResamplerIsLeftAlone) {
    PullWorld w(100, true);
    w.start();
    kiln::writef32(w.rdram, w.pv + pvoice::kRsDelta, 0.25f);
    const auto words = w.pull(0);
    ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x0A, 0x09, 0x09, 0x09, 0x03}));
    EXPECT_EQ(words[6], 0x0A000000u | 400u);
    EXPECT_EQ(words[7], 368u) << "to output offset 0, 368 bytes";
    EXPECT_EQ(kiln::readf32(w.rdram, w.pv + pvoice::kRsDelta), 0.25f);
}

TEST(SynthVoicePull, UpdatesWaitForTheBlockTheirRoundedTimeFallsIn) {
    PullWorld w(100, false);
    w.start();
    w.pull(0);
    // 300 samples after the block at 184 rounds to 368 (> 184): it waits; from the block at 368 it is
    // 116 away, which rounds to 184 and fits.
    w.at(184 + 300);
    kiln::call(w.rdram, w.ctx, game::lib_synth_set_pan, {kVoice, 10});
    w.pull(184);
    EXPECT_NE(w.field(pvoice::kCtrlList), 0u);
    EXPECT_NE(kiln::read16(w.rdram, w.pv + pvoice::kPan), 10u);
    w.pull(368);
    EXPECT_EQ(w.field(pvoice::kCtrlList), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, w.pv + pvoice::kPan), 10u);
}

TEST(SynthVoicePull, PastTheEndOfTheSampleTheBlockIsFilledWithSilence) {
    // Two frames (32 samples) of sample: the first block decodes them and clears the rest.
    PullWorld w(2, false);
    w.start();
    const auto words = w.pull(0);
    ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x02, 0x05, 0x09, 0x09, 0x09, 0x03}));
    // 12 frames asked, 10 past the end: 160 samples of silence after the 32 decoded ones.
    EXPECT_EQ(words[7], 2u * 160u);
    EXPECT_EQ(w.field(pvoice::kLastSam), 0u);
}

TEST(SynthVoicePull, ABlockPassingTheLoopEndDecodesEachPassFromTheLoopStartAndJoinsThem) {
    // Loop 20-100 in a sample of 100 frames, 184 samples at pitch 1 from sample 0: 100 samples up to the
    // loop end, then the loop's 80, then 4 more. Each pass after the first decodes from the frame that holds
    // the loop start (18 bytes in, 2 past an 8-byte boundary), with the loop state, and is moved onto the
    // end of the previous pass.
    struct Case {
        const char* name;
        int32_t count;
        int32_t count_after;
    };
    const Case cases[] = {{"for ever", -1, -1}, {"five times", 5, 3}, {"once", 1, 0}};
    for (const Case& c : cases) {
        PullWorld w(100, false);
        w.loop(20, 100, c.count);
        w.start();
        const auto words = w.pull(0);
        ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x04, 0x0F, 0x01, 0x0A, 0x0F, 0x01, 0x0A,
                                                         0x05, 0x09, 0x09, 0x09, 0x03}))
            << c.name;
        // Up to the loop end: 7 frames (63 bytes, loaded as 64) for 100 samples, to 368.
        EXPECT_EQ(words[2], 0x04000000u | (64u << 12)) << c.name;
        EXPECT_EQ(words[5], 0x10000000u | (100u << 17) | 368u) << c.name;
        // Second pass: 68 samples after the 4 before the loop start in its frame, 5 frames (45 bytes + 2 of
        // alignment, loaded as 48 from the 8-byte boundary), decoded with the loop flag to 672.
        EXPECT_EQ(words[6], 0x04000000u | (48u << 12)) << c.name;
        EXPECT_EQ(words[7], kSampleData + 16) << c.name;
        EXPECT_EQ(words[9], w.field(pvoice::kLoopState) & 0x1FFFFFFF) << c.name;
        EXPECT_EQ(words[11], 0x20000000u | (68u << 17) | (2u << 12) | 672u) << c.name;
        EXPECT_EQ(words[12], 0x0A000000u | (672u + 8u)) << c.name;
        EXPECT_EQ(words[13], (600u << 16) | 160u) << c.name;
        // Third pass: the 4 samples left lie in the frame already decoded: no fetch, no samples.
        EXPECT_EQ(words[17], 0x20000000u | 800u) << c.name;
        EXPECT_EQ(words[18], 0x0A000000u | (800u + 8u)) << c.name;
        EXPECT_EQ(words[19], (760u << 16) | 8u) << c.name;
        // The resampler reads from just after the first pass's history.
        EXPECT_EQ(words[21] & 0x3FFC, 400u << 2) << c.name;
        EXPECT_EQ(w.field(pvoice::kSample), 24u) << c.name;
        EXPECT_EQ(w.field(pvoice::kLastSam), 8u) << c.name;
        EXPECT_EQ(w.field(pvoice::kMemIn), kSampleData + 18) << c.name;
        EXPECT_EQ(static_cast<int32_t>(w.field(pvoice::kLoopCount)), c.count_after) << c.name;
    }
}

TEST(SynthVoicePull, AStartWithParametersSetsTheVoiceWithoutAPullAndRampsOnlyWithAnAttack) {
    struct Case {
        const char* name;
        int32_t attack;
        uint32_t seg_end;
        bool ramps;
    };
    const Case cases[] = {{"no attack", 0, 0, false}, {"attack of 300 samples", 300, 368, true}};
    for (const Case& c : cases) {
        PullWorld w(100, false);
        const uint32_t u = kiln::call_u32(w.rdram, w.ctx, game::lib_synth_update_alloc);
        ASSERT_NE(u, 0u);
        kiln::write32(w.rdram, u + update::kTime, 0);
        kiln::write16(w.rdram, u + update::kType, kParamStartVoiceParams);
        kiln::write16(w.rdram, u + update::kUnity, 0);
        kiln::writef32(w.rdram, u + update::kValue, 0.75f);
        kiln::write16(w.rdram, u + update::kValue2, 0x6000);  // volume 0x6000^2 >> 15 = 0x4800
        kiln::write8(w.rdram, u + update::kValue2 + 2, 32);   // pan
        kiln::write8(w.rdram, u + update::kValue2 + 3, 100);  // effect amount
        kiln::write32(w.rdram, u + update::kAttack, static_cast<uint32_t>(c.attack));
        kiln::write32(w.rdram, u + update::kStartWave, kWave);
        kiln::call(w.rdram, w.ctx, game::lib_synth_voice_param, {w.pv, static_cast<uint32_t>(kParamAddUpdate), u});

        const auto words = w.pull(0);
        ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x0B, 0x04, 0x01, 0x05, 0x09, 0x09, 0x09, 0x03})) << c.name;
        auto eq = [&](int i) { return static_cast<int32_t>(kiln::reads16(w.rdram, kEqPowerTable + 2 * i)); };
        const int32_t left = 0x4800 * eq(32) >> 15;
        const int32_t right = 0x4800 * eq(127 - 32) >> 15;
        EXPECT_EQ(kiln::read16(w.rdram, w.pv + pvoice::kVolume), 0x4800u) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, w.pv + pvoice::kPan), 32u) << c.name;
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kDryAmt), eq(100)) << c.name;
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kWetAmt), eq(27)) << c.name;
        EXPECT_EQ(w.field(pvoice::kSegEnd), c.seg_end) << c.name;
        EXPECT_EQ(kiln::readf32(w.rdram, w.pv + pvoice::kPitchRatio), 0.75f) << c.name;
        // The block's current volumes: from silence (1) with an attack, at the targets without.
        const int32_t cur_l = c.ramps ? 1 : left;
        const int32_t cur_r = c.ramps ? 1 : right;
        EXPECT_EQ(words[8], 0x09000000u | static_cast<uint32_t>(left)) << c.name;
        EXPECT_EQ(words[10], 0x09060000u | static_cast<uint32_t>(cur_l)) << c.name;
        EXPECT_EQ(words[12], 0x09040000u | static_cast<uint32_t>(right)) << c.name;
        EXPECT_EQ(words[14], 0x03010000u | static_cast<uint32_t>(cur_r)) << c.name;
        // The whole block comes from the final pull: 184 samples at 0.75 ask for 138.
        EXPECT_EQ(words[7] >> 14 & 0xFFFF, 0x6000u) << c.name;
    }
}

}  // namespace
