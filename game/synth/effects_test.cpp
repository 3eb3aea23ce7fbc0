/*
 * Runs the effect routines on a fake RDRAM and checks the records they change and the command
 * words they write. FxWorld builds a unit alone, which is enough for the constructor and for delay
 * saves; SectionWorld initializes a whole synthesizer without voices, so that the pull routine can
 * find its unit through the driver. Both take their parameters from a custom table, selected by
 * effect type 6. Helpers return the words between the start of the command buffer and the pointer
 * a routine hands back, and the tests decode those words by opcode and field.
 */
#include "synth/effects.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/lowpass.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "system/table_test_world.hpp"

namespace {

// Kept for its initializer: the routines call one another by game address, so the function table
// has to be loaded before a test runs.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kUnitWord = 0x80400000;
constexpr uint32_t kConfig = 0x80400100;
constexpr uint32_t kHeap = 0x80400200;
constexpr uint32_t kTable = 0x80400300;
// Command output starts here; tests that capture commands must pass this address as the command
// pointer, since the helpers read from it.
constexpr uint32_t kCommands = 0x80400800;
constexpr uint32_t kRegion = 0x80500000;

struct FxWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t unit = 0;

    // A custom table: one section (input tap 0, output tap 480, feedback 0x2000, no chorus, no filter).
    explicit FxWorld(uint32_t length) {
        // Section count and line length, then the eight words of the section. The chorus rate is
        // 0, so the constructor doesn't read the depth constants of the game image and none need
        // planting.
        const uint32_t words[] = {1, length, 0, 480, 0x2000, 0, 0x4000, 0, 0, 0};
        for (uint32_t i = 0; i < 10; ++i) kiln::write32(rdram, kTable + 4 * i, words[i]);
        // Type 6 makes the constructor follow the table pointer in the configuration.
        kiln::write8(rdram, kConfig + config::kFxType, 6);
        kiln::write32(rdram, kConfig + config::kFxParams, kTable);
        kiln::write32(rdram, kConfig + config::kOutputRate, 22050);
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x100000});
        // Dirty memory where the delay line will be, to see it cleared.
        for (uint32_t a = kRegion; a < kRegion + 0x40000; a += 4) kiln::write32(rdram, a, 0xEEEEEEEE);
        kiln::call(rdram, ctx, game::lib_synth_fx_new, {kUnitWord, kConfig, kHeap});
        unit = kiln::read32(rdram, kUnitWord);
    }
    // Plain numeric offsets, here and in the constructor test, pin the record layout itself: a
    // changed constant in the headers makes these reads miss.
    uint32_t base() const { return kiln::read32(rdram, unit + 0x14); }
    std::vector<uint32_t> save_at(uint32_t q) {
        // Saves from buffer B at 0x170. The returned pointer marks the end of the output, so the
        // loop collects one command or two, depending on the split.
        const uint32_t end = kiln::call_u32(rdram, ctx, game::lib_synth_delay_save, {unit, q, 0x170, kCommands});
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
};

TEST(SynthEffect, ConstructorBuildsSectionsFromTheTableAndClearsTheWholeDelayLine) {
    // 70000 samples: more than a 16-bit counter can reach, so the end of the line must be cleared too.
    FxWorld w(70000);
    EXPECT_EQ(kiln::read8(w.rdram, w.unit + 0x24), 1u);
    EXPECT_EQ(kiln::read32(w.rdram, w.unit + 0x1C), 70000u);
    EXPECT_EQ(kiln::read32(w.rdram, w.unit + 0x18), w.base());
    // Samples 65535 and 65536 lie on either side of the 16-bit limit, and 69999 is the last of the
    // line.
    for (uint32_t i : {0u, 65535u, 65536u, 69999u}) EXPECT_EQ(kiln::read16(w.rdram, w.base() + 2 * i), 0u) << i;
    const uint32_t section = kiln::read32(w.rdram, w.unit + 0x20);
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x04), 480u);
    // Feedback is the third word of a section in the table but comes after feed-forward in the
    // record, so a swap of the two would show here.
    EXPECT_EQ(kiln::read16(w.rdram, section + 0x0A), 0x2000u) << "feedback";
    EXPECT_EQ(kiln::read16(w.rdram, section + 0x0C), 0x4000u) << "gain";
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x24), 0u) << "no chorus";
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x20), 0u) << "no filter";
}

TEST(SynthEffect, BlockSavesSplitOnlyWhenTheyPassTheEndOfTheLine) {
    constexpr uint32_t kLength = 1000;  // 2000 bytes
    struct Case {
        // Names the failing row in the assertion messages.
        const char* name;
        int32_t from_end;               // bytes between the save position and the end of the line
        std::vector<uint32_t> counts;   // byte counts of the commands
        std::vector<uint32_t> offsets;  // from the base, of each command's RDRAM address
    };
    // A save is 368 bytes, so 100 bytes before the end splits into 100 and 268. Starting at the
    // end still writes two commands, the first with length 0, because the write position may rest
    // exactly there.
    const Case cases[] = {
        {"reaching the end exactly", 368, {368}, {2000 - 368}},
        {"passing the end", 100, {100, 268}, {1900, 0}},
        {"starting at the end", 0, {0, 368}, {2000, 0}},
    };
    for (const Case& c : cases) {
        // A new world per case, so no case sees another's memory.
        FxWorld w(kLength);
        const auto words = w.save_at(w.base() + 2000 - static_cast<uint32_t>(c.from_end));
        // Commands are two words each. This is an ASSERT because the loop below indexes by the
        // expected count.
        ASSERT_EQ(words.size(), 2 * c.counts.size()) << c.name;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(words[2 * i] >> 24, 0x06u) << c.name;
            // The byte count sits in bits 12 to 23 of the first word, and its lowest bit is always
            // 0.
            EXPECT_EQ((words[2 * i] >> 12) & 0xFFE, c.counts[i]) << c.name << " command " << i;
            // Commands carry physical addresses, so the segment bits of the line's base are masked
            // off before comparing.
            EXPECT_EQ(words[2 * i + 1], (w.base() & 0x1FFFFFFF) + c.offsets[i]) << c.name << " command " << i;
        }
    }
}

constexpr uint32_t kGlobals = 0x80410000;
// Address of a fake function, registered so that the synthesizer's initialization has a DMA
// callback to call.
constexpr uint32_t kDmaNew = 0x80420000;
constexpr double kUnityPitch = 1.0;     // invented image constants: unmodulated chorus pitch,
constexpr double kDivisor = 1000.0;     // depth in thousandths of the tap distance,
constexpr double kBias = 4294967296.0;  // and the unsigned conversion's bias

// A synthesizer with no voices whose effect is built from the eight words of one section; the line is
// 1000 samples long.
struct SectionWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    uint32_t unit = 0;
    uint32_t section = 0;

    explicit SectionWorld(std::initializer_list<uint32_t> words) {
        fakes.add(kDmaNew, "dma_new");
        // Planted before lib_synth_init, because the constructor it runs already reads the depth
        // divisor for a section with chorus.
        for (uint32_t c : {game::kDepthDivisor, game::kParamDepthDivisor}) kiln::writef64(rdram, c, kDivisor);
        for (uint32_t c : {game::kDepthBias, game::kParamDepthBias}) kiln::writef64(rdram, c, kBias);
        kiln::writef64(rdram, game::kChorusUnityPitch, kUnityPitch);
        // The table header, one section and 1000 samples; the caller's eight words follow at +8.
        kiln::testing::plant_words(rdram, kTable, {1, 1000});
        kiln::testing::plant_words(rdram, kTable + 8, words);
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x100000});
        kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kConfig + config::kHeap, kHeap);
        kiln::write32(rdram, kConfig + config::kMaxUpdates, 1);
        kiln::write32(rdram, kConfig + config::kOutputRate, 22050);
        kiln::write8(rdram, kConfig + config::kFxType, 6);
        kiln::write32(rdram, kConfig + config::kFxParams, kTable);
        kiln::call(rdram, ctx, game::lib_synth_init, {kGlobals, kConfig});
        // Follows the path the pull routine takes: driver, aux bus, effect unit.
        unit = kiln::read32(rdram, kiln::read32(rdram, kGlobals + driver::kAuxBus) + bus::kFx);
        section = kiln::read32(rdram, unit + fx_unit::kSections);
    }
    // The argument list has to include kCommands as the command pointer, in whichever position the
    // routine expects it.
    std::vector<uint32_t> run(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        const uint32_t end = kiln::call_u32(rdram, ctx, fn, args);
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
    uint32_t base() const { return kiln::read32(rdram, unit + fx_unit::kBase); }
    float f32(uint32_t off) const { return kiln::readf32(rdram, section + off); }
    uint32_t u32(uint32_t off) const { return kiln::read32(rdram, section + off); }
};

std::vector<uint32_t> opcodes(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> ops;
    // Steps over two words at a time, as the opcode is the top byte of a command's first word.
    for (size_t i = 0; i < words.size(); i += 2) ops.push_back(words[i] >> 24);
    return ops;
}

TEST(SynthEffect, EachSectionKindWritesItsTapsMixesFilterAndSavesInOrder) {
    // Frame of every block: clear aux, mix both sends down, save into the line, clear the output; then
    // the section; then the output moved into aux left.
    const std::vector<uint32_t> head = {0x02, 0x0C, 0x0C, 0x06, 0x02};
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> words;
        std::vector<uint32_t> section_ops;
    };
    // The sequences hold for one block from a fresh unit. The write position is at the base, and a
    // tap 480 samples back wraps to byte 1040 of 2000, so no transfer is split and each appears as
    // one opcode. Feed-forward alone saves B right after the mix and again at the end; with gain 0
    // the final mix is missing.
    const Case cases[] = {
        {"plain feed-forward saves B twice",
         {0, 480, 0, 0x1000, 0x2000, 0, 0, 0},
         {0x04, 0x04, 0x0C, 0x06, 0x06, 0x0C}},
        {"feedback and low-pass filter B before its save",
         {0, 480, 0x1000, 0, 0x2000, 0, 0, 0x2000},
         {0x04, 0x04, 0x0C, 0x06, 0x0B, 0x0E, 0x06, 0x0C}},
        {"chorus resamples its tap and never saves it",
         {0, 480, 0, 0x1000, 0x2000, 1000, 100, 0},
         {0x04, 0x04, 0x05, 0x0C, 0x0C}},
        {"silent section only reads", {0, 480, 0, 0, 0, 0, 0, 0}, {0x04, 0x04, 0x06}},
    };
    for (const Case& c : cases) {
        SectionWorld w(c.words);
        // Head, section and the closing 0x0A move make up the whole list, so an extra or missing
        // command anywhere fails the case.
        std::vector<uint32_t> expected = head;
        expected.insert(expected.end(), c.section_ops.begin(), c.section_ops.end());
        expected.push_back(0x0A);
        const auto words = w.run(game::lib_synth_fx_pull, {0, kCommands});
        EXPECT_EQ(opcodes(words), expected) << c.name;
        // The position advances by one block whatever the section does.
        EXPECT_EQ(kiln::read32(w.rdram, w.unit + fx_unit::kWritePos), w.base() + 368) << c.name;
    }
}

TEST(SynthEffect, ChorusPhaseRunsFromOneAndFoldsBackPastTwo) {
    struct Case {
        const char* name;
        float phase, rate;
        float phase_after, modulation;  // depth 100
    };
    // A block of 184 samples at rate 0.0025 adds 0.46. From 1.0 that gives 1.46 and (1.46 - 1) *
    // 100 = 46; from 1.9 it gives 2.36, folded to -1.64, and (1.64 - 1) * 100 = 64.
    const Case cases[] = {
        {"at rest", 1.0f, 0.0f, 1.0f, 0.0f},
        {"rising", 1.0f, 0.0025f, 1.46f, 46.0f},
        {"past two", 1.9f, 0.0025f, -1.64f, 64.0f},
    };
    for (const Case& c : cases) {
        SectionWorld w({0, 480, 0, 0, 0, 1000, 100, 0});
        // Overwrites what the constructor derived, so the case doesn't depend on the output rate
        // or the divisor.
        kiln::writef32(w.rdram, w.section + fx_section::kChorusPhase, c.phase);
        kiln::writef32(w.rdram, w.section + fx_section::kChorusRate, c.rate);
        kiln::writef32(w.rdram, w.section + fx_section::kChorusDepth, 100.0f);
        const float m = kiln::call_f32(w.rdram, w.ctx, game::lib_reverb_chorus_mod, {w.section, 184});
        EXPECT_NEAR(w.f32(fx_section::kChorusPhase), c.phase_after, 1e-5) << c.name;
        EXPECT_NEAR(m, c.modulation, 1e-3) << c.name;
    }
}

TEST(SynthEffect, AModulatedTapReadsAlignedSamplesAtTheLoweredPitchAndDrifts) {
    // Depth 96 at phase 1.5 and rate 0: 48 samples of a 480-sample tap, pitch 1 - 3276/32768.
    SectionWorld w({0, 480, 0, 0, 0, 1000, 200, 0});
    // With rate 0 the phase stays at 1.5, so both calls below see the same modulation, (1.5 - 1) *
    // 96 = 48.
    kiln::writef32(w.rdram, w.section + fx_section::kChorusRate, 0.0f);
    kiln::writef32(w.rdram, w.section + fx_section::kChorusPhase, 1.5f);
    kiln::writef32(w.rdram, w.section + fx_section::kChorusDepth, 96.0f);
    kiln::write32(w.rdram, w.section + fx_section::kChorusDrift, 1);  // an odd drift: one sample of alignment
    const uint32_t state = kiln::read32(w.rdram, w.u32(fx_section::kResampler) + fx_resampler::kState);
    // 48 / 480 * 32768 is 3276.8, which the routine truncates to 3276 before subtracting it from
    // the unity pitch.
    const float ratio = static_cast<float>(1.0 - 3276.0 / 32768.0);

    auto words = w.run(game::lib_synth_delay_load_tap, {w.unit, w.section, 368, kCommands});
    ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0x04, 0x05}));
    // 184 x ratio = 165.6: 165 samples plus one of alignment, from the line's end 479 + 1 samples back.
    EXPECT_EQ(words[0], 0x04000000u | (332u << 12) | 736u);
    // The drift of 1 puts the tap 479 samples, 958 bytes, before the base. Alignment moves it back
    // one more sample to 960 bytes, and the line's 2000 bytes are added to wrap it.
    EXPECT_EQ(words[1], (w.base() + 2 * 1000 - 960) & 0x1FFFFFFF);
    EXPECT_EQ(words[2], 0x05000000u | (state & 0xFFFFFF));
    // First flag, then the pitch 32768 - 3276 = 29492, then input offset 738, which is 736 plus
    // the 2 bytes of the alignment sample, then the output buffer as 368 >> 8 = 1.
    EXPECT_EQ(words[3], (1u << 30) | (29492u << 14) | (738u << 2) | 1u);
    // Just 165 samples were consumed while a block is 184, so the drift falls by 19; the alignment
    // sample doesn't count.
    EXPECT_EQ(static_cast<int32_t>(w.u32(fx_section::kChorusDrift)), 1 + 165 - 184);
    const uint32_t resampler = w.u32(fx_section::kResampler);
    // About 0.604 of a sample is carried over.
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, resampler + fx_resampler::kCarry), 184.0f * ratio - 165.0f);

    // The carried fraction makes the next block one sample longer; the first flag is gone.
    words = w.run(game::lib_synth_delay_load_tap, {w.unit, w.section, 368, kCommands});
    EXPECT_EQ(words[3] >> 30, 0u);
    // 165.604 + 0.604 passes 166, so this block consumes 166 samples and the drift falls by 18, to
    // -36. No pull runs between the calls, so the write position stays where it was.
    EXPECT_EQ(static_cast<int32_t>(w.u32(fx_section::kChorusDrift)), 1 + 165 - 184 + 166 - 184);
}

TEST(SynthEffect, LowPassLoadsItsCoefficientsAndStartsItsStateOnlyOnce) {
    SectionWorld w({0, 480, 0, 0, 0x2000, 0, 0, 0x3000});
    const uint32_t lp = w.u32(fx_section::kLowpass);
    ASSERT_NE(lp, 0u);
    const uint32_t state = kiln::read32(w.rdram, lp + fx_lowpass::kState);
    // The order matters: both passes use the same filter, and the first call clears the flag that
    // the second must find at 0.
    for (uint32_t first : {1u, 0u}) {
        const auto words = w.run(game::lib_synth_lowpass_filter, {lp, 368, kCommands});
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[0], 0x0B000020u);
        // The coefficients start 8 bytes into the filter record and are loaded from there by
        // physical address.
        EXPECT_EQ(words[1], (lp + 8) & 0x1FFFFFFF);
        // Gain 0x4000 - 0x1800 for cutoff 0x3000; buffer 368 in the top byte as 368 >> 8.
        EXPECT_EQ(words[2], 0x0E000000u | (first << 16) | 0x2800u) << first;
        // The state address is cut to 24 bits to leave the top byte to the buffer.
        EXPECT_EQ(words[3], (1u << 24) | (state & 0xFFFFFF)) << first;
    }
}

TEST(SynthEffect, ParameterNumbersAddressFieldsOfEachSection) {
    struct Case {
        const char* name;
        int32_t number;
        int32_t value;
        // Offsets are within the section record, so the low-pass parameter, which changes a
        // separate record, is tested after the loop.
        uint32_t offset;  // of the field changed, in the first section
        uint32_t expected;
    };
    // Numbers start at 2, so 2 to 6 reach the first five fields. 0x10F loses 7 and becomes 0x108,
    // 1007 becomes 1000, and -2 keeps its low 16 bits, 0xFFFE.
    const Case cases[] = {
        {"input tap loses its low three bits", 2, 0x10F, fx_section::kInputTap, 0x108},
        {"output tap likewise", 3, 1007, fx_section::kOutputTap, 1000},
        {"feedback", 4, 0x1234, fx_section::kFbCoef, 0x1234},
        {"feed-forward", 5, -2, fx_section::kFfCoef, 0xFFFE},
        {"gain", 6, 0x7000, fx_section::kGain, 0x7000},
    };
    for (const Case& c : cases) {
        SectionWorld w({0, 480, 0, 0, 0, 0, 0, 0x2000});
        // The routine takes the address of the value, not the value. This word lies well past the
        // ten words of the table.
        kiln::write32(w.rdram, kTable + 0x100, static_cast<uint32_t>(c.value));
        EXPECT_EQ(kiln::call_u32(w.rdram, w.ctx, game::lib_synth_fx_param,
                                 {w.unit, static_cast<uint32_t>(c.number), kTable + 0x100}),
                  0u);
        // Coefficients are 16 bits wide and sit side by side, so a 32-bit read would mix in the
        // neighbouring field; the taps before them are full words.
        const uint32_t got =
            c.offset >= fx_section::kFfCoef ? kiln::read16(w.rdram, w.section + c.offset) : w.u32(c.offset);
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // Rate and depth through the output rate and the divisor; a cutoff recomputes the filter.
    SectionWorld w({0, 480, 0, 0, 0, 1000, 100, 0x2000});
    // Writes the value to memory and applies it to the same unit, so the three settings below
    // build on one another.
    auto set = [&](int32_t number, int32_t value) {
        kiln::write32(w.rdram, kTable + 0x100, static_cast<uint32_t>(value));
        kiln::call(w.rdram, w.ctx, game::lib_synth_fx_param, {w.unit, static_cast<uint32_t>(number), kTable + 0x100});
    };
    set(7, 2205);
    // 2205 thousandths is 2.205, doubled and spread over the 22050 samples of a second.
    EXPECT_FLOAT_EQ(w.f32(fx_section::kChorusRate), 2.205f * 2.0f / 22050.0f);
    set(8, 250);
    // 250 / 1000 of the 480 samples between the taps.
    EXPECT_FLOAT_EQ(w.f32(fx_section::kChorusDepth), 120.0f);
    set(9, 0x4000);
    // Reads the gain rather than the cutoff, to show that the filter was computed again: 0x4000
    // minus half of the cutoff 0x4000.
    EXPECT_EQ(kiln::read16(w.rdram, w.u32(fx_section::kLowpass) + fx_lowpass::kGain), 0x2000u);
}

}  // namespace
