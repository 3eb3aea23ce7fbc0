// Object class 28, the team vehicles: level objects owned by a tank's team that drive straight ahead,
// brake and wait when their way is blocked, show on the radar in their owner's colour, and are
// destroyed by shots, blasts, damage events and deadly contacts. When an owner's last vehicle is gone
// the owner's team is marked as having lost them; at the end of the match every unmarked owner scores
// for each vehicle still alive. Created by the placement loader in the game types and the sequences
// that have them. Main thread only, as the object passes are.
//
// Guards the console did not have: owner 127 (no tank) is drawn black, posts no message, scores
// nothing, is compared with no team and counts in none of the five owner counts; a missing answer
// address is never written; a vehicle without a collision box (index 0xFFFF) reads no entity: it is
// not drawn and its probes and blast reach use no extents.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "world/world_records.hpp"

namespace game {

namespace class28 {
constexpr uint32_t kClass = 28;
constexpr uint32_t kEntity = 0x0A;  // u16
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kHeading = 0x18;         // u16
constexpr uint32_t kArea = 0x1A;            // byte
constexpr uint32_t kOwner = 0x1B;           // byte, 127 none
constexpr uint32_t kHitPoints = 0x1C;       // s16
constexpr uint32_t kStartHitPoints = 0x1E;  // s16
constexpr uint32_t kBody = 0x20;
constexpr uint32_t kDebris = 0x24;
constexpr uint32_t kBodyDamaged = 0x28;
constexpr uint32_t kPart = 0x2C;
constexpr uint32_t kPartDamaged = 0x30;
constexpr uint32_t kUnlit = 0x34;
constexpr uint32_t kSpeed = 0x38;       // f32
constexpr uint32_t kTopSpeed = 0x3C;    // f32
constexpr uint32_t kStopped = 0x40;     // s32 frame; in the sequences bits 0-5 the colour code
constexpr uint32_t kColourCode = 0x42;  // u16

constexpr uint8_t kNoOwner = 127;
constexpr uint32_t kOwners = 5;
constexpr uint32_t kOwnerCounts = 0x803AD950;  // 5 bytes
constexpr int32_t kRetryFrames = 91;
constexpr uint32_t kTeamLost = 2;
constexpr uint32_t kDestroyPoints = 1000;
constexpr uint32_t kSurvivorPoints = 2500;

// Constants of the game image.
constexpr uint32_t kStartSpeed = 0x8007721C;
constexpr uint32_t kAcceleration = 0x80077220;
constexpr uint32_t kLookAhead = 0x80077224;
constexpr uint32_t kBrake = 0x80077228;
constexpr uint32_t kScroll = 0x80077270;
constexpr uint32_t kAnswerTemplate = 0x80077200;  // 28 bytes
constexpr uint32_t kMatrixTemplate = 0x8007722C;  // 68 bytes
constexpr uint32_t kBlastEffect = 0x80115BC8;
}  // namespace class28

// Clears the five owner counts.
void class28_init(uint8_t* rdram, RegisterContext* ctx);
// a0 placement, a1 level record, a2 position, a3 heading, sp+0x10 area byte, sp+0x14 area entry index.
void class28_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 result word.
void class28_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 look-ahead distance (f32 bits); v0 1 clear, 0 blocked.
void class28_probe(uint8_t* rdram, RegisterContext* ctx);
// a0 record: event 0 to what it touches.
void class28_contacts(uint8_t* rdram, RegisterContext* ctx);
void class28_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 code, a3 data, sp+0x10 answer.
void class28_event(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 amount, a2 attacker's tank record or 0.
void class28_damage(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 shot data, a3 answer.
void class28_shot_hit(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 hit record, a3 answer.
void class28_blast_hit(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 damage data.
void class28_damage_event(uint8_t* rdram, RegisterContext* ctx);
// Scores the surviving vehicles of every owner whose team did not lose them.
void class28_match_bonus(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
