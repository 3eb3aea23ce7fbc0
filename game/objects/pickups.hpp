// Object class 8, the pickup items: a turning model that a vehicle collects by driving into it, that
// comes back after a random time in most game types, and that can be kept from one team. A random item
// (type 20 at creation) draws its type from the weight table each time it comes back; type 5 is
// rationed, each draw of it taking one off its weight and the total. Main thread only. Creation
// answers -1 when nothing was made: the match has no items, the pool is full, the type is above 20,
// or a random type is asked for while the weights add up to 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace pickup {
constexpr uint32_t kClass = 8;
constexpr uint32_t kSize = 56;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kY = 0x10;
constexpr uint32_t kZ = 0x14;
constexpr uint32_t kTurn = 0x18;  // u16
constexpr uint32_t kArea = 0x1A;  // u8
constexpr uint32_t kType = 0x1C;
constexpr uint32_t kEntity = 0x20;  // u16
constexpr uint32_t kTaken = 0x22;   // u8
constexpr uint32_t kReturnFrame = 0x24;
constexpr uint32_t kEndFrame = 0x28;
constexpr uint32_t kExcludedTeam = 0x2C;
constexpr uint32_t kViewMask = 0x30;    // u8, 0xFF until the first draw
constexpr uint32_t kRandomType = 0x31;  // u8
constexpr uint32_t kComesBack = 0x34;
constexpr uint32_t kRandomRequest = 20;
constexpr uint32_t kKind = 0x10;
constexpr uint32_t kTurnStep = 0x600;
constexpr uint32_t kReplyCollected = 6;
constexpr uint32_t kReplyPass = 2;
// Game data and image constants.
constexpr uint32_t kAllowedInType6 = 0x80123AB0;  // 20 x u8
constexpr uint32_t kModels = 0x80123B1C;          // 20 x u32 model numbers
constexpr uint32_t kItemsSetting = 0x80117EC4;
constexpr uint32_t kDrawTemplate = 0x80075210;
constexpr uint32_t kBottom = 0x80075254;
constexpr uint32_t kTop = 0x80075258;
constexpr uint32_t kBackBottom = 0x8007525C;
constexpr uint32_t kBackTop = 0x80075260;
}  // namespace pickup

// a0 position, a1 area, a2 type (20 random), a3 life in frames, sp+0x10 excluded team record, sp+0x14
// comes-back flag; v0 0, or -1 when nothing was created.
void class8_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 result word.
void class8_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 sender, a2 code (0 only), a3 impact record, sp+0x10 impact reply.
void class8_event(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void class8_draw(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
