/*
 * Decides whether a match is over and which tanks won, by rules chosen from the game type. The
 * per-frame decision returns a code: nothing yet, decided with the tank outcomes written, or
 * decide later, where outcome_decide_late holds the rules that fill the outcomes in. Both work on
 * the tank and team records in RDRAM, so outcomes written by other code feed into the next
 * decision. A tank's team field holds the address of a team record, not an index, which is why
 * teams are compared with team_at and scores are read through it.
 */
#include "match/outcome.hpp"

#include <array>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kNoResult = 0;
constexpr uint32_t kDecided = 1;
constexpr uint32_t kDecideLater = 2;
constexpr uint32_t kSurvivalTime = 0x68;
constexpr uint32_t kLateTeams = 5;

// A view over the tank table that holds no copies: each call reads RDRAM again, so it sees changes
// made by a tank check in between.
struct Tanks {
    uint8_t* rdram;
    uint32_t count() const { return kiln::read8(rdram, kTankCount); }
    uint32_t team(uint32_t i) const { return kiln::read32(rdram, tank_at(i) + tank::kTeam); }
    int32_t outcome(uint32_t i) const { return kiln::reads32(rdram, tank_at(i) + tank::kOutcome); }
    void set_outcome(uint32_t i, int32_t v) const {
        kiln::write32(rdram, tank_at(i) + tank::kOutcome, static_cast<uint32_t>(v));
    }
    bool player_side(uint32_t i) const {
        return (kiln::read8(rdram, tank_at(i) + tank::kFlags) & tank::kPlayerSide) != 0;
    }
    // Every tank wins when `won` holds for it, else loses.
    template <typename Won>
    void decide(Won won) const {
        // The predicate runs while outcomes are being overwritten, so it must not depend on the
        // outcome of another tank.
        for (uint32_t i = 0; i < count(); ++i) set_outcome(i, won(i) ? kWon : kLost);
    }
    void set_by_team(uint32_t winner) const {
        decide([&](uint32_t i) { return team(i) == winner; });
    }
    // Unlike set_by_team, this makes winners of every tank outside the given team, even when there
    // are several other teams.
    void lose_by_team(uint32_t loser) const {
        decide([&](uint32_t i) { return team(i) != loser; });
    }
};

void flag_check(uint8_t* rdram, RegisterContext* ctx, uint32_t i) { call_at(rdram, ctx, kTankFlagCheck, {tank_at(i)}); }

uint32_t team_count(const uint8_t* rdram) { return kiln::read8(rdram, kTeamCount); }
int32_t match_limit(const uint8_t* rdram) { return kiln::reads32(rdram, kMatchLimit); }

// The first team whose score reaches the goal, by the score field of the rule set.
template <typename Score>
bool any_team_reached(const uint8_t* rdram, Score reached) {
    for (uint32_t t = 0; t < team_count(rdram); ++t) {
        if (reached(team_at(t))) return true;
    }
    return false;
}

// Player-side tanks still in play after each tank's check.
uint32_t player_tanks_left(uint8_t* rdram, RegisterContext* ctx, const Tanks& tanks, uint32_t* others) {
    uint32_t players = 0;
    // All checks run before any outcome is read, so the count does not mix tanks from before and
    // after a check.
    for (uint32_t i = 0; i < tanks.count(); ++i) flag_check(rdram, ctx, i);
    for (uint32_t i = 0; i < tanks.count(); ++i) {
        // Undecided and won tanks both count as left.
        if (tanks.outcome(i) == kLost) continue;
        if (tanks.player_side(i)) {
            ++players;
        } else if (others != nullptr) {
            // Adds to the caller's value, which must start at 0.
            ++*others;
        }
    }
    return players;
}

uint32_t tank_zero_rule(uint8_t* rdram, RegisterContext* ctx, const Tanks& tanks) {
    const int32_t o = tanks.outcome(0);
    // With one player, the loss of tank 0 settles the match; otherwise tank 1 must be lost as
    // well. If tank 1 is still in play, control falls through to the count below.
    if (o == kLost && (kiln::read8(rdram, kPlayerCount) == 1 || tanks.outcome(1) == kLost)) {
        tanks.lose_by_team(tanks.team(0));
        return kDecided;
    }
    if (o == kWon) {
        tanks.set_by_team(tanks.team(0));
        return kDecided;
    }
    return player_tanks_left(rdram, ctx, tanks, nullptr) == 0 ? kDecideLater : kNoResult;
}

// Ends the match once either side has no tank left, including when both run out in the same frame.
uint32_t count_rule(uint8_t* rdram, RegisterContext* ctx, const Tanks& tanks) {
    uint32_t others = 0;
    const uint32_t players = player_tanks_left(rdram, ctx, tanks, &others);
    return (players == 0 || others == 0) ? kDecideLater : kNoResult;
}

uint32_t decide(uint8_t* rdram, RegisterContext* ctx) {
    const Tanks tanks{rdram};
    const int32_t limit = match_limit(rdram);
    const int32_t frames = kiln::reads32(rdram, kFrameCounter);
    switch (kiln::read32(rdram, kGameType)) {
        case 0:
        case 6:
            // Only reports that a score has reached the limit; the outcomes stay untouched here
            // and are filled in by outcome_decide_late from the same score field.
            return any_team_reached(rdram, [&](uint32_t t) { return kiln::read16(rdram, t + team::kScoreA) >= limit; })
                       ? kDecideLater
                       : kNoResult;
        case 1:
        case 2:
        case 11:
        case 13: {
            auto reached = [&](uint32_t t) { return kiln::read16(rdram, t + team::kScoreB) >= limit; };
            if (any_team_reached(rdram, reached)) {
                // Every team at the goal wins, so two teams that reach it in the same frame share
                // the win.
                tanks.decide([&](uint32_t i) { return reached(tanks.team(i)); });
                return kDecided;
            }
            const uint32_t type = kiln::read32(rdram, kGameType);
            if (type == 1 || type == 2) return kNoResult;
            // Types 11 and 13 also end when no player-side tank is left. The first survivor
            // returns at once, so tanks after it are not checked on this pass.
            for (uint32_t i = 0; i < tanks.count(); ++i) {
                if (!tanks.player_side(i)) continue;
                flag_check(rdram, ctx, i);
                if (tanks.outcome(i) != kLost) return kNoResult;
            }
            return kDecideLater;
        }
        case 3: {
            // The score of this type is a float, so the integer limit is converted once before
            // comparing.
            const auto goal = static_cast<float>(limit);
            auto reached = [&](uint32_t t) { return kiln::readf32(rdram, t + team::kScoreC) >= goal; };
            if (!any_team_reached(rdram, reached)) return kNoResult;
            tanks.decide([&](uint32_t i) { return reached(tanks.team(i)); });
            return kDecided;
        }
        case 4: {
            // Zero can stand for none because team fields are record addresses. If several tanks
            // have won, the last one in table order names the team, and a winner takes precedence
            // over a loser.
            uint32_t winner = 0;
            uint32_t loser = 0;
            for (uint32_t i = 0; i < tanks.count(); ++i) {
                if (tanks.outcome(i) == kWon) winner = tanks.team(i);
                if (tanks.outcome(i) == kLost) loser = tanks.team(i);
            }
            if (winner != 0) {
                tanks.set_by_team(winner);
                return kDecided;
            }
            if (loser != 0) {
                tanks.lose_by_team(loser);
                return kDecided;
            }
            return kNoResult;
        }
        case 5: {
            // The frame equal to the limit still plays: with limit 5400 the decision falls at
            // frame 5401.
            if (frames <= limit) return kNoResult;
            const uint32_t teams = team_count(rdram);
            std::vector<int32_t> sums(teams, 0);
            for (uint32_t t = 0; t < teams; ++t) {
                for (uint32_t i = 0; i < tanks.count(); ++i) {
                    if (tanks.team(i) == team_at(t)) sums[t] += kiln::reads32(rdram, tank_at(i) + tank::kPoints);
                }
            }
            // Starting from 0 means a team with a negative sum cannot win. Sums of 7, 7 and 3 give
            // a best of 7, and both teams holding it win.
            int32_t best = teams == 0 ? -1 : 0;
            for (int32_t s : sums) best = s > best ? s : best;
            // A tank of a team outside the counted ones has no sum and cannot win.
            tanks.decide([&](uint32_t i) {
                for (uint32_t t = 0; t < teams; ++t) {
                    if (tanks.team(i) == team_at(t)) return sums[t] == best;
                }
                return false;
            });
            return kDecided;
        }
        case 7:
        case 10:
        case 14:
            return tank_zero_rule(rdram, ctx, tanks);
        case 8:
            return count_rule(rdram, ctx, tanks);
        case 9:
            // Reaching the limit is a win for tank 0's team, and it is tested first, so it
            // outranks a loss of tank 0 in the same frame.
            if (frames >= limit) {
                tanks.set_by_team(tanks.team(0));
                return kDecided;
            }
            if (tanks.outcome(0) == kLost) {
                tanks.lose_by_team(tanks.team(0));
                return kDecided;
            }
            return count_rule(rdram, ctx, tanks);
        case 12: {
            const int32_t start = kiln::reads32(rdram, kSurviveStart);
            // A start of 0 means the survival clock is not running; it is set once the limit word
            // is 0. With start 100 and survival 600 the win comes at frame 701, since the
            // comparison is strict.
            if (start != 0) {
                const int32_t survival = kiln::reads32(rdram, kiln::read32(rdram, kCurrentStepRecord) + kSurvivalTime);
                // Written before tank_zero_rule runs, which then reads the win and spreads it to
                // tank 0's whole team.
                if (frames - start > survival) tanks.set_outcome(0, kWon);
            } else if (limit == 0) {
                kiln::write32(rdram, kSurviveStart, static_cast<uint32_t>(frames));
            }
            return tank_zero_rule(rdram, ctx, tanks);
        }
        default:
            return kNoResult;
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void func_8009B694(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0xD8);
    kiln::ret_u32(ctx, decide(rdram, ctx));
}

[[gnu::noinline, gnu::noipa]] void outcome_decide_late(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x58);
    const Tanks tanks{rdram};
    const uint32_t type = kiln::read32(rdram, kGameType);
    // These types are settled by score alone, so the tank checks below are skipped.
    if (type == 0 || type == 6) {
        const int32_t limit = match_limit(rdram);
        tanks.decide([&](uint32_t i) { return kiln::read16(rdram, tanks.team(i) + team::kScoreA) >= limit; });
        return;
    }
    std::array<uint8_t, kLateTeams> alive{};
    // Starts from the stored table, so a team with a nonzero byte there counts as in even when all
    // its tanks are lost.
    for (uint32_t t = 0; t < kLateTeams; ++t) alive[t] = kiln::read8(rdram, kLateTeamTable + t);
    // Team indices run 0-4; another index has no entry of the table and counts as out.
    auto index_of = [&](uint32_t i) { return kiln::read8(rdram, tanks.team(i) + team::kIndex); };
    for (uint32_t i = 0; i < tanks.count(); ++i) {
        flag_check(rdram, ctx, i);
        // One surviving tank is enough to bring its whole team in, including members that are
        // already lost.
        if (tanks.outcome(i) != kLost && index_of(i) < kLateTeams) alive[index_of(i)] = 1;
    }
    // Runs after the loop above has finished, because it overwrites the outcomes that loop reads.
    tanks.decide([&](uint32_t i) { return index_of(i) < kLateTeams && alive[index_of(i)] != 0; });
}

[[gnu::noinline, gnu::noipa]] void game_type_in_7_14(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type = kiln::read32(rdram, kGameType);
    ctx->r4 = kiln::sext32(type);
    // r3 and r4 are set along with the result: type 3 leaves r3 = 1 but returns 0, and type 15
    // gives 0 for both.
    ctx->r3 = type < 15 ? 1 : 0;
    kiln::ret_u32(ctx, type >= 7 && type <= 14 ? 1 : 0);
}

// Tanks of the other side keep the outcome they had, here and in player_side_win.
[[gnu::noinline, gnu::noipa]] void player_side_lose(uint8_t* rdram, RegisterContext*) {
    const Tanks tanks{rdram};
    for (uint32_t i = 0; i < tanks.count(); ++i) {
        if (tanks.player_side(i)) tanks.set_outcome(i, kLost);
    }
}

[[gnu::noinline, gnu::noipa]] void player_side_win(uint8_t* rdram, RegisterContext*) {
    const Tanks tanks{rdram};
    for (uint32_t i = 0; i < tanks.count(); ++i) {
        if (tanks.player_side(i)) tanks.set_outcome(i, kWon);
    }
}

}  // namespace game
