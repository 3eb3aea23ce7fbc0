// Helpers for game functions written by hand with the contract of translated code: reading
// arguments and writing results (kiln/arguments.hpp), calling other game functions, and frames on
// the emulated stack.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"

namespace kiln {

// ---- Frames on the emulated stack --------------------------------------------------------------
// Lowers sp by an 8-aligned size for the lifetime of the object, for records a routine builds on its
// own stack and passes by address.
class StackFrame {
public:
    StackFrame(RegisterContext* ctx, uint32_t size) : ctx_(ctx), saved_sp_(ctx->r29) {
        ctx_->r29 = sext32(static_cast<uint32_t>(ctx_->r29) - ((size + 7u) & ~7u));
    }
    ~StackFrame() { ctx_->r29 = saved_sp_; }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    uint32_t base() const { return static_cast<uint32_t>(ctx_->r29); }

private:
    RegisterContext* ctx_;
    gpr saved_sp_;
};

// ---- Calls -------------------------------------------------------------------------------------
// Sets a0-a3 (and stack words from sp + 0x10 for arguments past the fourth) and calls the function.
// The callee's results are read back with result helpers afterwards.
inline void call(uint8_t* rdram, RegisterContext* ctx, TranslatedFunction* fn,
                 std::initializer_list<uint32_t> args = {}) {
    int i = 0;
    for (uint32_t a : args) {
        if (i < 4) {
            (&ctx->r4)[i] = sext32(a);
        } else {
            write32(rdram, ctx->r29 + 0x10 + 4 * static_cast<uint32_t>(i - 4), a);
        }
        ++i;
    }
    fn(rdram, ctx);
}
inline uint32_t call_u32(uint8_t* rdram, RegisterContext* ctx, TranslatedFunction* fn,
                         std::initializer_list<uint32_t> args = {}) {
    call(rdram, ctx, fn, args);
    return static_cast<uint32_t>(ctx->r2);
}
inline float call_f32(uint8_t* rdram, RegisterContext* ctx, TranslatedFunction* fn,
                      std::initializer_list<uint32_t> args = {}) {
    call(rdram, ctx, fn, args);
    return ctx->f0.fl;
}
inline uint32_t f32_bits(float f) { return std::bit_cast<uint32_t>(f); }

// ---- Arithmetic with the console's results ----------------------------------------------------
// Float to 32-bit integer as the VR4300's conversion (truncation) gives it: NaN and out-of-range
// values produce the invalid-operation result 0x7FFFFFFF or 0x80000000 instead of undefined C++.
inline int32_t trunc_w(double v) {
    if (std::isnan(v)) return INT32_MAX;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Typed views of game records: an N64 address plus named accessors with offsets written once.
struct RecordView {
    uint8_t* rdram;
    uint32_t addr;
    uint32_t u32(uint32_t off) const { return read32(rdram, addr + off); }
    void set_u32(uint32_t off, uint32_t v) const { write32(rdram, addr + off, v); }
    uint16_t u16(uint32_t off) const { return read16(rdram, addr + off); }
    void set_u16(uint32_t off, uint16_t v) const { write16(rdram, addr + off, v); }
    uint8_t u8(uint32_t off) const { return read8(rdram, addr + off); }
    void set_u8(uint32_t off, uint8_t v) const { write8(rdram, addr + off, v); }
    float f32(uint32_t off) const { return readf32(rdram, addr + off); }
    void set_f32(uint32_t off, float v) const { writef32(rdram, addr + off, v); }
};

// Entry of a game routine that data can reach but that is not written yet: a distinct host function
// per address, which stops the program naming that address when called.
template <uint32_t Vram>
[[gnu::noinline]] void missing_function(uint8_t*, RegisterContext*) {
    missing_function_called(Vram);
}

}  // namespace kiln
