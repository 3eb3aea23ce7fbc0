#include "synth/voice_pull.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "system/host_hooks.hpp"
#include "system/table_test_world.hpp"
#include "testing/game_world.hpp"
#include "testing/synth_voice_world.hpp"

namespace {

[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;
using PullWorld = game::testing::SynthVoiceWorld;

constexpr uint32_t kVoice = PullWorld::kVoice;
constexpr uint32_t kWave = PullWorld::kWave;
constexpr uint32_t kSampleData = PullWorld::kSampleData;
constexpr uint32_t kBook = PullWorld::kBook;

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

TEST(SynthVoicePull, AnEffectAmountUpdateLetsTheHostRewriteItsValueBeforeTheGainsAreSet) {
    struct Case {
        const char* name;
        bool hooked;
        int32_t amount;  // the value the gains come from
    };
    // The host's stand-in raises the queued 60 to 100; an empty slot leaves it.
    const Case cases[] = {{"hook filled", true, 100}, {"slot empty", false, 60}};
    for (const Case& c : cases) {
        PullWorld w(100, false);
        constexpr uint32_t kHookAddress = 0x80810000;
        uint32_t seen_s0 = 0;
        auto& reverb = w.fakes.add(kHookAddress, "sfx_reverb").does([&](uint8_t* rdram, RegisterContext* ctx) {
            seen_s0 = static_cast<uint32_t>(ctx->r16);
            kiln::write32(rdram, static_cast<uint32_t>(ctx->r4) + update::kValue, 100);
        });
        game::testing::ScopedHostHook slot(game::HostHook::SfxReverb, c.hooked ? reverb.function() : nullptr);
        kiln::call(w.rdram, w.ctx, game::lib_synth_set_fx_mix, {kVoice, 60});
        const uint32_t queued = w.field(pvoice::kCtrlList);
        ASSERT_NE(queued, 0u) << c.name;
        constexpr gpr kCallersS0 = 0x1234;
        w.ctx->r16 = kCallersS0;
        w.pull(0);
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kDryAmt), w.eq(c.amount)) << c.name;
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kWetAmt), w.eq(127 - c.amount)) << c.name;
        EXPECT_EQ(w.ctx->r16, kCallersS0) << c.name << ": the caller's s0 comes back";
        if (c.hooked) {
            const auto calls = reverb.calls();
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0].args[0], queued) << c.name << ": a0 is the update";
            EXPECT_EQ(seen_s0, w.pv) << c.name << ": s0 is the voice";
        }
    }
}

}  // namespace
