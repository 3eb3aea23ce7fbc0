// The cartridge's sound segment (cartridge_writer.hpp): the effect set, the music bank and the front
// end's piece in the ROM, and the audio start-up's and the sound driver's records in the code data.
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/vadpcm.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "rsp/testing/audio_world.hpp"
#include "sound/game_sound.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_constants.hpp"
#include "synth/fx_presets.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

// A bank of one VADPCM sine of `hz` lasting `seconds`, its samples at `samples_rom`; key byte 48 and
// a fine tuning of 0 play it unchanged at note 0. Returns the bank's size.
uint32_t plant_sine_bank(CartridgeWriter& w, uint32_t at, uint32_t samples_rom, double hz, double seconds) {
    std::vector<int16_t> sine(static_cast<size_t>(seconds * cartridge::kOutputRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(
            std::lround(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / cartridge::kOutputRate)));
    int32_t book[64];
    audio::vadpcm_design_book(sine, book);
    const std::vector<uint8_t> frames = audio::vadpcm_encode(book, sine);
    w.rom().put_bytes(samples_rom, frames);
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x20, 1},    {0x24, 0x40}, {0x28, 0x48}, {0x2C, 0x50},
        {0x48, 0},    {0x50, 0x60}, {0x60, 0},    {0x64, static_cast<uint32_t>(frames.size())},
        {0x70, 0x80}, {0x80, 2},    {0x84, 4}};
    for (auto [offset, value] : words) w.rom().put_u32(at + offset, value);
    w.rom().put_u8(at + 0x40, 48);
    std::vector<uint8_t> coefficients(audio::kAdpcmBookBytes - 8);
    audio::vadpcm_pack_book(book, coefficients.data());
    w.rom().put_bytes(at + 0x88, coefficients);
    return 0x88 + static_cast<uint32_t>(coefficients.size());
}

}  // namespace

void plant_sound(CartridgeWriter& w) {
    using namespace cartridge;
    namespace cmd = game::testing;
    // Streams open with an inline envelope at full level.
    const std::vector<uint8_t> envelope = {cmd::kEnvelopeCmd, 1, 127, 1, 127, 1, 127, 1};
    // The effect set: every sound id plays note 7 of the effects bank's first slot for a moment.
    // Its one instrument follows the sounds' table: the install turns that table's offsets into
    // addresses in place, which would change an instrument kept inside it.
    const uint32_t instruments = 0x18 + 8 * kEffectSounds;
    w.rom().put_u32(kEffectSetRom + 0x00, kEffectSounds);
    w.rom().put_u32(kEffectSetRom + 0x14, instruments);
    w.rom().put_u16(kEffectSetRom + instruments, 0);
    const uint32_t stream = instruments + 0x40;
    for (uint32_t id = 0; id < kEffectSounds; ++id) {
        w.rom().put_u32(kEffectSetRom + 0x18 + 8 * id, stream);
        w.rom().put_u32(kEffectSetRom + 0x1C + 8 * id, 5);
    }
    std::vector<uint8_t> effect = envelope;
    effect.insert(effect.end(), {7, 24, cmd::kEnd});
    w.rom().put_bytes(kEffectSetRom + stream, effect);
    const uint32_t effect_set_size = stream + static_cast<uint32_t>(effect.size());
    const uint32_t music_bank_size =
        plant_sine_bank(w, kMusicBankRom, game_sound::kMusicSampleBase & 0xFFFFFF, 440.0, 1.2);
    // A piece of two tracks: the front end's music plays a rising arpeggio.
    auto piece = [&](uint32_t at, const std::vector<uint8_t>& notes) {
        const std::pair<uint32_t, uint32_t> words[] = {{0x04, 2},    {0x0C, 0x40},  {0x10, 0x48}, {0x14, 0x50},
                                                       {0x20, 0x58}, {0x24, 0x400}, {0x40, 0x60}, {0x44, 0x200}};
        for (auto [offset, value] : words) w.rom().put_u32(at + offset, value);
        w.rom().put_u16(at + 0x58, 0);
        for (uint32_t track : {0x60u, 0x200u}) {
            std::vector<uint8_t> bytes = envelope;
            for (uint8_t note : notes) bytes.insert(bytes.end(), {note, 100, 48});
            bytes.push_back(cmd::kEnd);
            w.rom().put_bytes(at + track, bytes);
        }
        w.rom().put_u8(at + 0x400, cmd::kEnd);
    };
    piece(kTitleMusicRom, {0, 4, 7, 12, 7, 4, 0, 4, 7, 12});
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> table[] = {
        {0, {kSfxBankRom, static_cast<uint32_t>(0x593A28 - kSfxBankRom)}},
        {1, {kEffectSetRom, effect_set_size}},
        {3, {kMusicBankRom, music_bank_size}},
        {kTitleMusic, {kTitleMusicRom, 0x410}},
    };
    for (const auto& [index, entry] : table) {
        kiln::write32(w.data(), music::kRomTable + 8 * index, 0xB0000000u + entry.first);
        kiln::write32(w.data(), music::kRomTable + 8 * index + 4, entry.second);
    }

    // The audio microcode's data: its tables end where the driver's command table begins, and the
    // rest of the microcode's data segment is zero.
    const auto ucode = rsp::testing::audio_ucode_data();
    const size_t used = sound::kCommandTable - audio_manager::kUcodeData;
    for (size_t i = used; i < ucode.size(); ++i) {
        if (ucode[i] != 0) throw std::logic_error("The audio microcode's data runs into the command table");
    }
    kiln::copy_to_rdram(w.data(), audio_manager::kUcodeData, ucode.data(), used);
    plant_sound_constants(w.data());
    kiln::writef64(w.data(), kRateUnit, 1.0);
    kiln::writef64(w.data(), kRateSteps, 8.0);
    kiln::writef64(w.data(), kRateFractionScale, 65536.0);
    kiln::writef64(w.data(), kUnsignedBias, 2147483648.0);
    kiln::writef64(w.data(), kPitchLimit, 1.99996);
    for (uint32_t c : {kTimeDivisor, kTimeDivisorExact}) kiln::writef64(w.data(), c, 1e6);
    for (uint32_t c : {kTimeOffset, kTimeOffsetExact}) kiln::writef64(w.data(), c, 0.5);
    // One effect preset, a short feedback delay at no gain.
    const uint32_t preset[] = {1, 2000, 0, 1000, 0x2000, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) kiln::write32(w.data(), kFxStartTable + 4 * i, preset[i]);
    kiln::write32(w.data(), kFxPresetCount, 1);
    kiln::write32(w.data(), kFxPresetList, kFxStartTable);
    kiln::write32(w.data(), kFxPresetList + 4, 0);
    kiln::writef64(w.data(), kFxPresetDepthDivisor, 1000.0);
    // The loudness of a sound at squared distance d2 from a view, K / (S * d2 + K): a half at 1,000, and
    // heard above a twentieth (some 4,400 away, more than the level's half width); the volume of a
    // positional sound at full loudness is 127. The same for the distance volumes of the looping sounds.
    for (auto [falloff, factor, audible] :
         {std::tuple{game_sound::kFalloff, game_sound::kDistanceFactor, game_sound::kAudible},
          std::tuple{game_sound::kFalloff2, game_sound::kDistanceFactor2, game_sound::kAudible2}}) {
        kiln::writef64(w.data(), falloff, 1.0e6);
        kiln::writef64(w.data(), factor, 1.0);
        kiln::writef64(w.data(), audible, 0.05);
    }
    kiln::writef32(w.data(), game_sound::kVolumeScale, 127.0f);
    // The vehicles' engine sounds: the pitch runs from a half at rest to one at top speed, the same for
    // every type; above nine tenths of top speed the high-speed sound comes in, at full volume at top
    // speed ((1 - 0.9) * 2 * 635 = 127).
    kiln::writef32(w.data(), game_sound::kEnginePitchOffset, 1.0f);
    kiln::writef32(w.data(), game_sound::kEnginePitchDivisor, 2.0f);
    for (uint32_t t = 0; t < kVehicleTypes; ++t) kiln::writef32(w.data(), game_sound::kPitchFactors + 4 * t, 1.0f);
    kiln::writef64(w.data(), game_sound::kHighSpeedThreshold, 0.9);
    kiln::writef32(w.data(), game_sound::kHighSpeedOffset, 0.9f);
    kiln::writef32(w.data(), game_sound::kHighSpeedFactor, 635.0f);
    kiln::write32(w.data(), game_sound::kFrameCallbacks, kAudioFrameInit);
    kiln::write32(w.data(), game_sound::kFrameCallbacks + 4, kAudioFrameWait);
    kiln::write32(w.data(), game_sound::kFrameCallbacks + 8, kAudioTaskSubmit);
}

}  // namespace game::testing
