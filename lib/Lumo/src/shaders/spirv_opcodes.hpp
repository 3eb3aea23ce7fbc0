// What the specialiser needs to know about SPIR-V opcodes: the grammar's table (generated from the
// headers' grammar file), the opcodes it accepts, where an instruction names other ids and which
// labels a merge or branch instruction names. Shared by the analysis and the rewrite.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "lumo/shaders/spirv_specializer.hpp"
#include "spirv_opcode_table.hpp"

namespace Lumo::spirv {

enum Op : uint32_t {
    OpUndef = 1,
    OpSource = 3,
    OpName = 5,
    OpMemberName = 6,
    OpExtInst = 12,
    OpEntryPoint = 15,
    OpExecutionMode = 16,
    OpTypeInt = 21,
    OpTypeVector = 23,
    OpConstantTrue = 41,
    OpConstantFalse = 42,
    OpConstant = 43,
    OpSpecConstant = 50,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpBitcast = 124,
    OpIAdd = 128,
    OpISub = 130,
    OpIMul = 132,
    OpUDiv = 134,
    OpSDiv = 135,
    OpLogicalEqual = 164,
    OpLogicalNotEqual = 165,
    OpLogicalOr = 166,
    OpLogicalAnd = 167,
    OpLogicalNot = 168,
    OpSelect = 169,
    OpIEqual = 170,
    OpINotEqual = 171,
    OpUGreaterThan = 172,
    OpSGreaterThan = 173,
    OpUGreaterThanEqual = 174,
    OpSGreaterThanEqual = 175,
    OpULessThan = 176,
    OpSLessThan = 177,
    OpULessThanEqual = 178,
    OpSLessThanEqual = 179,
    OpShiftRightLogical = 194,
    OpShiftRightArithmetic = 195,
    OpShiftLeftLogical = 196,
    OpBitwiseOr = 197,
    OpBitwiseXor = 198,
    OpBitwiseAnd = 199,
    OpNot = 200,
    OpPhi = 245,
    OpLoopMerge = 246,
    OpSelectionMerge = 247,
    OpLabel = 248,
    OpBranch = 249,
    OpBranchConditional = 250,
    OpSwitch = 251,
    OpUnreachable = 255,
};

constexpr uint32_t kDecorationSpecId = 1;
// A removed instruction's words; no accepted opcode has this first word.
constexpr uint32_t kRemovedWord = 0xFFFFFFFF;

struct OpcodeProperties {
    bool hasResult;
    bool hasType;
};

// For any opcode, the grammar's answer (parsing meets opcodes that are then rejected).
OpcodeProperties opcode_properties(uint32_t opcode);

// Whether the specialiser accepts modules that contain the opcode.
bool is_supported(uint32_t opcode);

inline bool is_terminator(uint32_t opcode) { return opcode >= OpBranch && opcode <= OpUnreachable; }

// Where the opcode's id operands are, or nothing when it has none (see `SpirvSpecializer::operandLayout`).
constexpr std::optional<SpirvSpecializer::OperandLayout> operand_layout(uint32_t op) {
    using Layout = SpirvSpecializer::OperandLayout;
    constexpr uint32_t all = SpirvSpecializer::AllOperands;
    constexpr uint32_t none = SpirvSpecializer::None;
    switch (op) {
        case 12:
            return Layout{3, all, 1, 1, false};
        case 15:
            return Layout{2, all, 1, 1, true};
        case 16:
        case 71:
        case 72:
        case 250:
        case 251:
        case 254:
            return Layout{1, 1, 1, none, false};
        case 23:
        case 25:
        case 27:
        case 29:
            return Layout{2, 1, 1, none, false};
        case 28:
            return Layout{2, 2, 1, none, false};
        case 30:
        case 33:
            return Layout{2, all, 1, none, false};
        case 32:
        case 61:
        case 81:
        case 83:
        case 84:
        case 100:
        case 106:
        case 109:
        case 110:
        case 111:
        case 112:
        case 124:
        case 126:
        case 127:
        case 154:
        case 155:
        case 168:
        case 200:
        case 204:
        case 205:
        case 207:
        case 208:
        case 209:
        case 400:
            return Layout{3, 1, 1, none, false};
        case 44:
        case 57:
        case 65:
        case 80:
            return Layout{3, all, 1, none, false};
        case 54:
        case 59:
            return Layout{4, 1, 1, none, false};
        case 62:
            return Layout{1, 2, 1, none, false};
        case 87:
        case 88:
        case 91:
        case 92:
        case 95:
        case 98:
            return Layout{3, all, 1, 2, false};
        case 89:
        case 90:
        case 93:
        case 94:
        case 96:
        case 97:
            return Layout{3, all, 1, 3, false};
        case 99:
            return Layout{1, all, 1, 3, false};
        case 169:
        case 202:
        case 203:
            return Layout{3, 3, 1, none, false};
        case 201:
            return Layout{3, 4, 1, none, false};
        case 245:
            return Layout{3, all, 2, none, false};
        default:
            break;
    }
    if (op == 79 || op == 82 || op == 86 || op == 103 || (op >= 128 && op <= 152) || (op >= 164 && op <= 167) ||
        (op >= 170 && op <= 191) || (op >= 194 && op <= 199)) {
        return Layout{3, 2, 1, none, false};
    }
    return std::nullopt;
}

// Whether specialising can give the opcode's result a constant value (the rewrite's evaluation table);
// every other result is variable whatever its operands are.
constexpr bool can_fold(uint32_t op) {
    switch (op) {
        case OpConstantTrue:
        case OpConstantFalse:
        case OpConstant:
        case OpPhi:
        case OpBitcast:
        case OpNot:
        case OpIAdd:
        case OpISub:
        case OpIMul:
        case OpUDiv:
        case OpSDiv:
        case OpShiftRightLogical:
        case OpShiftRightArithmetic:
        case OpShiftLeftLogical:
        case OpBitwiseOr:
        case OpBitwiseXor:
        case OpBitwiseAnd:
            return true;
        default:
            // The logical operations, OpSelect and the integer comparisons.
            return op >= OpLogicalEqual && op <= OpSLessThanEqual;
    }
}

// All that the rewrite asks about an opcode, in one lookup: it asks for every instruction it visits.
struct OpcodeInfo {
    bool hasResult = false;
    bool hasType = false;
    bool hasOperands = false;
    SpirvSpecializer::OperandLayout layout{};
};

// Every accepted opcode is below this; OpNop, which has nothing, stands for the rest (a removed
// instruction's 0xFFFF among them).
inline constexpr uint32_t kOpcodeInfoSize = 512;

inline constexpr std::array<OpcodeInfo, kOpcodeInfoSize> kOpcodeInfo = [] {
    std::array<OpcodeInfo, kOpcodeInfoSize> table{};
    for (const auto& entry : spirv_opcodes::kOpcodes) {
        if (entry.opcode >= kOpcodeInfoSize) continue;
        table[entry.opcode].hasResult = entry.hasResult;
        table[entry.opcode].hasType = entry.hasType;
    }
    for (uint32_t op = 0; op < kOpcodeInfoSize; ++op) {
        if (const auto layout = operand_layout(op)) {
            table[op].hasOperands = true;
            table[op].layout = *layout;
        }
    }
    return table;
}();

inline const OpcodeInfo& opcode_info(uint32_t opcode) { return kOpcodeInfo[opcode < kOpcodeInfoSize ? opcode : 0]; }

// Calls `visit(word position)` for every id operand of the instruction of `count` words at `w`
// (result type excluded), never past the instruction's last word.
template <typename Visit>
void for_each_id_operand(const uint32_t* words, size_t w, uint32_t count, Visit&& visit) {
    const OpcodeInfo& info = opcode_info(words[w] & 0xFFFF);
    if (!info.hasOperands) return;
    const SpirvSpecializer::OperandLayout& layout = info.layout;
    const size_t end = w + count;
    size_t pos = w + layout.firstWord;
    for (uint32_t k = 0; k < layout.count && pos < end; ++k) {
        if (k == layout.literalIndex) {
            if (!layout.literalIsString) {
                ++pos;
                continue;
            }
            // A string runs up to the word holding its terminating zero byte.
            while (pos < end) {
                const uint32_t word = words[pos++];
                if ((word & 0xFF000000u) == 0 || (word & 0xFF0000u) == 0 || (word & 0xFF00u) == 0 ||
                    (word & 0xFFu) == 0) {
                    break;
                }
            }
            continue;
        }
        visit(pos);
        pos += layout.stride;
    }
}

// Calls `visit(word position)` for every label a merge or branch instruction names.
template <typename Visit>
void for_each_branch_target(const uint32_t* words, size_t w, uint32_t count, Visit&& visit) {
    const uint32_t opcode = words[w] & 0xFFFF;
    const size_t end = w + count;
    auto at = [&](size_t offset) {
        if (w + offset < end) visit(w + offset);
    };
    switch (opcode) {
        case OpLoopMerge:
            at(1);
            at(2);
            break;
        case OpSelectionMerge:
        case OpBranch:
            at(1);
            break;
        case OpBranchConditional:
            at(2);
            at(3);
            break;
        case OpSwitch:
            at(2);
            for (size_t offset = 4; w + offset < end; offset += 2) at(offset);
            break;
        default:
            break;
    }
}

}  // namespace Lumo::spirv
