// SpirvSpecializer's rewrite half: `specialize` patches the specialisation constants, folds what became
// constant and removes dead code in place on a copy of the words (a removed instruction's first word
// becomes 0xFFFFFFFF), then copies the remaining instructions together. Ids are never renumbered.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lumo/shaders/spirv_specializer.hpp"
#include "spirv_opcodes.hpp"

namespace Lumo {

using namespace spirv;
using FoldAction = SpirvSpecializer::FoldAction;
using FoldStep = SpirvSpecializer::FoldStep;

namespace {

constexpr uint32_t kStateUnresolved = 0;
constexpr uint32_t kStateConstant = 1;
constexpr uint32_t kStateVariable = 2;
constexpr uint32_t kBranchWord = (2u << 16) | OpBranch;
constexpr uint32_t kSwitchWord = (3u << 16) | OpSwitch;
constexpr uint32_t kSelectionMergeWord = (3u << 16) | OpSelectionMerge;

// Per instruction during a call, beside the words. An instruction is removed exactly when its flag is
// kRemoved and its first word 0xFFFFFFFF; the flags are dense, so the walks test them instead of the
// words, and the compaction copies untouched instructions without looking at them one by one.
constexpr uint8_t kUntouched = 0;
constexpr uint8_t kRemoved = 1;
constexpr uint8_t kRewritten = 2;  // kept, perhaps with fewer words
constexpr uint8_t kStripped = 3;   // a debug text that an optimised output leaves out

// Kept for the thread's life and only cleared between calls, so a compile thread allocates only for its
// first module and for larger ones.
struct WorkState {
    std::vector<uint32_t> words;
    std::vector<uint32_t> inDegree;
    std::vector<uint32_t> outDegree;
    std::vector<SpirvSpecializer::Resolution> resolutions;
    std::vector<uint8_t> flags;
    std::vector<uint32_t> values;
    std::vector<uint32_t> labels;
    std::vector<uint32_t> dropped;
};

thread_local WorkState tl_state;

class Rewrite {
public:
    // The buffers keep their addresses for the whole call (only the worklists grow), so the rewrite
    // holds their data pointers instead of going through the vectors at every access.
    Rewrite(const SpirvSpecializer& module, WorkState& state)
        : m_(module),
          s_(state),
          instructions_(module.instructions.data()),
          results_(module.results.data()),
          bound_(module.results.size()),
          words_(state.words.data()),
          in_degree_(state.inDegree.data()),
          out_degree_(state.outDegree.data()),
          resolutions_(state.resolutions.data()),
          flags_(state.flags.data()) {}

    size_t word_index(uint32_t i) const { return instructions_[i].wordIndex; }
    uint32_t opcode(uint32_t i) const { return words_[word_index(i)] & 0xFFFF; }
    // Parsing made every count fit its instruction and a rewrite only ever shortens one, so the count
    // of an instruction that is not removed needs no check.
    uint32_t count(uint32_t i) const { return words_[word_index(i)] >> 16; }
    bool removed(uint32_t i) const { return flags_[i] == kRemoved; }
    // Nothing reads a removed instruction's other words, so only its first is marked.
    void remove(uint32_t i) {
        flags_[i] = kRemoved;
        words_[word_index(i)] = kRemovedWord;
    }
    uint32_t instruction_of(uint32_t id) const { return id < bound_ ? results_[id] : SpirvSpecializer::None; }

    // The first terminator from instruction `from` onward, removed instructions skipped, or None. Only
    // the module's own terminators need looking at: the one instruction that becomes a terminator, the
    // selection merge rewritten as the branch that replaces a conditional branch, is flagged as rewritten
    // and sits right before that branch, which is then removed.
    uint32_t first_terminator(uint32_t from) const {
        for (uint32_t t = m_.nextTerminator[from]; t != SpirvSpecializer::None; t = m_.nextTerminator[t + 1]) {
            if (t > from && flags_[t - 1] == kRewritten && is_terminator(opcode(t - 1))) return t - 1;
            if (!removed(t)) return t;
        }
        return SpirvSpecializer::None;
    }

    void remove_unused_values(std::vector<uint32_t>& worklist) {
        while (!worklist.empty()) {
            const uint32_t i = instruction_of(worklist.back());
            worklist.pop_back();
            if (i == SpirvSpecializer::None || removed(i) || out_degree_[i] == 0) continue;
            if (--out_degree_[i] > 0) continue;
            const size_t w = word_index(i);
            for_each_id_operand(words_, w, count(i), [&](size_t pos) { worklist.push_back(words_[pos]); });
            remove(i);
        }
    }

    void remove_block(uint32_t label) {
        s_.labels.clear();
        s_.values.clear();
        s_.labels.push_back(label);
        while (!s_.labels.empty()) {
            const uint32_t first = instruction_of(s_.labels.back());
            s_.labels.pop_back();
            if (first == SpirvSpecializer::None || in_degree_[first] == 0) continue;
            if (--in_degree_[first] > 0) continue;
            for (uint32_t i = first; i < m_.instructions.size(); ++i) {
                if (removed(i)) continue;
                const size_t w = word_index(i);
                const uint32_t op = opcode(i);
                for_each_branch_target(words_, w, count(i), [&](size_t pos) { s_.labels.push_back(words_[pos]); });
                for_each_id_operand(words_, w, count(i), [&](size_t pos) { s_.values.push_back(words_[pos]); });
                remove(i);
                if (is_terminator(op)) break;
            }
        }
        remove_unused_values(s_.values);
    }

    bool branches_to(uint32_t terminator, uint32_t label) const {
        const size_t w = word_index(terminator);
        const uint32_t op = opcode(terminator);
        if (op != OpBranch && op != OpBranchConditional && op != OpSwitch) return false;
        bool found = false;
        for_each_branch_target(words_, w, count(terminator),
                               [&](size_t pos) { found = found || words_[pos] == label; });
        return found;
    }

    bool resolve_phi(uint32_t phi) {
        uint32_t block = SpirvSpecializer::None;
        for (uint32_t i = phi + 1; i-- > 0;) {
            if (!removed(i) && opcode(i) == OpLabel) {
                block = words_[word_index(i) + 1];
                break;
            }
        }
        if (block == SpirvSpecializer::None) {
            std::fprintf(stderr, "Unable to find a label before OpPhi.\n");
            return false;
        }
        const size_t w = word_index(phi);
        const uint32_t n = count(phi);
        s_.dropped.clear();
        uint32_t kept = 0;
        for (uint32_t k = 3; k + 1 < n; k += 2) {
            const uint32_t value = words_[w + k];
            const uint32_t parent = words_[w + k + 1];
            const uint32_t parent_label = instruction_of(parent);
            bool keep = false;
            if (parent_label != SpirvSpecializer::None && !removed(parent_label) && opcode(parent_label) == OpLabel) {
                const uint32_t terminator = first_terminator(parent_label);
                keep = terminator != SpirvSpecializer::None && branches_to(terminator, block);
            }
            if (keep) {
                words_[w + 3 + 2 * kept] = value;
                words_[w + 4 + 2 * kept] = parent;
                ++kept;
            } else {
                s_.dropped.push_back(value);
            }
        }
        const uint32_t new_count = 3 + 2 * kept;
        words_[w] = (new_count << 16) | OpPhi;
        std::fill(words_ + w + new_count, words_ + w + n, kRemovedWord);
        flags_[phi] = kRewritten;
        remove_unused_values(s_.dropped);
        return true;
    }

    const SpirvSpecializer::Resolution& resolution(uint32_t id) const { return resolutions_[id]; }

    bool is_int32_type(uint32_t type_id) const {
        const uint32_t t = instruction_of(type_id);
        if (t == SpirvSpecializer::None || removed(t) || opcode(t) != OpTypeInt || count(t) < 3) return false;
        return words_[word_index(t) + 2] == 32;
    }

    // The value of an instruction whose id operands are all constant (`ops` their records).
    SpirvSpecializer::Resolution evaluate(uint32_t i, const SpirvSpecializer::Resolution* ops, uint32_t n_ops) const {
        using R = SpirvSpecializer::Resolution;
        const R variable{kStateVariable, 0};
        const size_t w = word_index(i);
        const uint32_t op = opcode(i);
        auto constant = [](uint32_t v) { return R{kStateConstant, v}; };
        auto flag = [&](bool b) { return constant(b ? 1u : 0u); };
        switch (op) {
            case OpConstantTrue:
                return constant(1);
            case OpConstantFalse:
                return constant(0);
            case OpConstant:
                return count(i) >= 4 && is_int32_type(words_[w + 1]) ? constant(words_[w + 3]) : variable;
            case OpPhi:
                // A phi whose only pair survived takes that value; the record may still be unresolved.
                return count(i) == 5 ? resolutions_[words_[w + 3]] : variable;
            case OpSelect:
                return n_ops == 3 ? (ops[0].value != 0 ? ops[1] : ops[2]) : variable;
            default:
                break;
        }
        if (n_ops == 1) {
            const uint32_t a = ops[0].value;
            switch (op) {
                case OpBitcast:
                    return constant(a);
                case OpLogicalNot:
                    return flag(a == 0);
                case OpNot:
                    return constant(~a);
                default:
                    return variable;
            }
        }
        if (n_ops != 2) return variable;
        const uint32_t a = ops[0].value;
        const uint32_t b = ops[1].value;
        const auto sa = static_cast<int32_t>(a);
        const auto sb = static_cast<int32_t>(b);
        switch (op) {
            case OpIAdd:
                return constant(a + b);
            case OpISub:
                return constant(a - b);
            case OpIMul:
                return constant(a * b);
            case OpUDiv:
                // Division by zero has no defined result, so the division is left for the GPU.
                return b == 0 ? variable : constant(a / b);
            case OpSDiv:
                // So are division by zero and the one quotient that does not fit (INT_MIN / -1).
                if (b == 0 || (a == 0x80000000u && sb == -1)) return variable;
                return constant(static_cast<uint32_t>(sa / sb));
            case OpLogicalEqual:
                return flag((a != 0) == (b != 0));
            case OpLogicalNotEqual:
                return flag((a != 0) != (b != 0));
            case OpLogicalOr:
                return flag(a != 0 || b != 0);
            case OpLogicalAnd:
                return flag(a != 0 && b != 0);
            case OpIEqual:
                return flag(a == b);
            case OpINotEqual:
                return flag(a != b);
            case OpUGreaterThan:
                return flag(a > b);
            case OpSGreaterThan:
                return flag(sa > sb);
            case OpUGreaterThanEqual:
                return flag(a >= b);
            case OpSGreaterThanEqual:
                return flag(sa >= sb);
            case OpULessThan:
                return flag(a < b);
            case OpSLessThan:
                return flag(sa < sb);
            case OpULessThanEqual:
                return flag(a <= b);
            case OpSLessThanEqual:
                return flag(sa <= sb);
            case OpShiftRightLogical:
                return constant(a >> (b & 31));
            case OpShiftRightArithmetic:
                return constant(static_cast<uint32_t>(sa >> (b & 31)));
            case OpShiftLeftLogical:
                return constant(a << (b & 31));
            case OpBitwiseOr:
                return constant(a | b);
            case OpBitwiseXor:
                return constant(a ^ b);
            case OpBitwiseAnd:
                return constant(a & b);
            default:
                return variable;
        }
    }

    // A result that can never be constant, with its operand ids listed by `parse`; false when an operand
    // was never resolved.
    bool resolve_variable(const SpirvSpecializer::FoldStep& step) {
        const uint32_t* ids = m_.foldOperands.data() + step.firstOperand;
        for (uint32_t k = 0; k < step.operandCount; ++k) {
            if (resolutions_[ids[k]].state == kStateUnresolved) {
                std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", ids[k]);
                return false;
            }
        }
        resolutions_[step.result] = SpirvSpecializer::Resolution{kStateVariable, 0};
        return true;
    }

    // Evaluates one instruction with a result id; false when an operand was never resolved.
    bool resolve(uint32_t i) {
        const size_t w = word_index(i);
        const uint32_t op = opcode(i);
        const uint32_t result = words_[w + (opcode_info(op).hasType ? 2 : 1)];
        SpirvSpecializer::Resolution ops[4];
        uint32_t n_ops = 0;
        bool is_variable = false;
        if (op == OpPhi) {
            if (!resolve_phi(i)) return false;
            const uint32_t n = count(i);
            for (uint32_t k = 3; k < n; k += 2) {
                if (resolutions_[words_[w + k]].state == kStateVariable) is_variable = true;
            }
        } else if (!can_fold(op)) {
            // The result is variable whatever the operands are; an operand never resolved is still an error.
            const uint32_t* words = words_;
            uint32_t unresolved = SpirvSpecializer::None;
            for_each_id_operand(words, w, count(i), [&](size_t pos) {
                if (unresolved == SpirvSpecializer::None && resolutions_[words[pos]].state == kStateUnresolved) {
                    unresolved = words[pos];
                }
            });
            if (unresolved != SpirvSpecializer::None) {
                std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unresolved);
                return false;
            }
            resolutions_[result] = SpirvSpecializer::Resolution{kStateVariable, 0};
            return true;
        } else {
            uint32_t unresolved = SpirvSpecializer::None;
            for_each_id_operand(words_, w, count(i), [&](size_t pos) {
                const uint32_t id = words_[pos];
                const SpirvSpecializer::Resolution& r = resolutions_[id];
                if (r.state == kStateUnresolved) {
                    if (unresolved == SpirvSpecializer::None) unresolved = id;
                } else if (r.state == kStateVariable) {
                    is_variable = true;
                }
                if (n_ops < 4) ops[n_ops] = r;
                ++n_ops;
            });
            if (unresolved != SpirvSpecializer::None) {
                std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unresolved);
                return false;
            }
        }
        resolutions_[result] =
            is_variable ? SpirvSpecializer::Resolution{kStateVariable, 0} : evaluate(i, ops, std::min(n_ops, 4u));
        return true;
    }

    void fold_branch_conditional(uint32_t i) {
        const size_t p = word_index(i);
        const uint32_t n = count(i);
        const uint32_t condition = words_[p + 1];
        if (resolution(condition).state != kStateConstant) return;
        const bool taken_first = resolution(condition).value != 0;
        const uint32_t taken = words_[p + (taken_first ? 2 : 3)];
        const uint32_t other = words_[p + (taken_first ? 3 : 2)];
        remove_block(other);
        // Only a whole OpSelectionMerge instruction right before the branch is its merge; a literal word
        // that happens to look like one is not.
        const bool merged = i > 0 && word_index(i - 1) + 3 == p && words_[p - 3] == kSelectionMergeWord;
        if (merged) remove_block(words_[p - 2]);
        if (removed(i)) return;  // the branch's own block was the dropped one (a malformed loop)
        const size_t at = merged && !removed(i - 1) ? p - 3 : p;
        words_[at] = kBranchWord;
        words_[at + 1] = taken;
        std::fill(words_ + at + 2, words_ + p + n, kRemovedWord);
        if (at == p) {
            flags_[i] = kRewritten;
        } else {
            flags_[i - 1] = kRewritten;
            flags_[i] = kRemoved;
        }
        s_.values.clear();
        s_.values.push_back(condition);
        remove_unused_values(s_.values);
    }

    void fold_switch(uint32_t i) {
        const size_t p = word_index(i);
        const uint32_t n = count(i);
        const uint32_t selector = words_[p + 1];
        if (resolution(selector).state != kStateConstant) return;
        const uint32_t v = resolution(selector).value;
        const uint32_t default_label = words_[p + 2];
        // A case's block may hold the switch itself (a malformed loop); once the switch is removed, its
        // remaining words read as removed ones, and their labels as none.
        auto word = [&](size_t k) { return removed(i) ? kRemovedWord : words_[k]; };
        // Every label the old switch named loses one reference, except the one the new switch keeps.
        uint32_t matched = SpirvSpecializer::None;
        for (size_t k = p + 3; k + 1 < p + n; k += 2) {
            if (word(k) == v) {
                if (matched != SpirvSpecializer::None) remove_block(matched);
                matched = word(k + 1);
            } else {
                remove_block(word(k + 1));
            }
        }
        uint32_t target = default_label;
        if (matched != SpirvSpecializer::None) {
            remove_block(default_label);
            target = matched;
        }
        if (removed(i)) return;
        words_[p] = kSwitchWord;
        words_[p + 1] = m_.switchConstant;
        words_[p + 2] = target;
        std::fill(words_ + p + 3, words_ + p + n, kRemovedWord);
        flags_[i] = kRewritten;
        // The switch now uses the constant, so it must never be removed as unused.
        ++out_degree_[m_.results[m_.switchConstant]];
        s_.values.clear();
        s_.values.push_back(selector);
        remove_unused_values(s_.values);
    }

private:
    const SpirvSpecializer& m_;
    WorkState& s_;
    const SpirvSpecializer::Instruction* instructions_;
    const uint32_t* results_;
    size_t bound_;
    uint32_t* words_;
    uint32_t* in_degree_;
    uint32_t* out_degree_;
    SpirvSpecializer::Resolution* resolutions_;
    uint8_t* flags_;
};

}  // namespace

bool SpirvSpecializer::specialize(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& output,
                                  bool optimize) const {
    // A failed call leaves nothing behind that could pass for a specialised module.
    output.clear();
    if (wordCount < 5 || words == nullptr) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    WorkState& s = tl_state;
    s.words.assign(words, words + wordCount);
    s.inDegree.assign(inDegree.begin(), inDegree.end());
    s.outDegree.assign(outDegree.begin(), outDegree.end());
    s.resolutions.assign(results.size(), Resolution{});
    s.flags.assign(instructions.size(), kUntouched);
    if (optimize) {
        for (const uint32_t i : debugText) s.flags[i] = kStripped;
    }
    Rewrite rewrite(*this, s);

    for (uint32_t c = 0; c < count; ++c) {
        const SpecConstant& entry = constants[c];
        if (entry.specId >= specIds.size() || specIds[entry.specId].constantInstruction == None) continue;
        const SpecIdEntry& declared = specIds[entry.specId];
        const uint32_t i = declared.constantInstruction;
        const size_t w = instructions[i].wordIndex;
        const uint32_t op = rewrite.opcode(i);
        if (rewrite.removed(i) || op != OpSpecConstant) {
            std::fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", rewrite.removed(i) ? 0xFFFFu : op);
            return false;
        }
        const uint32_t n = rewrite.count(i);
        if (n < 4) {
            std::fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        if (entry.values.size() != n - 3) {
            std::fprintf(stderr,
                         "Optimization error. Value count for specialization constant %u differs from the expected "
                         "size.\n",
                         entry.specId);
            return false;
        }
        s.words[w] = (n << 16) | OpConstant;
        std::copy(entry.values.begin(), entry.values.end(), s.words.begin() + static_cast<std::ptrdiff_t>(w + 3));
        if (!rewrite.removed(declared.decorationInstruction)) rewrite.remove(declared.decorationInstruction);
    }

    if (optimize) {
        for (const FoldStep& step : foldSteps) {
            if (s.flags[step.instruction] == kRemoved) continue;
            switch (step.action) {
                case FoldAction::Variable:
                    if (!rewrite.resolve_variable(step)) return false;
                    break;
                case FoldAction::Evaluate:
                    if (!rewrite.resolve(step.instruction)) return false;
                    break;
                case FoldAction::Branch:
                    if ((s.words[step.wordIndex] & 0xFFFF) == OpBranchConditional) {
                        rewrite.fold_branch_conditional(step.instruction);
                    } else {
                        rewrite.fold_switch(step.instruction);
                    }
                    break;
            }
        }
        for (const uint32_t d : decorations) {
            if (rewrite.removed(d)) continue;
            const uint32_t target = rewrite.instruction_of(s.words[instructions[d].wordIndex + 1]);
            if (target != None && rewrite.removed(target)) rewrite.remove(d);
        }
    }
    for (const uint32_t phi : phis) {
        if (!rewrite.removed(phi) && !rewrite.resolve_phi(phi)) return false;
    }

    // Compact into the output, a run of neighbouring kept instructions at a time; the output keeps its
    // capacity between calls, so this allocates only when it grows. Eight untouched instructions in a
    // row keep all their words, and most instructions are untouched. The output's bytes may alias
    // anything, so the loop reads through locals that its stores cannot change.
    output.reserve(wordCount * 4);
    const Instruction* listed = instructions.data();
    const uint8_t* flags = s.flags.data();
    const size_t instruction_count = instructions.size();
    const uint32_t* rewritten = s.words.data();
    const auto* bytes = reinterpret_cast<const uint8_t*>(rewritten);
    size_t run_begin = 0;
    size_t run_end = 5;
    auto keep = [&](size_t begin, size_t end) {
        if (begin != run_end) {
            output.insert(output.end(), bytes + run_begin * 4, bytes + run_end * 4);
            run_begin = begin;
        }
        run_end = end;
    };
    size_t i = 0;
    for (; i + 8 <= instruction_count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, flags + i, sizeof(eight));
        if (eight == 0) {
            keep(listed[i].wordIndex, i + 8 < instruction_count ? listed[i + 8].wordIndex : wordCount);
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) {
            if (flags[k] == kRemoved || flags[k] == kStripped) continue;
            const size_t w = listed[k].wordIndex;
            keep(w, w + (rewritten[w] >> 16));
        }
    }
    for (; i < instruction_count; ++i) {
        if (flags[i] == kRemoved || flags[i] == kStripped) continue;
        const size_t w = listed[i].wordIndex;
        keep(w, w + (rewritten[w] >> 16));
    }
    output.insert(output.end(), bytes + run_begin * 4, bytes + run_end * 4);
    return true;
}

}  // namespace Lumo
