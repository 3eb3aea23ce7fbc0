// A frame-generation context: one whole chain of passes for one output size, the two input-frame images
// it reads and a frame counter. `record` records the work of one presented frame: mipmaps, alpha and
// beta once, then gamma, delta and generate once per generated frame.
#pragma once

#include <array>
#include <cstdint>

#include "lsfg/core.hpp"
#include "lsfg/passes.hpp"

namespace LSFG {

// The descriptors a chain allocates, never below the pool's usual sizes: the Quality chain with seven
// generated frames needs more sampled images than those.
Core::DescriptorPoolSizes descriptor_pool_sizes(bool performance, uint64_t generatedFrames);

template <bool Performance>
class Context {
public:
    Context(const SharedCore& core, VkExtent2D extent, VkFormat format);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // `generatedFrames` must be the count the context was built with.
    void record(VkCommandBuffer cmd, uint64_t generatedFrames);

    // Presented frame n goes into inputImages[n mod 2].
    std::array<Core::Image, 2> inputImages;
    uint64_t frameCount = 0;
    MipmapsPass mipmaps;
    std::array<AlphaPass, 7> alpha;
    BetaPass beta;
    std::array<GammaPass, 7> gamma;  // gamma[i] works on level 6 - i
    std::array<DeltaPass, 3> delta;  // delta[j] works on level 2 - j
    GeneratePass generate;
};

using PerformanceContext = Context<true>;
using QualityContext = Context<false>;

extern template class Context<true>;
extern template class Context<false>;

}  // namespace LSFG
