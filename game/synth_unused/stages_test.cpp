/*
 * Runs the delay-line, reverb and resampler routines on records planted in emulated memory and
 * compares the command words they write with words worked out by hand. Each case builds a
 * StageWorld, fills in the fields a routine reads, calls it, and reads back from kCommands up to
 * the command pointer it returns. The source stage is a fake that adds no commands, so the words
 * compared come from the routine under test. Some tests call a routine twice on the same record
 * because the input pointer, drift or carried fraction left by the first call steers the second,
 * so the order of calls within a test matters.
 */
#include "synth_unused/stages.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Words = std::vector<uint32_t>;

constexpr uint32_t kFx = 0x80300000;
constexpr uint32_t kSections = 0x80300100;
constexpr uint32_t kLine = 0x80310000;  // 0x100 samples: 0x80310000-0x80310200
constexpr uint32_t kLineSamples = 0x100;
constexpr uint32_t kCommands = 0x80320000;
constexpr uint32_t kSource = 0x80330000;
constexpr uint32_t kSourcePull = 0x80340000, kSourceParam = 0x80340004;

// Physical addresses are the N64 address less 0x80000000, so command words read plainly.
struct StageWorld : GameWorld {
    StageWorld() {
        // Masking off the top three bits turns 0x80310040 into 0x00310040, the form the load and
        // save commands carry.
        fake(0x801118D0, "virtual_to_physical").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, kiln::arg_u32(c, 0) & 0x1FFFFFFF);
        });
        source_pull = &fake(kSourcePull, "source_pull").does([](uint8_t* r, RegisterContext* c) {
            // The fifth argument is the command pointer; handing it back unchanged lets the
            // calling stage go on writing where it stood.
            kiln::ret_u32(c, kiln::stack_arg_u32(r, c, 4));  // emits nothing
        });
        // Keeps the one stack argument of each call, so a test can check which command pointer the
        // source was given.
        source_pull->records_stack_args(1);
        source_param = &fake(kSourceParam, "source_param").returns(0);
        // A stage reaches its source only through the addresses in the source's record, so the
        // fakes have to be planted there as well as registered.
        kiln::write32(rdram, kSource + 0x04, kSourcePull);
        kiln::write32(rdram, kSource + 0x08, kSourceParam);
        kiln::write32(rdram, kFx + 0x14, kLine);
        kiln::write32(rdram, kFx + 0x18, kLine);
        kiln::write32(rdram, kFx + 0x1C, kLineSamples);
        kiln::write32(rdram, kFx + 0x20, kSections);
    }
    // The difference is in bytes and a word is 4, so a two-word command adds two entries. A
    // routine that returns kCommands itself yields an empty list.
    Words commands(uint32_t end) const { return kiln::testing::read_words(rdram, kCommands, (end - kCommands) / 4); }
    kiln::testing::FakeFunction* source_pull;
    kiln::testing::FakeFunction* source_param;
};

// Checks where a 16-sample span, 0x20 bytes, is cut. A save ending at exactly kEnd counts as
// inside, since 0x803101E0 + 0x20 = 0x80310200. In the crossing load only 8 bytes fit, so 0x18
// bytes follow from the line base into the buffer 8 bytes further on, at 0x108. An address below
// the base is raised by one line: kLine - 0x40 becomes kLine + 0x1C0.
TEST(DelayLine, SpansThatCrossTheLineEndAreSplit) {
    constexpr uint32_t kEnd = kLine + 2 * kLineSamples;
    struct Row {
        const char* name;
        bool save;
        uint32_t at, samples;
        Words expected;
    };
    // Word pairs starting 0x08 set the buffers and byte count, 0x04 loads and 0x06 saves. A save
    // names its buffer in the upper half of the second word, a load in the lower half of the
    // first. The closing 0x08 pair with 0x20 puts back the full count after a load or a split
    // save.
    const Row rows[] = {
        {"save inside the line", true, kLine + 0x40, 16, {0x08000000, 0x01000020, 0x06000000, 0x00310040}},
        {"save ending exactly at the end", true, kEnd - 32, 16, {0x08000000, 0x01000020, 0x06000000, 0x003101E0}},
        // 8 samples fit before the end, 8 go to the base; the byte counts add up to 32.
        {"save crossing the end",
         true,
         kEnd - 16,
         16,
         {0x08000000, 0x01000010, 0x06000000, 0x003101F0, 0x08000000, 0x01100010, 0x06000000, 0x00310000, 0x08000000,
          0x00000020}},
        {"save below the base moves up a line",
         true,
         kLine - 0x40,
         16,
         {0x08000000, 0x01000020, 0x06000000, 0x003101C0}},
        {"load inside the line",
         false,
         kLine + 0x40,
         16,
         {0x08000100, 0x00000020, 0x04000000, 0x00310040, 0x08000000, 0x00000020}},
        {"load crossing the end",
         false,
         kEnd - 8,
         16,
         {0x08000100, 0x00000008, 0x04000000, 0x003101F8, 0x08000108, 0x00000018, 0x04000000, 0x00310000, 0x08000000,
          0x00000020}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageWorld w;
        const uint32_t end =
            w.call(row.save ? lib_fx_save_buffer : lib_fx_load_buffer, {kFx, row.at, 0x100, row.samples, kCommands});
        EXPECT_EQ(w.commands(end), row.expected);
    }
}

TEST(Reverb, WithoutSectionsTheAuxSignalIsFoldedSavedClearedAndCopied) {
    StageWorld w;
    kiln::write32(w.rdram, kFx + 0x00, kSource);
    kiln::write8(w.rdram, kFx + 0x24, 0);
    // 0x1F0 is 16 bytes, or 8 samples, short of the line's end, so the first save fits exactly and
    // is not split.
    kiln::write32(w.rdram, kFx + 0x18, kLine + 0x1F0);
    const uint32_t end = w.call(lib_fx_pull, {kFx, 0x80350000, 8, 0, kCommands});
    EXPECT_EQ(w.commands(end), (Words{0x08000000, 0x00000010,     // set buffers 0, 0, 16 bytes
                                      0x0C00DA83, 0x06C006C0,     // fold the left aux into itself
                                      0x0C005A82, 0x080006C0,     // and the right aux into the left
                                      0x08000000, 0x06C00010,     // save 8 samples at the input pointer
                                      0x06000000, 0x003101F0,     //
                                      0x02000800, 0x00000010,     // clear the wet buffer
                                      0x0A000800, 0x06C00010}));  // the wet output becomes the left aux
    // The source is pulled once, for the same number of samples and at the start of the list, so
    // its commands would come before the effect's own.
    ASSERT_EQ(w.source_pull->call_count(), 1u);
    EXPECT_EQ(w.source_pull->calls()[0].args[2], 8u);
    EXPECT_EQ(w.source_pull->calls()[0].stack_args[0], kCommands);
    EXPECT_EQ(w.u32(kFx + 0x18), kLine + 0x200) << "at the line's end, not past it: no wrap yet";
    // The second call moves the pointer from 0x200 to 0x210. That is beyond the line, so 0x200 is
    // taken off and 0x10 remains.
    w.call(lib_fx_pull, {kFx, 0x80350000, 8, 0, kCommands});
    EXPECT_EQ(w.u32(kFx + 0x18), kLine + 0x10) << "past the end it wraps by a line";
}

// In these rows id - 2 is 8 x section + kind. Id 11 gives 9, section 1 and kind 1; id 21 gives 19,
// section 2 and kind 3, so its field lies at 2 x 40 + 0x08. The 2-byte fields keep the low half of
// the value, as 0x12345678 gives 0x5678.
TEST(Reverb, SectionParametersSelectKindAndSection) {
    struct Row {
        const char* name;
        int32_t id;
        uint32_t value;
        uint32_t field;  // offset in the section array
        uint32_t width;  // 2 or 4 bytes
        uint32_t expected;
    };
    const Row rows[] = {
        {"input tap of section 0, to whole 8 samples", 2, 0x1237, 0x00, 4, 0x1230},
        {"output tap of section 1", 11, 0x808, 40 + 0x04, 4, 0x808},
        {"feedback of section 0", 4, 0x12345678, 0x0A, 2, 0x5678},
        {"feed-forward of section 2", 21, 0xFFFF9000, 80 + 0x08, 2, 0x9000},
        {"gain of section 0", 6, 0x4000, 0x0C, 2, 0x4000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageWorld w;
        // The handler takes the address of the value, not the value itself, so each value is first
        // written to memory.
        kiln::write32(w.rdram, 0x80360000, row.value);
        EXPECT_EQ(w.call(lib_fx_param_handler, {kFx, static_cast<uint32_t>(row.id), 0x80360000}), 0u);
        // Narrow fields are read as halfwords because a word read would take in the neighbouring
        // field as well.
        const uint32_t got =
            row.width == 4 ? w.u32(kSections + row.field) : kiln::read16(w.rdram, kSections + row.field);
        EXPECT_EQ(got, row.expected);
    }
}

TEST(Reverb, IdsZeroAndOneAreDepthAndCutoffOfSectionZero) {
    StageWorld w;
    kiln::write32(w.rdram, kSections + 0x00, 0x100);  // input tap
    kiln::write32(w.rdram, kSections + 0x04, 0x300);  // output tap: 0x200 samples apart
    kiln::writef64(w.rdram, kLibDepthDivisor, 1000.0);
    kiln::write32(w.rdram, 0x80360000, 250);
    w.call(lib_fx_param_handler, {kFx, 0, 0x80360000});
    // Depth is stored in samples, scaled by the distance between the taps: 250 / 1000 x 512 = 128.
    // Both taps must therefore be in place before the depth is set.
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, kSections + 0x1C), 250.0f / 1000.0f * 512.0f);

    auto& setup = w.fake(kLibAudioLowpassInit, "lib_audio_pitch_setup");
    w.call(lib_fx_param_handler, {kFx, 1, 0x80360000});
    EXPECT_EQ(setup.call_count(), 0u) << "no low-pass record";
    kiln::write32(w.rdram, kSections + 0x20, 0x80370000);
    kiln::write32(w.rdram, 0x80360000, 0x00015DC0);
    // With a low-pass record in place the cutoff is stored as a halfword, 0x15DC0 becoming 0x5DC0,
    // and the set-up routine runs once on that record.
    w.call(lib_fx_param_handler, {kFx, 1, 0x80360000});
    EXPECT_EQ(kiln::read16(w.rdram, 0x80370000), 0x5DC0u);
    ASSERT_EQ(setup.call_count(), 1u);
    EXPECT_EQ(setup.calls()[0].args[0], 0x80370000u);
}

TEST(Reverb, ChorusSpeedIsMeasuredAgainstTheOutputRate) {
    StageWorld w;
    kiln::write32(w.rdram, envmix::kSynthRecord, 0x80380000);
    kiln::write32(w.rdram, 0x80380000 + 0x44, 32000);
    kiln::write32(w.rdram, 0x80360000, 500);  // 0.5 Hz
    w.call(lib_fx_param_handler, {kFx, 7, 0x80360000});
    // The value is in thousandths of a hertz and the result is a phase step per sample. Here it is
    // 0.00003125, so a phase span of 2 takes 64000 samples, which is 2 seconds at 32000 a second.
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, kSections + 0x10), static_cast<float>(0.5 * 2.0 / 32000.0));
}

TEST(Reverb, AChorusTapIsReadThroughItsResamplerFromAnAlignedAddress) {
    StageWorld w;
    constexpr uint32_t kResampler = 0x80390000;
    // The output tap lies 0x80 samples, or 0x100 bytes, behind this pointer, so the first read
    // starts exactly at the line base.
    kiln::write32(w.rdram, kFx + 0x18, kLine + 0x100);
    kiln::write32(w.rdram, kSections + 0x00, 0x40);
    kiln::write32(w.rdram, kSections + 0x04, 0x80);   // 64 samples between the taps
    kiln::writef32(w.rdram, kSections + 0x10, 0.0f);  // no phase change
    kiln::writef32(w.rdram, kSections + 0x14, 1.5f);
    kiln::writef32(w.rdram, kSections + 0x1C, 8.0f);  // modulation 8 x (1.5 - 1) = 4 samples
    // A section with a resampler address here is read through it; the resampler's first flag, set
    // below, shows up as the 01 in 0x05017800.
    kiln::write32(w.rdram, kSections + 0x24, kResampler);
    kiln::write32(w.rdram, kResampler + 0x14, 0x803B0000);
    kiln::write32(w.rdram, kResampler + 0x24, 1);
    // delta = trunc(4 / 64 x 32768) / 32768 = 0.0625, ratio 0.9375: 16 samples need 15.
    uint32_t end = w.call(lib_fx_load_output, {kFx, kSections, 0x140, 16, kCommands});
    EXPECT_EQ(w.commands(end), (Words{0x08000280, 0x0000001E, 0x04000000, 0x00310000, 0x08000000, 0x0000001E,
                                      0x08000280, 0x01400020, 0x05017800, 0x003B0000}));
    // The call puts out 16 samples but uses up 15 from the line, and 15 - 16 = -1 is kept for the
    // next call.
    EXPECT_EQ(kiln::reads32(w.rdram, kSections + 0x18), -1) << "the tap drifted one sample";
    // Now 0x81 samples behind: 2 bytes before the line, moved up by the load, read 3 samples early.
    end = w.call(lib_fx_load_output, {kFx, kSections, 0x140, 16, kCommands});
    const Words second = w.commands(end);
    ASSERT_GE(second.size(), 4u);
    // The tap at kLine - 2 moves up to kLine + 0x1FE and is rounded down to 0x1F8, a multiple of
    // 8. The load then starts 6 bytes early, so the resample reads from 0x280 + 6, and 8 bytes
    // remain before the end.
    EXPECT_EQ(second[second.size() - 4], 0x08000286u) << "the resample starts past the 3 extra samples";
    EXPECT_EQ(second[1], 0x00000008u) << "4 samples fit before the line's end";
}

TEST(Resampler, PitchIsQuantisedAndTheFractionCarriesOver) {
    StageWorld w;
    constexpr uint32_t kStage = 0x80390000, kOut = 0x803A0000;
    kiln::write32(w.rdram, kStage + 0x00, kSource);
    kiln::write32(w.rdram, kStage + 0x14, 0x803B0000);
    kiln::writef32(w.rdram, kStage + 0x18, 1.3f);
    kiln::write32(w.rdram, kStage + 0x24, 1);
    kiln::writef64(w.rdram, kLibMaxRatio, 1.99996);
    kiln::writef32(w.rdram, kLibMaxRatioValue, 1.99996f);
    kiln::write16(w.rdram, kOut, 0x500);
    const uint32_t end = w.call(lib_resample_pull, {kStage, kOut, 10, 0, kCommands});
    // trunc(1.3 x 32768) = 42598; 10 samples need 42598 / 32768 x 10 = 12.9999 input samples.
    const float ratio = 42598.0f / 32768.0f;
    EXPECT_EQ(kiln::readf32(w.rdram, kStage + 0x18), ratio);
    const float needed = ratio * 10.0f;
    EXPECT_EQ(w.source_pull->calls()[0].args[2], 12u);
    // Only whole samples are pulled, and the rest, about 0.9999, is carried to the next call. The
    // expected value repeats the single-precision steps, which is why an exact comparison works.
    EXPECT_EQ(kiln::readf32(w.rdram, kStage + 0x20), needed - 12.0f);
    EXPECT_EQ(w.commands(end), (Words{0x08000140, 0x05000014, 0x0501A666, 0x003B0000}));
    EXPECT_EQ(w.u32(kStage + 0x24), 0u) << "the first flag is cleared";

    // The command holds the ratio as 16 bits in units of 1/32768. A ratio of 3.0 would need 98304,
    // while the replacement gives 65534, which fits.
    kiln::writef32(w.rdram, kStage + 0x18, 3.0f);
    w.call(lib_resample_pull, {kStage, kOut, 10, 0, kCommands});
    EXPECT_EQ(kiln::readf32(w.rdram, kStage + 0x18), static_cast<float>(kiln::trunc_w(1.99996f * 32768.0f)) / 32768.0f)
        << "a ratio above the largest is replaced";
    EXPECT_EQ(w.call(lib_resample_pull, {kStage, kOut, 0, 0, kCommands + 8}), kCommands + 8) << "no samples";
}

// With the unity flag set there is no resample command and no rounding: one move takes 20 bytes
// from 0x140 to 0x500, and exactly 10 samples are asked of the source.
TEST(Resampler, AtUnityTheSourceIsMovedStraightThrough) {
    StageWorld w;
    constexpr uint32_t kStage = 0x80390000, kOut = 0x803A0000;
    kiln::write32(w.rdram, kStage + 0x00, kSource);
    kiln::write32(w.rdram, kStage + 0x1C, 1);
    kiln::write16(w.rdram, kOut, 0x500);
    const uint32_t end = w.call(lib_resample_pull, {kStage, kOut, 10, 0, kCommands});
    EXPECT_EQ(w.commands(end), (Words{0x0A000140, 0x05000014}));
    EXPECT_EQ(w.source_pull->calls()[0].args[2], 10u);
}

TEST(Resampler, ParametersAreKeptOrPassedToTheSource) {
    StageWorld w;
    constexpr uint32_t kStage = 0x80390000;
    w.call(alResampleParam, {kStage, 1, kSource});
    EXPECT_EQ(w.u32(kStage), kSource);
    // A fraction and a unity flag are planted first so that the reset by id 4 can be seen to clear
    // both and to raise the first flag again.
    kiln::writef32(w.rdram, kStage + 0x20, 0.5f);
    kiln::write32(w.rdram, kStage + 0x1C, 1);
    w.call(alResampleParam, {kStage, 4, 77});
    EXPECT_EQ(kiln::readf32(w.rdram, kStage + 0x20), 0.0f);
    EXPECT_EQ(w.u32(kStage + 0x24), 1u);
    EXPECT_EQ(w.u32(kStage + 0x1C), 0u);
    // The ratio arrives as the bits of a float, and 0x3F800000 is 1.0.
    w.call(alResampleParam, {kStage, 7, 0x3F800000});
    EXPECT_EQ(kiln::readf32(w.rdram, kStage + 0x18), 1.0f);
    w.call(alResampleParam, {kStage, 9, 5});
    EXPECT_EQ(w.u32(kStage + 0x30), 1u);
    w.call(alResampleParam, {kStage, 3, 0x1234});
    w.call(alResampleParam, {kStage, 12, 0x99});
    std::vector<std::array<uint32_t, 3>> passed;
    for (const auto& c : w.source_param->calls()) passed.push_back({c.args[0], c.args[1], c.args[2]});
    // Ids 1 and 7 stay in the stage. Ids 4 and 9 act on it and go on to the source with 0 in place
    // of their value, while 3 and 12 go on unchanged.
    EXPECT_EQ(passed, (std::vector<std::array<uint32_t, 3>>{
                          {kSource, 4, 0}, {kSource, 9, 0}, {kSource, 3, 0x1234}, {kSource, 12, 0x99}}));
    EXPECT_EQ(w.call(lib_audio_param_store, {kStage, 1, 0x80123450}), 0u);
    EXPECT_EQ(w.u32(kStage), 0x80123450u);
    w.call(lib_audio_param_store, {kStage, 2, 0x80999990});
    EXPECT_EQ(w.u32(kStage), 0x80123450u) << "other ids do nothing";
}

}  // namespace
}  // namespace game
