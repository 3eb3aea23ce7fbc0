// Object class 38, the ricochet bullet: a fast shot in the ground plane at a fixed height that wobbles
// a little each frame, bounces off walls and off objects that deflect it, stops in objects that absorb
// it and passes through the others, drawn as a glowing head and a fading trail through its last eight
// positions. Each bullet holds a second pool record, off every list, for that history and gives it
// back whenever it ends. Main thread only; without two free records nothing is fired.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "level_objects/seeker.hpp"

namespace game {

namespace bullet {
constexpr uint32_t kClass = 38;
constexpr uint32_t kSize = 64;
constexpr uint32_t kX = 0x0C;
constexpr uint32_t kVelocity = 0x18;
constexpr uint32_t kSpeed = 0x24;
constexpr uint32_t kHistory = 0x28;
constexpr uint32_t kBorn = 0x2C;
constexpr uint32_t kHeading = 0x30;  // u16
constexpr uint32_t kCount = 0x32;
constexpr uint32_t kNext = 0x33;
constexpr uint32_t kDamage = 0x34;
constexpr uint32_t kTag = 0x35;
constexpr uint32_t kArea = 0x36;
constexpr uint32_t kIgnore = 0x38;
constexpr uint32_t kTank = 0x3C;
constexpr uint32_t kEntries = 8;
constexpr int32_t kLifetime = 240;
constexpr uint16_t kStartedInside = 7;
constexpr uint32_t kReplyTemplate = 0x800753E0;
constexpr uint32_t kWobble = 0x800753FC;
constexpr uint32_t kWobbleDivisor = 0x80075400;
constexpr uint32_t kHighSweep = 0x80075404;
constexpr uint32_t kSweepHeight = 0x80075408;
constexpr uint32_t kLeaveDivisor = 0x8007540C;
constexpr uint32_t kStopScale = 0x80075410;
constexpr uint32_t kStopFraction = 0x80075414;
constexpr uint32_t kSegmentTemplate = 0x80075418;
constexpr uint32_t kLengthFactors = 0x8007545C;  // six floats
constexpr uint32_t kNewestWidth = 0x80075474;
constexpr uint32_t kHeadSize = 0x80075478;
constexpr uint32_t kNarrowing = 0x80075480;  // double
constexpr uint32_t kStopEffect = 0x801157F8;
constexpr uint32_t kSegmentModelWord = 0x803A5440;
constexpr uint32_t kSoundBounce = 0x19;
constexpr uint32_t kSoundStop = 0x39;
}  // namespace bullet

// a0 position, a1 area, a2 velocity (3 f32), a3 heading; sp+0x10 damage, sp+0x14 tag, sp+0x18 object
// to ignore, sp+0x1C the owner's tank record.
void class38_spawn(uint8_t* rdram, RegisterContext* ctx);
void class38_update(uint8_t* rdram, RegisterContext* ctx);
void class38_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 point P0, a1 point P1 (2 f32 each), a2 height, a3 width (float bits), sp+0x10 area.
void class38_trail_segment(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
