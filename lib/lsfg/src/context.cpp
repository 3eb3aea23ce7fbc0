/*
 * Sizes the descriptor pool for one chain, builds the chain's passes from coarse to fine and
 * records them each frame. Construction order follows the data: a pass is handed images that
 * earlier passes already own, so mipmaps feed alpha, alpha's rings feed beta, gamma and delta, and
 * the last gamma and delta feed generate. Recording keeps to the same dependencies and gives every
 * pass of a frame one shared frame count.
 */
#include "lsfg/context.hpp"

#include <algorithm>
#include <optional>

namespace LSFG {

Core::DescriptorPoolSizes descriptor_pool_sizes(bool performance, uint64_t generatedFrames) {
    // Per chain: mipmaps, seven alpha passes and beta once; seven gamma, three delta and one generate
    // pass per generated frame.
    const uint64_t c = performance ? 1 : 2;
    const uint64_t g = generatedFrames;
    // The constant is 2 sets for mipmaps, 6 for each of seven alpha passes and 7 for beta: 2 + 42
    // + 7 = 51. A generated frame adds 7 per gamma, 14 per delta and 2 for generate: 49 + 42 + 2 =
    // 93. A pass that gains or loses a set changes these sums.
    const uint64_t sets = 51 + 93 * g;
    const uint64_t uniformBuffers = 3 + 54 * g;
    const uint64_t samplers = 51 + 147 * g;
    const uint64_t sampledImages = 17 + 74 * c + (performance ? 339 : 567) * g;
    const uint64_t storageImages = 32 + 70 * c + (performance ? 183 : 261) * g;
    const Core::DescriptorPoolSizes least;
    const auto at_least = [](uint64_t need, uint32_t floor) {
        return static_cast<uint32_t>(std::max<uint64_t>(need, floor));
    };
    return {at_least(sets, least.maxSets), at_least(samplers, least.samplers),
            at_least(sampledImages, least.sampledImages), at_least(storageImages, least.storageImages),
            at_least(uniformBuffers, least.uniformBuffers)};
}

template <bool Performance>
Context<Performance>::Context(const SharedCore& core, VkExtent2D extent, VkFormat format) {
    constexpr uint32_t usage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    for (Core::Image& image : inputImages)
        image = Core::Image(core.device, extent, format, usage, VK_IMAGE_ASPECT_COLOR_BIT);
    mipmaps = MipmapsPass(core, Performance, inputImages[0], inputImages[1]);
    for (size_t k = 0; k < 7; ++k) alpha[k] = AlphaPass(core, Performance, mipmaps.mipImages()[k]);
    beta = BetaPass(core, Performance, alpha[0].ringImages());
    const auto& pyramid = beta.pyramid();
    for (size_t i = 0; i < 7; ++i) {
        const size_t level = 6 - i;
        // Level 6 has no pyramid image of its own: it shares level 5's.
        std::optional<Core::Image> previousGamma;
        if (i >= 1) previousGamma = gamma[i - 1].output();
        gamma[i] = GammaPass(core, Performance, alpha[level].ringImages(), pyramid[i == 0 ? 5 : level], previousGamma);
        // i = 4, 5, 6 builds delta[0..2] on levels 2, 1, 0. Each takes gamma[i - 1], not the gamma
        // just built; delta[0] gets empty optionals.
        if (i >= 4) {
            std::optional<Core::Image> g, d0, d1;
            if (i >= 5) {
                g = gamma[i - 1].output();
                d0 = delta[i - 5].outputs()[0];
                d1 = delta[i - 5].outputs()[1];
            }
            delta[i - 4] = DeltaPass(core, Performance, alpha[level].ringImages(), pyramid[level], g, d0, d1);
        }
    }
    generate = GeneratePass(core, Performance, inputImages[0], inputImages[1], gamma[6].output(), delta[2].outputs()[0],
                            delta[2].outputs()[1], format);
}

template <bool Performance>
void Context<Performance>::record(VkCommandBuffer cmd, uint64_t generatedFrames) {
    const uint64_t f = frameCount;
    mipmaps.record(cmd, f);
    for (size_t k = 7; k-- > 0;) alpha[k].record(cmd, f);
    beta.record(cmd, f);
    for (uint64_t i = 0; i < generatedFrames; ++i) {
        for (size_t k = 0; k < 5; ++k) gamma[k].record(cmd, f, i);
        delta[0].record(cmd, f, i);
        gamma[5].record(cmd, f, i);
        delta[1].record(cmd, f, i);
        gamma[6].record(cmd, f, i);
        delta[2].record(cmd, f, i);
        generate.record(cmd, f, i);
    }
    // Advanced only after the last pass, so the whole frame uses the same f; an exception on the
    // way leaves the count unchanged.
    frameCount = f + 1;
}

template class Context<true>;
template class Context<false>;

}  // namespace LSFG
