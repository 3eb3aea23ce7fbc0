// The frame timing, the HUD's number drawing and the audio timing divide and compare 64-bit tick
// counts through these, so they reach their results the way the game's routines do: long division
// in 16-bit digits with the leading-zero count taken from the game image's bit-length table.
#include "system/compiler_rt.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

uint64_t pair(uint32_t hi, uint32_t lo) { return (uint64_t{hi} << 32) | lo; }
uint32_t hi_of(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
uint32_t lo_of(uint64_t v) { return static_cast<uint32_t>(v); }

// Leading zeros of a non-zero word, found with the image's table on the word's top non-zero byte.
uint32_t leading_zeros(const uint8_t* rdram, uint32_t x) {
    uint32_t shift;
    if (x < 0x10000u) {
        shift = x < 0x100u ? 0 : 8;
    } else {
        shift = x < 0x1000000u ? 16 : 24;
    }
    return 32u - (kiln::read8(rdram, kBitLengthTable + (x >> shift)) + shift);
}

struct Digits {
    uint32_t quotient;
    uint32_t remainder;
};

// (n1, n0) / d for a normalised d (top bit set) and n1 < d, as two 16-bit quotient digits; each
// digit is estimated from d's upper half and corrected down at most twice.
Digits divide_two_words(uint32_t n1, uint32_t n0, uint32_t d) {
    const uint32_t d1 = d >> 16;
    const uint32_t d0 = d & 0xFFFFu;

    uint32_t q1 = n1 / d1;
    uint32_t r1 = n1 - q1 * d1;
    uint32_t m = q1 * d0;
    r1 = (r1 << 16) | (n0 >> 16);
    if (r1 < m) {
        --q1;
        r1 += d;
        if (r1 >= d && r1 < m) {  // no carry out of the addition: still too small
            --q1;
            r1 += d;
        }
    }
    r1 -= m;

    uint32_t q0 = r1 / d1;
    uint32_t r0 = r1 - q0 * d1;
    m = q0 * d0;
    r0 = (r0 << 16) | (n0 & 0xFFFFu);
    if (r0 < m) {
        --q0;
        r0 += d;
        if (r0 >= d && r0 < m) {
            --q0;
            r0 += d;
        }
    }
    r0 -= m;
    return {(q1 << 16) | q0, r0};
}

struct DivResult {
    uint64_t quotient;
    uint64_t remainder;
};

DivResult divide(const uint8_t* rdram, uint32_t n1, uint32_t n0, uint32_t d1, uint32_t d0) {
    if (d1 == 0) {
        uint32_t q1 = 0;
        uint32_t q0;
        uint32_t bm;
        if (d0 > n1) {
            bm = leading_zeros(rdram, d0);
            if (bm != 0) {
                d0 <<= bm;
                n1 = (n1 << bm) | (n0 >> (32 - bm));
                n0 <<= bm;
            }
            const Digits q = divide_two_words(n1, n0, d0);
            q0 = q.quotient;
            n0 = q.remainder;
        } else {
            // The game's code divides 1 by the zero divisor on purpose here to raise the break.
            if (d0 == 0) do_break(kDivideByZeroBreak);
            bm = leading_zeros(rdram, d0);
            if (bm == 0) {
                n1 -= d0;
                q1 = 1;
            } else {
                const uint32_t b = 32 - bm;
                d0 <<= bm;
                const uint32_t n2 = n1 >> b;
                n1 = (n1 << bm) | (n0 >> b);
                n0 <<= bm;
                const Digits q = divide_two_words(n2, n1, d0);
                q1 = q.quotient;
                n1 = q.remainder;
            }
            const Digits q = divide_two_words(n1, n0, d0);
            q0 = q.quotient;
            n0 = q.remainder;
        }
        return {pair(q1, q0), n0 >> bm};
    }

    if (d1 > n1) return {0, pair(n1, n0)};

    const uint32_t bm = leading_zeros(rdram, d1);
    if (bm == 0) {
        // d1 has its top bit set and n1 >= d1: the quotient is 0 or 1.
        if (n1 > d1 || n0 >= d0) return {1, pair(n1, n0) - pair(d1, d0)};
        return {0, pair(n1, n0)};
    }

    const uint32_t b = 32 - bm;
    d1 = (d1 << bm) | (d0 >> b);
    d0 <<= bm;
    const uint32_t n2 = n1 >> b;
    n1 = (n1 << bm) | (n0 >> b);
    n0 <<= bm;
    const Digits q = divide_two_words(n2, n1, d1);
    uint32_t q0 = q.quotient;
    n1 = q.remainder;
    uint64_t product = uint64_t{q0} * d0;
    if (product > pair(n1, n0)) {
        --q0;
        product -= pair(d1, d0);
    }
    const uint64_t rest = pair(n1, n0) - product;
    const uint32_t r1 = hi_of(rest);
    const uint32_t r0 = lo_of(rest);
    return {q0, pair(r1 >> bm, (r1 << b) | (r0 >> bm))};
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_cmp64(uint8_t*, RegisterContext* ctx) {
    const int32_t a_hi = kiln::arg_s32(ctx, 0);
    const uint32_t a_lo = kiln::arg_u32(ctx, 1);
    const int32_t b_hi = kiln::arg_s32(ctx, 2);
    const uint32_t b_lo = kiln::arg_u32(ctx, 3);
    uint32_t result;
    if (a_hi != b_hi) {
        result = a_hi < b_hi ? 0 : 2;
    } else if (a_lo != b_lo) {
        result = a_lo < b_lo ? 0 : 2;
    } else {
        result = 1;
    }
    kiln::ret_u32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void lib_i64_to_float(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t hi = kiln::arg_u32(ctx, 0);
    uint32_t lo = kiln::arg_u32(ctx, 1);
    const bool negative = static_cast<int32_t>(hi) < 0;
    if (negative) {
        const uint64_t magnitude = 0 - pair(hi, lo);
        hi = hi_of(magnitude);
        lo = lo_of(magnitude);
    }
    // Past 2^53 the double cannot hold the low bits; keep a trace of them one place higher so the
    // rounding to single precision below is not decided by an earlier rounding to double.
    if (hi >= 0x200000u && (lo & 0x7FFu) != 0) lo |= 0x800u;

    double h = static_cast<double>(static_cast<int32_t>(hi));
    if (static_cast<int32_t>(hi) < 0) h += kiln::readf64(rdram, kHighHalfCorrection);
    const double scale = kiln::readf64(rdram, kHalfWordScale);
    h = h * scale;
    h = h * scale;
    double l = static_cast<double>(static_cast<int32_t>(lo));
    if (static_cast<int32_t>(lo) < 0) l += kiln::readf64(rdram, kLowHalfCorrection);
    const float f = static_cast<float>(l + h);
    kiln::ret_f32(ctx, negative ? -f : f);
}

[[gnu::noinline, gnu::noipa]] void lib_u64_divmod_core(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n1 = kiln::arg_u32(ctx, 0);
    const uint32_t n0 = kiln::arg_u32(ctx, 1);
    const uint32_t d1 = kiln::arg_u32(ctx, 2);
    const uint32_t d0 = kiln::arg_u32(ctx, 3);
    const uint32_t remainder_addr = kiln::stack_arg_u32(rdram, ctx, 4);
    const DivResult r = divide(rdram, n1, n0, d1, d0);
    if (remainder_addr != 0) kiln::write64(rdram, remainder_addr, r.remainder);
    kiln::ret_u64(ctx, r.quotient);
}

[[gnu::noinline, gnu::noipa]] void lib_u64_divmod_a(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n1 = kiln::arg_u32(ctx, 0);
    const uint32_t n0 = kiln::arg_u32(ctx, 1);
    const uint32_t d1 = kiln::arg_u32(ctx, 2);
    const uint32_t d0 = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 32);
    call_at(rdram, ctx, kLibU64DivmodCore, {n1, n0, d1, d0, 0});
    // The quotient is already in (v0, v1).
}

[[gnu::noinline, gnu::noipa]] void lib_u64_divmod_b(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n1 = kiln::arg_u32(ctx, 0);
    const uint32_t n0 = kiln::arg_u32(ctx, 1);
    const uint32_t d1 = kiln::arg_u32(ctx, 2);
    const uint32_t d0 = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 40);
    const uint32_t slot = frame.base() + 0x18;
    call_at(rdram, ctx, kLibU64DivmodCore, {n1, n0, d1, d0, slot});
    kiln::ret_u64(ctx, kiln::read64(rdram, slot));
}

}  // namespace game
