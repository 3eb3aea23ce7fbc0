// The compiler's 64-bit helpers of the game image: the processor's compiled code works on 32-bit
// registers, so 64-bit comparison, unsigned division and remainder and conversion to float are calls.
// A 64-bit value travels as two 32-bit halves, high half first: (a0, a1), (a2, a3), result (v0, v1).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kBitLengthTable = 0x80077500;      // 256 bytes: significant bits of each byte value
constexpr uint32_t kHighHalfCorrection = 0x800774E0;  // f64 2^32: the high half read as unsigned
constexpr uint32_t kHalfWordScale = 0x800774E8;       // f64 2^16, applied twice to lift the high half
constexpr uint32_t kLowHalfCorrection = 0x800774F0;   // f64 2^32: the low half read as unsigned

// Where the division breaks on a zero divisor, as the runtime's break report names it.
constexpr uint32_t kDivideByZeroBreak = 0x80113FC4;

// The VR4300's word division, which never traps: a zero divisor leaves all ones as the quotient.
constexpr uint32_t divu_mips(uint32_t n, uint32_t d) { return d != 0 ? n / d : 0xFFFFFFFFu; }
constexpr uint32_t remu_mips(uint32_t n, uint32_t d) { return d != 0 ? n % d : n; }

// v0 = 0 when A < B, 1 when equal, 2 when A > B (signed 64-bit).
void lib_cmp64(uint8_t* rdram, RegisterContext* ctx);
// f0 = the signed 64-bit (a0, a1) as the nearest single-precision value.
void lib_i64_to_float(uint8_t* rdram, RegisterContext* ctx);
// (v0, v1) = N / D, unsigned.
void lib_u64_divmod_a(uint8_t* rdram, RegisterContext* ctx);
// (v0, v1) = N / D; the remainder goes to the address at sp+0x10 unless it is 0. D = 0 stops the
// program with the break report.
void lib_u64_divmod_core(uint8_t* rdram, RegisterContext* ctx);
// (v0, v1) = N mod D, unsigned.
void lib_u64_divmod_b(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
