// Integer conversions as the game's compiled code makes them, for the routines of every folder: a
// float product to an unsigned word, and a signed halfword widened to the word that carries it as an
// argument. Pure arithmetic; any thread.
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

// A signed halfword argument travels sign-extended in its register or stack word.
inline uint32_t s16_word(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
// The same for a float truncated to an integer first, as the conversions to a 16-bit coordinate do.
inline uint32_t s16_word(float v) { return s16_word(kiln::trunc_w(v)); }

}  // namespace game
