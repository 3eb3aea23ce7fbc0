// Class 12, the destructible structure: a level piece with a collision entity that takes damage from
// shots, blasts, contacts and scripted area effects, and collapses in stages (a flash, debris and
// dust, a morph to a damaged model, a second destruction, a morph to the wreck) until only the wreck
// remains as a piece. A structure that is the body of a team base reports its damage to the base's
// owner, shows a mark of the owner's colour and keeps its record as the base's wreck. Main thread only.
//
// A placement whose area has no piece left, or whose cell table is full, gives a structure without a
// piece or entity: the routines then skip what they would have changed there.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace structure {
constexpr uint32_t kClass = 12;
constexpr uint32_t kRecordSize = 68;
constexpr uint32_t kFlags = 0x0A;  // bit 0 burning, bit 1 small box, bit 2 large box
constexpr uint32_t kFlashParts = 0x0B;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kHeading = 0x18;
constexpr uint32_t kArea = 0x1A;
constexpr uint32_t kHitPoints = 0x1B;  // s8
constexpr uint32_t kModelA = 0x1C;
constexpr uint32_t kModelB = 0x20;
constexpr uint32_t kModelC = 0x24;
constexpr uint32_t kModelD = 0x28;
constexpr uint32_t kModelE = 0x2C;
constexpr uint32_t kDebris1 = 0x30;
constexpr uint32_t kDebris2 = 0x34;
constexpr uint32_t kPiece = 0x38;
constexpr uint32_t kBlend = 0x3C;
constexpr uint32_t kState = 0x3D;
constexpr uint32_t kDamagedTop = 0x3E;
constexpr uint32_t kWreckTop = 0x3F;
constexpr uint32_t kEntity = 0x40;  // u16
constexpr uint32_t kBase = 0x42;    // s16 pool index of the team base, -1 none
constexpr uint8_t kFlagBurning = 0x01;
constexpr uint8_t kFlagSmall = 0x02;
constexpr uint8_t kFlagLarge = 0x04;
constexpr int8_t kStartHitPoints = 15;
enum State : uint8_t {
    kIntact = 0,
    kFlash1 = 1,
    kFlash2 = 2,
    kFirstBlow = 3,
    kFirstMorph = 4,
    kDamaged = 5,
    kSecondMorph = 6,
    kKeptWreck = 7,
};
}  // namespace structure

// a0 placement, a1 LoadScratch, a2 position, a3 heading, sp+0x10 area, sp+0x14 bank; v0 record or 0.
void class12_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 model record; v0 the subparts that flash, moved to the front (the model is changed in place).
void model_subparts_partition(uint8_t* rdram, RegisterContext* ctx);
void class12_notify_contacts(uint8_t* rdram, RegisterContext* ctx);
void class12_update(uint8_t* rdram, RegisterContext* ctx);
void class12_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 record: message 9 to the owner of its base (no caller in the game).
void class12_owner_alert(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 block, a3 answer address.
void class12_contact(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 area-effect block.
void class12_area_event(uint8_t* rdram, RegisterContext* ctx);
void class12_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
