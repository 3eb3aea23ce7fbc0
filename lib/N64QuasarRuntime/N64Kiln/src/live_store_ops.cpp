// The live generator's stores, with what each one does to the stack words known to be in registers.
#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"

namespace N64Kiln {
namespace {

using x86::ecx;
using x86::edx;
using x86::r10;
using x86::r11;
using x86::rax;
using x86::rcx;
using x86::rdx;
using x86::xmm1;

}  // namespace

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

}  // namespace N64Kiln
