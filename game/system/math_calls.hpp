// The game's random numbers and sine table as the other folders call them: through the address map,
// so that a mod's replacement or a test's recording stand-in answers where the console's code jumped.
// The generator's state is shared by every caller; main thread only, as the game's callers are.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/recomp.hpp"
#include "system/calls.hpp"

namespace game {

// The next generator step as a word (the routine random_u32 itself is the system's, beside it).
inline uint32_t random_word(uint8_t* rdram, RegisterContext* ctx) { return call_at_u32(rdram, ctx, kRandomU32); }
// The next generator step as a float from 0 up to `scale`.
inline float random_float(uint8_t* rdram, RegisterContext* ctx, float scale) {
    ctx->f12.fl = scale;
    call_at(rdram, ctx, kRandomFloat);
    return ctx->f0.fl;
}
// Sine and cosine of a 16-bit angle from the game's table; bits above the angle's 16 are dropped.
inline float sin_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    call_at(rdram, ctx, kSinLookup, {angle & 0xFFFF});
    return ctx->f0.fl;
}
inline float cos_of(uint8_t* rdram, RegisterContext* ctx, uint32_t angle) {
    call_at(rdram, ctx, kCosLookup, {angle & 0xFFFF});
    return ctx->f0.fl;
}

}  // namespace game
