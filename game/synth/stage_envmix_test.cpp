/*
 * Drives the stage by register calls on simulated memory, against a fake source that leaves a
 * marker command for each pull. MixerWorld builds the heap, the stage and the source connection in
 * that order. The block tests then start the voice with code 9, queue updates and read back the
 * command words and the record, while the last test calls the rate, volume and exponent helpers
 * directly with known numbers.
 */
#include "synth/stage_envmix.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_records.hpp"
#include "system/table_test_world.hpp"

namespace {

// Only the call matters: it runs while globals are initialised, and its result is not read.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kMixer = 0x80400000;
constexpr uint32_t kHeap = 0x80400100;
constexpr uint32_t kRegion = 0x80410000;
constexpr uint32_t kSource = 0x80420000;
constexpr uint32_t kSourcePull = 0x80420100;
constexpr uint32_t kSourceParam = 0x80420200;
constexpr uint32_t kSynth = 0x80430000;
constexpr uint32_t kUpdate = 0x80440000;
constexpr uint32_t kCommands = 0x80450000;

// A mixer whose source writes one command 0xAA naming the cursor it was given; invented equal-power
// entries of 0x4000 and a rate table of base-2 logarithms.
struct MixerWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    // Must stay below fakes, which its initialiser uses, because members are built in declaration
    // order.
    kiln::testing::FakeFunction& source_param = fakes.add(kSourceParam, "resampler param").returns(0);

    MixerWorld() {
        // The low bits of the first word carry the sample count, so a test can tell how long each
        // sub-frame was. The second word is the cursor's content at the time of the call.
        fakes.add(kSourcePull, "resampler pull").does([](uint8_t* r, RegisterContext* c) {
            const uint32_t p = kiln::stack_arg_u32(r, c, 4);
            kiln::write32(r, p, 0xAA000000 | kiln::arg_u32(c, 2));
            kiln::write32(r, p + 4, static_cast<uint32_t>(kiln::reads16(r, kiln::arg_u32(c, 1))));
            kiln::ret_u32(c, p + 8);
        });
        // With a constant table every pan gives left and right the same half volume, so the
        // expected words do not depend on the pan.
        for (int i = 0; i < 128; ++i) kiln::write16(rdram, game::envmix::kEqPower + 2 * i, 0x4000);
        // The log2 of each mantissa step, so that a ramp between equal volumes has rate 1.0.
        for (int i = 0; i < 8; ++i) kiln::writef64(rdram, game::envmix::kRateTable + 8 * i, std::log2((i + 8) / 16.0));
        // Rates with a length are checked only between equal volumes, where the logarithm is 0 and
        // this scale drops out.
        kiln::writef64(rdram, game::envmix::kRateScale, 1.0);
        kiln::writef64(rdram, game::envmix::kFractionScale, 65536.0);
        kiln::write32(rdram, game::envmix::kSynthRecord, kSynth);
        // The stage reads the pull address at +4 and the parameter handler at +8.
        kiln::testing::plant_words(rdram, kSource, {0, kSourcePull, kSourceParam});
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x1000});
        // The heap has to be ready first, since the new stage allocates its mixer state from it.
        kiln::call(rdram, ctx, game::lib_audio_stage_new_e, {kMixer, kHeap});
        kiln::call(rdram, ctx, game::lib_audio_envmix_param, {kMixer, 1, kSource});
    }
    std::vector<uint32_t> pull(int32_t n, int32_t t = 0) {
        // Makes room for the fifth argument, the command pointer. Each pull writes from kCommands
        // again, so the words returned belong to that pull alone.
        kiln::StackFrame frame(ctx, 0x18);
        const uint32_t end = kiln::call_u32(rdram, ctx, game::lib_audio_envmix_pull,
                                            {kMixer, 0, static_cast<uint32_t>(n), static_cast<uint32_t>(t), kCommands});
        return kiln::testing::read_words(rdram, kCommands, (end - kCommands) / 4);
    }
    void queue(int16_t type, int32_t time, uint32_t value, uint32_t index = 0) {
        // Updates are seven words long, so those queued together need different indexes or they
        // overwrite each other. The first word, the link, is planted as 0 to end the list.
        const uint32_t u = kUpdate + 28 * index;
        kiln::testing::plant_words(rdram, u, {0, static_cast<uint32_t>(time), 0, value, 0, 0, 0});
        kiln::write16(rdram, u + update::kType, static_cast<uint16_t>(type));
        kiln::call(rdram, ctx, game::lib_audio_envmix_param, {kMixer, 3, u});
    }
};

std::vector<uint32_t> opcodes(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out;
    // Commands are pairs of words with the opcode in the top byte of the first.
    for (size_t i = 0; i < words.size(); i += 2) out.push_back(words[i] >> 24);
    return out;
}

TEST(StageEnvMixer, APlayingBlockPullsSetsUpAndMixesWithVolumesOnlyWhenTheEnvelopeChanged) {
    MixerWorld w;
    EXPECT_TRUE(w.pull(160).empty()) << "stopped: nothing";
    kiln::call(w.rdram, w.ctx, game::lib_audio_envmix_param, {kMixer, 9, 0});
    EXPECT_EQ(w.source_param.calls().back().args[1], 9u) << "the start goes on to the resampler";
    auto words = w.pull(160);
    // The source's marker, two buffer setups, five volume commands, then the mix. At two words
    // each, the mix begins at word 16.
    ASSERT_EQ(opcodes(words), (std::vector<uint32_t>{0xAA, 0x08, 0x08, 0x09, 0x09, 0x09, 0x09, 0x09, 0x03}));
    EXPECT_EQ(words[2], 0x08000000u);
    EXPECT_EQ(words[3], (0x440u << 16) | 320);
    EXPECT_EQ(words[5], (0x6C0u << 16) | 0x800);
    EXPECT_EQ(words[16] >> 16, 0x0309u);
    // The first rendered block cleared the changed flag, so the volume commands drop out and the
    // mix moves up to word 6.
    words = w.pull(160);
    EXPECT_EQ(opcodes(words), (std::vector<uint32_t>{0xAA, 0x08, 0x08, 0x03}));
    EXPECT_EQ(words[6] >> 16, 0x0308u);
    EXPECT_EQ(words[1], 0u) << "the input cursor starts at 0 in every block";
}

TEST(StageEnvMixer, UpdatesSplitTheBlockAtTheirTimeAndStartsRenderNothing) {
    MixerWorld w;
    kiln::call(w.rdram, w.ctx, game::lib_audio_envmix_param, {kMixer, 9, 0});
    w.pull(16);
    // A pan change 40 samples in, a start (no sub-frame) 40 later, the rest 80.
    w.queue(12, 1040, 100, 0);
    w.queue(14, 1080, 0x80470000, 1);
    w.queue(12, 2000, 5, 2);  // beyond the block: stays queued
    // The block shrinks from 160 to 120 at the pan change and to 80 at the start. The third update
    // lies 920 samples after the second, more than the 80 left.
    const auto words = w.pull(160, 1000);
    std::vector<uint32_t> pulls;
    for (size_t i = 0; i < words.size(); i += 2)
        if ((words[i] >> 24) == 0xAA) pulls.push_back(words[i] & 0xFFFF);
    EXPECT_EQ(pulls, (std::vector<uint32_t>{40, 80})) << "40 before the pan, 80 after the start";
    EXPECT_EQ(kiln::reads16(w.rdram, kMixer + 0x18), 100);
    EXPECT_EQ(kiln::read32(w.rdram, kMixer + 0x3C), kUpdate + 56) << "the late update waits";
    // Updates join the pool at its head, so the second one, handled last, is found there.
    EXPECT_EQ(kiln::read32(w.rdram, kSynth + 0x2C), kUpdate + 28) << "used updates go back to the pool";
    // The start asked for the wave table and the start on the resampler.
    const auto calls = w.source_param.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].args[1], 5u);
    EXPECT_EQ(calls[calls.size() - 2].args[2], 0x80470000u);
    EXPECT_EQ(calls.back().args[1], 9u);
}

TEST(StageEnvMixer, RampRatesAndVolumesAlongARamp) {
    MixerWorld w;
    struct Case {
        const char* name;
        double volume, target;
        int32_t count;
        int16_t rate;
        uint16_t fraction;
    };
    // In the last case the ratio 1 splits into 0.5 and exponent 1; the table gives -1 for 0.5, and
    // -1 + 1 = 0 leaves a factor of exactly 1.
    const Case cases[] = {
        {"no length, rising", 100, 200, 0, 0x7FFF, 0xFFFF},
        {"no length, equal", 100, 100, 0, 0x7FFF, 0xFFFF},
        {"no length, falling", 200, 100, 0, 0, 0},
        {"a ramp of unit steps", 100, 100, 160, 1, 0},
    };
    for (const Case& c : cases) {
        kiln::StackFrame frame(w.ctx, 0x20);
        const uint32_t fraction = frame.base() + 0x18;
        w.ctx->f12.d = c.volume;
        w.ctx->f14.d = c.target;
        EXPECT_EQ(static_cast<int16_t>(kiln::call_u32(w.rdram, w.ctx, game::lib_audio_env_rate,
                                                      {0, 0, static_cast<uint32_t>(c.count), fraction})),
                  c.rate)
            << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, fraction), c.fraction) << c.name;
    }
    struct Volume {
        int32_t samples, ri, rf;
        float result;
    };
    // In order: 7 samples make no full step of eight, 16 make two doublings, and 24 make three
    // halvings, from 10 to 1.25.
    for (const Volume& v : {Volume{7, 2, 0, 10.0f}, Volume{16, 2, 0, 40.0f}, Volume{24, 0, 0x8000, 1.25f}}) {
        w.ctx->f12.fl = 10.0f;
        EXPECT_FLOAT_EQ(kiln::call_f32(w.rdram, w.ctx, game::lib_audio_env_volume,
                                       {0, static_cast<uint32_t>(v.samples), static_cast<uint32_t>(v.ri),
                                        static_cast<uint32_t>(v.rf)}),
                        v.result)
            << v.samples;
    }
    struct Split {
        double x, mantissa;
        int32_t exponent;
    };
    // 0.5 already lies in the mantissa range and stays as it is, while 3.0 has to be halved twice.
    for (const Split& s : {Split{0.0, 0.0, 0}, Split{3.0, 0.75, 2}, Split{-0.3, -0.6, -1}, Split{0.5, 0.5, 0}}) {
        kiln::StackFrame frame(w.ctx, 0x20);
        w.ctx->f12.d = s.x;
        kiln::call(w.rdram, w.ctx, game::lib_audio_split_exponent, {0, 0, frame.base() + 0x18});
        EXPECT_DOUBLE_EQ(w.ctx->f0.d, s.mantissa) << s.x;
        EXPECT_EQ(kiln::reads32(w.rdram, frame.base() + 0x18), s.exponent) << s.x;
    }
}

}  // namespace
