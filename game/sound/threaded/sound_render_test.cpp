// The sound driver end to end on the emulated OS: audio_init on a synthetic cartridge (an AudioRomTable,
// banks of VADPCM sines made by the codec, an effect set, a two-track music piece), the audio manager
// thread building frames, a stand-in of the game scheduler on the main thread posting the frame message,
// running the mailbox task through the audio microcode and reporting it done, and the audio interface's
// buffers recorded into a WAV that sox measures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <semaphore>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/testing/sox.hpp"
#include "audio/vadpcm.hpp"
#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rsp.hpp"
#include "kiln/testing/fakes.hpp"
#include "platform/testing/files.hpp"
#include "quasar/audio_input.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "rsp/testing/audio_world.hpp"
#include "sound/game_sound.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"
#include "synth/fx_presets.hpp"
#include "synth/synth_records.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace {

using namespace game;

constexpr int32_t kRate = 22050;
constexpr int kFrames = 92;          // 3 s of 736-sample frames, and the two frames the output lags
constexpr int kSfxFrame = 45;        // the effect starts 1.5 s in
constexpr uint32_t kMusicPiece = 6;  // AudioRomTable entry of the piece
constexpr uint32_t kMainThreadRecord = 0x80480000;
constexpr uint32_t kMainEntry = 0x80490000;
constexpr uint32_t kMainStackTop = 0x804A0000;
constexpr uint32_t kParkQueue = 0x804B0000;
constexpr uint32_t kParkSlot = 0x804B0040;
// Invented ROM offsets of the resources.
constexpr uint32_t kSfxBankRom = 0x100000;
constexpr uint32_t kEffectSetRom = 0x110000;
constexpr uint32_t kMusicBankRom = 0x120000;
constexpr uint32_t kPieceRom = 0x130000;
constexpr uint32_t kSilenceRom = 0x138000;

// Big-endian ROM image writer.
struct Rom {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x700000, 0);
    void u8(uint32_t at, uint8_t v) { bytes[at] = v; }
    void u16(uint32_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<uint8_t>(v);
    }
    void u32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void put(uint32_t at, const std::vector<uint8_t>& data) { std::copy(data.begin(), data.end(), bytes.begin() + at); }
};

// A bank of one VADPCM sine of `hz` lasting `seconds`, its samples at `samples_rom`; the key byte 48 and a
// fine tuning of 0 play it unchanged at note 0.
uint32_t plant_bank(Rom& rom, uint32_t at, uint32_t samples_rom, double hz, double seconds) {
    std::vector<int16_t> sine(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    int32_t book[64];
    audio::vadpcm_design_book(sine, book);
    const std::vector<uint8_t> frames = audio::vadpcm_encode(book, sine);
    rom.put(samples_rom, frames);
    rom.u32(at + 0x20, 1);
    rom.u32(at + 0x24, 0x40);
    rom.u32(at + 0x28, 0x48);
    rom.u32(at + 0x2C, 0x50);
    rom.u8(at + 0x40, 48);
    rom.u32(at + 0x48, 0);
    rom.u32(at + 0x50, 0x60);
    rom.u32(at + 0x60, 0);  // wave data at the sample base
    rom.u32(at + 0x64, static_cast<uint32_t>(frames.size()));
    rom.u32(at + 0x70, 0x80);  // codebook
    rom.u32(at + 0x80, 2);
    rom.u32(at + 0x84, 4);
    std::vector<uint8_t> coefficients(audio::kAdpcmBookBytes - 8);
    audio::vadpcm_pack_book(book, coefficients.data());
    rom.put(at + 0x88, coefficients);
    return 0x88 + static_cast<uint32_t>(coefficients.size());
}

// Streams: an inline envelope at full level, then one note; sequences carry a velocity byte.
constexpr uint8_t kFullEnvelope[] = {game::testing::kEnvelopeCmd, 1, 127, 1, 127, 1, 127, 1};
constexpr uint8_t kNoteLength = 96;  // delta units: 96 x 256 / 409 = 60.1 ticks, about one second

Rom synthetic_rom() {
    Rom rom;
    const uint32_t sfx_bank_size = plant_bank(rom, kSfxBankRom, game_sound::kSfxSampleBase & 0xFFFFFF, 500.0, 2.0);
    const uint32_t music_bank_size =
        plant_bank(rom, kMusicBankRom, game_sound::kMusicSampleBase & 0xFFFFFF, 1000.0, 1.3);
    // Effect set: one sound (priority 5) playing note 7, a fifth up: 500 x 2^(7/12) Hz.
    rom.u32(kEffectSetRom + 0x00, 1);
    rom.u32(kEffectSetRom + 0x14, 0x40);
    rom.u16(kEffectSetRom + 0x40, 0);
    rom.u32(kEffectSetRom + 0x18, 0x50);
    rom.u32(kEffectSetRom + 0x1C, 5);
    uint32_t p = kEffectSetRom + 0x50;
    for (uint8_t b : kFullEnvelope) rom.u8(p++, b);
    for (uint8_t b : {uint8_t{7}, kNoteLength, uint8_t{game::testing::kEnd}}) rom.u8(p++, b);
    // Music piece: two tracks of note 0 at 1000 Hz; the master track ends at once.
    auto piece = [&](uint32_t at) {
        rom.u32(at + 0x04, 2);
        rom.u32(at + 0x0C, 0x40);
        rom.u32(at + 0x10, 0x48);
        rom.u32(at + 0x14, 0x50);
        rom.u32(at + 0x20, 0x58);
        rom.u32(at + 0x24, 0xA0);
        rom.u32(at + 0x40, 0x60);
        rom.u32(at + 0x44, 0x80);
        rom.u16(at + 0x58, 0);
        for (uint32_t track : {0x60u, 0x80u}) {
            uint32_t q = at + track;
            for (uint8_t b : kFullEnvelope) rom.u8(q++, b);
            for (uint8_t b : {uint8_t{0}, uint8_t{100}, kNoteLength, uint8_t{game::testing::kEnd}}) rom.u8(q++, b);
        }
        rom.u8(at + 0xA0, game::testing::kEnd);
    };
    piece(kPieceRom);
    piece(kSilenceRom);
    // AudioRomTable.
    struct Entry {
        uint32_t index, rom, size;
    };
    for (const Entry& e : {Entry{0, kSfxBankRom, sfx_bank_size}, Entry{1, kEffectSetRom, 0x100},
                           Entry{3, kMusicBankRom, music_bank_size}, Entry{5, kSilenceRom, 0x100},
                           Entry{kMusicPiece, kPieceRom, 0x100}}) {
        rom.u32(0x1000 + 8 * e.index, 0xB0000000 + e.rom);
        rom.u32(0x1004 + 8 * e.index, e.size);
    }
    return rom;
}

// Image constants of the synthesizer and the driver the routines read; invented as the unit tests do.
void plant_image(uint8_t* rdram, const Rom& rom) {
    // The microcode data comes first: the game's segment ends where the command table begins, and the
    // invented one is longer.
    const auto ucode = rsp::testing::audio_ucode_data();
    kiln::copy_to_rdram(rdram, audio_manager::kUcodeData, ucode.data(), ucode.size());
    game::testing::plant_sound_constants(rdram);
    kiln::writef64(rdram, kRateUnit, 1.0);
    kiln::writef64(rdram, kRateSteps, 8.0);
    kiln::writef64(rdram, kRateFractionScale, 65536.0);
    kiln::writef64(rdram, kUnsignedBias, 2147483648.0);
    kiln::writef64(rdram, kPitchLimit, 1.99996);
    for (uint32_t c : {kTimeDivisor, kTimeDivisorExact}) kiln::writef64(rdram, c, 1e6);
    for (uint32_t c : {kTimeOffset, kTimeOffsetExact}) kiln::writef64(rdram, c, 0.5);
    // One effect preset, a short feedback delay at no gain: the driver's effect runs and adds nothing.
    const uint32_t table[] = {1, 2000, 0, 1000, 0x2000, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) kiln::write32(rdram, kFxStartTable + 4 * i, table[i]);
    kiln::write32(rdram, kFxPresetCount, 1);
    kiln::write32(rdram, kFxPresetList, kFxStartTable);
    kiln::write32(rdram, kFxPresetList + 4, 0);
    kiln::writef64(rdram, kFxPresetDepthDivisor, 1000.0);
    kiln::write32(rdram, game_sound::kFrameCallbacks, kAudioFrameInit);
    kiln::write32(rdram, game_sound::kFrameCallbacks + 4, kAudioFrameWait);
    kiln::write32(rdram, game_sound::kFrameCallbacks + 8, kAudioTaskSubmit);
    kiln::write64(rdram, kClockRate, 46875000);
    kiln::write32(rdram, game::kTvType, 1);
    for (uint32_t i = 0; i < 8 * 8; i += 4) {
        const uint32_t w = (uint32_t{rom.bytes[0x1000 + i]} << 24) | (uint32_t{rom.bytes[0x1001 + i]} << 16) |
                           (uint32_t{rom.bytes[0x1002 + i]} << 8) | rom.bytes[0x1003 + i];
        kiln::write32(rdram, music::kRomTable + i, w);
    }
}

// The recording audio interface: every buffer handed to it, as left and right samples.
std::mutex recorded_mutex;
std::vector<int16_t> recorded;
void record_samples(const int16_t* samples, size_t count) {
    std::lock_guard lock(recorded_mutex);
    for (size_t i = 0; i + 1 < count; i += 2) {
        recorded.push_back(samples[i + 1]);
        recorded.push_back(samples[i]);
    }
}
size_t no_frames_queued() { return 0; }

// The host's sound-channel hook stand-in: 64 channels with the heap moved to 0x80800000.
void sixty_four_channels(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t config = static_cast<uint32_t>(ctx->r29) + 0x10;
    if (kiln::read32(rdram, config + 4) != 42) return;
    for (uint32_t a = 0; a < 0x200000; a += 4) kiln::write32(rdram, 0x80800000 + a, 0);
    kiln::write32(rdram, config + 0x04, 64);
    kiln::write32(rdram, config + 0x10, 0x80800000);
    kiln::write32(rdram, config + 0x14, 0x200000);
    for (uint32_t off : {0x28u, 0x30u, 0x38u})
        kiln::write32(rdram, config + off, (64 * kiln::read32(rdram, config + off) + 41) / 42);
}

// The channel count the last render's driver had.
uint32_t last_channel_count = 0;

std::vector<int16_t> render(bool more_channels) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        kiln::GameEntry entry{};
        entry.display_name = "Sound render test";
        entry.game_id = "sound.render.test";
        kiln::register_game(entry);
    });
    rsp::testing::AudioWorld world;
    uint8_t* rdram = world.rdram;
    Rom rom = synthetic_rom();
    plant_image(rdram, rom);
    kiln::set_rom_contents(std::move(rom.bytes));
    kiln::set_current_game_id("sound.render.test");
    game::testing::load_game_section();
    quasar::set_runtime_callbacks(quasar::RuntimeCallbacks{.run_thread_function = kiln::run_thread_function});
    quasar::set_audio_callbacks({.queue_samples = record_samples, .get_frames_remaining = no_frames_queued});
    quasar::mark_game_thread();
    quasar::set_event_retry_flags(true, true, true, false, false, false, true);
    const size_t baseline = quasar::host_thread_count();
    quasar::start_thread_cleaner();
    recorded.clear();
    game::testing::ScopedHostHook hook(HostHook::SoundChannels, more_channels ? sixty_four_channels : nullptr);

    std::binary_semaphore done{0}, park{0};
    kiln::testing::FakeFunctions fakes;
    fakes.add(kMainEntry, "main").does([&](uint8_t* r, RegisterContext*) {
        kiln::testing::TestContext ctx(kMainStackTop - 0x100);
        quasar::create_message_queue(r, kMainQueue, kMainQueueBuffer, 8);
        kiln::call(r, ctx, audio_init);
        kiln::call(r, ctx, music_play, {kMusicPiece, 0xFFFFFFFF});
        for (int f = 0; f < kFrames; ++f) {
            if (f == kSfxFrame) kiln::call(r, ctx, sfx_play, {0});
            const uint32_t task = kiln::call_u32(r, ctx, audio_send_frame_msg);
            if (task != 0) {
                EXPECT_TRUE(kiln::run_rsp_task(r, OSTask::load(r, task))) << "frame " << f;
            }
            kiln::call(r, ctx, audio_timing_update);
        }
        done.release();
        park.acquire();
        throw quasar::thread_terminated();
    });
    quasar::create_thread(rdram, kMainThreadRecord, 1, kMainEntry, 0, kMainStackTop, 10);
    quasar::start_thread(rdram, kMainThreadRecord);
    EXPECT_TRUE(done.try_acquire_for(std::chrono::seconds(120))) << "the frames did not finish";
    last_channel_count = kiln::read32(rdram, sound::kChannelCount);
    for (uint32_t t : {audio_manager::kThread, kMainThreadRecord}) quasar::destroy_thread(rdram, t);
    park.release();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (quasar::host_thread_count() != baseline && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(quasar::host_thread_count(), baseline);
    quasar::join_thread_cleaner();
    quasar::dequeue_external_messages(rdram);
    quasar::set_audio_callbacks({});
    kiln::set_current_game_id(std::nullopt);
    std::lock_guard lock(recorded_mutex);
    return recorded;
}

// Sample frames from the first to the last whose left sample exceeds the level, within [from, to).
std::pair<int, int> sounding(const std::vector<int16_t>& stereo, int from, int to) {
    int first = -1, last = -1;
    for (int i = from; i < to && 2 * i < static_cast<int>(stereo.size()); ++i) {
        if (std::abs(stereo[2 * i]) > 300) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

double frequency(const platform::testing::ScratchFolder& folder, const std::vector<int16_t>& stereo, int from, int to,
                 const char* name) {
    const std::vector<int16_t> part(stereo.begin() + 2 * from, stereo.begin() + 2 * to);
    const auto path = folder / (std::string(name) + ".wav");
    audio::testing::write_wav(path, part, kRate, 2);
    const auto report = audio::testing::sox_report(std::string("'").append(path.string()).append("' -n remix 1 stat"));
    if (!report) return 0;
    return audio::testing::report_value(*report, "Rough   frequency:").value_or(0);
}

TEST(SoundRender, MusicAndAnEffectPlayAtTheirPitchesForTheirLengthsOnTheEmulatedOs) {
    const std::vector<int16_t> stereo = render(false);
    ASSERT_EQ(stereo.size(), static_cast<size_t>(2 * 736 * (kFrames - 1))) << "one buffer per frame after the first";
    platform::testing::ScratchFolder folder("hm_sound_render");
    audio::testing::write_wav(folder / "sound.wav", stereo, kRate, 2);
    constexpr int kFrame = 736;
    const auto music = sounding(stereo, 0, kSfxFrame * kFrame);
    const auto effect = sounding(stereo, kSfxFrame * kFrame - 2 * kFrame, static_cast<int>(stereo.size() / 2));
    ASSERT_GE(music.first, 0);
    ASSERT_GE(effect.first, 0);
    // 96 delta units at 409 per tick are 60.1 ticks of 1/60 s.
    const double expected = 96.0 * 256 / 409 / 60 * kRate;
    EXPECT_NEAR(music.second - music.first, expected, kFrame) << "music length";
    EXPECT_NEAR(effect.second - effect.first, expected, kFrame) << "effect length";
    const double music_hz = frequency(folder, stereo, music.first + 2000, music.second - 2000, "music");
    const double effect_hz = frequency(folder, stereo, effect.first + 2000, effect.second - 2000, "effect");
    RecordProperty("music_hz", std::to_string(music_hz));
    RecordProperty("effect_hz", std::to_string(effect_hz));
    EXPECT_NEAR(music_hz, 1000.0, 20.0);
    EXPECT_NEAR(effect_hz, 500.0 * std::pow(2.0, 7.0 / 12), 15.0);

    EXPECT_EQ(last_channel_count, 46u);
    const std::vector<int16_t> wide = render(true);
    EXPECT_EQ(last_channel_count, 68u) << "the hook gave 64 voices";
    EXPECT_TRUE(wide == stereo) << "64 channels and the heap at 0x80800000 give the same samples";
}

}  // namespace
