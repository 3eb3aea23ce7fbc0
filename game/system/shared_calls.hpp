// Calls of the views' and the sound driver's routines that the objects, the level objects, the
// effects and the match all make, written once: through the address map, so a hook, a mod or a test's
// recording stand-in answers where the console's code jumped. Main thread only, as the object passes
// are.
#pragma once

#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

// The mask of the views that see a sphere of `radius` at (x, y) in `area`.
inline uint32_t visible_mask(uint8_t* rdram, RegisterContext* ctx, float x, float y, float radius, uint32_t area) {
    ctx->f12.fl = x;
    ctx->f14.fl = y;
    return call_at_u32(rdram, ctx, kViewsVisibleMask, {0, 0, kiln::f32_bits(radius), area});
}
// Plays a sound at the point whose x and y words lie at `position`, at full volume.
inline void sfx_at(uint8_t* rdram, RegisterContext* ctx, uint32_t sound, uint32_t position, uint32_t area) {
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, kiln::read32(rdram, position), kiln::read32(rdram, position + 4), kiln::f32_bits(1.0f), area});
}

}  // namespace game
