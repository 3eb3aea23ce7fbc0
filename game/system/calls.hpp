// Calls from game code to routines that another module owns or that the runtime replaces: always
// through the address map, so that a mod's replacement, a later module's code or a test's recording
// stand-in answers exactly where the console's code jumped.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kiln/gamecode.hpp"

namespace game {

inline TranslatedFunction* function_at(uint32_t vram) { return get_function(static_cast<int32_t>(vram)); }

// Sets a0-a3 and the stack words past them, then calls the routine at `vram`.
inline void call_at(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args = {}) {
    kiln::call(rdram, ctx, function_at(vram), args);
}
inline uint32_t call_at_u32(uint8_t* rdram, RegisterContext* ctx, uint32_t vram,
                            std::initializer_list<uint32_t> args = {}) {
    call_at(rdram, ctx, vram, args);
    return static_cast<uint32_t>(ctx->r2);
}
inline int32_t call_at_s32(uint8_t* rdram, RegisterContext* ctx, uint32_t vram,
                           std::initializer_list<uint32_t> args = {}) {
    return static_cast<int32_t>(call_at_u32(rdram, ctx, vram, args));
}
inline float call_at_f32(uint8_t* rdram, RegisterContext* ctx, uint32_t vram,
                         std::initializer_list<uint32_t> args = {}) {
    call_at(rdram, ctx, vram, args);
    return ctx->f0.fl;
}

}  // namespace game
