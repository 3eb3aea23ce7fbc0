// The interpreters of the script types that act on the level's things in a scripted sequence: a
// computer-driven vehicle (types 10-24, created when the script names its type), a pop-up gun (30 and
// 31), a train moved along its track (32), a class-28 or class-31 object borrowed and put back (33,
// 34), a marker point (40) and a smoke source (41), with the effect command that vehicles, guns and
// markers share. Each runs the interpreter loop of the sequences once per frame for its slot. Main
// thread only.
//
// Guards the console did not have: a creator that returns 0, or a search that finds no object or no
// free marker, leaves the slot without a thing and the commands that need one are skipped; a vehicle
// script without a position command starts at the origin with heading 0; a gun that has no footprint
// frees none; a borrowing past the 16-entry saved-position table keeps no saved position (its restore
// does nothing) instead of writing over the operand registers, and the slot's entry index is written
// rather than merged into what an earlier script of the slot left there.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace scripted {
// Vehicle record.
constexpr uint32_t kVehiclePosition = 0x08;
constexpr uint32_t kVehiclePrevious = 0x14;
constexpr uint32_t kVehicleHeading = 0x20;
constexpr uint32_t kVehiclePrevHeading = 0x22;
constexpr uint32_t kVehicleSecond = 0x24;
constexpr uint32_t kVehicleCreationByte = 0x94;
constexpr uint32_t kVehicleKind = 0x98;
constexpr uint32_t kVehicleTank = 0x1D0;
constexpr uint32_t kVehicleValue38 = 0x1D8;
constexpr uint32_t kVehicleState = 0x1E0;
constexpr uint32_t kVehicleCompanionValue = 0x1F4;
constexpr uint32_t kVehicleAmmo = 0x1F8;  // u16 per weapon from 1
constexpr uint32_t kVehicleSecondary = 0x220;
constexpr uint32_t kVehicleCleared = 0x224;  // two words
constexpr uint32_t kVehicleFlags = 0x4A4;    // u16
constexpr uint32_t kTankVehicleFactor = 0x1CC;
constexpr uint32_t kVehicleFactor = 0x8007448C;  // f32 of the game image
constexpr uint16_t kFirePrimary = 0x8000;        // slot flags
constexpr uint16_t kFireSecondary = 0x4000;
constexpr uint32_t kSpawnRecordSize = 44;
constexpr uint32_t kScriptTank = 1;
constexpr uint16_t kFullAmmo = 10000;
// Gun record.
constexpr uint32_t kGunShotByte = 0x0B;
constexpr uint32_t kGunPosition = 0x0C;
constexpr uint32_t kGunHeading = 0x18;
constexpr uint32_t kGunFootprintAngle = 0x1A;
constexpr uint32_t kGunOwnerByte = 0x1C;
constexpr uint32_t kGunFiring = 0x1D;
constexpr uint32_t kGunState = 0x1F;
constexpr uint32_t kGunKind = 0x20;
constexpr uint32_t kGunRaised = 0x21;
constexpr uint32_t kGunFootprint = 0x28;
constexpr uint32_t kGunLowered = 0x34;
constexpr uint32_t kGunKinds = 0x80123BD8;  // 96-byte records
constexpr uint32_t kGunKindSize = 96;
enum GunState : uint8_t { kDown = 1, kUp = 2, kLowering = 3, kRaising = 4 };
// Nearest-object searches: the starting best distance of each type, game image floats.
constexpr uint32_t kTrainSearchBest = 0x800749A8;
constexpr uint32_t kClass28SearchBest = 0x80074A70;
constexpr uint32_t kClass31SearchBest = 0x80074B38;
constexpr uint32_t kSmokeDefault = 0x80074764;
}  // namespace scripted

// Each takes a0 = the script slot.
void script_run_vehicle(uint8_t* rdram, RegisterContext* ctx);
void script_run_popup_gun(uint8_t* rdram, RegisterContext* ctx);
void script_run_marker(uint8_t* rdram, RegisterContext* ctx);
void script_run_class59(uint8_t* rdram, RegisterContext* ctx);
void script_run_train(uint8_t* rdram, RegisterContext* ctx);
void script_run_class28(uint8_t* rdram, RegisterContext* ctx);
void script_run_class31(uint8_t* rdram, RegisterContext* ctx);

// The effect command (opcode 16): effect k at the three floats at `position`.
void script_effect(uint8_t* rdram, RegisterContext* ctx, uint32_t position, uint8_t k);

}  // namespace game
