// SPIR-V checks for the builder's tests: validation and disassembly with spirv-tools (Vulkan 1.3
// environment), and a split of a module into its instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <spirv/unified1/spirv.hpp>

namespace dxbc_testing {

// "" for a valid module, else the validator's messages. `maxNesting` lowers the limit on the nesting of
// structured control flow, so that a test can check how deep a small module nests; the validator's
// structural checks take minutes on modules nested near the real limit.
std::string validate_spirv(const std::vector<uint32_t>& words, uint32_t maxNesting = 1023);

// How deep the module's structured constructs nest, as SPIR-V counts it: a merge instruction opens a
// construct that the label of its merge block closes.
size_t spirv_nesting_depth(const std::vector<uint32_t>& words);

// The deepest module that spirv-tools validates in well under a second. Its structural checks grow with
// about the cube of the depth: 128 levels take a twentieth of a second, 512 five seconds, 1,000 a minute.
// A Direct3D shader nests its flow control at most 64 deep, and the translator adds a level or two of
// its own selections inside, so a harness that validates only modules this shallow still checks every
// shape a real shader gives.
constexpr size_t kQuickValidationNesting = 128;

// The module's text as spirv-dis prints it with friendly names and without the header comment.
std::string disassemble_spirv(const std::vector<uint32_t>& words);

struct SpirvInstruction {
    spv::Op op;
    std::vector<uint32_t> operands;  // the words after the first
};

// The instructions after the module header.
std::vector<SpirvInstruction> split_spirv(const std::vector<uint32_t>& words);

}  // namespace dxbc_testing
