// The cartridge's command piece played as the game plays music: its music bank installed, the piece
// started by the sound driver's API, every audio frame built by the synthesizer (the driver's tick
// inside it) and run through the audio microcode; each sequence command's section is measured in the
// output.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "kiln/rsp.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/os_task.hpp"
#include "rsp/n_aspMain.hpp"
#include "sound/api.hpp"
#include "sound/channels.hpp"
#include "sound/driver.hpp"
#include "sound/driver_access.hpp"
#include "sound/game_sound.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "synth/fx_presets.hpp"
#include "synth/heap.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voices.hpp"
#include "testing/cartridge.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::cartridge::CommandSection;

constexpr int32_t kRate = 22050;
constexpr uint32_t kFrameSamples = 736;
constexpr uint32_t kSynthConfig = 0x80300000;
constexpr uint32_t kVoiceConfig = 0x80300080;
constexpr uint32_t kDmaNew = 0x80300100;
constexpr uint32_t kDmaRoutine = 0x80300200;
constexpr uint32_t kHeapRegion = 0x80310000;
constexpr uint32_t kCount = 0x80400000;
constexpr uint32_t kTask = 0x80400100;
constexpr uint32_t kSampleCopy = 0x80500000;
constexpr uint32_t kCommands = 0x80600000;
constexpr uint32_t kOutput = 0x00700000;  // physical

uint32_t rom_u32(const std::vector<uint8_t>& image, uint32_t at) {
    return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
           static_cast<uint32_t>(image[at + 2]) << 8 | image[at + 3];
}
uint32_t code_word(const std::vector<uint8_t>& image, uint32_t vram) {
    return rom_u32(image, kCodeRom + (vram - kGameEntry));
}

kiln::RspUcodeFunction* audio_ucode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? rsp::n_aspMain : nullptr;
}

// The sound driver as the game starts it, four voices, with the cartridge's music bank installed;
// every audio frame is built by the synthesizer (the driver's tick inside it) and run through the
// audio microcode.
class DriverRun {
public:
    DriverRun() {
        using namespace sound;
        uint8_t* rdram = w.rdram;
        // The image's data as the game start copies it: the command table and the driver's constants.
        for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) kiln::write32(rdram, at, code_word(image, at));
        kiln::set_rsp_callbacks({.get_rsp_microcode = audio_ucode});
        // The driver's DMA cache needs the PI: a stand-in serves the music's and the effects' samples
        // from copies in RDRAM.
        for (uint32_t i = 0; i < kSampleBytes; ++i) {
            kiln::write8(rdram, kSampleCopy + i, image[(game_sound::kMusicSampleBase & 0xFFFFFF) + i]);
            kiln::write8(rdram, kEffectSampleCopy + i, image[(game_sound::kSfxSampleBase & 0xFFFFFF) + i]);
        }
        w.fake(kDmaNew, "dma_new").returns(kDmaRoutine);
        w.fake(kDmaRoutine, "dma").does([](uint8_t*, RegisterContext* c) {
            const auto device = static_cast<uint32_t>(c->r4);
            c->r2 = device - game_sound::kSfxSampleBase < kSampleBytes
                        ? kEffectSampleCopy + (device - game_sound::kSfxSampleBase)
                        : kSampleCopy + (device - game_sound::kMusicSampleBase);
        });
        // The driver state as its start-up builds it.
        constexpr int32_t kVoices = 4;
        kiln::write32(rdram, kTvType, 1);
        kiln::write32(rdram, kTicksPerSecond, 60);
        kiln::write32(rdram, kMicrosPerTick, 1000000 / 60);
        kiln::write32(rdram, kChannelCount, kVoices + 4);
        w.call(snd_heap_init, {kHeapRegion, 0x80000});
        kiln::write32(rdram, sound::kVoices, w.call(snd_alloc, {kVoiceSize * kVoices}));
        kiln::write32(rdram, kChannels, w.call(snd_alloc, {ch::kSize * (kVoices + 4)}));
        w.call(snd_queue_init, {64});
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxPvoices, kVoices);
        kiln::write32(rdram, kSynthConfig + synth::config::kMaxUpdates, 1024);
        kiln::write32(rdram, kSynthConfig + synth::config::kDmaNew, kDmaNew);
        kiln::write32(rdram, kSynthConfig + synth::config::kHeap, audio_manager::kHeap);
        kiln::write32(rdram, kSynthConfig + synth::config::kOutputRate, kRate);
        kiln::write8(rdram, kSynthConfig + synth::config::kFxType, 2);
        w.call(snd_synth_init, {audio_manager::kSynthGlobals, kSynthConfig});
        kiln::write32(rdram, kPlayer + synth::player::kHandler, kSndPlayerTick);
        w.call(lib_synth_add_player, {kPlayer});
        kiln::write16(rdram, kSfxVolume, 0x7FFF);
        kiln::write16(rdram, kMusicVolume, 0x7FFF);
        kiln::write32(rdram, kNextHandle, 1);
        kiln::write32(rdram, kRandomSeed, 0x12345678);
        kiln::write16(rdram, kVoiceConfig, 10);
        for (uint32_t j = 0; j < kVoices + 4; ++j) {
            w.call(snd_channel_reset, {channel_at(rdram, static_cast<int32_t>(j))});
            if (j >= 4) w.call(lib_synth_alloc_voice, {voice_at(rdram, static_cast<int32_t>(j - 4)), kVoiceConfig});
        }
        load(3, game_sound::kMusicBank);
        w.call(snd_bank_install, {game_sound::kMusicBank, game_sound::kMusicSampleBase});
        w.call(snd_select_bank_2, {game_sound::kMusicBank});
    }
    ~DriverRun() { kiln::set_rsp_callbacks({}); }

    // AudioRomTable entry `index` as the game loads it, to `to`.
    void load(uint32_t index, uint32_t to) {
        const uint32_t at = code_word(image, music::kRomTable + 8 * index) - 0xB0000000u;
        const uint32_t size = code_word(image, music::kRomTable + 8 * index + 4);
        for (uint32_t i = 0; i < size; ++i) kiln::write8(w.rdram, to + i, image[at + i]);
    }
    // The next `count` audio frames' stereo output.
    std::vector<int16_t> frames(int count) {
        uint8_t* rdram = w.rdram;
        std::vector<int16_t> stereo;
        for (int f = 0; f < count; ++f) {
            const uint32_t end = w.call(lib_synth_audio_frame, {kCommands, kCount, kOutput, kFrameSamples});
            for (uint32_t off = 0; off < OSTask::kSize; off += 4) kiln::write32(rdram, kTask + off, 0);
            kiln::write32(rdram, kTask + OSTask::kType, OSTask::kTypeAudio);
            kiln::write32(rdram, kTask + OSTask::kUcodeData, audio_manager::kUcodeData);
            kiln::write32(rdram, kTask + OSTask::kUcodeDataSize, kiln::kDmemUcodeDataSize);
            kiln::write32(rdram, kTask + OSTask::kDataPtr, kCommands);
            kiln::write32(rdram, kTask + OSTask::kDataSize, end - kCommands);
            if (end != kCommands) {
                EXPECT_TRUE(kiln::run_rsp_task(rdram, OSTask::load(rdram, kTask))) << "frame " << f;
            }
            for (uint32_t i = 0; i < 2 * kFrameSamples; ++i)
                stereo.push_back(kiln::reads16(rdram, (0x80000000u | kOutput) + 2 * i));
        }
        return stereo;
    }

    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::GameWorld w;

private:
    static constexpr uint32_t kSampleBytes = 0x10000;
    static constexpr uint32_t kEffectSampleCopy = kSampleCopy + kSampleBytes;
};

struct Played {
    std::vector<int16_t> stereo;
    double tick_samples;
};

// The whole piece's stereo output.
Played play_command_piece() {
    DriverRun run;
    run.load(testing::cartridge::kCommandMusic, music::kBuffer0);
    EXPECT_NE(run.w.call(snd_sequence_play, {music::kBuffer0}), 0u);
    const double seconds = static_cast<double>(CommandSection::kCount) + 1.5;
    std::vector<int16_t> stereo = run.frames(static_cast<int>(seconds * kRate / kFrameSamples));
    // The driver's tick in samples, as the synthesizer converts its microseconds.
    const uint32_t tick =
        run.w.call(lib_synth_time_to_samples_exact, {kiln::read32(run.w.rdram, sound::kMicrosPerTick)});
    return {stereo, static_cast<double>(tick)};
}

// Sample index of delta unit u of a section: 256 time units each, 409 per tick at the reset tempo.
size_t at_unit(double tick_samples, CommandSection s, double u) {
    const double units = static_cast<double>(s) * testing::cartridge::kCommandSectionUnits + u;
    return static_cast<size_t>(units * 256.0 / 409.0 * tick_samples);
}

struct Window {
    double from, to;  // delta units within the section
};
constexpr Window kRef{12, 44}, kProbe{60, 92}, kProbeEarly{50, 56}, kProbeLate{80, 92};

double rms(const std::vector<int16_t>& s, size_t a, size_t b, int side) {
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[2 * i + side]) * s[2 * i + side];
    return std::sqrt(sum / static_cast<double>(b - a));
}
// Frequency from the interpolated rising zero crossings of the left side.
double frequency(const std::vector<int16_t>& s, size_t a, size_t b) {
    double first = -1, last = -1;
    int n = 0;
    for (size_t i = a; i + 1 < b; ++i) {
        const double x0 = s[2 * i], x1 = s[2 * i + 2];
        if (x0 < 0 && x1 >= 0) {
            const double t = static_cast<double>(i) + x0 / (x0 - x1);
            if (first < 0)
                first = t;
            else
                ++n;
            last = t;
        }
    }
    return n > 0 ? n * kRate / (last - first) : 0.0;
}

enum class Measure { kFrequency, kLevel, kBalance, kWobble };

struct Row {
    const char* name;
    CommandSection section;
    Measure measure;
    Window window;
    double expected;  // Hz; level or balance relative to the reference window; wobble as max / min
    Window ref = kRef;
};

// Frequencies: 440 Hz at key 0, 440 x 2^(7/12) = 659.3 Hz a fifth up. Levels are amplitude ratios:
// the synthesizer's gain is the square of a voice's volume, so volume 64 of 127 gives (64 / 127)^2.
constexpr double kFifth = 659.255;
constexpr double kHalfVolume = (64.0 / 127) * (64.0 / 127);
const Row kRows[] = {
    {"tempo_doubled_the_second_note_is_early", CommandSection::kTempo, Measure::kFrequency, {30, 44}, kFifth},
    {"volume_64_of_127", CommandSection::kVolume, Measure::kLevel, kProbe, kHalfVolume},
    {"random_volume_range_0_base_64", CommandSection::kRandomVolume, Measure::kLevel, kProbe, kHalfVolume},
    {"velocity_64", CommandSection::kVelocity, Measure::kLevel, kProbe, kHalfVolume},
    {"velocity_bytes_on_reads_64", CommandSection::kVelocityBytesOn, Measure::kLevel, kProbe, kHalfVolume},
    {"velocity_bytes_off_back_to_127", CommandSection::kVelocityBytesOff, Measure::kLevel, kProbe, 1 / kHalfVolume},
    {"pan_0_one_side", CommandSection::kPan, Measure::kBalance, kProbe, 1.0},
    {"random_pan_0_one_side", CommandSection::kRandomPan, Measure::kBalance, kProbe, 1.0},
    {"pan_sweep_moves_off_centre", CommandSection::kPanSweep, Measure::kBalance, kProbeLate, 0.5},
    {"instrument_1_a_fifth_up", CommandSection::kInstrument, Measure::kFrequency, kProbe, kFifth},
    {"transpose_7", CommandSection::kTranspose, Measure::kFrequency, kProbe, kFifth},
    {"random_transpose_range_0_base_7", CommandSection::kRandomTranspose, Measure::kFrequency, kProbe, kFifth},
    {"detune_7", CommandSection::kDetune, Measure::kFrequency, kProbe, kFifth},
    {"bend_range_7_of_bend_1", CommandSection::kBendRange, Measure::kFrequency, kProbe, kFifth},
    {"glide_starts_low", CommandSection::kGlide, Measure::kFrequency, kProbeEarly,
     440 * std::pow(2.0, 7 * 5 / 48.0 / 12)},
    {"glide_off_starts_on_pitch", CommandSection::kGlideOff, Measure::kFrequency, kProbeEarly, kFifth},
    {"vibrato_wobbles", CommandSection::kVibrato, Measure::kWobble, kProbe, 1.2},
    {"inverted_vibrato_wobbles", CommandSection::kVibratoInverted, Measure::kWobble, kProbe, 1.2},
    {"vibrato_off_steady", CommandSection::kVibratoOff, Measure::kWobble, kProbe, 1.0},
    {"trill_alternates", CommandSection::kTrill, Measure::kWobble, kProbe, 1.4},
    {"trill_off_steady", CommandSection::kTrillOff, Measure::kWobble, kProbe, 1.0},
    // The falling envelope's notes are measured over their first delta units, before it has fallen.
    {"legato_keeps_the_fallen_envelope", CommandSection::kLegatoOn, Measure::kLevel, {50, 54}, 0.0, {2, 6}},
    {"legato_off_restarts_it", CommandSection::kLegatoOff, Measure::kLevel, {50, 54}, 1.0, {2, 6}},
    {"tie_runs_the_sample_out", CommandSection::kTieOn, Measure::kLevel, kProbeLate, 0.0},
    // The reference of the section before: this one's runs on in the sample that ran out there.
    {"tie_off_restarts_the_sample", CommandSection::kTieOff, Measure::kLevel, kProbeLate, 1.0, {12 - 96, 44 - 96}},
    {"gate_12_releases_early", CommandSection::kGate, Measure::kLevel, kProbeLate, 0.0},
    {"release_gap_36_releases_early", CommandSection::kReleaseGap, Measure::kLevel, kProbeLate, 0.0},
    {"note_length_24_without_length_bytes", CommandSection::kNoteLength, Measure::kFrequency, kProbe, kFifth},
    // Without its length the first note would end at 24 units, and its length byte play as key 48.
    {"next_length_reads_one_length", CommandSection::kNextLength, Measure::kFrequency, {28, 44}, 440},
    {"note_length_off_reads_lengths_again", CommandSection::kNoteLengthOff, Measure::kFrequency, kProbe, kFifth},
    {"loop_plays_its_body_twice", CommandSection::kLoop, Measure::kFrequency, kProbeLate, kFifth},
    {"jump_skips_a_note", CommandSection::kJump, Measure::kFrequency, kProbe, kFifth},
    {"skip1_skips_its_byte", CommandSection::kSkip1, Measure::kFrequency, kProbe, kFifth},
    {"skip2_skips_its_bytes", CommandSection::kSkip2, Measure::kFrequency, kProbe, kFifth},
    {"marker_skips_id_and_value", CommandSection::kMarker, Measure::kFrequency, kProbe, kFifth},
    {"fx_preset_skips_its_byte", CommandSection::kFxPreset, Measure::kFrequency, kProbe, kFifth},
    // All of the voice goes to the cartridge's effect, which has no gain: the dry output falls silent.
    {"fx_send_127_takes_the_dry_signal", CommandSection::kFxSend, Measure::kLevel, kProbe, 0.0},
    {"key_map_plays_key_7", CommandSection::kKeyMap, Measure::kFrequency, kProbe, kFifth},
    {"key_map_off_plays_the_key", CommandSection::kKeyMapOff, Measure::kFrequency, kProbe, 440},
    {"envelope_select_falls", CommandSection::kEnvelopeSelect, Measure::kLevel, kProbeLate, 0.0},
    {"inline_envelope_falls", CommandSection::kEnvelope, Measure::kLevel, kProbeLate, 0.0},
    {"transpose_off_ignores_7", CommandSection::kTransposeOff, Measure::kFrequency, kProbe, 440},
    // The track's volume lane, not a command, holds 64 over the probe.
    {"volume_lane_64_of_127", CommandSection::kVolumeLane, Measure::kLevel, kProbe, kHalfVolume},
    {"end_stops_the_voice", CommandSection::kEnd, Measure::kLevel, kProbe, 0.0},
};

TEST(CommandMusic, EachSequenceCommandChangesItsSectionOfTheOutputAsItSays) {
    const Played played = play_command_piece();
    const std::vector<int16_t>& out = played.stereo;
    const auto at_unit = [&](CommandSection s, double u) { return game::at_unit(played.tick_samples, s, u); };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const size_t a = at_unit(r.section, r.window.from), b = at_unit(r.section, r.window.to);
        const size_t ra = at_unit(r.section, r.ref.from), rb = at_unit(r.section, r.ref.to);
        ASSERT_LT(b, out.size() / 2);
        switch (r.measure) {
            case Measure::kFrequency:
                EXPECT_NEAR(frequency(out, a, b), r.expected, 0.03 * r.expected);
                break;
            case Measure::kLevel: {
                const double ref = rms(out, ra, rb, 0);
                if (ref < 500.0) {
                    ADD_FAILURE() << "the reference window is silent";
                    break;
                }
                EXPECT_NEAR(rms(out, a, b, 0) / ref, r.expected, 0.1 * std::max(1.0, r.expected));
                break;
            }
            case Measure::kBalance: {
                auto balance = [&](size_t x, size_t y) {
                    const double l = rms(out, x, y, 0), rr = rms(out, x, y, 1);
                    return std::abs(l - rr) / (l + rr);
                };
                EXPECT_LT(balance(ra, rb), 0.05);
                EXPECT_GE(balance(a, b), r.expected * 0.9);
                break;
            }
            case Measure::kWobble: {
                double lo = 1e9, hi = 0;
                const size_t step = static_cast<size_t>(0.04 * kRate);
                for (size_t x = a; x + step <= b; x += step) {
                    const double f = frequency(out, x, x + step);
                    lo = std::min(lo, f);
                    hi = std::max(hi, f);
                }
                if (r.expected > 1.0)
                    EXPECT_GT(hi / lo, r.expected);
                else
                    EXPECT_LT(hi / lo, 1.03);
                break;
            }
        }
    }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

double whole_rms(const std::vector<int16_t>& s) { return rms(s, 0, s.size() / 2, 0); }

// The compound sound's stream has no note of its own: what sounds is the part its sub-sound command
// started, which goes on under the compound sound's handle once that stream has ended, and stops with it.
TEST(CommandMusic, TheCompoundSoundsPartPlaysUnderItsHandleAndStopsWithIt) {
    using testing::cartridge::kCompoundSound;
    DriverRun run;
    run.load(0, game_sound::kSfxBank);
    run.load(1, game_sound::kEffectSet);
    run.w.call(snd_bank_install, {game_sound::kSfxBank, game_sound::kSfxSampleBase});
    run.w.call(snd_effect_set_install, {game_sound::kEffectSet});
    run.w.call(snd_select_bank_2, {game_sound::kSfxBank});
    run.w.call(snd_set_current, {game_sound::kEffectSet});
    const uint32_t handle = run.w.call(snd_sound_play, {kCompoundSound});
    ASSERT_NE(handle, 0u);
    const std::vector<int16_t> playing = run.frames(4);
    // One channel under the handle: the part's; the compound sound's own has ended.
    EXPECT_EQ(run.w.call(snd_sound_count, {handle}), 1u);
    EXPECT_GT(whole_rms(playing), 500.0);
    EXPECT_GT(run.w.call(snd_stop_sound, {handle, 0}), 0u);
    run.frames(2);
    EXPECT_EQ(run.w.call(snd_sound_count, {handle}), 0u);
    EXPECT_LT(whole_rms(run.frames(2)), 50.0);
}

}  // namespace
}  // namespace game
