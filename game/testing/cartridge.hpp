// The synthetic cartridge: a big-endian image with the game's internal name that holds everything the
// game reads from its ROM between boot and a finished match, so the whole program can run without the
// user's ROM. Tests and make_test_rom write it; nothing here is part of the program.
//
// The image, segment by segment (ROM offsets; the game's reads in brackets):
//   0x000000  the console header, internal name "HarrowmarkCF" [the ROM store, the game registry]
//   0x001000  the code section, copied to 0x80071000 at the game start [the runtime's section load].
//             No code: the host functions stand for it. Its initialised data, planted at the N64
//             addresses the routines read:
//               - the clock rate at 0x80126E50, the NTSC video mode at 0x80127130, the clear colour
//                 [boot, video set-up, frame lists];
//               - the graphics microcode's text at 0x800F8E80 and data at 0x80125EC0 (the cartridge's
//                 own, lumo/testing/cartridge_microcode.hpp) and the render mode lists at 0x80114520
//                 [every graphics task, every screen's list];
//               - the audio frame callbacks at 0x801147EC naming kAudioFrameInit, kAudioFrameWait and
//                 kAudioTaskSubmit, the AudioRomTable at 0x80114710, the audio microcode's data at
//                 0x801262E0, the synthesizer's and the sound driver's constants and command table, one
//                 effect preset [audio start-up, the audio manager thread, the driver per audio frame];
//               - the sine table, the angle and library trigonometry constants and the formatting
//                 tables [the math routines, lib_sprintf]; the compiler runtime's bit lengths and
//                 powers of two [64-bit division and conversion: the frame timing, the clocks];
//               - the frame step's scale, 1 for a frame of a thirtieth of a second [the frame timing];
//                 the screens' clocks of the front end and of play, at the same scale [the UI step
//                 of every front-end frame, and of play's opening pages, pause and result pages];
//               - the menu fonts' image records at 0x80116860 and 0x8011687C, the texture-step
//                 constants [the font load, the sprites];
//               - the title (root screen 0x8011FC30), the game-mode menu (0x80118124) with the modes'
//                 names at 0x80118590, the four control pages (0x8011AB78) and the presets' labels
//                 [submode 0's start, the screens' input, the start-up's control set-up];
//               - the match settings: mode 2 (the soak steps the menu to the timed match, mode 7), no
//                 player at a pad, four computer sides on four teams, level 3, pickups on [the match
//                 start, when the menu's line is confirmed];
//               - the cartridge's own records that the screens name: read-only ones (texts, colours,
//                 masks, rectangles) in the text of the routine at 0x8008C5D8, which only its host
//                 function stands for, written ones (element lists, scripts) at 0x80127400-0x80127DB0,
//                 a gap of the data that no routine names;
//               - the match's opening pages: the notice 0x8011EA78, the banner 0x8011EB60 and the
//                 information page 0x8011EAF0, their lists ending where the game writes their
//                 fields; the level's title and text, the mode's subtitle, the pages' times [the
//                 intro]; the one-view HUD 0x8011DFE4 (list at 0x8011DEF0), the radar screen
//                 0x8011DDAC and level 3's map picture 0x80117B84 [the first play frame];
//               - the vehicle types at 0x80122E28 and the sides' factors at 0x80116594 [the
//                 vehicles' creation and movement]; the object classes' update phases at 0x80114CB4
//                 [the object pass of every frame];
//   0x0B7E30  the static graphics block (segment 1) [video set-up, every frame's set-up list]
//   0x102C70, 0x2F8070, 0x3013F0  the material, state and geometry pools: a state list and a
//             geometry list of the models [the level load's blob reads]
//   0x3F6EE8  the common bank: one model that every model number names [the level load]
//   0x40A178  level 3's first bank: one area with its flat ground surface and the start table of four sides
//             (rows 0-3, five places each, at the corners), four pickups about the middle, seven
//             mines across it, four solid blocks in the ways between neighbouring corners, a
//             team base behind each corner, owned by the slot of that corner's row, with its structure;
//             0x40FAF8 its second bank, empty
//             [the level load, the tanks' set-up, the bases in the base modes]; the cells' and
//             queries' constants and the places of the objects at a base in the data
//   0x4729C0  the metrics of menu fonts 0 and 1 (and 0x472BB0), 81 glyphs of a 5 x 7 dot font
//             [submode starts]; 0x480000 their 128 x 48 intensity image, packed [the first glyph drawn]
//   0x490000  the map picture's 32 x 32 intensity image, packed [the radar's size]
//   0x58FAE0  the effects bank: 76 slots of VADPCM tones, waves at 0x593A28 [audio start-up]
//   0x5A0000  the effect set: every sound id plays one short note
//   0x5B0000  the music bank: one VADPCM sine, waves at 0x624008
//   0x5C8000  the front end's music (AudioRomTable 5, which the title and the menus play)
// Not yet held: the result pages' own records, fonts 2 and 3, the HUD's bar and icon pictures, the
// vehicles' models, and the level's other objects: a timed match started from the menu loads its
// level, sets up its four sides, whose makers field three vehicles each, shows its opening pages, runs
// in play until its time is up and ends on its result pages. A level holds no paths of its own: the
// computer drivers plan their ways in the path node pool around the level's boxes, here its blocks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/testing/sound_roms.hpp"
#include "audio/vadpcm.hpp"
#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rom_image.hpp"
#include "lumo/testing/cartridge_microcode.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "motion/motion_test_world.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "objects/pickups.hpp"
#include "rsp/testing/audio_world.hpp"
#include "screens/screens.hpp"
#include "sound/fonts.hpp"
#include "sound/game_sound.hpp"
#include "sound/manager.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_constants.hpp"
#include "sprites/sprites.hpp"
#include "synth/fx_presets.hpp"
#include "synth/synth_time.hpp"
#include "synth/voice_chain.hpp"
#include "synth/voice_pull.hpp"
#include "system/compiler_rt.hpp"
#include "system/host_hooks.hpp"
#include "system/math_test_world.hpp"
#include "system/printf.hpp"
#include "testing/bank_builder.hpp"
#include "testing/lzari_encoder.hpp"
#include "testing/world_builders.hpp"
#include "vehicles/vehicle_records.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game::testing {

namespace cartridge {
constexpr uint32_t kSfxBankRom = 0x58FAE0;
constexpr uint32_t kEffectSetRom = 0x5A0000;
constexpr uint32_t kMusicBankRom = 0x5B0000;
constexpr uint32_t kTitleMusicRom = 0x5C8000;
// AudioRomTable entry of the front end's music. The game also plays this piece when the music's volume
// is 0 (music::kSilencePiece), so on the game's own ROM it is no silence.
constexpr uint32_t kTitleMusic = 5;
constexpr uint32_t kEffectSounds = 128;
constexpr uint32_t kNtscModeIndex = 2;  // the TV type the runtime boots with
constexpr uint32_t kModeTable = 0x80127090;
constexpr int32_t kOutputRate = 22050;
constexpr uint32_t kImageSize = 0x700000;
constexpr uint32_t kStepScale = 0x80072484, kStepDivisor = 0x80072488;  // the frame step's, in the data
// The screens' real-time clocks (multiplier, divisor of the microseconds): the front end's and play's.
constexpr std::pair<uint32_t, uint32_t> kFrontClock{0x80073290, 0x80073294}, kPlayClock{0x80073298, 0x8007329C};
// Where the cartridge's own records live: read-only ones in the text of a large routine (0x8008C5D8,
// 0x2048 bytes), written ones in a gap of the data.
constexpr uint32_t kConstantsStart = 0x8008C600;
constexpr uint32_t kConstantsEnd = 0x8008E600;
constexpr uint32_t kWritableStart = 0x80127400;
constexpr uint32_t kWritableEnd = 0x80127DB0;
// The fonts: metrics read by the font load, images (records in the data) drawn by the sprites.
constexpr uint32_t kFontMetricsRom[2] = {0x4729C0, 0x472BB0};
constexpr uint32_t kFontMetricsSize = 0x1EC;
constexpr uint32_t kFontImages[2] = {0x80116860, 0x8011687C};
constexpr uint32_t kFontTexelsRom = 0x480000;
// Screens and the routines their input names.
constexpr uint32_t kTitleScreen = 0x8011FC30;
constexpr uint32_t kModeMenuScreen = 0x80118124;
constexpr uint32_t kModeChoice = 0x80117EB4;
constexpr uint32_t kFirstMode = 2;
constexpr uint32_t kLevel = 3;
constexpr uint32_t kLevelBankRoms[2] = {0x40A178, 0x40FAF8};  // where level 3's banks start
constexpr uint32_t kControlPages = 0x8011AB78;
constexpr uint32_t kPresetTables[] = {0x8011B1A4, 0x8011B1EC, 0x8011B234, 0x8011B27C};
constexpr uint32_t kPresetNames[] = {0x8011A974, 0x8011A97C, 0x8011A984, 0x8011A990};
// The match's opening pages and the fields of theirs the game writes; each list ends where the game's
// fixed addresses of its elements put it, just before the page's record.
constexpr uint32_t kNoticeScreen = 0x8011EA78;
constexpr uint32_t kNoticeElements = 0x8011EA44;
constexpr uint32_t kNoticeTextRecord = 0x8011E93C;
constexpr uint32_t kInfoScreen = 0x8011EAF0;
constexpr uint32_t kInfoElements = 0x8011EAAC;  // the title's element at 0x8011EABC
constexpr uint32_t kInfoFirstTextRecord = 0x8011E95C;
constexpr uint32_t kInfoSecondTextRecord = 0x8011E964;
constexpr uint32_t kBannerScreen = 0x8011EB60;
constexpr uint32_t kBannerElements = 0x8011EB2C;
constexpr uint32_t kInfoTitleMoving = 0x80117E30, kInfoTitleFixed = 0x80117E3C;
constexpr uint32_t kLevelTitle = 0x80123E88, kLevelLongText = 0x80124478;  // level 3's
constexpr uint32_t kModeSubtitle = 0x801241E4;                             // mode 2's
constexpr uint32_t kIntroPageTimeConstant = 0x80072534, kIntroTextTimeConstant = 0x80072538;
// The one-view HUD screen: its list starts so that element 6 holds slot B (data word 0x8011DF58).
constexpr uint32_t kOneViewScreen = 0x8011DFE4;
constexpr uint32_t kOneViewElements = 0x8011DEF0;
constexpr uint32_t kRadarScreen = 0x8011DDAC;
constexpr uint32_t kLevelMapPicture = 0x80117B84;  // level 3's map, outside the mission types
constexpr uint32_t kMapTexelsRom = 0x490000;
constexpr uint32_t kVehicleTypes = 15;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr uint32_t kItemsChoice = 0x80117EC0;  // the types a side's vehicle makers choose among
// The team bases of the base modes, by the slot that owns each: behind the corner of that slot's
// row of the start table.
constexpr std::pair<int16_t, int16_t> kBasePlaces[4] = {{-3300, -3300}, {3300, -3300}, {-3300, 3300}, {3300, 3300}};
constexpr uint32_t kBaseSlotOffsets = 0x80123E10;
}  // namespace cartridge

// The cartridge being written: the ROM image, and the code section's initialised data kept as the game
// will see it in RDRAM (so the planting helpers of the unit tests can write it), copied into the image
// at the end.
class CartridgeWriter {
public:
    // The data is kept over the whole of RDRAM so that the unit tests' planting helpers, which also
    // set a few words of the game's memory beyond the section, can be used as they are; only the
    // section goes into the image.
    CartridgeWriter() : data_(cartridge::kRdramBytes, 0) {
        rom_.put_bytes(0x40, std::span(sound_rom_).subspan(0x40));
        plant_boot_and_video();
        plant_audio();
        plant_tables();
        plant_font();
        plant_front_end();
        plant_level();
        plant_match_intro();
        plant_hud();
    }

    std::vector<uint8_t> image() {
        for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4)
            rom_.put_u32(kCodeRom + (at - kGameEntry), kiln::read32(data_.data(), at));
        return rom_.big_endian();
    }

private:
    uint8_t* data() { return data_.data(); }

    void plant_boot_and_video() {
        kiln::write64(data(), kClockRate, 62'500'000);
        // A 320x240 16-bit NTSC mode at the boot TV type's index of the mode table.
        const uint32_t mode = cartridge::kModeTable + 80 * cartridge::kNtscModeIndex;
        const std::pair<uint32_t, uint32_t> fields[] = {
            {0x04, 0x311E},     {0x08, 320},        {0x0C, 0x03E52239}, {0x10, 0x20D}, {0x14, 0xC15},
            {0x18, 0x0C150C15}, {0x1C, 0x006C02EC}, {0x20, 0x200},      {0x28, 640},   {0x2C, 0x400},
            {0x30, 0x002501FF}, {0x34, 0x000E0204}, {0x38, 2},
        };
        for (auto [offset, value] : fields) kiln::write32(data(), mode + offset, value);
        kiln::write32(data(), kClearColor, 0x080808FF);
        // The frame step: 1 for a frame of a thirtieth of a second.
        kiln::writef32(data(), cartridge::kStepScale, 1.0f);
        kiln::writef32(data(), cartridge::kStepDivisor, 33333.0f);
        // The screens' clocks of the front end and of play count in the frame step's unit: outside
        // the real-time submodes the screens take the frame step itself, so a page's time means the
        // same whichever clock runs it.
        for (auto [multiplier, divisor] : {cartridge::kFrontClock, cartridge::kPlayClock}) {
            kiln::writef32(data(), multiplier, 1.0f);
            kiln::writef32(data(), divisor, 33333.0f);
        }
        // The render modes of the 2D draws, each ended: 1 and 4 images as they are, 2 intensity images
        // (text) in the primitive colour, 3 rectangles in the primitive colour; all blended over what
        // is drawn, one cycle, point-sampled, no palette.
        const std::pair<uint32_t, uint32_t> combines[4] = {
            combine(15, 15, 31, 1, 7, 7, 7, 1),
            combine(3, 15, 1, 7, 3, 7, 1, 7),
            combine(15, 15, 31, 3, 7, 7, 7, 3),
            combine(15, 15, 31, 1, 7, 7, 7, 1),
        };
        for (uint32_t m = 0; m < 4; ++m) {
            const uint32_t words[] = {0xE7000000, 0, 0xE3000A01, 0,          0xE3001001,        0,
                                      0xE3001201, 0, 0xE200001C, 0x00504240, combines[m].first, combines[m].second,
                                      0xDF000000, 0};
            kiln::testing::plant_words(data(), kRenderModeLists[m], words);
        }
        // The graphics tasks' microcode: the cartridge's own, which test builds of the renderer know.
        using namespace Lumo::testing;
        for (uint32_t i = 0; i < kCartridgeMicrocodeText.size(); ++i)
            kiln::write32(data(), kCartridgeMicrocodeTextAddress + 4 * i, kCartridgeMicrocodeText[i]);
        for (uint32_t i = 0; i < kCartridgeMicrocodeData.size(); ++i)
            kiln::write32(data(), kCartridgeMicrocodeDataAddress + 4 * i, kCartridgeMicrocodeData[i]);
        // The static block: a pipe sync and its end where the frame set-up (+0x80) and every screen
        // (+0x138) call into it.
        std::vector<uint8_t> block(kStaticGfxBlockSize, 0);
        const uint8_t list[16] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0xDF, 0, 0, 0, 0, 0, 0, 0};
        std::copy(std::begin(list), std::end(list), block.begin() + 0x80);
        std::copy(std::begin(list), std::end(list), block.begin() + 0x138);
        rom_.put_bytes(kStaticGfxBlockRom - 0xB0000000u, block);
    }

    // The colour combiner's command for (a - b) * c + d in colour and alpha, the same in both cycles.
    static std::pair<uint32_t, uint32_t> combine(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa,
                                                 uint32_t ab, uint32_t ac, uint32_t ad) {
        const uint32_t w0 = 0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
        const uint32_t w1 =
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
        return {w0, w1};
    }

    // A bank of one VADPCM sine of `hz` lasting `seconds`, its samples at `samples_rom`; key byte 48 and
    // a fine tuning of 0 play it unchanged at note 0. Returns the bank's size.
    uint32_t plant_sine_bank(uint32_t at, uint32_t samples_rom, double hz, double seconds) {
        std::vector<int16_t> sine(static_cast<size_t>(seconds * cartridge::kOutputRate));
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int16_t>(std::lround(
                12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / cartridge::kOutputRate)));
        int32_t book[64];
        audio::vadpcm_design_book(sine, book);
        const std::vector<uint8_t> frames = audio::vadpcm_encode(book, sine);
        rom_.put_bytes(samples_rom, frames);
        const std::pair<uint32_t, uint32_t> words[] = {
            {0x20, 1},    {0x24, 0x40}, {0x28, 0x48}, {0x2C, 0x50},
            {0x48, 0},    {0x50, 0x60}, {0x60, 0},    {0x64, static_cast<uint32_t>(frames.size())},
            {0x70, 0x80}, {0x80, 2},    {0x84, 4}};
        for (auto [offset, value] : words) rom_.put_u32(at + offset, value);
        rom_.put_u8(at + 0x40, 48);
        std::vector<uint8_t> coefficients(audio::kAdpcmBookBytes - 8);
        audio::vadpcm_pack_book(book, coefficients.data());
        rom_.put_bytes(at + 0x88, coefficients);
        return 0x88 + static_cast<uint32_t>(coefficients.size());
    }

    void plant_audio() {
        using namespace cartridge;
        namespace cmd = game::testing;
        // Streams open with an inline envelope at full level.
        const std::vector<uint8_t> envelope = {cmd::kEnvelopeCmd, 1, 127, 1, 127, 1, 127, 1};
        // The effect set: every sound id plays note 7 of the effects bank's first slot for a moment.
        // Its one instrument follows the sounds' table: the install turns that table's offsets into
        // addresses in place, which would change an instrument kept inside it.
        const uint32_t instruments = 0x18 + 8 * kEffectSounds;
        rom_.put_u32(kEffectSetRom + 0x00, kEffectSounds);
        rom_.put_u32(kEffectSetRom + 0x14, instruments);
        rom_.put_u16(kEffectSetRom + instruments, 0);
        const uint32_t stream = instruments + 0x40;
        for (uint32_t id = 0; id < kEffectSounds; ++id) {
            rom_.put_u32(kEffectSetRom + 0x18 + 8 * id, stream);
            rom_.put_u32(kEffectSetRom + 0x1C + 8 * id, 5);
        }
        std::vector<uint8_t> effect = envelope;
        effect.insert(effect.end(), {7, 24, cmd::kEnd});
        rom_.put_bytes(kEffectSetRom + stream, effect);
        const uint32_t effect_set_size = stream + static_cast<uint32_t>(effect.size());
        const uint32_t music_bank_size =
            plant_sine_bank(kMusicBankRom, game_sound::kMusicSampleBase & 0xFFFFFF, 440.0, 1.2);
        // A piece of two tracks: the front end's music plays a rising arpeggio.
        auto piece = [&](uint32_t at, const std::vector<uint8_t>& notes) {
            const std::pair<uint32_t, uint32_t> words[] = {{0x04, 2},    {0x0C, 0x40},  {0x10, 0x48}, {0x14, 0x50},
                                                           {0x20, 0x58}, {0x24, 0x400}, {0x40, 0x60}, {0x44, 0x200}};
            for (auto [offset, value] : words) rom_.put_u32(at + offset, value);
            rom_.put_u16(at + 0x58, 0);
            for (uint32_t track : {0x60u, 0x200u}) {
                std::vector<uint8_t> bytes = envelope;
                for (uint8_t note : notes) bytes.insert(bytes.end(), {note, 100, 48});
                bytes.push_back(cmd::kEnd);
                rom_.put_bytes(at + track, bytes);
            }
            rom_.put_u8(at + 0x400, cmd::kEnd);
        };
        piece(kTitleMusicRom, {0, 4, 7, 12, 7, 4, 0, 4, 7, 12});
        const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> table[] = {
            {0, {kSfxBankRom, static_cast<uint32_t>(0x593A28 - kSfxBankRom)}},
            {1, {kEffectSetRom, effect_set_size}},
            {3, {kMusicBankRom, music_bank_size}},
            {kTitleMusic, {kTitleMusicRom, 0x410}},
        };
        for (const auto& [index, entry] : table) {
            kiln::write32(data(), music::kRomTable + 8 * index, 0xB0000000u + entry.first);
            kiln::write32(data(), music::kRomTable + 8 * index + 4, entry.second);
        }

        // The audio microcode's data: its tables end where the driver's command table begins, and the
        // rest of the microcode's data segment is zero.
        const auto ucode = rsp::testing::audio_ucode_data();
        const size_t used = sound::kCommandTable - audio_manager::kUcodeData;
        for (size_t i = used; i < ucode.size(); ++i) {
            if (ucode[i] != 0) throw std::logic_error("The audio microcode's data runs into the command table");
        }
        kiln::copy_to_rdram(data(), audio_manager::kUcodeData, ucode.data(), used);
        plant_sound_constants(data());
        kiln::writef64(data(), kRateUnit, 1.0);
        kiln::writef64(data(), kRateSteps, 8.0);
        kiln::writef64(data(), kRateFractionScale, 65536.0);
        kiln::writef64(data(), kUnsignedBias, 2147483648.0);
        kiln::writef64(data(), kPitchLimit, 1.99996);
        for (uint32_t c : {kTimeDivisor, kTimeDivisorExact}) kiln::writef64(data(), c, 1e6);
        for (uint32_t c : {kTimeOffset, kTimeOffsetExact}) kiln::writef64(data(), c, 0.5);
        // One effect preset, a short feedback delay at no gain.
        const uint32_t preset[] = {1, 2000, 0, 1000, 0x2000, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 10; ++i) kiln::write32(data(), kFxStartTable + 4 * i, preset[i]);
        kiln::write32(data(), kFxPresetCount, 1);
        kiln::write32(data(), kFxPresetList, kFxStartTable);
        kiln::write32(data(), kFxPresetList + 4, 0);
        kiln::writef64(data(), kFxPresetDepthDivisor, 1000.0);
        kiln::write32(data(), game_sound::kFrameCallbacks, kAudioFrameInit);
        kiln::write32(data(), game_sound::kFrameCallbacks + 4, kAudioFrameWait);
        kiln::write32(data(), game_sound::kFrameCallbacks + 8, kAudioTaskSubmit);
    }

    // The game's tables of formatting, angles and trigonometry, as the unit tests invent them.
    void plant_tables() {
        kiln::testing::plant_string(data(), fmt::kQualifierChars, "hlL");
        kiln::testing::plant_string(data(), fmt::kFlagChars, " +-#0");
        kiln::testing::plant_words(data(), fmt::kFlagWords, {1, 2, 4, 8, 16});
        kiln::testing::plant_bytes(data(), fmt::kWidthPadding, std::vector<uint8_t>(32, ' '));
        kiln::testing::plant_bytes(data(), fmt::kZeroPadding, std::vector<uint8_t>(32, '0'));
        kiln::testing::plant_string(data(), fmt::kDigits, "0123456789abcdef");
        kiln::testing::plant_string(data(), fmt::kDigitsUpper, "0123456789ABCDEF");
        // The compiler runtime's: the bit lengths of the bytes its 64-bit division normalises by,
        // and the powers of two its 64-bit to float conversion lifts the halves with.
        std::vector<uint8_t> bit_lengths(256);
        for (unsigned i = 1; i < 256; ++i) bit_lengths[i] = static_cast<uint8_t>(std::bit_width(i));
        kiln::testing::plant_bytes(data(), kBitLengthTable, bit_lengths);
        kiln::testing::plant_doubles(data(), kHighHalfCorrection, {4294967296.0, 65536.0, 4294967296.0});
        plant_sine_table(data());
        plant_angle_constants(data());
        plant_library_trig(data());
    }

    // ---- Records of the cartridge's own ---------------------------------------------------------
    // Read-only records (texts, colour tables, input masks, rectangles) go into the text of a large
    // routine that only the host function stands for, so nothing of the game's data moves; records
    // the screens write (element lists, scripts) into a gap of the data that no routine names.
    uint32_t constant(std::span<const uint32_t> words) {
        const uint32_t at = take(next_constant_, 4 * static_cast<uint32_t>(words.size()), cartridge::kConstantsEnd);
        for (size_t i = 0; i < words.size(); ++i) kiln::write32(data(), at + 4 * i, words[i]);
        return at;
    }
    uint32_t constant(std::initializer_list<uint32_t> words) {
        return constant(std::span(words.begin(), words.size()));
    }
    uint32_t text(std::string_view chars) {
        const uint32_t at = take(next_constant_, static_cast<uint32_t>(chars.size()) + 1, cartridge::kConstantsEnd);
        for (size_t i = 0; i < chars.size(); ++i) kiln::write8(data(), at + i, static_cast<uint8_t>(chars[i]));
        kiln::write8(data(), at + chars.size(), 0);
        return at;
    }
    uint32_t writable(uint32_t bytes) { return take(next_writable_, bytes, cartridge::kWritableEnd); }
    static uint32_t take(uint32_t& next, uint32_t bytes, uint32_t end) {
        const uint32_t at = next;
        next = (next + bytes + 15) & ~15u;
        if (next > end) throw std::length_error("The cartridge's records outgrow their region");
        return at;
    }

    // A screen element: kind, flags, position, data, script.
    struct Element {
        uint8_t kind, flags;
        int16_t x, y;
        uint32_t data = 0, script = 0;
    };
    uint32_t element_list(std::initializer_list<Element> elements) {
        const uint32_t at = writable(16 * static_cast<uint32_t>(elements.size() + 1));
        uint32_t e = at;
        for (const Element& el : elements) {
            kiln::write8(data(), e, el.kind);
            kiln::write8(data(), e + 1, el.flags);
            kiln::write16(data(), e + 2, static_cast<uint16_t>(el.x));
            kiln::write16(data(), e + 4, static_cast<uint16_t>(el.y));
            kiln::write32(data(), e + 8, el.data);
            kiln::write32(data(), e + 12, el.script);
            e += 16;
        }
        return at;
    }
    // A script without steps whose three input routines answer the screen's masks 0x10, 0x14, 0x18.
    uint32_t input_script(uint32_t first, uint32_t second = 0, uint32_t third = 0) {
        const uint32_t at = writable(20);
        const uint32_t words[] = {0, 0, first, second, third};
        for (uint32_t i = 0; i < 5; ++i) kiln::write32(data(), at + 4 * i, words[i]);
        return at;
    }
    void screen(uint32_t at, uint32_t elements, uint32_t masks, uint32_t player = 0) {
        const uint32_t words[] = {0, elements, colours_, masks, handlers_, player << 16, 0};
        for (uint32_t i = 0; i < 7; ++i) kiln::write32(data(), at + 4 * i, words[i]);
    }

    // The menu fonts 0 and 1: one 8-bit intensity image of 16 x 6 cells of 8 x 8 pixels, the game's 81
    // glyphs (letters, digits, punctuation) in its glyph order, drawn from a 5 x 7 dot font.
    void plant_font() {
        using namespace cartridge;
        std::vector<uint8_t> texels(128 * 48, 0);
        const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?+-*/=\"'@%()^~#:";
        std::vector<uint8_t> metrics(kFontMetricsSize, 0);
        auto put16 = [&](uint32_t at, uint16_t v) {
            metrics[at] = static_cast<uint8_t>(v >> 8);
            metrics[at + 1] = static_cast<uint8_t>(v);
        };
        for (uint32_t g = 0; g < glyphs.size(); ++g) {
            const uint32_t u = 8 * (g % 16), v = 8 * (g / 16);
            const auto rows = dot_rows(glyphs[g]);
            for (uint32_t y = 0; y < 7; ++y)
                for (uint32_t x = 0; x < 5; ++x)
                    if ((rows[y] >> (4 - x)) & 1) texels[(v + y) * 128 + u + x] = 0xFF;
            put16(6 * g, static_cast<uint16_t>(u));
            put16(6 * g + 2, static_cast<uint16_t>(v));
            put16(6 * g + 4, 6);  // width with a column of space
        }
        put16(0x1E6, 8);  // height
        put16(0x1E8, 6);  // fixed advance
        put16(0x1EA, 4);  // space width
        // Images are packed on the cartridge: a size word, then LZARI.
        const std::vector<uint8_t> packed = lzari_compress(texels);
        rom_.put_bytes(kFontTexelsRom, packed);
        for (uint32_t font = 0; font < 2; ++font) {
            rom_.put_bytes(kFontMetricsRom[font], metrics);
            const uint32_t record = kFontImages[font];
            kiln::write8(data(), record + 0x00, 4);  // intensity
            kiln::write8(data(), record + 0x01, 1);  // 8-bit
            kiln::write16(data(), record + 0x02, 128);
            kiln::write16(data(), record + 0x04, 48);
            kiln::write16(data(), record + 0x06, 128);
            kiln::write16(data(), record + 0x08, 16);
            kiln::write32(data(), record + 0x14, 0xB0000000u + kFontTexelsRom);
            kiln::write32(data(), record + 0x18, 0xB0000000u + kFontTexelsRom + static_cast<uint32_t>(packed.size()));
        }
        kiln::writef64(data(), fonts::kAdvanceScale, 1.0);
        kiln::writef64(data(), fonts::kUnsignedBias, 2147483648.0);
        kiln::writef64(data(), kTexStepS, 1024.0);
        kiln::writef64(data(), kTexStepT, 1024.0);
        kiln::writef64(data(), kTexStepRate, 1024.0);
    }

    // Rows of a 5 x 7 dot glyph, most significant of five bits leftmost; lower case draws as upper.
    static std::array<uint8_t, 7> dot_rows(char c) {
        static const std::map<char, std::array<uint8_t, 7>> kDots = {
            {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
            {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
            {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
            {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
            {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
            {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
            {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
            {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
            {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
            {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
            {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
            {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
            {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
            {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
            {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
            {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
            {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
            {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
            {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
            {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
            {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
            {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
            {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
            {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
            {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
            {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
            {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
            {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
            {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
            {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
            {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
            {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
            {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
            {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
            {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
            {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
            {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
            {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
            {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
            {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
            {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
            {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
            {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
            {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
        };
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const auto found = kDots.find(upper);
        return found != kDots.end() ? found->second : std::array<uint8_t, 7>{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    }

    // The screens from the title to a match: the title (root of submode 0 with a controller), whose
    // Start opens the game-mode menu; there left and right step through the game's modes and A or
    // Start goes on with the chosen mode, as the menus of a real cartridge do. The control pages
    // that the game's start-up fills (one per port) have the elements it fills.
    void plant_front_end() {
        using namespace cartridge;
        colours_ = constant({0xFFFFFFFF, 0xFFD040FF, 0x80A0FFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
        handlers_ = constant({0, 0, 0, 0, 0});
        const uint32_t start_or_a = ui::kButtonStart | ui::kButtonA;
        const uint32_t menu_masks =
            constant({0, 0, 0, 0, start_or_a, 0x00000200 | ui::kStickLeft, 0x00000100 | ui::kStickRight});
        const uint32_t style = constant({0, 0x3F800000, 0x3F800000});
        const uint32_t big = constant({0, 0x40000000, 0x40000000});
        const uint32_t backdrop = constant({0x01180090, 0x182840FF});
        const uint32_t band = constant({0x00F00018, 0x304870FF});

        const uint32_t title = element_list({
            {3, 0, 20, 40, backdrop},
            {2, 0, 0, 0, big},
            {6, 0x10, 160, 70, text("HARROWMARK")},
            {2, 0, 0, 0, style},
            {6, 0x10, 160, 100, text("CINDER FRONT UNBOUND")},
            {6, 0x90, 160, 160, text("PRESS START"), input_script(kUiOpenScreen80118124)},
        });
        screen(kTitleScreen, title, menu_masks);

        // The modes' names where the mode line looks them up; the match starts with the chosen mode, on
        // the cartridge's level, with the four sides the settings name.
        const std::pair<uint32_t, const char*> names[] = {
            {0x80118590, "CAMPAIGN"}, {0x8011859C, "BASES"}, {0x801185A8, "BATTLE"}, {0x801185B4, "HUNT"},
            {0x801185BC, "CARRY"},    {0x801185C4, "DUEL"},  {0x801185D0, "TIMED"},  {0x801185DC, "TAG"},
        };
        for (auto [at, name] : names) {
            const std::string_view chars = name;
            for (size_t i = 0; i < chars.size(); ++i) kiln::write8(data(), at + i, static_cast<uint8_t>(chars[i]));
        }
        kiln::write32(data(), kModeChoice, kFirstMode);
        // The match settings the menus leave: no player at a pad, four computer sides on four teams, on
        // the cartridge's level.
        kiln::write8(data(), kPlayerCountSetting, 0);
        kiln::write32(data(), kLevelSetting, kLevel);
        // Pickups on: the menus' choice, which the match's settings take at its start.
        kiln::write32(data(), cartridge::kItemsChoice, 1);
        kiln::write32(data(), pickup::kItemsSetting, 1);
        for (uint32_t k = 0; k < 4; ++k) {
            kiln::write32(data(), kSlotKindSetting + 4 * k, 2);
            kiln::write32(data(), kSlotTeamSetting + 4 * k, k + 1);
            kiln::write32(data(), kSlotLevelSetting + 4 * k, 1);
            kiln::write32(data(), kSlotValueSetting + 4 * k, 0);
        }
        const uint32_t menu = element_list({
            {3, 0, 20, 40, backdrop},
            {2, 0, 0, 0, style},
            {6, 0x10, 160, 60, text("GAME MODE")},
            {3, 0, 40, 110, band},
            {4, 0x90, 60, 114, text("MODE"), input_script(kLevelPagesReturn, kUiModeChoicePrev, kUiModeChoiceNext)},
            {4, 0x10, 160, 114, 0x801185A8},
            {6, 0x10, 160, 170, text("A: PLAY")},
        });
        screen(kModeMenuScreen, menu, menu_masks);

        // The control pages: a style, nine pairs of an action's label and its button, padding, and the
        // preset's name as the 25th element, where the start-up names the preset.
        for (uint32_t port = 0; port < 4; ++port) {
            const uint32_t list = writable(16 * 26);
            for (uint32_t e = 0; e < 25; ++e) {
                const uint32_t at = list + 16 * e;
                kiln::write8(data(), at, e == 0 ? 2 : e <= 18 || e == 24 ? 4 : 19);
                kiln::write32(data(), at + 8, e == 0 ? style : e <= 18 || e == 24 ? 0 : colours_);
                kiln::write16(data(), at + 2, static_cast<uint16_t>(e <= 18 ? 40 + 120 * ((e - 1) % 2) : 40));
                kiln::write16(data(), at + 4, static_cast<uint16_t>(e <= 18 ? 30 + 16 * ((e - 1) / 2) : 200));
            }
            screen(kControlPages + 0x1C0 * port, list, menu_masks, port);
        }
        // The control presets' labels and buttons.
        const uint32_t label = text("ACTION"), button = text("BUTTON");
        for (uint32_t table : kPresetTables)
            for (uint32_t i = 0; i < 9; ++i) {
                kiln::write32(data(), table + 8 * i, label);
                kiln::write32(data(), table + 8 * i + 4, button);
            }
        const char* const preset_names[] = {"PAD 1", "PAD 2", "PAD 4", "PAD 3"};
        for (uint32_t i = 0; i < 4; ++i) {
            const std::string_view chars = preset_names[i];
            for (size_t k = 0; k < chars.size(); ++k)
                kiln::write8(data(), kPresetNames[i] + k, static_cast<uint8_t>(chars[k]));
        }
    }

    // The level (level 3's two banks) and the common bank: a ground model and a box model, their
    // display lists in the pools, one area, and the start table's rows of the four sides.
    void plant_level() {
        using namespace cartridge;
        // The cells' and queries' constants, as the world's unit tests invent them.
        for (uint32_t l = 0; l < 4; ++l) {
            kiln::write16(data(), kCellCornerOffsetX + 2 * l, kCornerX[l]);
            kiln::write16(data(), kCellCornerOffsetY + 2 * l, kCornerY[l]);
        }
        kiln::writef32(data(), kCellMapScaleK, kMapScaleK);
        // The object classes' update phases: every class moves in play (phase 0); on the opening
        // pages and the pause (phase 1) nothing does.
        for (uint32_t c = 0; c < kObjClasses; ++c) kiln::write8(data(), kObjPhaseEnable + c, 1);
        plant_query_constants(data());
        plant_vehicle_types();
        const uint32_t geometry = 0x100, state = 0x100;
        rom_.put_bytes(kGeometryPoolRom + geometry, display_list({{0xE7000000, 0}, {0xDF000000, 0}}));
        rom_.put_bytes(kStatePoolRom + state, display_list({{0xD9000000, 0}, {0xDF000000, 0}}));
        BankBuilder common;
        common.model({{geometry, 16, state, 16}}, -40, -40, 40, 40, 0, 40);
        std::vector<std::pair<uint32_t, uint16_t>> sources;
        for (uint32_t m = 0; m < 264; ++m) sources.emplace_back(m, 0);
        add_model_index_table(common, sources);
        const std::vector<uint8_t> common_bytes = common.compressed();
        if (common_bytes.size() > kCommonBankRoom) throw std::length_error("The common bank outgrows its room");
        rom_.put_bytes(kCommonBankRom, common_bytes);

        BankBuilder first;
        first.area_count = 1;
        const uint16_t ground = first.model({{geometry, 16, state, 16}}, -4000, -4000, 4000, 4000, 0, 10);
        auto record = [&](std::vector<uint8_t> bytes) {
            bytes.resize(16, 0);
            return first.record(bytes);
        };
        // The ground is a flat surface in the cells, 10 high, that the vehicles' corners rest on.
        first.instances.push_back(
            {0, 0, 0, 0, record({0x02, 0, static_cast<uint8_t>(ground >> 8), static_cast<uint8_t>(ground)})});
        for (uint8_t row = 0; row < 4; ++row) {
            for (uint8_t column = 0; column < 5; ++column) {
                const auto x = static_cast<int16_t>((row % 2 == 0 ? -1 : 1) * (2500 - 150 * column));
                const auto y = static_cast<int16_t>((row / 2 == 0 ? -1 : 1) * 2500);
                first.instances.push_back({x, 0, y, 0, record({0x06, row, column})});
            }
        }
        // Four pickups about the middle, of types 1 to 4, each coming back once taken.
        for (uint8_t k = 0; k < 4; ++k) {
            const auto x = static_cast<int16_t>(k % 2 == 0 ? -800 : 800);
            const auto y = static_cast<int16_t>(k / 2 == 0 ? -800 : 800);
            first.instances.push_back({x, 0, y, 0, record({0x07, static_cast<uint8_t>(k + 1), 1})});
        }
        // Mines across the middle, laid on the sides' ways to one another.
        for (int16_t x = -1500; x <= 1500; x += 500) first.instances.push_back({x, 0, 0, 0, record({0x1B, 0})});
        // Four blocks in the ways between neighbouring corners, each 600 square and 100 high, with their
        // boxes in the cells: the computer drivers plan their paths around them.
        const uint16_t block = first.model({{geometry, 16, state, 16}}, -300, -300, 300, 300, 0, 100);
        for (auto [x, y] : {std::pair<int16_t, int16_t>{0, -2200}, {0, 2200}, {-2200, 0}, {2200, 0}})
            first.instances.push_back(
                {x, 0, y, 0, record({0x01, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block), 0})});
        // A team base behind each corner, for the base modes: its placement names the slot whose tank
        // owns it (the slot of the start table's row at that corner) and the structure that shows it,
        // a record of the placements that no instance places by itself. Outside the base modes the
        // game makes none.
        const uint16_t base_body = first.model({{geometry, 16, state, 16}}, -200, -200, 200, 200, 0, 120);
        std::vector<uint8_t> body(0x14, 0);
        body[0] = 0x03;
        // The intact model, and the same for the collapse's models, the wreck and the debris.
        for (uint32_t at = 0x2; at <= 0x10; at += 2) {
            body[at] = static_cast<uint8_t>(base_body >> 8);
            body[at + 1] = static_cast<uint8_t>(base_body);
        }
        const uint32_t body_record = first.record(body);
        for (uint8_t slot = 0; slot < 4; ++slot) {
            const auto [x, y] = kBasePlaces[slot];
            std::vector<uint8_t> home = {0x1F, slot, static_cast<uint8_t>(base_body >> 8),
                                         static_cast<uint8_t>(base_body)};
            for (int shift = 24; shift >= 0; shift -= 8) home.push_back(static_cast<uint8_t>(body_record >> shift));
            first.instances.push_back({x, 0, y, 0, record(home)});
        }
        // Where the objects that come home to a base lie: its place, then four about it.
        const float slots[5][2] = {{0, 0}, {150, 0}, {-150, 0}, {0, 150}, {0, -150}};
        for (uint32_t i = 0; i < 5; ++i) {
            kiln::writef32(data(), kBaseSlotOffsets + 8 * i, slots[i][0]);
            kiln::writef32(data(), kBaseSlotOffsets + 8 * i + 4, slots[i][1]);
        }
        first.areas = {{static_cast<uint16_t>(first.instances.size()), 0, -4000, 0, -4000, 4000, 400, 4000}};
        rom_.put_bytes(kLevelBankRoms[0], first.compressed());
        BankBuilder second;
        second.area_count = 1;
        second.areas = {{0, 0, -4000, 0, -4000, 4000, 400, 4000}};
        rom_.put_bytes(kLevelBankRoms[1], second.compressed());
    }

    // The vehicle types every side fields, all alike: a box 80 wide, 120 long and 40 high that drives
    // on the ground, with its gun; and the sides' factors of hit points, speed, damage and refire, 1
    // for every side.
    void plant_vehicle_types() {
        using namespace cartridge;
        for (uint32_t t = 0; t < kVehicleTypes; ++t) {
            const uint32_t r = vehicle_type_at(t);
            const int16_t extents[6] = {-40, 40, -60, 60, 0, 40};
            for (uint32_t i = 0; i < 6; ++i)
                kiln::write16(data(), r + vtype::kExtents + 2 * i, static_cast<uint16_t>(extents[i]));
            kiln::write32(data(), r + vtype::kGunAmmo, 50);
            kiln::writef32(data(), r + vtype::kShotSpeed, 20.0f);
            kiln::write32(data(), r + vtype::kRefire, 30);
            kiln::write32(data(), r + vtype::kDamage, 10);
            kiln::write16(data(), r + vtype::kBaseHp, 100);
            kiln::write16(data(), r + vtype::kTurnRate, 0x200);
            // The mover's: mass, top speed, acceleration, deceleration, gravity, ground level, landing.
            kiln::write16(data(), r + vtype::kMoverParams, 10);
            const float mover[] = {8.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f};
            for (uint32_t i = 0; i < 6; ++i) kiln::writef32(data(), r + vtype::kMoverParams + 4 + 4 * i, mover[i]);
        }
        for (uint32_t w = 0; w < 9 * 6; ++w) kiln::writef32(data(), kVehicleParamBlocks + 4 * w, 1.0f);
        plant_driving();
    }

    // What the computer drivers and the mover read, with the values the computer-driving match test
    // runs on: the planner's estimates and side tables, the mover's constants, the hunters' parameters
    // (refire, reach, follow share, cruising speed, retreat share, special chance), the steering (turn
    // on the spot for a side point closer than 300, else creep at half speed), the progress toward a
    // move target, the pads' full throttle.
    void plant_driving() {
        plant_planner_constants(data());
        plant_motion_constants(data());
        kiln::writef32(data(), 0x80071E54, 1.0f);
        kiln::writef32(data(), 0x80071F18, 80.0f);
        kiln::writef32(data(), 0x80071F2C, 80.0f);
        kiln::writef32(data(), 0x80071F84, 2.0f);
        const float hunters[6] = {1.0f, 4.0f, 0.5f, 1.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < 6; ++k) kiln::writef32(data(), 0x80125C30 + 4 * k, hunters[k]);
        for (uint32_t t = 0; t < cartridge::kVehicleTypes; ++t)
            kiln::write16(data(), vehicle_type_at(t) + ai::kTypeReachBase, 1000);
        kiln::writef32(data(), 0x8007160C, 2147483648.0f);
        kiln::writef32(data(), 0x80071610, 300.0f);
        kiln::writef32(data(), 0x80071614, 0.5f);
        for (uint32_t a : {0x80071670u, 0x80071674u, 0x80071688u, 0x800716A0u, 0x800716A4u, 0x800716A8u, 0x800716ACu})
            kiln::writef32(data(), a, 1.0e9f);
        for (uint32_t a = 0x80071678; a <= 0x80071698; a += 8) {
            kiln::writef32(data(), a, 1.0f);
            kiln::writef32(data(), a + 4, 2.0f);
        }
        kiln::writef32(data(), 0x80071364, 1.0f);
        // The bursts: up to 10 frames more than 75, paused for twice the share of the refire factor.
        kiln::writef32(data(), 0x800715E0, 10.0f);
        kiln::writef32(data(), 0x800715E4, 2.0f);
    }

    // The match's opening pages: the level's notice, the banner that waits for a press, and the
    // information page with the level's title and the mode's subtitle. The game writes their texts,
    // times, kinds and positions into these pages' elements at fixed addresses, so the lists are
    // placed there rather than among the cartridge's own records.
    void plant_match_intro() {
        using namespace cartridge;
        const uint32_t style = constant({0, 0x3F800000, 0x3F800000});
        const uint32_t panel = constant({0x011800A0, 0x101828E0});
        const uint32_t no_masks = constant({0, 0, 0, 0, 0, 0, 0});
        auto place = [&](uint32_t at, std::initializer_list<Element> elements) {
            uint32_t e = at;
            for (const Element& el : elements) {
                kiln::write8(data(), e, el.kind);
                kiln::write8(data(), e + 1, el.flags);
                kiln::write16(data(), e + 2, static_cast<uint16_t>(el.x));
                kiln::write16(data(), e + 4, static_cast<uint16_t>(el.y));
                kiln::write32(data(), e + 8, el.data);
                kiln::write32(data(), e + 12, el.script);
                e += 16;
            }
            kiln::write8(data(), e, 0);
        };
        // A wrapped text's record: the text the game names, the wrapping width and the line height.
        auto wrapped = [&](uint32_t record) {
            kiln::write16(data(), record + 4, 240);
            kiln::write16(data(), record + 6, 10);
        };
        for (uint32_t record : {kNoticeTextRecord, kInfoFirstTextRecord, kInfoSecondTextRecord}) wrapped(record);

        place(kNoticeElements, {{2, 0, 0, 0, style}, {3, 0, 20, 60, panel}, {9, 0, 40, 80, kNoticeTextRecord}});
        screen(kNoticeScreen, kNoticeElements, no_masks);
        place(kBannerElements, {{3, 0, 20, 60, panel}, {6, 0x10, 160, 100, text("PRESS A")}});
        screen(kBannerScreen, kBannerElements, no_masks);
        // The information page: its style, then the title element and the two text elements whose
        // fields the game writes where the page's list puts them.
        place(kInfoElements, {{2, 0, 0, 0, style},
                              {6, 0x10, 160, 14, 0},
                              {9, 0, 40, 30, kInfoFirstTextRecord},
                              {9, 0, 40, 45, kInfoSecondTextRecord}});
        screen(kInfoScreen, kInfoElements, no_masks);
        // The titles the information page names, the level's texts and the mode's subtitle.
        const std::pair<uint32_t, std::string_view> texts[] = {
            {kInfoTitleMoving, "MISSION"},         {kInfoTitleFixed, "PAUSED"},
            {kLevelTitle, "CINDER GAP"},           {kLevelLongText, "FOUR SIDES MEET IN THE GAP."},
            {kModeSubtitle, "LAST SIDE STANDING"},
        };
        for (auto [at, chars] : texts) {
            for (size_t i = 0; i < chars.size(); ++i) kiln::write8(data(), at + i, static_cast<uint8_t>(chars[i]));
            kiln::write8(data(), at + chars.size(), 0);
        }
        // The pages' times in steps of the screens' clock of play: the notice three seconds, the
        // information page ten, long enough to read its texts before the match goes on by itself.
        kiln::writef32(data(), kIntroPageTimeConstant, 90.0f);
        kiln::writef32(data(), kIntroTextTimeConstant, 300.0f);
    }

    // The match's HUD for one view and the radar. The game wires the HUD's elements at fixed addresses
    // (its numbers, icons and bar) and shows or hides the slot-B elements by their place in the list;
    // the radar screen's first element holds the radar's place, sized by the level's map picture.
    void plant_hud() {
        using namespace cartridge;
        const uint32_t no_masks = constant({0, 0, 0, 0, 0, 0, 0});
        const uint32_t slot_b_panel = constant({0x00300010, 0x203040C0});
        // Elements 0-12 of the one-view screen; kind 1 draws nothing, so the bar (element 2, whose
        // record's picture the cartridge does not hold) stays unseen.
        const Element one_view[] = {
            {1, 0, 0, 0},     {1, 0, 0, 0},     {1, 0, 20, 20},   {1, 0, 0, 0}, {1, 0, 240, 200, slot_b_panel},
            {1, 0, 244, 204}, {8, 0, 264, 204}, {1, 0, 280, 204}, {1, 0, 0, 0}, {1, 0, 0, 0},
            {8, 0, 40, 204},  {14, 0, 20, 204}, {8, 0, 300, 20},
        };
        uint32_t e = kOneViewElements;
        for (const Element& el : one_view) {
            kiln::write8(data(), e, el.kind);
            kiln::write16(data(), e + 2, static_cast<uint16_t>(el.x));
            kiln::write16(data(), e + 4, static_cast<uint16_t>(el.y));
            kiln::write32(data(), e + 8, el.data);
            e += 16;
        }
        kiln::write8(data(), e, 0);
        screen(kOneViewScreen, kOneViewElements, no_masks);
        const uint32_t radar = element_list({{1, 0, 30, 160}});
        screen(kRadarScreen, radar, no_masks);
        // The level's map picture: 32 x 32 intensity texels, packed as the fonts' image is.
        std::vector<uint8_t> texels(32 * 32, 0x40);
        for (uint32_t i = 0; i < 32; ++i) texels[i] = texels[31 * 32 + i] = texels[32 * i] = texels[32 * i + 31] = 0xFF;
        const std::vector<uint8_t> packed = lzari_compress(texels);
        rom_.put_bytes(kMapTexelsRom, packed);
        kiln::write8(data(), kLevelMapPicture + 0x00, 4);
        kiln::write8(data(), kLevelMapPicture + 0x01, 1);
        kiln::write16(data(), kLevelMapPicture + 0x02, 32);
        kiln::write16(data(), kLevelMapPicture + 0x04, 32);
        kiln::write16(data(), kLevelMapPicture + 0x06, 32);
        kiln::write16(data(), kLevelMapPicture + 0x08, 32);
        kiln::write32(data(), kLevelMapPicture + 0x14, 0xB0000000u + kMapTexelsRom);
        kiln::write32(data(), kLevelMapPicture + 0x18,
                      0xB0000000u + kMapTexelsRom + static_cast<uint32_t>(packed.size()));
    }

    uint32_t colours_ = 0, handlers_ = 0;
    uint32_t next_constant_ = cartridge::kConstantsStart;
    uint32_t next_writable_ = cartridge::kWritableStart;

    std::vector<uint8_t> sound_rom_ = audio::testing::make_game_sound_rom();
    kiln::testing::RomImageBuilder rom_{cartridge::kImageSize};
    std::vector<uint8_t> data_;
};

// The whole cartridge image, big-endian.
inline std::vector<uint8_t> make_cartridge() { return CartridgeWriter().image(); }

}  // namespace game::testing
