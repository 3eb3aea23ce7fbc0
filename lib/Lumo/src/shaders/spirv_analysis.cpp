// SpirvSpecializer's analysis half: `parse`, the opcode tables and the dependency graph with its
// evaluation order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lumo/shaders/spirv_specializer.hpp"
#include "spirv_opcode_table.hpp"
#include "spirv_opcodes.hpp"

namespace Lumo {

namespace spirv {

OpcodeProperties opcode_properties(uint32_t opcode) {
    // Asked for every instruction of every specialisation: one table lookup instead of a search.
    // Opcodes are 16 bits; bit 0 says "has a result", bit 1 "has a result type".
    static const std::vector<uint8_t> table = [] {
        // The lambda runs once, on the first call, and the table is only read after that. It has
        // 0x10000 entries, so any value taken from the low half of an instruction word is a valid
        // index.
        std::vector<uint8_t> flags(0x10000, 0);
        for (const auto& e : spirv_opcodes::kOpcodes) {
            if (e.opcode < flags.size()) flags[e.opcode] = uint8_t((e.hasResult ? 1 : 0) | (e.hasType ? 2 : 0));
        }
        return flags;
    }();
    // An opcode the grammar doesn't list reads as 0, so it has neither a result nor a type;
    // parseWords then steps over it by its word count, and buildGraph decides whether to reject
    // it.
    const uint8_t flags = opcode < table.size() ? table[opcode] : 0;
    return OpcodeProperties{(flags & 1) != 0, (flags & 2) != 0};
}

// The highest opcode accepted here is 400, below kOpcodeInfoSize (512). Accepting one at or above
// that size would make opcode_info answer with entry 0, and the operands of the instruction would
// be skipped without an error.
bool is_supported(uint32_t op) {
    return op == 1 || op == 3 || op == 5 || op == 6 || (op >= 10 && op <= 12) || (op >= 14 && op <= 17) ||
           (op >= 19 && op <= 30) || op == 32 || op == 33 || (op >= 41 && op <= 44) || op == 46 || op == 50 ||
           (op >= 54 && op <= 57) || op == 59 || op == 61 || op == 62 || op == 65 || op == 71 || op == 72 ||
           (op >= 79 && op <= 84) || (op >= 86 && op <= 100) || op == 103 || op == 106 || (op >= 109 && op <= 112) ||
           op == 124 || (op >= 126 && op <= 152) || op == 154 || op == 155 || (op >= 164 && op <= 191) ||
           (op >= 194 && op <= 205) || (op >= 207 && op <= 209) || (op >= 245 && op <= 255) || op == 400;
}

}  // namespace spirv

using namespace spirv;

namespace {

constexpr uint32_t kMagic = 0x07230203;
// Version 1.6: the major number sits in bits 16 to 23 and the minor in bits 8 to 15, so versions
// compare as plain integers.
constexpr uint32_t kMaxVersion = 0x10600;
// SPIR-V's own universal limit on the id bound; it also keeps a malformed header from making the
// per-id tables gigabytes long.
constexpr uint32_t kMaxIdBound = 0x400000;
// SpecIds index a table, so an absurd one from a malformed module must not size it.
constexpr uint32_t kMaxSpecId = 0x10000;

// The fewest words an accepted instruction needs for the fixed operands that the analysis and the
// rewrite read (result type and id, decoration kind, branch labels, constant value, type width).
uint32_t minimum_word_count(uint32_t opcode, OpcodeProperties props) {
    // Counts include the first word, which holds the opcode and length. OpConstant needs 4: that
    // word, the type, the result id and at least one value word.
    switch (opcode) {
        case OpTypeInt:
        case OpConstant:
        case OpMemberDecorate:
        case OpLoopMerge:
        case OpBranchConditional:
            return 4;
        case OpDecorate:
        case OpSelectionMerge:
        case OpSwitch:
            return 3;
        case OpBranch:
            return 2;
        default:
            // With a type, the result id is the third word; without one it is the second. This
            // minimum is what lets parseWords read the result id without a further length check.
            return props.hasType ? 3 : props.hasResult ? 2 : 1;
    }
}

}  // namespace

std::optional<SpirvSpecializer::OperandLayout> SpirvSpecializer::operandLayout(uint32_t op) {
    return operand_layout(op);
}

const char* SpirvSpecializer::opcodeName(uint32_t opcode) {
    for (const auto& entry : spirv_opcodes::kOpcodes) {
        if (entry.opcode == opcode) return entry.name;
    }
    return "Unknown";
}

// Clears everything first, so one object can parse several modules in turn. The steps depend on
// each other: parseWords fills results for the whole module, which buildGraph needs because
// operands may name ids defined later; sortInstructions needs the edges, and planFold the final
// order. After a false return the members may be partly filled and must not be used.
bool SpirvSpecializer::parse(const void* data, size_t size) {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    inDegree.clear();
    outDegree.clear();
    order.clear();
    results.clear();
    specIds.clear();
    decorations.clear();
    phis.clear();
    edges.clear();
    switchConstant = None;
    nextTerminator.clear();
    foldSteps.clear();
    foldOperands.clear();
    debugText.clear();
    if (!parseWords(data, size) || !buildGraph() || !sortInstructions()) return false;
    planFold();
    return true;
}

bool SpirvSpecializer::parseWords(const void* data, size_t size) {
    // The module is not copied: words points into the caller's buffer, which must be aligned for
    // uint32_t and stay alive while words is read.
    words = static_cast<const uint32_t*>(data);
    wordCount = size / 4;
    // The header is five words, 20 bytes. Trailing bytes that don't fill a word are ignored, so 23
    // bytes count as five words and give a module without instructions.
    if (size < 20) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    // Words are read in host byte order, so a module stored in the opposite order fails this test
    // too.
    if (words[0] != kMagic) {
        std::fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > kMaxVersion) {
        std::fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                     kMaxVersion);
        return false;
    }
    const uint32_t bound = words[3];
    if (bound > kMaxIdBound) {
        std::fprintf(stderr, "SPIR-V Parsing error. Id bound %u is above the limit of %u.\n", bound, kMaxIdBound);
        return false;
    }
    // Maps each id to the index of its defining instruction, with None for ids nothing defines.
    results.assign(bound, None);
    instructions.reserve(wordCount / 2);
    size_t pos = 5;
    while (pos < wordCount) {
        const uint32_t count = words[pos] >> 16;
        const uint32_t opcode = words[pos] & 0xFFFF;
        // A count of 0 would leave pos where it is and the loop would never end.
        if (count == 0) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %zu has a word count of 0.\n", pos);
            return false;
        }
        // Subtracting from wordCount can't wrap, as pos is below it. This must come before the
        // reads further into the instruction, which rely on all count words being in the buffer.
        if (count > wordCount - pos) {
            std::fprintf(stderr, "SPIR-V Parsing error. %s at word %zu runs past the end of the module.\n",
                         opcodeName(opcode), pos);
            return false;
        }
        const OpcodeProperties props = opcode_properties(opcode);
        // Phi pairs and switch cases come in twos; an odd word would name a value without its label.
        const bool unpaired = (opcode == OpPhi || opcode == OpSwitch) && (count - 3) % 2 != 0;
        const bool spec_id = opcode == OpDecorate && count >= 3 && words[pos + 2] == kDecorationSpecId;
        // An OpPhi of 7 words passes with two pairs, one of 6 words doesn't. Counts below 3 make
        // the unsigned count - 3 wrap, but the minimum word count rejects those anyway. A SpecId
        // decoration needs its fourth word because buildGraph reads the number there unchecked.
        if (count < minimum_word_count(opcode, props) || unpaired || (spec_id && count < 4)) {
            std::fprintf(stderr, "SPIR-V Parsing error. %s at word %zu has fewer words than its operands.\n",
                         opcodeName(opcode), pos);
            return false;
        }
        if (props.hasResult) {
            const uint32_t id = words[pos + (props.hasType ? 2 : 1)];
            if (id >= bound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            // The current size is the index this instruction gets when it is appended below, so
            // this line and the lists that follow must run before the push_back. If an id is
            // defined twice, the later definition replaces the earlier one.
            results[id] = static_cast<uint32_t>(instructions.size());
        }
        if (opcode == OpDecorate || opcode == OpMemberDecorate) {
            decorations.push_back(static_cast<uint32_t>(instructions.size()));
        } else if (opcode == OpPhi) {
            phis.push_back(static_cast<uint32_t>(instructions.size()));
        } else if (opcode == OpSource || opcode == OpName || opcode == OpMemberName) {
            debugText.push_back(static_cast<uint32_t>(instructions.size()));
        }
        instructions.push_back({static_cast<uint32_t>(pos), None});
        pos += count;
    }
    // For each instruction, the index of the first terminator at or after it. With 9 instructions
    // and terminators at 3 and 7, entries 0 to 3 hold 3, entries 4 to 7 hold 7, and entry 8 holds
    // None. The extra last entry lets the backward loop read i + 1 without a special case.
    nextTerminator.resize(instructions.size() + 1);
    nextTerminator.back() = None;
    for (size_t i = instructions.size(); i-- > 0;) {
        nextTerminator[i] =
            is_terminator(words[instructions[i].wordIndex] & 0xFFFF) ? static_cast<uint32_t>(i) : nextTerminator[i + 1];
    }
    return true;
}

// Records that from must come before to. Each instruction's edges form a list linked by indexes
// into edges, which stay valid when the vector grows. New edges go to the front: after two calls
// for one instruction, firstEdge is the second edge and its next is the first.
void SpirvSpecializer::addEdge(uint32_t from, uint32_t to) {
    edges.push_back({to, instructions[from].firstEdge});
    instructions[from].firstEdge = static_cast<uint32_t>(edges.size() - 1);
}

bool SpirvSpecializer::buildGraph() {
    // Each edge comes from a different word of the module, so this capacity is enough.
    edges.reserve(wordCount);
    bool has_switch = false;
    auto defined = [&](uint32_t id) { return id < results.size() && results[id] != None; };
    for (uint32_t i = 0; i < instructions.size(); ++i) {
        const size_t w = instructions[i].wordIndex;
        const uint32_t opcode = words[w] & 0xFFFF;
        const uint32_t count = words[w] >> 16;
        if (!is_supported(opcode)) {
            std::fprintf(stderr, "%s is not supported yet.\n", opcodeName(opcode));
            return false;
        }
        const OpcodeProperties props = opcode_properties(opcode);
        if (props.hasType) {
            const uint32_t type = words[w + 1];
            if (type >= results.size()) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", type);
                return false;
            }
            if (results[type] == None) {
                std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", type);
                return false;
            }
            // The type's definition comes before its user.
            addEdge(results[type], i);
            if (opcode == OpConstant && switchConstant == None &&
                (words[instructions[results[type]].wordIndex] & 0xFFFF) == OpTypeInt) {
                // Keeps the result id, not the value, of the first OpConstant of integer type.
                // Specialisation constants are a different opcode and don't count.
                switchConstant = words[w + 2];
            }
        }
        bool ok = true;
        // The visitor can't stop the walk, so ok turns the remaining visits into no-ops and only
        // the first bad operand is reported.
        for_each_id_operand(words, w, count, [&](size_t pos) {
            if (!ok) return;
            const uint32_t id = words[pos];
            if (id >= results.size()) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                ok = false;
            } else if (results[id] == None) {
                std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                ok = false;
            } else {
                addEdge(results[id], i);
            }
        });
        if (!ok) return false;
        // The operand layout of OpPhi starts at word 3 with a stride of 2, so the walk above saw
        // only the values. This loop takes the parent labels at words 4, 6 and so on, placing the
        // phi after them.
        if (opcode == OpPhi) {
            for (size_t k = 4; k < count; k += 2) {
                const uint32_t parent = words[w + k];
                if (!defined(parent)) {
                    std::fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent);
                    return false;
                }
                addEdge(results[parent], i);
            }
        }
        for_each_branch_target(words, w, count, [&](size_t pos) {
            if (!ok) return;
            const uint32_t label = words[pos];
            if (!defined(label)) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", label);
                ok = false;
            } else {
                // The direction is reversed here: the label depends on the branch, so a block's
                // label is ordered after every branch or merge instruction that names it.
                addEdge(i, results[label]);
            }
        });
        if (!ok) return false;
        if (opcode == OpSwitch) has_switch = true;
        if (opcode == OpDecorate && words[w + 2] == kDecorationSpecId) {
            const uint32_t target = words[w + 1];
            const uint32_t spec_id = words[w + 3];
            if (!defined(target)) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target);
                return false;
            }
            if (spec_id >= kMaxSpecId) {
                std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above the limit of %u.\n", spec_id,
                             kMaxSpecId - 1);
                return false;
            }
            // The table is indexed by SpecId and grows on demand: SpecId 7 on an empty table makes
            // 8 entries. Each used entry pairs the index of the decorated instruction with that of
            // the decoration, and a repeated SpecId keeps the last pair.
            if (specIds.size() <= spec_id) specIds.resize(spec_id + 1);
            specIds[spec_id] = {results[target], i};
        }
    }
    // Tested after the loop, when both the switches and the constants of the whole module are
    // known. A module without a switch needs no such constant.
    if (has_switch && switchConstant == None) {
        std::fprintf(stderr,
                     "Unable to find an OpConstantInt to use as replacement for switches. Adding this "
                     "instruction automatically is not supported yet.\n");
        return false;
    }
    return true;
}

bool SpirvSpecializer::sortInstructions() {
    const size_t n = instructions.size();
    inDegree.assign(n, 0);
    outDegree.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // An instruction that uses the same id twice has two edges from it. Both are counted here
        // and both are taken off in the loop below, so the counts still reach zero.
        for (uint32_t e = instructions[i].firstEdge; e != None; e = edges[e].next) {
            ++outDegree[i];
            ++inDegree[edges[e].target];
        }
    }
    // Kahn's algorithm; `order` first holds the provisional order, then the final one.
    std::vector<uint32_t> remaining = inDegree;
    std::vector<uint32_t> stack;
    stack.reserve(n);
    order.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (remaining[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        order.push_back(i);
        for (uint32_t e = instructions[i].firstEdge; e != None; e = edges[e].next) {
            if (--remaining[edges[e].target] == 0) stack.push_back(edges[e].target);
        }
    }
    // Instructions on a cycle, or behind one, never reach zero and are missing from order. A loop
    // counter does this: its phi needs the incremented value, and the increment needs the phi.
    if (order.size() < n) {
        std::fprintf(stderr,
                     "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
                     "(possibly from loop operations).\n");
        return false;
    }
    // A level is the length of the longest edge path reaching the instruction.
    std::vector<uint32_t>& level = remaining;
    std::fill(level.begin(), level.end(), 0);
    // Walking in the provisional order means level[i] is final before it is passed on. A type is
    // at level 0, a constant of that type at 1, and a sum of two such constants at 2.
    for (const uint32_t i : order) {
        for (uint32_t e = instructions[i].firstEdge; e != None; e = edges[e].next) {
            level[edges[e].target] = std::max(level[edges[e].target], level[i] + 1);
        }
    }
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    // An edge always leads to a higher level, so sorting by level keeps dependencies first. The
    // stable sort leaves instructions of equal level in module order, which makes the result
    // independent of the order of the edge lists.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return level[a] < level[b]; });
    return true;
}

// Only a branch's, a switch's, a phi's and a patched constant's words change while specialising, and
// only a conditional branch or switch, or an instruction with a result, has anything to fold; so the
// other results' operands can be read here once for every later specialisation.
void SpirvSpecializer::planFold() {
    foldSteps.reserve(order.size());
    // Steps are added in evaluation order, so the operands of a step are defined by instructions
    // that come before it.
    for (const uint32_t i : order) {
        const uint32_t w = instructions[i].wordIndex;
        const uint32_t opcode = words[w] & 0xFFFF;
        const OpcodeInfo& info = opcode_info(opcode);
        FoldStep step{i, w, FoldAction::Evaluate, None, 0, 0};
        if (opcode == OpBranchConditional || opcode == OpSwitch) {
            step.action = FoldAction::Branch;
        } else if (!info.hasResult) {
            continue;
        } else {
            step.result = words[w + (info.hasType ? 2 : 1)];
            // OpSpecConstant is not in can_fold but keeps the Evaluate action. Other results that
            // can't fold become Variable.
            if (!can_fold(opcode) && opcode != OpSpecConstant) {
                step.action = FoldAction::Variable;
                // The operand ids of all Variable steps share one array, and each step keeps its
                // start and length. If 10 ids are already stored, an instruction with two id
                // operands gets firstOperand 10 and operandCount 2. The result type is not among
                // them.
                step.firstOperand = static_cast<uint32_t>(foldOperands.size());
                for_each_id_operand(words, w, words[w] >> 16, [&](size_t pos) { foldOperands.push_back(words[pos]); });
                step.operandCount = static_cast<uint32_t>(foldOperands.size()) - step.firstOperand;
            }
        }
        foldSteps.push_back(step);
    }
}

}  // namespace Lumo
