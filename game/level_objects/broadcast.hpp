// The radial event broadcast: how a large explosion reaches the objects around it. A start asks every
// object with an event routine whether it takes part (event 4), keeps those that do in a table sorted
// by squared distance from the centre, and the explosion effect that drives the broadcast then steps a
// growing radius that delivers event 5 to them in order of distance. One broadcast runs at a time; a
// start needs a higher priority than the running one. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace radial {
constexpr uint32_t kIndex = 0x803A8320;     // s32: next entry the distance delivery looks at
constexpr uint32_t kCentre = 0x803A8328;    // 2 x f32
constexpr uint32_t kPriority = 0x803A8330;  // byte, 0 = none running
constexpr uint32_t kParamA = 0x803A8334;
constexpr uint32_t kArea = 0x803A8338;   // byte
constexpr uint32_t kTable = 0x803A8340;  // kEntries x 12 bytes
constexpr uint32_t kCleared = 0x803AA740;
constexpr uint32_t kParamC = 0x803AA744;
constexpr uint32_t kCount = 0x803AA748;
constexpr uint32_t kParamB = 0x803AA74C;
constexpr uint32_t kEntries = 768;
constexpr uint32_t kEntrySize = 12;
// Entry fields.
constexpr uint32_t kRecord = 0;
constexpr uint32_t kSerial = 4;    // 1 once the object accepted the hit
constexpr uint32_t kDistance = 8;  // s32 squared distance, -1 = hit at every step until accepted
constexpr int32_t kEveryStep = -1;
constexpr uint32_t kAcceptedSerial = 1;
// Event codes and answers.
constexpr uint32_t kEventQuery = 4;
constexpr uint32_t kEventHit = 5;
constexpr uint8_t kAnswerNear = 1;
constexpr uint8_t kAnswerEveryStep = 2;
// Query record (event 4's a3): +0 area byte, +4 parameter C.
constexpr uint32_t kQueryArea = 0;
constexpr uint32_t kQueryParamC = 4;
constexpr uint32_t kQuerySize = 8;
// Answer record (fifth argument): +0 flag byte, +4/+8 the object's ground position (event 4).
constexpr uint32_t kAnswerFlag = 0;
constexpr uint32_t kAnswerX = 4;
constexpr uint32_t kAnswerY = 8;
constexpr uint32_t kAnswerSize = 12;
// Hit record (event 5's a3).
constexpr uint32_t kHitCentreX = 0x00;
constexpr uint32_t kHitCentreY = 0x04;
constexpr uint32_t kHitRadiusSquared = 0x08;
constexpr uint32_t kHitParamA = 0x0C;
constexpr uint32_t kHitParamC = 0x10;
constexpr uint32_t kHitParamB = 0x14;
constexpr uint32_t kHitArea = 0x18;
constexpr uint32_t kHitSize = 28;
// The priority whose end lowers the level goal counter (a destroyed key structure).
constexpr uint8_t kGoalPriority = 99;
// ramp_value's constants in the game image: squared radius where the ramp ends, slope, floor.
constexpr uint32_t kRampRadius = 0x80076710;
constexpr uint32_t kRampSlope = 0x80076714;
constexpr uint32_t kRampFloor = 0x80076718;
}  // namespace radial

// a0 centre (2 x f32), a1 area byte, a2 parameter A, a3 parameter B, sp+0x10 priority (byte),
// sp+0x14 parameter C; v0 = 1 started, 0 refused (priority not above the running one).
void radial_event_start(uint8_t* rdram, RegisterContext* ctx);
// a0 current radius (s32).
void radial_event_step(uint8_t* rdram, RegisterContext* ctx);
// Ends the running broadcast; a goal-priority one lowers the level goal counter.
void radial_event_end(uint8_t* rdram, RegisterContext* ctx);
// Level start: no broadcast runs.
void radial_event_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 first entry, a1 count: sorts the entries by distance, in place.
void radial_entries_sort(uint8_t* rdram, RegisterContext* ctx);
// a0 amount, a1 squared radius: v0 the amount scaled down linearly with the squared radius.
void ramp_value(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
