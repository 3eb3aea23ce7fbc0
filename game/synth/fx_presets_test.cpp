/*
 * Runs the real start-up and preset routines against a small invented game image and checks the
 * RDRAM they leave behind. PresetWorld plants the tables, prepares a dirty heap and starts the
 * synthesizer, so each test begins with the start table applied. The tests then read the unit
 * through the driver's globals or switch presets with select. The library's parameter store is a
 * fake, which lets a test count its calls and inspect the arguments.
 */
#include "synth/fx_presets.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "system/table_test_world.hpp"

namespace {

// Initialised for its side effect before the tests run; nothing reads the value, hence the
// attribute.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kGlobals = 0x80200000;
constexpr uint32_t kConfig = 0x80200100;
constexpr uint32_t kHeap = 0x80200200;
// A multiple of 16, so the heap loses nothing to alignment and the block offsets can be checked
// exactly.
constexpr uint32_t kRegion = 0x80210000;
constexpr uint32_t kDmaNew = 0x80300000;
constexpr int32_t kRate = 22050;
// Invented preset tables of the image: A one plain section, B two sections sharing chorus and low-pass,
// C the longest line; the start table has one section with a feedback gain.
constexpr uint32_t kPresetA = 0x80127000;
// The tables lie 0x100 bytes apart; this one, the longest, takes 18 words or 72 bytes, so none
// overlaps the next.
constexpr uint32_t kPresetB = 0x80127100;
constexpr uint32_t kPresetC = 0x80127200;
constexpr double kDepthDivisor = 1000.0;  // invented: depth in thousandths of the tap distance

// Member order matters: param_store is a reference obtained from fakes, so fakes has to be
// constructed first. The constructor leaves a started synthesizer, and the accessors read memory
// afresh on each call, so they follow a switch.
struct PresetWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    kiln::testing::FakeFunction& param_store = fakes.add(game::kLibAudioParamStore, "lib_audio_param_store");

    explicit PresetWorld(std::vector<uint32_t> list = {kPresetA, kPresetB, kPresetC}) {
        fakes.add(kDmaNew, "dma_new").returns(0x80300200);
        // After the count and length, each section's words are input tap, output tap, feedback,
        // feedforward, gain, chorus rate, chorus depth and cutoff. This section has zero rate and
        // cutoff, so it uses neither the resampler nor the low-pass.
        kiln::testing::plant_words(rdram, kPresetA, {1, 400, 8, 200, 0x1000, 0x2000, 0x3000, 0, 0, 0});
        kiln::testing::plant_words(rdram, kPresetB,
                                   {2, 1000,                                  //
                                    0, 480, 0, 0, 0x4000, 1000, 500, 0x2000,  //
                                    16, 800, 0, 0, 0x5000, 2000, 250, 0x1000});
        kiln::testing::plant_words(rdram, kPresetC, {1, 3000, 0, 2400, 0x6000, 0, 0x7000, 0, 0, 0});
        kiln::testing::plant_words(rdram, game::kFxStartTable, {1, 1200, 0, 600, 0x3000, 0, 0x7FFF, 0, 0, 0});
        // The count is taken before the terminator is appended: three presets give a count of 3
        // and four planted words.
        kiln::write32(rdram, game::kFxPresetCount, static_cast<uint32_t>(list.size()));
        list.push_back(0);
        kiln::testing::plant_words(rdram, game::kFxPresetList, list);
        kiln::writef64(rdram, game::kFxPresetDepthDivisor, kDepthDivisor);
        // The heap record lies outside the region, so filling the region with a pattern afterwards
        // does not damage its base or cursor.
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x10000});
        // Dirty heap memory, to see the delay line cleared.
        for (uint32_t a = kRegion; a < kRegion + 0x10000; a += 4) kiln::write32(rdram, a, 0xEEEEEEEE);
        // The configuration, the heap and the preset list must all be ready before snd_synth_init,
        // which allocates and applies the start table in the same call.
        kiln::write32(rdram, kConfig + config::kMaxPvoices, 1);
        kiln::write32(rdram, kConfig + config::kMaxUpdates, 2);
        kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kConfig + config::kHeap, kHeap);
        kiln::write32(rdram, kConfig + config::kOutputRate, kRate);
        kiln::call(rdram, ctx, game::snd_synth_init, {kGlobals, kConfig});
    }
    uint32_t aux() const { return kiln::read32(rdram, kGlobals + driver::kAuxBus); }
    uint32_t unit() const { return kiln::read32(rdram, aux() + bus::kFxSlots); }
    uint32_t unit_u32(uint32_t off) const { return kiln::read32(rdram, unit() + off); }
    // Goes through the section address stored in the unit rather than the block word, so it also
    // checks that snd_fx_apply_preset linked the two.
    kiln::RecordView section(uint32_t k) const {
        return {rdram.get(), unit_u32(fx_unit::kSections) + fx_section::kSize * k};
    }
    // Returns v0 of the routine: 0 for a switch, 1 for a refusal.
    uint32_t select(int32_t n) {
        return kiln::call_u32(rdram, ctx, game::snd_fx_select_preset, {static_cast<uint32_t>(n)});
    }
};

TEST(SndFxPresets, StartUpForcesTheStartTableAndSizesTheUnitForTheLargestPreset) {
    PresetWorld w;
    EXPECT_EQ(kiln::read8(w.rdram, kConfig + config::kFxType), 6u);
    EXPECT_EQ(kiln::read32(w.rdram, kConfig + config::kFxParams), game::kFxStartTable);
    EXPECT_EQ(kiln::read32(w.rdram, game::kSndSynthGlobals), kGlobals);
    EXPECT_EQ(kiln::read32(w.rdram, kDriverPtr), kGlobals);
    const uint32_t main_bus = kiln::read32(w.rdram, kGlobals + driver::kMainBus);
    EXPECT_EQ(kiln::read32(w.rdram, main_bus + bus::kMainHandler), game::kLibSynthFxPull);
    EXPECT_EQ(kiln::read32(w.rdram, w.aux() + bus::kFx), w.unit()) << "the bus's effect is the slot-0 unit";
    EXPECT_EQ(w.unit_u32(fx_unit::kParamRoutine), game::kLibFxParamHandler);
    // Blocks in order after the unit (44 -> 48): 2 sections (80), 3000 samples (6000), resampler (52 -> 64),
    // its state (32), low-pass (48), its state (8 -> 16).
    const uint32_t sections = kiln::read32(w.rdram, game::kFxSectionsBlock);
    // Exact offsets work because the heap only moves its cursor forward, so they prove both the
    // sizes and the allocation order. The two sections come from preset B and the 3000 samples
    // from preset C.
    EXPECT_EQ(sections, w.unit() + 48);
    EXPECT_EQ(kiln::read32(w.rdram, game::kFxDelayLineBlock), sections + 80);
    EXPECT_EQ(kiln::read32(w.rdram, game::kFxResamplerBlock), sections + 80 + 6000);
    EXPECT_EQ(kiln::read32(w.rdram, game::kFxResamplerStateBlock), sections + 80 + 6064);
    EXPECT_EQ(kiln::read32(w.rdram, game::kFxLowPassBlock), sections + 80 + 6096);
    EXPECT_EQ(kiln::read32(w.rdram, game::kFxLowPassStateBlock), sections + 80 + 6144);
    // The start table is what plays first.
    EXPECT_EQ(kiln::read8(w.rdram, w.unit() + fx_unit::kSectionCount), 1u);
    EXPECT_EQ(w.unit_u32(fx_unit::kLength), 1200u);
    EXPECT_EQ(w.section(0).u32(fx_section::kOutputTap), 600u);
    EXPECT_EQ(w.section(0).u16(fx_section::kFbCoef), 0x3000u);
    EXPECT_EQ(w.section(0).u16(fx_section::kGain), 0x7FFFu);
    // The start table has a chorus rate of 0, so its section has no resampler.
    EXPECT_EQ(w.section(0).u32(fx_section::kResampler), 0u);
    // A later start-up builds nothing more.
    const uint32_t unit = w.unit();
    // A different globals address is passed on purpose: had the early return not been taken, the
    // driver pointer would now hold 0x80280000.
    kiln::call(w.rdram, w.ctx, game::snd_synth_init, {0x80280000, kConfig});
    EXPECT_EQ(w.unit(), unit);
    EXPECT_EQ(kiln::read32(w.rdram, kDriverPtr), kGlobals);
}

TEST(SndFxPresets, ListMaximaCoverEveryEntryAndAreZeroForAnEmptyList) {
    struct Case {
        const char* name;
        std::vector<uint32_t> list;
        uint32_t sections, length;
    };
    // The second case puts the longest line first, so a scan that kept the last entry's value
    // would report 400 instead of 3000.
    const Case cases[] = {
        {"three presets", {kPresetA, kPresetB, kPresetC}, 2, 3000},
        {"largest first", {kPresetC, kPresetA}, 1, 3000},
        {"empty list", {}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh world because the list is planted in the constructor.
        PresetWorld w(c.list);
        EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::snd_fx_max_sections), c.sections) << c.name;
        EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::snd_fx_max_length), c.length) << c.name;
    }
}

TEST(SndFxPresets, ASwitchRewritesTheSectionsClearsTheNewLengthAndSetsTheSource) {
    PresetWorld w;
    const uint32_t base = w.unit_u32(fx_unit::kBase);
    // Fills the full capacity of 3000 samples, so both the cleared part and the untouched rest can
    // be told apart from what start-up left.
    for (uint32_t i = 0; i < 3000; ++i) kiln::write16(w.rdram, base + 2 * i, 0x1234);
    // Moves the write position away from the base; otherwise the later check could pass without
    // the switch resetting it.
    kiln::write32(w.rdram, w.unit() + fx_unit::kWritePos, base + 400);

    ASSERT_EQ(w.select(1), 0u);
    EXPECT_EQ(w.unit_u32(fx_unit::kLength), 1000u);
    EXPECT_EQ(w.unit_u32(fx_unit::kWritePos), base);
    EXPECT_EQ(kiln::read16(w.rdram, base), 0u);
    // Sample 999 is the last of the new length of 1000 and sample 1000 the first beyond it, so the
    // two checks pin the clearing loop's end.
    EXPECT_EQ(kiln::read16(w.rdram, base + 2 * 999), 0u) << "the whole new length is silent";
    EXPECT_EQ(kiln::read16(w.rdram, base + 2 * 1000), 0x1234u) << "past the new length nothing is touched";
    // Start-up applies its table without going through select, so the one recorded call belongs to
    // this switch.
    ASSERT_EQ(w.param_store.call_count(), 1u);
    EXPECT_EQ(w.param_store.calls()[0].args[0], w.unit());
    EXPECT_EQ(w.param_store.calls()[0].args[1], 1u);
    EXPECT_EQ(w.param_store.calls()[0].args[2], w.aux());

    // Both chorus sections share the one resampler, both filters the one low-pass record.
    const uint32_t resampler = kiln::read32(w.rdram, game::kFxResamplerBlock);
    const uint32_t lowpass = kiln::read32(w.rdram, game::kFxLowPassBlock);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(w.section(k).u32(fx_section::kResampler), resampler) << k;
        EXPECT_EQ(w.section(k).u32(fx_section::kLowpass), lowpass) << k;
        EXPECT_EQ(w.section(k).u32(fx_section::kChorusDrift), 0u) << k;
        EXPECT_EQ(w.section(k).f32(fx_section::kChorusPhase), 1.0f) << k;
    }
    // The shared resampler must point to its own state block and be marked as first, so the new
    // chorus starts afresh.
    EXPECT_EQ(kiln::read32(w.rdram, resampler + fx_resampler::kState),
              kiln::read32(w.rdram, game::kFxResamplerStateBlock));
    EXPECT_EQ(kiln::read32(w.rdram, resampler + fx_resampler::kFirst), 1u);
    EXPECT_EQ(kiln::read32(w.rdram, lowpass + fx_lowpass::kState), kiln::read32(w.rdram, game::kFxLowPassStateBlock));
    // The second section's filter set-up is the one left: cutoff 0x1000, gain 0x4000 - 0x800.
    EXPECT_EQ(kiln::read16(w.rdram, lowpass + fx_lowpass::kCutoff), 0x1000u);
    EXPECT_EQ(kiln::read16(w.rdram, lowpass + fx_lowpass::kGain), 0x3800u);
    // Rate 1000 and 2000 thousandths a second over 22050 Hz, doubled; depth 500 and 250 thousandths of the
    // distances 480 and 784.
    EXPECT_FLOAT_EQ(w.section(0).f32(fx_section::kChorusRate), 2.0f / 22050.0f);
    EXPECT_FLOAT_EQ(w.section(1).f32(fx_section::kChorusRate), 4.0f / 22050.0f);
    // The distance is output tap minus input tap: 500 / 1000 * 480 is 240, and 250 / 1000 * (800 -
    // 16) is 196. The section's nonzero input tap shows that the distance, not the output tap
    // alone, is scaled.
    EXPECT_FLOAT_EQ(w.section(0).f32(fx_section::kChorusDepth), 240.0f);
    EXPECT_FLOAT_EQ(w.section(1).f32(fx_section::kChorusDepth), 196.0f);
}

TEST(SndFxPresets, ANumberAtTheCountIsRefusedAndFewerSectionsLeaveTheRestAsTheyWere) {
    PresetWorld w;
    ASSERT_EQ(w.select(1), 0u);
    // Preset B gives the second section an output tap of 800, kept here to compare after a switch
    // to a one-section preset.
    const uint32_t second_tap = w.section(1).u32(fx_section::kOutputTap);
    const uint32_t base = w.unit_u32(fx_unit::kBase);
    // The switch has just cleared this sample, so the planted value survives only if the refused
    // call clears nothing.
    kiln::write16(w.rdram, base, 0x1234);

    EXPECT_EQ(w.select(3), 1u) << "the count";
    EXPECT_EQ(w.unit_u32(fx_unit::kLength), 1000u);
    EXPECT_EQ(kiln::read16(w.rdram, base), 0x1234u) << "a refused switch keeps the tail";
    // Still the single call from the first switch: a refusal returns before reaching the parameter
    // store.
    EXPECT_EQ(w.param_store.call_count(), 1u);

    ASSERT_EQ(w.select(0), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, w.unit() + fx_unit::kSectionCount), 1u);
    EXPECT_EQ(w.section(0).u32(fx_section::kInputTap), 8u);
    // Preset B had set both pointers in this section, so zeros here prove that a plain preset
    // removes the old chorus and filter.
    EXPECT_EQ(w.section(0).u32(fx_section::kResampler), 0u);
    EXPECT_EQ(w.section(0).u32(fx_section::kLowpass), 0u);
    EXPECT_EQ(w.section(1).u32(fx_section::kOutputTap), second_tap) << "the effect pull reads only the count";
}

}  // namespace
