// The impact protocol of the weapons: a shot that meets an object fills an impact record (point,
// heading, damage, the shooter's tank record, tag) and a reply from the game's template, and sends
// the object event 0; the object's class answers with a reply code (and a heading for a deflection).
// A class without an event routine leaves the template's code. Internal to the weapons' files.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "system/calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game::impact {

constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kReplySize = 28;
constexpr uint32_t kPoint = 0x00;
constexpr uint32_t kHeading = 0x0C;  // u16
constexpr uint32_t kDamage = 0x10;
constexpr uint32_t kTank = 0x14;
constexpr uint32_t kTag = 0x18;
constexpr uint32_t kLast = 0x20;
constexpr uint32_t kReplyCode = 0x00;
constexpr uint32_t kReplyHeading = 0x04;  // u16, the upper half of the word
constexpr uint32_t kSweepMask = 0x0064940B;

enum Reply : uint32_t { kStop = 1, kPass = 2, kVanish = 3, kStopToo = 4, kDeflect = 5 };

struct Hit {
    uint32_t heading, damage, tank, tag;
};

// Fills the record and the reply, sends event 0 from `sender` to `target`, and gives the reply code.
inline uint32_t send(uint8_t* rdram, RegisterContext* ctx, uint32_t target, uint32_t sender, uint32_t point,
                     const Hit& hit, uint32_t reply_template, uint32_t record, uint32_t reply) {
    copy_words(rdram, reply_template, reply, kReplySize);
    copy_words(rdram, point, record + kPoint, 12);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(hit.heading));
    kiln::write32(rdram, record + kDamage, hit.damage);
    kiln::write32(rdram, record + kTank, hit.tank);
    kiln::write32(rdram, record + kTag, hit.tag);
    kiln::write32(rdram, record + kLast, 0);
    object_send_event(rdram, ctx, target, sender, 0, record, reply);
    return kiln::read32(rdram, reply + kReplyCode);
}

// The segment sweep of the weapons, heights compared.
inline uint32_t sweep(uint8_t* rdram, RegisterContext* ctx, uint32_t p, uint32_t q, uint32_t mask, uint32_t area,
                      uint32_t ignore, uint32_t contact) {
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    return call_at_u32(rdram, ctx, kCellSegmentQuery, {p, q, mask, area, 0, ignore, contact}) & 0xFFFF;
}

inline bool inside_area(uint8_t* rdram, RegisterContext* ctx, float x, float y, uint32_t area) {
    ctx->f12.fl = x;
    ctx->f14.fl = y;
    return call_at_u32(rdram, ctx, kAreaContainsPoint, {0, 0, area}) != 0;
}

}  // namespace game::impact
