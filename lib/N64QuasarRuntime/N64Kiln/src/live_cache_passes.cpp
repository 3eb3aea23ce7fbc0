// The register-cache plan's passes over one function's code, each finding one pattern whose code the
// generator can shorten: unaligned pairs that do a whole access, GPRs known to hold sign-extended words,
// copies into FPRs the FPR never shows, selects, and %hi/%lo pairs whose %lo half forms the whole address.
#include <algorithm>

#include "N64Kiln/recompiler.hpp"
#include "live_cache.hpp"

namespace N64Kiln {
namespace {

// The two halves of an unaligned access: lwl and lwr (or ldl and ldr, swl and swr, sdl and sdr) on
// the same register with offsets `unit - 1` apart.
struct UnalignedKind {
    InstrId left, right;
    bool load;
    int unit;
};
constexpr UnalignedKind kUnalignedKinds[] = {{InstrId::lwl, InstrId::lwr, true, 4},
                                             {InstrId::ldl, InstrId::ldr, true, 8},
                                             {InstrId::swl, InstrId::swr, false, 4},
                                             {InstrId::sdl, InstrId::sdr, false, 8}};

}  // namespace

// The halves of an unaligned load or store that together move one whole word or doubleword, with
// nothing between them that could see the difference: then the first does the whole access and the
// second nothing. Both halves run on every path through either (neither is a delay slot or the target
// of a jump, no jump lies between them, and the function has no jump table whose targets the plan does
// not know), nothing between them writes the register or the base, a load's register is not read and
// nothing is stored in between, and a store has no other memory access or call in between. Relocated
// halves are left alone.
void LiveGenerator::State::find_unaligned_pairs(const SymbolContext& context, const Function& function,
                                                const std::vector<Instruction>& code, std::vector<Effect>& effects) {
    const int n = static_cast<int>(code.size());
    unaligned_pairs.assign(n, UnalignedPair{});
    std::vector<bool> target(n, false);
    for (const Instruction& in : code) {
        if (in.id == InstrId::jr && in.rs() != 31) return;
        if (in.is_branch() || in.id == InstrId::j) {
            const uint32_t offset = in.branch_target() - function.vram;
            if (offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n)) target[offset / 4] = true;
        }
    }
    auto relocated = [&](int i) {
        if (function.section_index >= context.sections.size()) return true;
        const uint32_t vram = function.vram + 4 * static_cast<uint32_t>(i);
        for (const Reloc& r : context.sections[function.section_index].relocs) {
            if (r.vram == vram) return true;
        }
        return false;
    };
    auto kind_of = [](InstrId id) -> const UnalignedKind* {
        for (const UnalignedKind& k : kUnalignedKinds) {
            if (id == k.left || id == k.right) return &k;
        }
        return nullptr;
    };
    for (int i = 0; i < n; ++i) {
        const UnalignedKind* kind = kind_of(code[i].id);
        if (!kind || unaligned_pairs[i].role != 0 || target[i] || (i > 0 && is_transfer(code[i - 1]))) continue;
        const int rt = code[i].rt(), base = code[i].rs();
        if (rt == 0 || (kind->load && rt == base) || relocated(i)) continue;
        const bool left_first = code[i].id == kind->left;
        for (int j = i + 1; j < n && j <= i + 8; ++j) {
            const Instruction& in = code[j];
            if (target[j] || is_transfer(in) || is_transfer(code[j - 1]) || effects[j].call) break;
            const bool partner =
                in.id == (left_first ? kind->right : kind->left) && in.rt() == rt && in.rs() == base && !relocated(j);
            if (partner) {
                const int16_t first = static_cast<int16_t>(code[i].imm16()), second = static_cast<int16_t>(in.imm16());
                const int left_offset = left_first ? first : second, right_offset = left_first ? second : first;
                if (right_offset != left_offset + kind->unit - 1) break;
                unaligned_pairs[i] = {1,
                                      kind->load,
                                      static_cast<uint8_t>(kind->unit),
                                      static_cast<int8_t>(rt),
                                      static_cast<int8_t>(base),
                                      left_offset};
                unaligned_pairs[j] = unaligned_pairs[i];
                unaligned_pairs[j].role = 2;
                // The first half now writes the register whole (or stores it); the second does nothing.
                effects[i].scratch = kind->unit == 8;
                if (kind->load) effects[i].reads &= ~entry_bit(rt);
                effects[j] = Effect{};
                break;
            }
            const uint64_t both = entry_bit(rt) | entry_bit(base);
            if (effects[j].writes & both) break;
            if (kind->load && (effects[j].reads & entry_bit(rt))) break;
            // A store between the halves of a load may change the bytes the second half reads, which
            // the first would have loaded before it.
            if (kind->load && store_op_table.contains(in.id)) break;
            if (!kind->load && (kind_of(in.id) || binary_op_table.contains(in.id) || store_op_table.contains(in.id)))
                break;
        }
    }
}

// Which GPRs hold sign-extended words where each instruction starts: a forward pass over the plan's
// graph that keeps what every way in agrees on. Where the plan cannot see every way in (the entry,
// the return point of a call, jump-table targets) nothing is known.
void LiveGenerator::State::find_sign_extended(const std::vector<Instruction>& code, const std::vector<Effect>& effects,
                                              const std::vector<std::array<int, 2>>& next, bool targets_known) {
    const int n = static_cast<int>(code.size());
    sext_in.assign(n, 1u);
    if (!targets_known || n == 0) return;
    // What an instruction leaves sign-extended, given what was before it; hi and lo are followed too
    // (bits 32 and 33), which the word multiplies and divides fill with sign-extended words and calls
    // leave as they were.
    constexpr uint64_t kHiBit = uint64_t{1} << 32, kLoBit = uint64_t{1} << 33;
    auto after = [&](int i, uint64_t in) -> uint64_t {
        const Effect& e = effects[i];
        const Instruction& in_i = code[i];
        if (e.call) return 1u | (in & (kHiBit | kLoBit));
        switch (in_i.id) {
            case InstrId::mult:
            case InstrId::multu:
            case InstrId::div:
            case InstrId::divu:
                return in | kHiBit | kLoBit;
            case InstrId::dmult:
            case InstrId::dmultu:
            case InstrId::ddiv:
            case InstrId::ddivu:
                return in & ~(kHiBit | kLoBit);
            default:
                break;
        }
        if (e.hilo) {
            // mfhi, mflo, mthi, mtlo: a copy that keeps what its source is.
            const auto copy = unary_op_table.find(in_i.id);
            if (copy == unary_op_table.end() || copy->second.kind != UnaryOpKind::Copy) return 1u;
            auto bit_of = [&](OperandKind k) -> uint64_t {
                if (k == OperandKind::Hi) return kHiBit;
                if (k == OperandKind::Lo) return kLoBit;
                const int entry = entry_of(k, in_i);
                return entry > 0 && entry < kFprEntry ? uint64_t{1} << entry : 0;
            };
            const uint64_t to = bit_of(copy->second.output), from = bit_of(copy->second.input);
            if (!to) return in;
            const bool known = from ? (in & from) != 0 : entry_of(copy->second.input, in_i) < 0;
            return known ? in | to : in & ~to;
        }
        const uint32_t written = static_cast<uint32_t>(e.writes) & ~1u;
        uint64_t out = in & ~uint64_t{written};
        if (!written) return out;
        auto sext_operand = [&](OperandKind k) {
            if (is_gpr_kind(k)) return entry_of(k, in_i) < 0 || (in >> entry_of(k, in_i) & 1) != 0;
            return is_immediate_kind(k);
        };
        bool sext = false;
        if (const auto found = binary_op_table.find(in_i.id); found != binary_op_table.end()) {
            const BinaryOpDesc& op = found->second;
            using K = BinaryOpKind;
            switch (op.kind) {
                case K::Add32:
                case K::Sub32:
                case K::ShiftLeft32:
                case K::ShiftRightLogical32:
                case K::ShiftRightArith32:
                case K::Equal:
                case K::NotEqual:
                case K::Less:
                case K::LessEqual:
                case K::Greater:
                case K::GreaterEqual:
                case K::LoadHalf:
                case K::LoadHalfUnsigned:
                case K::LoadByte:
                case K::LoadByteUnsigned:
                    sext = true;
                    break;
                case K::LoadWord:
                    sext = is_gpr_kind(op.output);
                    break;
                case K::LoadWordLeft:
                case K::LoadWordRight:
                    // Both halves at once give the sign-extended word.
                    sext = static_cast<size_t>(i) < unaligned_pairs.size() && unaligned_pairs[i].role == 1 &&
                           unaligned_pairs[i].unit == 4;
                    break;
                case K::And64:
                case K::Or64:
                case K::Xor64:
                case K::Nor64:
                    sext = sext_operand(op.operands[0]) && sext_operand(op.operands[1]);
                    break;
                default:
                    break;
            }
        } else if (const auto unary = unary_op_table.find(in_i.id); unary != unary_op_table.end()) {
            const UnaryOpKind k = unary->second.kind;
            sext =
                k == UnaryOpKind::UpperImmediate || k == UnaryOpKind::SignExtend32 || k == UnaryOpKind::SignExtendWord;
        }
        return sext ? out | written : out;
    };
    // Every instruction starts knowing everything except those that some way enters unseen; the pass
    // then takes away what any way in does not bring, until nothing changes.
    std::vector<int> ways_in(n, 0);
    for (int i = 0; i < n; ++i) {
        for (int s : next[i]) {
            if (s >= 0) ++ways_in[s];
        }
    }
    std::vector<bool> unseen(n, false);
    unseen[0] = true;
    for (int i = 1; i < n; ++i) unseen[i] = ways_in[i] == 0;
    // A call comes back past its delay slot, a way in that the graph does not draw.
    for (int i = 0; i + 2 < n; ++i) {
        bool link = code[i].id == InstrId::jal || code[i].id == InstrId::jalr;
        if (const auto found = branch_op_table.find(code[i].id); found != branch_op_table.end())
            link = found->second.link;
        if (link) unseen[i + 2] = true;
    }
    std::vector<uint64_t> known(n);
    for (int i = 0; i < n; ++i) known[i] = unseen[i] ? 1u : ~uint64_t{0};
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            const uint64_t out = after(i, known[i]);
            for (int s : next[i]) {
                if (s >= 0 && (known[s] & out) != known[s]) {
                    known[s] &= out;
                    changed = true;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i) sext_in[i] = static_cast<uint32_t>(known[i]);
}

// The copies from a GPR into an FPR that the FPR never shows: mtc1 into an even FPR or dmtc1, then in
// straight code (no jump, label or call) only conversions and moves back that read the copy from the
// GPR, the GPR unchanged, until the copied word (or all of the slot, for dmtc1) is written again.
// Nothing is planned for functions that reach odd FPRs' words, which share slots with even ones.
bool LiveGenerator::State::find_unwritten_copies(const Function& function, const std::vector<Instruction>& code,
                                                 std::vector<Effect>& effects) {
    const int n = static_cast<int>(code.size());
    unwritten_copies.assign(n, false);
    bool any = false;
    std::vector<bool> target(n, false);
    for (int i = 0; i < n; ++i) {
        const Instruction& in = code[i];
        if (effects[i].odd_word || (in.id == InstrId::jr && in.rs() != 31)) return false;
        if (in.is_branch() || in.id == InstrId::j) {
            const uint32_t offset = in.branch_target() - function.vram;
            if (offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n)) target[offset / 4] = true;
        }
    }
    using U = UnaryOpKind;
    auto unary = [](const Instruction& in) -> const UnaryOpDesc* {
        const auto found = unary_op_table.find(in.id);
        return found == unary_op_table.end() ? nullptr : &found->second;
    };
    // The entries instruction j reads as operands (its merges into the FPR it writes aside), and the
    // FPR entries it writes whole.
    auto operands = [&](int j, uint64_t& inputs, uint64_t& whole) {
        const Instruction& in = code[j];
        inputs = whole = 0;
        auto input = [&](OperandKind k) {
            if (const int entry = entry_of(k, in); entry >= 0) inputs |= entry_bit(entry);
        };
        auto output = [&](OperandKind k) {
            const bool wide = k == OperandKind::DoubleFd || k == OperandKind::DoubleFs || k == OperandKind::DoubleFt ||
                              k == OperandKind::DwordFd || k == OperandKind::DwordFs || k == OperandKind::DwordFt;
            if (const int entry = entry_of(k, in); entry >= kFprEntry && wide) whole |= entry_bit(entry);
        };
        if (const auto found = binary_op_table.find(in.id); found != binary_op_table.end()) {
            input(found->second.operands[0]);
            input(found->second.operands[1]);
            output(found->second.output);
        }
        if (const UnaryOpDesc* op = unary(in)) {
            input(op->input);
            output(op->output);
        }
        if (const auto found = branch_op_table.find(in.id); found != branch_op_table.end()) {
            input(found->second.operands[0]);
            input(found->second.operands[1]);
        }
        if (const auto found = store_op_table.find(in.id); found != store_op_table.end()) {
            input(OperandKind::Rs);
            input(found->second.value);
        }
    };
    // Whether instruction j reads FPR fs only as the copy: a conversion from it, or a move back.
    auto copy_reader = [&](int j, int fs, bool dword) {
        const UnaryOpDesc* op = unary(code[j]);
        if (!op || code[j].fs() != fs) return false;
        if (dword) {
            return op->input == OperandKind::DwordFs &&
                   (op->kind == U::FloatFromDword || op->kind == U::DoubleFromDword ||
                    (op->kind == U::Copy && is_gpr_kind(op->output)));
        }
        return op->input == OperandKind::WordFs &&
               (op->kind == U::FloatFromWord || op->kind == U::DoubleFromWord ||
                ((op->kind == U::SignExtend32 || op->kind == U::SignExtendWord) && is_gpr_kind(op->output)));
    };
    for (int i = 0; i + 1 < n; ++i) {
        const UnaryOpDesc* op = unary(code[i]);
        if (!op || op->kind != U::Copy || op->input != OperandKind::Rt || code[i].rt() == 0 ||
            (i > 0 && is_transfer(code[i - 1]))) {
            continue;
        }
        const bool dword = op->output == OperandKind::DwordFs;
        const int fs = code[i].fs(), rt = code[i].rt();
        if (!dword && (op->output != OperandKind::WordFs || (fs & 1))) continue;
        const uint64_t fpr = entry_bit(kFprEntry + fs);
        for (int j = i + 1; j < n; ++j) {
            if (target[j] || is_transfer(code[j]) || effects[j].call) break;
            uint64_t inputs = 0, whole = 0;
            operands(j, inputs, whole);
            if ((inputs & fpr) && !copy_reader(j, fs, dword)) break;
            // The copy's word goes with any write of the FPR; its slot, only with a whole one.
            if ((effects[j].writes & fpr) && (!dword || (whole & fpr))) {
                unwritten_copies[i] = any = true;
                effects[i].writes &= ~fpr;
                effects[i].reads &= ~fpr;
                break;
            }
            // A single write into the slot keeps the rest of the copy; a change of the GPR ends it.
            if ((effects[j].writes & fpr) || (effects[j].writes & entry_bit(rt))) break;
        }
    }
    return any;
}

// The selects: bc1t or bc1f, a delay slot that is no jump, touches no condition and calls nothing,
// then an unrelocated write of a constant to a GPR, the branch's target right after it, neither of
// the two a target of any other jump. The write then reads the GPR (what it held goes on where the
// condition keeps it), so the plan keeps the value where the conditional move finds it.
void LiveGenerator::State::find_selects(const SymbolContext& context, const Function& function,
                                        const std::vector<Instruction>& code, std::vector<Effect>& effects) {
    const int n = static_cast<int>(code.size());
    selects.assign(n, Select{});
    passed_labels.assign(n, false);
    if (function.section_index >= context.sections.size()) return;
    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    std::vector<bool> target(n, false);
    std::vector<int> jumps(n, 0);
    for (const Instruction& in : code) {
        if (in.id == InstrId::jr && in.rs() != 31) return;
        if (in.is_branch() || in.id == InstrId::j) {
            const uint32_t offset = in.branch_target() - function.vram;
            if (offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n)) {
                target[offset / 4] = true;
                ++jumps[offset / 4];
            }
        }
    }
    auto relocated = [&](int i) {
        const uint32_t vram = function.vram + 4 * static_cast<uint32_t>(i);
        return std::any_of(relocs.begin(), relocs.end(), [vram](const Reloc& r) { return r.vram == vram; });
    };
    // The GPR an instruction sets to a constant, and the constant; false for anything else.
    auto constant_write = [](const Instruction& in, int& reg, int32_t& value) {
        switch (in.id) {
            case InstrId::addiu:
            case InstrId::daddiu:
            case InstrId::ori:
                if (in.rs() != 0 || in.rt() == 0) return false;
                reg = in.rt();
                value = in.id == InstrId::ori ? int32_t{in.imm16()} : int32_t{static_cast<int16_t>(in.imm16())};
                return true;
            case InstrId::addu:
            case InstrId::daddu:
            case InstrId::or_:
            case InstrId::move:
                if (in.rs() != 0 || in.rt() != 0 || in.rd() == 0) return false;
                reg = in.rd();
                value = 0;
                return true;
            default:
                return false;
        }
    };
    for (int i = 0; i + 3 < n; ++i) {
        const Instruction& in = code[i];
        if (in.id != InstrId::bc1t && in.id != InstrId::bc1f) continue;
        if (in.branch_target() != function.vram + 4 * static_cast<uint32_t>(i + 3) || target[i + 1] || target[i + 2])
            continue;
        const Effect& slot = effects[i + 1];
        if (is_transfer(code[i + 1]) || slot.call || slot.condition || relocated(i + 2)) continue;
        int reg = 0;
        int32_t value = 0;
        if (!constant_write(code[i + 2], reg, value)) continue;
        int slot_reg = 0;
        int32_t slot_value = 0;
        const bool from_condition = value == 0 && !relocated(i + 1) &&
                                    constant_write(code[i + 1], slot_reg, slot_value) && slot_reg == reg &&
                                    slot_value == 1;
        selects[i].role = kSelectBranch;
        if (--jumps[i + 3] == 0) passed_labels[i + 3] = true;
        if (from_condition) selects[i + 1].role = kSelectSkip;
        selects[i + 2] = {kSelectWrite, in.id == InstrId::bc1f, from_condition, static_cast<int8_t>(reg), value};
        effects[i + 2].reads |= entry_bit(reg);
        effects[i + 2].condition = true;
    }
}

// The %hi/%lo pairs whose %lo halves can form the whole sum alone: a relocated lui, then, in straight
// code after it (no jump, no label, no call, neither in a delay slot), accesses or additions relocated
// to the same place with the lui's register as their base and reading it nowhere else. The lui itself
// is left out when its register is written, or read by nothing, after the last of them. Runs on the
// liveness of the unchanged instructions, then takes the register out of what the pairs read.
void LiveGenerator::State::find_relocated_pairs(const SymbolContext& context, const Function& function,
                                                const std::vector<Instruction>& code, std::vector<Effect>& effects) {
    const int n = static_cast<int>(code.size());
    reloc_roles.assign(n, kRelocPlain);
    if (function.section_index >= context.sections.size()) return;
    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    std::vector<bool> target(n, false);
    for (const Instruction& in : code) {
        if (in.id == InstrId::jr && in.rs() != 31) return;
        if (in.is_branch() || in.id == InstrId::j) {
            const uint32_t offset = in.branch_target() - function.vram;
            if (offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n)) target[offset / 4] = true;
        }
    }
    // The relocation the front end applies to instruction i, as it finds it, or null.
    auto reloc_at = [&](int i) -> const Reloc* {
        const uint32_t vram = function.vram + 4 * static_cast<uint32_t>(i);
        const auto found =
            std::lower_bound(relocs.begin(), relocs.end(), vram, [](const Reloc& r, uint32_t v) { return r.vram < v; });
        if (found == relocs.end() || found->vram != vram) return nullptr;
        if (found->is_reference) return &*found;
        if (found->target_section >= context.sections.size() || !context.sections[found->target_section].relocatable)
            return nullptr;
        return &*found;
    };
    auto same_place = [](const Reloc& x, const Reloc& y) {
        return x.is_reference == y.is_reference && x.target_section == y.target_section &&
               x.target_section_offset == y.target_section_offset;
    };
    using K = BinaryOpKind;
    // Whether instruction j reads GPR rt only as the base of a relocated sum the pair names.
    auto whole_user = [&](int j, int rt, const Reloc& high) {
        const Reloc* low = reloc_at(j);
        const Instruction& in = code[j];
        if (!low || low->type != RelocType::R_MIPS_LO16 || !same_place(*low, high) || in.rs() != rt) return false;
        if (const auto found = binary_op_table.find(in.id); found != binary_op_table.end()) {
            const BinaryOpDesc& op = found->second;
            const bool sum = op.kind == K::Add32 || op.kind == K::Add64 ||
                             (op.kind >= K::LoadDword && op.kind <= K::LoadByteUnsigned);
            return sum && op.operands[0] == OperandKind::Rs && is_immediate_kind(op.operands[1]);
        }
        if (const auto found = store_op_table.find(in.id); found != store_op_table.end()) {
            const StoreOpKind k = found->second.kind;
            const bool merge = k == StoreOpKind::StoreWordLeft || k == StoreOpKind::StoreWordRight ||
                               k == StoreOpKind::StoreDwordLeft || k == StoreOpKind::StoreDwordRight;
            return !merge && !(is_gpr_kind(found->second.value) && in.rt() == rt);
        }
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const Instruction& in = code[i];
        const Reloc* high = reloc_at(i);
        if (in.id != InstrId::lui || in.rt() == 0 || !high || high->type != RelocType::R_MIPS_HI16 ||
            (i > 0 && is_transfer(code[i - 1])) || is_transfer(in)) {
            continue;
        }
        const int rt = in.rt();
        const uint64_t bit = entry_bit(rt);
        std::vector<int> users;
        bool unused = false;
        for (int j = i + 1; j < n; ++j) {
            if (target[j] || is_transfer(code[j]) || effects[j].call) break;
            if (effects[j].reads & bit) {
                if (!whole_user(j, rt, *high)) break;
                users.push_back(j);
            }
            if ((effects[j].writes & bit) || (j + 1 < n && !(observed_in[j + 1] & bit))) {
                unused = true;
                break;
            }
        }
        if (users.empty()) continue;
        reloc_roles[i] = unused ? kHighUnused : kHighKept;
        if (unused) effects[i].writes &= ~bit;
        for (int j : users) {
            reloc_roles[j] = kLowWhole;
            effects[j].reads &= ~bit;
        }
    }
}

}  // namespace N64Kiln
