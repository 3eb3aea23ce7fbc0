// Records of the computer driving in RDRAM: the controller's block with its path node pool and turn
// rings, the path nodes, side references, the AI fields of the vehicle record, the pair table, the
// arc record, and the addresses of the routines the AI code calls. Views are thin: an N64 address and
// named offsets, written once for every file of game/objects/ai; nothing here checks a record.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game::ai {

// ---- Globals -------------------------------------------------------------------------------------
constexpr uint32_t kPlayerDrivenMask = 0x801ACEF0;  // u32, bit per vehicle slot
constexpr uint32_t kPairCursor = 0x801ACEF4;        // u16
constexpr uint32_t kPairTable = 0x801ACEF8;         // 276 x {i, j}
constexpr uint32_t kArcRecord = 0x801ACEE0;
constexpr uint32_t kTankSize = 0x250;
constexpr uint32_t kTankTag = 67;  // the +4 word of every tank record
constexpr uint32_t kPairs = 276;
constexpr uint32_t kPairsPerFrame = 69;
constexpr uint32_t kVehicleSlots = 24;

inline uint32_t tank_record(uint32_t index) { return index == 0x7F ? 0 : kTankTable + kTankSize * index; }

// ---- Controller block ----------------------------------------------------------------------------
namespace block {
constexpr uint32_t kSize = 0xC074;
constexpr uint32_t kFreeHead = 0xC000;    // address of the first free node, 0 when exhausted
constexpr uint32_t kParamA = 0xC004;      // u16
constexpr uint32_t kParamB = 0xC006;      // u16
constexpr uint32_t kPathQuota = 0xC008;   // u16
constexpr uint32_t kQueueQuota = 0xC00A;  // u16
constexpr uint32_t kPlanRing = 0xC00C;
constexpr uint32_t kRefreshRing = 0xC038;
constexpr uint32_t kOwnEntry = 0xC064;         // {class-5 object, serial}
constexpr uint32_t kBookkeepingDone = 0xC06C;  // u8
constexpr uint32_t kClass28Count = 0xC06E;     // u16
constexpr uint32_t kClass28Team = 0xC070;
}  // namespace block

// A turn ring: enabled, started, the index of the last turn and five entries {object, serial}.
namespace ring {
constexpr uint32_t kEnabled = 0;  // u8
constexpr uint32_t kStarted = 1;  // u8
constexpr uint32_t kIndex = 2;    // u16
constexpr uint32_t kEntries = 4;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kEntryCount = 5;
}  // namespace ring

// ---- Path nodes ------------------------------------------------------------------------------------
constexpr uint32_t kNodeSize = 24;
constexpr uint32_t kPoolNodes = 2048;
constexpr uint16_t kPathQuota = 64;
constexpr uint16_t kQueueQuota = 16;

namespace node {
constexpr uint8_t kNull = 0;
constexpr uint8_t kFree = 1;
constexpr uint8_t kFork = 2;
constexpr uint8_t kWaypoint = 3;
constexpr uint8_t kTerminal = 4;

constexpr uint32_t kKind = 0x00;    // u8
constexpr uint32_t kParent = 0x02;  // u16
// Free node.
constexpr uint32_t kNextFree = 0x04;  // address
constexpr uint32_t kIndex = 0x08;     // u16
// Waypoint.
constexpr uint32_t kX = 0x04;  // f32
constexpr uint32_t kY = 0x08;
constexpr uint32_t kSideRef = 0x0C;  // 7 bytes
constexpr uint32_t kStep = 0x14;     // u8
constexpr uint32_t kNext = 0x16;     // u16 successor
// Fork.
constexpr uint32_t kCost = 0x04;      // f32
constexpr uint32_t kEstimate = 0x08;  // f32
constexpr uint32_t kBranch1 = 0x0C;   // u16
constexpr uint32_t kBranch2 = 0x0E;   // u16
constexpr uint32_t kNextFork = 0x10;  // u16
constexpr uint32_t kForkByte = 0x12;  // u8
// Terminal.
constexpr uint32_t kLength = 0x04;        // f32
constexpr uint32_t kNextTerminal = 0x08;  // address
}  // namespace node

// Waypoint step codes: how the search goes on from a waypoint.
constexpr uint8_t kStepFork = 0;  // blocked toward the goal: fork here
constexpr uint8_t kStepSide1 = 1;
constexpr uint8_t kStepSide2 = 2;
constexpr uint8_t kStepGoal = 3;
constexpr uint8_t kStepBlocked1 = 17;  // blocked while following a side
constexpr uint8_t kStepBlocked2 = 18;

// Side reference: the serial of the obstacle's object, its cell entity and the side of its box.
namespace side {
constexpr uint32_t kSerial = 0;  // u32
constexpr uint32_t kEntity = 4;  // u16, 0xFFFF none
constexpr uint32_t kSide = 6;    // u8, 1..4, 0 none
}  // namespace side

// ---- AI fields of the vehicle record (the shared ones are veh:: of the vehicle code) -------------------
namespace av {
constexpr uint32_t kEnemies = 0x0A8;        // slots of other teams in reach and in sight
constexpr uint32_t kAllies = 0x0AC;         // slots of the own team close by in the same cell
constexpr uint32_t kArrivalRadius = 0x0B4;  // f32
constexpr uint32_t kTargetSerial = 0x0B8;
constexpr uint32_t kBestDistance = 0x0BC;  // f32
constexpr uint32_t kGiveUpFrame = 0x0C0;
constexpr uint32_t kStopFlag = 0x0C4;      // u8
constexpr uint32_t kTargetKind = 0x0C5;    // u8
constexpr uint32_t kTargetObject = 0x0C8;  // target record, or the point's x
constexpr uint32_t kTargetY = 0x0CC;
// Navigation state.
constexpr uint32_t kSolution = 0x0F0;  // first terminal
constexpr uint32_t kRoot = 0x0F4;      // u16
constexpr uint32_t kHeld = 0x0F6;      // u16 nodes held
constexpr uint32_t kHeldAtTurnEnd = 0x0F8;
constexpr uint32_t kSearchNode = 0x0FA;
constexpr uint32_t kNav0FC = 0x0FC;
constexpr uint32_t kQueueHead = 0x0FE;
constexpr uint32_t kQueueCount = 0x100;
constexpr uint32_t kQueueReduce = 0x102;
constexpr uint32_t kOpenForks = 0x104;
constexpr uint32_t kExpandFork = 0x106;
constexpr uint32_t kExpandBranch = 0x108;  // u32
constexpr uint32_t kSearchStatus = 0x10C;  // u32
constexpr uint32_t kStartX = 0x110;
constexpr uint32_t kStartY = 0x114;
constexpr uint32_t kGoalX = 0x118;
constexpr uint32_t kGoalY = 0x11C;
constexpr uint32_t kSearchTarget = 0x120;  // serial
constexpr uint32_t kClearance = 0x124;     // f32
constexpr uint32_t kPathChanged = 0x132;   // u16
constexpr uint32_t kRefireFactor = 0x1B8;  // f32
constexpr uint32_t kReach = 0x1BC;         // f32
constexpr uint32_t kFollowRadius = 0x1C0;  // f32 arrival radius for vehicle targets
constexpr uint32_t kCruiseSpeed = 0x1C4;   // f32
constexpr uint32_t kRetreatHp = 0x1C8;
constexpr uint32_t kSpecialChance = 0x1CC;  // f32
}  // namespace av

// Goal record.
namespace goal {
constexpr uint32_t kX = 0x0D0;  // f32 x, y
constexpr uint32_t kY = 0x0D4;
constexpr uint32_t kBurstEnd = 0x0D8;
constexpr uint32_t kNextBurst = 0x0DC;
constexpr uint32_t kParam = 0x0E0;       // f32
constexpr uint32_t kE4 = 0x0E4;          // u16
constexpr uint32_t kLastWeapon = 0x0E6;  // u8
constexpr uint32_t kShots = 0x0E7;       // u8
constexpr uint32_t kValid = 0x0E8;       // u8
constexpr uint32_t kKind = 0x0E9;        // u8
constexpr uint32_t kObject = 0x0EC;
}  // namespace goal

// The steering record that the per-frame driving builds on its stack.
namespace steer {
constexpr uint32_t kDistance = 0x0;    // f32
constexpr uint32_t kSpeed = 0x4;       // f32
constexpr uint32_t kHeading = 0x8;     // u16 wanted hull heading
constexpr uint32_t kAimHeading = 0xA;  // u16
constexpr uint32_t kHasGoal = 0xC;
constexpr uint32_t kFaceGoal = 0x10;
constexpr uint32_t kSize = 20;
}  // namespace steer

// The spin states' field.
namespace spin {
constexpr uint32_t kAmount = 0x178;  // u16
}  // namespace spin

// Steering and stuck-detection state.
namespace nav {
constexpr uint32_t kSteer128 = 0x128;  // f32
constexpr uint32_t kSteer12C = 0x12C;  // f32
constexpr uint32_t kSteer130 = 0x130;  // u16
constexpr uint32_t kStuck = 0x134;     // the stuck record
constexpr uint32_t kBackOffEnd = 0x14C;
}  // namespace nav

// The forward probe (the same record the stuck reset clears).
namespace probe {
constexpr uint32_t kRecord = 0x134;
constexpr uint32_t kEntity = 0x00;  // u16
constexpr uint32_t kRefresh = 0x04;
constexpr uint32_t kDirection = 0x08;  // u16
constexpr uint32_t kLength = 0x0C;     // f32
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;
}  // namespace probe
constexpr uint16_t kNoProbe = 0xFFFF;

// The timed state at +0x158.
namespace timer {
constexpr uint32_t kState = 0x158;
constexpr uint32_t kDeadline = 0x15C;
constexpr uint32_t kIdle = 1;
constexpr uint32_t kWaiting = 2;
constexpr uint32_t kHolding = 3;
}  // namespace timer

// Tank and type fields of the AI parameters.
constexpr uint32_t kTankRefireFactor = 0x1DC;    // f32
constexpr uint32_t kTypeReachBase = 0xC0;        // u16
constexpr uint32_t kTypeRetreatFraction = 0xC4;  // f32

// Command fields of the tank record.
namespace tank_cmd {
constexpr uint32_t kTeamBit = 0x14;
constexpr uint32_t kState = 0x18;
constexpr uint32_t kEntries = 0x1C;  // {s32 AI state, s32 scoring routine, u16 vehicles}
constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kCount = 0x4C;   // u16
constexpr uint32_t kPoints = 0x50;  // 6 x f32
constexpr uint32_t kTarget = 0x68;
constexpr uint32_t kCountCopy = 0x6C;  // u16
constexpr uint32_t kToggle = 0x6E;     // u8
}  // namespace tank_cmd

// The drive-out state's fields.
namespace exit_state {
constexpr uint32_t kMode = 0x170;
constexpr uint32_t kEnd = 0x174;
constexpr uint32_t kLimit = 0x178;  // f32
constexpr uint32_t kX = 0x17C;
constexpr uint32_t kY = 0x180;
constexpr uint32_t kStep = 0x184;  // 2 x f32
constexpr uint32_t kAfter = 0x18C;
}  // namespace exit_state

// The detour state's fields.
namespace detour {
constexpr uint32_t kActive = 0x170;
constexpr uint32_t kReturnState = 0x174;
constexpr uint32_t kRadius = 0x178;  // f32
constexpr uint32_t kX = 0x17C;
constexpr uint32_t kY = 0x180;
}  // namespace detour

// Move-target kinds (+0xC5).
constexpr uint8_t kTargetNone = 0;
constexpr uint8_t kTargetVehicle = 1;
constexpr uint8_t kTargetPoint = 2;
constexpr uint8_t kTargetObject = 3;

namespace status {
constexpr uint8_t kArrived = 0x01;
constexpr uint8_t kLineClear = 0x02;
constexpr uint8_t kNoPath = 0x04;
constexpr uint8_t kInnerRadius = 0x08;
}  // namespace status

// Flag 0x80 (a cloaked vehicle) keeps a vehicle out of the others' enemy masks.
constexpr uint32_t kExcludedFromEnemies = vflag::kCloaked;

// Vehicle type fields of the planner: half-extents and the two radii written at match start.
namespace atype {
constexpr uint32_t kHalfExtents = 0x14;  // 4 x s16
constexpr uint32_t kOuterRadius = 0xB8;  // u16
constexpr uint32_t kInnerRadius = 0xBA;  // u16
constexpr uint32_t kTypes = 15;
}  // namespace atype

constexpr uint32_t kTankTeam = 0x10;  // the tank record's team record

// Arc record.
namespace arc {
constexpr uint32_t kStart = 0x0;  // s16
constexpr uint32_t kSpan = 0x4;   // f32
constexpr uint32_t kScale = 0x8;
constexpr uint32_t kOffset = 0xC;
}  // namespace arc

// ---- Segment queries of the AI ------------------------------------------------------------------------
constexpr uint32_t kObstacleKinds = 0x87007;  // what the planner walks around
constexpr uint32_t kSightKinds = 0x24100B;    // what blocks the line of sight between two vehicles
constexpr uint32_t kHitRecordSize = 36;
namespace hit {
constexpr uint32_t kObject = 0x00;
constexpr uint32_t kEntity = 0x04;  // u16
constexpr uint32_t kX = 0x08;
constexpr uint32_t kY = 0x0C;
constexpr uint32_t kSide = 0x20;  // u16
}  // namespace hit
constexpr uint16_t kSideNotWalkable = 7;

// The team record of a vehicle's tank, 0 for a vehicle without tank record: it belongs to no team.
inline uint32_t vehicle_team(const uint8_t* rdram, uint32_t v) {
    return team_of(rdram, kiln::read32(rdram, v + veh::kTank));
}

}  // namespace game::ai
