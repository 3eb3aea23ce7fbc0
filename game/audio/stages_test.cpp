/*
 * Runs the audio stages' constructors, parameter routines and bus pulls on emulated RDRAM and
 * compares the records and command words they write. StageWorld keeps memory, registers and fakes
 * together and reads commands back from kCommands up to the end address a pull returns. The bus
 * test builds a bus, adds sources through its parameter routine and then pulls it; the sources'
 * own pull is a fake, so the command list shows when each one ran.
 */
#include "audio/stages.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "audio/heap.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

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
    std::vector<uint32_t> words(uint32_t end) const {
        return kiln::testing::read_words(rdram, kCommands, (end - kCommands) / 4);
    }
};

TEST(AudioStages, ConstructorsWriteTheHeaderAndTheirFields) {
    StageWorld w;
    struct Case {
        const char* name;
        TranslatedFunction* fn;
        // Pull routine, parameter routine, a zero word and a number that differs by stage come
        // first; the stage's own fields start at +0x14.
        std::vector<uint32_t> header_and_fields;  // words from +0x04
    };
    w.call(game::lib_audio_heap_init, {kHeap, kRegion, 0x1000});
    // The buses start with 0 sources at +0x14 and keep the third argument, 5, at +0x18. The
    // resampler's kRegion is the first block of the fresh heap, and 0x3F800000 is 1.0 as a float.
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
        // The pattern tells a field set to 0 from one never written.
        for (uint32_t off = 0; off < 0x40; off += 4) kiln::write32(w.rdram, kStage + off, 0xA5A5A5A5);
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
        // Byte counts are twice n: 184 samples clear 368 bytes, 160 clear 320. The main bus
        // follows its source with two mixes, 0x6C0 into 0x440 and 0x800 into 0x580, whose targets
        // are the buffers it cleared first.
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
    for (const Case& c : cases) {
        StageWorld w;
        // The fifth argument is the place for the next command. Returning p + 8 moves it past the
        // two words written, so the next writer does not overwrite them.
        w.fakes.add(kSourcePull, "source").records_stack_args(1).does([](uint8_t* r, RegisterContext* x) {
            const uint32_t p = kiln::stack_arg_u32(r, x, 4);
            kiln::write32(r, p, 0xAA000000);
            kiln::write32(r, p + 4, kiln::arg_u32(x, 0));
            kiln::ret_u32(x, p + 8);
        });
        w.call(c.main ? game::lib_audio_stage_new_b : game::lib_audio_stage_new_c, {kStage, kSources, 4});
        for (uint32_t i = 0; i < c.sources; ++i) {
            // A bus finds the pull routine at +0x04 of the source, so this one word is all the
            // source needs here.
            kiln::write32(w.rdram, kSourceStage + 0x100 * i + 4, kSourcePull);
            EXPECT_EQ(w.call(c.main ? game::lib_audio_param_b : game::lib_audio_param_a,
                             {kStage, 2, kSourceStage + 0x100 * i}),
                      0u);
        }
        // Codes other than 2 change nothing.
        w.call(c.main ? game::lib_audio_param_b : game::lib_audio_param_a, {kStage, 1, 0x80500000});
        EXPECT_EQ(kiln::read32(w.rdram, kStage + 0x14), c.sources) << c.name;
        // The pull's fifth argument travels on the stack, above the slots of the four register
        // arguments, so the caller needs a frame to hold it.
        kiln::StackFrame frame(w.ctx, 0x18);
        const uint32_t end = w.call(c.main ? game::lib_audio_mainbus_pull : game::lib_audio_auxbus_pull,
                                    {kStage, kCursor, c.n, 1234, kCommands});
        EXPECT_EQ(w.words(end), c.words) << c.name;
    }
}

}  // namespace
