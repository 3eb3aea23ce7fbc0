// The cartridge's sound segment (cartridge_writer.hpp): the effect set, the music bank and the front
// end's piece in the ROM, and the audio start-up's and the sound driver's records in the code data.
#include <cmath>
#include <initializer_list>
#include <iterator>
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

// A bank of one VADPCM sine of `hz` lasting `seconds`, its samples at `samples_rom`, as two samples of
// the same wave: key byte 48 and a fine tuning of 0 play it unchanged at note 0 (sample 0), key byte 55
// a fifth up (sample 1). Returns the bank's size.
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
        {0x20, 2},    {0x24, 0x40}, {0x28, 0x48}, {0x2C, 0x50}, {0x48, 0},
        {0x4C, 0},    {0x50, 0x60}, {0x54, 0x60}, {0x60, 0},    {0x64, static_cast<uint32_t>(frames.size())},
        {0x70, 0x80}, {0x80, 2},    {0x84, 4}};
    for (auto [offset, value] : words) w.rom().put_u32(at + offset, value);
    w.rom().put_u8(at + 0x40, 48);
    w.rom().put_u8(at + 0x41, 55);
    std::vector<uint8_t> coefficients(audio::kAdpcmBookBytes - 8);
    audio::vadpcm_pack_book(book, coefficients.data());
    w.rom().put_bytes(at + 0x88, coefficients);
    return 0x88 + static_cast<uint32_t>(coefficients.size());
}

// Command bytes of the handlers past the shared test table (sound_constants.hpp), in table order.
constexpr uint32_t kMoreHandlers[] = {
    kSeqcmdGlideOff,
    kSeqcmdReleaseGap,
    kSeqcmdGate,
    kSeqcmdVibratoInverted,
    kSeqcmdVibratoOff,
    kSeqcmdTransposeOff,
    kSeqcmdLegatoOn,
    kSeqcmdLegatoOff,
    kSeqcmdTieOn,
    kSeqcmdTieOff,
    kSeqcmdTrillOff,
    kSeqcmdVelocityBytesOn,
    kSeqcmdVelocityBytesOff,
    kSeqcmdKeyMapOff,
    kSeqcmdSkip1,
    kSeqcmdSkip2,
    kSeqcmdRandomTranspose,
    kSeqcmdRandomVolume,
    kSeqcmdRandomPan,
    kSeqcmdFxPreset,
};
enum MoreCmd : uint8_t {
    kGlideOff = 0x80 + std::size(kCommandHandlers),
    kReleaseGap,
    kGate,
    kVibratoInverted,
    kVibratoOff,
    kTransposeOff,
    kLegatoOn,
    kLegatoOff,
    kTieOn,
    kTieOff,
    kTrillOff,
    kVelocityBytesOn,
    kVelocityBytesOff,
    kKeyMapOff,
    kSkip1,
    kSkip2,
    kRandomTranspose,
    kRandomVolume,
    kRandomPan,
    kFxPreset,
};

using Bytes = std::vector<uint8_t>;

// Where the command piece's volume lane goes on after its jump (volume_lane()).
constexpr uint8_t kVolumeLaneFromJump = 3;

// The command piece's one track: a reference note (key 0, half a section) and a probe note around each
// section's command, every section kCommandSectionUnits long at the reset tempo, so that a section
// starts at a known time. Sample 1 (instrument 1) and 7 semitones of any kind sound a fifth up: an
// octave up would be a pitch ratio of 2, which the driver silences as past the resampler's limit.
Bytes command_track() {
    using S = cartridge::CommandSection;
    const Bytes full = {kEnvelopeCmd, 1, 127, 1, 127, 1, 127, 1};
    // Falls to silence within 12 delta units of a note's start.
    const Bytes decay = {kEnvelopeCmd, 1, 127, 1, 127, 12, 0, 1};
    const Bytes ref = {0, 48}, probe = {0, 48}, up = {7, 48};
    std::vector<Bytes> sections(static_cast<size_t>(S::kCount));
    auto set = [&](S s, std::initializer_list<Bytes> parts) {
        Bytes& out = sections[static_cast<size_t>(s)];
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    };
    // Twice the tempo plays four notes in the section's time.
    set(S::kTempo, {{kTempo, 240}, ref, up, ref, up, {kTempo, 120}});
    set(S::kVolume, {ref, {kVolumeCmd, 64}, probe, {kVolumeCmd, 127}});
    set(S::kRandomVolume, {ref, {kRandomVolume, 0, 64}, probe, {kVolumeCmd, 127}});
    set(S::kVelocity, {ref, {kVelocityCmd, 64}, probe, {kVelocityCmd, 127}});
    set(S::kVelocityBytesOn, {ref, {kVelocityBytesOn, 0, 64, 48}, {kVelocityCmd, 127}});
    set(S::kVelocityBytesOff, {{kVelocityBytesOn, 0, 64, 48, kVelocityBytesOff}, probe});
    set(S::kPan, {ref, {kPanCmd, 0}, probe, {kPanCmd, 128}});
    set(S::kRandomPan, {ref, {kRandomPan, 0, 0}, probe, {kPanCmd, 128}});
    set(S::kPanSweep, {ref, {kPanSweep, 64}, probe, {kPanSweep, 0, kPanCmd, 128}});
    set(S::kInstrument, {ref, {kInstrumentCmd, 1}, probe, {kInstrumentCmd, 0}});
    set(S::kTranspose, {ref, {kTransposeCmd, 7}, probe, {kTransposeCmd, 0}});
    set(S::kRandomTranspose, {ref, {kRandomTranspose, 0, 7}, probe, {kTransposeCmd, 0}});
    set(S::kDetune, {ref, {kDetuneCmd, 7}, probe, {kDetuneCmd, 0}});
    // The bend lane holds bend value 1 for ever: a bend range of 7 bends by a fifth.
    set(S::kBendRange, {ref, {kBendRangeCmd, 7}, probe, {kBendRangeCmd, 0}});
    set(S::kGlide, {ref, {kGlide, 48}, up, {kGlide, 0}});
    set(S::kGlideOff, {{kGlide, 48}, ref, {kGlideOff}, up});
    set(S::kVibrato, {ref, {kVibrato, 0, 3, 2}, probe, {kVibratoOff}});
    set(S::kVibratoInverted, {ref, {kVibratoInverted, 0, 3, 2}, probe, {kVibratoOff}});
    set(S::kVibratoOff, {{kVibrato, 0, 3, 2}, ref, {kVibratoOff}, probe});
    set(S::kTrill, {ref, {kTrill, 7, 6, 6}, probe, {kTrillOff}});
    set(S::kTrillOff, {{kTrill, 7, 6, 6}, ref, {kTrillOff}, probe});
    set(S::kLegatoOn, {decay, ref, {kLegatoOn}, probe, {kLegatoOff}, full});
    set(S::kLegatoOff, {decay, {0, 24, kLegatoOn, 0, 24, kLegatoOff}, probe, full});
    // Tied notes run on in the 1.2 s sample that the previous section's probe started.
    set(S::kTieOn, {{kTieOn}, ref, probe, {kTieOff}});
    set(S::kTieOff, {{kTieOn}, ref, {kTieOff}, probe});
    set(S::kGate, {ref, {kGate, 0, 12}, probe, {kGate, 0, 0}});
    set(S::kReleaseGap, {ref, {kReleaseGap, 36}, probe, {kReleaseGap, 0}});
    set(S::kNoteLength, {ref, {kNoteLength, 24, 7, 7, kNoteLengthOff}});
    set(S::kNextLength, {{kNoteLength, 24, kNextLength, 0, 48, 7, 7, kNoteLengthOff}});
    set(S::kNoteLengthOff, {{kNoteLength, 48, 0, kNoteLengthOff}, up});
    set(S::kLoop, {ref, {kLoopStart, 2, 7, 24, kLoopEnd}});
    set(S::kSkip1, {ref, {kSkip1, 0x10}, up});
    set(S::kSkip2, {ref, {kSkip2, 0x10, 0x10}, up});
    set(S::kMarker, {ref, {kMarker, 1, 0x85, 0x10}, up});
    set(S::kFxPreset, {ref, {kFxPreset, 0}, up});
    set(S::kFxSend, {ref, {kFxSendCmd, 127}, up, {kFxSendCmd, 0}});
    set(S::kKeyMap, {ref, {kKeyMapCmd, 0}, probe, {kKeyMapOff}});
    set(S::kKeyMapOff, {{kKeyMapCmd, 0}, ref, {kKeyMapOff}, probe});
    set(S::kEnvelopeSelect, {ref, {kEnvelopeSelect, 1}, probe, full});
    set(S::kEnvelope, {ref, decay, probe, full});
    set(S::kTransposeOff, {{kTransposeCmd, 7}, ref, {kTransposeOff}, probe});
    // No command: the volume lane that the jump restarts turns the probe down (volume_lane()).
    set(S::kVolumeLane, {ref, probe});
    // A note after the end that would sound if the stream went on.
    set(S::kEnd, {ref, {kEnd}, up});
    // A sequence's notes carry a velocity byte from its start; the sections' notes do not.
    Bytes track = full;
    track.insert(track.end(), {kVelocityCmd, 127});
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i == static_cast<size_t>(S::kJump)) {
            // A jump over a note to a fifth up; its lane offsets restart the bend lane, and the volume
            // lane at its part that counts from the jump.
            const auto target = static_cast<uint16_t>(track.size() + 2 + 7 + 2);
            const Bytes jump = {
                kJump, static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target), 0, kVolumeLaneFromJump, 0, 0};
            set(S::kJump, {ref, jump, probe, up});
        }
        track.insert(track.end(), sections[i].begin(), sections[i].end());
    }
    return track;
}

// The command piece's volume lane, in delta units. From the start it holds 127 for longer than the
// piece; from kVolumeLaneFromJump on, where the jump in the middle of its section (at half a section)
// restarts it, it holds 127 until two units into section kVolumeLane's probe, then 64 to the
// section's end, then 127 again. An entry (0x80 + value, length) holds for length + 2 units.
Bytes volume_lane() {
    using S = cartridge::CommandSection;
    constexpr uint32_t kUnits = cartridge::kCommandSectionUnits;
    const uint32_t before = (static_cast<uint32_t>(S::kVolumeLane) - static_cast<uint32_t>(S::kJump)) * kUnits;
    const Bytes held = {0x80 + 127, 0xFF, 0xFF};
    Bytes lane = held;
    if (lane.size() != kVolumeLaneFromJump) throw std::logic_error("The volume lane's restart moved");
    lane.insert(lane.end(), {0x80 + 127, static_cast<uint8_t>(0x80 | before >> 8), static_cast<uint8_t>(before)});
    lane.insert(lane.end(), {0x80 + 64, static_cast<uint8_t>(kUnits / 2 - 2 - 2)});
    lane.insert(lane.end(), held.begin(), held.end());
    return lane;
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
    // The compound sound plays no note of its own: it starts its part, which stops, fades and holds
    // with it under its handle.
    const uint32_t compound = stream + static_cast<uint32_t>(effect.size());
    const std::vector<uint8_t> starts_part = {cmd::kSubSound, static_cast<uint8_t>(kCompoundSoundPart), cmd::kEnd};
    w.rom().put_u32(kEffectSetRom + 0x18 + 8 * kCompoundSound, compound);
    w.rom().put_bytes(kEffectSetRom + compound, starts_part);
    const uint32_t effect_set_size = compound + static_cast<uint32_t>(starts_part.size());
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
    // The command piece: one track, its master track ending at once; envelope 0 full, 1 falling; key 0
    // of key map 0 plays key 7; instrument 1 is sample 1.
    const Bytes track = command_track();
    const std::pair<uint32_t, uint32_t> header[] = {{0x04, 1},     {0x0C, 0x40},  {0x10, 0x48}, {0x14, 0x50},
                                                    {0x18, 0x80},  {0x1C, 0xA0},  {0x20, 0xC0}, {0x24, 0x2F0},
                                                    {0x40, 0x400}, {0x48, 0x310}, {0x50, 0x300}};
    for (auto [offset, value] : header) w.rom().put_u32(kCommandMusicRom + offset, value);
    w.rom().put_bytes(kCommandMusicRom + 0x80, Bytes{1, 127, 1, 127, 1, 127, 1, 1, 127, 1, 127, 12, 0, 1});
    w.rom().put_bytes(kCommandMusicRom + 0xA0, Bytes{0, 0, 0, 0, 128, 7});
    w.rom().put_u16(kCommandMusicRom + 0xC0, 0);
    w.rom().put_u16(kCommandMusicRom + 0xC2, 1);
    w.rom().put_u8(kCommandMusicRom + 0x2F0, cmd::kEnd);
    // Bend value 65 - 64, held 0x7FFF + 2 ticks.
    w.rom().put_bytes(kCommandMusicRom + 0x300, Bytes{0x80 + 65, 0xFF, 0xFF});
    w.rom().put_bytes(kCommandMusicRom + 0x310, volume_lane());
    w.rom().put_bytes(kCommandMusicRom + 0x400, track);
    const uint32_t command_music_size = 0x400 + static_cast<uint32_t>(track.size());
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> table[] = {
        {0, {kSfxBankRom, static_cast<uint32_t>(0x593A28 - kSfxBankRom)}},
        {1, {kEffectSetRom, effect_set_size}},
        {3, {kMusicBankRom, music_bank_size}},
        {kTitleMusic, {kTitleMusicRom, 0x410}},
        {kCommandMusic, {kCommandMusicRom, command_music_size}},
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
    for (uint32_t i = 0; i < std::size(kMoreHandlers); ++i)
        kiln::write32(w.data(), sound::kCommandTable + 4 * (std::size(kCommandHandlers) + i), kMoreHandlers[i]);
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
