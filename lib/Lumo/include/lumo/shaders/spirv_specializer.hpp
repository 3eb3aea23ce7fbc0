// Specialisation of stored SPIR-V modules without a shader compiler. `parse` analyses a module once
// (which instruction depends on which, an evaluation order); `specialize` then writes values into the
// module's specialisation constants and, when asked to optimise, folds the 32-bit integer and boolean
// expressions that became constant, turns branches on constant conditions into plain branches and
// removes what is no longer reachable or used. The raster shader cache parses its stored modules on
// loading and specialises them on its compile threads.
//
// Only the subset of SPIR-V that the raster programs use is accepted; anything else, and any malformed
// module (a zero word count, operands past the end of the module, ids outside the bound), is rejected
// with one line on standard error and a false result, never read past.
//
// Threads: `parse` is not thread-safe. A parsed object is only read by `specialize`, so any number of
// threads may specialise the same module at once; each thread keeps its working state in
// thread-local storage, so one thread must not nest two specialisations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lumo {

// The values of one specialisation constant: as many 32-bit words as the constant's type has.
struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;
};

class SpirvSpecializer {
public:
    static constexpr uint32_t None = 0xFFFFFFFF;
    // An operand count meaning "up to the end of the instruction".
    static constexpr uint32_t AllOperands = 0xFFFFFFFF;

    struct Instruction {
        uint32_t wordIndex;
        uint32_t firstEdge;
    };
    struct SpecIdEntry {
        uint32_t constantInstruction = None;
        uint32_t decorationInstruction = None;
    };
    struct Edge {
        uint32_t target;
        uint32_t next;
    };
    // Where an instruction's id operands are: from word `firstWord`, `count` operands `stride` words
    // apart; operand number `literalIndex` (None for none) is a literal, one word or a string.
    struct OperandLayout {
        uint32_t firstWord;
        uint32_t count;
        uint32_t stride;
        uint32_t literalIndex;
        bool literalIsString;
    };
    // One step of the folding walk: the evaluation order without the instructions that the walk has
    // nothing to do for. A result that can never be constant has its operand ids listed in
    // `foldOperands`, since the walk only checks that they were resolved.
    enum class FoldAction : uint32_t { Evaluate, Variable, Branch };
    struct FoldStep {
        uint32_t instruction;
        uint32_t wordIndex;
        FoldAction action;
        uint32_t result;        // None for a branch
        uint32_t firstOperand;  // Variable: the first of `operandCount` ids in `foldOperands`
        uint32_t operandCount;
    };
    // Per result id during `specialize`: state 0 unresolved, 1 constant (with `value`), 2 variable.
    struct Resolution {
        uint32_t state = 0;
        uint32_t value = 0;
    };

    // Analyses the module at `data` (`size` bytes, 4-byte aligned, kept by address: it must outlive this
    // object).
    // Resets every member first. False, with a message on standard error, when the module is malformed
    // or uses what the specialiser does not support; the object then holds a partial analysis.
    bool parse(const void* data, size_t size);

    // Writes the module, specialised with `constants[0..count)`, into `output` (its old contents are
    // discarded). False, with a message on standard error, when a constant cannot be patched or the
    // folding fails; `output` is then empty. Call only after `parse` succeeded.
    bool specialize(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& output, bool optimize) const;

    // Where the opcode's id operands are, or nothing when it has none.
    static std::optional<OperandLayout> operandLayout(uint32_t opcode);

    // The opcode's name as the SPIR-V headers spell it, "Unknown" for opcodes they do not know.
    static const char* opcodeName(uint32_t opcode);

    const uint32_t* words = nullptr;
    size_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> inDegree;
    std::vector<uint32_t> outDegree;
    std::vector<uint32_t> order;
    std::vector<uint32_t> results;
    std::vector<SpecIdEntry> specIds;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<Edge> edges;
    uint32_t switchConstant = None;
    // Per instruction, the first terminator at or after it in module order (None past the last one),
    // with one entry more for the end: a specialisation looks for a block's end without walking it.
    std::vector<uint32_t> nextTerminator;
    std::vector<FoldStep> foldSteps;
    std::vector<uint32_t> foldOperands;
    // Indices of the OpSource, OpName and OpMemberName instructions, which an optimised output leaves out.
    std::vector<uint32_t> debugText;

private:
    bool parseWords(const void* data, size_t size);
    bool buildGraph();
    bool sortInstructions();
    void addEdge(uint32_t from, uint32_t to);
    void planFold();
};

}  // namespace Lumo
