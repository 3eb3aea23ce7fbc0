/*
 * Checks that the world's address and offset constants agree with one another, so that a resized
 * field, record or table breaks a sum here instead of silently shifting its neighbour. Two tests
 * are pure arithmetic on the constants and touch no memory. The last plants a team and a tank in a
 * built world and reads them back through the same constants, tying the builders to the layout.
 */
#include "world/world_records.hpp"

#include <gtest/gtest.h>

#include "state/match_state.hpp"
#include "testing/world_builders.hpp"

namespace game {
namespace {

// The tank and team tables lie back to back, and each record's last field ends at its size.
TEST(WorldRecords, TankAndTeamFieldsFillTheirRecordsExactly) {
    EXPECT_EQ(kTankTable + kTankRecords * kTankSize, kTeamTable) << "five tanks of 592 bytes, then the teams";
    EXPECT_EQ(tank::kMessageStamps + 13 * 4, kTankSize) << "the 13 message stamps end the tank record";
    EXPECT_EQ(tank::kBindings + 17 * 4, tank::kPoints) << "17 binding words up to the score";
    EXPECT_EQ(tank::kOrderList + 17, tank::kOrderTail);
    EXPECT_EQ(tank::kCamera + 0x94, tank::kFollowed) << "the view camera record's 148 bytes";
    EXPECT_EQ(team::kColour + 3, kTeamSize);
}

TEST(WorldRecords, LevelAndScratchLayoutsFollowTheirTables) {
    EXPECT_EQ(level_block::kAreas + kMaxAreas * level_block::kAreaSize, level_block::kAreaCount);
    EXPECT_EQ(level_block::kStartTable + 5 * level_block::kStartRowSize, level_block::kMarkerTable);
    EXPECT_EQ(level_block::kMarkerTable + 5 * level_block::kMarkerSize, level_block::kEnvBlock);
    // Each list's entries start 4 bytes into its block, hence the + 4 before the room is
    // multiplied out; its total follows the last entry directly.
    EXPECT_EQ(scratch::kStateLists + 4 + scratch::kStateRoom * scratch::kListEntrySize, scratch::kStateTotal);
    EXPECT_EQ(scratch::kMaterialLists + 4 + scratch::kMaterialRoom * scratch::kListEntrySize, scratch::kMaterialTotal);
    EXPECT_EQ(scratch::kGeometryLists + 4 + scratch::kGeometryRoom * scratch::kListEntrySize, scratch::kGeometryTotal);
    EXPECT_EQ(scratch::kAreaPieces + 4 * kMaxAreas, scratch::kAreaFilled);
    EXPECT_EQ(kCellTable + kCellCount * kCellRecordSize, kCellEntityTable) << "ten cells, then the entities";
    EXPECT_EQ(kCellVisitedList + 2 * kCellVisitedRoom, kCellFreeHead) << "the free head follows the visited list";
    EXPECT_EQ(kDecodeBuffer + kDecodeBufferSize, 0x80400000u) << "the buffer ends where expansion memory starts";
}

TEST(WorldRecords, BuiltTanksCarryTheirClassWordIndexAndTeam) {
    testing::GameWorld w;
    testing::plant_team(w.rdram, 2, 500);
    testing::plant_tank(w.rdram, 3, 2);
    EXPECT_EQ(w.u32(tank_at(3) + tank::kClassWord), 67u);
    EXPECT_EQ(kiln::read8(w.rdram, tank_at(3) + tank::kIndex), 3u);
    // The link is a full address, not a team number: team 2 gives 0x80236A90 + 56 = 0x80236AC8.
    // The literals also pin the table's base and the 28-byte stride.
    EXPECT_EQ(w.u32(tank_at(3) + tank::kTeam), 0x80236A90u + 2 * 28);
    // Index 12 is the last of the 13 stamps; -1000 reads back unsigned as 0xFFFFFC18.
    EXPECT_EQ(w.u32(tank_at(3) + tank::kMessageStamps + 12 * 4), static_cast<uint32_t>(-1000));
    EXPECT_EQ(w.u32(team_at(2) + team::kCredits), 500u);
}

}  // namespace
}  // namespace game
