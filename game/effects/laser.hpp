// The laser, an instant weapon: `weapon_fire` traces a beam from a start point along a direction,
// tells what it meets and acts on the answer: it stops there (an impact effect, and two delayed split
// shots at high energy), passes through and goes on, or is deflected into a new beam traced from the
// point of contact. Every traced beam leaves a beam trace (class 50), drawn for eight frames while it
// shrinks and fades; a split shot (class 39) waits three to five frames and fires a beam of its own.
// Main thread only. Without energy or a free pool record nothing is traced.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace laser {
constexpr uint32_t kTraceClass = 50;
constexpr uint32_t kTraceSize = 48;
constexpr uint32_t kHead = 0x0C;
constexpr uint32_t kBack = 0x18;
constexpr uint32_t kLength = 0x24;
constexpr uint32_t kOwner = 0x28;
constexpr uint32_t kArea = 0x29;
constexpr uint32_t kTimer = 0x2C;
constexpr int32_t kTraceFrames = 8;
constexpr uint32_t kSplitClass = 39;
constexpr uint32_t kSplitSize = 56;
constexpr uint32_t kSplitStart = 0x0C;
constexpr uint32_t kSplitArea = 0x18;
constexpr uint32_t kSplitHeading = 0x1A;
constexpr uint32_t kSplitOwner = 0x1C;
constexpr uint32_t kSplitEffect = 0x20;
constexpr uint32_t kSplitDamage = 0x24;
constexpr uint32_t kSplitIgnore = 0x28;
constexpr uint32_t kSplitTag = 0x2C;
constexpr uint32_t kSplitEnergy = 0x30;
constexpr uint32_t kSplitFrame = 0x34;
constexpr int32_t kSplitEnergyLeast = 17;
constexpr uint32_t kNoOwner = 127;
// A target answering a reply that repeats the query this many times in a row stops the beam.
constexpr uint32_t kRepeatLimit = 16;
constexpr uint32_t kShrink = 0x80075620;  // double
constexpr uint32_t kWidth = 0x80075628;
constexpr uint32_t kReplyTemplate = 0x8007562C;
constexpr uint32_t kRange = 0x80075648;
constexpr uint32_t kLevelBeamAbove = 0x8007564C;
constexpr uint32_t kLevelBeamHeight = 0x80075650;
constexpr uint32_t kPassEnd = 0x80075654;
constexpr uint32_t kSplitRise = 0x80075658;
constexpr uint32_t kSplitRiseOffset = 0x8007565C;
constexpr uint32_t kBeamModel = 35;
}  // namespace laser

// a0 start (read and moved in place), a1 area, a2 direction, a3 heading; sp+0x10 owner (127 none),
// sp+0x14 impact effect, sp+0x18 damage, sp+0x1C object to ignore, sp+0x20 tag, sp+0x24 energy.
// v0 -1 when nothing was traced, 0 otherwise.
void weapon_fire(uint8_t* rdram, RegisterContext* ctx);
void class50_update(uint8_t* rdram, RegisterContext* ctx);
void class50_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 start, a1 area, a2 heading, a3 owner; sp+0x10 effect, sp+0x14 damage, sp+0x18 ignore, sp+0x1C tag,
// sp+0x20 energy, sp+0x24 delay; v0 the firing frame, 0 when the pool is full.
void class39_spawn(uint8_t* rdram, RegisterContext* ctx);
void class39_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
