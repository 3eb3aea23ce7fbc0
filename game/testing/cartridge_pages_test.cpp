// The synthetic cartridge's pages as a user meets them, through the game's own routines that draw
// and run them: the match's opening notice, the options page and the intro.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/match_start.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/overlays.hpp"
#include "screens/result_stats.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "sound/fonts.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "sprites/sprites.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"
#include "video/frame_lists.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

constexpr uint32_t kSetPrimColour = 0xFA000000, kFillRect = 0xF6000000, kTextureRect = 0xE4000000;
constexpr uint32_t kSetTextureImage = 0xFD000000;

// How far apart two colours of G_SETPRIMCOLOR (r, g, b, a) look: the largest difference of a channel.
uint32_t colour_distance(uint32_t a, uint32_t b) {
    uint32_t most = 0;
    for (uint32_t shift : {24u, 16u, 8u}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, static_cast<uint32_t>(std::abs(d)));
    }
    return most;
}

// A screen rectangle in pixels: left, top, right, bottom.
struct Rect {
    int32_t left, top, right, bottom;
};
Rect texture_rect(uint32_t w0, uint32_t w1) {
    return {static_cast<int32_t>(w1 >> 14 & 0x3FF), static_cast<int32_t>(w1 >> 2 & 0x3FF),
            static_cast<int32_t>(w0 >> 14 & 0x3FF), static_cast<int32_t>(w0 >> 2 & 0x3FF)};
}

// A world over the cartridge's code data, its ROM behind the DMA stand-in and the front end's first
// font loaded, in which the game's screen drawing appends a screen's commands to a buffer.
struct PageWorld : testing::WorldBase {
    static constexpr uint32_t kBuffer = 0x807F8000;
    explicit PageWorld(std::vector<uint8_t> cartridge = testing::make_cartridge()) : image(std::move(cartridge)) {
        testing::load_code_data(rdram, image);
        cart.put(0, image);
        cart.install(fakes);
        testing::plant_expansion_heap(rdram);
        call(font_load, {0xB04729C0, 0xB0472BAC, overlay::kFontDescriptors, 0});
    }
    // The commands the game draws `screen` with, as (first word, second word).
    std::vector<std::pair<uint32_t, uint32_t>> draw(uint32_t screen) {
        kiln::write32(rdram, ui::kListCursor, kBuffer);
        call(func_800BC9F4, {screen});
        std::vector<std::pair<uint32_t, uint32_t>> commands;
        for (uint32_t at = kBuffer; at < u32(ui::kListCursor); at += 8) commands.emplace_back(u32(at), u32(at + 4));
        return commands;
    }
    std::vector<uint8_t> image;
    testing::FakeCartridge cart;
};

// The level's text on the match's opening notice, which the missions open with too, is drawn over the
// notice's panel: the colour it is drawn in stands out from the panel's.
TEST(CartridgePages, TheOpeningNoticesTextStandsOutFromItsPanel) {
    using namespace testing::cartridge;
    PageWorld w;
    // The text the notice's opening names: the level's own.
    kiln::write32(w.rdram, kNoticeTextRecord, kLevelLongText);
    // The colour in effect once the panel is filled is the text's: the panel's own unless a later
    // command sets another.
    uint32_t colour = 0, panel = 0, glyphs = 0;
    bool filled = false;
    for (auto [w0, w1] : w.draw(kNoticeScreen)) {
        if ((w0 & 0xFF000000) == kSetPrimColour) colour = w1;
        if ((w0 & 0xFF000000) == kTextureRect && filled) ++glyphs;
        if ((w0 & 0xFF000000) == kFillRect && !filled) filled = true, panel = colour;
    }
    ASSERT_TRUE(filled) << "the notice draws no panel";
    EXPECT_GT(glyphs, 0u) << "the notice draws no text";
    EXPECT_GE(colour_distance(colour, panel), 0x80u) << std::hex << "text 0x" << colour << " on panel 0x" << panel;
}

// Every view's HUD of one to four players, as the game opens it when play begins and fills its
// counts (slot A, slot B with its panel shown, and the one view's slot C): each count's digits are
// drawn in a colour that stands out from what lies under them, the slot-B panel that a filled
// rectangle of the list puts there or else the frame's clear colour, which the view's scene begins
// from. A count without a colour class of its own takes whatever colour the list set last: the
// panel's dark grey.
TEST(CartridgePages, EveryHudsCountsStandOutFromWhatLiesUnderThem) {
    using namespace testing::cartridge;
    const std::vector<std::vector<uint32_t>> rows = {{kOneViewScreen},
                                                     {kTwoViewScreens[0], kTwoViewScreens[1]},
                                                     {kQuarterScreens[1], kQuarterScreens[2], kQuarterScreens[3]},
                                                     {std::begin(kQuarterScreens), std::end(kQuarterScreens)}};
    const std::vector<uint8_t> image = testing::make_cartridge();
    for (uint32_t players = 1; players <= 4; ++players) {
        PageWorld w(image);
        // The commands each count appends, drawn by the game's own routine.
        std::vector<std::pair<uint32_t, uint32_t>> counts;
        w.fake(kUiDrawNumber, "ui_draw_number").does([&](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t from = kiln::read32(rdram, ui::kListCursor);
            ui_draw_number(rdram, ctx);
            counts.emplace_back(from, kiln::read32(rdram, ui::kListCursor));
        });
        kiln::write8(w.rdram, kPlayerCountSetting, static_cast<uint8_t>(players));
        kiln::write8(w.rdram, game_sound::kViewCount, static_cast<uint8_t>(players));
        constexpr uint32_t kRadarPictureWord = 0x80397804, kAmmunition = 0x807F0000, kCredits = 0x807F0004;
        kiln::write32(w.rdram, kRadarPictureWord, kLevelMapPicture);
        kiln::write16(w.rdram, kAmmunition, 37);
        kiln::write32(w.rdram, kCredits, 4500);
        w.call(hud_screens_open);
        for (uint32_t p = 0; p < players; ++p) {
            w.call(func_800C8F00, {kAmmunition, p, 1});
            w.call(func_800C924C, {kAmmunition, p, 2});  // a special weapon: slot B's panel shows
            w.call(menu_player_table_c, {kCredits, p});
        }
        const uint32_t clear = w.u32(kClearColor) | 0xFF;
        for (uint32_t v = 0; v < players; ++v) {
            const uint32_t screen = rows[players - 1][v];
            SCOPED_TRACE(::testing::Message() << players << " players, view " << v << std::hex << " 0x" << screen);
            counts.clear();
            const std::vector<std::pair<uint32_t, uint32_t>> commands = w.draw(screen);
            ASSERT_EQ(counts.size(), players == 1 ? 3u : 2u) << "counts drawn";
            // The digits' font, loaded as the first glyph is drawn.
            const uint32_t font_texels = w.u32(kFontImages[0] + image::kTexels);
            uint32_t colour = 0, texture = 0, digits = 0;
            std::vector<std::pair<Rect, uint32_t>> fills;
            for (uint32_t k = 0; k < commands.size(); ++k) {
                const auto [w0, w1] = commands[k];
                const uint32_t at = PageWorld::kBuffer + 8 * k;
                if ((w0 & 0xFF000000) == kSetPrimColour) colour = w1;
                if ((w0 & 0xFF000000) == kSetTextureImage) texture = w1;
                if ((w0 & 0xFF000000) == kFillRect) fills.emplace_back(texture_rect(w0, w1), colour);
                const bool in_a_count = std::any_of(counts.begin(), counts.end(), [&](const auto& range) {
                    return at >= range.first && at < range.second;
                });
                if ((w0 & 0xFF000000) != kTextureRect || texture != font_texels || !in_a_count) continue;
                ++digits;
                const Rect digit = texture_rect(w0, w1);
                uint32_t under = clear;
                for (const auto& [fill, fill_colour] : fills)
                    if (digit.left >= fill.left && digit.left < fill.right && digit.top >= fill.top &&
                        digit.top < fill.bottom)
                        under = fill_colour;
                EXPECT_GE(colour_distance(colour, under), 0x80u)
                    << std::hex << "a digit at (" << std::dec << digit.left << ", " << digit.top << std::hex
                    << ") drawn in 0x" << colour << " over 0x" << under;
            }
            EXPECT_GE(digits, 2 * counts.size()) << "every count draws its digits";
        }
    }
}

// The options page as the front end's start leaves it, its sliders placed by the volumes the data
// holds: each slider's bar is as long as its volume, which is the one the sound's start plays at,
// with the arrow after it; and every text and picture of the page lies on its backdrop.
TEST(CartridgePages, TheOptionsPageShowsTheVolumesThatPlayOnItsBackdrop) {
    using namespace testing::cartridge;
    PageWorld w;
    const uint32_t list = w.u32(frontend::kSoundScreen + 4);
    const uint32_t effects = list + 16 * kEffectsSliderLine, music = effects + 64;
    // The front end's start places the sliders so.
    w.call(ui_slider_place, {effects + 16, kiln::read8(w.rdram, ui::kEffectsVolume)});
    w.call(ui_slider_place, {music + 16, kiln::read8(w.rdram, ui::kMusicVolume)});
    const std::vector<std::pair<uint32_t, uint32_t>> commands = w.draw(frontend::kSoundScreen);
    const auto fill = std::find_if(commands.begin(), commands.end(),
                                   [](const auto& c) { return (c.first & 0xFF000000) == kFillRect; });
    ASSERT_NE(fill, commands.end()) << "the page draws no backdrop";
    const Rect backdrop = texture_rect(fill->first, fill->second);
    std::vector<Rect> drawn;
    for (auto [w0, w1] : commands)
        if ((w0 & 0xFF000000) == kTextureRect) drawn.push_back(texture_rect(w0, w1));
    for (const Rect& r : drawn) {
        EXPECT_TRUE(r.left >= backdrop.left && r.right <= backdrop.right && r.top >= backdrop.top &&
                    r.bottom <= backdrop.bottom)
            << "drawn at (" << r.left << ", " << r.top << ") to (" << r.right << ", " << r.bottom
            << ") off the backdrop (" << backdrop.left << ", " << backdrop.top << ") to (" << backdrop.right << ", "
            << backdrop.bottom << ")";
    }
    // The sound's start sets the effects to 20,525 and the music to 12,603; a slider's unit is 360.
    struct Slider {
        const char* name;
        uint32_t label, volume_byte, plays_at;
    };
    for (const Slider& s : {Slider{"effects", effects, ui::kEffectsVolume, 20525},
                            Slider{"music", music, ui::kMusicVolume, music::kStartVolume}}) {
        SCOPED_TRACE(s.name);
        const uint32_t volume = kiln::read8(w.rdram, s.volume_byte);
        EXPECT_LT(std::abs(static_cast<int32_t>(volume * 360) - static_cast<int32_t>(s.plays_at)), 360);
        const auto origin = static_cast<int16_t>(kiln::read16(w.rdram, frontend::kSoundScreen + 0x16));
        const int32_t bar_x = origin + static_cast<int16_t>(kiln::read16(w.rdram, s.label + 16 + 2));
        const int32_t y = static_cast<int16_t>(kiln::read16(w.rdram, s.label + 2 + 2));
        const int32_t arrow_x = origin + static_cast<int16_t>(kiln::read16(w.rdram, s.label + 48 + 2));
        int32_t bar_end = -1;
        for (const Rect& r : drawn)
            if (r.top == y && r.left >= bar_x && r.left < arrow_x) bar_end = std::max(bar_end, r.right);
        ASSERT_GE(bar_end, 0) << "no bar drawn";
        EXPECT_EQ(bar_end - bar_x, static_cast<int32_t>(volume + 11));
        EXPECT_EQ(arrow_x, bar_end + 4) << "the arrow is not after the bar";
    }
}

// The game's picture records (the fonts' first), 28 bytes apart.
constexpr uint32_t kFirstPicture = 0x80116860, kLastPicture = 0x80117DB4;
// Texels an earlier start loaded a picture into, lying where this start's heap gives memory to others
// (far above what the test's starts and pages take of it), one for each record.
uint32_t earlier_texels(uint32_t record) {
    return kBumpExpansionRegion + kBumpExpansionSize / 2 +
           8 * ((record - kFirstPicture) / testing::cartridge::kPictureRecordSize);
}

// A start that begins a heap of pictures again: the front end's, which its frame runs once it has
// begun its heap, and the match's reset of the screens' assets; with the screens a user reaches
// before the next start, drawn as they are under it.
struct Start {
    const char* name;
    TranslatedFunction* routine;
    std::vector<uint32_t> screens;
};
std::vector<Start> heap_starts() {
    using namespace testing::cartridge;
    constexpr uint32_t kControlsScreen = 0x8011B3E0, kControlsHeld = 0x8011A5C8, kAbout = 0x8011FE9C,
                       kAboutMore = 0x8011FFB4, kCredits = 0x801194BC, kThanks = 0x80118AAC, kSidesHeld = 0x8011D3EC,
                       kVehiclesHeld = 0x8011C33C, kVehiclesNotice = 0x8011A898;
    std::vector<uint32_t> front = {kTitleScreen,    kFrontEndRoot, kModeMenuScreen, frontend::kSoundScreen,
                                   kControlsScreen, kControlsHeld, kAbout,          kAboutMore,
                                   kCredits,        kThanks,       kPasswordPage,   frontend::kSideScreen,
                                   kSidesHeld,      ui::kNextPage, kVehiclesHeld,   kVehiclesNotice,
                                   kLevelPageA};
    for (uint32_t port = 0; port < 4; ++port) front.push_back(kControlPages + 0x1C0 * port);
    for (uint32_t panel : kSidePanels) front.push_back(panel);
    for (uint32_t page : kVehiclePages) front.push_back(page);
    return {
        {"the title's", frontend_submode0_start, front},
        {"the front end's after play", frontend_mode2_start, front},
        {"the Controller Pak's",
         frontend_pak_start,
         {match_ui::kPakScreen, match_ui::kPakListPage, match_ui::kPakMessagePage}},
        {"the campaign end's", frontend_submode8_start, {kCampaignEndScreen}},
        {"a match's",
         match_ui_reset,
         {kNoticeScreen, kBannerScreen, kInfoScreen, kPauseScreen, kMissionChoicePage, kMissionChoicePage2,
          kMissionFiguresPage, kMissionFiguresPage2, kResultHeadings[0], kResultHeadings[1], kResultHeadings[2],
          kResultHeadings[3], kResultPages[0], kResultPages[1], kResultPages[2], kResultPages[3]}},
    };
}

// A page world in which the starts' neighbours that cannot run here stand in: the music, the sounds
// and the rumble, which need the audio's and the pads' threads.
struct StartWorld : PageWorld {
    explicit StartWorld(const std::vector<uint8_t>& cartridge) : PageWorld(cartridge) {
        fake(kMusicPlay, "music_play");
        fake(kRumbleStopAll, "rumble_stop_all");
        fake(kSfxPlay, "sfx_play");
        // Two players, so that the campaign end's start shows its second line with its picture, and a
        // mission's bar at two icons.
        kiln::write8(rdram, kPlayerCountSetting, 2);
        kiln::write16(rdram, results::kBarValue, 50);
    }
};

// Every picture a page draws under a start is one that the start forgot (and so loaded anew into
// its own heap), or one that no start leaves in a heap. Each start begins its heap again but forgets
// only some pictures (the title's none but the fonts and two others): a picture that an earlier start
// loaded into its heap, and that this one keeps, names texels the heap has since given to another,
// and a page drawn then shows those. Whether a start forgets a picture is the start's own doing, as
// it runs here; a picture may lie in a heap when it can be loaded (it has texels on the cartridge)
// and some start forgets it or it starts out unloaded.
TEST(CartridgePages, EveryPictureAPageDrawsUnderAStartIsOneThatStartForgotOrOneNoHeapHolds) {
    using namespace testing::cartridge;
    const std::vector<Start> starts = heap_starts();
    const std::vector<uint8_t> image = testing::make_cartridge();
    // Which pictures each start forgets: those whose texels it no longer names as it found them.
    std::map<std::string, std::set<uint32_t>> forgets;
    std::set<uint32_t> some_start_forgets;
    for (const Start& start : starts) {
        StartWorld w(image);
        for (uint32_t record = kFirstPicture; record <= kLastPicture; record += kPictureRecordSize)
            kiln::write32(w.rdram, record + image::kTexels, earlier_texels(record));
        w.call(start.routine);
        for (uint32_t record = kFirstPicture; record <= kLastPicture; record += kPictureRecordSize)
            if (w.u32(record + image::kTexels) != earlier_texels(record)) {
                forgets[start.name].insert(record);
                some_start_forgets.insert(record);
            }
    }
    ASSERT_FALSE(forgets["the title's"].empty());
    uint32_t pages_drawn = 0, pictures_drawn = 0;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        StartWorld w(image);
        // Every picture that may lie in a heap lies in an earlier start's.
        std::map<uint32_t, uint32_t> earlier;
        for (uint32_t record = kFirstPicture; record <= kLastPicture; record += kPictureRecordSize) {
            const bool loadable = w.u32(record + image::kCartStart) != 0;
            const bool unloaded = w.u32(record + image::kTexels) == 0;
            if (!loadable || !(unloaded || some_start_forgets.count(record) != 0)) continue;
            kiln::write32(w.rdram, record + image::kTexels, earlier_texels(record));
            earlier[earlier_texels(record)] = record;
        }
        w.call(start.routine);
        std::set<std::pair<uint32_t, uint32_t>> stale;  // (screen, picture)
        for (uint32_t screen : start.screens) {
            ++pages_drawn;
            for (auto [w0, w1] : w.draw(screen)) {
                if ((w0 & 0xFF000000) != kSetTextureImage) continue;
                ++pictures_drawn;
                if (const auto found = earlier.find(w1); found != earlier.end()) stale.emplace(screen, found->second);
            }
        }
        for (auto [screen, picture] : stale)
            ADD_FAILURE() << std::hex << "the screen 0x" << screen << " draws the picture 0x" << picture
                          << " from the texels an earlier start left it";
        EXPECT_LT(w.u32(kBumpHeapNext), earlier_texels(kFirstPicture)) << "the pages take the heap's far half";
    }
    EXPECT_GT(pages_drawn, 30u);
    EXPECT_GT(pictures_drawn, 0u);
}

// The intro that the mode menu's INTRO line plays, as the game's sequence start runs its scripts'
// first commands: the camera looks at the level through a view that has an up (a look-at without
// one is no view, and the frame stays black), and the caption shows the game's name, visible, at a
// scale, in a font the sequence has loaded.
TEST(CartridgePages, TheIntroLooksAtTheLevelAndShowsItsCaption) {
    using namespace testing::cartridge;
    PageWorld w;
    kiln::writef32(w.rdram, kFrameStep, 1.0f);
    kiln::write32(w.rdram, sequence::kBlockRomStart, testing::kCartBase + kIntroSequenceRom);
    kiln::write32(w.rdram, sequence::kBlockRomEnd, testing::kCartBase + kIntroSequenceEnd);
    kiln::write8(w.rdram, sequence::kReload, 1);
    w.call(sequence_load_scripts);
    const uint32_t look_at = sequence::kCameraRecord + sequence::kCameraLookAt;
    float m[3][3];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) m[r][c] = kiln::readf32(w.rdram, look_at + 16 * r + 4 * c);
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A look-at's turn keeps lengths: its determinant is 1 (or -1 for a mirrored one).
    EXPECT_NEAR(std::fabs(det), 1.0f, 0.01f) << "the camera's view is no turn";
    bool caption = false;
    for (uint32_t slot = 0; slot < sequence::kSlotCount; ++slot) {
        const uint32_t at = sequence::kSlots + sequence::kSlotSize * slot;
        if (w.u32(at) == 0 || kiln::read16(w.rdram, at + 0xC) != 50) continue;
        caption = true;
        const uint32_t overlay = w.u32(at + 4);
        ASSERT_NE(overlay, 0u);
        EXPECT_NE(w.u32(overlay), 0u) << "no text";
        EXPECT_NE(kiln::read16(w.rdram, overlay + 0x50) & 0x4000, 0) << "hidden";
        EXPECT_GT(kiln::readf32(w.rdram, overlay + 0x44), 0.0f);
        EXPECT_GT(kiln::readf32(w.rdram, overlay + 0x48), 0.0f);
        const uint32_t font = kiln::read8(w.rdram, overlay + 0x52);
        ASSERT_LT(font, 4u);
        EXPECT_NE(w.u32(sequence::kFontLoadedWords[font]), 0u) << "its font " << font << " is not loaded";
    }
    EXPECT_TRUE(caption) << "the intro has no caption";
}

}  // namespace
}  // namespace game
