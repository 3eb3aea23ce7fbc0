// The game state block that the main loop, match start and the outcome rules share, and the tank and
// team records as far as those rules read them. Records are RDRAM addresses with fields by offset;
// main-thread only.
#pragma once

#include <cstdint>

#include "kiln/rdram.hpp"

namespace game {

constexpr uint32_t kGameModeSetting = 0x80117EB4;
constexpr uint32_t kGameType = 0x802194A0;
constexpr uint32_t kMatchLimit = 0x802194B0;
constexpr uint32_t kLevelIndex = 0x8021949C;
constexpr uint32_t kMatchPlayerCount = 0x802194A4;  // byte
constexpr uint32_t kViewCount = 0x802194A5;         // byte
constexpr uint32_t kTankCount = 0x802194A6;         // byte
constexpr uint32_t kTeamCount = 0x802194A7;         // byte
constexpr uint32_t kFrameCounter = 0x8021945C;
constexpr uint32_t kSurviveStart = 0x802195B4;
constexpr uint32_t kCurrentStepRecord = 0x8021958C;

constexpr uint32_t kTankTable = 0x80235F00;
constexpr uint32_t kTankSize = 592;
constexpr uint32_t kTeamTable = 0x80236A90;
constexpr uint32_t kTeamSize = 28;

namespace tank {
constexpr uint32_t kFlags = 0x0A;  // byte
constexpr uint32_t kTeam = 0x10;
constexpr uint32_t kOutcome = 0x74;
constexpr uint32_t kPoints = 0x1B0;
constexpr uint8_t kPlayerSide = 0x02;
}  // namespace tank
namespace team {
constexpr uint32_t kScoreA = 0x00;  // u16: game types 0 and 6
constexpr uint32_t kScoreB = 0x04;  // u16: game types 1, 2, 11, 13
constexpr uint32_t kScoreC = 0x08;  // f32: game type 3
constexpr uint32_t kIndex = 0x18;   // byte
}  // namespace team

constexpr int32_t kUndecided = 0;
constexpr int32_t kWon = 1;
constexpr int32_t kLost = 2;

inline uint32_t tank_at(uint32_t index) { return kTankTable + kTankSize * index; }
inline uint32_t team_at(uint32_t index) { return kTeamTable + kTeamSize * index; }

}  // namespace game
