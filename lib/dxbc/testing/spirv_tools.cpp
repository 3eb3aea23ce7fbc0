/*
 * Validates and disassembles SPIR-V through spirv-tools for Vulkan 1.3, and measures nesting by
 * walking the words itself. Each call builds what it needs and keeps no state for the next. The
 * nesting count runs over the instructions the splitter returns, so a malformed stream is measured
 * up to the point where splitting stops.
 */
#include "dxbc/testing/spirv_tools.hpp"

#include <algorithm>

#include <spirv-tools/libspirv.hpp>

namespace dxbc_testing {

std::string validate_spirv(const std::vector<uint32_t>& words, uint32_t maxNesting) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
        messages += "word " + std::to_string(position.index) + ": " + text + "\n";
    });
    spvtools::ValidatorOptions options;
    options.SetUniversalLimit(spv_validator_limit_max_control_flow_nesting_depth, maxNesting);
    // A failure without any message still returns text, because an empty string means a valid
    // module.
    if (tools.Validate(words.data(), words.size(), options)) return "";
    return messages.empty() ? "invalid module" : messages;
}

size_t spirv_nesting_depth(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> open;
    size_t deepest = 0;
    for (const SpirvInstruction& ins : split_spirv(words)) {
        switch (ins.op) {
            case spv::OpFunction:
                open.clear();
                break;
            case spv::OpSelectionMerge:
            case spv::OpLoopMerge:
                if (ins.operands.empty()) break;
                open.push_back(ins.operands[0]);
                deepest = std::max(deepest, open.size());
                break;
            // A label precedes its block's own merge instruction, so a block that ends one
            // selection and heads the next pops before it pushes: two ifs in a row give 1, not 2.
            case spv::OpLabel:
                while (!ins.operands.empty() && !open.empty() && open.back() == ins.operands[0]) open.pop_back();
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::string disassemble_spirv(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
    std::string text;
    if (!tools.Disassemble(words, &text,
                           SPV_BINARY_TO_TEXT_OPTION_NO_HEADER | SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES)) {
        return "<disassembly failed>";
    }
    return text;
}

std::vector<SpirvInstruction> split_spirv(const std::vector<uint32_t>& words) {
    std::vector<SpirvInstruction> out;
    // Without the magic number the words are read as bare instructions from index 0.
    size_t pos = words.size() >= 5 && words[0] == 0x07230203 ? 5 : 0;
    while (pos < words.size()) {
        const uint32_t count = words[pos] >> 16;
        // A zero count would never advance pos and a count past the end would read beyond the
        // vector; both end the split, keeping the instructions found so far.
        if (count == 0 || pos + count > words.size()) break;
        out.push_back({static_cast<spv::Op>(words[pos] & 0xFFFF),
                       std::vector<uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                                             words.begin() + static_cast<std::ptrdiff_t>(pos + count))});
        pos += count;
    }
    return out;
}

}  // namespace dxbc_testing
