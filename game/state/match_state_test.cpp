#include "state/match_state.hpp"

#include <gtest/gtest.h>

#include "kiln/testing/testing.hpp"

namespace game {
namespace {

TEST(MatchState, TheTeamOfATankIsItsTeamWordAndNoTankHasNone) {
    kiln::testing::TestRdram rdram;
    kiln::write32(rdram, tank_at(2) + tank::kTeam, team_at(3));
    EXPECT_EQ(team_of(rdram, tank_at(2)), team_at(3));
    EXPECT_EQ(team_of(rdram, 0), 0u);
}

struct TypeCase {
    int32_t type;
    bool mission;
};

// 7 to 14 are the missions; the battle modes sit on both sides, and a negative word is no mission.
const TypeCase kTypeCases[] = {{0, false}, {6, false}, {7, true}, {10, true}, {14, true}, {15, false}, {-1, false}};

TEST(MatchState, TheMissionTypesAreSevenToFourteen) {
    kiln::testing::TestRdram rdram;
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.type);
        kiln::write32(rdram, kGameType, static_cast<uint32_t>(c.type));
        EXPECT_EQ(mission_type(rdram), c.mission);
    }
}

}  // namespace
}  // namespace game
