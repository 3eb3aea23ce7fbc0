// The live generator's data operations: arithmetic, logic, shifts, comparisons, loads and stores,
// moves and conversions, multiply and divide, and the coprocessor-0 and FPU-control moves.
#include <cfenv>
#include <cmath>
#include <emmintrin.h>
#include <optional>
#include <xmmintrin.h>

#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"

namespace N64Kiln {

bool is_gpr_kind(OperandKind k) { return k == OperandKind::Rd || k == OperandKind::Rs || k == OperandKind::Rt; }
bool is_word_kind(OperandKind k) {
    return k == OperandKind::WordFd || k == OperandKind::WordFs || k == OperandKind::WordFt;
}
bool is_high_word_kind(OperandKind k) {
    return k == OperandKind::HighWordFd || k == OperandKind::HighWordFs || k == OperandKind::HighWordFt;
}
bool is_immediate_kind(OperandKind k) {
    return k == OperandKind::ImmSigned16 || k == OperandKind::ImmUnsigned16 || k == OperandKind::ShiftAmount ||
           k == OperandKind::ShiftAmountPlus32 || k == OperandKind::Zero;
}

namespace {

using asmjit::Label;
using x86::eax;
using x86::ecx;
using x86::edx;
using x86::r10;
using x86::r11;
using x86::rax;
using x86::rcx;
using x86::rdx;
using x86::xmm0;
using x86::xmm1;

int register_of(OperandKind k, const InstrFields& f) {
    switch (k) {
        case OperandKind::Rd:
            return f.rd;
        case OperandKind::Rs:
            return f.rs;
        case OperandKind::Rt:
            return f.rt;
        case OperandKind::FloatFd:
        case OperandKind::DoubleFd:
        case OperandKind::WordFd:
        case OperandKind::DwordFd:
            return f.fd;
        case OperandKind::FloatFs:
        case OperandKind::DoubleFs:
        case OperandKind::WordFs:
        case OperandKind::DwordFs:
            return f.fs;
        default:
            return f.ft;
    }
}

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

// The MIPS rounding-mode field of FCSR against the host thread's rounding mode.
int64_t fpu_control_read_routine() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO:
            return 1;
        case FE_UPWARD:
            return 2;
        case FE_DOWNWARD:
            return 3;
        default:
            return 0;
    }
}
void fpu_control_write_routine(uint64_t value) {
    static const int kModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(kModes[value & 3]);
}

// The value of an operand that is a constant.
std::optional<int32_t> immediate_value(OperandKind kind, const InstrFields& f) {
    switch (kind) {
        case OperandKind::ImmUnsigned16:
            return int32_t{f.imm16};
        case OperandKind::ImmSigned16:
            return int32_t{static_cast<int16_t>(f.imm16)};
        case OperandKind::ShiftAmount:
            return f.sa;
        case OperandKind::ShiftAmountPlus32:
            return f.sa + 32;
        case OperandKind::Zero:
            return 0;
        default:
            return std::nullopt;
    }
}

// An optional constant operand (std::optional draws false uninitialized-use warnings from gcc here).
class Immediate {
public:
    Immediate& operator=(int32_t value) {
        value_ = value;
        set_ = true;
        return *this;
    }
    void reset() { set_ = false; }
    explicit operator bool() const { return set_; }
    int32_t operator*() const { return value_; }

private:
    int32_t value_ = 0;
    bool set_ = false;
};

bool is_load(BinaryOpKind k) { return k >= BinaryOpKind::LoadDword && k <= BinaryOpKind::LoadWordRight; }

}  // namespace

void LiveGenerator::State::section_address_to_eax(const InstrFields& f) {
    const int32_t* table = f.reloc_is_reference ? config.reference_section_addresses : config.section_addresses;
    a.mov(eax, x86::ptr_abs(reinterpret_cast<uint64_t>(table + f.reloc_section), 4));
}

void LiveGenerator::State::relocated_low16(const x86::Gp& dst, const InstrFields& f) {
    section_address_to_eax(f);
    if (f.reloc_section_offset != 0) a.add(eax, static_cast<int32_t>(f.reloc_section_offset));
    a.movsx(dst, x86::ax);
}

void LiveGenerator::State::relocated_upper(const x86::Gp& dst, const InstrFields& f) {
    // X minus its low half sign-extended: what lui must hold for addiu's signed low half to add up to X.
    // X minus its low half sign-extended is X rounded to the nearest multiple of 0x10000, halves upward.
    section_address_to_eax(f);
    a.add(eax, static_cast<int32_t>(f.reloc_section_offset + 0x8000));
    a.and_(eax, 0xFFFF0000u);
    a.movsxd(dst, eax);
}

int32_t LiveGenerator::State::whole_relocated_address(const InstrFields& f) {
    // With Y = X + 0x8000, the lui holds Y's upper half sign-extended and the low half adds
    // (Y & 0xFFFF) - 0x8000: together Y sign-extended, less 0x8000.
    if (pending_high != high_of(f.rs, f)) fail();
    section_address_to_eax(f);
    a.add(eax, static_cast<int32_t>(f.reloc_section_offset + 0x8000));
    a.movsxd(rax, eax);
    return -0x8000;
}

void LiveGenerator::State::whole_relocated_word(const InstrFields& f) {
    if (pending_high != high_of(f.rs, f)) fail();
    section_address_to_eax(f);
    if (f.reloc_section_offset != 0) a.add(eax, static_cast<int32_t>(f.reloc_section_offset));
}

void LiveGenerator::State::store_dword(x86::Mem m, const x86::Gp& value) {
    x86::Mem high = m, low = m;
    high.setSize(4);
    low.setSize(4);
    low.addOffset(4);
    a.mov(low, value.r32());
    a.shr(value.r64(), 32);
    a.mov(high, value.r32());
}

void LiveGenerator::State::load_dword(const x86::Gp& dst, x86::Mem m, const x86::Gp& scratch) {
    x86::Mem high = m, low = m;
    high.setSize(4);
    low.setSize(4);
    low.addOffset(4);
    a.mov(scratch.r32(), high);
    a.mov(dst.r32(), low);
    a.shl(scratch.r64(), 32);
    a.or_(dst.r64(), scratch.r64());
}

// The guest address of an unaligned pair into rax, aligned down to its unit, with 8 x the byte offset
// in the unit in ecx and the aligned address of the unit that holds the last byte in rdx.
static void unaligned_addresses(LiveGenerator::State& s, const LiveGenerator::State::UnalignedPair& pair) {
    x86::Assembler& a = s.a;
    const int m = pair.unit - 1;
    if (const x86::Gp* base = s.read_gpr(pair.base)) {
        a.lea(rax, x86::ptr(*base, pair.left_offset));
    } else {
        s.load_gpr(rax, pair.base);
        a.lea(rax, x86::ptr(rax, pair.left_offset));
    }
    a.mov(ecx, eax);
    a.and_(ecx, m);
    a.shl(ecx, 3);
    a.lea(rdx, x86::ptr(rax, m));
    a.and_(rdx, ~int64_t{m});
    a.and_(rax, ~int64_t{m});
}

// Both halves of an unaligned load at once: the units that hold the first and the last byte (the
// same one when the access is aligned) as one big-endian number, shifted to the accessed bytes.
void LiveGenerator::State::fused_unaligned_load(const UnalignedPair& pair) {
    unaligned_addresses(*this, pair);
    if (pair.unit == 4) {
        // Merged in the register's own host register where it has one (the addresses are taken).
        const x86::Gp* host = cached(pair.rt);
        if (host) claim(pair.rt);
        const x86::Gp dst = host ? *host : rax;
        a.mov(edx, x86::dword_ptr(kBase, rdx));
        a.mov(dst.r32(), x86::dword_ptr(kBase, rax));
        a.shl(dst, 32);
        a.or_(dst, rdx);
        a.shl(dst, x86::cl);
        a.sar(dst, 32);
        return store_gpr(pair.rt, dst);
    } else {
        if (!spare_scratch) return fail();
        load_dword(rdx, x86::qword_ptr(kBase, rdx), r10);
        load_dword(rax, x86::qword_ptr(kBase, rax), r10);
        a.shld(rax, rdx, x86::cl);
    }
    store_gpr(pair.rt, rax);
}

// Both halves of an unaligned store at once: each unit that holds accessed bytes is read, merged and
// written back, the one with the last byte first, so that an aligned access (one unit) ends with all
// of the value.
void LiveGenerator::State::fused_unaligned_store(const UnalignedPair& pair) {
    // A word store takes only the value's low word.
    const x86::Gp* value = pair.unit == 4 ? read_gpr32(pair.rt) : read_gpr(pair.rt);
    if (pair.unit == 4) {
        // In xmm registers, leaving the general ones to the cache: the two words as one 64-bit lane,
        // the accessed bytes masked out and the value shifted in.
        unaligned_addresses(*this, pair);
        a.movd(xmm0, x86::dword_ptr(kBase, rdx));
        insert_word(xmm0, x86::dword_ptr(kBase, rax), 1);
        a.movd(kXmmScratch[0], ecx);
        a.pcmpeqd(xmm1, xmm1);
        a.psllq(xmm1, 32);
        a.psrlq(xmm1, kXmmScratch[0]);
        if (value)
            a.movd(kXmmScratch[1], value->r32());
        else
            a.movd(kXmmScratch[1], x86::dword_ptr(kContext, 8 * pair.rt));
        a.psllq(kXmmScratch[1], 32);
        a.psrlq(kXmmScratch[1], kXmmScratch[0]);
        a.pandn(xmm1, xmm0);
        a.por(xmm1, kXmmScratch[1]);
        a.movd(x86::dword_ptr(kBase, rdx), xmm1);
        if (has_sse41) {
            a.pextrd(x86::dword_ptr(kBase, rax), xmm1, 1);
        } else {
            a.pshufd(xmm1, xmm1, 0x55);
            a.movd(x86::dword_ptr(kBase, rax), xmm1);
        }
        return;
    }
    if (!spare_scratch) return fail();
    auto value_to_r11 = [&] {
        if (value && pair.unit == 4)
            a.mov(x86::r11d, value->r32());
        else if (value)
            a.mov(r11, *value);
        else if (pair.unit == 4)
            a.mov(x86::r11d, x86::dword_ptr(kContext, 8 * pair.rt));
        else
            a.mov(r11, gpr(pair.rt));
    };
    unaligned_addresses(*this, pair);
    if (pair.unit == 4) {
        a.mov(x86::r10d, x86::dword_ptr(kBase, rax));
        a.shl(r10, 32);
        a.mov(x86::r11d, x86::dword_ptr(kBase, rdx));
        a.or_(r10, r11);
        a.mov(r11, uint64_t{0xFFFFFFFF00000000u});
        a.shr(r11, x86::cl);
        a.not_(r11);
        a.and_(r10, r11);
        value_to_r11();
        a.shl(r11, 32);
        a.shr(r11, x86::cl);
        a.or_(r10, r11);
        a.mov(x86::dword_ptr(kBase, rdx), x86::r10d);
        a.shr(r10, 32);
        a.mov(x86::dword_ptr(kBase, rax), x86::r10d);
        return;
    }
    // The unit with the last byte takes the value's last bytes at its top: a shift by 64 - 8k, which
    // the host takes modulo 64, so an aligned store takes the whole value there.
    load_dword(r10, x86::qword_ptr(kBase, rdx), r11);
    a.neg(ecx);
    a.add(ecx, 64);
    a.mov(r11, -1);
    a.shl(r11, x86::cl);
    a.not_(r11);
    a.and_(r10, r11);
    value_to_r11();
    a.shl(r11, x86::cl);
    a.or_(r10, r11);
    a.rol(r10, 32);
    a.mov(x86::qword_ptr(kBase, rdx), r10);
    a.neg(ecx);
    a.add(ecx, 64);
    load_dword(r10, x86::qword_ptr(kBase, rax), r11);
    a.mov(r11, -1);
    a.shr(r11, x86::cl);
    a.not_(r11);
    a.and_(r10, r11);
    value_to_r11();
    a.shr(r11, x86::cl);
    a.or_(r10, r11);
    a.rol(r10, 32);
    a.mov(x86::qword_ptr(kBase, rax), r10);
}

bool LiveGenerator::State::load_operand(const x86::Gp& dst, OperandKind kind, const InstrFields& f) {
    switch (kind) {
        case OperandKind::Rd:
        case OperandKind::Rs:
        case OperandKind::Rt:
            load_gpr(dst, register_of(kind, f));
            return true;
        case OperandKind::FloatFd:
        case OperandKind::FloatFs:
        case OperandKind::FloatFt:
            fpr_to_gp(dst, register_of(kind, f), true);
            return true;
        case OperandKind::DoubleFd:
        case OperandKind::DoubleFs:
        case OperandKind::DoubleFt:
        case OperandKind::DwordFd:
        case OperandKind::DwordFs:
        case OperandKind::DwordFt:
            fpr_to_gp(dst, register_of(kind, f), false);
            return true;
        case OperandKind::WordFd:
        case OperandKind::WordFs:
        case OperandKind::WordFt:
            fpr_word_to_gp(dst, register_of(kind, f), r11);
            return true;
        case OperandKind::ImmUnsigned16:
            a.mov(dst, uint64_t{f.imm16});
            return true;
        case OperandKind::ImmSigned16:
            a.mov(dst, int64_t{static_cast<int16_t>(f.imm16)});
            return true;
        case OperandKind::ShiftAmount:
            a.mov(dst, int64_t{f.sa});
            return true;
        case OperandKind::ShiftAmountPlus32:
            a.mov(dst, int64_t{f.sa + 32});
            return true;
        case OperandKind::FpCondition:
            if (!uses_condition) return fail(), false;
            a.mov(dst, kCondition);
            return true;
        case OperandKind::Hi:
            if (!uses_hilo) return fail(), false;
            a.mov(dst, kHi);
            return true;
        case OperandKind::Lo:
            if (!uses_hilo) return fail(), false;
            a.mov(dst, kLo);
            return true;
        case OperandKind::Zero:
            a.xor_(dst.r32(), dst.r32());
            return true;
        default:
            return false;
    }
}

bool LiveGenerator::State::store_operand(OperandKind kind, const InstrFields& f, const x86::Gp& src) {
    switch (kind) {
        case OperandKind::Rd:
        case OperandKind::Rs:
        case OperandKind::Rt:
            store_gpr(register_of(kind, f), src);
            return true;
        case OperandKind::FloatFd:
        case OperandKind::FloatFs:
        case OperandKind::FloatFt:
            gp_to_fpr(register_of(kind, f), src, true);
            return true;
        case OperandKind::DoubleFd:
        case OperandKind::DoubleFs:
        case OperandKind::DoubleFt:
        case OperandKind::DwordFd:
        case OperandKind::DwordFs:
        case OperandKind::DwordFt:
            gp_to_fpr(register_of(kind, f), src, false);
            return true;
        case OperandKind::WordFd:
        case OperandKind::WordFs:
        case OperandKind::WordFt:
            gp_to_fpr_word(register_of(kind, f), src, r11);
            return true;
        case OperandKind::FpCondition:
            if (!uses_condition) return fail(), false;
            a.mov(kCondition, src);
            return true;
        case OperandKind::Hi:
            if (!uses_hilo) return fail(), false;
            a.mov(kHi, src);
            return true;
        case OperandKind::Lo:
            if (!uses_hilo) return fail(), false;
            a.mov(kLo, src);
            return true;
        default:
            return false;
    }
}

// lw into a GPR or ldc1 into an FPR kept in an xmm register, from words of the stack known to be in
// registers: done from there (the stored value itself when both words are one FPR's slot); false,
// emitting nothing, when the words are not known.
static bool forward_stack_load(LiveGenerator::State& s, const BinaryOpDesc& op, const InstrFields& f, int32_t offset) {
    x86::Assembler& a = s.a;
    const int out = register_of(op.output, f);
    if (op.kind == BinaryOpKind::LoadWord) {
        const LiveGenerator::State::StackWord* known = s.stack_word(offset);
        if (!known) return false;
        s.emit_to_gpr(out, x86::Inst::kIdMovsxd, s.stack_word_operand(*known, rax));
        return true;
    }
    const x86::Xmm* host = s.cached_fpr(out);
    const LiveGenerator::State::StackWord* high = s.stack_word(offset);
    const LiveGenerator::State::StackWord* low = s.stack_word(offset + 4);
    if (!host || !high || !low) return false;
    auto same = [](const LiveGenerator::State::StackWord& x, const LiveGenerator::State::StackWord& y) {
        return x.offset == y.offset && x.entry == y.entry && x.lane == y.lane;
    };
    if (const LiveGenerator::State::StackLoad& last = s.fpr_stack_loads[out];
        last.valid && last.offset == offset && same(last.high, *high) && same(last.low, *low)) {
        return true;
    }
    const LiveGenerator::State::StackLoad load{true, offset, *high, *low};
    if (high->entry == low->entry && high->entry >= kFprEntry && high->lane == 1 && low->lane == 0) {
        s.fpr_to_xmm(*host, high->entry - kFprEntry, false);
    } else {
        // Both words read before the register is written: either may come from it.
        const asmjit::Operand low_word = s.stack_word_operand(*low, rax);
        const asmjit::Operand high_word = s.stack_word_operand(*high, rcx);
        a.emit(x86::Inst::kIdMovd, *host, low_word);
        if (s.has_sse41) {
            a.emit(x86::Inst::kIdPinsrd, *host, high_word, asmjit::Imm(1));
        } else {
            a.emit(x86::Inst::kIdMovd, xmm1, high_word);
            a.punpckldq(*host, xmm1);
        }
    }
    s.wrote(kFprEntry + out);
    s.fpr_stack_loads[out] = load;
    return true;
}

// Notes the words a load from sp read as held by its register once its code is emitted.
struct StackLoadNote {
    explicit StackLoadNote(LiveGenerator::State& state) : s(state) {}
    StackLoadNote(const StackLoadNote&) = delete;
    StackLoadNote& operator=(const StackLoadNote&) = delete;
    ~StackLoadNote() {
        if (entry < 0) return;
        if (entry < kFprEntry) {
            s.note_stack_word(offset, entry, 0);
        } else {
            s.note_stack_word(offset, entry, 1);
            s.note_stack_word(offset + 4, entry, 0);
        }
    }
    LiveGenerator::State& s;
    int32_t offset = 0;
    int entry = -1;  // none
};

void LiveGenerator::emit_binary_op(const BinaryOpDesc& op, const InstrFields& f) {
    State& s = *state_;
    x86::Assembler& a = s.a;
    if (s.select_block) return;
    if (const State::Select* select = s.select_here(); select && select->role != State::kSelectBranch)
        return select->role == State::kSelectWrite ? s.emit_select(*select) : void();
    if (is_gpr_kind(op.output) && register_of(op.output, f) == 0) return;
    if (is_word_kind(op.operands[0]) || is_word_kind(op.operands[1]) ||
        (is_word_kind(op.output) && op.kind != BinaryOpKind::LoadWord)) {
        return s.fail();
    }
    if (is_high_word_kind(op.output) || is_high_word_kind(op.operands[0]) || is_high_word_kind(op.operands[1])) {
        return s.fail();
    }
    const bool relocated = f.reloc_type != 0;
    if (relocated &&
        (f.reloc_type != static_cast<uint8_t>(RelocType::R_MIPS_LO16) || !is_immediate_kind(op.operands[1]) ||
         !(op.kind == BinaryOpKind::Add32 || op.kind == BinaryOpKind::Add64 || is_load(op.kind)))) {
        return s.fail();
    }
    // The %lo half of a pair whose sum this instruction forms alone, not reading the lui's register.
    const bool whole_sum = relocated && s.reloc_role() == State::kLowWhole &&
                           !(op.kind >= BinaryOpKind::LoadDwordLeft && op.kind <= BinaryOpKind::LoadWordRight);
    const UnaryOpKind t0 = op.operand_transforms[0], t1 = op.operand_transforms[1];
    if (!(t0 == UnaryOpKind::Copy || t0 == UnaryOpKind::ZeroExtend32 || t0 == UnaryOpKind::AsSigned64 ||
          t0 == UnaryOpKind::AsUnsigned64) ||
        !(t1 == UnaryOpKind::Copy || t1 == UnaryOpKind::AsSigned64 || t1 == UnaryOpKind::AsUnsigned64 ||
          t1 == UnaryOpKind::MaskShift5 || t1 == UnaryOpKind::MaskShift6)) {
        return s.fail();
    }
    const bool is_signed = t0 == UnaryOpKind::AsSigned64;

    using K = BinaryOpKind;
    // lw and ldc1 from sp: words the stack is known to hold come from their registers, and the words
    // loaded are known to be in the load's register afterwards, whichever way it goes below.
    StackLoadNote stack_note(s);
    if (f.rs == kSp && !relocated && op.operands[0] == OperandKind::Rs && is_immediate_kind(op.operands[1]) &&
        ((op.kind == K::LoadWord && is_gpr_kind(op.output)) || (op.kind == K::LoadDword && !is_gpr_kind(op.output)))) {
        const int32_t offset = static_cast<int16_t>(f.imm16);
        if (forward_stack_load(s, op, f, offset)) {
            if (op.kind == K::LoadWord) s.note_stack_word(offset, register_of(op.output, f), 0);
            return;
        }
        stack_note.offset = offset;
        stack_note.entry = op.kind == K::LoadWord ? register_of(op.output, f) : kFprEntry + register_of(op.output, f);
    }
    // Floating-point operations work in xmm registers straight from the context.
    switch (op.kind) {
        case K::FloatAdd:
        case K::FloatSub:
        case K::FloatMul:
        case K::FloatDiv:
        case K::DoubleAdd:
        case K::DoubleSub:
        case K::DoubleMul:
        case K::DoubleDiv: {
            const bool single =
                op.kind == K::FloatAdd || op.kind == K::FloatSub || op.kind == K::FloatMul || op.kind == K::FloatDiv;
            const int fs = register_of(op.operands[0], f), ft = register_of(op.operands[1], f);
            using Id = x86::Inst::Id;
            Id id = Id::kIdDivsd;
            switch (op.kind) {
                case K::FloatAdd:
                    id = Id::kIdAddss;
                    break;
                case K::FloatSub:
                    id = Id::kIdSubss;
                    break;
                case K::FloatMul:
                    id = Id::kIdMulss;
                    break;
                case K::FloatDiv:
                    id = Id::kIdDivss;
                    break;
                case K::DoubleAdd:
                    id = Id::kIdAddsd;
                    break;
                case K::DoubleSub:
                    id = Id::kIdSubsd;
                    break;
                case K::DoubleMul:
                    id = Id::kIdMulsd;
                    break;
                default:
                    break;
            }
            // Into a cached destination directly: in place when it is the first operand (a single
            // keeps the slot's high word that way), else after a copy when a double overwrites it.
            const int fd = register_of(op.output, f);
            // With AVX, a double goes from both operands straight into its register (a single cannot:
            // the three-operand forms take the rest of the register from the first operand).
            // So does a single whose register keeps only its low word.
            const bool whole = !single || s.is_single_only(fd);
            if (const x86::Xmm* out = s.cached_fpr(fd); out && s.has_avx && whole && fd != fs) {
                const x86::Xmm* first = s.read_fpr(fs);
                if (!first) s.fpr_to_xmm(xmm0, fs, single);
                const asmjit::Operand second = s.fpr_operand(ft, single);
                const Id vex = id == Id::kIdAddsd   ? Id::kIdVaddsd
                               : id == Id::kIdSubsd ? Id::kIdVsubsd
                               : id == Id::kIdMulsd ? Id::kIdVmulsd
                               : id == Id::kIdDivsd ? Id::kIdVdivsd
                               : id == Id::kIdAddss ? Id::kIdVaddss
                               : id == Id::kIdSubss ? Id::kIdVsubss
                               : id == Id::kIdMulss ? Id::kIdVmulss
                                                    : Id::kIdVdivss;
                a.emit(vex, *out, first ? *first : xmm0, second);
                s.wrote(kFprEntry + fd);
                return;
            }
            if (const x86::Xmm* out = s.cached_fpr(fd); out && (fd == fs || (whole && fd != ft))) {
                s.fpr_to_xmm(*out, fs, single);
                a.emit(id, *out, s.fpr_operand(ft, single));
                s.wrote(kFprEntry + fd);
                return;
            }
            s.fpr_to_xmm(xmm0, fs, single);
            a.emit(id, xmm0, s.fpr_operand(ft, single));
            s.xmm_to_fpr(fd, xmm0, single);
            return;
        }
        case K::FloatEqual:
        case K::FloatLess:
        case K::FloatLessEqual:
        case K::DoubleEqual:
        case K::DoubleLess:
        case K::DoubleLessEqual: {
            const bool single = op.kind == K::FloatEqual || op.kind == K::FloatLess || op.kind == K::FloatLessEqual;
            const int fs = register_of(op.operands[0], f), ft = register_of(op.operands[1], f);
            // The operands where they are; the one on the left in a register.
            const bool equal = op.kind == K::FloatEqual || op.kind == K::DoubleEqual;
            const int left = equal ? fs : ft, right = equal ? ft : fs;
            const x86::Xmm* left_host = s.read_fpr(left);
            if (!left_host) s.fpr_to_xmm(xmm0, left, single);
            const x86::Xmm lhs = left_host ? *left_host : xmm0;
            const asmjit::Operand rhs = s.fpr_operand(right, single);
            a.emit(single ? x86::Inst::kIdUcomiss : x86::Inst::kIdUcomisd, lhs, rhs);
            // Ordered comparisons: unordered operands set ZF, PF and CF, which each test below rejects.
            if (equal && left == right) {
                // Equal to itself unless it is a NaN.
                a.setnp(x86::al);
            } else if (equal) {
                a.sete(x86::al);
                a.setnp(x86::cl);
                a.and_(x86::al, x86::cl);
            } else {
                if (op.kind == K::FloatLess || op.kind == K::DoubleLess)
                    a.seta(x86::al);
                else
                    a.setae(x86::al);
            }
            if (op.output == OperandKind::FpCondition && s.uses_condition) {
                a.movzx(kCondition.r32(), x86::al);
            } else {
                a.movzx(eax, x86::al);
                if (!s.store_operand(op.output, f, rax)) return;
            }
            if (op.kind != K::FloatEqual && op.kind != K::DoubleEqual && op.output == OperandKind::FpCondition) {
                const bool less = op.kind == K::FloatLess || op.kind == K::DoubleLess;
                s.note_flags(State::kConditionFlags, less ? x86::CondCode::kA : x86::CondCode::kAE);
            }
            return;
        }
        case K::AlwaysFalse:
            a.xor_(eax, eax);
            s.store_operand(op.output, f, rax);
            return;
        case K::AlwaysTrue:
            return s.fail();
        default:
            break;
    }

    // The second operand is used in place where x86 allows it: as an immediate, a register or a context
    // slot. Shift counts and the merge loads need it in rcx.
    // ldc1 and lwc1 into an FPR kept in an xmm register go there without a general register.
    if ((op.kind == K::LoadDword || op.kind == K::LoadWord) && !is_gpr_kind(op.output)) {
        const int fpr = register_of(op.output, f);
        const bool word = op.kind == K::LoadWord;
        if (const x86::Xmm* host = s.cached_fpr(fpr); host && !(word && (fpr & 1))) {
            Immediate value;
            if (const std::optional<int32_t> constant = immediate_value(op.operands[1], f); constant && !relocated)
                value = *constant;
            const x86::Gp* base =
                is_gpr_kind(op.operands[0]) && !whole_sum ? s.read_gpr(register_of(op.operands[0], f)) : nullptr;
            x86::Mem m;
            if (whole_sum) {
                m = x86::dword_ptr(kBase, rax, 0, s.whole_relocated_address(f));
            } else if (base && value) {
                m = x86::dword_ptr(kBase, *base, 0, *value);
            } else {
                if (relocated)
                    s.relocated_low16(rcx, f);
                else if (!value && !s.load_operand(rcx, op.operands[1], f))
                    return s.fail();
                if (base && !value) {
                    a.lea(rax, x86::ptr(*base, rcx));
                } else if (!s.load_operand(rax, op.operands[0], f)) {
                    return s.fail();
                } else if (!value) {
                    a.add(rax, rcx);
                }
                m = value ? x86::dword_ptr(kBase, rax, 0, *value) : x86::dword_ptr(kBase, rax);
            }
            if (word) {
                if (!s.set_word(fpr, m)) return;
            } else if (whole_sum) {
                // Data a symbol names as a whole doubleword is mostly a constant, never just stored as
                // two words: one wide load, its words exchanged.
                m.setSize(8);
                a.movq(*host, m);
                a.pshufd(*host, *host, 0xE1);
            } else {
                x86::Mem low = m;
                low.addOffset(4);
                a.movd(*host, low);
                s.insert_word(*host, m, 1);
            }
            s.wrote(kFprEntry + fpr);
            return;
        }
    }
    const bool shift = op.kind >= K::ShiftLeft32 && op.kind <= K::ShiftRightArith64;
    const bool merge = op.kind >= K::LoadDwordLeft && op.kind <= K::LoadWordRight;
    if (const State::UnalignedPair* pair = s.unaligned_pair(); merge && pair && pair->load && !relocated) {
        if (pair->role == 1) s.fused_unaligned_load(*pair);
        return;
    }
    Immediate imm;
    int slot = -1;
    if (whole_sum) {
        // The sum alone: an addition's result, or a load's address.
        if (op.kind == K::Add32 || op.kind == K::Add64) {
            const int out = register_of(op.output, f);
            const x86::Gp* out_host = is_gpr_kind(op.output) ? s.cached(out) : nullptr;
            if (out_host) s.claim(out);
            const x86::Gp dst = out_host ? *out_host : rax;
            if (op.kind == K::Add32) {
                s.whole_relocated_word(f);
                a.movsxd(dst, eax);
            } else {
                a.lea(dst, x86::ptr(rax, s.whole_relocated_address(f)));
            }
            s.store_operand(op.output, f, dst);
            return;
        }
    } else if (relocated) {
        s.relocated_low16(rcx, f);
    } else if (const std::optional<int32_t> value = immediate_value(op.operands[1], f)) {
        imm = *value;
    } else if (is_gpr_kind(op.operands[1]) && register_of(op.operands[1], f) == 0) {
        imm = 0;
    } else if (is_gpr_kind(op.operands[1]) && !shift && !merge) {
        slot = register_of(op.operands[1], f);
    } else if (shift && is_gpr_kind(op.operands[1])) {
        // Only the amount's low bits count: its low word serves.
        a.emit(x86::Inst::kIdMov, ecx, s.gpr_operand32(register_of(op.operands[1], f)));
    } else if (!s.load_operand(rcx, op.operands[1], f)) {
        return s.fail();
    }
    if (merge && imm) {
        a.mov(rcx, int64_t{*imm});
        imm.reset();
    }
    const OperandKind first = op.operands[0];
    const int first_reg = is_gpr_kind(first) ? register_of(first, f) : -1;
    const bool first_zero = first == OperandKind::Zero || first_reg == 0;
    const int out = is_gpr_kind(op.output) ? register_of(op.output, f) : -1;
    // The output's register, if it has one; taken from whatever else it holds (claim) only once the
    // operands have been read, just before it is written.
    const x86::Gp* out_host = out > 0 ? s.cached(out) : nullptr;
    const bool identity = op.kind == K::Add64 || op.kind == K::Or64 || op.kind == K::Xor64;
    // li and move (an operation on register 0) become one move.
    if (first_zero && !relocated && (identity || op.kind == K::Add32) && (imm || slot >= 0)) {
        if (imm) {
            // Always a GPR here: only those take additions and logic.
            if (out > 0) s.store_gpr_imm(out, *imm);
        } else if (out_host) {
            const asmjit::Operand source = op.kind == K::Add32 ? s.gpr_operand32(slot) : s.gpr_operand(slot);
            s.claim(out);
            a.emit(op.kind == K::Add32 ? x86::Inst::kIdMovsxd : x86::Inst::kIdMov, *out_host, source);
            s.wrote(out);
        } else if (op.kind == K::Add32) {
            a.emit(x86::Inst::kIdMovsxd, rax, s.gpr_operand32(slot));
            s.store_operand(op.output, f, rax);
        } else {
            s.load_gpr(rax, slot);
            s.store_operand(op.output, f, rax);
        }
        return;
    }
    if (identity && imm && *imm == 0 && first_reg > 0 && out > 0) {
        if (first_reg != out) s.emit_to_gpr(out, x86::Inst::kIdMov, s.gpr_operand(first_reg));
        return;
    }
    // A first operand kept in a register is used where it lives: as a base, or updated in place.
    // Operations on words read only the low words of their operands.
    // Comparisons of sign-extended words compare the words: words are in the order of their extensions,
    // signed and unsigned.
    const bool compare32 = op.kind >= K::Equal && op.kind <= K::GreaterEqual && first_reg >= 0 &&
                           s.sign_extended(first_reg) && (imm || (slot >= 0 && s.sign_extended(slot)));
    // So do logic on sign-extended words and arithmetic shifts of one, whose results are the
    // sign-extended word results (the extension waits, as for word arithmetic), where an operand
    // still waits for its own extension.
    auto waiting = [&](int n) { return n > 0 && (s.lazy >> n & 1); };
    const bool logic32 = (op.kind == K::And64 || op.kind == K::Or64 || op.kind == K::Xor64 || op.kind == K::Nor64) &&
                         first_reg >= 0 && s.sign_extended(first_reg) &&
                         (imm || (slot >= 0 && s.sign_extended(slot))) && !relocated &&
                         (waiting(first_reg) || waiting(slot));
    const bool sra32 =
        op.kind == K::ShiftRightArith32 && first_reg >= 0 && s.sign_extended(first_reg) && waiting(first_reg);
    // A byte or half loaded from a base whose extension waits, at offset 0: the extension goes into the
    // address register alone.
    const bool narrow_load = op.kind == K::LoadHalf || op.kind == K::LoadHalfUnsigned || op.kind == K::LoadByte ||
                             op.kind == K::LoadByteUnsigned;
    const bool address_from_word = narrow_load && imm && *imm == 0 && waiting(first_reg) && !relocated;
    const bool word_op = op.kind == K::Add32 || op.kind == K::Sub32 || op.kind == K::ShiftLeft32 ||
                         op.kind == K::ShiftRightLogical32 || compare32 || logic32 || sra32 || address_from_word;
    const x86::Gp* first_host = first_reg <= 0 || whole_sum ? nullptr
                                : word_op                   ? s.read_gpr32(first_reg)
                                                            : s.read_gpr(first_reg);
    if (first_host && imm && !relocated &&
        (op.kind == K::LoadWord || op.kind == K::LoadWordUnsigned || op.kind == K::LoadDword)) {
        if (out_host) s.claim(out);
        const x86::Gp dst = out_host ? *out_host : rax;
        if (op.kind == K::LoadDword) {
            s.load_dword(dst, x86::qword_ptr(kBase, *first_host, 0, *imm), rdx);
        } else if (op.kind == K::LoadWordUnsigned || is_word_kind(op.output)) {
            a.mov(dst.r32(), x86::dword_ptr(kBase, *first_host, 0, *imm));
        } else {
            a.movsxd(dst, x86::dword_ptr(kBase, *first_host, 0, *imm));
        }
        s.store_operand(op.output, f, dst);
        return;
    }
    using Id = x86::Inst::Id;
    if (out_host && out == first_reg && !relocated && (imm || slot >= 0)) {
        auto second = [&](bool word) -> asmjit::Operand {
            if (imm) return asmjit::Imm(*imm);
            return word ? s.gpr_operand32(slot) : s.gpr_operand(slot);
        };
        switch (op.kind) {
            case K::Add32:
            case K::Sub32:
                // The sign extension waits for a reader of the whole register.
                a.emit(op.kind == K::Add32 ? Id::kIdAdd : Id::kIdSub, out_host->r32(), second(true));
                s.wrote32(out);
                return;
            case K::Add64:
            case K::Sub64:
            case K::And64:
            case K::Or64:
            case K::Xor64: {
                const Id id = op.kind == K::Add64   ? Id::kIdAdd
                              : op.kind == K::Sub64 ? Id::kIdSub
                              : op.kind == K::And64 ? Id::kIdAnd
                              : op.kind == K::Or64  ? Id::kIdOr
                                                    : Id::kIdXor;
                if (logic32) {
                    a.emit(id, out_host->r32(), second(true));
                    s.wrote32(out);
                    return;
                }
                a.emit(id, *out_host, second(false));
                s.wrote(out);
                return;
            }
            default:
                break;
        }
    }
    // A shift by nothing only sign-extends the word: the word itself, its extension waiting.
    if (op.kind == K::ShiftLeft32 && imm && (*imm & 31) == 0 && out_host && first_reg >= 0 && !relocated) {
        if (first_reg == out) {
            s.read_gpr32(out);
        } else if (first_reg == 0) {
            s.claim(out);
            a.xor_(out_host->r32(), out_host->r32());
        } else {
            const asmjit::Operand source = s.gpr_operand32(first_reg);
            s.claim(out);
            a.emit(Id::kIdMov, out_host->r32(), source);
        }
        s.wrote32(out);
        return;
    }
    // A commutative operation whose second operand is its output works on the output's register in
    // place, with the first operand where it is.
    if (out_host && slot == out && first_reg > 0 && first_reg != out && !relocated &&
        (op.kind == K::Add32 || op.kind == K::Add64 || op.kind == K::And64 || op.kind == K::Or64 ||
         op.kind == K::Xor64)) {
        const bool word = op.kind == K::Add32 || logic32;
        const asmjit::Operand other = word ? s.gpr_operand32(first_reg) : s.gpr_operand(first_reg);
        const x86::Gp target = word ? s.read_gpr32(out)->r32() : *s.read_gpr(out);
        const Id id = op.kind == K::And64   ? Id::kIdAnd
                      : op.kind == K::Or64  ? Id::kIdOr
                      : op.kind == K::Xor64 ? Id::kIdXor
                                            : Id::kIdAdd;
        a.emit(id, target, other);
        if (word)
            s.wrote32(out);
        else
            s.wrote(out);
        return;
    }
    // The second operand, read now, before anything is written.
    asmjit::Operand b64_operand = rcx, b32_operand = ecx;
    if (imm) {
        b64_operand = asmjit::Imm(*imm);
        b32_operand = asmjit::Imm(*imm);
    } else if (slot >= 0 && (op.kind == K::Add32 || op.kind == K::Sub32 || compare32 || logic32)) {
        b32_operand = s.gpr_operand32(slot);
    } else if (slot >= 0) {
        b64_operand = s.gpr_operand(slot);
        b32_operand = s.gpr_operand32(slot);
    }
    auto b64 = [&] { return b64_operand; };
    auto b32 = [&] { return b32_operand; };
    // The first operand where it is, or in rax.
    auto first_value = [&]() -> std::optional<x86::Gp> {
        if (first_host) return *first_host;
        if (!s.load_operand(rax, first, f)) return std::nullopt;
        return rax;
    };

    if (op.kind >= K::Equal && op.kind <= K::GreaterEqual) {
        const std::optional<x86::Gp> lhs = first_value();
        if (!lhs) return s.fail();
        if (compare32)
            a.emit(Id::kIdCmp, lhs->r32(), b32());
        else
            a.emit(Id::kIdCmp, *lhs, b64());
        x86::CondCode cc = x86::CondCode::kE;
        switch (op.kind) {
            case K::NotEqual:
                cc = x86::CondCode::kNE;
                break;
            case K::Less:
                cc = is_signed ? x86::CondCode::kL : x86::CondCode::kB;
                break;
            case K::LessEqual:
                cc = is_signed ? x86::CondCode::kLE : x86::CondCode::kBE;
                break;
            case K::Greater:
                cc = is_signed ? x86::CondCode::kG : x86::CondCode::kA;
                break;
            case K::GreaterEqual:
                cc = is_signed ? x86::CondCode::kGE : x86::CondCode::kAE;
                break;
            default:
                break;
        }
        if (const uint8_t mode = s.branch_compare(); out > 0 && mode != 0) {
            // The branch right after takes the flags; the output is left unwritten (held nowhere, as a
            // value nothing reads) or written on the way past the branch.
            if (mode == State::kCompareWrittenPast) {
                s.deferred_compare = out;
                s.deferred_cc = cc;
            }
            if (out_host) {
                s.cur.host &= ~entry_bit(out);
                s.cur.context &= ~entry_bit(out);
                s.lazy &= ~entry_bit(out);
            }
            s.changed(out);
            s.unwritten_compare = out;
            s.note_flags(out, cc);
            return;
        }
        a.set(cc, x86::al);
        if (out_host) s.claim(out);
        const x86::Gp dst = out_host ? *out_host : rax;
        a.movzx(dst.r32(), x86::al);
        s.store_operand(op.output, f, dst);
        s.note_flags(out, cc);
        return;
    }

    if (is_load(op.kind) && !merge) {
        // The guest address into rax, the value straight into the output's register where it has one.
        const bool aligned = op.kind == K::LoadDword || op.kind == K::LoadWord || op.kind == K::LoadWordUnsigned;
        int32_t displacement = 0;
        if (whole_sum) {
            displacement = s.whole_relocated_address(f);
            if (!aligned) {
                a.lea(rax, x86::ptr(rax, displacement));
                displacement = 0;
            }
        } else if (first_host && address_from_word) {
            a.movsxd(rax, first_host->r32());
        } else if (first_host && imm && !aligned) {
            a.lea(rax, x86::ptr(*first_host, *imm));
        } else {
            const std::optional<x86::Gp> base = first_value();
            if (!base) return s.fail();
            if (base->id() != rax.id()) a.mov(rax, *base);
            if (imm && aligned)
                displacement = *imm;
            else if (imm)
                a.lea(rax, x86::ptr(rax, *imm));
            else
                a.emit(Id::kIdAdd, rax, b64());
        }
        if (!aligned) a.xor_(rax, op.kind == K::LoadHalf || op.kind == K::LoadHalfUnsigned ? 2 : 3);
        if (out_host) s.claim(out);
        const x86::Gp dst = out_host ? *out_host : rax;
        switch (op.kind) {
            case K::LoadDword:
                s.load_dword(dst, x86::qword_ptr(kBase, rax, 0, displacement), rdx);
                break;
            case K::LoadWord:
                if (is_word_kind(op.output))
                    a.mov(dst.r32(), x86::dword_ptr(kBase, rax, 0, displacement));
                else
                    a.movsxd(dst, x86::dword_ptr(kBase, rax, 0, displacement));
                break;
            case K::LoadWordUnsigned:
                a.mov(dst.r32(), x86::dword_ptr(kBase, rax, 0, displacement));
                break;
            case K::LoadHalf:
                a.movsx(dst, x86::word_ptr(kBase, rax));
                break;
            case K::LoadHalfUnsigned:
                a.movzx(dst.r32(), x86::word_ptr(kBase, rax));
                break;
            case K::LoadByte:
                a.movsx(dst, x86::byte_ptr(kBase, rax));
                break;
            default:
                a.movzx(dst.r32(), x86::byte_ptr(kBase, rax));
                break;
        }
        s.store_operand(op.output, f, dst);
        return;
    }

    // Arithmetic in the output's own register where the second operand is not that register, else in
    // rax; a 32-bit result is sign-extended on the way to its place.
    const bool second_is_out = out_host && slot >= 0 && s.cached(slot) && s.cached(slot)->id() == out_host->id();
    const x86::Gp acc = out_host && !second_is_out && !merge ? *out_host : rax;
    if (!merge && out_host && first_host && (op.kind == K::Add32 || op.kind == K::Add64)) {
        // An addition into a third register is one lea, which reads both operands before it writes,
        // so the output's register may hold one of them (a GPR that shares it, stored first).
        const asmjit::Operand& b = op.kind == K::Add32 ? b32_operand : b64_operand;
        if (b.isImm() || b.isReg()) {
            const x86::Mem sum = b.isImm() ? x86::ptr(*first_host, *imm) : x86::ptr(*first_host, b.as<x86::Gp>().r64());
            s.claim(out);
            if (op.kind == K::Add32) {
                a.lea(out_host->r32(), sum);
                s.wrote32(out);
            } else {
                a.lea(*out_host, sum);
                s.wrote(out);
            }
            return;
        }
    }
    if (!merge && !first_host && acc.id() != rax.id()) {
        // A first operand from the context or a constant goes straight into the output's register.
        s.claim(out);
        if (!s.load_operand(acc, first, f)) return s.fail();
    } else if (!merge) {
        const std::optional<x86::Gp> lhs = first_value();
        if (!lhs) return s.fail();
        if (acc.id() != rax.id()) s.claim(out);
        if (lhs->id() != acc.id()) a.mov(acc, *lhs);
    } else if (first_host) {
        a.mov(rax, *first_host);
    } else if (!s.load_operand(rax, first, f)) {
        return s.fail();
    }
    const x86::Gp acc32 = acc.r32();
    bool word_result = false;
    switch (op.kind) {
        case K::Add32:
            a.emit(Id::kIdAdd, acc32, b32());
            word_result = true;
            break;
        case K::Sub32:
            a.emit(Id::kIdSub, acc32, b32());
            word_result = true;
            break;
        case K::Add64:
            a.emit(Id::kIdAdd, acc, b64());
            break;
        case K::Sub64:
            a.emit(Id::kIdSub, acc, b64());
            break;
        case K::And64:
        case K::Or64:
        case K::Xor64:
        case K::Nor64: {
            const Id id = op.kind == K::And64 ? Id::kIdAnd : op.kind == K::Xor64 ? Id::kIdXor : Id::kIdOr;
            if (logic32) {
                a.emit(id, acc32, b32());
                if (op.kind == K::Nor64) a.not_(acc32);
                word_result = true;
            } else {
                a.emit(id, acc, b64());
                if (op.kind == K::Nor64) a.not_(acc);
            }
            break;
        }
        // x86 masks a shift count to 5 bits for 32-bit and 6 bits for 64-bit operands, as MIPS does.
        case K::ShiftLeft32:
            if (imm)
                a.shl(acc32, *imm & 31);
            else
                a.shl(acc32, x86::cl);
            word_result = true;
            break;
        case K::ShiftLeft64:
            if (imm)
                a.shl(acc, *imm & 63);
            else
                a.shl(acc, x86::cl);
            break;
        case K::ShiftRightLogical32:
            if (imm)
                a.shr(acc32, *imm & 31);
            else
                a.shr(acc32, x86::cl);
            word_result = true;
            break;
        case K::ShiftRightLogical64:
            if (imm)
                a.shr(acc, *imm & 63);
            else
                a.shr(acc, x86::cl);
            break;
        case K::ShiftRightArith32:
            // The console shifts the whole 64-bit register by the amount's low five bits, then keeps
            // the low word.
            if (sra32 && imm) {
                a.sar(acc32, *imm & 31);
            } else if (sra32) {
                a.sar(acc32, x86::cl);
            } else if (imm) {
                a.sar(acc, *imm & 31);
            } else {
                a.and_(ecx, 31);
                a.sar(acc, x86::cl);
            }
            word_result = true;
            break;
        case K::ShiftRightArith64:
            if (imm)
                a.sar(acc, *imm & 63);
            else
                a.sar(acc, x86::cl);
            break;
        case K::LoadWordLeft:
        case K::LoadWordRight:
        case K::LoadDwordLeft:
        case K::LoadDwordRight: {
            const bool word = op.kind == K::LoadWordLeft || op.kind == K::LoadWordRight;
            const bool left = op.kind == K::LoadWordLeft || op.kind == K::LoadDwordLeft;
            const int m = word ? 3 : 7;
            a.add(rax, rcx);
            a.mov(rcx, rax);
            a.and_(ecx, m);  // k
            a.and_(rax, ~int64_t{m});
            if (word)
                a.movsxd(rdx, x86::dword_ptr(kBase, rax));
            else
                s.load_dword(rdx, x86::qword_ptr(kBase, rax), r10);
            if (!left) {
                a.neg(ecx);
                a.add(ecx, m);
            }
            a.shl(ecx, 3);  // s, the shift in bits
            // The mask of the bytes that come from memory, at the unit's width.
            if (word) {
                a.mov(x86::r10d, 0xFFFFFFFFu);
                if (left)
                    a.shl(x86::r10d, x86::cl);
                else
                    a.shr(x86::r10d, x86::cl);
                a.movsxd(r10, x86::r10d);
            } else {
                a.mov(r10, -1);
                if (left)
                    a.shl(r10, x86::cl);
                else
                    a.shr(r10, x86::cl);
            }
            if (left)
                a.shl(rdx, x86::cl);
            else
                a.shr(rdx, x86::cl);
            if (op.kind == K::LoadWordLeft) a.movsxd(rdx, edx);
            s.load_operand(r11, op.output, f);
            a.and_(rdx, r10);
            a.not_(r10);
            a.and_(r11, r10);
            a.or_(rdx, r11);
            a.mov(rax, rdx);
            break;
        }
        default:
            return s.fail();
    }
    if (word_result && out_host && acc.id() == out_host->id()) return s.wrote32(out);
    if (word_result) a.movsxd(acc, acc32);
    s.store_operand(op.output, f, acc);
}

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

// What a store does to the known words of the stack: one from sp of a GPR's low word or an FPR's
// word or slot makes them known; any other store to the stack forgets the words it covers, and a store
// through another base forgets them all. True for a store of a GPR's word where the stack holds it
// already, which changes nothing.
static bool note_stack_store(LiveGenerator::State& s, const StoreOpDesc& op, const InstrFields& f) {
    if (f.rs != kSp || f.reloc_type != 0) {
        s.stack_words.clear();
        return false;
    }
    using S = StoreOpKind;
    const int32_t offset = static_cast<int16_t>(f.imm16);
    const int value = register_of(op.value, f);
    if (offset % 4 == 0) {
        if (op.kind == S::StoreWord && is_gpr_kind(op.value) && value != 0) {
            const LiveGenerator::State::StackWord* known = s.stack_word(offset);
            if (known && known->entry == value) return true;
            s.note_stack_word(offset, value, 0);
            return false;
        }
        if (op.kind == S::StoreFprWord && is_word_kind(op.value) && (value & 1) == 0) {
            s.note_stack_word(offset, kFprEntry + value, 0);
            return false;
        }
        if (op.kind == S::StoreFprDword) {
            // The guest's doubleword: the slot's high word first.
            s.note_stack_word(offset, kFprEntry + value, 1);
            s.note_stack_word(offset + 4, kFprEntry + value, 0);
            return false;
        }
    }
    const bool wide = op.kind == S::StoreDword || op.kind == S::StoreDwordLeft || op.kind == S::StoreDwordRight ||
                      op.kind == S::StoreFprDword;
    // Unaligned halves reach up to a unit's width on either side of their address.
    s.forget_stack_bytes(offset - (wide ? 7 : 3), wide ? 15 : 7);
    return false;
}

void LiveGenerator::emit_store_op(const StoreOpDesc& op, const InstrFields& f) {
    State& s = *state_;
    x86::Assembler& a = s.a;
    if (s.select_block) return;
    if (is_high_word_kind(op.value)) return s.fail();
    if (f.reloc_type != 0 && f.reloc_type != static_cast<uint8_t>(RelocType::R_MIPS_LO16)) return s.fail();
    using S = StoreOpKind;
    const bool merge = op.kind == S::StoreWordLeft || op.kind == S::StoreWordRight || op.kind == S::StoreDwordLeft ||
                       op.kind == S::StoreDwordRight;
    if (note_stack_store(s, op, f)) return;
    if (const State::UnalignedPair* pair = s.unaligned_pair(); merge && pair && !pair->load && f.reloc_type == 0) {
        if (pair->role == 1) s.fused_unaligned_store(*pair);
        return;
    }
    // sdc1 and swc1 of an FPR kept in an xmm register store from there: a doubleword with its words
    // exchanged in a scratch register.
    // The %lo half of a pair that forms its address alone.
    const bool whole_sum = f.reloc_type != 0 && s.reloc_role() == State::kLowWhole && !merge;
    if (op.kind == S::StoreFprDword || op.kind == S::StoreFprWord) {
        const int fpr = register_of(op.value, f);
        const bool word = op.kind == S::StoreFprWord;
        if (const x86::Xmm* host = s.read_fpr(fpr); host && !(word && (fpr & 1))) {
            // Loads, moves and stores leave the flags as a comparison before set them.
            const int flags = s.flags_hold(s.flags_entry) ? s.flags_entry : -1;
            const x86::Gp* base = whole_sum ? nullptr : s.read_gpr(f.rs);
            x86::Mem m;
            if (whole_sum) {
                m = x86::ptr(kBase, rax, 0, s.whole_relocated_address(f));
            } else if (base && f.reloc_type == 0) {
                m = x86::ptr(kBase, *base, 0, static_cast<int16_t>(f.imm16));
            } else {
                if (f.reloc_type != 0) s.relocated_low16(rcx, f);
                s.load_gpr(rax, f.rs);
                if (f.reloc_type != 0) a.add(rax, rcx);
                m = x86::ptr(kBase, rax, 0, f.reloc_type != 0 ? 0 : static_cast<int16_t>(f.imm16));
            }
            if (word) {
                m.setSize(4);
                a.movd(m, *host);
            } else {
                // One store of the words exchanged: loads of either word (the guest often reads them
                // back at once) lie within it and take their values straight from it.
                a.pshufd(xmm1, *host, 0xE1);
                m.setSize(8);
                a.movq(m, xmm1);
            }
            if (flags >= 0 && f.reloc_type == 0) s.note_flags(flags, s.flags_cc);
            return;
        }
    }
    // Address into rax (the aligned stores fold a plain offset into the host address), value into rdx.
    const bool aligned = op.kind == S::StoreDword || op.kind == S::StoreFprDword || op.kind == S::StoreWord ||
                         op.kind == S::StoreFprWord;
    int32_t displacement = 0;
    // A cached base register addresses in place; so does a cached word being stored.
    const x86::Gp* base_host = whole_sum ? nullptr : s.read_gpr(f.rs);
    const bool narrow = op.kind == S::StoreWord || op.kind == S::StoreHalf || op.kind == S::StoreByte;
    const x86::Gp* value_host = !is_gpr_kind(op.value) ? nullptr
                                : narrow               ? s.read_gpr32(register_of(op.value, f))
                                                       : s.read_gpr(register_of(op.value, f));
    if (aligned && f.reloc_type == 0 && base_host) {
        const x86::Mem word = x86::dword_ptr(kBase, *base_host, 0, static_cast<int16_t>(f.imm16));
        if (op.kind == S::StoreWord && value_host) {
            a.mov(word, value_host->r32());
            return;
        }
        if (!s.load_operand(rdx, op.value, f)) return s.fail();
        if (op.kind == S::StoreWord || op.kind == S::StoreFprWord) {
            a.mov(word, edx);
        } else {
            s.store_dword(x86::qword_ptr(kBase, *base_host, 0, static_cast<int16_t>(f.imm16)), rdx);
        }
        return;
    }
    if (base_host && f.reloc_type == 0 && (op.kind == S::StoreByte || op.kind == S::StoreHalf)) {
        // A byte or half from a cached base, with the value's own register where it has one.
        a.lea(rax, x86::ptr(*base_host, static_cast<int16_t>(f.imm16)));
        a.xor_(rax, op.kind == S::StoreByte ? 3 : 2);
        const x86::Gp value = value_host ? *value_host : rdx;
        if (!value_host && !s.load_operand(rdx, op.value, f)) return s.fail();
        if (op.kind == S::StoreByte)
            a.mov(x86::byte_ptr(kBase, rax), value.r8());
        else
            a.mov(x86::word_ptr(kBase, rax), value.r16());
        return;
    }
    if (whole_sum) {
        displacement = s.whole_relocated_address(f);
        if (!aligned) {
            a.lea(rax, x86::ptr(rax, displacement));
            displacement = 0;
        }
    } else if (f.reloc_type != 0) {
        s.relocated_low16(rcx, f);
        s.load_gpr(rax, f.rs);
        a.add(rax, rcx);
    } else {
        s.load_gpr(rax, f.rs);
        if (aligned)
            displacement = static_cast<int16_t>(f.imm16);
        else if (f.imm16 != 0)
            a.add(rax, static_cast<int32_t>(static_cast<int16_t>(f.imm16)));
    }
    if (!s.load_operand(rdx, op.value, f)) return s.fail();
    switch (op.kind) {
        case S::StoreDword:
        case S::StoreFprDword:
            s.store_dword(x86::qword_ptr(kBase, rax, 0, displacement), rdx);
            return;
        case S::StoreWord:
        case S::StoreFprWord:
            a.mov(x86::dword_ptr(kBase, rax, 0, displacement), edx);
            return;
        case S::StoreHalf:
            a.xor_(rax, 2);
            a.mov(x86::word_ptr(kBase, rax), x86::dx);
            return;
        case S::StoreByte:
            a.xor_(rax, 3);
            a.mov(x86::byte_ptr(kBase, rax), x86::dl);
            return;
        case S::StoreWordLeft:
        case S::StoreWordRight:
        case S::StoreDwordLeft:
        case S::StoreDwordRight: {
            if (!s.spare_scratch) return s.fail();
            const bool word = op.kind == S::StoreWordLeft || op.kind == S::StoreWordRight;
            const bool left = op.kind == S::StoreWordLeft || op.kind == S::StoreDwordLeft;
            const int m = word ? 3 : 7;
            a.mov(rcx, rax);
            a.and_(ecx, m);
            a.and_(rax, ~int64_t{m});
            if (word) {
                a.movsxd(r11, x86::dword_ptr(kBase, rax));
            } else {
                s.load_dword(r11, x86::qword_ptr(kBase, rax), r10);
            }
            if (!left) {
                a.neg(ecx);
                a.add(ecx, m);
            }
            a.shl(ecx, 3);
            if (left)
                a.shr(rdx, x86::cl);
            else
                a.shl(rdx, x86::cl);
            if (word) {
                a.mov(x86::r10d, 0xFFFFFFFFu);
                if (left)
                    a.shr(x86::r10d, x86::cl);
                else
                    a.shl(x86::r10d, x86::cl);
            } else {
                a.mov(r10, -1);
                if (left)
                    a.shr(r10, x86::cl);
                else
                    a.shl(r10, x86::cl);
            }
            a.and_(rdx, r10);
            a.not_(r10);
            a.and_(r11, r10);
            a.or_(rdx, r11);
            if (word) {
                a.mov(x86::dword_ptr(kBase, rax), edx);
            } else {
                a.rol(rdx, 32);
                a.mov(x86::qword_ptr(kBase, rax), rdx);
            }
            return;
        }
    }
}

void LiveGenerator::emit_muldiv(InstrId id, int rs, int rt) {
    State& s = *state_;
    x86::Assembler& a = s.a;
    if (s.select_block) return;
    if (!s.uses_hilo) return s.fail();
    auto load32 = [&](const x86::Gp& dst, int n, bool sign) {
        if (n == 0)
            a.xor_(dst.r32(), dst.r32());
        else if (const x86::Gp* host = s.read_gpr32(n); host && sign)
            a.movsxd(dst, host->r32());
        else if (host)
            a.mov(dst.r32(), host->r32());
        else if (sign)
            a.movsxd(dst, x86::dword_ptr(kContext, 8 * n));
        else
            a.mov(dst.r32(), x86::dword_ptr(kContext, 8 * n));
    };
    switch (id) {
        case InstrId::mult:
        case InstrId::multu: {
            // The 32-bit multiply leaves the whole product in edx:eax; the second operand is used where
            // it is.
            load32(rax, rs, false);
            asmjit::Operand second = ecx;
            if (rt == 0)
                a.xor_(ecx, ecx);
            else if (const x86::Gp* host = s.read_gpr32(rt))
                second = host->r32();
            else
                second = x86::dword_ptr(kContext, 8 * rt);
            a.emit(id == InstrId::mult ? x86::Inst::kIdImul : x86::Inst::kIdMul, second);
            a.movsxd(kLo, eax);
            a.movsxd(kHi, edx);
            return;
        }
        case InstrId::dmult:
        case InstrId::dmultu: {
            // The second operand where it is.
            s.load_gpr(rax, rs);
            asmjit::Operand second = rcx;
            if (rt == 0)
                a.xor_(ecx, ecx);
            else
                second = s.gpr_operand(rt);
            a.emit(id == InstrId::dmult ? x86::Inst::kIdImul : x86::Inst::kIdMul, second);
            a.mov(kLo, rax);
            a.mov(kHi, rdx);
            return;
        }
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu:
            break;
        default:
            return;
    }
    const bool wide = id == InstrId::ddiv || id == InstrId::ddivu;
    const bool sign = id == InstrId::div || id == InstrId::ddiv;
    // div and divu divide the low words at 32 bits, which give the quotient and remainder of the
    // sign- or zero-extended operands.
    const x86::Gp n = wide ? x86::Gp(rax) : x86::Gp(eax);
    x86::Gp d = wide ? x86::Gp(rcx) : x86::Gp(ecx);
    if (wide)
        s.load_gpr(rax, rs);
    else
        load32(rax, rs, false);
    // A divisor kept in a register is tested and divided by where it is.
    if (const x86::Gp* host = rt == 0 ? nullptr : wide ? s.read_gpr(rt) : s.read_gpr32(rt))
        d = wide ? *host : host->r32();
    else if (wide)
        s.load_gpr(rcx, rt);
    else
        load32(rcx, rt, false);
    const Label by_zero = a.newLabel(), done = a.newLabel();
    a.test(d, d);
    a.jz(by_zero);
    if (sign) {
        // By -1 the host faults on the most negative dividend; the console gives the dividend negated
        // (the most negative value itself) and no remainder, as for every other dividend.
        const Label by_minus_one = a.newLabel();
        a.cmp(d, -1);
        a.je(by_minus_one);
        s.cold_paths.push_back([&a, n, wide, by_minus_one, done] {
            a.bind(by_minus_one);
            a.neg(n);
            if (wide)
                a.mov(kLo, rax);
            else
                a.movsxd(kLo, eax);
            a.xor_(kHi.r32(), kHi.r32());
            a.jmp(done);
        });
        if (wide)
            a.cqo();
        else
            a.cdq();
        a.idiv(d);
    } else {
        a.xor_(edx, edx);
        a.div(d);
    }
    if (wide) {
        a.mov(kLo, rax);
        a.mov(kHi, rdx);
    } else {
        a.movsxd(kLo, eax);
        a.movsxd(kHi, edx);
    }
    a.bind(done);
    s.cold_paths.push_back([&a, n, wide, sign, by_zero, done] {
        a.bind(by_zero);
        if (wide)
            a.mov(kHi, rax);
        else
            a.movsxd(kHi, eax);
        a.mov(kLo, -1);
        if (sign) {
            a.test(n, n);
            a.jns(done);
            a.mov(kLo, 1);
        }
        a.jmp(done);
    });
}

void LiveGenerator::emit_cop0_status_read(int reg) {
    State& s = *state_;
    if (reg == 0) return;
    if (!s.config.cop0_status_read) return s.fail();
    s.call_boundary();
    s.a.mov(kArgs[0], kContext);
    s.call_host(reinterpret_cast<const void*>(s.config.cop0_status_read));
    s.a.movsxd(rax, eax);
    s.store_gpr(reg, rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    State& s = *state_;
    if (!s.config.cop0_status_write) return s.fail();
    s.call_boundary();
    // From the context, current now: the cached copy's host may be an argument register.
    if (reg == 0)
        s.a.xor_(kArgs[1].r32(), kArgs[1].r32());
    else
        s.a.mov(kArgs[1], State::gpr(reg));
    s.a.mov(kArgs[0], kContext);
    s.call_host(reinterpret_cast<const void*>(s.config.cop0_status_write));
}

void LiveGenerator::emit_fpu_control_read(int reg) {
    State& s = *state_;
    if (reg == 0) return;
    s.call_boundary();
    s.call_host(reinterpret_cast<const void*>(&fpu_control_read_routine));
    s.a.movsxd(rax, eax);
    s.store_gpr(reg, rax);
}

void LiveGenerator::emit_fpu_control_write(int reg) {
    State& s = *state_;
    s.call_boundary();
    if (reg == 0)
        s.a.xor_(kArgs[0].r32(), kArgs[0].r32());
    else
        s.a.mov(kArgs[0], State::gpr(reg));
    s.call_host(reinterpret_cast<const void*>(&fpu_control_write_routine));
}

}  // namespace N64Kiln
