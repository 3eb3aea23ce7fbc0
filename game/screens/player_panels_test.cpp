// The player panels and the players' message lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"

namespace game {
namespace {

using testing::MatchWorld;

// Planted in the output word, so a player for whom no close request byte is reported can be told
// from one for whom 0 was written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(PlayerPanels, TheScreenAndCloseRequestFollowTheTypePlayerAndCount) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t player;
        int8_t count;
        uint32_t screen, request;
    };
    // A request byte lies at 0x8011F20A plus the screen region, which is not always the player
    // number: player 1 of three uses region 2, hence 0x8011F20C, the same panel and byte as player
    // 2 of four. Under a team type the count has no effect, and player 3 gets a panel whatever the
    // count.
    const Case cases[] = {
        {"team type, player 0", 9, 0, 2, 0x8011ED48, 0x8011F20A},
        {"team type, player 1", 9, 1, 2, 0x8011EE18, 0x8011F20B},
        {"one player", 0, 0, 1, 0x8011EEB8, 0x8011F20A},
        {"four players, player 0", 0, 0, 4, 0x8011EFF8, 0x8011F20A},
        {"three players, player 1", 0, 1, 3, 0x8011F138, 0x8011F20C},
        {"three players, player 2", 0, 2, 3, 0x8011F1D8, 0x8011F20D},
        {"four players, player 2", 0, 2, 4, 0x8011F138, 0x8011F20C},
        {"four players, player 1", 0, 1, 4, 0x8011F098, 0x8011F20B},
        {"player 3", 0, 3, 2, 0x8011F1D8, 0x8011F20D},
        {"player 0 without players still names its byte", 0, 0, 0, 0, 0x8011F20A},
        {"player 1 alone has none", 0, 1, 1, 0, kUntouched},
        {"player 4 has none", 0, 4, 4, 0, kUntouched},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        w.game_type(c.type);
        w.players(c.count);
        const uint32_t word = w.words({kUntouched});
        EXPECT_EQ(w.call(player_panel_screen, {static_cast<uint32_t>(c.player), word}), c.screen) << c.name;
        EXPECT_EQ(w.u32(word), c.request) << c.name;
    }
}

TEST(PlayerPanels, ShowingOpensOnceHidesTheHudAndClosingOnlyRequests) {
    MatchWorld w;
    // With three players, player 1 owns region 2. The panel and its request byte therefore follow
    // the region (0x8011F20C, player_panel_frame_2), while the gate halfword follows the player
    // (0x8011F1FA).
    w.players(3);
    const uint32_t list = w.plant_screen(0x8011F138);
    // A nonzero byte means the panel is not open. With 0 here the show below would return before
    // touching the gate or opening the screen.
    kiln::write8(w.rdram, 0x8011F20C, 1);
    w.call(player_panel_set_content, {0x1234, 1});
    EXPECT_EQ(w.u32(list + 0x18), 0x1234u);
    // Entries are 16 bytes apart; the first word goes to offset 0 and the second to offset 8.
    // Showing the panel later zeroes only the one at offset 8.
    w.call(menu_player_entry, {0xAA, 0xBB, 1});
    EXPECT_EQ(w.u32(0x8011EC14), 0xAAu);
    EXPECT_EQ(w.u32(0x8011EC1C), 0xBBu);

    // Show clears the content before it looks at the request byte, so content has to be set after
    // the call to survive it.
    w.call(player_panel_show, {1});
    EXPECT_EQ(w.u32(list + 0x18), 0u);
    EXPECT_EQ(w.u32(0x8011EC1C), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, 0x8011F20C), 0);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011F1FA), 1);
    EXPECT_EQ(w.opened(), (std::vector<uint32_t>{0x8011F138}));
    EXPECT_EQ(w.call(player_panel_frame_2), 0u);

    w.call(player_panel_set_content, {0x5678, 1});
    w.call(player_panel_show, {1});
    EXPECT_EQ(w.opened().size(), 1u) << "an open panel is not opened again";
    EXPECT_EQ(w.u32(list + 0x18), 0u) << "but its content is cleared";

    // Closing only sets the request byte and resets the gate; the screen goes when its per-frame
    // routine reads that byte and answers 1.
    w.call(player_menu_close, {1});
    EXPECT_EQ(kiln::read8(w.rdram, 0x8011F20C), 1);
    EXPECT_EQ(kiln::read16(w.rdram, 0x8011F1FA), 0);
    EXPECT_EQ(w.call(player_panel_frame_2), 1u) << "the screen closes at its next input pass";
    EXPECT_EQ(w.call(ui_result_close_tree), 3u);
}

TEST(PlayerPanels, TeamTypesUseTheThirdElementAndPlayersAtTheCountAreIgnored) {
    MatchWorld w;
    w.game_type(9);
    w.players(2);
    const uint32_t list = w.plant_screen(0x8011EE18);
    w.call(player_panel_set_content, {0x77, 1});
    EXPECT_EQ(w.u32(list + 0x38), 0x77u);
    EXPECT_EQ(w.u32(list + 0x18), 0u);
    // Player 2 is not below the count of 2, and player 1 in submode 5 fails only the play check,
    // so the last expectation covers both early returns.
    w.call(player_panel_set_content, {0x99, 2});
    w.submode(5);
    w.call(player_panel_set_content, {0x88, 1});
    EXPECT_EQ(w.u32(list + 0x38), 0x77u) << "outside play and past the count nothing changes";
}

// ---- Messages -----------------------------------------------------------------------------------

constexpr uint32_t kRecord = 0x803A5D90;

// The text follows the line count at offset 0 and four float lifetimes from offset 4, which puts
// it at 0x14.
std::string text_of(const MatchWorld& w, uint32_t record) {
    return kiln::testing::read_string(w.rdram, record + 0x14, 140);
}
uint16_t lines_of(const MatchWorld& w, uint32_t record) { return kiln::read16(w.rdram, record); }
float life(const MatchWorld& w, uint32_t record, uint32_t i) { return kiln::readf32(w.rdram, record + 4 + 4 * i); }

// Posting checks the player against the view count, while the layout depends on the player count.
// One player with two views thus gives player 0 layout 0, the screen planted here, and still
// accepts player 1.
struct Messages : ::testing::Test {
    Messages() {
        w.players(1);
        w.views(2);
        behaviour_list = w.plant_screen(0x8011E75C);
    }
    void post(uint32_t player, const std::string& text, uint32_t lifetime = 45) {
        const uint32_t at = w.alloc(static_cast<uint32_t>(text.size() + 1));
        kiln::testing::plant_string(w.rdram, at, text);
        w.call(player_message_post, {player, at, lifetime});
    }
    MatchWorld w;
    uint32_t behaviour_list;
};

TEST_F(Messages, LinesAreJoinedBySeparatorsAndTheFirstOpensTheScreen) {
    post(0, "abc");
    // The second post steps over "abc", writes a separator over the one already there, then
    // appends "de" with its own separator and NUL.
    post(0, "de");
    EXPECT_EQ(text_of(w, kRecord), "abc<de<");
    EXPECT_EQ(lines_of(w, kRecord), 2);
    EXPECT_EQ(life(w, kRecord, 0), 45.0f);
    EXPECT_EQ(life(w, kRecord, 1), 45.0f);
    EXPECT_EQ(w.opened(), (std::vector<uint32_t>{0x8011E75C})) << "opened once, for the first line";
    EXPECT_EQ(w.u32(0x8011E6B8), kRecord + 0x14);
    EXPECT_EQ(w.u32(behaviour_list + 0x1C), 0x8011E678u);
    post(0, "f");
    post(0, "g");
    post(0, "h");
    EXPECT_EQ(text_of(w, kRecord), "abc<de<f<g<") << "a fifth line is dropped";
    post(2, "x");
    EXPECT_EQ(lines_of(w, kRecord + 2 * 152), 0) << "a player at the view count is ignored";
}

TEST_F(Messages, TheLayoutFollowsThePlayerAndPlayerCount) {
    struct Case {
        int8_t players;
        uint32_t player;
        uint32_t layout;
    };
    // Layouts are 64 bytes apart, so layout 5 is the screen at 0x8011E89C. Player 1 of three and
    // player 2 of four share it. Four views are set so that player 3 is not turned away.
    for (const Case c : {Case{2, 1, 2}, Case{3, 1, 5}, Case{4, 2, 5}, Case{3, 2, 6}, Case{4, 0, 3}, Case{4, 3, 6}}) {
        MatchWorld v;
        v.players(c.players);
        v.views(4);
        const uint32_t at = v.alloc(16);
        kiln::testing::plant_string(v.rdram, at, "hi");
        v.call(player_message_post, {c.player, at, 45});
        EXPECT_EQ(v.opened(), (std::vector<uint32_t>{0x8011E75C + 64 * c.layout})) << int{c.players} << " " << c.player;
    }
}

TEST_F(Messages, ExpiredLinesAreRemovedAndTheLineMovingDownIsAgedNextFrame) {
    post(0, "abc", 10);
    post(0, "de", 45);
    // Lifetimes run 10 and 45, then 0 and 35. In the second frame the first becomes -10 and is
    // removed, and 35 moves into its slot unaged because the loop has already passed it.
    kiln::writef32(w.rdram, ui::kStep, 10.0f);
    EXPECT_EQ(w.call(player_messages_frame_0), 0u);
    EXPECT_EQ(text_of(w, kRecord), "abc<de<") << "a lifetime of exactly 0 stays";
    EXPECT_EQ(w.call(player_messages_frame_0), 0u);
    EXPECT_EQ(text_of(w, kRecord), "de<");
    EXPECT_EQ(lines_of(w, kRecord), 1);
    EXPECT_EQ(life(w, kRecord, 0), 35.0f);
    // These frames take the remaining 35 to 25, 15 and 5; the next one makes it -5 and empties the
    // record.
    for (int frame = 0; frame < 3; ++frame) w.call(player_messages_frame_0);
    EXPECT_EQ(w.call(player_messages_frame_0), 1u) << "no line left: the screen closes";
    EXPECT_EQ(text_of(w, kRecord), "");
}

// The message screen is a root, whose result 1 the table's update pass does not close: once its last
// line has gone it stays open, and each later burst of lines must not take a slot of its own, or a
// match's messages fill the table and the pause's screens find none.
TEST_F(Messages, LaterBurstsOfLinesShowOnTheScreenStillOpenWithoutTakingMoreSlots) {
    // The player's behaviour record of the game's data, which the post gives the line's element: a
    // wait as its first step.
    const uint32_t wait = w.step(0, w.floats({1000.0f}));
    kiln::testing::plant_words(w.rdram, 0x8011E678, {wait, 0, 0, 0, 0});
    kiln::write32(w.rdram, 0x8011E75C + 0xC, w.words({0, 0, 0, 0, 0, 0, 0}));
    // Installs the aging routine as the screen's per-frame routine, so the lines below expire
    // through ui_screens_update alone.
    kiln::write32(w.rdram, 0x8011E75C + 0x10, w.words({kPlayerMessagesFrame0, 0, 0, 0, 0}));
    kiln::writef32(w.rdram, ui::kStep, 10.0f);
    // More bursts than the table has slots, so taking one slot per burst would run out before the
    // loop ends.
    for (uint32_t burst = 0; burst < ui::kSlotCount + 5; ++burst) {
        post(0, "ITEM TAKEN");
        ASSERT_EQ(w.opened(), (std::vector<uint32_t>{0x8011E75C})) << "burst " << burst;
        EXPECT_EQ(w.u32(0x8011E6B8), kRecord + 0x14);
        EXPECT_EQ(w.u32(0x8011E678 + 4), wait) << "burst " << burst << ": its element's script starts again";
        // A lifetime of 45 at step 10 drops below zero on the fifth update; the others run with no
        // line left.
        for (int frame = 0; frame < 8; ++frame) w.call(ui_screens_update);
        ASSERT_EQ(lines_of(w, kRecord), 0) << "burst " << burst << ": its line has expired";
        // Erases the script pointer, so the next burst's check passes only if posting started the
        // script again.
        kiln::write32(w.rdram, 0x8011E678 + 4, 0);
    }
}

TEST_F(Messages, RemovingAMiddleLineKeepsTheOthers) {
    post(0, "AA", 45);
    post(0, "BB", 5);
    post(0, "CC", 45);
    kiln::writef32(w.rdram, ui::kStep, 10.0f);
    // BB falls to -5 and goes; CC takes slot 1 with its 45 intact, while AA was aged to 35.
    w.call(player_messages_age, {kRecord});
    EXPECT_EQ(text_of(w, kRecord), "AA<CC<");
    EXPECT_EQ(lines_of(w, kRecord), 2);
    EXPECT_EQ(life(w, kRecord, 0), 35.0f);
    EXPECT_EQ(life(w, kRecord, 1), 45.0f);
}

TEST_F(Messages, TextIsCutAt128CountedCharactersAndAFullRecordTakesNoMore) {
    post(0, std::string(200, 'x'));
    EXPECT_EQ(text_of(w, kRecord), std::string(128, 'x') + "<");
    // Stepping over the first line already counts 128 characters, so the post puts a NUL over the
    // closing separator and returns without raising the line count.
    post(0, "y");
    EXPECT_EQ(lines_of(w, kRecord), 1) << "the counter is at 128: the line is dropped";
    EXPECT_EQ(text_of(w, kRecord), std::string(128, 'x'));
    EXPECT_EQ(kiln::read8(w.rdram, kRecord + 152), 0) << "the next player's record is untouched";
}

}  // namespace
}  // namespace game
