/*
 * Checks the envelope, volume, loader and copy routines through their register interface. The
 * table-driven tests build a new world for each case, with its own RDRAM, context and the four
 * doubles the rate routine reads, so that no case sees another's writes. The loader tests plant a
 * wave, a loop and a book, run the routine and read the voice record back.
 */
#include "synth/voice_chain.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/synth_records.hpp"
#include "synth/voices.hpp"
#include "system/table_test_world.hpp"

namespace {

// The call runs during static initialisation; the bool exists only to hold its result, hence
// maybe_unused.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kFraction = 0x80200000;
// Invented image constants: unit volume 1, 8 samples per step, 16 fraction bits, the 2^31 bias.
constexpr double kUnit = 1.0;
constexpr double kSteps = 8.0;
constexpr double kFractionScale = 65536.0;
constexpr double kBias = 2147483648.0;

// The constants must be in RDRAM before lib_synth_envelope_rate runs, since it reads them at the
// call; the other routines under test use the world just for its memory and registers.
struct ChainWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    ChainWorld() {
        kiln::writef64(rdram, game::kRateUnit, kUnit);
        kiln::writef64(rdram, game::kRateSteps, kSteps);
        kiln::writef64(rdram, game::kRateFractionScale, kFractionScale);
        kiln::writef64(rdram, game::kUnsignedBias, kBias);
    }
};

TEST(SynthEnvelope, RateIsTheStepPer8SamplesInSixteenDotSixteen) {
    struct Case {
        const char* name;
        double current, target;
        int32_t length;
        int16_t rate;
        uint16_t fraction;
    };
    // Equal volumes with no time count as rising, because the routine tests target >= current; the
    // second case is one lower and takes the other branch.
    const Case cases[] = {
        {"no time, up", 100, 100, 0, 0x7FFF, 0xFFFF},
        {"no time, down", 100, 99, 0, -0x8000, 0},
        // 8 x 1000 / 184 = 43.478...: 43 and 0.478 x 65536 = 31343.3 -> 31343.
        {"rising from zero counts from the unit volume", 0, 1001, 184, 43, 31343},
        // -43.478...: -44 and (1 - 0.478) x 65536 = 34192.7 -> 34192, i.e. rounded toward minus infinity.
        {"falling to below the unit volume stops at it", 1001, -5, 184, -44, 34192},
        {"equal volumes", 500, 500, 368, 0, 0},
    };
    for (const Case& c : cases) {
        ChainWorld w;
        // The volumes travel in floating-point registers. The four zeros below fill a0 to a3, so
        // that the length and the fraction's address become stack words 4 and 5.
        w.ctx->f12.d = c.current;
        w.ctx->f14.d = c.target;
        const auto rate = static_cast<int16_t>(kiln::call_u32(
            w.rdram, w.ctx, game::lib_synth_envelope_rate, {0, 0, 0, 0, static_cast<uint32_t>(c.length), kFraction}));
        EXPECT_EQ(rate, c.rate) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, kFraction), c.fraction) << c.name;
    }
}

TEST(SynthEnvelope, CurrentVolumeAppliesWholeStepsOfEightSamples) {
    struct Case {
        const char* name;
        int32_t volume, samples;
        int16_t rate;
        uint16_t fraction;
        int16_t expected;
    };
    const Case cases[] = {
        {"less than one step", 100, 7, 10, 0x8000, 100},
        // Two steps: 100 + 2 x 10 + (2 x 0x8000 >> 16) = 121.
        {"two steps with half a fraction", 100, 16, 10, 0x8000, 121},
        // Ten steps down: 1000 - 440 + (341920 >> 16) = 565.
        {"falling", 1000, 80, -44, 34192, 565},
        // 32000 + 100 x 100 = 42000 wraps to 42000 - 65536.
        {"the result is cut to 16 bits", 32000, 800, 100, 0, -23536},
    };
    for (const Case& c : cases) {
        ChainWorld w;
        // The rate is passed without sign extension, -44 as 0x0000FFD4, so the routine has to
        // extend it itself.
        const auto got =
            static_cast<int16_t>(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_current_volume,
                                                {static_cast<uint32_t>(c.volume), static_cast<uint32_t>(c.samples),
                                                 static_cast<uint32_t>(static_cast<uint16_t>(c.rate)), c.fraction}));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

constexpr uint32_t kPvoice = 0x80210000;
constexpr uint32_t kLoopStateBlock = 0x80211000;
constexpr uint32_t kWave = 0x80212000;
constexpr uint32_t kLoop = 0x80212100;
constexpr uint32_t kBook = 0x80212200;
constexpr uint32_t kSampleData = 0xB0600000;

// Writes the same records for every type, so a case differs only in the type byte and the loop
// pointer. The loop record is planted even when the wave does not point to it.
void plant_wave(ChainWorld& w, uint8_t type, bool with_loop) {
    kiln::write32(w.rdram, kWave + wave::kBase, kSampleData);
    kiln::write32(w.rdram, kWave + wave::kLen, 100);
    kiln::write8(w.rdram, kWave + wave::kType, type);
    kiln::write32(w.rdram, kWave + wave::kLoop, with_loop ? kLoop : 0);
    kiln::write32(w.rdram, kWave + wave::kBook, kBook);
    kiln::write32(w.rdram, kBook + adpcm_book::kOrder, 2);
    kiln::write32(w.rdram, kBook + adpcm_book::kPredictors, 4);
    kiln::write32(w.rdram, kLoop + adpcm_loop::kStart, 32);
    kiln::write32(w.rdram, kLoop + adpcm_loop::kEnd, 160);
    kiln::write32(w.rdram, kLoop + adpcm_loop::kCount, 0xFFFFFFFF);
    // The bytes run from 1 to 32, so the last one alone shows whether the copy reached its end.
    for (uint32_t i = 0; i < 32; ++i)
        kiln::write8(w.rdram, kLoop + adpcm_loop::kState + i, static_cast<uint8_t>(i + 1));
    kiln::write32(w.rdram, kPvoice + pvoice::kLoopState, kLoopStateBlock);
    // A marker rather than zero tells a field the loader cleared from one it left alone.
    for (uint32_t f : {pvoice::kLoopStart, pvoice::kLoopEnd, pvoice::kLoopCount, pvoice::kSample, pvoice::kBookSize})
        kiln::write32(w.rdram, kPvoice + f, 0x5A5A5A5A);
}

TEST(SynthLoader, ANewWaveTableSetsTheLoaderUpByItsType) {
    struct Case {
        const char* name;
        uint8_t type;
        bool loop;
        int32_t len_after;
        uint32_t book_size, loop_start, loop_end, loop_count;
        bool state_copied;
    };
    // The book size is 16 x 2 x 4 = 128 for type 0; raw samples keep the marker because their book
    // is not read. Type 2 still gets its wave, address and sample position, which are set before
    // the type check.
    const Case cases[] = {
        // 100 bytes hold 11 whole frames: 99.
        {"ADPCM with a loop", 0, true, 99, 128, 32, 160, 0xFFFFFFFF, true},
        {"ADPCM without a loop", 0, false, 99, 128, 0, 0, 0, false},
        {"raw samples with a loop", 1, true, 100, 0x5A5A5A5A, 32, 160, 0xFFFFFFFF, false},
        {"an unknown type changes nothing more", 2, true, 100, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A, false},
    };
    for (const Case& c : cases) {
        ChainWorld w;
        plant_wave(w, c.type, c.loop);
        kiln::call(w.rdram, w.ctx, game::lib_synth_loader_param,
                   {kPvoice, static_cast<uint32_t>(kParamSetWavetable), kWave});
        const kiln::RecordView pv{w.rdram, kPvoice};
        EXPECT_EQ(pv.u32(pvoice::kWave), kWave) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kMemIn), kSampleData) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kSample), 0u) << c.name;
        EXPECT_EQ(kiln::reads32(w.rdram, kWave + wave::kLen), c.len_after) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kBookSize), c.book_size) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kLoopStart), c.loop_start) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kLoopEnd), c.loop_end) << c.name;
        EXPECT_EQ(pv.u32(pvoice::kLoopCount), c.loop_count) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, kLoopStateBlock + 31), c.state_copied ? 32 : 0) << c.name;
    }
}

TEST(SynthLoader, ResetThroughTheVoiceRestartsTheSampleAndTheLoopCount) {
    ChainWorld w;
    plant_wave(w, 0, true);
    kiln::call(w.rdram, w.ctx, game::lib_synth_loader_param,
               {kPvoice, static_cast<uint32_t>(kParamSetWavetable), kWave});
    const kiln::RecordView pv{w.rdram, kPvoice};
    // The fields are moved off their start values, so that the checks below fail if the reset
    // skips one.
    pv.set_u32(pvoice::kLoopCount, 3);
    pv.set_u32(pvoice::kSample, 500);
    pv.set_u32(pvoice::kLastSam, 7);
    pv.set_u32(pvoice::kMemIn, kSampleData + 90);
    pv.set_u32(pvoice::kDecFirst, 0);
    pv.set_u32(pvoice::kMotion, 1);
    // The reset goes in through lib_synth_voice_param. The loader itself does not write kMotion,
    // kEnvFirst or kRsFirst, so the first three checks cover the voice routine's own share.
    kiln::call(w.rdram, w.ctx, game::lib_synth_voice_param, {kPvoice, static_cast<uint32_t>(kParamReset), 0});
    EXPECT_EQ(pv.u32(pvoice::kMotion), 0u);
    EXPECT_EQ(pv.u32(pvoice::kEnvFirst), 1u);
    EXPECT_EQ(pv.u32(pvoice::kRsFirst), 1u);
    EXPECT_EQ(pv.u32(pvoice::kSample), 0u);
    EXPECT_EQ(pv.u32(pvoice::kLastSam), 0u);
    EXPECT_EQ(pv.u32(pvoice::kDecFirst), 1u);
    EXPECT_EQ(pv.u32(pvoice::kMemIn), kSampleData);
    EXPECT_EQ(pv.u32(pvoice::kLoopCount), 0xFFFFFFFFu);
}

TEST(SynthLoader, BlockMoveCopiesItsCountAndNothingForNone) {
    ChainWorld w;
    // Both addresses are odd. Seven bytes take three single copies and one group of four, and the
    // eighth byte must stay 0.
    constexpr uint32_t kFrom = 0x80220001, kTo = 0x80220101;
    kiln::testing::plant_bytes(w.rdram, kFrom, {1, 2, 3, 4, 5, 6, 7, 8});
    kiln::call(w.rdram, w.ctx, game::lib_block_move, {kFrom, kTo, 7});
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kTo, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    // The negative count gets a destination the first copy did not touch, so a write there would
    // show as non-zero.
    kiln::call(w.rdram, w.ctx, game::lib_block_move, {kFrom, kTo + 16, static_cast<uint32_t>(-4)});
    EXPECT_EQ(kiln::read8(w.rdram, kTo + 16), 0);
}

}  // namespace
