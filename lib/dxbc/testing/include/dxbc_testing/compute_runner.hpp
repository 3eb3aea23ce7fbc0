// Runs a translated compute module on the machine's Vulkan 1.3 device (lavapipe here) with buffers bound
// at the module's own Binding numbers, for tests that compare results with a C++
// reference. The validation layer is on; its messages are collected for the test to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dxbc_testing {

struct ComputeRun {
    // The buffers' contents after the dispatch, in the order of the module's Binding decorations.
    std::vector<std::vector<uint32_t>> buffers;
    std::vector<std::string> validationMessages;
};

// Why no run is possible (no Vulkan 1.3 device), or nothing.
std::optional<std::string> compute_unavailable();

// Binds buffers[i] at the i-th Binding of the module (set 0) as a uniform buffer for a Uniform variable
// and a storage buffer otherwise, dispatches groups x 1 x 1 and reads every buffer back.
ComputeRun run_compute(const std::vector<uint32_t>& spirv, const std::vector<std::vector<uint32_t>>& buffers,
                       uint32_t groups);

}  // namespace dxbc_testing
