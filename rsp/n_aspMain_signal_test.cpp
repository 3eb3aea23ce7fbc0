// ADPCM decode, resample and envelope mixer of the audio microcode. The decoder is checked against the
// host's VADPCM codec, an independent implementation of the same format.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/vadpcm.hpp"
#include "kiln/rdram.hpp"
#include "kiln/rsp.hpp"
#include "rsp/n_aspMain.hpp"
#include "rsp/testing/audio_world.hpp"

namespace rsp {
namespace {

using testing::AudioWorld;
using testing::CommandList;
using testing::dmem16;

constexpr uint32_t kBook = 0x80340000;
constexpr uint32_t kFrames = 0x80341000;
constexpr uint32_t kState = 0x80342000;
constexpr uint32_t kLoopState = 0x80342100;
constexpr uint32_t kDest = 0x80350000;
constexpr uint32_t kSource = 0x80360000;
constexpr uint32_t kDecodeOut = 0x170;  // decoder output offset, as the library uses it

using Book = std::array<int32_t, 64>;

void plant_book(AudioWorld& world, const Book& book, uint32_t predictors = 4) {
    std::vector<uint8_t> bytes(128);
    audio::vadpcm_pack_book(book.data(), bytes.data());
    bytes.resize(32 * predictors, 0);
    kiln::copy_to_rdram(world.rdram, kBook, bytes.data(), bytes.size());
}

void plant_bytes(AudioWorld& world, uint32_t at, const std::vector<uint8_t>& bytes) {
    kiln::copy_to_rdram(world.rdram, at, bytes.data(), bytes.size());
}

std::vector<int16_t> rdram_samples(const AudioWorld& world, uint32_t at, size_t n) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = world.sample(at + 2 * static_cast<uint32_t>(i));
    return out;
}

// Decodes `frames` frames at kFrames with one task; the decoded samples are saved to kDest.
bool decode_task(AudioWorld& world, uint32_t frames, uint32_t flags, uint32_t predictors = 4) {
    const uint32_t bytes = 9 * frames;
    return world.run(CommandList{}
                         .codebook(32 * predictors, kBook)
                         .load(0, (bytes + 7) & ~7u, kFrames)
                         .adpcm(kState, flags, 32 * frames, 0, kDecodeOut)
                         .save(kDecodeOut + 32, 32 * frames, kDest));
}

Book random_book(std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> coefficient(-4096, 4096);
    Book b{};
    for (int32_t& c : b) c = coefficient(rng);
    return b;
}

TEST(AspMainAdpcm, DecodesLikeTheHostCodecAcrossTasksThroughTheStateBlock) {
    std::mt19937 rng(2024);
    AudioWorld world;
    const Book book = random_book(rng);
    plant_book(world, book);
    constexpr uint32_t kTasks = 12, kPerTask = 8;
    std::vector<uint8_t> all;
    for (uint32_t f = 0; f < kTasks * kPerTask; ++f) {
        // Every predictor and scale 0-12; loud frames saturate through the large scales.
        all.push_back(static_cast<uint8_t>(((f % 13) << 4) | ((f / 13) % 4)));
        for (int m = 0; m < 8; ++m) all.push_back(static_cast<uint8_t>(rng()));
    }
    const std::vector<int16_t> expected = audio::vadpcm_decode(book.data(), all);
    int saturated = 0;
    for (int16_t s : expected) saturated += (s == 32767 || s == -32768);
    ASSERT_GT(saturated, 0) << "fixture must include saturating frames";

    for (uint32_t t = 0; t < kTasks; ++t) {
        plant_bytes(world, kFrames,
                    std::vector<uint8_t>(all.begin() + 9 * kPerTask * t, all.begin() + 9 * kPerTask * (t + 1)));
        ASSERT_TRUE(decode_task(world, kPerTask, t == 0 ? 1 : 0));
        const auto got = rdram_samples(world, kDest, 16 * kPerTask);
        for (uint32_t i = 0; i < 16 * kPerTask; ++i)
            ASSERT_EQ(got[i], expected[16 * kPerTask * t + i]) << "task " << t << " sample " << i;
        // The state block holds the task's last 16 samples for the next task.
        ASSERT_EQ(rdram_samples(world, kState, 16),
                  std::vector<int16_t>(expected.begin() + 16 * kPerTask * (t + 1) - 16,
                                       expected.begin() + 16 * kPerTask * (t + 1)));
    }
}

TEST(AspMainAdpcm, FrameHeadersBeyondTheHostFormatDecodeAsTheMicrocodeReadsThem) {
    std::mt19937 rng(5);
    const Book book = random_book(rng);
    // A six-predictor area: predictor 5 has entries of its own where the host codec reads 5 as 3.
    Book as_host = book;
    Book fifth{};
    for (int32_t& c : fifth) c = static_cast<int32_t>(rng() % 4096) - 2048;
    std::copy(fifth.begin(), fifth.begin() + 16, as_host.begin() + 48);
    std::vector<uint8_t> payload(8);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(rng());
    struct Case {
        const char* name;
        uint8_t header;       // what the microcode decodes
        uint8_t host_header;  // the frame the host codec decodes to the same samples
    };
    const Case cases[] = {
        {"scale 13 acts as 12", 0xD1, 0xC1},
        {"scale 15 acts as 12", 0xF2, 0xC2},
        {"predictor 5 reads its own entries", 0x45, 0x43},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        std::vector<uint8_t> six(192);
        audio::vadpcm_pack_book(book.data(), six.data());
        std::vector<uint8_t> fifth_bytes(128);
        audio::vadpcm_pack_book(fifth.data(), fifth_bytes.data());
        std::copy(fifth_bytes.begin(), fifth_bytes.begin() + 32, six.begin() + 160);
        plant_bytes(world, kBook, six);
        // A header byte, then the payload (sized first: GCC 12 at -O3 misreads an insert after a
        // one-byte vector as an overflow).
        std::vector<uint8_t> frame(1 + payload.size());
        frame[0] = c.header;
        std::copy(payload.begin(), payload.end(), frame.begin() + 1);
        plant_bytes(world, kFrames, frame);
        ASSERT_TRUE(decode_task(world, 1, 1, 6)) << c.name;
        std::vector<uint8_t> host_frame = frame;
        host_frame[0] = c.host_header;
        EXPECT_EQ(rdram_samples(world, kDest, 16), audio::vadpcm_decode(as_host.data(), host_frame)) << c.name;
    }
}

TEST(AspMainAdpcm, HistoryComesFromTheFlagsAndIsSavedEvenWithoutSamples) {
    const std::vector<int16_t> voice_state = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<int16_t> loop_state = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16};
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<int16_t> saved;
    };
    const Case cases[] = {
        {"init starts from zeros", 1, std::vector<int16_t>(16, 0)},
        {"init and loop start from zeros without reading the loop state", 3, std::vector<int16_t>(16, 0)},
        {"loop takes the loop state and saves it to the voice", 2, loop_state},
        {"no flag reloads the voice's own state", 0, voice_state},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        for (uint32_t i = 0; i < 16; ++i) {
            world.set_sample(kState + 2 * i, voice_state[i]);
            world.set_sample(kLoopState + 2 * i, loop_state[i]);
        }
        ASSERT_TRUE(world.run(CommandList{}.set_loop(kLoopState).adpcm(kState, c.flags, 0, 0, kDecodeOut))) << c.name;
        EXPECT_EQ(rdram_samples(world, kState, 16), c.saved) << c.name;
    }
}

TEST(AspMainAdpcm, CountsRoundUpToWholeFramesAndSaveTheLastFrame) {
    AudioWorld world;
    Book book{};
    // Predictor 0 integrates: every output is the newer history sample plus all residuals so far.
    for (int i = 8; i < 16; ++i) book[i] = 2048;
    plant_book(world, book);
    // Frame 0 steps up by 1 per sample (residual 1), frame 1 by 2 (residual 1 at scale 1): a count of
    // 40 bytes decodes both.
    plant_bytes(
        world, kFrames,
        {0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11});
    ASSERT_TRUE(world.run(CommandList{}
                              .codebook(128, kBook)
                              .load(0, 24, kFrames)
                              .adpcm(kState, 1, 40, 0, kDecodeOut)
                              .save(kDecodeOut + 32, 64, kDest)));
    const auto out = rdram_samples(world, kDest, 32);
    EXPECT_EQ(out[15], 16);
    EXPECT_EQ(out[16], 18);  // 16 + 2 x 1 (scale 1)
    EXPECT_EQ(out[31], 48);
    EXPECT_EQ(rdram_samples(world, kState, 16), std::vector<int16_t>(out.begin() + 16, out.end()));
}

TEST(AspMainAdpcm, OutputScaleOfAnySignOrSizeTakesTheFloorOfTheScaledPrediction) {
    // With an all-zero book each prediction is K3 x its residual alone; at scale 4 a nibble n gives the
    // residual 16n, so P = 32768n, whose low half is 0x8000 for odd n.
    const std::vector<int32_t> nibbles = {1, -1, 3, -3, 7, -8, 5, -5, 2, -2, 6, -6, 4, -4, 0, -7};
    std::vector<uint8_t> frame = {0x40};
    for (size_t i = 0; i < nibbles.size(); i += 2)
        frame.push_back(static_cast<uint8_t>(((nibbles[i] & 0xF) << 4) | (nibbles[i + 1] & 0xF)));
    struct Case {
        const char* name;
        int16_t k1;
    };
    const Case cases[] = {
        {"power of two", 32}, {"odd", 3}, {"negative", -5}, {"largest", 32767}, {"most negative", -32768},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        plant_book(world, Book{});
        plant_bytes(world, kFrames, frame);
        kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x52, static_cast<uint16_t>(c.k1));
        ASSERT_TRUE(decode_task(world, 1, 1)) << c.name;
        const auto got = rdram_samples(world, kDest, 16);
        for (size_t i = 0; i < nibbles.size(); ++i) {
            const int64_t p = int64_t{testing::kAdpcmResidualWeight} * 16 * nibbles[i];
            const int64_t scaled = (p * c.k1) >> 16;  // an arithmetic shift: the floor
            EXPECT_EQ(got[i], std::clamp<int64_t>(scaled, -32768, 32767)) << c.name << " nibble " << nibbles[i];
        }
    }
}

// ---- Resample ---------------------------------------------------------------------------------------

constexpr uint32_t kResampleState = 0x80343000;
constexpr uint32_t kInput = 0x2F0;  // the window before it stays clear of the 0x660 output

// Loads `samples` (at least 200) to the input, resamples, and saves 184 output samples from `out`.
bool resample_task(AudioWorld& world, const std::vector<int16_t>& samples, bool init, uint32_t pitch, uint32_t select) {
    for (size_t i = 0; i < samples.size(); ++i) world.set_sample(kSource + 2 * static_cast<uint32_t>(i), samples[i]);
    const uint32_t out = select ? 0x170 : 0x000;
    return world.run(CommandList{}
                         .load(kInput, static_cast<uint32_t>(2 * samples.size()), kSource)
                         .resample(kResampleState, init, pitch, kInput, select)
                         .save(out, 0x170, kDest));
}

std::vector<int16_t> ramp(int32_t from, int32_t step, size_t n) {
    std::vector<int16_t> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<int16_t>(from + step * static_cast<int32_t>(i));
    return r;
}

TEST(AspMainResample, UnityPitchDelaysByThreeSamplesAndCarriesTheWindowToTheNextTask) {
    AudioWorld world;
    // At fraction 0 the filter's taps are (0, 32767, 0, 0): output k is the window's second sample,
    // input k - 3, times 32767 / 32768 rounded: x itself below 16384, x - 1 from there on.
    ASSERT_TRUE(resample_task(world, ramp(0, 100, 200), true, 0x8000, 1));
    auto out = rdram_samples(world, kDest, 184);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 100);
    EXPECT_EQ(out[183], 17999);
    // The saved window is inputs 180-183 and the fraction 0.
    EXPECT_EQ(rdram_samples(world, kResampleState, 5), (std::vector<int16_t>{18000, 18100, 18200, 18300, 0}));

    ASSERT_TRUE(resample_task(world, ramp(18400, 100, 200), false, 0x8000, 1));
    out = rdram_samples(world, kDest, 184);
    EXPECT_EQ(out[0], 18099);
    EXPECT_EQ(out[3], 18399);
}

TEST(AspMainResample, HalfPitchInterpolatesBetweenInputs) {
    AudioWorld world;
    // Output k sits at input position k / 2 - 3; the cubic filter reproduces a straight line, so the
    // outputs lie on the ramp (within the Q15 table's rounding).
    ASSERT_TRUE(resample_task(world, ramp(-8000, 80, 200), true, 0x4000, 2));
    const auto out = rdram_samples(world, kDest, 184);
    for (int k = 8; k < 184; ++k) EXPECT_NEAR(out[k], -8000 + 80 * (k / 2.0 - 3), 2) << k;
    // 184 outputs advance 92 inputs: the next window starts at input 92 - 4 + 1... of the window, and the
    // fraction is 0 again.
    EXPECT_EQ(world.sample(kResampleState + 8), 0);
    EXPECT_EQ(world.sample(kResampleState), -8000 + 80 * (92 - 4 + 0));
}

TEST(AspMainResample, OutputSelectAndStateTailFollowTheCommand) {
    struct Case {
        const char* name;
        uint32_t select;
        uint32_t written;  // DMEM address of the 368 bytes written
    };
    const Case cases[] = {
        {"select 0", 0, 0x4F0}, {"select 1", 1, 0x660}, {"select 2", 2, 0x660}, {"select 3", 3, 0x660}};
    for (const Case& c : cases) {
        AudioWorld world;
        // The state block's bytes 10-15 are whatever DMEM 0xFAA-0xFAF held; the runner leaves them alone.
        testing::set_dmem16(0xFAA, 0xA1A2);
        testing::set_dmem16(0xFAC, 0xA3A4);
        testing::set_dmem16(0xFAE, 0xA5A6);
        kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x660 + 0x170, 0xBEEF);
        kiln::write16(world.rdram, testing::kUcodeDataAddress + 0x660 - 2, 0xBEEF);
        std::vector<int16_t> input(200, 1000);
        for (size_t i = 0; i < input.size(); ++i) world.set_sample(kSource + 2 * static_cast<uint32_t>(i), input[i]);
        ASSERT_TRUE(world.run(
            CommandList{}.load(kInput, 400, kSource).resample(kResampleState, true, 0x8000, kInput, c.select)))
            << c.name;
        EXPECT_EQ(dmem16(c.written + 0x16E), 1000) << c.name;
        EXPECT_EQ(dmem16(0x660 + 0x170), 0xBEEF) << c.name;
        if (c.select != 0) {
            EXPECT_EQ(dmem16(0x660 - 2), 0xBEEF) << c.name;
        }
        EXPECT_EQ(rdram_samples(world, kResampleState + 10, 3),
                  (std::vector<int16_t>{static_cast<int16_t>(0xA1A2), static_cast<int16_t>(0xA3A4),
                                        static_cast<int16_t>(0xA5A6)}))
            << c.name;
    }
}

TEST(AspMainResample, DirectFormMatchesTheGeneralFormBitForBit) {
    // Random pitches, fractions, inputs and input offsets (odd ones included), each command run once with
    // the direct form and once through the accumulator steps; outputs, scratch and state must agree.
    std::mt19937 rng(77);
    for (int n = 0; n < 60; ++n) {
        const uint32_t pitch = rng() & 0xFFFF;
        const uint32_t in = 0x2E0 + (rng() % 0x40);
        const uint32_t select = rng() % 4;
        const auto fraction = static_cast<int16_t>(rng());
        std::vector<int16_t> input(440);
        for (int16_t& v : input) v = static_cast<int16_t>(rng());
        std::vector<uint8_t> dmem_after[2];
        std::vector<int16_t> state_after[2];
        for (int direct = 0; direct < 2; ++direct) {
            AudioWorld world;
            aspmain_testing::set_direct_resampler(direct == 1);
            for (uint32_t t = 0; t < 8; ++t)
                world.set_sample(kResampleState + 2 * t, static_cast<int16_t>(t == 4 ? fraction : t * 1000));
            for (size_t i = 0; i < input.size(); ++i)
                world.set_sample(kSource + 2 * static_cast<uint32_t>(i), input[i]);
            const bool ok = world.run(
                CommandList{}.load(0x2D8, 880, kSource).resample(kResampleState, n % 3 == 0, pitch, in, select));
            aspmain_testing::set_direct_resampler(true);
            ASSERT_TRUE(ok);
            dmem_after[direct].assign(kiln::dmem(), kiln::dmem() + 0x1000);
            state_after[direct] = rdram_samples(world, kResampleState, 8);
        }
        const auto differ = std::mismatch(dmem_after[0].begin(), dmem_after[0].end(), dmem_after[1].begin());
        ASSERT_TRUE(differ.first == dmem_after[0].end())
            << "command " << n << " pitch " << pitch << " in " << in << " DMEM byte "
            << ((differ.first - dmem_after[0].begin()) ^ 3);
        ASSERT_EQ(state_after[0], state_after[1]) << "command " << n;
    }
}

// ---- Envelope mixer ---------------------------------------------------------------------------------

constexpr uint32_t kMixerState = 0x80344000;
constexpr uint32_t kDryLeftOffset = 0x4E0, kDryRightOffset = 0x650, kWetLeftOffset = 0x7C0, kWetRightOffset = 0x930;

// Input 16384 (one half) at offset 0; dry gain 0x7FFF, wet gain `wet`; left from start_left towards
// target_left at `rate_left` per 8 samples, the right channel the same way.
CommandList mixer_list(int16_t start, int16_t target, int32_t rate, int16_t wet, bool init = true) {
    CommandList list;
    list.load(0, 0x170, kSource);
    if (init) {
        list.set_volume(0x00, target, static_cast<uint32_t>(rate))
            .set_volume(0x04, target, static_cast<uint32_t>(rate))
            .set_volume(0x06, start, (0x7FFFu << 16) | static_cast<uint16_t>(wet));
    }
    list.env_mixer(init, start, kMixerState);
    for (uint32_t o : {kDryLeftOffset, kDryRightOffset, kWetLeftOffset, kWetRightOffset})
        list.save(o, 0x170,
                  kDest + 0x200 * (o == kDryLeftOffset    ? 0
                                   : o == kDryRightOffset ? 1
                                   : o == kWetLeftOffset  ? 2
                                                          : 3));
    return list;
}

void plant_half_input(AudioWorld& world) {
    for (uint32_t j = 0; j < 184; ++j) world.set_sample(kSource + 2 * j, 16384);
}

TEST(AspMainEnvMixer, RampsStopAtTheTargetFromEitherSide) {
    // With input one half and a dry gain of 0x7FFF, an output sample is (v + 1) / 2 rounded down:
    // gain = (2 v 32767 + 32768) >> 16 = v for these v, then (32768 + 2 x 16384 x v) >> 16.
    struct Case {
        const char* name;
        int16_t start, target;
        int32_t rate;  // integer part in the high half: 100 per 8 samples
        int16_t first, second_block_first, last;
    };
    const Case cases[] = {
        {"rising ramp stops at the target", 0, 1000, 100 << 16, 0, 50, 500},
        {"falling ramp stops at the target", 2000, 1000, -(100 << 16), 1000, 950, 500},
    };
    for (const Case& c : cases) {
        AudioWorld world;
        plant_half_input(world);
        ASSERT_TRUE(world.run(mixer_list(c.start, c.target, c.rate, 0))) << c.name;
        for (uint32_t channel : {0u, 1u}) {
            const auto out = rdram_samples(world, kDest + 0x200 * channel, 184);
            EXPECT_EQ(out[0], c.first) << c.name;
            EXPECT_EQ(out[8], c.second_block_first) << c.name;
            EXPECT_EQ(out[183], c.last) << c.name;
            // No element passes the target on the way.
            for (int16_t s : out) EXPECT_TRUE(c.rate > 0 ? s <= 500 : s >= 500) << c.name;
        }
        // Within block 0 the elements ramp by rate x k / 8: 100 x 3 / 8 = 37.5, floor 37 or -38.
        EXPECT_EQ(world.sample(kDest + 6), (c.start + (c.rate > 0 ? 37 : -38) + 1) / 2) << c.name;
        // Saved integer volumes: all at the target.
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(world.sample(kMixerState + 2 * k), c.target) << c.name;
    }
}

TEST(AspMainEnvMixer, LaterCommandsContinueFromTheSavedStateIgnoringNewVolumes) {
    AudioWorld world;
    plant_half_input(world);
    ASSERT_TRUE(world.run(mixer_list(0, 30000, 100 << 16, 0)));
    // Block 22 of the first task has element 0 at 2200; the next task advances first: 2300, and ends at
    // 2300 + 22 x 100 = 4500. The set-volume commands before it (target 10) change nothing.
    CommandList next = mixer_list(0, 30000, 100 << 16, 0, false);
    CommandList with_volume;
    with_volume.set_volume(0x00, 10, 0).set_volume(0x04, 10, 0);
    next.words.insert(next.words.begin() + 2, with_volume.words.begin(), with_volume.words.end());
    ASSERT_TRUE(world.run(next));
    EXPECT_EQ(world.sample(kDest), 2300 / 2);
    EXPECT_EQ(world.sample(kMixerState), 4500);
    EXPECT_EQ(world.sample(kMixerState + 0x40), 30000);  // the saved left target
}

TEST(AspMainEnvMixer, FractionsKeepAdvancingAfterTheVolumeStopsAtItsTarget) {
    // The same ramp towards a target it reaches in block 10 and towards one it never reaches: the
    // fractions of the saved state, left (0x10) and right (0x30), do not depend on the stop.
    constexpr int32_t kRate = (100 << 16) | 0x3001;
    std::vector<int16_t> fractions[2];
    const int16_t targets[2] = {1000, 30000};
    for (int t = 0; t < 2; ++t) {
        AudioWorld world;
        plant_half_input(world);
        ASSERT_TRUE(world.run(mixer_list(0, targets[t], kRate, 0))) << targets[t];
        EXPECT_EQ(world.sample(kMixerState), t == 0 ? 1000 : 2200 + 22 * 0x3001 / 0x10000) << targets[t];
        fractions[t] = rdram_samples(world, kMixerState + 0x10, 8);
        const auto right = rdram_samples(world, kMixerState + 0x30, 8);
        fractions[t].insert(fractions[t].end(), right.begin(), right.end());
    }
    EXPECT_EQ(fractions[0], fractions[1]);
}

TEST(AspMainEnvMixer, ZeroGainsStillRescaleAllFourBuffersWithRounding) {
    AudioWorld world;
    plant_half_input(world);
    for (uint32_t j = 0; j < 184; ++j) world.set_sample(kSource + 0x400 + 2 * j, j % 2 ? 32767 : -1);
    CommandList list;
    for (uint32_t o : {kDryLeftOffset, kDryRightOffset, kWetLeftOffset, kWetRightOffset})
        list.load(o, 0x170, kSource + 0x400);
    list.set_volume(0x00, 1000, 0).set_volume(0x04, 1000, 0).set_volume(0x06, 1000, 0);  // gains 0
    list.env_mixer(true, 1000, kMixerState);
    for (uint32_t i = 0; i < 4; ++i)
        list.save(i == 0   ? kDryLeftOffset
                  : i == 1 ? kDryRightOffset
                  : i == 2 ? kWetLeftOffset
                           : kWetRightOffset,
                  0x170, kDest + 0x200 * i);
    list.words.insert(list.words.begin(), {0x04170000, kSource & 0xFFFFFF});  // input
    ASSERT_TRUE(world.run(list));
    // (2 x 32767 x 32767 + 32768) >> 16 = 32766; (2 x -1 x 32767 + 32768) >> 16 = -1.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(world.sample(kDest + 0x200 * i), -1) << i;
        EXPECT_EQ(world.sample(kDest + 0x200 * i + 2), 32766) << i;
    }
}

}  // namespace
}  // namespace rsp
