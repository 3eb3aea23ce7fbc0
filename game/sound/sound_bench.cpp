// One audio frame as the audio manager builds it with the game's configuration: the driver's tick over
// 46 channels with 42 voices playing (a looping VADPCM note each, at different pitches, through the
// driver's sample cache kept warm), the synthesizer's command list for 736 samples and the driver's
// effect. The counter "audio_seconds_per_cpu_second" says how many seconds of sound one second of CPU
// time builds; the target is 100. Beside it, the floor of any such tick: a loop that only reads the 46
// channel records through the RDRAM accessors.
#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/vadpcm.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "sound/channels.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "sound/manager.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_constants.hpp"
#include "synth/fx_presets.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "synth/voices.hpp"

namespace {

using namespace game;
using namespace game::sound;

// Channels outnumber voices by four: channels 0 to 3 get no voice, and channel j from 4 upwards is
// paired with voice j - 4. Code that sizes or walks the channels therefore uses kVoicesCount + 4.
constexpr int32_t kVoicesCount = 42;
// At 22050 Hz this is 33.4 ms of sound, about two driver ticks of 16666 microseconds. The target
// of 100 thus allows a frame about 334 microseconds of CPU time.
constexpr uint32_t kFrameSamples = 736;
constexpr double kRate = 22050.0;
constexpr uint32_t kSynthConfig = 0x80300000;
constexpr uint32_t kSet = 0x80400000;
constexpr uint32_t kBank = 0x80410000;
constexpr uint32_t kWave = 0x80411000;
constexpr uint32_t kBook = 0x80412000;
constexpr uint32_t kLoop = 0x80413000;
constexpr uint32_t kStream = 0x80414000;
constexpr uint32_t kCommands = 0x80500000;
constexpr uint32_t kCount = 0x80540000;
// Unlike the 0x80 addresses around it, this one is a physical address, without the KSEG0 base.
constexpr uint32_t kOutput = 0x00550000;
constexpr uint32_t kSampleRom = 0x200000;
constexpr uint32_t kLoopEnd = 1024;  // samples: 64 frames, 576 bytes, one cache buffer

// Both benchmarks build this world, so the read-only loop walks channel records in the same
// warmed-up state as the full frame starts from.
struct FrameWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    FrameWorld() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        testing::plant_sound_constants(rdram);
        plant_synth_constants();
        plant_sample();
        kiln::write32(rdram, kTicksPerSecond, 60);
        kiln::write32(rdram, kMicrosPerTick, 16666);
        kiln::write32(rdram, kChannelCount, kVoicesCount + 4);
        // The heap has to exist before the two snd_alloc calls below, which take the voice array
        // (42 * 28 = 1176 bytes) and the channel array (46 * 316 = 14536 bytes) from it.
        call(snd_heap_init, {0x80600000, 0x100000});
        kiln::write32(rdram, kVoices, call(snd_alloc, {kVoiceSize * kVoicesCount}));
        kiln::write32(rdram, kChannels, call(snd_alloc, {ch::kSize * (kVoicesCount + 4)}));
        call(snd_queue_init, {64});
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxPvoices, kVoicesCount);
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxUpdates, 256);
        // audio_dma_init runs here for its return value, which goes into the configuration; this
        // and the other fields must be in place before snd_synth_init is handed the record.
        kiln::write32(rdram, kSynthConfig + synth::config::kDmaNew, call(audio_dma_init, {58, 2048}));
        kiln::write32(rdram, kSynthConfig + synth::config::kHeap, audio_manager::kHeap);
        kiln::write32(rdram, kSynthConfig + synth::config::kOutputRate, 22050);
        call(snd_synth_init, {audio_manager::kSynthGlobals, kSynthConfig});
        kiln::write16(rdram, kSfxVolume, 0x7FFF);
        kiln::write32(rdram, kNextHandle, 1);
        kiln::write32(rdram, kDefaultBank, kBank);
        kiln::write32(rdram, kPlayer + 0x08, kSndPlayerTick);
        call(lib_synth_add_player, {kPlayer});
        kiln::write16(rdram, 0x80300080, 10);
        // Voices are allocated before any sound starts, one for each channel from 4 to 45. That is
        // 42 allocations, exactly the kMaxPvoices set above, so raising one count without the
        // other breaks the match.
        for (int32_t j = 0; j < kVoicesCount + 4; ++j) {
            call(snd_channel_reset, {channel_at(rdram, j)});
            if (j >= 4) call(lib_synth_alloc_voice, {voice_at(rdram, j - 4), 0x80300080});
        }
        for (int32_t i = 0; i < kVoicesCount; ++i) {
            // The fifth argument does not fit in a0-a3 and goes on the stack after their 16-byte
            // home area; 0x18 bytes hold both, rounded up to a multiple of 8. The frame is
            // released at the end of each pass.
            kiln::StackFrame frame(ctx, 0x18);
            call(snd_sound_start, {kSet, static_cast<uint32_t>(i), 128, 128, 5});
        }
        // Warm up: the notes start, the cache fills.
        for (int f = 0; f < 8; ++f) frame();
    }

    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }

    // Each frame overwrites the same command list and nothing executes it, so only the building is
    // timed. The list has 0x40000 bytes before it would reach kCount, room for 32768 commands of 8
    // bytes.
    void frame() {
        call(audio_dma_frame_clear);
        call(lib_synth_audio_frame, {kCommands, kCount, kOutput, kFrameSamples});
    }

    void plant_synth_constants() {
        // A quarter cosine falling from 32767 at entry 0 to 0 at entry 127, with 23026 at entry
        // 64. The squares of entries i and 127 - i add up to a nearly constant sum, which keeps
        // the power level across a pan.
        for (int i = 0; i < 128; ++i)
            kiln::write16(rdram, synth::kEqPowerTable + 2 * i,
                          static_cast<uint16_t>(std::lround(32767 * std::cos(i / 127.0 * std::numbers::pi / 2))));
        kiln::writef64(rdram, kRateUnit, 1.0);
        kiln::writef64(rdram, kRateSteps, 8.0);
        kiln::writef64(rdram, kRateFractionScale, 65536.0);
        kiln::writef64(rdram, kUnsignedBias, 2147483648.0);
        kiln::writef64(rdram, kPitchLimit, 1.99996);
        for (uint32_t c : {kTimeDivisor, kTimeDivisorExact}) kiln::writef64(rdram, c, 1e6);
        for (uint32_t c : {kTimeOffset, kTimeOffsetExact}) kiln::writef64(rdram, c, 0.5);
        const uint32_t table[] = {1, 4000, 0, 2205, 0x4000, 0x2000, 0x6000, 0, 0, 0};
        for (uint32_t i = 0; i < 10; ++i) kiln::write32(rdram, kFxStartTable + 4 * i, table[i]);
        kiln::write32(rdram, kFxPresetCount, 1);
        // The list holds addresses and its single entry is the start table itself, so the ten
        // words above serve as both.
        kiln::write32(rdram, kFxPresetList, kFxStartTable);
        kiln::write32(rdram, kFxPresetList + 4, 0);
    }

    // A looping VADPCM tone in the cartridge; its bank, codebook, loop and a set of 42 sounds playing it
    // for ever at keys 0-11.
    void plant_sample() {
        // Eight whole cycles of 128 samples fill the buffer, so the jump from the loop's end to
        // its start continues the wave without a step.
        std::vector<int16_t> tone(kLoopEnd);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 8 * i / kLoopEnd));
        int32_t book[64];
        audio::vadpcm_design_book(tone, book);
        const std::vector<uint8_t> frames = audio::vadpcm_encode(book, tone);
        std::vector<uint8_t> rom(0x300000, 0);
        std::copy(frames.begin(), frames.end(), rom.begin() + kSampleRom);
        kiln::set_rom_contents(std::move(rom));
        // The codebook record starts with two big-endian words, order 2 and 4 predictors, whose
        // low bytes are 3 and 7. The 2 * 4 * 8 = 64 coefficients follow at byte 8. The record is
        // built in N64 byte order and so is copied in as bytes, not written word by word.
        std::vector<uint8_t> record(audio::kAdpcmBookBytes, 0);
        record[3] = 2;
        record[7] = 4;
        audio::vadpcm_pack_book(book, record.data() + 8);
        kiln::copy_to_rdram(rdram, kBook, record.data(), record.size());
        kiln::write32(rdram, kLoop + synth::adpcm_loop::kStart, 0);
        kiln::write32(rdram, kLoop + synth::adpcm_loop::kEnd, kLoopEnd);
        kiln::write32(rdram, kLoop + synth::adpcm_loop::kCount, 0xFFFFFFFF);
        // The wave's base is an uncached cartridge address: 0xB0200000 stands for ROM offset
        // 0x200000, where the encoded frames were copied.
        kiln::write32(rdram, kWave + synth::wave::kBase, 0xB0000000 + kSampleRom);
        kiln::write32(rdram, kWave + synth::wave::kLen, static_cast<uint32_t>(frames.size()));
        kiln::write32(rdram, kWave + synth::wave::kLoop, kLoop);
        kiln::write32(rdram, kWave + synth::wave::kBook, kBook);
        kiln::write32(rdram, kBank + sound::bank::kFlags, 0x80000000);
        kiln::write32(rdram, kBank + sound::bank::kCount, 1);
        kiln::write32(rdram, kBank + sound::bank::kTunings, kBank + 0x40);
        kiln::write32(rdram, kBank + sound::bank::kWaves, kBank + 0x48);
        kiln::write32(rdram, kBank + 0x48, kWave);
        kiln::write32(rdram, kSet + fxset::kInstruments, kSet + 0x800);
        // Each sound has its own stream, 11 bytes in a 16-byte slot. The key is i % 12, so keys 0
        // to 5 are played by four voices each and 6 to 11 by three. The 42 table entries end at
        // offset 0x168, well before the instruments at 0x800.
        for (uint32_t i = 0; i < kVoicesCount; ++i) {
            const uint32_t stream = kStream + 16 * i;
            const uint8_t bytes[] = {testing::kEnvelopeCmd,        1,    100, 1, 100, 1, 100, 1,
                                     static_cast<uint8_t>(i % 12), 0xFF, 0xFF};
            for (uint32_t b = 0; b < sizeof(bytes); ++b) kiln::write8(rdram, stream + b, bytes[b]);
            kiln::write32(rdram, kSet + fxset::kSounds + 8 * i, stream);
            kiln::write32(rdram, kSet + fxset::kSounds + 8 * i + 4, 5);
        }
    }
};

void BM_SoundFrameBuild(benchmark::State& state) {
    FrameWorld w;
    for (auto _ : state) w.frame();
    // What a frame holds: every voice's commands in every block, so all 42 voices play.
    state.counters["commands_per_frame"] = kiln::read32(w.rdram, kCount);
    // The playing bytes are added up and reported, not checked. A result other than 42 means the
    // run timed a different load and its rate cannot be compared.
    uint32_t playing = 0;
    for (int32_t i = 4; i < kVoicesCount + 4; ++i)
        playing += kiln::read8(w.rdram, channel_at(w.rdram, i) + ch::kPlaying);
    state.counters["voices_playing"] = playing;
    // kIsRate divides the total seconds of sound by the CPU time spent: a frame that takes 200
    // microseconds gives 0.0334 / 0.0002, about 167.
    state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrameSamples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFrameBuild)->Unit(benchmark::kMicrosecond);

// One pass makes 46 * 79 = 3634 word reads and builds no sound; the counter still credits it with
// a full frame, so that its figure can be set directly against the one above.
void BM_ChannelRecordsReadOnly(benchmark::State& state) {
    FrameWorld w;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < kVoicesCount + 4; ++i) {
            const uint32_t c = channel_at(w.rdram, i);
            for (uint32_t off = 0; off < ch::kSize; off += 4) sum += kiln::read32(w.rdram, c + off);
        }
        // Without this use of the sum the compiler could drop the reads, and the loop would
        // measure nothing.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["audio_seconds_per_cpu_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrameSamples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelRecordsReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
