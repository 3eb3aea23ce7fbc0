// The live generator's binary data operations: arithmetic, logic, shifts, comparisons and loads, with the
// forwarding of loads from stack words held in registers.
#include <optional>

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
using x86::rcx;
using x86::rdx;
using x86::xmm0;
using x86::xmm1;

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

}  // namespace N64Kiln
