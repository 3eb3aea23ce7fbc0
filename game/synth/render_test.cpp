// The library and the audio microcode together: a VADPCM sine started on a voice, frames built by the
// synthesizer and run as audio tasks, the output measured by sox.
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sound_bank.hpp"
#include "audio/sound_packs.hpp"
#include "audio/testing/sound_roms.hpp"
#include "audio/testing/sox.hpp"
#include "audio/vadpcm.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "platform/testing/files.hpp"
#include "rsp/testing/audio_world.hpp"
#include "synth/effects.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "synth/voice_updates.hpp"
#include "synth/voices.hpp"
#include "system/table_test_world.hpp"

namespace {

[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kGlobals = 0x80400000;
constexpr uint32_t kConfig = 0x80400100;
constexpr uint32_t kHeap = 0x80400200;
constexpr uint32_t kPlayer = 0x80400300;
constexpr uint32_t kVoice = 0x80400340;
constexpr uint32_t kVoiceConfig = 0x80400380;
constexpr uint32_t kCount = 0x80400400;
constexpr uint32_t kWave = 0x80400500;
constexpr uint32_t kBook = 0x80400600;
constexpr uint32_t kRegion = 0x80410000;
constexpr uint32_t kSampleData = 0x80500000;
constexpr uint32_t kCommands = 0x80600000;
constexpr uint32_t kOutput = 0x00700000;  // physical
constexpr uint32_t kDmaNew = 0x80800000;
constexpr uint32_t kDmaRoutine = 0x80800100;
constexpr uint32_t kHandler = 0x80800200;
constexpr int32_t kRate = 22050;
constexpr int32_t kFrameSamples = 736;
constexpr int kFrames = 60;  // 44160 samples: two seconds

// Invented image constants: equal-power gains cos(i / 127 x pi / 2), the envelope's unit volume, 8
// samples per step and 16 fraction bits, the unsigned-conversion bias, the pitch limit, and the time
// conversion's microseconds per second with half a sample of rounding.
void plant_image_constants(uint8_t* rdram) {
    for (int i = 0; i < 128; ++i)
        kiln::write16(rdram, kEqPowerTable + 2 * i,
                      static_cast<uint16_t>(std::lround(32767 * std::cos(i / 127.0 * std::numbers::pi / 2))));
    kiln::writef64(rdram, game::kRateUnit, 1.0);
    kiln::writef64(rdram, game::kRateSteps, 8.0);
    kiln::writef64(rdram, game::kRateFractionScale, 65536.0);
    kiln::writef64(rdram, game::kUnsignedBias, 2147483648.0);
    kiln::writef64(rdram, game::kPitchLimit, 1.99996);
    for (uint32_t c : {game::kTimeDivisor, game::kTimeDivisorExact}) kiln::writef64(rdram, c, 1e6);
    for (uint32_t c : {game::kTimeOffset, game::kTimeOffsetExact}) kiln::writef64(rdram, c, 0.5);
}

struct RenderOptions {
    uint8_t fx_type = 0;     // 6: the custom table planted at kFxTable
    uint32_t fx_amount = 0;  // 0: all dry
    int32_t stop_at = -1;    // sample time from which the player stops the voice; -1 never
    float pitch = 0.5f;
    // A sample of its own (VADPCM frames and a codebook record) in place of the 1 kHz sine.
    const std::vector<uint8_t>* frames = nullptr;
    const std::vector<uint8_t>* book_record = nullptr;
};

constexpr uint32_t kFxTable = 0x80400700;

// Two seconds of stereo output: the synthesizer built with the options, a 1 kHz VADPCM sine started on
// a voice at pitch 0.5 with a 100 ms attack, each frame run as an audio task through the runtime.
std::vector<int16_t> render(const RenderOptions& options) {
    rsp::testing::AudioWorld world;
    uint8_t* rdram = world.rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    plant_image_constants(rdram);
    kiln::add_loaded_function(static_cast<int32_t>(game::kLibSynthAuxBusPull), game::lib_synth_aux_bus_pull);
    kiln::add_loaded_function(static_cast<int32_t>(game::kLibSynthFxPull), game::lib_synth_fx_pull);
    // The sound driver's DMA cache stands in as a routine that finds the bytes where they already are.
    fakes.add(kDmaNew, "dma_new").returns(kDmaRoutine);
    fakes.add(kDmaRoutine, "dma").does([](uint8_t*, RegisterContext* c) { c->r2 = c->r4; });
    // A feedback delay: one section reading 100 ms back, feeding half of it into the line again.
    const uint32_t table[] = {1, 8000, 0, 2205, 0x4000, 0, 0x7FFF, 0, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) kiln::write32(rdram, kFxTable + 4 * i, table[i]);

    // 1.5 s of a 1 kHz sine at 22050 Hz, encoded with a designed book.
    std::vector<int16_t> sine(33075);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * i / kRate)));
    int32_t book[64];
    audio::vadpcm_design_book(sine, book);
    std::vector<uint8_t> frames = audio::vadpcm_encode(book, sine);
    std::vector<uint8_t> book_record(audio::kAdpcmBookBytes, 0);
    book_record[3] = 2;  // order
    book_record[7] = 4;  // predictors
    audio::vadpcm_pack_book(book, book_record.data() + 8);
    if (options.frames != nullptr) {
        frames = *options.frames;
        book_record = *options.book_record;
    }
    kiln::copy_to_rdram(rdram, kSampleData, frames.data(), frames.size());
    kiln::copy_to_rdram(rdram, kBook, book_record.data(), book_record.size());
    kiln::write32(rdram, kWave + wave::kBase, kSampleData);
    kiln::write32(rdram, kWave + wave::kLen, static_cast<uint32_t>(frames.size()));
    kiln::write8(rdram, kWave + wave::kType, 0);
    kiln::write32(rdram, kWave + wave::kBook, kBook);

    kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x10000});
    kiln::write32(rdram, kConfig + config::kMaxPvoices, 2);
    kiln::write32(rdram, kConfig + config::kMaxUpdates, 32);
    kiln::write32(rdram, kConfig + config::kDmaNew, kDmaNew);
    kiln::write32(rdram, kConfig + config::kHeap, kHeap);
    kiln::write32(rdram, kConfig + config::kOutputRate, kRate);
    kiln::write8(rdram, kConfig + config::kFxType, options.fx_type);
    kiln::write32(rdram, kConfig + config::kFxParams, kFxTable);
    kiln::call(rdram, ctx, game::lib_synth_init, {kGlobals, kConfig});

    // The player starts the voice on its first call: pitch 0.5, full volume over a 100 ms attack, centre.
    int calls = 0;
    bool stopped = false;
    fakes.add(kHandler, "player")
        .does([&](uint8_t* r, RegisterContext* c) {
            const auto now = kiln::reads32(r, kGlobals + driver::kParamSamples);
            if (options.stop_at >= 0 && now >= options.stop_at && !stopped) {
                stopped = true;
                kiln::call(r, c, game::lib_synth_stop_voice, {kVoice});
            }
            if (calls++ != 0) return;
            kiln::write16(r, kVoiceConfig + voice_config::kPriority, 5);
            ASSERT_EQ(kiln::call_u32(r, c, game::lib_synth_alloc_voice, {kVoice, kVoiceConfig}), 1u);
            kiln::call(r, c, game::lib_synth_set_pitch, {kVoice, std::bit_cast<uint32_t>(options.pitch)});
            kiln::call(r, c, game::lib_synth_set_volume, {kVoice, 0x7FFF, 100000});
            kiln::call(r, c, game::lib_synth_set_pan, {kVoice, 64});
            kiln::call(r, c, game::lib_synth_set_fx_mix, {kVoice, options.fx_amount});
            kiln::call(r, c, game::lib_synth_start_voice, {kVoice, kWave});
        })
        .returns(16667);
    kiln::write32(rdram, kPlayer + player::kHandler, kHandler);
    kiln::call(rdram, ctx, game::lib_synth_add_player, {kPlayer});

    std::vector<int16_t> stereo;
    for (int f = 0; f < kFrames; ++f) {
        const uint32_t end = kiln::call_u32(rdram, ctx, game::lib_synth_audio_frame,
                                            {kCommands, kCount, kOutput, static_cast<uint32_t>(kFrameSamples)});
        EXPECT_EQ(kiln::read32(rdram, kCount), (end - kCommands) / 8);
        EXPECT_TRUE(world.run_planted(kCommands, end - kCommands)) << "frame " << f;
        for (int i = 0; i < 2 * kFrameSamples; ++i)
            stereo.push_back(kiln::reads16(rdram, (0x80000000u | kOutput) + 2 * static_cast<uint32_t>(i)));
    }
    return stereo;
}

// RMS of the left channel over 20 ms from `from_ms`.
double window_rms(const std::vector<int16_t>& stereo, int from_ms) {
    const int first = from_ms * kRate / 1000, count = 20 * kRate / 1000;
    double sum = 0;
    for (int i = first; i < first + count; ++i) sum += double(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / count);
}

TEST(SynthRender, ASineAtHalfPitchSoundsAnOctaveLowerAfterItsAttack) {
    const std::vector<int16_t> stereo = render({});
    platform::testing::ScratchFolder folder("hm_render");
    audio::testing::write_wav(folder / "render.wav", stereo, kRate, 2);
    const auto report = audio::testing::sox_report(
        std::string("'").append((folder / "render.wav").string()).append("' -n remix 1 stat"));
    ASSERT_TRUE(report.has_value());
    const auto frequency = audio::testing::report_value(*report, "Rough   frequency:");
    ASSERT_TRUE(frequency.has_value()) << *report;
    RecordProperty("rough_frequency_hz", std::to_string(*frequency));
    EXPECT_NEAR(*frequency, 500.0, 10.0) << *report;

    // RMS of the left channel in 20 ms windows: rising through the 100 ms attack, then steady.
    auto rms = [&](int from_ms) { return window_rms(stereo, from_ms); };
    const double steady = rms(1000);
    EXPECT_GT(steady, 2000.0);
    EXPECT_LT(rms(0), 0.3 * steady);
    EXPECT_LT(rms(20), rms(60));
    EXPECT_LT(rms(60), 0.9 * steady);
    EXPECT_NEAR(rms(500), steady, 0.05 * steady);
}

}  // namespace

TEST(SynthRender, WithAnEffectATailFollowsTheStop) {
    // Stopped at one second; 100 to 300 ms later only the delay line can still sound.
    const std::vector<int16_t> dry = render({.stop_at = kRate});
    const std::vector<int16_t> wet = render({.fx_type = 6, .fx_amount = 64, .stop_at = kRate});
    for (int ms : {1100, 1200, 1280}) {
        EXPECT_LT(window_rms(dry, ms), 1.0) << ms;
        EXPECT_GT(window_rms(wet, ms), 100.0) << ms;
    }
    EXPECT_GT(window_rms(wet, 500), 1000.0) << "the voice itself still sounds through the dry path";
}

// A sound pack's replacement played as the game plays a slot: a 44.1 kHz, 1 kHz tone from the pack,
// converted and encoded into the synthetic ROM image's slot 5, then started at pitch 1 on a voice.
TEST(SynthRender, ASoundPacksSampleSoundsAtItsTonesPitch) {
    platform::testing::ScratchFolder folder("hm_render_pack");
    std::vector<int16_t> tone(66150);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
    audio::testing::write_wav(folder / "tone.wav", tone, 44100, 1);
    struct Files final : kiln::mods::ModFileHandle {
        std::map<std::string, std::vector<char>> files;
        std::vector<char> read_file(const std::string& path, bool& exists) override {
            exists = files.contains(path);
            return exists ? files[path] : std::vector<char>();
        }
        bool file_exists(const std::string& path) override { return files.contains(path); }
    } pack;
    std::ifstream in(folder / "tone.wav", std::ios::binary);
    pack.files["sfx/BANK_00_INSTR_0005.wav"] =
        std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> rom = audio::testing::make_game_sound_rom();
    hmcf::SoundPackState tables;
    ASSERT_EQ(hmcf::apply_sound_pack("tone", 0, pack, rom, tables), 1u);

    const audio::BankSlot slot = *audio::locate_bank_slot(rom, 5);
    const size_t start = audio::kWaveDataRomOffset + audio::read_be32(rom, slot.wave_table);
    const std::vector<uint8_t> frames(rom.begin() + start,
                                      rom.begin() + start + audio::read_be32(rom, slot.wave_table + 4));
    const std::vector<uint8_t> book(rom.begin() + slot.book, rom.begin() + slot.book + audio::kAdpcmBookBytes);
    const std::vector<int16_t> stereo = render({.pitch = 1.0f, .frames = &frames, .book_record = &book});
    audio::testing::write_wav(folder / "render.wav", stereo, kRate, 2);
    // The tone lasts 1.5 s of the 2 s rendered: measured over its first second.
    const auto report = audio::testing::sox_report(
        std::string("'").append((folder / "render.wav").string()).append("' -n remix 1 trim 0.2 1 stat"));
    ASSERT_TRUE(report.has_value());
    const auto frequency = audio::testing::report_value(*report, "Rough   frequency:");
    ASSERT_TRUE(frequency.has_value()) << *report;
    EXPECT_NEAR(*frequency, 1000.0, 15.0) << *report;
}
