// Class 34, mines: laid by the vehicles' weapons, the level's placements, the barrage and the lobbed
// projectile. A mine arms itself 45 frames after it is laid. A plain mine, triggered by a touch or a
// blast, deals a blast of 20 nine frames later; a jumping mine is launched upward and at the top of
// its flight fires 17 shots in a turning pattern. A radial broadcast removes an armed mine without an
// explosion. When the spatial cells run out of entities, the first mine holding one gives it up.
// Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/hidden_gun.hpp"
#include "world/shared_effects.hpp"
#include "world/world_records.hpp"

namespace game {

namespace mine {
constexpr uint32_t kClass = 34;
constexpr uint32_t kSpawnSize = 56;
// Record.
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kArea = 0x18;     // byte
constexpr uint32_t kHeading = 0x1A;  // u16
constexpr uint32_t kMode = 0x1C;
constexpr uint32_t kState = 0x20;
constexpr uint32_t kSpeed = 0x24;  // f32
constexpr uint32_t kStamp = 0x28;
constexpr uint32_t kOwner = 0x2C;
constexpr uint32_t kEntity = 0x30;  // u16, 0xFFFF = none
constexpr uint32_t kShots = 0x32;   // byte
constexpr uint32_t kBlink = 0x34;
enum Mode : uint32_t { kPlain = 0, kJumping = 1 };
enum State : uint32_t { kLaid = 0, kArmed = 1, kTriggered = 2, kRising = 3, kSpraying = 4, kRemoved = 5 };
constexpr int32_t kArmingFrames = 45;
constexpr int32_t kBlastDelay = 9;
constexpr uint8_t kShotCount = 17;
constexpr uint16_t kShotTurn = 11565;
constexpr uint32_t kNoOwner = 127;
// Game image data.
constexpr uint32_t kHalfSizes = 0x80125AA0;   // u16 per mode
constexpr uint32_t kModelIndex = 0x80125AA4;  // u32 per mode
constexpr uint32_t kMatrixTemplate = 0x80076FC0;
constexpr uint32_t kTrailDrop = 0x80076FB8;     // f32: the trail's height below the mine
constexpr uint32_t kRiseAccel = 0x80076FBC;     // f32
constexpr uint32_t kTouchVehicle = 0x80077010;  // K1, K2, K3 of a vehicle's touch
constexpr uint32_t kTouchTeamVehicle = 0x8007701C;
constexpr uint32_t kTouchBlast = 0x80077034;
constexpr uint32_t kTrailEffect = 0x80115CD4;
constexpr uint32_t kBurstEffect = 0x80115868;
constexpr uint32_t kBlastMask = 0x00E49D0A;
// Answer to a touching vehicle.
constexpr uint32_t kAnswerCode = 13;
constexpr uint32_t kAnswerDamage = 20;
}  // namespace mine

// a0 position, a1 area byte, a2 mode, a3 owner (127 = none).
void class34_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 area byte, a2 owner: a jumping mine that starts spraying at once.
void class34_spawn_burst(uint8_t* rdram, RegisterContext* ctx);
void class34_update(uint8_t* rdram, RegisterContext* ctx);
void class34_event(uint8_t* rdram, RegisterContext* ctx);
// a0 mine, a1 sender, a2 hit record, a3 answer record.
void class34_touch(uint8_t* rdram, RegisterContext* ctx);
void class34_draw(uint8_t* rdram, RegisterContext* ctx);
// v0 1 when a mine gave up its cell entity.
void class34_reclaim_cell(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
