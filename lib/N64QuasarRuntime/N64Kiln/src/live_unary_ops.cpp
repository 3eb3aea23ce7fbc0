// The live generator's unary data operations: moves and conversions between GPRs and FPRs, with the host
// routines of the conversions that round in a named way.
#include <cmath>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"

namespace N64Kiln {
namespace {

using x86::eax;
using x86::rax;
using x86::xmm0;

bool is_float_kind(OperandKind k) {
    return k == OperandKind::FloatFd || k == OperandKind::FloatFs || k == OperandKind::FloatFt;
}
bool is_double_kind(OperandKind k) {
    return k == OperandKind::DoubleFd || k == OperandKind::DoubleFs || k == OperandKind::DoubleFt;
}
bool is_dword_kind(OperandKind k) {
    return k == OperandKind::DwordFd || k == OperandKind::DwordFs || k == OperandKind::DwordFt;
}

// Host routines that generated code calls for the conversions with a named rounding. They convert
// with SSE instructions, which give the "integer indefinite" value out of range instead of the
// undefined behaviour of a C++ cast.
int32_t word_from_float_current(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
int32_t word_from_double_current(double x) { return _mm_cvtsd_si32(_mm_set_sd(x)); }
int64_t dword_from_float_current(float x) { return _mm_cvtss_si64(_mm_set_ss(x)); }
int64_t dword_from_double_current(double x) { return _mm_cvtsd_si64(_mm_set_sd(x)); }

// Round to nearest, halfway cases to even, whatever the thread's rounding mode.
template <typename Result, typename Convert>
Result convert_nearest_even(Convert convert) {
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved & ~_MM_ROUND_MASK);
    const Result result = convert();
    _mm_setcsr(saved);
    return result;
}
int32_t round_word_from_float(float x) {
    return convert_nearest_even<int32_t>([x] { return word_from_float_current(x); });
}
int32_t round_word_from_double(double x) {
    return convert_nearest_even<int32_t>([x] { return word_from_double_current(x); });
}
int64_t round_dword_from_float(float x) {
    return convert_nearest_even<int64_t>([x] { return dword_from_float_current(x); });
}
int64_t round_dword_from_double(double x) {
    return convert_nearest_even<int64_t>([x] { return dword_from_double_current(x); });
}
// ceil and floor give integral values, so truncation converts them exactly.
int32_t ceil_word_from_float(float x) { return _mm_cvttss_si32(_mm_set_ss(std::ceil(x))); }
int32_t ceil_word_from_double(double x) { return _mm_cvttsd_si32(_mm_set_sd(std::ceil(x))); }
int64_t ceil_dword_from_float(float x) { return _mm_cvttss_si64(_mm_set_ss(std::ceil(x))); }
int64_t ceil_dword_from_double(double x) { return _mm_cvttsd_si64(_mm_set_sd(std::ceil(x))); }
int32_t floor_word_from_float(float x) { return _mm_cvttss_si32(_mm_set_ss(std::floor(x))); }
int32_t floor_word_from_double(double x) { return _mm_cvttsd_si32(_mm_set_sd(std::floor(x))); }
int64_t floor_dword_from_float(float x) { return _mm_cvttss_si64(_mm_set_ss(std::floor(x))); }
int64_t floor_dword_from_double(double x) { return _mm_cvttsd_si64(_mm_set_sd(std::floor(x))); }

}  // namespace

void LiveGenerator::emit_unary_op(const UnaryOpDesc& op, const InstrFields& f) {
    State& s = *state_;
    x86::Assembler& a = s.a;
    if (s.select_block) return;
    if (const State::Select* select = s.select_here(); select && select->role != State::kSelectBranch)
        return select->role == State::kSelectWrite ? s.emit_select(*select) : void();
    if (is_gpr_kind(op.output) && register_of(op.output, f) == 0) return;
    // Two Word kinds would need the odd-view pointer in the same scratch register.
    if ((is_word_kind(op.output) && is_word_kind(op.input)) || is_high_word_kind(op.output) ||
        is_high_word_kind(op.input)) {
        return s.fail();
    }
    using U = UnaryOpKind;
    if (f.reloc_type != 0) {
        if (op.kind != U::UpperImmediate || op.input != OperandKind::ImmUnsigned16 ||
            f.reloc_type != static_cast<uint8_t>(RelocType::R_MIPS_HI16)) {
            return s.fail();
        }
        const uint8_t role = s.reloc_role();
        if (role == State::kHighUnused || role == State::kHighKept) {
            if (!is_gpr_kind(op.output)) return s.fail();
            s.pending_high = State::high_of(register_of(op.output, f), f);
        }
        // Only the %lo accesses after it read the register, and they form their sums alone: whatever
        // the register holds until it is written again, nothing reads it (so it may as well keep the
        // value it has, and whatever copies of it the FPRs have).
        if (role == State::kHighUnused) return;
        // Straight into the output's register where it has one.
        const x86::Gp* host = is_gpr_kind(op.output) ? s.cached(register_of(op.output, f)) : nullptr;
        if (host) s.claim(register_of(op.output, f));
        s.relocated_upper(host ? *host : rax, f);
        s.store_operand(op.output, f, host ? *host : rax);
        return;
    }

    // Float input for the routines and conversions that take one, in xmm0.
    auto load_float_input = [&] { s.fpr_to_xmm(xmm0, register_of(op.input, f), is_float_kind(op.input)); };
    // A 32-bit integer result in eax goes to a Word output as it is, to a GPR sign-extended.
    auto store_word_result = [&] {
        if (is_gpr_kind(op.output)) a.movsxd(rax, eax);
        s.store_operand(op.output, f, rax);
    };
    auto store_float_result = [&](bool single) { s.xmm_to_fpr(register_of(op.output, f), xmm0, single); };
    // A double result goes straight into the output's xmm register where it has one (the operations
    // write the low 64 bits, all of the slot), else through xmm0.
    const x86::Xmm* double_output = is_double_kind(op.output) ? s.cached_fpr(register_of(op.output, f)) : nullptr;
    auto double_target = [&] { return double_output ? *double_output : xmm0; };
    auto store_double_result = [&] {
        if (double_output)
            s.wrote(kFprEntry + register_of(op.output, f));
        else
            store_float_result(false);
    };
    // A single result goes straight into the output's xmm register where the scalar operation's
    // keeping the rest of the register is right and costs no new wait: the register holds the whole
    // slot, or only the low word and is the input's too. Else through xmm0. (After reading the input.)
    auto single_target = [&]() -> x86::Xmm {
        const int out = register_of(op.output, f);
        const x86::Xmm* host = is_float_kind(op.output) ? s.cached_fpr(out) : nullptr;
        if (!host) return xmm0;
        if (s.is_single_only(out)) return !is_gpr_kind(op.input) && register_of(op.input, f) == out ? *host : xmm0;
        return s.cur.host >> (kFprEntry + out) & 1 ? *host : xmm0;
    };
    auto store_single_result = [&](const x86::Xmm& target) {
        if (target.id() == xmm0.id())
            store_float_result(true);
        else
            s.wrote(kFprEntry + register_of(op.output, f));
    };
    auto call_word_routine = [&](const void* routine, bool dword) {
        load_float_input();
        s.call_boundary();
        s.call_host(routine);
        // The destination is addressed only now: scratch registers do not survive the call.
        if (dword)
            s.store_operand(op.output, f, rax);
        else
            store_word_result();
    };

    const bool fpr_output = !is_gpr_kind(op.output) && register_of(op.output, f) >= 0;
    const x86::Xmm* out_fpr = fpr_output && (is_float_kind(op.output) || is_double_kind(op.output) ||
                                             is_dword_kind(op.output) || (register_of(op.output, f) & 1) == 0)
                                  ? s.cached_fpr(register_of(op.output, f))
                                  : nullptr;
    switch (op.kind) {
        case U::Copy:
            // mtc1 or dmtc1 of the GPR the FPR is already a copy of changes nothing.
            if (is_gpr_kind(op.input) && (is_word_kind(op.output) || is_dword_kind(op.output))) {
                const int fs = register_of(op.output, f), rt = register_of(op.input, f);
                if (rt != 0 && s.copy_of(fs, is_dword_kind(op.output)) == rt && !(s.stale_fprs >> fs & 1)) return;
            }
            if (s.copy_unwritten()) {
                // Nothing reads the FPR before it is written again but conversions and moves back,
                // which take the copy from the GPR.
                if (!is_gpr_kind(op.input) || is_gpr_kind(op.output)) return s.fail();
                // The FPR's value changes though nothing is written: whatever was known of its old
                // value (stack words it holds, the doubleword it last loaded) no longer holds.
                s.changed(kFprEntry + register_of(op.output, f));
                s.note_copy(op, f);
                s.stale_fprs |= entry_bit(register_of(op.output, f));
                s.eax_word_fpr = -1;
                return;
            }
            // mov.s and mov.d between xmm registers; mtc1 from a general register straight into one.
            if ((is_float_kind(op.input) || is_double_kind(op.input)) &&
                (is_float_kind(op.output) || is_double_kind(op.output))) {
                const bool single = is_float_kind(op.output);
                s.fpr_to_xmm(xmm0, register_of(op.input, f), single);
                s.xmm_to_fpr(register_of(op.output, f), xmm0, single);
                return;
            }
            if (out_fpr && is_word_kind(op.output) && is_gpr_kind(op.input)) {
                const int rt = register_of(op.input, f);
                const int fs = register_of(op.output, f);
                bool in_register = true;
                if (rt == 0) {
                    a.xor_(eax, eax);
                    in_register = s.set_word(fs, eax);
                } else if (const x86::Gp* source = s.read_gpr32(rt)) {
                    in_register = s.set_word(fs, source->r32());
                } else {
                    in_register = s.set_word(fs, x86::dword_ptr(kContext, 8 * rt));
                }
                if (in_register) s.wrote(kFprEntry + register_of(op.output, f));
                s.note_copy(op, f);
                return;
            }
            // dmtc1 from a GPR kept in a register moves it straight across.
            if (is_dword_kind(op.output) && is_gpr_kind(op.input)) {
                if (const x86::Gp* source = s.read_gpr(register_of(op.input, f))) {
                    s.gp_to_fpr(register_of(op.output, f), *source, false);
                    s.note_copy(op, f);
                    return;
                }
            }
            // dmfc1 of a copy reads the GPR it copies.
            if (is_dword_kind(op.input) && is_gpr_kind(op.output)) {
                if (const int g = s.copy_of(register_of(op.input, f), true); g >= 0) {
                    s.load_gpr(rax, g);
                    s.store_operand(op.output, f, rax);
                    return;
                }
            }
            // mfhi and mflo into a GPR kept in a register: one move.
            if (is_gpr_kind(op.output) && (op.input == OperandKind::Hi || op.input == OperandKind::Lo)) {
                if (const x86::Gp* host = s.cached(register_of(op.output, f))) {
                    s.claim(register_of(op.output, f));
                    if (!s.load_operand(*host, op.input, f)) return s.fail();
                    s.wrote(register_of(op.output, f));
                    return;
                }
            }
            if (!s.load_operand(rax, op.input, f)) return s.fail();
            if (!s.store_operand(op.output, f, rax)) return s.fail();
            s.note_copy(op, f);
            return;
        case U::SignExtend32:
        case U::SignExtendWord:
            // mfc1 of a copy sign-extends the GPR's low word instead, and one right after a conversion
            // into the FPR the conversion's result, still in eax.
            if (is_word_kind(op.input) && is_gpr_kind(op.output) && s.word_in_eax(register_of(op.input, f))) {
                return s.store_gpr_sext32(register_of(op.output, f), rax);
            }
            if (is_word_kind(op.input) && is_gpr_kind(op.output) && (register_of(op.input, f) & 1) == 0) {
                if (const int g = s.copy_of(register_of(op.input, f), false); g >= 0) {
                    const asmjit::Operand source = s.gpr_operand32(g);
                    a.emit(x86::Inst::kIdMovsxd, rax, source);
                    s.store_operand(op.output, f, rax);
                    return;
                }
            }
            if (!s.load_operand(rax, op.input, f)) return s.fail();
            if (is_gpr_kind(op.output)) return s.store_gpr_sext32(register_of(op.output, f), rax);
            a.movsxd(rax, eax);
            if (!s.store_operand(op.output, f, rax)) return s.fail();
            return;
        case U::UpperImmediate:
            if (op.input != OperandKind::ImmUnsigned16 && op.input != OperandKind::ImmSigned16) return s.fail();
            if (is_gpr_kind(op.output))
                return s.store_gpr_imm(register_of(op.output, f),
                                       int64_t{static_cast<int32_t>(uint32_t{f.imm16} << 16)});
            a.mov(rax, int64_t{static_cast<int32_t>(uint32_t{f.imm16} << 16)});
            s.store_operand(op.output, f, rax);
            return;
        case U::NegFloat:
        case U::AbsFloat:
            s.fpr_to_gp(rax, register_of(op.input, f), true);
            if (op.kind == U::NegFloat)
                a.xor_(eax, 0x80000000u);
            else
                a.and_(eax, 0x7FFFFFFF);
            s.gp_to_fpr(register_of(op.output, f), rax, true);
            return;
        case U::NegDouble:
        case U::AbsDouble:
            s.fpr_to_gp(rax, register_of(op.input, f), false);
            if (op.kind == U::NegDouble)
                a.btc(rax, 63);
            else
                a.btr(rax, 63);
            s.gp_to_fpr(register_of(op.output, f), rax, false);
            return;
        case U::SquareRootFloat: {
            // The square root is correctly rounded, so the instruction gives what sqrtf gives.
            const asmjit::Operand input = s.fpr_operand(register_of(op.input, f), true);
            const x86::Xmm target = single_target();
            a.emit(x86::Inst::kIdSqrtss, target, input);
            store_single_result(target);
            return;
        }
        case U::SquareRootDouble: {
            const asmjit::Operand input = s.fpr_operand(register_of(op.input, f), false);
            a.emit(x86::Inst::kIdSqrtsd, double_target(), input);
            store_double_result();
            return;
        }
        case U::FloatFromWord:
        case U::DoubleFromWord:
            // A word copied from a GPR converts from there; one kept in an xmm register converts in it
            // (the packed forms; lane 0 is the word).
            if (const int in = register_of(op.input, f); is_word_kind(op.input) && (in & 1) == 0) {
                if (const int g = s.copy_of(in, false); g >= 0) {
                    const asmjit::Operand source = s.gpr_operand32(g);
                    if (op.kind == U::FloatFromWord) {
                        const x86::Xmm target = single_target();
                        a.emit(x86::Inst::kIdCvtsi2ss, target, source);
                        store_single_result(target);
                    } else {
                        a.emit(x86::Inst::kIdCvtsi2sd, double_target(), source);
                        store_double_result();
                    }
                    return;
                }
                if (const x86::Xmm* host = s.read_fpr(in)) {
                    if (op.kind == U::FloatFromWord) {
                        a.cvtdq2ps(xmm0, *host);
                        store_float_result(true);
                    } else {
                        a.cvtdq2pd(double_target(), *host);
                        store_double_result();
                    }
                    return;
                }
            }
            if (!s.load_operand(rax, op.input, f)) return s.fail();
            if (op.kind == U::FloatFromWord)
                a.cvtsi2ss(xmm0, eax);
            else
                a.cvtsi2sd(xmm0, eax);
            store_float_result(op.kind == U::FloatFromWord);
            return;
        case U::FloatFromDword:
        case U::DoubleFromDword: {
            const int g = is_dword_kind(op.input) ? s.copy_of(register_of(op.input, f), true) : -1;
            asmjit::Operand input = rax;
            if (g >= 0)
                input = s.gpr_operand(g);
            else if (!s.load_operand(rax, op.input, f))
                return s.fail();
            if (op.kind == U::FloatFromDword) {
                const x86::Xmm target = single_target();
                a.emit(x86::Inst::kIdCvtsi2ss, target, input);
                store_single_result(target);
            } else {
                a.emit(x86::Inst::kIdCvtsi2sd, double_target(), input);
                store_double_result();
            }
            return;
        }
        case U::DoubleFromFloat: {
            const asmjit::Operand input = s.fpr_operand(register_of(op.input, f), true);
            a.emit(x86::Inst::kIdCvtss2sd, double_target(), input);
            store_double_result();
            return;
        }
        case U::FloatFromDouble: {
            const asmjit::Operand input = s.fpr_operand(register_of(op.input, f), false);
            const x86::Xmm target = single_target();
            a.emit(x86::Inst::kIdCvtsd2ss, target, input);
            store_single_result(target);
            return;
        }
        case U::TruncWordFromFloat:
        case U::TruncWordFromDouble:
            a.emit(op.kind == U::TruncWordFromFloat ? x86::Inst::kIdCvttss2si : x86::Inst::kIdCvttsd2si, eax,
                   s.fpr_operand(register_of(op.input, f), op.kind == U::TruncWordFromFloat));
            store_word_result();
            // The usual mfc1 right after reads eax instead of the FPR.
            if (is_word_kind(op.output) && (register_of(op.output, f) & 1) == 0)
                s.note_word_in_eax(register_of(op.output, f));
            return;
        case U::TruncDwordFromFloat:
        case U::TruncDwordFromDouble:
            load_float_input();
            if (op.kind == U::TruncDwordFromFloat)
                a.cvttss2si(rax, xmm0);
            else
                a.cvttsd2si(rax, xmm0);
            s.store_operand(op.output, f, rax);
            return;
        case U::WordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&word_from_float_current), false);
        case U::WordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&word_from_double_current), false);
        case U::DwordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&dword_from_float_current), true);
        case U::DwordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&dword_from_double_current), true);
        case U::RoundWordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&round_word_from_float), false);
        case U::RoundWordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&round_word_from_double), false);
        case U::RoundDwordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&round_dword_from_float), true);
        case U::RoundDwordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&round_dword_from_double), true);
        case U::CeilWordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&ceil_word_from_float), false);
        case U::CeilWordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&ceil_word_from_double), false);
        case U::CeilDwordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&ceil_dword_from_float), true);
        case U::CeilDwordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&ceil_dword_from_double), true);
        case U::FloorWordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&floor_word_from_float), false);
        case U::FloorWordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&floor_word_from_double), false);
        case U::FloorDwordFromFloat:
            return call_word_routine(reinterpret_cast<const void*>(&floor_dword_from_float), true);
        case U::FloorDwordFromDouble:
            return call_word_routine(reinterpret_cast<const void*>(&floor_dword_from_double), true);
        default:
            // ZeroExtend32, AsSigned64, AsUnsigned64 and the shift masks only qualify operands.
            return s.fail();
    }
}

}  // namespace N64Kiln
