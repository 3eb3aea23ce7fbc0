// The synthetic cartridge's pages as a user meets them, through the game's own routines that draw
// and run them: the match's opening notice, the options page and the intro.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "screens/frontend.hpp"
#include "screens/overlays.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "sound/fonts.hpp"
#include "sound/music.hpp"
#include "sprites/sprites.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

constexpr uint32_t kSetPrimColour = 0xFA000000, kFillRect = 0xF6000000, kTextureRect = 0xE4000000;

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
    PageWorld() : image(testing::make_cartridge()) {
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

// Every picture that the front end's pages draw keeps its texels where no start of the front end
// moves them. Each start begins the front end's heap again but forgets few pictures (the title's
// start, none but two of its own): a page's picture loaded into the heap would keep texels that the
// heap has since given to other pictures, and a page drawn then shows those. The fonts alone, which
// every start loads again, may lie in the heap.
TEST(CartridgePages, EveryPictureTheFrontEndsPagesDrawKeepsItsTexelsOutOfTheFrontEndsHeap) {
    using namespace testing::cartridge;
    constexpr uint32_t kFirstRecord = 0x80116924, kLastRecord = 0x80117DB4;
    PageWorld w;
    const uint32_t heap_start = w.u32(kBumpHeapNext);
    for (uint32_t screen : {frontend::kSoundScreen, ui::kNextPage, kVehiclePages[0], kCampaignEndScreen})
        w.draw(screen);
    const uint32_t heap_end = w.u32(kBumpHeapNext);
    uint32_t pictures = 0;
    for (uint32_t record = kFirstRecord; record <= kLastRecord; record += kPictureRecordSize) {
        const uint32_t texels = w.u32(record + image::kTexels);
        if (texels == 0) continue;
        ++pictures;
        EXPECT_FALSE(texels >= heap_start && texels < heap_end)
            << std::hex << "the picture at 0x" << record << " was loaded into the heap, at 0x" << texels;
    }
    EXPECT_GT(pictures, 0u);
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
