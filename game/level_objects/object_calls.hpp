// Calls that the level objects, weapons and effects make to the framework, the system library, the
// views and the draw queues, written once: each goes through the address map (system/calls.hpp), so
// a hook, a mod or a test's recording stand-in answers where the console's code jumped. Main thread
// only, as the object passes are.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/match_state.hpp"
#include "system/calls.hpp"

namespace game::object_calls {

// The frame step of the match (the frame counter and the view count are the match state's).
constexpr uint32_t kMatrixRecordSize = 68;  // 4 x 4 floats and the cache word of its fixed-point copy

inline float f32_at(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }
inline uint32_t bits(float v) { return kiln::f32_bits(v); }
inline uint32_t s16_word(int32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// A float converted to an unsigned 32-bit integer as the game's compiled conversion does it: values
// from 2^31 on go through the subtraction of 2^31, the rest through the signed truncation.
inline uint32_t trunc_u32(float v) {
    if (v >= 2147483648.0f) return static_cast<uint32_t>(kiln::trunc_w(v - 2147483648.0f)) ^ 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}
// The same conversion where the routine reads its 2^31 bound from the game image at `bound_at`.
inline uint32_t trunc_u32_bound_at(const uint8_t* rdram, float v, uint32_t bound_at) {
    const float bound = kiln::readf32(rdram, bound_at);
    if (v >= bound) return static_cast<uint32_t>(kiln::trunc_w(v - bound)) ^ 0x80000000u;
    return static_cast<uint32_t>(kiln::trunc_w(v));
}

inline uint32_t random_u32(uint8_t* rdram, RegisterContext* ctx) { return call_at_u32(rdram, ctx, kRandomU32); }
inline float random_float(uint8_t* rdram, RegisterContext* ctx, float scale) {
    ctx->f12.fl = scale;
    call_at(rdram, ctx, kRandomFloat);
    return ctx->f0.fl;
}
inline float sin_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    call_at(rdram, ctx, kSinLookup, {angle & 0xFFFF});
    return ctx->f0.fl;
}
inline float cos_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    call_at(rdram, ctx, kCosLookup, {angle & 0xFFFF});
    return ctx->f0.fl;
}
inline uint32_t visible_mask(uint8_t* rdram, RegisterContext* ctx, float x, float y, float radius, uint32_t area) {
    ctx->f12.fl = x;
    ctx->f14.fl = y;
    return call_at_u32(rdram, ctx, kViewsVisibleMask, {0, 0, bits(radius), area});
}
inline void sfx_at(uint8_t* rdram, RegisterContext* ctx, uint32_t sound, uint32_t position, uint32_t area) {
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, kiln::read32(rdram, position), kiln::read32(rdram, position + 4), bits(1.0f), area});
}
inline void copy_words(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t bytes) {
    for (uint32_t o = 0; o < bytes; o += 4) kiln::write32(rdram, to + o, kiln::read32(rdram, from + o));
}

}  // namespace game::object_calls
