// The pause menu, the match's notice screens, the status panel and the match start reset.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"

namespace game {
namespace {

using testing::MatchWorld;
using El = testing::ScreenWorld::El;
using Words = std::vector<uint32_t>;

constexpr uint32_t kPause = 0x8011E634;
constexpr uint32_t kInfo = 0x8011EAF0;

// Reads the nine gate halfwords together, so a test notices when even one of them was left out.
std::vector<uint16_t> gates(const MatchWorld& w) { return kiln::testing::read_halfwords(w.rdram, 0x8011F1F8, 9); }

// Follows one full opening: both texts exist, so the information screen comes before the pause
// screen, and the focus has to travel to the third element.
TEST(PauseMenu, OpeningShowsTheTextsMovesToResumeAndHidesTheMatchScreens) {
    MatchWorld w;
    // The flag byte 0x90 has bit 0x80 set, which marks the focus, so the search starts on the
    // first element and needs two moves to reach the resume item.
    const uint32_t list = w.list({{4, 0x90, 0, 0, 0x11}, {4, 0x10, 0, 0, 0x22}, {4, 0x10, 0, 0, 0x8011E578}});
    kiln::write32(w.rdram, kPause + 4, list);
    kiln::write32(w.rdram, 0x8021949C, 5);
    w.stand_in("text_table_a").returns(0x80400000);
    w.stand_in("text_table_c").returns(0x80400100);
    w.mode(3);
    w.call(pause_menu_open);
    EXPECT_EQ(w.f("rumble_stop_all").call_count(), 1u);
    EXPECT_EQ(w.stand_in("text_table_a").calls()[0].args[0], 5u);
    EXPECT_EQ(w.stand_in("text_table_c").calls()[0].args[0], 3u) << "the mode word outside the team types";
    EXPECT_EQ(w.opened(), (Words{kInfo, kPause}));
    EXPECT_EQ(w.u32(0x8011E95C), 0x80400000u);
    EXPECT_EQ(w.u32(0x8011E964), 0x80400100u);
    EXPECT_EQ(kiln::readf32(w.rdram, 0x8011E96C), 1.0e10f);
    // Elements are 16 bytes, so 0x21 is the flag byte of the third one: 2 * 16 + 1.
    EXPECT_EQ(kiln::read8(w.rdram, list + 0x21) & 0x80, 0x80) << "the resume item holds the focus";
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 1));
}

// Covers the two empty cases together. Both text lookups return 0, so no information screen opens,
// and no element holds the resume item, so the search has to give up after its two moves. The
// gates must still go up.
TEST(PauseMenu, WithoutTextsOrAResumeItemOnlyThePauseScreenOpensAndTheSearchEnds) {
    MatchWorld w;
    const uint32_t list = w.list({{4, 0x90, 0, 0, 0x11}, {4, 0x10, 0, 0, 0x22}});
    kiln::write32(w.rdram, kPause + 4, list);
    // Type 9 lies within 7 to 14, so the second text comes from the table indexed by level.
    w.game_type(9);
    w.stand_in("text_table_a").returns(0);
    w.stand_in("text_table_b").returns(0);
    w.call(pause_menu_open);
    EXPECT_EQ(w.stand_in("text_table_b").call_count(), 1u) << "the team types take the second table";
    EXPECT_EQ(w.opened(), (Words{kPause}));
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 1));
}

// A match posts its player lines now and then, each burst gone before the next: however many bursts
// the match has had, Start still finds the table room for the pause's two screens, which take the
// pad. (A pause without them hides the HUD and waits for a menu that never opened.)
TEST(PauseMenu, OpensItsScreensAfterMoreBurstsOfPlayerMessagesThanTheTableHasSlots) {
    MatchWorld w;
    w.players(1);
    w.views(1);
    constexpr uint32_t kMessageScreen = 0x8011E75C;
    w.plant_screen(kMessageScreen, 2);
    kiln::write32(w.rdram, kMessageScreen + 0xC, w.words({0, 0, 0, 0, 0, 0, 0}));
    kiln::write32(w.rdram, kMessageScreen + 0x10, w.words({kPlayerMessagesFrame0, 0, 0, 0, 0}));
    const uint32_t text = w.alloc(16);
    kiln::testing::plant_string(w.rdram, text, "2 KILLS");
    // With a step of 10, the eight updates per burst cover 80 units, well past the 45 each message
    // is given. Every burst is therefore over before the next is posted.
    kiln::writef32(w.rdram, ui::kStep, 10.0f);
    // One burst for each slot of the table: if a finished burst kept its slot, none would be left
    // for the pause screens.
    for (uint32_t burst = 0; burst < ui::kSlotCount; ++burst) {
        w.call(player_message_post, {0, text, 45});
        for (int frame = 0; frame < 8; ++frame) w.call(ui_screens_update);
    }
    const uint32_t list = w.list({{4, 0x90, 0, 0, 0x11}, {4, 0x10, 0, 0, 0x8011E578}});
    kiln::write32(w.rdram, kPause + 4, list);
    w.stand_in("text_table_a").returns(0x80400000);
    // A single text is enough for the information screen, so this one can stay 0.
    w.stand_in("text_table_c").returns(0);
    w.call(pause_menu_open);
    // The message screen appears once in spite of the many bursts, followed by the two screens of
    // the pause in their opening order.
    EXPECT_EQ(w.opened(), (Words{kMessageScreen, kInfo, kPause}));
    w.call(ui_screens_update);
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(w.slot_flags(n) & ui::kInput, ui::kInput) << "slot " << n;
}

// Runs the three ways out one after the other in the same world. The gates are planted as 1 before
// each, so the zeros afterwards come from the action under test and not from the one before.
TEST(PauseMenu, TheItemsSetTheModeWordsShowTheScreensAndCloseTheTree) {
    MatchWorld w;
    const uint32_t marked = w.alloc(0x300), unmarked = w.alloc(0x300);
    kiln::write32(w.rdram, marked + 0x1E0, 0x2);
    kiln::write32(w.rdram, unmarked + 0x1E0, 0x1);
    kiln::write32(w.rdram, unmarked + 0x224, 7);
    // Builds the chain 3, then 1, then the end. The marked vehicle is in record 3 and the unmarked
    // one in record 1, so the walk has to go by links and not by record order.
    kiln::write16(w.rdram, 0x80224E70, 3);
    kiln::write32(w.rdram, 0x80224EF0 + 68 * 3 + 0xC, marked);
    kiln::write16(w.rdram, 0x80224EF0 + 68 * 3 + 8, 1);
    kiln::write32(w.rdram, 0x80224EF0 + 68 * 1 + 0xC, unmarked);
    // Read as a signed halfword this is -1, which ends the chain.
    kiln::write16(w.rdram, 0x80224EF0 + 68 * 1 + 8, 0xFFFF);
    kiln::write32(w.rdram, 0x8021945C, 900);
    auto& latch = w.fake(0x80098534, "input_latch_previous");
    kiln::testing::plant_halfwords(w.rdram, 0x8011F1F8, std::vector<uint16_t>(9, 1));
    EXPECT_EQ(w.call(pause_action_resume), 3u);
    EXPECT_EQ(w.u32(0x802195C8), 3u);
    EXPECT_EQ(latch.call_count(), 1u);
    EXPECT_EQ(w.u32(marked + 0x224), 900u);
    EXPECT_EQ(w.u32(marked + 0x228), 900u);
    EXPECT_EQ(w.u32(unmarked + 0x224), 7u) << "vehicles without the owner flag keep their stamps";
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 0));

    kiln::testing::plant_halfwords(w.rdram, 0x8011F1F8, std::vector<uint16_t>(9, 1));
    EXPECT_EQ(w.call(pause_action_restart), 3u);
    // The low half of the big-endian word lies at offset 2, so the counter reads as -1 both as a
    // halfword and as a full word.
    EXPECT_EQ(w.s16(0x802195D4 + 2), -1);
    EXPECT_EQ(w.u32(0x802195D4), 0xFFFFFFFFu);
    EXPECT_EQ(w.u32(0x802195C8), 7u);
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 0));

    kiln::testing::plant_halfwords(w.rdram, 0x8011F1F8, std::vector<uint16_t>(9, 1));
    // Planted as 1 so that the 0 expected below shows a real write.
    kiln::write32(w.rdram, 0x802195D8, 1);
    EXPECT_EQ(w.call(pause_action_to_front_end), 3u);
    EXPECT_EQ(w.u32(0x802195D8), 0u);
    EXPECT_EQ(w.u32(0x802195C8), 2u);
    EXPECT_EQ(w.f("music_play").calls()[0].args[0], 5u);
    EXPECT_EQ(w.f("music_play").calls()[0].args[1], 10u);
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 0));
}

// Checks both forms of the screen in separate worlds, so the fixed pass leaves nothing behind for
// the scripted one.
TEST(MatchNotices, TheInformationScreenIsFixedOrScriptedAndStartsWithoutAStep) {
    for (const bool fixed : {true, false}) {
        MatchWorld w;
        // Both script records start with values that neither form writes, so a skipped write would
        // show in each pass.
        const uint32_t first = w.words({0xAAAA}), second = w.words({0xBBBB});
        kiln::write32(w.rdram, 0x8011EAD8, first);
        kiln::write32(w.rdram, 0x8011EAE8, second);
        // An offset of 45 against a time of 145 gives the lead of 100 expected below.
        kiln::writef32(w.rdram, 0x80073F6C, 45.0f);
        w.call(match_info_open, {0x80400000, 0x80400010, std::bit_cast<uint32_t>(145.0f), fixed ? 1u : 0u});
        EXPECT_EQ(kiln::readf32(w.rdram, 0x8011E9B4), 100.0f);
        EXPECT_EQ(kiln::readf32(w.rdram, ui::kStep), 0.0f);
        EXPECT_EQ(w.opened(), (Words{kInfo}));
        if (fixed) {
            EXPECT_EQ(kiln::read16(w.rdram, 0x8011EAD0), 30);
            EXPECT_EQ(kiln::read16(w.rdram, 0x8011EAE0), 45);
            EXPECT_EQ(w.u32(0x8011EAC4), 0x80117E3Cu);
            EXPECT_EQ(w.u32(first), 0u);
            EXPECT_EQ(w.u32(second), 0u);
        } else {
            EXPECT_EQ(w.u32(0x8011EAC4), 0x80117E30u);
            EXPECT_EQ(w.u32(first), 0x8011E9A4u);
            EXPECT_EQ(w.u32(second), 0x8011EA04u);
            EXPECT_EQ(kiln::read8(w.rdram, 0x8011EACC), 9);
            EXPECT_EQ(kiln::read8(w.rdram, 0x8011EADC), 9);
        }
    }
    // A world of its own, since opened() is expected to list just the notice and the banner, in
    // the order of the calls.
    MatchWorld w;
    w.call(match_notice_open, {0x80400000, std::bit_cast<uint32_t>(300.0f)});
    w.call(match_banner_open);
    EXPECT_EQ(w.u32(0x8011E93C), 0x80400000u);
    EXPECT_EQ(kiln::readf32(w.rdram, 0x8011E944), 300.0f);
    EXPECT_EQ(w.opened(), (Words{0x8011EA78, 0x8011EB60}));
}

// ---- Status panel -------------------------------------------------------------------------------

struct StatusPanel : ::testing::Test {
    // Plants the constants and format strings that the panel reads from the image and fixes the
    // measured sizes: icons 12 wide and each text 20 wide. The positions expected in the tests
    // follow from these two numbers.
    StatusPanel() {
        kiln::testing::plant_floats(w.rdram, 0x80073F18, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
        kiln::testing::plant_string(w.rdram, 0x80073F00, "%d %d");
        kiln::testing::plant_string(w.rdram, 0x80073F0C, "%d");
        kiln::testing::plant_string(w.rdram, 0x80073F10, "%d/%d");
        kiln::write16(w.rdram, 0x80117724 + 2, 12);
        w.f("text_width").returns(20);
        w.plant_printf_tables();
        cell = w.cursor();
    }
    // A chain of item nodes in the given port slots.
    uint32_t chain(std::vector<uint8_t> slots) {
        // Builds the list from its end, so the first slot given becomes the head: {0, 1, 2} links
        // 0 to 1 to 2 and ends with 0. An empty list returns 0, which stands for no chain.
        uint32_t first = 0;
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
            const uint32_t node = w.alloc(0x40);
            // A node keeps its port slot in the byte at 0x36 and the address of the next node at
            // 0x20.
            kiln::write8(w.rdram, node + 0x36, *it);
            kiln::write32(w.rdram, node + 0x20, first);
            first = node;
        }
        return first;
    }
    MatchWorld w;
    uint32_t cell;
};

// Gives one item to the player's object and another to a separate carrier, and expects an icon for
// each.
TEST_F(StatusPanel, ItemTypesDrawTheHeldSlotsWithTheirPortsSideIcons) {
    w.game_type(3);
    w.players(1);
    kiln::testing::plant_words(w.rdram, 0x80117ED4, {2, 4, 0, 0});
    const uint32_t object = w.alloc(0x100);
    kiln::write32(w.rdram, object + 0xA0, chain({1}));
    kiln::write32(w.rdram, 0x80235F00 + 0x1B8, object);
    const uint32_t carrier = w.alloc(0x40);
    kiln::write8(w.rdram, carrier + 0x1D, 0);
    kiln::write32(w.rdram, carrier + 0xC, chain({0}));
    w.objects[20] = {carrier};
    // Element position and screen position add up: 50 + 100 = 150 for x0 and 60 + 10 = 70 for y.
    const uint32_t element = w.list({{23, 0, 50, 60}});
    const uint32_t screen = w.screen(element, 0, 0, 100, 10);
    w.call(hud_status_draw, {cell, screen, element});
    // The word after each 0xFA000000 command is a colour with alpha in its lowest byte: 0x80 for
    // the first icon and 0xFF for the second. The two images are neighbouring descriptors, 0x1C
    // apart.
    EXPECT_EQ(w.commands(cell), (Words{testing::kSetupMark | 4, 0, 0xFA000000, 0x80, testing::kImageMark | 0x11775C, 0,
                                       0xFA000000, 0xFF, testing::kImageMark | 0x117740, 0}));
    const auto sprites = w.f("sprite_draw_paletted").calls();
    // Leftwards from x0 + 6 = 156 by the icon width of 12.
    EXPECT_EQ(sprites[0].args[2], 156u);
    // One icon width left of the first: 156 - 12 = 144.
    EXPECT_EQ(sprites[1].args[2], 144u);
    EXPECT_EQ(sprites[0].args[3], 70u);
}

// Draws the mode icon with its value three times in one world: with a planted picture, with a
// descriptor that leads to the short text, and without an icon.
TEST_F(StatusPanel, OtherTypesDrawTheModeIconAndItsValueCutToTheBuffer) {
    w.players(1);
    const uint32_t icon = w.picture(16, 16);
    const uint32_t value = w.alloc(16);
    // The two extremes make the text as long as it can get and show how each number is read: the
    // halfword unsigned, as 65535, and the word signed, as -2147483648.
    kiln::write16(w.rdram, value, 65535);
    kiln::write32(w.rdram, 0x802194B0, 0x80000000);
    kiln::write32(w.rdram, 0x8011DE88, icon);
    kiln::write32(w.rdram, 0x8011DE78, value);
    // A view's buffer is 10 bytes, nine characters and a terminator, so offset 10 is the first
    // byte of the next one. The planted 0x5A would be lost if the text ran over.
    kiln::write8(w.rdram, 0x803A6038 + 10, 0x5A);
    const uint32_t element = w.list({{23, 0, 50, 60}});
    const uint32_t screen = w.screen(element, 0, 0, 100, 10);
    w.call(hud_status_draw, {cell, screen, element});
    // "65535/-2147483648" is cut to the 9 characters the view's buffer holds.
    EXPECT_EQ(kiln::testing::read_string(w.rdram, 0x803A6038), "65535/-21");
    EXPECT_EQ(kiln::read8(w.rdram, 0x803A6038 + 10), 0x5A) << "the next view's buffer is untouched";
    const auto text = w.f("text_draw").calls();
    ASSERT_EQ(text.size(), 1u);
    // 150 is the icon's left edge, 20 the planted text width and 3 the gap, so the text starts at
    // 127.
    EXPECT_EQ(text[0].args[3], 150u - 20 - 3) << "ending left of the icon";

    // With this descriptor as the icon the panel prints the value alone, without the part after
    // the slash.
    kiln::write32(w.rdram, 0x8011DE88, 0x801177B0);
    w.call(hud_status_draw, {w.cursor(), screen, element});
    EXPECT_EQ(kiln::testing::read_string(w.rdram, 0x803A6038), "65535");

    kiln::write32(w.rdram, 0x8011DE88, 0);
    // A fresh cursor, so that commands from the two earlier draws cannot count here.
    const uint32_t none = w.cursor();
    w.call(hud_status_draw, {none, screen, element});
    EXPECT_TRUE(w.commands(none).empty()) << "no icon: nothing, even with a value";
}

// In type 14 the first number is the length of the chain the player's object carries, and the
// second is the halfword at 0x22 of the holder.
TEST_F(StatusPanel, TypeFourteenCountsTheCarriedChain) {
    w.game_type(14);
    w.players(1);
    kiln::write32(w.rdram, 0x8011DE88, w.picture(16, 16));
    kiln::write32(w.rdram, 0x8011DE78, w.alloc(16));
    const uint32_t holder = w.alloc(0x40);
    kiln::write16(w.rdram, holder + 0x22, 7);
    w.objects[19] = {holder};
    // This 3 must not show up in the first draw, which expects "0 7": the word used by the other
    // types plays no part here.
    kiln::write32(w.rdram, 0x802194B0, 3);
    const uint32_t element = w.list({{23}});
    const uint32_t screen = w.screen(element);
    w.call(hud_status_draw, {cell, screen, element});
    EXPECT_EQ(kiln::testing::read_string(w.rdram, 0x803A6038), "0 7");
    const uint32_t object = w.alloc(0x100);
    // Three linked nodes turn the first number from 0 into 3, while the holder's 7 stays.
    kiln::write32(w.rdram, object + 0xA0, chain({0, 1, 2}));
    kiln::write32(w.rdram, 0x80235F00 + 0x1B8, object);
    w.call(hud_status_draw, {w.cursor(), screen, element});
    EXPECT_EQ(kiln::testing::read_string(w.rdram, 0x803A6038), "3 7");
}

// ---- Match start --------------------------------------------------------------------------------

TEST(MatchUiReset, TheNextMatchStartsWithClosedPanelsNoMessagesAndShownScreens) {
    MatchWorld w;
    // With two players, the records of both are dirtied below. They lie 0x98 bytes apart, at
    // 0x803A5D90 and 0x803A5E28.
    w.players(2);
    kiln::write16(w.rdram, 0x803A5D90, 3);
    kiln::write8(w.rdram, 0x803A5D90 + 0x14, 'a');
    kiln::write16(w.rdram, 0x803A5E28, 1);
    kiln::write32(w.rdram, 0x8011DE00, 0x80400000);
    kiln::write32(w.rdram, 0x803A6004, 0x80400000);
    // Offset 28 is the last of the eight mode value words, so it shows that the clearing runs to
    // the end of the block.
    kiln::write32(w.rdram, 0x8011DE78 + 28, 0x80400000);
    kiln::testing::plant_halfwords(w.rdram, 0x8011F1F8, std::vector<uint16_t>(9, 1));
    kiln::write16(w.rdram, 0x803A6030, 1);
    kiln::write32(w.rdram, 0x8011F218, 0x00010001);
    // All the picture descriptors receive the same address, so those still holding it afterwards
    // are the ones the reset left alone.
    for (uint32_t d = 0x80117318; d <= 0x80117DB4; d += 28) kiln::write32(w.rdram, d + 0xC, 0x80500000);
    kiln::write32(w.rdram, 0x80116E9C + 0xC, 0x80500000);
    w.call(match_ui_reset);
    EXPECT_EQ(w.f("asset_stream_load").call_count(), 3u);
    const auto fonts = w.f("font_load").calls();
    ASSERT_EQ(fonts.size(), 3u);
    // The second font is checked with all four arguments, which catches a swapped cartridge range
    // or slot number.
    EXPECT_EQ(fonts[1].args, (std::array<uint32_t, 4>{0xB0472DA0, 0xB0472F8C, 0x80116898, 2}));
    EXPECT_EQ(kiln::read16(w.rdram, 0x803A5D90), 0);
    EXPECT_EQ(kiln::read8(w.rdram, 0x803A5D90 + 0x14), 0);
    EXPECT_EQ(kiln::read16(w.rdram, 0x803A5E28), 0);
    EXPECT_EQ(w.u32(0x8011DE00), 0u);
    EXPECT_EQ(w.u32(0x803A6004), 0u);
    EXPECT_EQ(w.u32(0x8011DE78 + 28), 0u);
    EXPECT_EQ(gates(w), std::vector<uint16_t>(9, 0));
    EXPECT_EQ(kiln::read16(w.rdram, 0x803A6030), 0);
    EXPECT_EQ(w.u32(0x8011F218), 0u);
    // The four close requests read 1 after the reset, while the other state checked around them
    // goes to 0.
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, 0x8011F20A, 4), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(w.u32(0x80116E9C + 0xC), 0u);
    EXPECT_EQ(w.u32(0x80117318 + 0xC), 0u);
    EXPECT_EQ(w.u32(0x801173F8 + 0xC), 0x80500000u) << "kept";
    EXPECT_EQ(w.u32(0x80117510 + 0xC), 0x80500000u) << "kept";
    // First and last descriptor of the kept range. The next one, 28 bytes further at 0x801179FC,
    // must be cleared again, as must the very last of the table.
    EXPECT_EQ(w.u32(0x801177CC + 0xC), 0x80500000u) << "kept";
    EXPECT_EQ(w.u32(0x801179E0 + 0xC), 0x80500000u) << "kept";
    EXPECT_EQ(w.u32(0x801179FC + 0xC), 0u);
    EXPECT_EQ(w.u32(0x80117DB4 + 0xC), 0u);
}

}  // namespace
}  // namespace game
