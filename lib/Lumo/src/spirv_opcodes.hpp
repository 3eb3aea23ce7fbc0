// What the specialiser needs to know about SPIR-V opcodes: the grammar's table (generated from the
// headers' grammar file), the opcodes it accepts, where an instruction names other ids and which
// labels a merge or branch instruction names. Shared by the analysis and the rewrite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo/spirv_specializer.hpp"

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

OpcodeProperties opcode_properties(uint32_t opcode);

// Whether the specialiser accepts modules that contain the opcode.
bool is_supported(uint32_t opcode);

inline bool is_terminator(uint32_t opcode) { return opcode >= OpBranch && opcode <= OpUnreachable; }

// Calls `visit(word position)` for every id operand of the instruction of `count` words at `w`
// (result type excluded), never past the instruction's last word.
template <typename Visit>
void for_each_id_operand(const uint32_t* words, size_t w, uint32_t count, Visit&& visit) {
    const uint32_t opcode = words[w] & 0xFFFF;
    const auto layout = SpirvSpecializer::operandLayout(opcode);
    if (!layout) return;
    const size_t end = w + count;
    size_t pos = w + layout->firstWord;
    for (uint32_t k = 0; k < layout->count && pos < end; ++k) {
        if (k == layout->literalIndex) {
            if (!layout->literalIsString) {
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
        pos += layout->stride;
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
