// Frame timing at the end of every play frame, on the main thread: the frame step that scales
// per-frame movement, the match clock in thirtieths of a second (frozen in the pause, results and
// intro submodes) and the draw distance that follows the frame rate once a second.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kFramePrevTime = 0x80219478;  // u64
constexpr uint32_t kPlayTimeTotal = 0x80219250;  // u64
constexpr uint32_t kPlayTimeBase = 0x80219480;   // u64
constexpr uint32_t kFramesThisSecond = 0x80114868;
constexpr uint32_t kFramesLastSecond = 0x8021948C;
constexpr uint32_t kFrameStep = 0x80219488;  // f32
constexpr uint32_t kFrameCounter = 0x8021945C;
constexpr uint32_t kDrawDistance = 0x8023A060;
constexpr uint32_t kStepScale = 0x80072484;    // f32 numerator of the step
constexpr uint32_t kStepDivisor = 0x80072488;  // f32 denominator
constexpr uint32_t kGameModeSetting = 0x80117EB4;
constexpr uint32_t kCurrentSubmode = 0x802195CC;
constexpr uint32_t kSceneHoldsDistance = 0x803A7033;  // byte of the scripted scene

void frame_timing(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
