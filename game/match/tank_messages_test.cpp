/*
 * Runs the three routines of tank_messages on a small fake world and checks what they write to the
 * tank and team records and which posts and sounds they ask for. A MessageWorld fills the message
 * tables, puts recording fakes in place of the posting and sound routines and installs a cheat
 * query, which its destructor takes out again. The cheat's value sits in a file-level variable
 * that the constructor resets, so a case sets it after building its world.
 */
#include "match/tank_messages.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/match_state.hpp"
#include "system/host_cheats.hpp"
#include "system/printf.hpp"
#include "testing/game_world.hpp"
#include "testing/progress_code_fixture.hpp"

namespace game {
namespace {

constexpr uint32_t kHuman = 0x02;
constexpr uint32_t kMissionType = 9;
constexpr uint32_t kBattleType = 0;
constexpr uint32_t kTextBase = 0x80300000;  // message k's text is kTextBase + 0x10 k

uint32_t g_kill_cheat = 0;
// Gives 0 for any slot but the kill counter's, so a routine asking for the wrong cheat would fail
// the row that switches it on.
uint32_t cheat_query(uint32_t slot) { return slot == kKillCounterCheat ? g_kill_cheat : 0; }

// Two tanks on teams 0 and 1, tank 0 human with player index 2; messages stamped -1000 as after set-up.
struct MessageWorld : testing::GameWorld {
    explicit MessageWorld(uint32_t game_type = kMissionType) {
        kiln::write32(rdram, kGameType, game_type);
        for (uint32_t i = 0; i < 2; ++i) {
            kiln::write32(rdram, tank_at(i) + tank::kTeam, team_at(i));
            for (uint32_t k = 0; k < kMessageCount; ++k) {
                // With the stamp at -1000, a first message at frame 100 is 1100 frames past it,
                // well over the gap of 60, so it goes through.
                kiln::write32(rdram, tank_at(i) + tank::kMessageStamps + 4 * k, static_cast<uint32_t>(-1000));
            }
        }
        kiln::write8(rdram, tank_at(0) + tank::kFlags, kHuman);
        // The index bytes 2 and 3 differ from the tanks' positions 0 and 1, so passing the
        // position to the poster instead of the byte would show.
        kiln::write8(rdram, tank_at(0) + tank::kIndex, 2);
        kiln::write8(rdram, tank_at(1) + tank::kIndex, 3);
        for (uint32_t k = 0; k < kMessageCount; ++k) {
            kiln::write32(rdram, kMessageTexts + 4 * k, kTextBase + 0x10 * k);
            kiln::write32(rdram, kMessageSounds + 4 * k, 100 + k);
        }
        testing::type_text(rdram, "ONE KILL", kOneKillText);
        testing::type_text(rdram, "%d KILLS", kKillsFormat);
        testing::type_text(rdram, "0123456789abcdef", fmt::kDigits);  // the image's digit table
        sfx = &fake(0x800979F4, "sfx_play");
        // The kill count's text lives in the poster's frame: it is read while the call lasts.
        posts().does(
            [this](uint8_t* r, RegisterContext* c) { posted.push_back(testing::read_text(r, kiln::arg_u32(c, 1))); });
        // The variable outlives each world; without this reset the row after the cheat row would
        // still run with the cheat on.
        g_kill_cheat = 0;
        set_cheat_value_query(cheat_query);
    }
    ~MessageWorld() { set_cheat_value_query(nullptr); }
    kiln::testing::FakeFunction& posts() { return stand_in("player_message_post"); }
    void at_frame(int32_t f) { kiln::write32(rdram, kFrameCounter, static_cast<uint32_t>(f)); }
    kiln::testing::FakeFunction* sfx;
    std::vector<std::string> posted;
};

TEST(TankScore, MissionScoresPayTheTeamOnceForEveryTenThousandPassed) {
    struct Row {
        const char* name;
        uint32_t game_type;
        uint32_t old_score;
        int32_t points;
        // One post at most, however many steps are passed; credits grow by 10 and the bonus by 5 a
        // step, so three steps give 30 and 15.
        uint32_t posts, credits, bonus;
    };
    const Row rows[] = {
        // 9999 / 10000 = 0, 30001 / 10000 = 3: three steps, one message.
        {"9999 to 30001", kMissionType, 9999, 20002, 1, 30, 15},
        {"within one step", kMissionType, 10000, 9999, 0, 0, 0},
        {"onto the step", kMissionType, 9999, 1, 1, 10, 5},
        // 0xFFFFFFFF / 10000 = 429496 while 0 / 10000 = 0: taken as unsigned the score jumps up.
        {"below zero counts as a huge score", kMissionType, 0, -1, 1, 4294960, 2147480},
        {"outside the mission types only the score", kBattleType, 9999, 20002, 0, 0, 0},
    };
    for (const Row& r : rows) {
        MessageWorld w(r.game_type);
        kiln::write32(w.rdram, tank_at(0) + tank::kPoints, r.old_score);
        // Starting at 7 rather than 0 tells adding to the credits apart from overwriting them.
        kiln::write32(w.rdram, team_at(0) + team::kCredits, 7);
        w.call(tank_score_add, {tank_at(0), static_cast<uint32_t>(r.points)});
        // The sum is taken modulo 2^32: 0 plus -1 is stored as 0xFFFFFFFF.
        EXPECT_EQ(w.u32(tank_at(0) + tank::kPoints), r.old_score + static_cast<uint32_t>(r.points)) << r.name;
        EXPECT_EQ(w.u32(team_at(0) + team::kCredits), 7 + r.credits) << r.name;
        EXPECT_EQ(w.u32(team_at(0) + team::kBonusTotal), r.bonus) << r.name;
        // Must be an ASSERT: with no post recorded, the calls()[0] below would read past an empty
        // list.
        ASSERT_EQ(w.posts().call_count(), r.posts) << r.name;
        if (r.posts != 0) {
            EXPECT_EQ(w.posts().calls()[0].args, (std::array<uint32_t, 4>{2, kCreditsText, 45, 0})) << r.name;
        }
    }
}

TEST(GameMessages, EachMessageIsShownAtMostOnceIn61Frames) {
    MessageWorld w;
    w.at_frame(100);
    w.call(post_message_with_sfx, {tank_at(0), 5});
    // 160 - 100 = 60 is not more than the gap, so message 5 is refused here; at 161 the distance
    // is 61 and it is shown again.
    w.at_frame(160);
    w.call(post_message_with_sfx, {tank_at(0), 5});
    w.call(post_message_with_sfx, {tank_at(0), 6});  // its own stamp
    w.at_frame(161);
    w.call(post_message_with_sfx, {tank_at(0), 5});
    const auto posts = w.posts().calls();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].args[1], kTextBase + 0x50);
    EXPECT_EQ(posts[1].args[1], kTextBase + 0x60);
    EXPECT_EQ(posts[2].args[1], kTextBase + 0x50);
    EXPECT_EQ(posts[2].args[0], 2u);
    EXPECT_EQ(posts[2].args[2], 45u);
    const auto sounds = w.sfx->calls();
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].args[0], 105u);
    EXPECT_EQ(sounds[1].args[0], 106u);
    // A refused call must leave the stamp alone. Had frame 160 been stamped, frame 161 would be
    // one frame later and the third post would be missing.
    EXPECT_EQ(w.u32(tank_at(0) + tank::kMessageStamps + 4 * 5), 161u);
}

TEST(GameMessages, ComputerTanksNoTankAndUnknownNumbersPostNothing) {
    struct Row {
        const char* name;
        uint32_t tank;
        // Unsigned like the routine's argument, so -1 arrives as 0xFFFFFFFF and the single upper
        // bound turns it away.
        uint32_t k;
    };
    const Row rows[] = {
        {"a computer tank", tank_at(1), 5},
        {"no tank", 0, 5},
        {"message 13", tank_at(0), 13},
        {"message -1", tank_at(0), 0xFFFFFFFF},
    };
    for (const Row& r : rows) {
        MessageWorld w;
        // Frame 500 is 1500 frames past the stamps, so the gap cannot be what keeps these rows
        // silent.
        w.at_frame(500);
        // Tank 1's record follows tank 0's stamps: message 13 would have stamped its first word.
        kiln::write32(w.rdram, tank_at(1), 0x12345678);
        w.call(post_message_with_sfx, {r.tank, r.k});
        EXPECT_EQ(w.posts().call_count(), 0u) << r.name;
        EXPECT_EQ(w.sfx->call_count(), 0u) << r.name;
        EXPECT_EQ(w.u32(tank_at(1)), 0x12345678u) << r.name;
    }
    MessageWorld w;
    w.at_frame(500);
    w.call(post_message_with_sfx, {tank_at(0), 12});
    EXPECT_EQ(w.posts().call_count(), 1u) << "12 is the last message";
}

TEST(TeamScore, KillsCountForTeamAndTankAndShowTheTeamsCount) {
    struct Row {
        const char* name;
        uint32_t cheat;
        uint32_t mode;
        uint16_t before;
        uint32_t kills;
        uint16_t team_after;
        std::string text;  // empty: nothing posted
    };
    const Row rows[] = {
        {"the first kill has its own text", 0, 0, 0, 1, 1, "ONE KILL"},
        {"later counts are formatted", 0, 0, 4, 2, 6, "6 KILLS"},
        {"the cheat holds the team count", 1, 0, 4, 2, 4, "4 KILLS"},
        {"mode 10 posts nothing", 0, 10, 4, 1, 5, ""},
        {"the counter wraps as 16 bits", 0, 0, 0xFFFF, 2, 1, "ONE KILL"},
    };
    for (const Row& r : rows) {
        MessageWorld w;
        g_kill_cheat = r.cheat;
        kiln::write32(w.rdram, kGameModeSetting, r.mode);
        // Tank 1 has no human flag, yet its kills are posted: unlike the fixed messages, this
        // routine does not look at that flag.
        kiln::write16(w.rdram, team_at(1) + team::kScoreA, r.before);
        kiln::write16(w.rdram, tank_at(1) + tank::kKills, 3);
        // The first argument is the tank's index here, not the address of its record as in the
        // other two routines.
        w.call(team_score_add, {1, r.kills});
        EXPECT_EQ(kiln::read16(w.rdram, team_at(1) + team::kScoreA), r.team_after) << r.name;
        // Holds in the cheat row too: the cheat freezes the team's counter but not the tank's own.
        EXPECT_EQ(kiln::read16(w.rdram, tank_at(1) + tank::kKills), 3 + r.kills) << r.name;
        if (r.text.empty()) {
            EXPECT_EQ(w.posts().call_count(), 0u) << r.name;
            continue;
        }
        ASSERT_EQ(w.posts().call_count(), 1u) << r.name;
        const auto post = w.posts().calls()[0];
        EXPECT_EQ(post.args[0], 3u) << r.name;
        // The text shows the team's count as read back after the update: 0xFFFF + 2 is stored as 1
        // and so gets the text for one kill.
        EXPECT_EQ(w.posted.at(0), r.text) << r.name;
    }
    MessageWorld w;
    w.call(team_score_add, {0x7F, 1});
    EXPECT_EQ(w.posts().call_count(), 0u) << "no tank";
}

}  // namespace
}  // namespace game
