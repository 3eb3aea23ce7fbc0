// Small helpers shared by the motion routines: 2-float vectors in RDRAM, the game's float-to-unsigned
// conversion through a bound of the image, and the globals and switches the routines read.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "timing/frame_timing.hpp"
#include "views/cameras.hpp"

namespace game::motion_detail {

constexpr uint32_t kClassEntrySize = 12;
constexpr uint32_t kClassEventSlot = 4;

struct Vec2 {
    float x, y;
};

inline Vec2 read_vec2(const uint8_t* rdram, uint32_t a) {
    return {kiln::readf32(rdram, a), kiln::readf32(rdram, a + 4)};
}
inline void write_vec2(uint8_t* rdram, uint32_t a, Vec2 v) {
    kiln::writef32(rdram, a, v.x);
    kiln::writef32(rdram, a + 4, v.y);
}
inline float frame_step(const uint8_t* rdram) { return kiln::readf32(rdram, kFrameStep); }

// Float to unsigned word as the game converts: a value at or above the bound is reduced by it and gets
// bit 31 set; a smaller one is truncated as a signed word.
inline uint32_t to_unsigned(double v, double bound) {
    if (v >= bound) return static_cast<uint32_t>(kiln::trunc_w(v - bound)) | 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}
inline uint32_t to_unsigned_f32(const uint8_t* rdram, float v, uint32_t bound_addr) {
    const float bound = kiln::readf32(rdram, bound_addr);
    if (v >= bound) return static_cast<uint32_t>(kiln::trunc_w(v - bound)) | 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}

}  // namespace game::motion_detail
