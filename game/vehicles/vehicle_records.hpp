// The vehicle records in RDRAM and their field offsets, written once for the vehicle code (object class
// 4) and the code that reads vehicles later: the vehicle table of 24 records, the vehicle type table of
// the game's data, the creation request, the vehicle fields of the tank and team records, the globals
// and the addresses of the neighbouring routines the vehicle code calls. Views are thin: an N64 address
// and named accessors; nothing here checks a record's contents.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "sound/helpers.hpp"
#include "state/match_state.hpp"
#include "state/vehicle_types.hpp"
#include "timing/frame_timing.hpp"
#include "views/views.hpp"
#include "world/world_records.hpp"

namespace game {

// ---- Vehicle table -----------------------------------------------------------------------------
constexpr uint32_t kVehicleInUse = 0x801AD120;  // u16 records in use
constexpr uint32_t kVehicleTable = 0x801AD128;
constexpr uint32_t kVehicleSize = 0x4CC;
constexpr uint32_t kVehicleRecords = 24;
constexpr uint32_t kVehicleTableBytes = kVehicleSize * kVehicleRecords;  // 0x7320

inline uint32_t vehicle_at(uint32_t index) { return kVehicleTable + kVehicleSize * index; }
inline uint32_t vehicle_type_at(uint32_t type) { return level_models::kRecords + kVehicleTypeSize * type; }

// ---- Globals -----------------------------------------------------------------------------------
constexpr uint32_t kCheatAllWeapons = 0x80125AB1;      // u8, written by the host
constexpr uint32_t kRadarFlags = 0x8011F218;           // u16 per player 0 and 1
constexpr uint32_t kSelfHitFlag = 0x80114694;          // u16
constexpr uint32_t kFireTick = 0x802195D4;             // s32
constexpr uint32_t kControlSchemes = 0x80117F14;       // s32 per player
constexpr uint32_t kSchemeTwoGain = 0x80114690;        // f32
constexpr uint32_t kRefireBytes = 0x801146D4;          // u8 per weapon
constexpr uint32_t kInfiniteAmmoSetting = 0x80117ECC;  // s32
constexpr uint32_t kObjClassEvents = 0x80224B5C;       // event routine of class c at + 12c
constexpr int32_t kTouchOnlyMode = 10;

// Frames from a stamp to now, wrapping as the console's subtraction does.
inline int32_t frames_since(int32_t now, int32_t stamp) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(stamp));
}

// ---- Vehicle record ----------------------------------------------------------------------------
namespace veh {
constexpr uint32_t kObject = 0x000;
constexpr uint32_t kNext = 0x004;
constexpr uint32_t kX = 0x008;
constexpr uint32_t kY = 0x00C;
constexpr uint32_t kZ = 0x010;
constexpr uint32_t kPrevX = 0x014;
constexpr uint32_t kPrevY = 0x018;
constexpr uint32_t kPrevZ = 0x01C;
constexpr uint32_t kHeading = 0x020;  // u16
constexpr uint32_t kPrevHeading = 0x022;
constexpr uint32_t kTurret = 0x024;
constexpr uint32_t kSwivel = 0x026;
constexpr uint32_t kMover = 0x028;
constexpr uint32_t kSpeed = 0x030;     // f32, mover +0x8
constexpr uint32_t kTopSpeed = 0x034;  // f32, mover +0xC
constexpr uint32_t kSpeedScale = 0x040;
constexpr uint32_t kSpeedFactor = 0x060;  // f32
constexpr uint32_t kCornerLift = 0x07C;   // 4 x f32
constexpr uint32_t kContactBits = 0x08C;  // u16
constexpr uint32_t kRail = 0x090;
constexpr uint32_t kArea = 0x094;  // u8
constexpr uint32_t kTankIndex = 0x095;
constexpr uint32_t kTrailIndex = 0x096;
constexpr uint32_t kTrailCount = 0x097;
constexpr uint32_t kType = 0x098;
constexpr uint32_t kKind = 0x09C;
constexpr uint32_t kCarried = 0x0A0;
constexpr uint32_t kSlotBit = 0x0A4;
constexpr uint32_t kLookX = 0x150;
constexpr uint32_t kLookY = 0x154;
constexpr uint32_t kAiState = 0x168;
constexpr uint32_t kAiStatus = 0x16C;  // u8
constexpr uint32_t kTank = 0x1D0;
constexpr uint32_t kMaxHp = 0x1D4;
constexpr uint32_t kHp = 0x1D8;
constexpr uint32_t kShield = 0x1DC;
constexpr uint32_t kFlags = 0x1E0;
constexpr uint32_t kSpring1 = 0x1E4;  // displacement, rate
constexpr uint32_t kSpring1Rate = 0x1E8;
constexpr uint32_t kSpring2 = 0x1EC;
constexpr uint32_t kSpring2Rate = 0x1F0;
constexpr uint32_t kEntity = 0x1F4;  // u16
constexpr uint32_t kAmmo = 0x1F6;    // u16 per weapon 0..17
constexpr uint32_t kPrimary = 0x21C;
constexpr uint32_t kSecondary = 0x220;
constexpr uint32_t kLastUse = 0x224;  // primary, secondary
constexpr uint32_t kLastSwitch = 0x22C;
constexpr uint32_t kSeqStart = 0x230;  // 2 x s32
constexpr uint32_t kSeqStep = 0x238;   // 2 x address
constexpr uint32_t kBoostEnd = 0x240;
constexpr uint32_t kBoostStamp = 0x244;
constexpr uint32_t kTeleportStart = 0x248;
constexpr uint32_t kTeleportState = 0x24C;
constexpr uint32_t kReentryCount = 0x250;  // f32
constexpr uint32_t kReentryList = 0x254;
constexpr uint32_t kScrollLeft = 0x258;
constexpr uint32_t kScrollRight = 0x25C;
constexpr uint32_t kReveal = 0x260;  // -1 when not cloaked
constexpr uint32_t kCloakRunning = 0x264;
constexpr uint32_t kCloakEnd = 0x268;
constexpr uint32_t kRotorAngle = 0x26C;  // u16
constexpr uint32_t kRotorSpeed = 0x26E;
constexpr uint32_t kLean = 0x270;  // s16
constexpr uint32_t kTilt = 0x272;  // u16
constexpr uint32_t kProfileW = 0x274;
constexpr uint32_t kProfileH = 0x278;
constexpr uint32_t kTiltState = 0x27C;
constexpr uint32_t kSounds = 0x280;  // 3 handles
constexpr uint32_t kFlameStamp = 0x28C;
constexpr uint32_t kFlames = 0x290;  // 3 objects
constexpr uint32_t kTrail = 0x29C;   // 8 x 64 bytes
constexpr uint32_t kTrailStamp = 0x49C;
constexpr uint32_t kRequester = 0x4A0;
constexpr uint32_t kModeCode = 0x4A4;  // u16
constexpr uint32_t kAttachCount = 0x4A6;
constexpr uint32_t kAttach = 0x4A8;  // 2 x pool object
constexpr uint32_t kImageDir = 0x4B8;
constexpr uint32_t kImageDist = 0x4BC;
constexpr uint32_t kSize = 0x4C0;
constexpr uint32_t kHiddenLength = 0x4C4;
constexpr uint32_t kShadowStamp = 0x4C8;
}  // namespace veh

// Vehicle flags (+0x1E0).
namespace vflag {
constexpr uint32_t kInUse = 0x1;
constexpr uint32_t kPad = 0x2;
constexpr uint32_t kTwinToggle = 0x4;
constexpr uint32_t kSequence = 0x8;
constexpr uint32_t kWaiting = 0x10;
constexpr uint32_t kReentered = 0x20;
constexpr uint32_t kCounted = 0x40;
constexpr uint32_t kCloaked = 0x80;
constexpr uint32_t kRadar = 0x200;
constexpr uint32_t kFaceStart = 0x400;
constexpr uint32_t kContinuous = 0x800;
constexpr uint32_t kSecondImage = 0x1000;
constexpr uint32_t kFlatShadow = 0x8000;
}  // namespace vflag

// Control kinds (+0x9C).
constexpr int32_t kKindPlayer = 0;
constexpr int32_t kKindReleased = 4;

// ---- Vehicle type record -----------------------------------------------------------------------
namespace vtype {
constexpr uint32_t kExtents = 0x14;  // 6 x s16
constexpr uint32_t kLength = 0x18;
constexpr uint32_t kHalfWidth = 0x16;
constexpr uint32_t kWidthMin = 0x1A;
constexpr uint32_t kGunHeight = 0x1E;
constexpr uint32_t kGunAmmo = 0x20;
constexpr uint32_t kShotParamA = 0x24;
constexpr uint32_t kShotSpeed = 0x28;
constexpr uint32_t kShotParamB = 0x2C;
constexpr uint32_t kRefire = 0x30;
constexpr uint32_t kDamage = 0x34;
constexpr uint32_t kGunSound = 0x38;
constexpr uint32_t kMuzzle = 0x3C;
constexpr uint32_t kMuzzle2 = 0x48;
constexpr uint32_t kShadow = 0x54;
constexpr uint32_t kDebris = 0x58;
constexpr uint32_t kPartMarker = 0x60;
constexpr uint32_t kGlowA = 0x64;
constexpr uint32_t kGlowB = 0x68;
constexpr uint32_t kBaseHp = 0x70;  // u16
constexpr uint32_t kTurnRate = 0x72;
constexpr uint32_t kMoverParams = 0x74;
constexpr uint32_t kFlags = 0x90;
constexpr uint32_t kPivot = 0x94;
constexpr uint32_t kTrackFactor = 0xB0;
constexpr uint32_t kTrackHalf = 0xB4;
constexpr uint32_t kKillMessage = 0xCC;
constexpr uint32_t kMissingPart = 0x107;
constexpr uint32_t kFlagTurret = 0x01;
constexpr uint32_t kFlagTwin = 0x02;
constexpr uint32_t kFlagPivot = 0x04;
constexpr uint32_t kFlagRotor = 0x10;
constexpr uint32_t kFlagArmour = 0x20;
constexpr uint32_t kFlagAttachments = 0x80;
}  // namespace vtype

// ---- Creation request --------------------------------------------------------------------------
namespace spawn {
constexpr uint32_t kPosition = 0x00;
constexpr uint32_t kHeading = 0x0C;  // u16
constexpr uint32_t kArea = 0x0E;     // u8
constexpr uint32_t kTank = 0x0F;     // u8, 0x7F none
constexpr uint32_t kType = 0x10;
constexpr uint32_t kKind = 0x14;
constexpr uint32_t kAiState = 0x18;
constexpr uint32_t kFlags = 0x1C;
constexpr uint32_t kItems = 0x20;  // 2 x s32
constexpr uint32_t kRequester = 0x28;
constexpr uint32_t kSize = 0x2C;
}  // namespace spawn

// Room a routine keeps at the bottom of its stack frame for the stack arguments of its calls (up to
// twelve words from sp + 0x10), as the game's routines do; records built on the stack lie above it.
constexpr uint32_t kOutgoingArgs = 0x40;

// ---- Tank and team fields of the vehicle code ---------------------------------------------------
namespace vtank {
constexpr uint32_t kFlags = 0x00A;  // u8: 0x01 camera, 0x02 converts to kind 2, 0x08 charge, 0x10 small
constexpr uint32_t kIndex = 0x00B;
constexpr uint32_t kTeam = 0x010;
constexpr uint32_t kVariant = 0x070;
constexpr uint32_t kCamera = 0x078;
constexpr uint32_t kFollowed = 0x090;
constexpr uint32_t kInputEnabled = 0x110;  // u8
constexpr uint32_t kViewMode = 0x114;
constexpr uint32_t kPrimaryMask = 0x16C;
constexpr uint32_t kSecondaryMask = 0x170;
constexpr uint32_t kSwitchMask = 0x174;
constexpr uint32_t kLeaveRailMask = 0x180;
constexpr uint32_t kTurretDownMask = 0x184;
constexpr uint32_t kTurretUpMask = 0x188;
constexpr uint32_t kSideAMask = 0x19C;
constexpr uint32_t kSideBMask = 0x1A0;
constexpr uint32_t kHoldMask = 0x1AC;
constexpr uint32_t kHudEntry = 0x1B0;
constexpr uint32_t kLists = 0x1B8;   // 4 x vehicle record by control kind
constexpr uint32_t kCounts = 0x1C8;  // 4 x u8
constexpr uint32_t kDamageFactor = 0x1CC;
constexpr uint32_t kHpFactor = 0x1D0;
constexpr uint32_t kSpeedFactor = 0x1D4;
constexpr uint32_t kRefireFactor = 0x1DC;
constexpr uint32_t kColour = 0x1E4;  // 3 bytes
constexpr uint32_t kCycle = 0x1FE;   // u8 per weapon
constexpr uint32_t kKills = 0x210;
constexpr uint32_t kLosses = 0x212;
constexpr uint32_t kSelfDestruct = 0x218;
constexpr uint8_t kFlagCamera = 0x01;
constexpr uint8_t kFlagKindTwo = 0x02;
constexpr uint8_t kFlagCharge = 0x08;
constexpr uint8_t kFlagSmall = 0x10;
}  // namespace vtank
namespace vteam {
constexpr uint32_t kKills = 0x00;  // u16
constexpr uint32_t kLosses = 0x02;
}  // namespace vteam

inline uint32_t vehicle_tank_at(uint32_t index) { return tank_at(index); }

// ---- Constants of the game image ------------------------------------------------------------------
constexpr uint32_t kSmallSize = 0x800718F0;
constexpr uint32_t kNormalSize = 0x800718F4;
constexpr uint32_t kProfileStart = 0x800718F8;
constexpr uint32_t kAttachOffsetX = 0x800718FC;
constexpr uint32_t kAttachOffsetZ = 0x80071900;
constexpr uint32_t kAttachOffsetX2 = 0x80071904;
constexpr uint32_t kRailRefireDivisor = 0x80071AF4;
constexpr uint32_t kVehicleMatrixTemplate = 0x8007192C;

// ---- Neighbouring routines ------------------------------------------------------------------------
namespace vcall {
// System layer.
}  // namespace vcall

// A vehicle record as a view: the fields the vehicle code reads most.
struct Vehicle : kiln::RecordView {
    uint32_t flags() const { return u32(veh::kFlags); }
    bool has(uint32_t flag) const { return (flags() & flag) != 0; }
    void set_flags(uint32_t v) const { set_u32(veh::kFlags, v); }
    uint32_t tank() const { return u32(veh::kTank); }
    int32_t type() const { return static_cast<int32_t>(u32(veh::kType)); }
    uint32_t type_record() const { return vehicle_type_at(u32(veh::kType)); }
    int32_t kind() const { return static_cast<int32_t>(u32(veh::kKind)); }
    uint32_t object() const { return u32(veh::kObject); }
    uint8_t area() const { return u8(veh::kArea); }
    uint16_t heading() const { return u16(veh::kHeading); }
    int32_t s32(uint32_t off) const { return static_cast<int32_t>(u32(off)); }
    void set_s32(uint32_t off, int32_t v) const { set_u32(off, static_cast<uint32_t>(v)); }
};

// Takes a vehicle record out of its tank's list of that control kind (0-3) and counts one fewer; a
// record missing from the list unlinks nothing, since the walk stops at the list's end, yet is still
// counted off, as the game's routines do. No tank, or a kind outside the four lists, changes nothing.
inline void tank_list_unlink(uint8_t* rdram, uint32_t tank, uint32_t record, int32_t kind) {
    if (tank == 0 || kind < 0 || kind > 3) return;
    uint32_t link = tank + vtank::kLists + 4 * static_cast<uint32_t>(kind);
    while (kiln::read32(rdram, link) != 0 && kiln::read32(rdram, link) != record)
        link = kiln::read32(rdram, link) + veh::kNext;
    if (kiln::read32(rdram, link) == record) kiln::write32(rdram, link, kiln::read32(rdram, record + veh::kNext));
    const uint32_t count = tank + vtank::kCounts + static_cast<uint32_t>(kind);
    kiln::write8(rdram, count, static_cast<uint8_t>(kiln::read8(rdram, count) - 1));
}

}  // namespace game
