#include "dxbc/decoder.hpp"

#include <bit>
#include <stdexcept>

#include "dxbc/dxtr_error.hpp"

namespace {

[[noreturn]] void end_of_stream() { throw dxtr::DxtrError("DxbcCodeSlice: End of stream"); }

constexpr uint32_t bits(uint32_t token, uint32_t first, uint32_t count) {
    return (token >> first) & ((1u << count) - 1u);
}

// A 4-bit two's-complement texel offset.
constexpr int32_t signed4(uint32_t value) { return static_cast<int32_t>(value ^ 0x8u) - 8; }

constexpr uint32_t kExtended = 1u << 31;

}  // namespace

float DxbcImmediate::f32() const { return std::bit_cast<float>(u32()); }

uint32_t DxbcCodeSlice::at(uint32_t index) const {
    if (index >= static_cast<uint64_t>(end_ - ptr_)) end_of_stream();
    return ptr_[index];
}

uint32_t DxbcCodeSlice::read() {
    if (ptr_ >= end_) end_of_stream();
    return *ptr_++;
}

DxbcCodeSlice DxbcCodeSlice::take(uint32_t count) const {
    if (count > static_cast<uint64_t>(end_ - ptr_)) end_of_stream();
    return DxbcCodeSlice(ptr_, ptr_ + count);
}

void DxbcCodeSlice::skip(uint32_t count) {
    if (count > static_cast<uint64_t>(end_ - ptr_)) end_of_stream();
    ptr_ += count;
}

void DxbcDecodeContext::readInstruction(DxbcCodeSlice& code) {
    const uint32_t token = code.at(0);

    instruction_ = DxbcInstruction{};
    instruction_.op = static_cast<DxbcOpcode>(bits(token, 0, 11));
    instruction_.dst = dstOperands_.data();
    instruction_.src = srcOperands_.data();
    instruction_.imm = immOperands_.data();
    indexOperandsUsed_ = 0;

    uint32_t length;
    if (instruction_.op == DxbcOpcode::CustomData) {
        length = code.at(1);
        decodeCustomData(code.take(length));
    } else {
        length = bits(token, 24, 7);
        decodeOperation(code.take(length));
    }
    // Whatever the operands used, the next instruction starts after this one's declared length.
    code.skip(length);
}

void DxbcDecodeContext::decodeCustomData(DxbcCodeSlice code) {
    const uint32_t token = code.read();
    code.read();  // the block length, already taken
    instruction_.opClass = DxbcOpcodeClass::CustomDataBlock;
    instruction_.customDataClass = static_cast<DxbcCustomDataClass>(token >> 11);
    // The payload starts at token 2, which must lie inside the block.
    code.at(0);
    instruction_.customData = code.ptr();
    instruction_.customDataSize = code.size();
}

void DxbcDecodeContext::decodeOperation(DxbcCodeSlice code) {
    uint32_t token = code.read();
    instruction_.saturate = bits(token, 13, 1) != 0;
    instruction_.precise = bits(token, 19, 4) != 0;
    instruction_.controls = token;

    while (token & kExtended) {
        token = code.read();
        if (static_cast<DxbcExtOpcode>(bits(token, 0, 6)) == DxbcExtOpcode::SampleControls) {
            instruction_.sampleControlsU = signed4(bits(token, 9, 4));
            instruction_.sampleControlsV = signed4(bits(token, 13, 4));
            instruction_.sampleControlsW = signed4(bits(token, 17, 4));
        }
    }

    const DxbcInstructionLayout layout = dxbcInstructionLayout(instruction_.op);
    instruction_.opClass = layout.opClass;
    for (uint32_t i = 0; i < layout.operandCount; ++i) {
        const DxbcOperandSlot slot = layout.operands[i];
        switch (slot.role) {
            case DxbcOperandRole::Dst:
                if (instruction_.dstCount >= dstOperands_.size())
                    throw std::out_of_range("DxbcDecodeContext: Too many destination operands");
                decodeOperand(code, slot.type, dstOperands_[instruction_.dstCount++]);
                break;
            case DxbcOperandRole::Src:
                if (instruction_.srcCount >= srcOperands_.size())
                    throw std::out_of_range("DxbcDecodeContext: Too many source operands");
                decodeOperand(code, slot.type, srcOperands_[instruction_.srcCount++]);
                break;
            case DxbcOperandRole::Imm32:
                if (instruction_.immCount >= immOperands_.size())
                    throw std::out_of_range("DxbcDecodeContext: Too many immediates");
                immOperands_[instruction_.immCount++].bits = code.read();
                break;
        }
    }
}

DxbcOperand& DxbcDecodeContext::takeRelativeOperand() {
    if (indexOperandsUsed_ >= indexOperands_.size())
        throw std::out_of_range("DxbcDecodeContext: Too many relative indices");
    return indexOperands_[indexOperandsUsed_++];
}

void DxbcDecodeContext::decodeOperand(DxbcCodeSlice& code, DxbcValueType type, DxbcOperand& operand) {
    const uint32_t token = code.read();
    operand.type = static_cast<DxbcOperandType>(bits(token, 12, 8));
    operand.valueType = type;
    operand.componentCount = bits(token, 0, 2);
    operand.indexDim = 0;
    operand.idx = {};
    operand.modifiers = {};

    // Codes the format leaves undefined (N components, selection mode 3) select nothing.
    operand.mask = 0;
    operand.swizzle = 0;
    switch (operand.componentCount) {
        case 1:
            operand.mask = 0x1;
            break;
        case 2:
            switch (bits(token, 2, 2)) {
                case static_cast<uint32_t>(DxbcSelectionMode::Mask):
                    operand.mask = static_cast<uint8_t>(bits(token, 4, 4));
                    operand.swizzle = 0xE4;
                    break;
                case static_cast<uint32_t>(DxbcSelectionMode::Swizzle):
                    operand.mask = 0xF;
                    operand.swizzle = static_cast<uint8_t>(bits(token, 4, 8));
                    break;
                case static_cast<uint32_t>(DxbcSelectionMode::SelectOne): {
                    const uint32_t component = bits(token, 4, 2);
                    operand.mask = static_cast<uint8_t>(1u << component);
                    operand.swizzle = static_cast<uint8_t>(component * 0x55);
                    break;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }

    if (token & kExtended) {
        uint32_t ext;
        do {
            ext = code.read();
            if (static_cast<DxbcOperandExt>(bits(ext, 0, 6)) == DxbcOperandExt::OperandModifier) {
                operand.modifiers.bits = bits(ext, 6, 8);
            }
        } while (ext & kExtended);
    }

    if (operand.type == DxbcOperandType::Imm32 || operand.type == DxbcOperandType::Imm64) {
        const uint32_t count = operand.componentCount == 2 ? 4 : operand.componentCount == 1 ? 1 : 0;
        for (uint32_t i = 0; i < count; ++i) operand.imm[i] = code.read();
    }

    operand.indexDim = bits(token, 20, 2);
    for (uint32_t i = 0; i < operand.indexDim; ++i) {
        DxbcOperandIndex& index = operand.idx[i];
        switch (static_cast<DxbcOperandIndexRepresentation>(bits(token, 22 + 3 * i, 3))) {
            case DxbcOperandIndexRepresentation::Imm32:
                index.offset = static_cast<int32_t>(code.read());
                break;
            case DxbcOperandIndexRepresentation::Relative: {
                DxbcOperand& relative = takeRelativeOperand();
                decodeOperand(code, DxbcValueType::S32, relative);
                index.relReg = &relative;
                break;
            }
            case DxbcOperandIndexRepresentation::Imm32Relative: {
                index.offset = static_cast<int32_t>(code.read());
                DxbcOperand& relative = takeRelativeOperand();
                decodeOperand(code, DxbcValueType::S32, relative);
                index.relReg = &relative;
                break;
            }
            default:
                // 64-bit and undefined representations read no token and leave the index at 0.
                break;
        }
    }
}
