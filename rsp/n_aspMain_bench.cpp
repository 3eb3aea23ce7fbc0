// One audio frame as the game builds it: 16 voices, 736 samples at 22050 Hz (four blocks of 184), each
// voice decoding VADPCM, resampling at pitch 0.75 and going through the envelope mixer, one effect
// section, the interleave and the save. The counter "audio_seconds_per_cpu_second" says how many
// seconds of sound one second of CPU time makes; the game needs at least 1, the target is 500.
//
// The plain scalar loop below does the same work on host arrays, without DMEM or the command list, as
// a baseline for what the microcode's frame and eight-lane arithmetic cost.
#include <array>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/vadpcm.hpp"
#include "kiln/rdram.hpp"
#include "rsp/testing/audio_world.hpp"

namespace {

using rsp::testing::AudioWorld;
using rsp::testing::CommandList;

constexpr int kVoices = 16;
constexpr int kBlocks = 4;
// One channel of a block is 184 samples of 2 bytes, or 0x170 bytes, which is the spacing of the
// DMEM buffers in frame_list. Changing this count means changing those offsets and sizes too.
constexpr int kBlockSamples = 184;
constexpr double kOutputRate = 22050.0;
// The pitch has 15 fraction bits: 0x6000 / 0x8000 = 0.75, and 184 x 0.75 = 138.
constexpr uint32_t kPitch = 0x6000;      // 0.75: 138 inputs per block
constexpr uint32_t kFramesPerBlock = 9;  // 144 decoded samples cover them
constexpr uint32_t kBook = 0x80400000;
constexpr uint32_t kWave = 0x80410000;    // per voice 0x1000 bytes of frames
// A voice's state takes 32 + 16 + 80 = 128 bytes, which fits the stride of 0x100 in frame_list.
constexpr uint32_t kStates = 0x80500000;  // per voice: ADPCM 32, resampler 16, mixer 80 bytes
constexpr uint32_t kDelay = 0x80600000;
constexpr uint32_t kOutput = 0x80700000;
constexpr uint32_t kList = 0x80800000;

double frame_audio_seconds() { return kBlocks * kBlockSamples / kOutputRate; }

// The generator's fixed seed gives every run, and both benchmarks, the same codebook. Noise of
// -1000 to 999 on an amplitude of 12000 stays within 16 bits.
std::array<int32_t, 64> bench_book() {
    std::vector<int16_t> tone(4096);
    std::mt19937 rng(1);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.07) + static_cast<int>(rng() % 2000) - 1000);
    std::array<int32_t, 64> book{};
    audio::vadpcm_design_book(tone, book.data());
    return book;
}

// Encodes 16 x 9 x 4 = 576 samples into 36 frames of 9 bytes, so the 324 bytes fit the 0x1000
// reserved per voice.
std::vector<uint8_t> bench_wave(const std::array<int32_t, 64>& book) {
    std::vector<int16_t> tone(16 * kFramesPerBlock * kBlocks);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(i * 0.07));
    return audio::vadpcm_encode(book.data(), tone);
}

CommandList frame_list(bool first) {
    CommandList list;
    for (int b = 0; b < kBlocks; ++b) {
        // Each clear covers a left and a right buffer of 0x170 bytes: the main bus at 0x4E0 and
        // 0x650, the aux bus at 0x7C0 and 0x930. The voices add into them, so they must be zeroed
        // for each block.
        list.clear(0x4E0, 736).clear(0x7C0, 736);
        for (int v = 0; v < kVoices; ++v) {
            const uint32_t state = kStates + 0x100 * v;
            // Blocks are 81 bytes apart, so the address is often unaligned, while a load starts at
            // the aligned address below it. Block 1 begins at +81: the load starts at +80 and the
            // decoder is told to skip 1 byte. At most 7 + 81 = 88 of the 96 loaded bytes are
            // needed.
            const uint32_t frames = kWave + 0x1000 * v + 9 * kFramesPerBlock * b;
            // Only the very first block starts from fresh state; every other block resumes what
            // the one before it saved.
            const bool init = first && b == 0;
            list.codebook(128, kBook)
                .load(0, (9 * kFramesPerBlock + 7 + 8) & ~7u, frames)
                .adpcm(state, init ? 1 : 0, 32 * kFramesPerBlock, frames & 7, 0x170)
                .resample(state + 0x20, init, kPitch, 0x190, 0)
                .set_volume(0x00, 20000, 200 << 16)
                .set_volume(0x04, 18000, 150 << 16)
                .set_volume(0x06, 0, (0x6000u << 16) | 0x2000)
                .env_mixer(init, 0, state + 0x30);
        }
        // One effect section: the delay line's output is read, the aux input added and written back, and
        // the section's output joins the main bus.
        list.load(0x000, 0x170, kDelay)
            .mix(0x4000, 0x7C0, 0x000)
            .save(0x000, 0x170, kDelay)
            .mix(0x3000, 0x000, 0x4E0)
            .mix(0x7FFF, 0x7C0, 0x4E0)
            .mix(0x7FFF, 0x930, 0x650)
            .interleave()
            .save(0x000, 0x2E0, kOutput + 0x2E0 * b);
    }
    return list;
}

void BM_AspMainFrame(benchmark::State& state) {
    AudioWorld world;
    const auto book = bench_book();
    // 64 coefficients of 2 bytes each, the 128 bytes that the codebook command loads.
    std::vector<uint8_t> packed(128);
    audio::vadpcm_pack_book(book.data(), packed.data());
    kiln::copy_to_rdram(world.rdram, kBook, packed.data(), packed.size());
    const auto wave = bench_wave(book);
    for (int v = 0; v < kVoices; ++v) kiln::copy_to_rdram(world.rdram, kWave + 0x1000 * v, wave.data(), wave.size());
    const CommandList first = frame_list(true), later = frame_list(false);
    // This untimed run must come first: it is the one that initialises the voice states, which the
    // later list only continues.
    world.run(first);
    // The list is planted once, outside the loop, so that copying it is not timed.
    world.plant_list(later.words, kList);
    const auto size = static_cast<uint32_t>(later.words.size() * 4);
    for (auto _ : state) {
        if (!world.run_planted(kList, size)) state.SkipWithError("task failed");
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total by the elapsed CPU time. One iteration counts for 736 / 22050 =
    // 0.0334 seconds of sound.
    state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter(
        frame_audio_seconds() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AspMainFrame);

// ---- The same work as plain scalar loops ----------------------------------------------------------

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// What a voice carries from one block to the next: decoder history, the four input samples at the
// resampler's position, the position's fraction and the volumes.
struct PlainVoice {
    std::array<int32_t, 2> adpcm{};
    std::array<int16_t, 4> window{};
    uint32_t fraction = 0;
    int32_t left = 0, right = 0;  // volumes in 16.16
};

void BM_PlainScalarFrame(benchmark::State& state) {
    const auto book = bench_book();
    const auto wave = bench_wave(book);
    std::array<std::array<int16_t, 4>, 64> filter{};
    for (uint32_t x = 0; x < 64; ++x) filter[x] = rsp::testing::filter_entry(x);
    // Voices and delay live outside the timed loop, so each iteration continues from the last, as
    // the later list does.
    std::vector<PlainVoice> voices(kVoices);
    std::vector<int16_t> delay(kBlockSamples), output(2 * kBlocks * kBlockSamples);
    std::array<int16_t, kBlockSamples> dry_l{}, dry_r{}, wet_l{}, wet_r{}, resampled{}, section{};
    // The first four entries hold the window saved by the previous block; the 144 new samples
    // follow.
    std::array<int16_t, 4 + 16 * kFramesPerBlock> decoded{};
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            dry_l.fill(0), dry_r.fill(0), wet_l.fill(0), wet_r.fill(0);
            for (PlainVoice& v : voices) {
                std::copy(v.window.begin(), v.window.end(), decoded.begin());
                for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
                    int32_t out[16];
                    audio::vadpcm_decode_frame(book.data(), wave.data() + 9 * (kFramesPerBlock * b + f), v.adpcm.data(),
                                               out);
                    for (int k = 0; k < 16; ++k) decoded[4 + 16 * f + k] = static_cast<int16_t>(out[k]);
                }
                uint32_t position = v.fraction;  // 16.16 from decoded[0]
                for (int k = 0; k < kBlockSamples; ++k) {
                    const uint32_t i = position >> 16;
                    // The top six fraction bits choose the filter entry: a fraction of 0.75 is
                    // 0xC000, and 0xC000 >> 10 = 48.
                    const auto& c = filter[(position >> 10) & 63];
                    int32_t y = 0;
                    // Each product is rounded by itself, and the sum is kept in 32 bits until
                    // clamp16, since four taps together can exceed 16 bits.
                    for (int t = 0; t < 4; ++t) y += (2 * decoded[i + t] * c[t] + 0x8000) >> 16;
                    resampled[k] = clamp16(y);
                    // Doubling turns the pitch's 15 fraction bits into 16: 0x6000 becomes 0xC000.
                    position += kPitch * 2;
                }
                const uint32_t used = position >> 16;
                // After 184 steps used is 138, so samples 138 to 141 are kept. This has to happen
                // before the next voice overwrites the shared decoded array.
                std::copy(decoded.begin() + used, decoded.begin() + used + 4, v.window.begin());
                v.fraction = position & 0xFFFF;
                for (int k = 0; k < kBlockSamples; ++k) {
                    // Volumes step once per 8 samples, 23 times a block: the left one goes from 0
                    // to 4600 in the first block. Even target plus one step, 20200 << 16, fits in
                    // 32 bits.
                    if (k % 8 == 0) {
                        v.left = std::min(v.left + (200 << 16), 20000 << 16);
                        v.right = std::min(v.right + (150 << 16), 18000 << 16);
                    }
                    const int32_t l = v.left >> 16, r = v.right >> 16;
                    const int32_t in = resampled[k];
                    // Volume and bus gain are multiplied first. At full left volume that is 20000
                    // x 0x6000 >> 15 = 15000 for dry and 5000 for wet, so a sample of 16384 adds
                    // 7500 and 2500.
                    dry_l[k] = clamp16(dry_l[k] + ((in * ((l * 0x6000) >> 15)) >> 15));
                    dry_r[k] = clamp16(dry_r[k] + ((in * ((r * 0x6000) >> 15)) >> 15));
                    wet_l[k] = clamp16(wet_l[k] + ((in * ((l * 0x2000) >> 15)) >> 15));
                    wet_r[k] = clamp16(wet_r[k] + ((in * ((r * 0x2000) >> 15)) >> 15));
                }
            }
            for (int k = 0; k < kBlockSamples; ++k) {
                // delay[k] still holds the previous block's value here, so the echo is 184 samples
                // long. It must be read before the next line replaces it.
                section[k] = clamp16(delay[k] + ((wet_l[k] * 0x4000) >> 15));
                delay[k] = section[k];
                // The section joins the left channel only, at 0x3000 / 0x8000 = 0.375, like the
                // list's mix into 0x4E0.
                dry_l[k] = clamp16(dry_l[k] + ((section[k] * 0x3000) >> 15) + wet_l[k]);
                dry_r[k] = clamp16(dry_r[k] + wet_r[k]);
                output[2 * (b * kBlockSamples + k)] = dry_l[k];
                output[2 * (b * kBlockSamples + k) + 1] = dry_r[k];
            }
        }
        // Without this the compiler could drop the loop's work, as nothing else reads output.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter(
        frame_audio_seconds() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainScalarFrame);

}  // namespace
