/*
 * Runs the second synthesizer's driver routines against simulated memory, with faked allocation
 * and faked neighbouring stage routines. SynthWorld supplies predictable heap addresses, a call
 * log and the divisors for time conversion. Frame tests first call activate, which plants a
 * synthesizer by hand with a recording output stage, then link clients to it. The start-up test
 * instead lets lib_audio_init build everything and derives each expected address from the order
 * and size of the allocations. Results are read back from the record's words, the command list and
 * the logged arguments.
 */
#include "synth_unused/synth_driver.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "synth_unused/stages.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Words = std::vector<uint32_t>;

constexpr uint32_t kSynth = 0x80300000;
constexpr uint32_t kConfig = 0x80300100;
constexpr uint32_t kHeapRecord = 0x80300200;
constexpr uint32_t kHeapBase = 0x80400000;
constexpr uint32_t kList = 0x80320000;
// Lies 0xF00 bytes after kList, so a command list in these tests has room for 480 commands of
// eight bytes before it would overwrite the count.
constexpr uint32_t kCount = 0x80320F00;
constexpr uint32_t kOutput = 0x80500000;
constexpr uint32_t kOutputStage = 0x80330000;
constexpr uint32_t kClientA = 0x80340000, kClientB = 0x80340020;

// Test world holding the fakes and divisors that the cases share. It creates no synthesizer: a
// test either calls activate, plants the words it needs, or runs lib_audio_init.
struct SynthWorld : GameWorld {
    SynthWorld() {
        // A bump heap in place of the game library's allocator.
        fake(0x80105A70, "heap_alloc").records_stack_args(1).does([this](uint8_t* r, RegisterContext* c) {
            // Size is the fourth argument times the fifth, which is passed on the stack, rounded
            // up to 16. Two voices of 220 bytes take 440, so the next block starts 448 bytes
            // later. The address sums in the start-up test rely on this rounding.
            const uint32_t size = (kiln::arg_u32(c, 3) * kiln::stack_arg_u32(r, c, 4) + 15) & ~15u;
            kiln::ret_u32(c, next_block);
            next_block += size;
        });
        // These stand in for routines that the driver calls by address. The names are matched as
        // text against the call log further down, so renaming one here means changing the
        // expectations too.
        for (auto [vram, name] : {std::pair{0x801039B0u, "stage_new_output"},
                                  {0x801039F4u, "stage_new_main_bus"},
                                  {0x80103A48u, "stage_new_aux_bus"},
                                  {0x80103A9Cu, "resampler_new"},
                                  {0x80103B24u, "stage_new_decoder"},
                                  {0x80103BCCu, "stage_new_mixer"},
                                  {0x80106EE0u, "decoder_param"},
                                  {0x80104374u, "mixer_param"},
                                  {0x80104150u, "aux_bus_param"},
                                  {0x80107D60u, "main_bus_param"},
                                  {0x80103D10u, "fx_new"},
                                  {0x8010D9C0u, "resample_param"},
                                  {0x8010E614u, "param_store"}}) {
            fake(vram, name);
        }
        // With a divisor of one million, rate times microseconds divided by it gives samples
        // directly: 32000 x 1000 / 1000000 = 32.
        kiln::writef64(rdram, kLibClientTimeDivisor, 1000000.0);
        kiln::writef64(rdram, kLibTimeDivisor, 1000000.0);
    }
    // An active synthesizer with an output stage whose routines are recorded.
    void activate(uint32_t rate = 32000) {
        // The driver finds the active synthesizer through this global word, so lib_audio_frame and
        // the parameter record routines need it set although they take no synthesizer argument.
        kiln::write32(rdram, envmix::kSynthRecord, kSynth);
        kiln::write32(rdram, kSynth + 0x44, rate);
        kiln::write32(rdram, kSynth + 0x48, 160);
        kiln::write32(rdram, kSynth + 0x38, kOutputStage);
        // Word +0x04 of the stage holds the pull routine and +0x08 the parameter routine, matching
        // the two fakes registered below.
        kiln::write32(rdram, kOutputStage + 0x04, 0x80600000);
        kiln::write32(rdram, kOutputStage + 0x08, 0x80600004);
        output_param = &fake(0x80600004, "output_param");
        // Writes one eight-byte command at the list position given as fifth argument and returns
        // the position after it, as the frame routine continues from the returned address. The
        // marker holds the batch's sample count in its low bits and the batch's starting sample in
        // the second word.
        output_pull = &fake(0x80600000, "output_pull").records_stack_args(1).does([](uint8_t* r, RegisterContext* c) {
            const uint32_t at = kiln::stack_arg_u32(r, c, 4);
            kiln::write32(r, at, 0xAA000000 | kiln::arg_u32(c, 2));  // one marker command per batch
            kiln::write32(r, at + 4, kiln::arg_u32(c, 3));
            kiln::ret_u32(c, at + 8);
        });
    }
    // Writes the three client words the frame routine uses: the link to the next client, the
    // callback and the sample time at which it is due. A link of 0 ends the list.
    void client(uint32_t at, uint32_t time, uint32_t callback, uint32_t next) {
        kiln::write32(rdram, at + 0x00, next);
        kiln::write32(rdram, at + 0x08, callback);
        kiln::write32(rdram, at + 0x10, time);
    }

    uint32_t next_block = kHeapBase;
    kiln::testing::FakeFunction* output_param = nullptr;
    kiln::testing::FakeFunction* output_pull = nullptr;
};

TEST(SecondSynth, AFrameWithoutClientsEmitsNothing) {
    SynthWorld w;
    w.activate();
    // A stale 99 makes the check meaningful: the routine has to store the 0 itself.
    kiln::write32(w.rdram, kCount, 99);
    EXPECT_EQ(w.call(lib_audio_frame, {kList, kCount, kOutput, 400}), kList);
    EXPECT_EQ(w.u32(kCount), 0u);
    EXPECT_EQ(w.output_pull->call_count(), 0u);
}

TEST(SecondSynth, AFrameIsBuiltInBatchesOfAtMost160Samples) {
    SynthWorld w;
    w.activate();
    w.fake(0x80610000, "client_callback").returns(1000000);  // a second later
    // The due time is far past the frame. The client is there because a frame without clients
    // emits nothing.
    w.client(kClientA, 0x7FFF0000, 0x80610000, 0);
    kiln::write32(w.rdram, kSynth, kClientA);
    const uint32_t end = w.call(lib_audio_frame, {kList, kCount, kOutput, 400});
    // 400 samples split into 160, 160 and 80 (0x50), starting at samples 0, 160 and 320. Each
    // batch is a 0x07000000 command followed by the marker from the fake pull.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kList, (end - kList) / 4),
              (Words{0x07000000, 0, 0xAA0000A0, 0, 0x07000000, 0, 0xAA0000A0, 160, 0x07000000, 0, 0xAA000050, 320}));
    // Three batches of two commands each; the count is in commands, not words.
    EXPECT_EQ(w.u32(kCount), 6u);
    Words outputs;
    for (const auto& c : w.output_param->calls()) outputs.insert(outputs.end(), {c.args[1], c.args[2]});
    // Parameter 6 sets the output address before each batch. A sample takes four bytes in the
    // output, so 160 samples advance it by 640.
    EXPECT_EQ(outputs, (Words{6, kOutput, 6, kOutput + 640, 6, kOutput + 1280}));
    EXPECT_EQ(w.u32(kSynth + 0x20), 400u);
}

TEST(SecondSynth, ClientsDueInTheFrameRunFirstAndOnlyTheNextTimeIsCutTo16) {
    SynthWorld w;
    w.activate(32000);
    std::vector<uint32_t> order;
    // 1000 us at 32000 Hz: 32 samples; 1531.25 us: 49 samples, added as they are.
    w.fake(0x80610000, "client_a").does([&](uint8_t*, RegisterContext* c) {
        order.push_back(kiln::arg_u32(c, 0));
        kiln::ret_u32(c, 1000);
    });
    w.fake(0x80610004, "client_b").does([&](uint8_t*, RegisterContext* c) {
        order.push_back(kiln::arg_u32(c, 0));
        kiln::ret_u32(c, 1531);
    });
    w.client(kClientA, 5, 0x80610000, kClientB);
    w.client(kClientB, 40, 0x80610004, 0);
    kiln::write32(w.rdram, kSynth, kClientA);
    w.call(lib_audio_frame, {kList, kCount, kOutput, 64});
    // A at 5 -> 37, A at 37 -> 69, B at 40 -> 89 (1531 us is 48.99 samples, rounded to 49); A at 69
    // lies past the frame.
    EXPECT_EQ(order, (std::vector<uint32_t>{kClientA, kClientA, kClientB}));
    EXPECT_EQ(w.u32(kClientA + 0x10), 69u);
    EXPECT_EQ(w.u32(kClientB + 0x10), 89u);
    EXPECT_EQ(w.u32(kSynth + 0x1C), 64u) << "69 cut to a multiple of 16";
    EXPECT_EQ(w.output_pull->call_count(), 1u) << "commands only after the callbacks";
}

TEST(SecondSynth, TimeConversionRoundsThenCutsTo16) {
    SynthWorld w;
    w.activate(32000);
    // Half a sample is added before truncation and the low four bits are dropped last, so a result
    // can be up to 15 samples short of the rounded value.
    EXPECT_EQ(w.call(lib_time_to_samples, {kSynth, 1000}), 32u);
    EXPECT_EQ(w.call(lib_time_to_samples, {kSynth, 1484}), 32u) << "47.49 + 0.5 truncates to 47, cut to 32";
    EXPECT_EQ(w.call(lib_time_to_samples, {kSynth, 1500}), 48u) << "48.5 truncates to 48";
}

TEST(SecondSynth, ParameterRecordsArePushedAndPoppedOnTheActiveSynthesizer) {
    SynthWorld w;
    w.activate();
    kiln::write32(w.rdram, kSynth + 0x2C, 0);
    EXPECT_EQ(w.call(lib_chain_pop), 0u);
    EXPECT_EQ(w.u32(kSynth + 0x2C), 0u) << "an empty list stays empty";
    // The list is last in, first out: the second record pushed is the first one popped.
    w.call(lib_chain_push, {0x80350000});
    w.call(lib_chain_push, {0x80350020});
    EXPECT_EQ(w.call(lib_chain_pop), 0x80350020u);
    EXPECT_EQ(w.u32(0x80350020), 0u) << "a popped record's link is cleared";
    EXPECT_EQ(w.call(lib_chain_pop), 0x80350000u);
    EXPECT_EQ(w.call(lib_chain_pop), 0u);
}

TEST(SecondSynth, ReleasedVoicesReturnToTheFreeList) {
    SynthWorld w;
    constexpr uint32_t kV1 = 0x80360000, kV2 = 0x80360100;
    // Clears the six words from +0x04 to +0x18, the three voice lists, so that the links start
    // from empty heads.
    for (uint32_t off = 0x04; off < 0x1C; off += 4) kiln::write32(w.rdram, kSynth + off, 0);
    w.call(lib_list_move, {kSynth, kV1});
    w.call(lib_list_move, {kSynth, kV2});
    // Each release goes to the head, so the list now reads V2, V1. Collecting from that head
    // reverses it, and the free list ends as V1, V2.
    EXPECT_EQ(w.u32(kSynth + 0x14), kV2);
    w.call(lib_voices_collect, {kSynth});
    EXPECT_EQ(w.u32(kSynth + 0x14), 0u);
    EXPECT_EQ(w.u32(kSynth + 0x04), kV1) << "each taken from the released head goes to the free head";
    EXPECT_EQ(w.u32(kV1), kV2);
}

TEST(SecondSynth, InitBuildsOnceAndCloseForgetsTheSynthesizer) {
    SynthWorld w;
    // Two voices and three parameter records. Both counts enter the address sums below: the last
    // voice is at 1 x 220 and the last record at 2 x 28 = 56.
    kiln::write32(w.rdram, kConfig + 0x04, 2);
    kiln::write32(w.rdram, kConfig + 0x08, 3);
    kiln::write32(w.rdram, kConfig + 0x10, 0x80370000);
    kiln::write32(w.rdram, kConfig + 0x14, kHeapRecord);
    kiln::write32(w.rdram, kConfig + 0x18, 22050);
    w.call(lib_audio_init, {kSynth, kConfig});
    EXPECT_EQ(w.u32(envmix::kSynthRecord), kSynth);
    EXPECT_EQ(w.u32(kSynth + 0x44), 22050u);
    EXPECT_EQ(w.u32(kSynth + 0x48), 160u);
    EXPECT_EQ(w.u32(kSynth + 0x28), kHeapRecord);
    const uint32_t output = w.u32(kSynth + 0x38), aux = w.u32(kSynth + 0x34), main_bus = w.u32(kSynth + 0x30);
    EXPECT_EQ(output, kHeapBase);
    EXPECT_EQ(aux, kHeapBase + 32);
    // Block sizes after rounding: 32 for the output stage, 80 for the auxiliary bus and 16 for the
    // block between that bus and the main bus. Changing the order of allocations in the driver
    // moves these addresses.
    EXPECT_EQ(main_bus, kHeapBase + 32 + 80 + 16);
    // Voices in address order, each linked after the free head: the last is first.
    const uint32_t voices = main_bus + 32 + 16;
    EXPECT_EQ(w.u32(kSynth + 0x04), voices + 220);
    EXPECT_EQ(w.u32(voices + 220 + 0x0C), voices + 220 + 0x8C) << "channel stage is the mixer";
    EXPECT_EQ(w.u32(output), main_bus) << "the output stage pulls the main bus";
    // Parameter records: the list starts with the last.
    const uint32_t params = voices + ((2 * 220 + 15) & ~15u);
    EXPECT_EQ(w.u32(kSynth + 0x2C), params + 56);
    EXPECT_EQ(w.u32(params + 56), params + 28);
    Words main_sources;
    // The log also holds the calls to the other stages, so it is filtered by name. One matching
    // call with parameter 2 is expected, naming the auxiliary bus as source.
    for (const auto& c : w.fakes.calls()) {
        if (c.name == "main_bus_param") main_sources.insert(main_sources.end(), {c.args[0], c.args[1], c.args[2]});
    }
    EXPECT_EQ(main_sources, (Words{main_bus, 2, aux})) << "without an effect the aux bus feeds the main bus";

    const uint32_t active = w.u32(envmix::kSynthRecord);
    w.call(lib_audio_init, {0x80380000, kConfig});
    EXPECT_EQ(w.u32(envmix::kSynthRecord), active) << "a second start is ignored";
    // Plants a client so that the 0 expected after closing shows the word being cleared.
    kiln::write32(w.rdram, kSynth, kClientA);
    w.call(lib_audio_close, {kSynth});
    EXPECT_EQ(w.u32(envmix::kSynthRecord), 0u);
    EXPECT_EQ(w.u32(kSynth), 0u);
}

TEST(SecondSynth, TheEffectLiesInsideTheAuxBusAndFeedsTheMainBus) {
    SynthWorld w;
    // Only the two bus addresses are planted, since attaching an effect needs no built synthesizer
    // here.
    kiln::write32(w.rdram, kSynth + 0x34, 0x80380000);
    kiln::write32(w.rdram, kSynth + 0x30, 0x80390000);
    w.fakes.clear_log();
    EXPECT_EQ(w.call(lib_audio_fx_attach, {kSynth, 1, kConfig, kHeapRecord}), 0x80380000u + 76 + 32);
    std::vector<std::string> names;
    // Each entry joins the routine's name with its first argument as an offset from 0x80380000.
    // Offset 108 is the effect record (76 + 32) and 65536 is the main bus at 0x80390000. The order
    // is checked as well: the effect is created before it is connected.
    for (const auto& c : w.fakes.calls()) names.push_back(c.name + " " + std::to_string(c.args[0] - 0x80380000));
    EXPECT_EQ(names, (std::vector<std::string>{"fx_new 108", "param_store 108", "main_bus_param 65536"}));
}

TEST(SecondSynth, TheOutputStageInterleavesAndSavesToItsAddress) {
    SynthWorld w;
    constexpr uint32_t kStage = 0x80390000;
    w.call(lib_output_param, {kStage, 6, 0x00123400});
    // The fifth argument is the command list position. No source has been set with parameter 1, so
    // the expected list holds just the stage's own four commands.
    const uint32_t end = w.call(lib_output_pull, {kStage, 0x80391000, 160, 0, kList});
    // 320 is 160 samples of two bytes for one channel; 640 is both channels once interleaved. The
    // last word is the address set through parameter 6.
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kList, (end - kList) / 4),
              (Words{0x08000000, 320, 0x0D000000, 0x04400580, 0x08000000, 640, 0x06000000, 0x00123400}));
}

}  // namespace
}  // namespace game
