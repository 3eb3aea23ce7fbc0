// Arguments and results of translated code as they travel in the register context and on the
// emulated stack. Header-only, so the OS emulation's game-facing entries use the same rules as game
// code without depending on the runtime core.
#pragma once

#include <bit>
#include <cstdint>

#include "kiln/rdram.hpp"
#include "kiln/register_context.hpp"

namespace kiln {

// A 32-bit value as a register holds it: sign-extended to 64 bits.
constexpr gpr sext32(uint32_t v) { return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// ---- Arguments (copy them into locals at entry: every call clobbers the context) -----------
inline uint32_t arg_u32(const RegisterContext* ctx, int n) { return static_cast<uint32_t>((&ctx->r4)[n]); }
inline int32_t arg_s32(const RegisterContext* ctx, int n) { return static_cast<int32_t>(arg_u32(ctx, n)); }
// Stack argument n (n >= 4) at sp + 0x10 + 4 * (n - 4).
inline uint32_t stack_arg_u32(const uint8_t* rdram, const RegisterContext* ctx, int n) {
    return read32(rdram, ctx->r29 + 0x10 + 4 * static_cast<uint32_t>(n - 4));
}
inline float arg_f12(const RegisterContext* ctx) { return ctx->f12.fl; }
inline float arg_f14(const RegisterContext* ctx) { return ctx->f14.fl; }

// ---- Results ---------------------------------------------------------------------------------
inline void ret_u32(RegisterContext* ctx, uint32_t v) { ctx->r2 = sext32(v); }
inline void ret_s32(RegisterContext* ctx, int32_t v) { ctx->r2 = sext32(static_cast<uint32_t>(v)); }
// 64-bit results travel as two halves, high half in v0.
inline void ret_u64(RegisterContext* ctx, uint64_t v) {
    ctx->r2 = sext32(static_cast<uint32_t>(v >> 32));
    ctx->r3 = sext32(static_cast<uint32_t>(v));
}
inline uint64_t result_u64(const RegisterContext* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}
inline void ret_f32(RegisterContext* ctx, float v) { ctx->f0.u32l = std::bit_cast<uint32_t>(v); }
inline void ret_f64(RegisterContext* ctx, double v) { ctx->f0.d = v; }

}  // namespace kiln
