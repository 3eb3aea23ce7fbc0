// Test fixture: the plain interpreter of the MIPS programs of mips_program.hpp, the reading the
// recompiled code is held to. It keeps the recompiler's contract where it differs from the console:
// jal leaves ra alone, a callee's hi, lo and FPU condition are gone when it returns, and conversions
// out of range give what the host's SSE conversions give.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "mips_program.hpp"

namespace N64Kiln::testing {

// The host's SSE arithmetic, operand order included, so that NaN results carry the same payload as
// the generated code's (the first operand's, as on the console's own order of fs and ft).
enum class FpuOp { Add, Sub, Mul, Div };
// Inline assembly fixes which operand is the destination, which a plain x + y would not: the
// compiler may swap the operands of an addition or multiplication. In this syntax the destination
// comes last, so Sub computes x - y and Div x / y.
inline float sse_single(FpuOp op, float x, float y) {
    __m128 a = _mm_set_ss(x);
    const __m128 b = _mm_set_ss(y);
    switch (op) {
        case FpuOp::Add:
            asm("addss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Sub:
            asm("subss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Mul:
            asm("mulss %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Div:
            asm("divss %1, %0" : "+x"(a) : "x"(b));
            break;
    }
    return _mm_cvtss_f32(a);
}
// The same on doubles, again with x as the destination operand.
inline double sse_double(FpuOp op, double x, double y) {
    __m128d a = _mm_set_sd(x);
    const __m128d b = _mm_set_sd(y);
    switch (op) {
        case FpuOp::Add:
            asm("addsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Sub:
            asm("subsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Mul:
            asm("mulsd %1, %0" : "+x"(a) : "x"(b));
            break;
        case FpuOp::Div:
            asm("divsd %1, %0" : "+x"(a) : "x"(b));
            break;
    }
    return _mm_cvtsd_f64(a);
}

// The console's reading of the instructions, on registers and big-endian memory regions.
struct Machine {
    // Register 0 stays zero because instruction results reach r through set(), which drops writes
    // to it.
    uint64_t r[32] = {};
    uint64_t hi = 0, lo = 0;
    // FPR slots as the context holds them. With fr false (the 32-bit mode), an odd FPR's word is the
    // upper half of the even slot below it; the harnesses keep singles, doubles and doublewords in
    // even FPRs then.
    uint64_t f[32] = {};
    bool fr = false;
    bool condition = false;
    // bytes are in the console's order, most significant first, and base is a 32-bit address.
    struct Region {
        uint32_t base;
        std::vector<uint8_t> bytes;
    };
    std::vector<Region> regions;
    // hi, lo and the FPU condition are not part of a snapshot, so a difference in them shows only
    // once it reaches a register or memory.
    struct Look {
        std::array<uint64_t, 32> r;
        std::array<uint64_t, 32> f;
    };
    std::vector<Look> looks;  // the registers at each syscall and hook
    // Counts instructions over nested calls and over successive runs of the same machine, since
    // run() never resets it. Delay slots are executed along with their branch and not counted.
    uint64_t steps = 0;
    uint64_t step_limit = 1'000'000;  // a program that runs longer is a broken fixture

    void look() {
        looks.emplace_back();
        std::copy(std::begin(r), std::end(r), looks.back().r.begin());
        std::copy(std::begin(f), std::end(f), looks.back().f.begin());
    }

    // A byte of a region; an address outside every region is a broken fixture.
    uint8_t& byte(uint64_t address) {
        // Registers hold addresses sign-extended, so 0xFFFFFFFF80100000 has to be cut to
        // 0x80100000 before it is compared with a base.
        const uint32_t a = static_cast<uint32_t>(address);
        for (Region& region : regions) {
            // Comparing the distance from base, rather than base plus size, can't wrap around at
            // the top of the address space.
            if (a >= region.base && a - region.base < region.bytes.size()) return region.bytes[a - region.base];
        }
        std::fprintf(stderr, "guest address 0x%08X outside the fixture's memory\n", a);
        std::abort();
    }
    // Builds the value from the most significant byte down: 12 34 reads as 0x1234. The result is
    // zero-extended, so the signed loads extend it themselves. Going byte by byte also means that
    // no alignment is required.
    uint64_t read(uint64_t address, int size) {
        uint64_t v = 0;
        for (int k = 0; k < size; ++k) v = v << 8 | byte(address + static_cast<uint64_t>(k));
        return v;
    }
    // The mirror of read(): the first byte takes the highest of the size low bytes of v, a shift
    // by 24 for a word, and anything above them is ignored.
    void write(uint64_t address, int size, uint64_t v) {
        for (int k = 0; k < size; ++k)
            byte(address + static_cast<uint64_t>(k)) = static_cast<uint8_t>(v >> (8 * (size - 1 - k)));
    }
    uint32_t word(uint64_t address) { return static_cast<uint32_t>(read(address, 4)); }

    void set(int n, uint64_t v) {
        if (n != 0) r[n] = v;
    }
    // An FPR's word as mtc1, mfc1, lwc1, swc1 and the word conversions see it.
    uint32_t fpr_word(int n) const {
        // With fr false, register 5 is the upper half of f[4]; with fr true it is the low half of
        // f[5].
        if (fr || (n & 1) == 0) return static_cast<uint32_t>(f[n]);
        return static_cast<uint32_t>(f[n - 1] >> 32);
    }
    // Replaces one half of a slot and keeps the other, so that in the 32-bit mode loading an odd
    // register leaves its even partner intact.
    void set_fpr_word(int n, uint32_t v) {
        if (fr || (n & 1) == 0)
            f[n] = (f[n] & ~uint64_t{0xFFFFFFFF}) | v;
        else
            f[n - 1] = (f[n - 1] & 0xFFFFFFFFull) | (uint64_t{v} << 32);
    }
    // Unlike fpr_word, this takes the low half of slot n whatever fr says, so in the 32-bit mode n
    // has to be even.
    float single(int n) const {
        const uint32_t bits = static_cast<uint32_t>(f[n]);
        float x;
        std::memcpy(&x, &bits, 4);
        return x;
    }
    void set_single(int n, float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        f[n] = (f[n] & ~uint64_t{0xFFFFFFFF}) | bits;
    }
    double dbl(int n) const {
        double x;
        std::memcpy(&x, &f[n], 8);
        return x;
    }
    void set_double(int n, double x) { std::memcpy(&f[n], &x, 8); }

    // Executes one instruction that doesn't transfer control. run() calls it for delay slots too,
    // so it must leave the program position alone; branches, jumps and labels have no case here
    // and do nothing.
    void step(const Insn& i) {
        // Both sources are read before anything is written, so an instruction whose destination is
        // also a source sees the old value.
        const uint64_t a = r[i.s], b = r[i.t];
        const int64_t imm = i.imm;
        const uint64_t address = a + static_cast<uint64_t>(imm);
        switch (i.kind) {
            case Insn::Addu:
                // 32-bit results are sign-extended into the 64-bit register: 0x7FFFFFFF plus 1
                // becomes 0xFFFFFFFF80000000. The 64-bit forms such as Daddu store the full sum
                // instead.
                return set(i.d, sx32(a + b));
            case Insn::Subu:
                return set(i.d, sx32(a - b));
            case Insn::And:
                return set(i.d, a & b);
            case Insn::Or:
                return set(i.d, a | b);
            case Insn::Xor:
                return set(i.d, a ^ b);
            case Insn::Nor:
                return set(i.d, ~(a | b));
            case Insn::Slt:
                return set(i.d, static_cast<int64_t>(a) < static_cast<int64_t>(b));
            case Insn::Sltu:
                return set(i.d, a < b);
            case Insn::Sll:
                return set(i.d, sx32(static_cast<uint32_t>(b) << (i.imm & 31)));
            case Insn::Sllv:
                return set(i.d, sx32(static_cast<uint32_t>(b) << (a & 31)));
            case Insn::Daddu:
                return set(i.d, a + b);
            case Insn::Dsubu:
                return set(i.d, a - b);
            case Insn::Dsll:
                return set(i.d, b << (i.imm & 31));
            case Insn::Dsll32:
                // The shift field has five bits, so the "32" forms add 32 to it: a field of 4
                // shifts by 36.
                return set(i.d, b << (32 + (i.imm & 31)));
            case Insn::Dsllv:
                return set(i.d, b << (a & 63));
            case Insn::Dsrl:
                return set(i.d, b >> (i.imm & 31));
            case Insn::Dsrl32:
                return set(i.d, b >> (32 + (i.imm & 31)));
            case Insn::Dsrlv:
                return set(i.d, b >> (a & 63));
            case Insn::Dsra:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (i.imm & 31)));
            case Insn::Dsra32:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (32 + (i.imm & 31))));
            case Insn::Dsrav:
                return set(i.d, static_cast<uint64_t>(static_cast<int64_t>(b) >> (a & 63)));
            case Insn::Srl:
                // Cutting to 32 bits before the shift brings zeros in at bit 31, whatever the
                // upper half of the register holds.
                return set(i.d, sx32(static_cast<uint32_t>(b) >> (i.imm & 31)));
            case Insn::Srlv:
                return set(i.d, sx32(static_cast<uint32_t>(b) >> (a & 31)));
            // The console shifts the whole register, then keeps the low word.
            case Insn::Sra:
                // This matters when the register isn't a sign-extended word: 0x180000000 shifted
                // by 4 gives 0x18000000, where a shift of the low word alone would give
                // 0xF8000000.
                return set(i.d, sx32(static_cast<uint64_t>(static_cast<int64_t>(b) >> (i.imm & 31))));
            case Insn::Srav:
                return set(i.d, sx32(static_cast<uint64_t>(static_cast<int64_t>(b) >> (a & 31))));
            case Insn::Addiu:
                return set(i.d, sx32(a + static_cast<uint64_t>(imm)));
            case Insn::Daddiu:
                return set(i.d, a + static_cast<uint64_t>(imm));
            case Insn::Andi:
                // The logical immediates are zero-extended, unlike those of addiu and slti: an imm
                // of -1 masks with 0xFFFF.
                return set(i.d, a & static_cast<uint16_t>(i.imm));
            case Insn::Ori:
                return set(i.d, a | static_cast<uint16_t>(i.imm));
            case Insn::Xori:
                return set(i.d, a ^ static_cast<uint16_t>(i.imm));
            case Insn::Slti:
                return set(i.d, static_cast<int64_t>(a) < imm);
            case Insn::Sltiu:
                // The immediate is sign-extended first and then compared as unsigned, so -1 stands
                // for the largest 64-bit value.
                return set(i.d, a < static_cast<uint64_t>(imm));
            case Insn::Lui:
                return set(i.d, sx32(static_cast<uint32_t>(static_cast<uint16_t>(i.imm)) << 16));
            case Insn::Lw:
                return set(i.d, sx32(read(address, 4)));
            case Insn::Lwu:
                return set(i.d, read(address, 4));
            case Insn::Ld:
                return set(i.d, read(address, 8));
            case Insn::Lh:
                // The narrow signed cast extends the sign through all 64 bits: 0x8000 loads as
                // 0xFFFFFFFFFFFF8000, while Lhu leaves 0x8000.
                return set(i.d, static_cast<uint64_t>(static_cast<int16_t>(read(address, 2))));
            case Insn::Lhu:
                return set(i.d, read(address, 2));
            case Insn::Lb:
                return set(i.d, static_cast<uint64_t>(static_cast<int8_t>(read(address, 1))));
            case Insn::Lbu:
                return set(i.d, read(address, 1));
            case Insn::Sw:
                return write(address, 4, b);
            case Insn::Sd:
                return write(address, 8, b);
            case Insn::Sh:
                return write(address, 2, b);
            case Insn::Sb:
                return write(address, 1, b);
            case Insn::Mult:
            case Insn::Multu: {
                // The operands are widened before the multiplication so that the product keeps its
                // upper half. With both words 0xFFFFFFFF, Mult gives hi 0 and lo 1, and Multu
                // gives hi 0xFFFFFFFFFFFFFFFE and lo 1, as both halves are sign-extended even for
                // the unsigned form.
                const uint64_t p =
                    i.kind == Insn::Mult
                        ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b))
                        : uint64_t{static_cast<uint32_t>(a)} * static_cast<uint32_t>(b);
                lo = sx32(p);
                hi = sx32(p >> 32);
                return;
            }
            case Insn::Dmult: {
                const Int128 p = static_cast<Int128>(static_cast<int64_t>(a)) * static_cast<int64_t>(b);
                lo = static_cast<uint64_t>(p);
                hi = static_cast<uint64_t>(static_cast<Uint128>(p) >> 64);
                return;
            }
            case Insn::Dmultu: {
                const Uint128 p = static_cast<Uint128>(a) * b;
                lo = static_cast<uint64_t>(p);
                hi = static_cast<uint64_t>(p >> 64);
                return;
            }
            // By zero: the dividend in hi, and -1 in lo (1 for a negative signed dividend). The most
            // negative dividend by -1: itself, and no remainder.
            case Insn::Div: {
                const int32_t n = static_cast<int32_t>(a), q = static_cast<int32_t>(b);
                if (q == 0) {
                    hi = static_cast<uint64_t>(int64_t{n});
                    lo = n < 0 ? 1 : ~uint64_t{0};
                } else if (q == -1) {
                    // -1 has its own branch because INT_MIN / -1 overflows, which is undefined in
                    // C++ and traps on an x86 host. The unsigned negation wraps and leaves
                    // 0x80000000 as it is.
                    lo = sx32(0u - static_cast<uint32_t>(n));
                    hi = 0;
                } else {
                    // C++ truncates towards zero as the console does: -7 by 2 gives -3 in lo and
                    // -1 in hi.
                    lo = static_cast<uint64_t>(int64_t{n / q});
                    hi = static_cast<uint64_t>(int64_t{n % q});
                }
                return;
            }
            case Insn::Divu: {
                const uint32_t n = static_cast<uint32_t>(a), q = static_cast<uint32_t>(b);
                if (q == 0) {
                    hi = sx32(n);
                    lo = ~uint64_t{0};
                } else {
                    lo = sx32(n / q);
                    hi = sx32(n % q);
                }
                return;
            }
            case Insn::Ddiv: {
                const int64_t n = static_cast<int64_t>(a), q = static_cast<int64_t>(b);
                if (q == 0) {
                    hi = a;
                    lo = n < 0 ? 1 : ~uint64_t{0};
                } else if (q == -1) {
                    // The same detour for 64 bits: negating the unsigned a wraps where n / q would
                    // overflow.
                    lo = 0 - a;
                    hi = 0;
                } else {
                    lo = static_cast<uint64_t>(n / q);
                    hi = static_cast<uint64_t>(n % q);
                }
                return;
            }
            case Insn::Ddivu:
                if (b == 0) {
                    hi = a;
                    lo = ~uint64_t{0};
                } else {
                    lo = a / b;
                    hi = a % b;
                }
                return;
            case Insn::Mflo:
                return set(i.d, lo);
            case Insn::Mfhi:
                return set(i.d, hi);
            case Insn::Mthi:
                hi = a;
                return;
            case Insn::Mtlo:
                lo = a;
                return;
            case Insn::Lwl:
            case Insn::Lwr:
            case Insn::Swl:
            case Insn::Swr: {
                // The merges as the console does them: the aligned word, shifted and masked.
                const uint64_t aligned = address & ~uint64_t{3};
                const int k = static_cast<int>(address & 3);
                const bool left = i.kind == Insn::Lwl || i.kind == Insn::Swl;
                // For an address one past a word boundary, the left form shifts by 8 and the right
                // form by 16. With memory AA BB CC DD and a register of 11223344, Lwl at offset 1
                // gives BBCCDD44.
                const int shift = 8 * (left ? k : 3 - k);
                const uint64_t old_word = static_cast<uint64_t>(sx32(word(aligned)));
                if (i.kind == Insn::Lwl || i.kind == Insn::Lwr) {
                    // The sign extension of the mask decides who owns the upper register half. Lwl
                    // always replaces it with the loaded sign; Lwr does so only at shift 0, when
                    // it loads the whole word, and otherwise keeps the register's upper half.
                    const uint64_t mask = left ? static_cast<uint64_t>(sx32(0xFFFFFFFFu << shift))
                                               : static_cast<uint64_t>(sx32(0xFFFFFFFFu >> shift));
                    const uint64_t value = left ? static_cast<uint64_t>(sx32(old_word << shift)) : old_word >> shift;
                    return set(i.t, (value & mask) | (b & ~mask));
                }
                // A store masks the other way round, since here the memory word keeps its
                // unselected bytes: Swl of 11223344 at offset 1 over AA BB CC DD leaves AA 11 22
                // 33.
                const uint32_t mask = left ? 0xFFFFFFFFu >> shift : 0xFFFFFFFFu << shift;
                const uint32_t value = static_cast<uint32_t>(left ? b >> shift : b << shift);
                const uint32_t merged = (value & mask) | (static_cast<uint32_t>(old_word) & ~mask);
                return write(aligned, 4, merged);
            }
            case Insn::Ldl:
            case Insn::Ldr:
            case Insn::Sdl:
            case Insn::Sdr: {
                const uint64_t aligned = address & ~uint64_t{7};
                const int k = static_cast<int>(address & 7);
                const bool left = i.kind == Insn::Ldl || i.kind == Insn::Sdl;
                // The same merge over eight bytes. The unit fills the register, so the masks need
                // no sign extension.
                const int shift = 8 * (left ? k : 7 - k);
                const uint64_t unit = read(aligned, 8);
                if (i.kind == Insn::Ldl || i.kind == Insn::Ldr) {
                    const uint64_t mask = left ? ~uint64_t{0} << shift : ~uint64_t{0} >> shift;
                    const uint64_t value = left ? unit << shift : unit >> shift;
                    return set(i.t, (value & mask) | (b & ~mask));
                }
                const uint64_t mask = left ? ~uint64_t{0} >> shift : ~uint64_t{0} << shift;
                const uint64_t value = left ? b >> shift : b << shift;
                return write(aligned, 8, (value & mask) | (unit & ~mask));
            }
            case Insn::Mtc1:
                return set_fpr_word(i.d, static_cast<uint32_t>(b));
            case Insn::Mfc1:
                return set(i.d, sx32(fpr_word(i.s)));
            case Insn::Dmtc1:
                // The doubleword moves, loads and stores take the whole slot and ignore fr, unlike
                // the word forms around them.
                f[i.d] = b;
                return;
            case Insn::Dmfc1:
                return set(i.d, f[i.s]);
            case Insn::Lwc1:
                return set_fpr_word(i.d, static_cast<uint32_t>(read(address, 4)));
            case Insn::Ldc1:
                f[i.d] = read(address, 8);
                return;
            case Insn::Swc1:
                return write(address, 4, fpr_word(i.t));
            case Insn::Sdc1:
                return write(address, 8, f[i.t]);
            case Insn::AddS:
            case Insn::SubS:
            case Insn::MulS:
            case Insn::DivS:
                // The subtraction maps the kind to an FpuOp, so AddS, SubS, MulS and DivS must
                // stay consecutive in Insn and in the order of FpuOp. The double forms below rely
                // on the same.
                return set_single(i.d, sse_single(static_cast<FpuOp>(i.kind - Insn::AddS), single(i.s), single(i.t)));
            case Insn::AddD:
            case Insn::SubD:
            case Insn::MulD:
            case Insn::DivD:
                return set_double(i.d, sse_double(static_cast<FpuOp>(i.kind - Insn::AddD), dbl(i.s), dbl(i.t)));
            case Insn::SqrtS:
                return set_single(i.d, _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(single(i.s)))));
            case Insn::SqrtD: {
                const __m128d x = _mm_set_sd(dbl(i.s));
                // The intrinsic takes the root of its second operand's low lane and copies the
                // upper lane from the first, so passing x twice is enough.
                return set_double(i.d, _mm_cvtsd_f64(_mm_sqrt_sd(x, x)));
            }
            case Insn::AbsS:
            case Insn::NegS: {
                // The sign bit is edited as an integer, so a NaN keeps its payload and zero gets
                // the right sign. The upper half of the destination slot is preserved, as
                // set_single does.
                const uint32_t bits = static_cast<uint32_t>(f[i.s]);
                const uint32_t result = i.kind == Insn::AbsS ? bits & 0x7FFFFFFFu : bits ^ 0x80000000u;
                f[i.d] = (f[i.d] & ~uint64_t{0xFFFFFFFF}) | result;
                return;
            }
            case Insn::AbsD:
                f[i.d] = f[i.s] & ~(uint64_t{1} << 63);
                return;
            case Insn::NegD:
                f[i.d] = f[i.s] ^ (uint64_t{1} << 63);
                return;
            case Insn::MovS:
                f[i.d] = (f[i.d] & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(f[i.s]);
                return;
            case Insn::MovD:
                f[i.d] = f[i.s];
                return;
            case Insn::CvtSD:
                // The zero vector merely supplies the unused upper lanes. Narrowing rounds by the
                // host's current rounding mode.
                return set_single(i.d, _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(dbl(i.s)))));
            case Insn::CvtDS:
                return set_double(i.d, _mm_cvtsd_f64(_mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(single(i.s)))));
            case Insn::CvtSW:
                // The source goes through fpr_word, so an odd register works in the 32-bit mode;
                // the conversions from a 64-bit integer below read the full slot.
                return set_single(i.d,
                                  _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), static_cast<int32_t>(fpr_word(i.s)))));
            case Insn::CvtDW:
                return set_double(i.d,
                                  _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), static_cast<int32_t>(fpr_word(i.s)))));
            case Insn::CvtSL:
                return set_single(i.d, _mm_cvtss_f32(_mm_cvtsi64_ss(_mm_setzero_ps(), static_cast<int64_t>(f[i.s]))));
            case Insn::CvtDL:
                return set_double(i.d, _mm_cvtsd_f64(_mm_cvtsi64_sd(_mm_setzero_pd(), static_cast<int64_t>(f[i.s]))));
            // Out of range the host's "integer indefinite", as the generated code gives.
            case Insn::CvtWS:
                // Rounds by the host's current mode, where the Trunc forms always drop the
                // fraction: 2.75 becomes 3 under round-to-nearest but 2 under TruncWS. NaN and
                // values out of range give 0x80000000.
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(single(i.s)))));
            case Insn::CvtWD:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvtsd_si32(_mm_set_sd(dbl(i.s)))));
            case Insn::CvtLD:
                f[i.d] = static_cast<uint64_t>(_mm_cvtsd_si64(_mm_set_sd(dbl(i.s))));
                return;
            case Insn::TruncWS:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvttss_si32(_mm_set_ss(single(i.s)))));
            case Insn::TruncWD:
                return set_fpr_word(i.d, static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(dbl(i.s)))));
            // The ordered comparisons: false for NaN operands.
            case Insn::CEqS:
                condition = single(i.s) == single(i.t);
                return;
            case Insn::CLtS:
                condition = single(i.s) < single(i.t);
                return;
            case Insn::CLeS:
                condition = single(i.s) <= single(i.t);
                return;
            case Insn::CEqD:
                condition = dbl(i.s) == dbl(i.t);
                return;
            case Insn::CLtD:
                condition = dbl(i.s) < dbl(i.t);
                return;
            case Insn::CLeD:
                condition = dbl(i.s) <= dbl(i.t);
                return;
            default:
                return;
        }
    }
    // Decides from the registers and condition as they stand, so run() has to ask before the delay
    // slot executes. Comparisons with zero are signed over all 64 bits, and a kind not listed
    // counts as an unconditional branch.
    bool taken(const Insn& i) const {
        const int64_t s = static_cast<int64_t>(r[i.s]);
        switch (i.kind) {
            case Insn::Beq:
            case Insn::Beql:
                return r[i.s] == r[i.t];
            case Insn::Bne:
            case Insn::Bnel:
                return r[i.s] != r[i.t];
            case Insn::Bgtz:
            case Insn::Bgtzl:
                return s > 0;
            case Insn::Blez:
            case Insn::Blezl:
                return s <= 0;
            case Insn::Bltz:
            case Insn::Bltzl:
                return s < 0;
            case Insn::Bgez:
            case Insn::Bgezl:
                return s >= 0;
            case Insn::Bc1t:
            case Insn::Bc1tl:
                return condition;
            case Insn::Bc1f:
            case Insn::Bc1fl:
                return !condition;
            default:
                return true;
        }
    }
    // Runs function `which` of the program to its jr or syscall. The return address is the host's: jal
    // leaves ra alone, as the recompiled code does; a syscall calls the handler and returns.
    void run(const GuestProgram& program, size_t which) {
        const std::vector<Insn>& code = program.code[which];
        // The snapshot of a hooked function shows the registers on entry, before its first
        // instruction. hooked may be shorter than the list of functions; the rest count as not
        // hooked.
        if (which < program.hooked.size() && program.hooked[which]) look();
        for (size_t pc = 0; pc < code.size();) {
            // Calls recurse into run() and share this counter, so endless recursion in the guest
            // is stopped as well as an endless loop.
            if (++steps > step_limit) {
                std::fprintf(stderr, "the fixture's program runs on past %llu steps\n",
                             static_cast<unsigned long long>(step_limit));
                std::abort();
            }
            const Insn& i = code[pc];
            if (is_branch(i.kind)) {
                const bool jump = taken(i);
                // The slot runs whether or not an ordinary branch is taken, but a likely branch
                // that isn't taken skips it. The outcome was fixed above, so a slot that changes
                // the compared register can't alter it.
                if (jump || !is_likely(i.kind)) step(code[pc + 1]);
                // A taken branch lands on the label entry itself, which step() then passes over;
                // one not taken goes on behind the delay slot.
                pc = jump ? label(code, i.target) : pc + 2;
                continue;
            }
            switch (i.kind) {
                case Insn::Jal: {
                    // The slot runs before the call so that it can still set an argument, and
                    // before the save below so that a hi or lo written in it survives the call.
                    step(code[pc + 1]);
                    // What the callee does to hi, lo and the condition is gone when it returns.
                    const uint64_t saved_hi = hi, saved_lo = lo;
                    const bool saved_condition = condition;
                    // For jal the target is the index of a function in the program, not a label
                    // number as it is for branches.
                    run(program, static_cast<size_t>(i.target));
                    hi = saved_hi;
                    lo = saved_lo;
                    condition = saved_condition;
                    pc += 2;
                    break;
                }
                case Insn::Syscall:
                    look();
                    // This leaves the current function, not the whole program: a caller goes on
                    // after its jal, and anything behind the syscall is not executed.
                    return;
                case Insn::Jr:
                    step(code[pc + 1]);
                    return;
                default:
                    step(i);
                    ++pc;
                    break;
            }
        }
    }
    // Searches the one function by label number and takes the first match. An unknown label gives
    // the end of the code, which ends the loop in run() as a return would.
    static size_t label(const std::vector<Insn>& code, int target) {
        for (size_t k = 0; k < code.size(); ++k) {
            if (code[k].kind == Insn::Label && code[k].target == target) return k;
        }
        return code.size();
    }
};

}  // namespace N64Kiln::testing
