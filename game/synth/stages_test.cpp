/*
 * Runs the stage constructors, the bus parameter handlers and the bus pulls on a simulated RDRAM
 * and compares the words they leave there with expected ones. Routines are called through
 * StageWorld::call, which hands over the arguments and returns v0. For the buses the order is
 * constructor, add-source calls, then the pull, which needs the source list the earlier steps
 * filled. The end pointer a pull returns decides how much of kCommands is compared. The effects
 * test plants its parameter tables in memory before it calls the constructor that reads them.
 */
#include "synth/stages.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "system/table_test_world.hpp"

namespace {

// Only the initialiser's side effect matters. The value is never read, hence maybe_unused.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

constexpr uint32_t kStage = 0x80400000;
constexpr uint32_t kSources = 0x80400100;
constexpr uint32_t kHeap = 0x80400200;
constexpr uint32_t kRegion = 0x80410000;
constexpr uint32_t kCommands = 0x80420000;
constexpr uint32_t kCursor = 0x80400300;
constexpr uint32_t kSourceStage = 0x80430000;  // 0x100 apart
constexpr uint32_t kSourcePull = 0x80440000;

struct StageWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    // Takes the end pointer a pull returned. An end equal to kCommands gives an empty list; one
    // below it would wrap to a huge count, as the subtraction is unsigned.
    std::vector<uint32_t> words(uint32_t end) const {
        return kiln::testing::read_words(rdram, kCommands, (end - kCommands) / 4);
    }
};

TEST(AudioStages, ConstructorsWriteTheHeaderAndTheirFields) {
    StageWorld w;
    struct Case {
        const char* name;
        TranslatedFunction* fn;
        std::vector<uint32_t> header_and_fields;  // words from +0x04
    };
    // The heap is set up once for all cases. The resampler expects its state block at kRegion
    // itself, so it must be the first to allocate; another allocating case ahead of it would shift
    // that address.
    w.call(game::lib_audio_heap_init, {kHeap, kRegion, 0x1000});
    const Case cases[] = {
        {"output", game::lib_audio_stage_new_a, {0x8010EC24, 0x8010EBF0, 0, 3, 0, 1}},
        {"main bus",
         game::lib_audio_stage_new_b,
         {game::kLibAudioMainbusPull, game::kLibAudioParamB, 0, 7, 0, 5, kSources}},
        {"auxiliary bus",
         game::lib_audio_stage_new_c,
         {game::kLibAudioAuxbusPull, game::kLibAudioParamA, 0, 6, 0, 5, kSources}},
        {"resampler",
         game::lib_audio_resampler_new,
         {0x8010DAAC, 0x8010D9C0, 0, 1, kRegion, 0x3F800000, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A non-zero fill makes the expected zeros meaningful: a field the constructor skipped
        // would still read 0xA5A5A5A5.
        for (uint32_t off = 0; off < 0x40; off += 4) kiln::write32(w.rdram, kStage + off, 0xA5A5A5A5);
        // One argument list serves all four constructors. The buses take 5 as their capacity,
        // which shows up at +0x18 just before the source array's address at +0x1C; the output
        // stage takes only the record.
        w.call(c.fn, {kStage, c.fn == game::lib_audio_resampler_new ? kHeap : kSources, 5});
        EXPECT_EQ(kiln::read32(w.rdram, kStage), 0u) << c.name << ": no source";
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kStage + 4, c.header_and_fields.size()), c.header_and_fields)
            << c.name;
    }
}

TEST(AudioStages, BusesPullEverySourceInOrderAndTheMainBusMixesAfterEach) {
    struct Case {
        const char* name;
        bool main;
        uint32_t sources;
        uint32_t n;
        std::vector<uint32_t> words;
    };
    // Each source writes one command naming itself.
    const Case cases[] = {
        {"empty auxiliary bus", false, 0, 184, {0x020006C0, 368, 0x02000800, 368}},
        {"auxiliary bus of two, no samples",
         false,
         2,
         0,
         {0x020006C0, 0, 0x02000800, 0, 0xAA000000, kSourceStage, 0xAA000000, kSourceStage + 0x100}},
        {"empty main bus", true, 0, 160, {0x02000440, 320, 0x02000580, 320}},
        {"main bus of one",
         true,
         1,
         160,
         {0x02000440, 320, 0x02000580, 320, 0xAA000000, kSourceStage, 0x08000000, 320, 0x0C007FFF, 0x06C00440,
          0x0C007FFF, 0x08000580}},
    };
    // The second word of the first two commands is two bytes per sample, so 184 samples give 368
    // and 160 give 320. With 0 samples both commands are still written and both sources are still
    // pulled.
    for (const Case& c : cases) {
        StageWorld w;
        // The fake stands in for a source's pull handler. It takes the command pointer from the
        // fifth argument, writes one two-word command holding its own a0, and returns the pointer
        // 8 bytes on, so the order of the sources can be read from the list.
        w.fakes.add(kSourcePull, "source").records_stack_args(1).does([](uint8_t* r, RegisterContext* x) {
            const uint32_t p = kiln::stack_arg_u32(r, x, 4);
            kiln::write32(r, p, 0xAA000000);
            kiln::write32(r, p + 4, kiln::arg_u32(x, 0));
            kiln::ret_u32(x, p + 8);
        });
        w.call(c.main ? game::lib_audio_stage_new_b : game::lib_audio_stage_new_c, {kStage, kSources, 4});
        for (uint32_t i = 0; i < c.sources; ++i) {
            // The pull handler is the header word at +4, and it is the only field a source needs
            // here.
            kiln::write32(w.rdram, kSourceStage + 0x100 * i + 4, kSourcePull);
            EXPECT_EQ(w.call(c.main ? game::lib_audio_param_b : game::lib_audio_param_a,
                             {kStage, 2, kSourceStage + 0x100 * i}),
                      0u);
        }
        // Codes other than 2 change nothing.
        w.call(c.main ? game::lib_audio_param_b : game::lib_audio_param_a, {kStage, 1, 0x80500000});
        // The count at +0x14 still equals the sources added, which shows that the call with code 1
        // did not append 0x80500000.
        EXPECT_EQ(kiln::read32(w.rdram, kStage + 0x14), c.sources) << c.name;
        // The pull's fifth argument lies at stack +0x10, so the frame must reach at least 0x14
        // bytes; 0x18 covers it.
        kiln::StackFrame frame(w.ctx, 0x18);
        const uint32_t end = w.call(c.main ? game::lib_audio_mainbus_pull : game::lib_audio_auxbus_pull,
                                    {kStage, kCursor, c.n, 1234, kCommands});
        EXPECT_EQ(w.words(end), c.words) << c.name;
    }
}

TEST(AudioStages, TheEffectsStageTakesItsTableByTypeAndClearsItsWholeLine) {
    constexpr uint32_t kConfig = 0x80400400;
    constexpr uint32_t kCustom = 0x80400500;
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t table;
    };
    // Types 1 to 5 index the presets from zero, so type 3 reads kStageFxPresets[2]. Type 6 takes
    // the table address from the configuration, and 0, 7 and 255 fall back to the default.
    const Case cases[] = {
        {"type 0", 0, game::kStageFxDefault}, {"type 3", 3, game::kStageFxPresets[2]},  {"type 6 custom", 6, kCustom},
        {"type 7", 7, game::kStageFxDefault}, {"type 255", 255, game::kStageFxDefault},
    };
    for (const Case& c : cases) {
        StageWorld w;
        // Each candidate table gets a different delay length, so the one read shows.
        for (uint32_t t : {game::kStageFxDefault, game::kStageFxPresets[2], kCustom})
            kiln::testing::plant_words(w.rdram, t, {0, 100 + (t & 0xFFF)});
        // The chosen table: one section reading 480 back, written 80 back (a negative distance), with chorus
        // and low-pass, over a line longer than a 16-bit count.
        kiln::testing::plant_words(w.rdram, c.table,
                                   {0x101, 70000, 480, 80, 0x1000, 0x2000, 0x3000, 1000, 500, 0x2000});
        // With a divisor of 1000 the table's depth word of 500 becomes the factor 0.5 expected
        // below.
        kiln::writef64(w.rdram, game::kStageFxDepthDivisor, 1000.0);
        kiln::write8(w.rdram, kConfig + 0x1C, c.type);
        kiln::write32(w.rdram, kConfig + 0x20, kCustom);
        kiln::write32(w.rdram, kConfig + 0x18, 22050);
        w.call(game::lib_audio_heap_init, {kHeap, 0x80500000, 0x100000});
        // Dirties the first 0x40000 bytes of the heap region after it is set up. The delay line
        // takes 70000 x 2 = 140000 bytes (0x222E0), so it lies within the dirtied part and its
        // zeros must come from the constructor.
        for (uint32_t a = 0x80500000; a < 0x80540000; a += 4) kiln::write32(w.rdram, a, 0xEEEEEEEE);
        w.call(game::lib_audio_fx_new, {kStage, kConfig, kHeap});
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kStage + 4, 4),
                  (std::vector<uint32_t>{0x8010E62C, 0x8010E614, 0, 5}))
            << c.name;
        EXPECT_EQ(kiln::read32(w.rdram, kStage + 0x28), 0x8010E3B8u) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, kStage + 0x24), 1u) << c.name << ": the low byte of word 0";
        EXPECT_EQ(kiln::read32(w.rdram, kStage + 0x1C), 70000u) << c.name;
        const uint32_t base = kiln::read32(w.rdram, kStage + 0x14);
        // The write position of a new line starts at its base.
        EXPECT_EQ(kiln::read32(w.rdram, kStage + 0x18), base) << c.name;
        // Probes both ends of the line and both sides of sample 65536, where a 16-bit clearing
        // count would have wrapped and left the rest dirty.
        for (uint32_t k : {0u, 65535u, 65536u, 69999u})
            EXPECT_EQ(kiln::read16(w.rdram, base + 2 * k), 0u) << c.name << k;
        const uint32_t section = kiln::read32(w.rdram, kStage + 0x20);
        EXPECT_EQ(kiln::read16(w.rdram, section + 0x0A), 0x1000u) << c.name << ": feedback";
        EXPECT_EQ(kiln::read16(w.rdram, section + 0x08), 0x2000u) << c.name << ": feed-forward";
        EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, section + 0x10), 2.0f / 22050.0f) << c.name;
        // 80 - 480 as an unsigned distance, half of it.
        EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, section + 0x1C), static_cast<float>(0.5 * 4294966896.0)) << c.name;
        EXPECT_NE(kiln::read32(w.rdram, section + 0x24), 0u) << c.name << ": a resampler";
        EXPECT_EQ(kiln::read16(w.rdram, kiln::read32(w.rdram, section + 0x20) + 2), 0x3000u)
            << c.name << ": low-pass gain";
    }
}

}  // namespace
