// The HUD screens' opening and wiring, the value setters and the bars.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"

namespace game {
namespace {

using testing::MatchWorld;

constexpr uint32_t kRadarScreen = 0x8011DDAC;

// Plants the radar's picture and element in the shared world, because hud_screens_open also opens
// the radar, which reads both. Tests that build their own world must plant them again.
struct Hud : ::testing::Test {
    Hud() {
        kiln::write32(w.rdram, 0x80397804, w.picture(64, 40));
        radar_element = w.list({{23}});
        kiln::write32(w.rdram, 0x8011DDB0, radar_element);
    }
    MatchWorld w;
    uint32_t radar_element;
};

// Checks which screens open for one to four views, then follows the data words of single screens
// to the records they should point at.
TEST_F(Hud, EachViewCountWiresItsScreensToTheirPlayersRecords) {
    struct Case {
        uint8_t views;
        std::vector<uint32_t> screens;
    };
    // With three views the list starts at 0x8011E384, which belongs to player 1 when there are
    // four.
    const Case cases[] = {{1, {0x8011DFE4}},
                          {2, {0x8011E0E4, 0x8011E1E4}},
                          {3, {0x8011E384, 0x8011E454, 0x8011E524}},
                          {4, {0x8011E2B4, 0x8011E384, 0x8011E454, 0x8011E524}}};
    for (const Case& c : cases) {
        // Each case needs a fresh world, since the latch set by the first opening would stop the
        // next one.
        MatchWorld v;
        kiln::write32(v.rdram, 0x80397804, v.picture(64, 40));
        kiln::write32(v.rdram, 0x8011DDB0, v.list({{23}}));
        v.views(c.views);
        // The view count picks the HUD screens, while the player count only affects where the
        // radar is placed.
        v.players(static_cast<int8_t>(c.views));
        v.call(hud_screens_open);
        // The radar opens first, then the screens in player order; the comparison checks the order
        // too.
        std::vector<uint32_t> expected = {kRadarScreen};
        expected.insert(expected.end(), c.screens.begin(), c.screens.end());
        EXPECT_EQ(v.opened(), expected) << int{c.views};
        for (uint32_t p = 0; p < c.screens.size(); ++p) {
            // Gates are halfwords, so player 1's is at 0x8011F1FA.
            EXPECT_EQ(v.u32(c.screens[p]), 0x8011F1F8 + 2 * p) << "gate of player " << p;
        }
        EXPECT_EQ(kiln::read16(v.rdram, 0x803A6030), 1);
    }
    MatchWorld two;
    kiln::write32(two.rdram, 0x80397804, two.picture(64, 40));
    kiln::write32(two.rdram, 0x8011DDB0, two.list({{23}}));
    two.views(2);
    two.call(hud_screens_open);
    EXPECT_EQ(two.u32(0x8011E1E4), 0x8011F1FAu);
    // The five data words of the second screen, in the order bar, slot B, slot B icon, slot A,
    // slot A icon. Each must hold player 1's record: the bar is 0x8011DEAC + 12 = 0x8011DEB8.
    for (const auto& [word, record] : std::vector<std::pair<uint32_t, uint32_t>>{{0x8011E128, 0x8011DEB8},
                                                                                 {0x8011E168, 0x8011DE20},
                                                                                 {0x8011E178, 0x8011DE6C},
                                                                                 {0x8011E1A8, 0x8011DE00},
                                                                                 {0x8011E1B8, 0x8011DE5C}}) {
        EXPECT_EQ(two.u32(word), record) << std::hex << word;
    }
    MatchWorld four;
    kiln::write32(four.rdram, 0x80397804, four.picture(64, 40));
    kiln::write32(four.rdram, 0x8011DDB0, four.list({{23}}));
    four.views(4);
    four.call(hud_screens_open);
    // Player 3 exposes a wrong stride best: three steps of 8 for the slot, and three of 12 for the
    // bar below.
    EXPECT_EQ(four.u32(0x8011E4E8), 0x8011DDF8u + 3 * 8) << "player 3's slot A";
    EXPECT_EQ(four.u32(0x8011E498), 0x8011DEACu + 3 * 12) << "player 3's bar";
}

TEST_F(Hud, TheScreensOpenOnceAMatchAndNotDuringASequence) {
    w.views(1);
    // The sequence mode comes first, to show that the refused call leaves the latch at 0 and does
    // not block the opening in mode 2.
    w.mode(10);
    w.call(hud_screens_open);
    EXPECT_TRUE(w.opened().empty());
    EXPECT_EQ(kiln::read16(w.rdram, 0x803A6030), 0);
    w.mode(2);
    w.call(hud_screens_open);
    w.call(hud_screens_open);
    // The radar and the one-view screen make two. The second call in mode 2 must add nothing.
    EXPECT_EQ(w.opened().size(), 2u);
    EXPECT_EQ(w.u32(0x8011DFB8), 0x8011DE38u) << "slot C on the one-view screen";
}

TEST_F(Hud, TheRadarIsPlacedByThePlayerCount) {
    struct Case {
        int8_t players;
        bool slot_c;
        int16_t x, y;
    };
    // The picture is 64 x 40: y = 208 - 40; 120 - 40 / 2; x = 160 - 64 / 2; 64 + 25.
    for (const Case c : {Case{1, false, 30, 168}, Case{1, true, 89, 168}, Case{2, false, 30, 100},
                         Case{3, false, 128, 100}, Case{4, false, 128, 100}}) {
        MatchWorld v;
        kiln::write32(v.rdram, 0x80397804, v.picture(64, 40));
        const uint32_t element = v.list({{23}});
        kiln::write32(v.rdram, 0x8011DDB0, element);
        // This is the element list word of the one-view screen. The second element points at slot
        // C's record or at nothing, which decides whether the radar moves right.
        kiln::write32(v.rdram, 0x8011DFE8, v.list({{1}, {8, 0, 0, 0, c.slot_c ? 0x8011DE38u : 0u}}));
        v.players(c.players);
        // A count left over from before, so that the zero checked below must come from the call.
        kiln::write16(v.rdram, 0x8011F1F4, 9);
        v.call(radar_screen_open);
        // An element keeps x at +2 and y at +4, both signed halfwords.
        EXPECT_EQ(kiln::reads16(v.rdram, element + 2), c.x) << int{c.players} << c.slot_c;
        EXPECT_EQ(kiln::reads16(v.rdram, element + 4), c.y) << int{c.players} << c.slot_c;
        EXPECT_EQ(kiln::read16(v.rdram, 0x8011F1F4), 0);
        EXPECT_EQ(v.opened(), (std::vector<uint32_t>{kRadarScreen}));
    }
}

// Covers both setters at the edges of their kind ranges. The cases share one world, so kind 11
// after kind 10 also shows that an earlier icon is replaced by 0.
TEST_F(Hud, SlotSettersStoreTheValueFormatAndIconOfTheKind) {
    w.players(2);
    struct Case {
        TranslatedFunction* fn;
        int32_t kind;
        uint32_t icon;
    };
    for (const Case c :
         {Case{func_800C8F00, 7, 0x80117414}, Case{func_800C8F00, 3, 0x80117414}, Case{func_800C8F00, 10, 0x80117468},
          Case{func_800C8F00, 11, 0}, Case{func_800C8F00, -1, 0}, Case{func_800C924C, 2, 0x80117468},
          Case{func_800C924C, 5, 0x80117350}, Case{func_800C924C, 16, 0x80117350}, Case{func_800C924C, 17, 0x801174F4},
          Case{func_800C924C, 18, 0}}) {
        // Player 1 is used so that the strides count: slot A is at 0x8011DDF8 + 8 and its icon one
        // word after player 0's.
        w.call(c.fn, {0x80400000, 1, static_cast<uint32_t>(c.kind)});
        const bool a = c.fn == func_800C8F00;
        EXPECT_EQ(w.u32(a ? 0x8011DE00 : 0x8011DE20), 0x80400000u);
        EXPECT_EQ(kiln::read16(w.rdram, (a ? 0x8011DE00 : 0x8011DE20) + 4), 0x32);
        EXPECT_EQ(w.u32(a ? 0x8011DE5C : 0x8011DE6C), c.icon) << c.kind;
    }
    w.call(menu_player_table_c, {0x80400010, 0});
    EXPECT_EQ(w.u32(0x8011DE38), 0x80400010u);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DE3C), 0x11);
    // With two players, number 2 is the first one out of range. Its slot A would be at 0x8011DDF8
    // + 16 = 0x8011DE08, which must stay 0.
    w.call(func_800C8F00, {0x80400020, 2, 1});
    EXPECT_EQ(w.u32(0x8011DE08), 0u) << "a player at the count is ignored";
}

TEST_F(Hud, SlotBShowsOrHidesItsElementsOnThePlayersScreen) {
    struct Case {
        int8_t players;
        uint32_t player, screen;
        // Index of the slot's first element in the screen's list: 4 for two players, 3 for three
        // or four.
        int32_t first;
        std::vector<uint8_t> shown;
    };
    // The cases also check the choice of screen: player 2 of three uses the last quarter screen,
    // and player 0 of four uses the screen that only that count has.
    for (const Case& c : {Case{2, 1, 0x8011E1E4, 4, {3, 10, 8, 14}}, Case{3, 2, 0x8011E524, 3, {3, 8, 14}},
                          Case{4, 0, 0x8011E2B4, 3, {3, 8, 14}}}) {
        MatchWorld v;
        v.players(c.players);
        const uint32_t list = v.plant_screen(c.screen, 9);
        v.call(func_800C924C, {0x80400000, c.player, 4});
        for (size_t k = 0; k < c.shown.size(); ++k) {
            // Elements are 16 bytes apart and the kind is the first byte of each.
            EXPECT_EQ(kiln::read8(v.rdram, list + 16 * (c.first + static_cast<int32_t>(k))), c.shown[k]);
        }
        // Kind 0 after a shown kind must turn the same elements to 1, not just leave them alone.
        v.call(func_800C924C, {0x80400000, c.player, 0});
        for (size_t k = 0; k < c.shown.size(); ++k) {
            EXPECT_EQ(kiln::read8(v.rdram, list + 16 * (c.first + static_cast<int32_t>(k))), 1);
        }
        EXPECT_EQ(v.u32(0x8011DE68 + 4 * c.player), 0u) << "kind 0 has no icon";
    }
}

// Each case sets the game type, level and limit before calling the setter, because the icon is
// worked out during that call.
TEST_F(Hud, TheModeIconFollowsTheGameTypeAndLevel) {
    struct Case {
        int32_t type, level;
        uint32_t limit, icon;
    };
    w.players(1);
    // Type 14 with level 3 has no entry and gives 0. Type 7 with level 2 gives an icon only with a
    // limit, and type 5 gives none although level 6 has one.
    for (const Case c : {Case{0, 0, 0, 0x801177B0}, Case{8, 0, 0, 0x801177B0}, Case{2, 0, 0, 0x80117724},
                         Case{13, 4, 0, 0x80117708}, Case{14, 12, 0, 0x801176EC}, Case{14, 3, 0, 0}, Case{7, 2, 0, 0},
                         Case{7, 2, 5, 0x80117794}, Case{5, 6, 5, 0}}) {
        w.game_type(c.type);
        kiln::write32(w.rdram, 0x8021949C, static_cast<uint32_t>(c.level));
        kiln::write32(w.rdram, 0x802194B0, c.limit);
        w.call(hud_set_mode_value, {0x80400000, 0});
        EXPECT_EQ(w.u32(0x8011DE88), c.icon) << c.type << " " << c.level;
        EXPECT_EQ(w.u32(0x8011DE78), 0x80400000u);
    }
    // The shared number takes no player and is stored in a single word.
    w.call(hud_set_shared_value, {0x80400040});
    EXPECT_EQ(w.u32(0x8011DE98), 0x80400040u);
}

TEST_F(Hud, TheBarLengthAndColourFollowTheRatio) {
    // These constants are planted for the steps after the loop, which run in the fixture's world.
    // The worlds inside the loop get their own.
    kiln::writef32(w.rdram, 0x80073EE4, 60.0f);
    kiln::writef32(w.rdram, 0x80073EE8, 30.0f);
    kiln::writef64(w.rdram, 0x80073EF0, 0.25);
    kiln::writef64(w.rdram, 0x80073EF8, 0.5);
    struct Case {
        const char* name;
        int8_t players;
        int32_t maximum, current;
        uint16_t length;
        uint8_t colour;
    };
    const Case cases[] = {
        {"a fifth", 1, 100, 20, 12, 1},     // 0.2 x 60
        {"two fifths", 1, 100, 40, 24, 2},  // 0.4 x 60
        {"half", 1, 100, 50, 30, 3},        // 0.5 is not below 0.5
        {"full, two players", 2, 100, 100, 30, 3},
        {"no maximum is empty", 1, 0, 50, 0, 1},
    };
    for (const Case& c : cases) {
        MatchWorld v;
        kiln::writef32(v.rdram, 0x80073EE4, 60.0f);
        kiln::writef32(v.rdram, 0x80073EE8, 30.0f);
        kiln::writef64(v.rdram, 0x80073EF0, 0.25);
        kiln::writef64(v.rdram, 0x80073EF8, 0.5);
        v.players(c.players);
        // The maximum and the current value sit in neighbouring words, so their addresses are
        // values and values + 4.
        const uint32_t values = v.words({static_cast<uint32_t>(c.maximum), static_cast<uint32_t>(c.current)});
        // The last player is tested: player 0 alone, or player 1 of two, whose bar is 12 bytes
        // further on. Two players also select the scale of 30.
        const uint32_t player = static_cast<uint32_t>(c.players) - 1;
        v.call(menu_set_player_value, {values, values + 4, player});
        const uint32_t bar = 0x8011DEAC + 12 * player;
        const uint32_t element = v.list({{17, 0, 0, 0, bar}});
        v.call(hud_bar_update, {0, element});
        EXPECT_EQ(kiln::read16(v.rdram, bar + 8), c.length) << c.name;
        // The colour is read back from the byte at +1 of the element.
        EXPECT_EQ(kiln::read8(v.rdram, element + 1), c.colour) << c.name;
    }
    w.players(1);
    const uint32_t values = w.words({100, 50});
    w.call(menu_set_player_value, {values, values + 4, 0});
    const uint32_t element = w.list({{17, 0, 0, 0, 0x8011DEAC}});
    w.call(hud_bar_update, {0, element});
    // A mark that the computation would not produce: 50 of 100 at a scale of 60 gives 30. If 7
    // survives the next update, the early return was taken.
    kiln::write16(w.rdram, 0x8011DEAC + 8, 7);
    w.call(hud_bar_update, {0, element});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DEAC + 8), 7) << "unchanged values are not computed again";
    // Clearing drops the address of the current value, so the update must write 0 over the mark
    // even though 100 and 50 are still remembered.
    w.call(hud_player_values_clear, {0});
    w.call(hud_bar_update, {0, element});
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011DEAC + 8), 0) << "without a current value the bar is empty";
}

}  // namespace
}  // namespace game
