// The values of SPV_NV_raw_access_chains, which the packaged SPIR-V headers predate: the extension's name,
// its capability, its instruction and the robustness bits of the instruction's operands mask.
#pragma once

#include <cstdint>

#include <spirv/unified1/spirv.hpp>

inline constexpr const char* kSpvNvRawAccessChainsExtension = "SPV_NV_raw_access_chains";
inline constexpr spv::Capability kSpvCapabilityRawAccessChainsNV = static_cast<spv::Capability>(5414);
inline constexpr spv::Op kSpvOpRawAccessChainNV = static_cast<spv::Op>(5398);
inline constexpr uint32_t kSpvRawAccessChainRobustnessPerComponentNV = 0x1;
inline constexpr uint32_t kSpvRawAccessChainRobustnessPerElementNV = 0x2;
