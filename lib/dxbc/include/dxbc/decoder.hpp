// Decoding of a DXBC shader program, one instruction at a time, into DxbcInstruction records.
//
// The compiler's analysis pass and its translation pass each walk the code chunk with a DxbcCodeSlice and
// one DxbcDecodeContext. A decoded instruction points into the context's own fixed arrays (and, for a
// custom-data block, into the code chunk), so decoding allocates nothing and the record stays valid only
// until the context decodes the next instruction. Any read past the end of the program or of the
// instruction's own length throws dxtr::DxtrError "DxbcCodeSlice: End of stream"; more operands or
// relative indices than the context holds throw std::out_of_range. One context is used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dxbc/enums.hpp"

// A window over instruction tokens.
class DxbcCodeSlice {
public:
    DxbcCodeSlice(const uint32_t* begin, const uint32_t* end) : ptr_(begin), end_(end) {}
    explicit DxbcCodeSlice(std::span<const uint32_t> tokens)
        : DxbcCodeSlice(tokens.data(), tokens.data() + tokens.size()) {}

    // The token `index` places ahead of the current one.
    uint32_t at(uint32_t index) const;
    // The current token; the slice moves past it.
    uint32_t read();
    // The next `count` tokens as a slice of their own; this slice does not move.
    DxbcCodeSlice take(uint32_t count) const;
    // Moves past `count` tokens; reaching the end exactly is allowed.
    void skip(uint32_t count);

    bool atEnd() const { return ptr_ >= end_; }
    uint32_t size() const { return static_cast<uint32_t>(end_ - ptr_); }
    const uint32_t* ptr() const { return ptr_; }

private:
    const uint32_t* ptr_;
    const uint32_t* end_;
};

struct DxbcOperand;

struct DxbcOperandIndex {
    const DxbcOperand* relReg = nullptr;  // the register whose value is added, or null
    int32_t offset = 0;
};

struct DxbcOperand {
    DxbcOperandType type = DxbcOperandType::Temp;
    DxbcValueType valueType = DxbcValueType::U32;
    uint32_t componentCount = 0;  // the token's code: 0 none, 1 one, 2 four, 3 N
    uint32_t indexDim = 0;
    std::array<DxbcOperandIndex, 3> idx = {};
    uint8_t mask = 0;     // components written or selected, x in bit 0
    uint8_t swizzle = 0;  // 2 bits per component, x in bits 0-1
    DxbcOperandModifiers modifiers = {};
    std::array<uint32_t, 4> imm = {};  // immediate values in token order; only those read are meaningful
};

// One bare 32-bit token of an instruction, kept in a 64-bit slot.
struct DxbcImmediate {
    uint64_t bits = 0;

    uint32_t u32() const { return static_cast<uint32_t>(bits); }
    int32_t i32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    float f32() const;
};

struct DxbcInstruction {
    DxbcOpcode op = DxbcOpcode::Nop;
    DxbcOpcodeClass opClass = DxbcOpcodeClass::Unknown;
    bool saturate = false;
    bool precise = false;
    uint32_t controls = 0;  // the whole opcode token
    int32_t sampleControlsU = 0;
    int32_t sampleControlsV = 0;
    int32_t sampleControlsW = 0;
    uint32_t dstCount = 0;
    uint32_t srcCount = 0;
    uint32_t immCount = 0;
    const DxbcOperand* dst = nullptr;
    const DxbcOperand* src = nullptr;
    const DxbcImmediate* imm = nullptr;
    DxbcCustomDataClass customDataClass = DxbcCustomDataClass::Comment;
    uint32_t customDataSize = 0;           // payload tokens
    const uint32_t* customData = nullptr;  // the payload, inside the code chunk
};

struct DxbcOperandSlot {
    DxbcOperandRole role = DxbcOperandRole::Dst;
    DxbcValueType type = DxbcValueType::U32;
};

struct DxbcInstructionLayout {
    uint32_t operandCount = 0;
    DxbcOpcodeClass opClass = DxbcOpcodeClass::Unknown;
    std::array<DxbcOperandSlot, 8> operands = {};
};

// The operand layout of an opcode; opcodes above the table have no operands and class Unknown.
DxbcInstructionLayout dxbcInstructionLayout(DxbcOpcode opcode);
// The same row in place, for the decoder's inner loop.
const DxbcInstructionLayout& dxbcInstructionLayoutRef(DxbcOpcode opcode);

class DxbcDecodeContext {
public:
    // Decodes the instruction at the slice's current token and moves the slice past all of its tokens.
    void readInstruction(DxbcCodeSlice& code);

    const DxbcInstruction& instruction() const { return instruction_; }

private:
    void decodeCustomData(DxbcCodeSlice code);
    void decodeOperation(const uint32_t* p, const uint32_t* end);
    // Rows mixing bare tokens among the operands, or sources before destinations.
    void decodeMixedOperands(const uint32_t* p, const uint32_t* end);
    // Decodes one operand from [p, end) and returns the position after it. The relative-index path is
    // kept out of line so that the common operand decodes without a call.
    const uint32_t* decodeOperand(const uint32_t* p, const uint32_t* end, DxbcValueType type, DxbcOperand& operand);
    const uint32_t* decodeRelativeIndex(const uint32_t* p, const uint32_t* end, DxbcOperandIndex& index);
    DxbcOperand& takeRelativeOperand();

    DxbcInstruction instruction_;
    std::array<DxbcOperand, 8> dstOperands_ = {};
    std::array<DxbcOperand, 8> srcOperands_ = {};
    std::array<DxbcImmediate, 4> immOperands_ = {};
    std::array<DxbcOperand, 12> indexOperands_ = {};
    uint32_t indexOperandsUsed_ = 0;
};
