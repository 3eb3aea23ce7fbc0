// The six compute passes of a frame-generation chain. Each pass takes the images earlier passes made
// (copies that share the Vulkan objects and the tracked layout), builds its modules, pipelines, images
// and descriptor sets once, and records barriers, binds and dispatches per frame. What the shaders
// compute belongs to Lossless.dll; the passes fix names, bindings, images, constants and dispatches.
//
// `performance` picks the Performance chain's variant ("p_" shader names, half the images per ring
// slot); otherwise the Quality chain's. Passes are movable, not copyable; a default-constructed pass
// holds nothing.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "lsfg/core.hpp"

namespace LSFG {

// Three ring slots of an alpha pass, each with its images in order (2 or 4).
using Ring = std::array<std::vector<Core::Image>, 3>;

class MipmapsPass {
public:
    MipmapsPass() = default;
    MipmapsPass(const SharedCore& core, bool performance, Core::Image input0, Core::Image input1);
    void record(VkCommandBuffer cmd, uint64_t frameCount);
    const std::array<Core::Image, 7>& mipImages() const { return mips; }

private:
    Core::ShaderModule module;
    Core::Pipeline pipeline;
    Core::Buffer buffer;
    Core::Sampler sampler;
    std::array<Core::DescriptorSet, 2> sets;
    std::array<Core::Image, 2> inputs;
    std::array<Core::Image, 7> mips;
    // [s] reads inputs[s].
    std::array<Core::ImageBarrierBatch, 2> barriers;
};

class AlphaPass {
public:
    AlphaPass() = default;
    AlphaPass(const SharedCore& core, bool performance, Core::Image input);
    void record(VkCommandBuffer cmd, uint64_t frameCount);
    const Ring& ringImages() const { return ring; }

private:
    std::array<Core::ShaderModule, 4> modules;
    std::array<Core::Pipeline, 4> pipelines;
    Core::Sampler sampler;
    std::array<Core::DescriptorSet, 3> sets;
    std::array<Core::DescriptorSet, 3> ringSets;
    Core::Image input;
    std::vector<Core::Image> halfA;
    std::vector<Core::Image> halfB;
    std::vector<Core::Image> quarter;
    Ring ring;
    // Steps 0 to 2, then step 3 writing ring slot s.
    std::array<Core::ImageBarrierBatch, 3> stepBarriers;
    std::array<Core::ImageBarrierBatch, 3> ringBarriers;
};

class BetaPass {
public:
    BetaPass() = default;
    BetaPass(const SharedCore& core, bool performance, Ring ring);
    void record(VkCommandBuffer cmd, uint64_t frameCount);
    const std::array<Core::Image, 6>& pyramid() const { return pyramidImages; }

private:
    std::array<Core::ShaderModule, 5> modules;
    std::array<Core::Pipeline, 5> pipelines;
    std::array<Core::Sampler, 2> samplers;
    Core::Buffer buffer;
    std::array<Core::DescriptorSet, 3> ringSets;
    std::array<Core::DescriptorSet, 4> sets;
    Ring ring;
    std::array<Core::Image, 2> workImagesA;
    std::array<Core::Image, 2> workImagesB;
    std::array<Core::Image, 6> pyramidImages;
    std::array<Core::ImageBarrierBatch, 5> stepBarriers;
};

class GammaPass {
public:
    struct FrameResources {
        Core::Buffer constants;
        std::array<Core::DescriptorSet, 3> ringSets;
        std::array<Core::DescriptorSet, 4> sets;
    };

    GammaPass() = default;
    GammaPass(const SharedCore& core, bool performance, Ring ring, Core::Image levelImage,
              std::optional<Core::Image> previousGamma);
    void record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex);
    const Core::Image& output() const { return outputImage; }

private:
    std::array<Core::ShaderModule, 5> modules;
    std::array<Core::Pipeline, 5> pipelines;
    std::array<Core::Sampler, 3> samplers;
    std::vector<FrameResources> frames;
    Ring ring;
    Core::Image levelImage;
    std::optional<Core::Image> previousGammaImage;
    std::optional<Core::Image> blankImage;
    bool blankCleared = false;
    std::vector<Core::Image> workImagesA;
    std::vector<Core::Image> workImagesB;
    Core::Image outputImage;
    // Step 0 for ring slot s, then steps 1 to 4.
    std::array<Core::ImageBarrierBatch, 3> ringBarriers;
    std::array<Core::ImageBarrierBatch, 4> stepBarriers;
};

class DeltaPass {
public:
    struct FrameResources {
        Core::Buffer constants;
        std::array<Core::DescriptorSet, 3> ringSets;
        std::array<Core::DescriptorSet, 8> sets;
        std::array<Core::DescriptorSet, 3> step5RingSets;
    };

    DeltaPass() = default;
    DeltaPass(const SharedCore& core, bool performance, Ring ring, Core::Image levelImage,
              std::optional<Core::Image> previousGamma, std::optional<Core::Image> previousDelta0,
              std::optional<Core::Image> previousDelta1);
    void record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex);
    const std::array<Core::Image, 2>& outputs() const { return outputImages; }

private:
    std::array<Core::ShaderModule, 10> modules;
    std::array<Core::Pipeline, 10> pipelines;
    std::array<Core::Sampler, 3> samplers;
    std::vector<FrameResources> frames;
    Ring ring;
    Core::Image levelImage;
    std::optional<Core::Image> previousGammaImage;
    std::array<std::optional<Core::Image>, 2> previousDeltaImages;
    std::optional<Core::Image> blankImage;
    bool blankCleared = false;
    std::vector<Core::Image> workImagesA;
    std::vector<Core::Image> workImagesB;
    std::array<Core::Image, 2> outputImages;
    // Steps 0 and 5 for ring slot s; the other eight steps in order.
    std::array<Core::ImageBarrierBatch, 3> ringBarriers;
    std::array<Core::ImageBarrierBatch, 3> step5RingBarriers;
    std::array<Core::ImageBarrierBatch, 8> stepBarriers;
};

class GeneratePass {
public:
    struct FrameResources {
        Core::Buffer constants;
        // [0] for an even frame count, [1] for an odd one.
        std::array<Core::DescriptorSet, 2> sets;
        Core::ImageBarrierBatch barriers;
    };

    GeneratePass() = default;
    GeneratePass(const SharedCore& core, bool performance, Core::Image input0, Core::Image input1,
                 Core::Image gammaImage, Core::Image delta0, Core::Image delta1, VkFormat format);
    void record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex);
    const std::vector<Core::Image>& outputs() const { return outputImages; }

private:
    Core::ShaderModule shaderModule;
    Core::Pipeline pipeline;
    std::array<Core::Sampler, 2> samplers;
    std::vector<FrameResources> frames;
    std::array<Core::Image, 2> sourceImages;
    Core::Image gammaImage;
    std::array<Core::Image, 2> deltaImages;
    std::vector<Core::Image> outputImages;
};

}  // namespace LSFG
