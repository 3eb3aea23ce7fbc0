// The result statistics record that the result pages fill and their counting steps animate: per
// player counters A, B and C and a time counter with their targets and done bytes, and the bar.
#pragma once

#include <cstdint>

namespace game::results {

constexpr uint32_t kCountA = 0x803A65E0;   // s32 per player
constexpr uint32_t kTargetA = 0x803A6588;  // s32 per player
constexpr uint32_t kDoneA = 0x803A6638;    // byte per player
constexpr uint32_t kCountB = 0x803A65F0;   // u16 per player
constexpr uint32_t kTargetB = 0x803A6598;  // u16 per player
constexpr uint32_t kDoneB = 0x803A65FC;
constexpr uint32_t kCountC = 0x803A65B8;   // u16 per player
constexpr uint32_t kTargetC = 0x803A6648;  // u16 per player
constexpr uint32_t kDoneC = 0x803A65B4;
constexpr uint32_t kTime = 0x803A65A0;        // s32 per player, thirtieths of a second
constexpr uint32_t kTimeTarget = 0x803A6628;  // s32 per player
constexpr uint32_t kTimeTexts = 0x803A6600;   // 10 bytes per player
constexpr uint32_t kTimeTextBytes = 10;
constexpr uint32_t kFirstTime = 0x803A65C8;
constexpr uint32_t kTimeRate = 0x803A6640;
constexpr uint32_t kCleared = 0x803A65D4;   // byte
constexpr uint32_t kBarValue = 0x803A65D8;  // u16
constexpr uint32_t kBarTop = 0x803A663C;    // u16
constexpr uint32_t kBarSpan = 0x803A6580;   // u16
constexpr uint32_t kBarReference = 0x803A65C4;
constexpr uint32_t kStepX = 0x803A65C0;        // u16
constexpr uint32_t kStepY = 0x803A65B0;        // u16
constexpr uint32_t kBarMayStart = 0x803A65C2;  // byte
constexpr uint32_t kBarFinished = 0x803A65F8;  // byte
constexpr uint32_t kBarIcons = 0x803A663E;     // u16
constexpr uint32_t kSuccess = 0x803A665C;      // byte

}  // namespace game::results
