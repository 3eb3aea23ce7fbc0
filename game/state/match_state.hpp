// The game state block that the main loop, match start and the outcome rules share, and the tank and
// team records as far as those rules read them. Records are RDRAM addresses with fields by offset;
// main-thread only.
#pragma once

#include <cstdint>

#include "controller/controller.hpp"
#include "kiln/rdram.hpp"
#include "timing/frame_timing.hpp"

namespace game {

constexpr uint32_t kGameType = 0x802194A0;
constexpr uint32_t kMatchLimit = 0x802194B0;
constexpr uint32_t kLevelIndex = 0x8021949C;
constexpr uint32_t kTankCount = 0x802194A6;  // byte
constexpr uint32_t kTeamCount = 0x802194A7;  // byte
constexpr uint32_t kSurviveStart = 0x802195B4;
constexpr uint32_t kCurrentStepRecord = 0x8021958C;
constexpr uint32_t kSlotOrder = 0x80219587;  // the start order of the tanks' slots
constexpr uint32_t kSceneWord = 0x80114680;

constexpr uint32_t kTankTable = 0x80235F00;
constexpr uint32_t kTankSize = 592;
constexpr uint32_t kTankRecords = 5;
constexpr uint32_t kTeamTable = 0x80236A90;
constexpr uint32_t kTeamSize = 28;
constexpr uint32_t kTeamRecords = 5;

// Tank record (592 bytes, five of them): every field the game's code reads, one set for all.
namespace tank {
constexpr uint32_t kClassWord = 0x004;     // 67: receivers of its events tell it apart by this
constexpr uint32_t kFlags = 0x00A;         // byte: bit 0 view, 1 human, 2 class-7 code, 3 mission, 4 switch
constexpr uint32_t kIndex = 0x00B;         // byte
constexpr uint32_t kRosterChoice = 0x00C;  // byte, one bit per roster entry 0..4
constexpr uint32_t kTeam = 0x010;          // team record
constexpr uint32_t kTeamMask = 0x014;
constexpr uint32_t kFogFloats = 0x050;  // 6 x f32
constexpr uint32_t kRosterId = 0x070;
constexpr uint32_t kOutcome = 0x074;  // participant status, 2 = out
constexpr uint32_t kCamera = 0x078;   // the view camera record
constexpr uint32_t kFollowed = 0x10C;
constexpr uint32_t kCameraActive = 0x110;  // byte
constexpr uint32_t kCameraMount = 0x114;
constexpr uint32_t kScreenList = 0x118;
constexpr uint32_t kViewport = 0x11C;
constexpr uint32_t kPerspectiveNorm = 0x120;  // u16
constexpr uint32_t kProjection = 0x124;       // 16 x f32
constexpr uint32_t kLateralScale = 0x168;     // f32
constexpr uint32_t kBindings = 0x16C;         // 17 x u32
constexpr uint32_t kPoints = 0x1B0;
constexpr uint32_t kSecondScore = 0x1B4;
constexpr uint32_t kSlotVehicles = 0x1B8;   // 4 x first vehicle record
constexpr uint32_t kSlotCounts = 0x1C8;     // 4 x u8
constexpr uint32_t kVehicleParams = 0x1CC;  // 6 x f32
constexpr uint32_t kStrengthFactor = 0x1D8;
constexpr uint32_t kColour = 0x1E4;    // 3 bytes
constexpr uint32_t kStartRow = 0x1E8;  // row of the start table
constexpr uint32_t kChoiceObject = 0x1EC;
constexpr uint32_t kSetupWord = 0x1F0;
constexpr uint32_t kItemKinds = 0x1F4;     // 2 x s32
constexpr uint32_t kSpawnerCount = 0x1FC;  // byte
constexpr uint32_t kUnitLimit = 0x1FD;     // byte
constexpr uint32_t kOrderList = 0x1FE;     // 17 bytes
constexpr uint32_t kOrderTail = 0x20F;     // byte
constexpr uint32_t kKills = 0x210;         // s16
constexpr uint32_t kCarried = 0x214;       // s16
constexpr uint32_t kChoiceStamp = 0x218;
constexpr uint32_t kMessageStamps = 0x21C;  // 13 x s32
constexpr uint32_t kTankClassWord = 67;
constexpr uint8_t kPlayerSide = 0x02;
}  // namespace tank
// Team record (28 bytes, five of them).
namespace team {
constexpr uint32_t kScoreA = 0x00;  // u16: game types 0 and 6; the team kill counter
constexpr uint32_t kScoreB = 0x04;  // u16: game types 1, 2, 11, 13; class-7 objects held
constexpr uint32_t kScoreC = 0x08;  // f32: game type 3
constexpr uint32_t kCredits = 0x0C;
constexpr uint32_t kSetupCredits = 0x10;
constexpr uint32_t kBonusTotal = 0x14;
constexpr uint32_t kIndex = 0x18;   // byte
constexpr uint32_t kColour = 0x19;  // 3 bytes
}  // namespace team

constexpr int32_t kUndecided = 0;
constexpr int32_t kWon = 1;
constexpr int32_t kLost = 2;

inline uint32_t tank_at(uint32_t index) { return kTankTable + kTankSize * index; }
inline uint32_t team_at(uint32_t index) { return kTeamTable + kTeamSize * index; }
// The team record of a tank record, 0 for no tank (of no team).
inline uint32_t team_of(const uint8_t* rdram, uint32_t tank) {
    return tank == 0 ? 0 : kiln::read32(rdram, tank + tank::kTeam);
}
// The game types 7 to 14 are the missions; the others are the battle modes.
inline bool mission_type(const uint8_t* rdram) {
    const int32_t t = kiln::reads32(rdram, kGameType);
    return t >= 7 && t <= 14;
}

}  // namespace game
