// Object class 18, the jittering arc: a curve between two fixed ends through two inner points that
// every update throws to new random places near the line; every draw refines the four points by four
// passes of a four-point subdivision and puts a small model at each point of the curve. Main thread
// only. The drawn list holds at most 97 points (longer counts of the game data are cut), and a segment
// of length 0 bends none of its neighbours.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace jitter_arc {
constexpr uint32_t kClass = 18;
constexpr uint32_t kEndA = 0x0C;  // x, y, height
constexpr uint32_t kInner1 = 0x18;
constexpr uint32_t kInner2 = 0x24;
constexpr uint32_t kEndB = 0x30;
constexpr uint32_t kArea = 0x3C;               // u8
constexpr uint32_t kPointCounts = 0x80123DF0;  // 5 x s32 of the game data
constexpr uint32_t kMaxPoints = 97;
constexpr uint32_t kModel = 14;
// Image constants.
constexpr uint32_t kRange = 0x80075ECC;
constexpr uint32_t kDivisor = 0x80075ED0;
constexpr uint32_t kOffset = 0x80075ED4;
constexpr uint32_t kInnerC1 = 0x80075EA8;
constexpr uint32_t kInnerC2 = 0x80075EAC;
constexpr uint32_t kEndC3 = 0x80075EB0;
constexpr uint32_t kEndC4 = 0x80075EB4;
constexpr uint32_t kMatrixTemplate = 0x80075ED8;  // 16 f32 and a word
constexpr uint32_t kModelScale = 0x80075F1C;
}  // namespace jitter_arc

// a0 record, a1 result word (left at 0).
void class18_update(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void class18_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 point list (3 f32 each), a1 pass number: N points become 2N - 1 in place.
void arc_subdivide(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
