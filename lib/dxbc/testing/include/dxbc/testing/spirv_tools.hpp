// SPIR-V checks for the builder's tests: validation and disassembly with spirv-tools (Vulkan 1.3
// environment), and a split of a module into its instructions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <spirv/unified1/spirv.hpp>

namespace dxbc_testing {

// "" for a valid module, else the validator's messages. `maxNesting` lowers the limit on the nesting of
// structured control flow, so that a test can check how deep a small module nests; the validator's
// structural checks take minutes on modules nested near the real limit.
std::string validate_spirv(const std::vector<uint32_t>& words, uint32_t maxNesting = 1023);

// The module's text as spirv-dis prints it with friendly names and without the header comment.
std::string disassemble_spirv(const std::vector<uint32_t>& words);

struct SpirvInstruction {
    spv::Op op;
    std::vector<uint32_t> operands;  // the words after the first
};

// The instructions after the module header.
std::vector<SpirvInstruction> split_spirv(const std::vector<uint32_t>& words);

}  // namespace dxbc_testing
