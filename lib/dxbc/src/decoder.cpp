#include "dxbc/decoder.hpp"

#include <array>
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

DxbcOperand& DxbcDecodeContext::takeRelativeOperand() {
    if (indexOperandsUsed_ >= indexOperands_.size())
        throw std::out_of_range("DxbcDecodeContext: Too many relative indices");
    return indexOperands_[indexOperandsUsed_++];
}

namespace {

// Mask (low byte) and swizzle (high byte) of an operand by bits 0-11 of its token: the component count
// code, the selection mode and the selection. A table rather than branches, as operands mix modes freely.
constexpr std::array<uint16_t, 4096> make_selection_table() {
    std::array<uint16_t, 4096> table = {};
    for (uint32_t token = 0; token < 4096; ++token) {
        uint32_t mask = 0;
        uint32_t swizzle = 0;
        const uint32_t count = token & 3;
        const uint32_t mode = (token >> 2) & 3;
        if (count == 1) {
            mask = 0x1;
        } else if (count == 2 && mode == static_cast<uint32_t>(DxbcSelectionMode::Mask)) {
            mask = (token >> 4) & 0xF;
            swizzle = 0xE4;  // x, y, z, w
        } else if (count == 2 && mode == static_cast<uint32_t>(DxbcSelectionMode::Swizzle)) {
            mask = 0xF;
            swizzle = (token >> 4) & 0xFF;
        } else if (count == 2 && mode == static_cast<uint32_t>(DxbcSelectionMode::SelectOne)) {
            const uint32_t component = (token >> 4) & 3;
            mask = 1u << component;
            swizzle = component * 0x55;
        }
        // Codes the format leaves undefined (N components, selection mode 3) select nothing.
        table[token] = static_cast<uint16_t>(mask | swizzle << 8);
    }
    return table;
}

constexpr std::array<uint16_t, 4096> kSelection = make_selection_table();

constexpr uint32_t kZeroTokens[1] = {0};

}  // namespace

[[gnu::noinline]] const uint32_t* DxbcDecodeContext::decodeRelativeIndex(const uint32_t* p, const uint32_t* end,
                                                                         DxbcOperandIndex& index) {
    DxbcOperand& relative = takeRelativeOperand();
    index.relReg = &relative;
    return decodeOperand(p, end, DxbcValueType::S32, relative);
}

[[gnu::always_inline]] inline const uint32_t* DxbcDecodeContext::decodeOperand(const uint32_t* p, const uint32_t* end,
                                                                               DxbcValueType type,
                                                                               DxbcOperand& operand) {
    if (p >= end) end_of_stream();
    const uint32_t token = *p++;
    operand.type = static_cast<DxbcOperandType>(bits(token, 12, 8));
    operand.valueType = type;
    operand.componentCount = bits(token, 0, 2);
    const uint16_t selection = kSelection[token & 0xFFF];
    operand.mask = static_cast<uint8_t>(selection);
    operand.swizzle = static_cast<uint8_t>(selection >> 8);
    operand.modifiers = {};

    if (token & kExtended) [[unlikely]] {
        uint32_t ext;
        do {
            if (p >= end) end_of_stream();
            ext = *p++;
            if (static_cast<DxbcOperandExt>(bits(ext, 0, 6)) == DxbcOperandExt::OperandModifier) {
                operand.modifiers.bits = bits(ext, 6, 8);
            }
        } while (ext & kExtended);
    }

    if (operand.type == DxbcOperandType::Imm32 || operand.type == DxbcOperandType::Imm64) {
        const uint32_t count = operand.componentCount == 2 ? 4 : operand.componentCount == 1 ? 1 : 0;
        if (count > static_cast<size_t>(end - p)) end_of_stream();
        for (uint32_t i = 0; i < count; ++i) operand.imm[i] = p[i];
        p += count;
    }

    const uint32_t indexDim = bits(token, 20, 2);
    operand.indexDim = indexDim;
    if (bits(token, 22, 9) == 0 && indexDim <= static_cast<size_t>(end - p)) [[likely]] {
        // Every index an immediate, the common case: read them without a branch per index. Indices at or
        // beyond indexDim read a zero token.
        const uint32_t* i0 = indexDim > 0 ? p : kZeroTokens;
        const uint32_t* i1 = indexDim > 1 ? p + 1 : kZeroTokens;
        const uint32_t* i2 = indexDim > 2 ? p + 2 : kZeroTokens;
        operand.idx[0] = DxbcOperandIndex{nullptr, static_cast<int32_t>(*i0)};
        operand.idx[1] = DxbcOperandIndex{nullptr, static_cast<int32_t>(*i1)};
        operand.idx[2] = DxbcOperandIndex{nullptr, static_cast<int32_t>(*i2)};
        return p + indexDim;
    }
    for (uint32_t i = 0; i < 3; ++i) operand.idx[i] = DxbcOperandIndex{};
    for (uint32_t i = 0; i < indexDim; ++i) {
        DxbcOperandIndex& index = operand.idx[i];
        switch (static_cast<DxbcOperandIndexRepresentation>(bits(token, 22 + 3 * i, 3))) {
            case DxbcOperandIndexRepresentation::Imm32:
                if (p >= end) end_of_stream();
                index.offset = static_cast<int32_t>(*p++);
                break;
            case DxbcOperandIndexRepresentation::Relative:
                p = decodeRelativeIndex(p, end, index);
                break;
            case DxbcOperandIndexRepresentation::Imm32Relative:
                if (p >= end) end_of_stream();
                index.offset = static_cast<int32_t>(*p++);
                p = decodeRelativeIndex(p, end, index);
                break;
            default:
                // 64-bit and undefined representations read no token and leave the index at 0.
                break;
        }
    }
    return p;
}

namespace {

// An opcode's layout reduced to what the decoder's inner loop needs. Almost every opcode lists its
// destinations first, then its sources, and no bare tokens; such a row decodes with two plain loops
// instead of a choice per slot.
struct DecodePlan {
    DxbcOpcodeClass opClass = DxbcOpcodeClass::Unknown;
    uint8_t operandCount = 0;
    uint8_t dstCount = 0;
    uint8_t srcCount = 0;
    bool ordered = true;  // destinations, then sources, nothing else
    std::array<uint8_t, 8> types = {};
};

// Opcodes are 11 bits, but the layout table ends well below 256; higher opcodes have no operands.
constexpr uint32_t kPlanRows = 256;

std::array<DecodePlan, kPlanRows> make_plans() {
    std::array<DecodePlan, kPlanRows> plans = {};
    for (uint32_t row = 0; row < kPlanRows; ++row) {
        const DxbcInstructionLayout& layout = dxbcInstructionLayoutRef(static_cast<DxbcOpcode>(row));
        DecodePlan& plan = plans[row];
        plan.opClass = layout.opClass;
        plan.operandCount = static_cast<uint8_t>(layout.operandCount);
        bool seenSrc = false;
        for (uint32_t i = 0; i < layout.operandCount; ++i) {
            const DxbcOperandSlot slot = layout.operands[i];
            plan.types[i] = static_cast<uint8_t>(slot.type);
            if (slot.role == DxbcOperandRole::Dst) {
                plan.ordered = plan.ordered && !seenSrc;
                ++plan.dstCount;
            } else if (slot.role == DxbcOperandRole::Src) {
                seenSrc = true;
                ++plan.srcCount;
            } else {
                plan.ordered = false;
            }
        }
    }
    return plans;
}

// The layout table is a constant, so building from it during static initialisation is safe.
const std::array<DecodePlan, kPlanRows> kPlans = make_plans();
const DecodePlan kNoPlan{};

}  // namespace

[[gnu::always_inline]] inline void DxbcDecodeContext::decodeOperation(const uint32_t* p, const uint32_t* const end) {
    // The caller has checked that the instruction holds at least its opcode token.
    uint32_t token = *p++;
    instruction_.saturate = bits(token, 13, 1) != 0;
    instruction_.precise = bits(token, 19, 4) != 0;
    instruction_.controls = token;

    while (token & kExtended) {
        if (p >= end) end_of_stream();
        token = *p++;
        if (static_cast<DxbcExtOpcode>(bits(token, 0, 6)) == DxbcExtOpcode::SampleControls) {
            instruction_.sampleControlsU = signed4(bits(token, 9, 4));
            instruction_.sampleControlsV = signed4(bits(token, 13, 4));
            instruction_.sampleControlsW = signed4(bits(token, 17, 4));
        }
    }

    const auto row = static_cast<uint32_t>(instruction_.op);
    const DecodePlan& plan = row < kPlanRows ? kPlans[row] : kNoPlan;
    instruction_.opClass = plan.opClass;
    if (plan.ordered) [[likely]] {
        const uint32_t dstCount = plan.dstCount;
        const uint32_t srcCount = plan.srcCount;
        for (uint32_t i = 0; i < dstCount; ++i)
            p = decodeOperand(p, end, static_cast<DxbcValueType>(plan.types[i]), dstOperands_[i]);
        for (uint32_t i = 0; i < srcCount; ++i)
            p = decodeOperand(p, end, static_cast<DxbcValueType>(plan.types[dstCount + i]), srcOperands_[i]);
        instruction_.dstCount = dstCount;
        instruction_.srcCount = srcCount;
        instruction_.immCount = 0;
        return;
    }
    decodeMixedOperands(p, end);
}

[[gnu::noinline]] void DxbcDecodeContext::decodeMixedOperands(const uint32_t* p, const uint32_t* const end) {
    const DxbcInstructionLayout& layout = dxbcInstructionLayoutRef(instruction_.op);
    // A row has at most 8 slots and at most 4 of them Imm32 (checked where the table is built), so the
    // context's arrays cannot overflow here.
    uint32_t dstCount = 0;
    uint32_t srcCount = 0;
    uint32_t immCount = 0;
    for (uint32_t i = 0; i < layout.operandCount; ++i) {
        const DxbcOperandSlot slot = layout.operands[i];
        if (slot.role == DxbcOperandRole::Imm32) {
            if (p >= end) end_of_stream();
            immOperands_[immCount++].bits = *p++;
            continue;
        }
        const bool isSrc = slot.role == DxbcOperandRole::Src;
        DxbcOperand& operand = isSrc ? srcOperands_[srcCount] : dstOperands_[dstCount];
        srcCount += isSrc;
        dstCount += !isSrc;
        p = decodeOperand(p, end, slot.type, operand);
    }
    instruction_.dstCount = dstCount;
    instruction_.srcCount = srcCount;
    instruction_.immCount = immCount;
}

void DxbcDecodeContext::readInstruction(DxbcCodeSlice& code) {
    const uint32_t* const begin = code.ptr();
    const uint32_t available = code.size();
    if (available == 0) end_of_stream();
    const uint32_t token = *begin;

    instruction_ = DxbcInstruction{};
    instruction_.op = static_cast<DxbcOpcode>(bits(token, 0, 11));
    instruction_.dst = dstOperands_.data();
    instruction_.src = srcOperands_.data();
    instruction_.imm = immOperands_.data();
    indexOperandsUsed_ = 0;

    uint32_t length;
    if (instruction_.op == DxbcOpcode::CustomData) [[unlikely]] {
        length = code.at(1);
        decodeCustomData(code.take(length));
    } else {
        // The length is checked once here; every operand read below stays inside [begin, begin + length).
        length = bits(token, 24, 7);
        if (length == 0 || length > available) end_of_stream();
        decodeOperation(begin, begin + length);
    }
    // Whatever the operands used, the next instruction starts after this one's declared length.
    code.skip(length);
}
