// The part of the live generator's state (live_state.hpp) that reaches operands: relocated addresses,
// doubleword and unaligned memory access, and the loads and stores of operand values.
#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"

namespace N64Kiln {
namespace {

using x86::eax;
using x86::ecx;
using x86::edx;
using x86::r10;
using x86::r11;
using x86::rax;
using x86::rdx;
using x86::xmm0;
using x86::xmm1;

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

}  // namespace N64Kiln
