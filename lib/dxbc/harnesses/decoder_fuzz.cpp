// Decodes every instruction of the code chunk of an arbitrary DXBC container. When the bytes are no
// container, they are decoded as a bare token stream instead, so that the decoder sees inputs that the
// container reader would have turned away.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "dxbc/decoder.hpp"
#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"

namespace {

volatile uint64_t g_sink = 0;

void touch(const DxbcOperand& operand) {
    g_sink = g_sink + static_cast<uint32_t>(operand.type) + operand.mask + operand.swizzle + operand.imm[3];
    for (uint32_t i = 0; i < operand.indexDim; ++i) {
        g_sink = g_sink + static_cast<uint32_t>(operand.idx[i].offset);
        if (operand.idx[i].relReg != nullptr) touch(*operand.idx[i].relReg);
    }
}

void decode_all(std::span<const uint32_t> tokens) {
    DxbcCodeSlice slice(tokens);
    DxbcDecodeContext context;
    try {
        while (!slice.atEnd()) {
            context.readInstruction(slice);
            const DxbcInstruction& ins = context.instruction();
            for (uint32_t i = 0; i < ins.dstCount; ++i) touch(ins.dst[i]);
            for (uint32_t i = 0; i < ins.srcCount; ++i) touch(ins.src[i]);
            for (uint32_t i = 0; i < ins.immCount; ++i) g_sink = g_sink + ins.imm[i].u32();
            for (uint32_t i = 0; i < ins.customDataSize; ++i) g_sink = g_sink + ins.customData[i];
        }
    } catch (const dxtr::DxtrError&) {
    } catch (const std::out_of_range&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        DxbcReader reader(data, size);
        DxbcModule module(reader);
        if (module.codeChunk() != nullptr) decode_all(module.codeChunk()->tokens());
        return 0;
    } catch (const dxtr::DxtrError&) {
    } catch (const std::out_of_range&) {}
    std::vector<uint32_t> tokens(size / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
    decode_all(tokens);
    return 0;
}
