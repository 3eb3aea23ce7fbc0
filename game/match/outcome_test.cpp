/*
 * Each test plants a small match in emulated memory, runs one of the outcome routines on it and
 * compares v0 and the tanks' outcome words with the expected ones. MatchWorld does the planting; a
 * table then takes the per-frame rules through one call per row, and separate tests cover the
 * survival rule, which keeps state between calls, and the late decision. In all outcome lists 0 is
 * undecided, 1 won and 2 lost, in tank order.
 */
#include "match/outcome.hpp"

#include <functional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Outcomes = std::vector<int32_t>;

// The rows fill this by position, so the field order matters: {0, true, 2} is a player-side tank
// of team 0 that has already lost.
struct TankSpec {
    uint32_t team;
    bool player;
    int32_t outcome;
    // Summed per team by the rule of game type 5; the other rows leave it at 0.
    int32_t points = 0;
};

// Tanks and teams planted as a level start leaves them; tank_flag_check may be scripted per tank.
struct MatchWorld : GameWorld {
    // A tank's index is its place in the list. Its team must be 0 to 4, because only those records
    // get an index byte.
    MatchWorld(uint32_t game_type, int32_t limit, std::vector<TankSpec> tanks, uint8_t players = 1) {
        kiln::write32(rdram, kGameType, game_type);
        kiln::write32(rdram, kMatchLimit, static_cast<uint32_t>(limit));
        kiln::write8(rdram, kTeamCount, 4);
        kiln::write8(rdram, kTankCount, static_cast<uint8_t>(tanks.size()));
        kiln::write8(rdram, kPlayerCount, players);
        for (uint32_t t = 0; t < 5; ++t) kiln::write8(rdram, team_at(t) + team::kIndex, static_cast<uint8_t>(t));
        for (uint32_t i = 0; i < tanks.size(); ++i) {
            // A tank refers to its team by the address of the record, so the index byte planted
            // above is what leads from a tank to a team number.
            kiln::write32(rdram, tank_at(i) + tank::kTeam, team_at(tanks[i].team));
            kiln::write8(rdram, tank_at(i) + tank::kFlags, tanks[i].player ? tank::kPlayerSide : 0);
            kiln::write32(rdram, tank_at(i) + tank::kOutcome, static_cast<uint32_t>(tanks[i].outcome));
            kiln::write32(rdram, tank_at(i) + tank::kPoints, static_cast<uint32_t>(tanks[i].points));
        }
        // The fake is installed before any routine runs; a test can script it afterwards through
        // this pointer.
        flag_check = &stand_in_or_fake();
    }
    kiln::testing::FakeFunction& stand_in_or_fake() { return fake(kTankFlagCheck, "tank_flag_check"); }
    // For the 16-bit score fields only. The score of type 3 is a float, so its row writes it
    // directly.
    void score(uint32_t team_index, uint32_t field, uint16_t value) {
        kiln::write16(rdram, team_at(team_index) + field, value);
    }
    Outcomes outcomes() const {
        Outcomes out;
        // The length comes from the tank count in memory, so a routine that changed the count
        // would fail the comparison too.
        for (uint32_t i = 0; i < kiln::read8(rdram, kTankCount); ++i) {
            out.push_back(static_cast<int32_t>(u32(tank_at(i) + tank::kOutcome)));
        }
        return out;
    }
    kiln::testing::FakeFunction* flag_check;
};

// When result is 0 or 2 the outcomes must still be the planted ones; when it is 1 each of them is
// 1 or 2. A null setup means that the constructor's state is enough.
struct Row {
    const char* name;
    uint32_t game_type;
    int32_t limit;
    std::vector<TankSpec> tanks;
    std::function<void(MatchWorld&)> setup;
    uint32_t result;
    Outcomes outcomes;
    uint8_t players = 1;
};

TEST(MatchRules, EachRuleSetDecidesTheMatch) {
    // Time limits differ at the edge: type 5 with limit 100 goes on at frame 100 and ends at 101,
    // while type 9 with limit 30 ends at frame 30. For equal sums in type 5, team 0 has 3, team 1
    // has 2 + 1 = 3 and team 2 has 1, so the first two win. In type 4 tank 1 is the later winner,
    // so team 1 wins and tank 0's planted 1 is overwritten with 2.
    const Row rows[] = {
        {"0: a team at the goal ends it for later",
         0,
         10,
         {{0, true, 0}, {2, false, 0}},
         [](MatchWorld& w) { w.score(2, team::kScoreA, 10); },
         2,
         {0, 0}},
        {"0: below the goal goes on",
         0,
         10,
         {{0, true, 0}},
         [](MatchWorld& w) { w.score(0, team::kScoreA, 9); },
         0,
         {0}},
        {"1: the teams at the goal win",
         1,
         5,
         {{0, true, 0}, {1, false, 0}, {0, false, 0}},
         [](MatchWorld& w) { w.score(0, team::kScoreB, 7); },
         1,
         {1, 2, 1}},
        {"2: short of the goal goes on", 2, 5, {{0, true, 0}}, nullptr, 0, {0}},
        {"11: no player-side tank left", 11, 5, {{0, true, 2}, {1, false, 0}}, nullptr, 2, {2, 0}},
        {"13: a player-side tank still in", 13, 5, {{0, true, 0}}, nullptr, 0, {0}},
        {"3: a float score at the goal",
         3,
         4,
         {{0, true, 0}, {1, false, 0}},
         [](MatchWorld& w) { kiln::writef32(w.rdram, team_at(1) + team::kScoreC, 4.0f); },
         1,
         {2, 1}},
        {"4: the later of two winners names the team",
         4,
         0,
         {{0, true, 1}, {1, false, 1}, {0, false, 0}},
         nullptr,
         1,
         {2, 1, 2}},
        {"4: a loser only", 4, 0, {{0, true, 0}, {1, false, 2}}, nullptr, 1, {1, 2}},
        {"4: nobody decided", 4, 0, {{0, true, 0}}, nullptr, 0, {0}},
        {"5: before time-out",
         5,
         100,
         {{0, true, 0, 5}},
         [](MatchWorld& w) { kiln::write32(w.rdram, kFrameCounter, 100); },
         0,
         {0}},
        {"5: equal sums all win",
         5,
         100,
         {{0, true, 0, 3}, {1, false, 0, 2}, {1, false, 0, 1}, {2, false, 0, 1}},
         [](MatchWorld& w) { kiln::write32(w.rdram, kFrameCounter, 101); },
         1,
         {1, 1, 1, 2}},
        {"5: all negative, nobody reaches 0",
         5,
         0,
         {{0, true, 0, -3}, {1, false, 0, -1}},
         [](MatchWorld& w) { kiln::write32(w.rdram, kFrameCounter, 1); },
         1,
         {2, 2}},
        {"7: tank 0 out alone", 7, 0, {{0, true, 2}, {1, false, 0}}, nullptr, 1, {2, 1}},
        {"7: tank 0 won", 7, 0, {{0, true, 1}, {1, false, 0}, {0, false, 0}}, nullptr, 1, {1, 2, 1}},
        {"7: two players, only tank 0 out, tank 1 in",
         7,
         0,
         {{0, true, 2}, {0, true, 0}, {1, false, 0}},
         nullptr,
         0,
         {2, 0, 0},
         2},
        {"7: two players, both out", 7, 0, {{0, true, 2}, {0, true, 2}, {1, false, 0}}, nullptr, 1, {2, 2, 1}, 2},
        {"8: enemies all out", 8, 0, {{0, true, 0}, {1, false, 2}}, nullptr, 2, {0, 2}},
        {"8: both sides in", 8, 0, {{0, true, 0}, {1, false, 0}}, nullptr, 0, {0, 0}},
        {"9: time first, even when tank 0 just lost",
         9,
         30,
         {{0, true, 2}, {1, false, 0}},
         [](MatchWorld& w) { kiln::write32(w.rdram, kFrameCounter, 30); },
         1,
         {1, 2}},
        {"9: tank 0 lost before time",
         9,
         30,
         {{0, true, 2}, {1, false, 0}},
         [](MatchWorld& w) { kiln::write32(w.rdram, kFrameCounter, 29); },
         1,
         {2, 1}},
        {"15: never ends here", 15, 0, {{0, true, 1}}, nullptr, 0, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world for each row keeps outcomes and counters of one row out of the next.
        MatchWorld w(row.game_type, row.limit, row.tanks, row.players);
        if (row.setup) row.setup(w);
        EXPECT_EQ(w.call(func_8009B694), row.result);
        EXPECT_EQ(w.outcomes(), row.outcomes);
    }
}

// All four calls share one world because the start frame is kept in memory. The second call stores
// 7; at frame 97 the difference is 90, which does not exceed the step's 90, and at 98 it is 91. A
// start rewritten on each call would never let the match end.
TEST(MatchRules, SurvivalStartsOnTheFirstCountedFrameAndWinsAfterTheStepsTime) {
    // The step record is reached through a pointer, so the test supplies its own and plants just
    // the survival time at 0x68.
    constexpr uint32_t kStep = 0x80300000;
    MatchWorld w(12, 0, {{0, true, 0}, {1, false, 0}});
    kiln::write32(w.rdram, kCurrentStepRecord, kStep);
    kiln::write32(w.rdram, kStep + 0x68, 90);
    kiln::write32(w.rdram, kFrameCounter, 0);
    EXPECT_EQ(w.call(func_8009B694), 0u);
    EXPECT_EQ(w.u32(kSurviveStart), 0u) << "a frame count of 0 starts nothing";
    kiln::write32(w.rdram, kFrameCounter, 7);
    EXPECT_EQ(w.call(func_8009B694), 0u);
    EXPECT_EQ(w.u32(kSurviveStart), 7u);
    kiln::write32(w.rdram, kFrameCounter, 97);
    EXPECT_EQ(w.call(func_8009B694), 0u) << "exactly the survival time is not enough";
    kiln::write32(w.rdram, kFrameCounter, 98);
    EXPECT_EQ(w.call(func_8009B694), 1u);
    EXPECT_EQ(w.outcomes(), (Outcomes{1, 2}));
}

// With a goal of 10, team 1 at exactly 10 and team 2 at 12 both win: the higher score does not
// beat the other. Team 0 with 3 and team 3 without a score lose.
TEST(MatchRules, LateDecisionGivesEveryTeamAtTheGoalTheWin) {
    MatchWorld w(0, 10, {{0, true, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0}});
    w.score(0, team::kScoreA, 3);
    w.score(1, team::kScoreA, 10);
    w.score(2, team::kScoreA, 12);
    w.call(outcome_decide_late);
    EXPECT_EQ(w.outcomes(), (Outcomes{2, 1, 1, 2}));
}

// The result goes by team, not by tank: tank 2 is out but gets 1, because tank 1 keeps team 1 in.
// Team 2 has only a tank that is out, so it loses.
TEST(MatchRules, LateDecisionForOtherTypesKeepsTeamsWithATankLeft) {
    MatchWorld w(8, 0, {{0, true, 0}, {1, false, 0}, {1, false, 2}, {2, false, 2}, {3, false, 0}});
    kiln::testing::plant_bytes(w.rdram, kLateTeamTable, {0, 0, 0, 1, 0});  // team 3 counts as in from the start
    // The flag check puts tank 4 out.
    w.flag_check->does([](uint8_t* r, RegisterContext* c) {
        // With tank 4 put out here, the planted start value is what is left to keep team 3 in, and
        // tank 4 ends with 1.
        if (kiln::arg_u32(c, 0) == tank_at(4)) kiln::write32(r, tank_at(4) + tank::kOutcome, 2);
    });
    w.call(outcome_decide_late);
    EXPECT_EQ(w.outcomes(), (Outcomes{1, 1, 1, 2, 1}));
    EXPECT_EQ(w.flag_check->call_count(), 5u);
}

// The types sit on both sides of the limits 7 and 14. 0xFFFFFFFF would be -1 and below 15 in a
// signed comparison, so it pins the unsigned one.
TEST(MatchRules, GameTypeRangeAndPlayerSideOutcomes) {
    for (const auto& [type, in_range, below_15] :
         {std::tuple{6u, 0u, 1u}, {7u, 1u, 1u}, {14u, 1u, 1u}, {15u, 0u, 0u}, {0xFFFFFFFFu, 0u, 0u}}) {
        MatchWorld w(type, 0, {});
        EXPECT_EQ(w.call(game_type_in_7_14), in_range) << type;
        // r3 is v1 and r4 is a0, the two extra results that the header promises besides v0.
        EXPECT_EQ(static_cast<uint32_t>(w.ctx->r3), below_15) << type;
        EXPECT_EQ(static_cast<uint32_t>(w.ctx->r4), type);
    }
    // Tank 2 starts as a winner and tank 1 is not on the player side: the calls must overwrite an
    // outcome already set and leave tank 1 at 0.
    MatchWorld w(7, 0, {{0, true, 0}, {1, false, 0}, {0, true, 1}});
    w.call(player_side_lose);
    EXPECT_EQ(w.outcomes(), (Outcomes{2, 0, 2}));
    w.call(player_side_win);
    EXPECT_EQ(w.outcomes(), (Outcomes{1, 0, 1}));
}

}  // namespace
}  // namespace game
