// Object class 37, the flying shot of the vehicles' weapons and the turrets: it moves in the ground
// plane with a velocity and an acceleration, leaves a trail of effects, sweeps each step through the
// cells and acts on the answer of what it meets (impact, silent end, pass, bounce). It ends at its age
// limit or when it leaves its area. Main thread only; a full pool makes no shot.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace shot {
constexpr uint32_t kClass = 37;
constexpr uint32_t kSize = 68;
constexpr uint32_t kHeading = 0x0A;  // u16
constexpr uint32_t kX = 0x0C;        // x, y, height
constexpr uint32_t kVelocity = 0x18;
constexpr uint32_t kAccel = 0x20;
constexpr uint32_t kDamage = 0x28;
constexpr uint32_t kTag = 0x29;
constexpr uint32_t kKind = 0x2A;
constexpr uint32_t kArea = 0x2B;
constexpr uint32_t kIgnore = 0x2C;
constexpr uint32_t kTank = 0x30;
constexpr uint32_t kAge = 0x34;
constexpr uint32_t kScale = 0x38;
constexpr uint32_t kFactor = 0x3C;
constexpr uint32_t kTrailCounter = 0x40;
constexpr uint32_t kModels = 0x80121D5C;  // s32 per kind, -1: not drawn
constexpr uint32_t kTrailKinds = 0x80121D68;
constexpr uint32_t kTrailIntervals = 0x80121D74;
constexpr uint32_t kImpactKinds = 0x80121D80;
constexpr uint32_t kShift = 0x80074F50;
constexpr uint32_t kJitter = 0x80074F54;
constexpr uint32_t kJitterCentre = 0x80074F58;
constexpr uint32_t kReplyTemplate = 0x80074F5C;
constexpr uint32_t kAgeLimit = 0x80074F78;
constexpr uint32_t kHighSweep = 0x80074F7C;
constexpr uint32_t kSweepHeight = 0x80074F80;
constexpr uint32_t kBounce = 0x80074F84;  // 4 floats
constexpr uint32_t kDrawTemplate = 0x80074F94;
constexpr uint32_t kDetail = 0x80074FD8;  // 3 floats
constexpr uint32_t kCopySpacing = 0x80074FE4;
constexpr uint32_t kCoreModel = 199;
constexpr uint32_t kShellModels[4] = {256, 260, 261, 262};
}  // namespace shot

// a0 position, a1 area, a2 velocity (2 f32), a3 acceleration; sp+0x10 heading, sp+0x14 damage,
// sp+0x18 scale, sp+0x1C kind, sp+0x20 object to ignore, sp+0x24 tag, sp+0x28 tank record, sp+0x2C factor.
void class37_spawn(uint8_t* rdram, RegisterContext* ctx);
void class37_update(uint8_t* rdram, RegisterContext* ctx);
void class37_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 heading, a3 scale; sp+0x10 alpha, sp+0x14 view mask, sp+0x18 detail value (f32).
void class37_draw_model(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
