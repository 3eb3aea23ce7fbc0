// Runs a translated compute module on the machine's Vulkan 1.3 device (lavapipe here) with buffers bound
// at the module's own Binding numbers, for tests that compare results with a C++
// reference. The validation layer is on; its messages are collected for the test to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dxbc_testing {

// A 2D image bound at one of the module's image bindings, in the order of their Binding decorations.
// Four floats a texel (RGBA32F) for a sampled image, one (R32F) for a storage image; every level's texels.
struct ComputeImage {
    uint32_t width = 1;
    uint32_t height = 1;
    bool storage = false;
    std::vector<std::vector<float>> levels;
    // Above 1: a multisampled image of one level, left uninitialised and not read back (levels empty).
    uint32_t samples = 1;
};

struct ComputeRun {
    // The buffers' contents after the dispatch, in the order of the module's Binding decorations.
    std::vector<std::vector<uint32_t>> buffers;
    // The images' levels after the dispatch, in the order the images were given.
    std::vector<std::vector<std::vector<float>>> images;
    std::vector<std::string> validationMessages;
};

// Why no run is possible (no Vulkan 1.3 device), or nothing.
std::optional<std::string> compute_unavailable();

// Binds buffers[i] at the i-th buffer Binding of the module (set 0) as a uniform buffer for a Uniform variable
// and a storage buffer otherwise, images[i] at its i-th image binding, and a nearest-filtering, clamping sampler
// at each sampler binding; dispatches groups x 1 x 1 and reads every buffer and image back.
ComputeRun run_compute(const std::vector<uint32_t>& spirv, const std::vector<std::vector<uint32_t>>& buffers,
                       uint32_t groups, const std::vector<ComputeImage>& images = {});

}  // namespace dxbc_testing
