// The live generator's multiply and divide, its coprocessor-0 and FPU-control moves, and the tests of
// operand kinds that all its data operations share (the binary, unary and store operations and the operand
// access have files of their own).
#include <cfenv>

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

namespace {

using asmjit::Label;
using x86::eax;
using x86::ecx;
using x86::edx;
using x86::rax;
using x86::rcx;
using x86::rdx;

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

}  // namespace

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
