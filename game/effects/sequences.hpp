// Effects that start other effects: the sequence (class 52), a timed script of steps that spawn
// effects at turned and scaled offsets around its point and can jump back to repeat a run of steps,
// and the emitter (class 56), which spawns one effect at random places around its point with a given
// chance per update for a given time. Both are created by `effect_spawn` and free themselves through
// the result word. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace sequence {
constexpr uint32_t kTimer = 0x10;
constexpr uint32_t kStep = 0x14;
constexpr uint32_t kV = 0x18;
constexpr uint32_t kX = 0x1C;
constexpr uint32_t kAngle = 0x28;
constexpr uint32_t kArea = 0x2A;
constexpr uint32_t kRepeat = 0x2C;
constexpr uint32_t kScale = 0x30;
constexpr uint32_t kStepSize = 28;
constexpr uint32_t kRepeatStep = 0xFFFFFFFF;
constexpr uint32_t kOwnV = 0xFFFFFFFF;
constexpr uint8_t kForever = 0xFF;
}  // namespace sequence

namespace emitter {
constexpr uint32_t kX = 0x14;
constexpr uint32_t kArea = 0x20;
constexpr uint32_t kScale = 0x24;
constexpr uint32_t kChanceRange = 0x800729F0;
constexpr uint32_t kSpreadDivisor = 0x800729F4;
}  // namespace emitter

void class52_update(uint8_t* rdram, RegisterContext* ctx);
void class56_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
