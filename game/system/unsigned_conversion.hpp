// Float to unsigned word as the game's compiled conversion gives it, for the routines of every folder
// that convert a float product to an unsigned integer. Pure arithmetic; any thread.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"

namespace game {

// A value at or above the bound (2^31) loses it, is truncated and gains bit 31; anything else, NaN
// too, is truncated as a signed word. Most routines load that bound from the game image beside the
// product they convert, hence the `_at` form.
inline uint32_t float_to_unsigned(float v, float bound = 2147483648.0f) {
    if (v >= bound) return static_cast<uint32_t>(kiln::trunc_w(v - bound)) | 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}
inline uint32_t float_to_unsigned_at(const uint8_t* rdram, float v, uint32_t bound_at) {
    return float_to_unsigned(v, kiln::readf32(rdram, bound_at));
}
// The double-precision form: the reduction by the bound happens in double, as the routines that
// convert a double product compute it.
inline uint32_t double_to_unsigned(double v, double bound) {
    if (v >= bound) return static_cast<uint32_t>(kiln::trunc_w(v - bound)) | 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}

}  // namespace game
