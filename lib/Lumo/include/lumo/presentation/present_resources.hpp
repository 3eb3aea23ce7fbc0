// The renderer's last step, run by the present thread: an optional bloom made by six compute passes
// at a reduced size, and the output pass that draws the video-interface picture with its bloom into
// the swap chain, fitted to the window by its aspect ratio through one of three filtering pipelines
// and the user's screen filter. Pipelines and samplers come from the renderer's shader library; the
// present thread owns one PresentResources and calls `release` while the device still exists.
// Creation failures are the back end's to report; a picture without area draws nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "lumo/common/vi.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "tessera/render_helpers.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

struct Float2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct PresentPassParams {
    tessera::RenderDevice* device = nullptr;
    tessera::RenderCommandList* commandList = nullptr;
    tessera::RenderTexture* inputTexture = nullptr;
    tessera::RenderSwapChain* swapChain = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    Float2 resolutionScale = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t inputWidth = 0;
    uint32_t inputHeight = 0;
    // 0 nearest, 1 linear, 2 anti-aliased pixel scaling.
    uint32_t filteringMode = 1;
    const VI* vi = nullptr;
    bool useVISize = true;
    // The stored bloom level (0 off, 1 low, 2 high) and screen filter (0 none, 1 CRT, 2 scanlines,
    // 3 LCD), read by the present thread for each frame.
    uint32_t bloomLevel = 0;
    uint32_t screenFilter = 0;
};

// Push constants of one bloom pass.
struct BloomPushConstants {
    uint32_t srcWidth;
    uint32_t srcHeight;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t mode;
};
static_assert(sizeof(BloomPushConstants) == 20);

// Push constants of the output pass.
struct OutputPushConstants {
    float pictureWidth;
    float pictureHeight;
    float inputWidth;
    float inputHeight;
    float gamma;
    int32_t screenFilter;
    float viWidth;
    float viLines;
    float bloomStrength;
};
static_assert(sizeof(OutputPushConstants) == 36);

class PresentResources {
public:
    std::unique_ptr<tessera::VideoInterfaceDescriptorSet> viSet;
    const tessera::RenderSampler* viSetSampler = nullptr;
    std::unique_ptr<tessera::RenderTexture> bloomTexture;
    std::unique_ptr<tessera::RenderTexture> bloomTempTexture;
    std::unique_ptr<tessera::RenderTexture> halfBloomTexture;
    std::unique_ptr<tessera::RenderTexture> halfBloomTempTexture;
    uint32_t bloomWidth = 0;
    uint32_t bloomHeight = 0;
    uint32_t halfBloomWidth = 0;
    uint32_t halfBloomHeight = 0;
    std::unique_ptr<tessera::TextureReadWriteDescriptorSet> bloomPassSets[6];
    float bloomStrength = 0.0f;

    PresentResources() = default;
    void release();
    void recordBloomPasses(const PresentPassParams& params);
    // Draws nothing when the picture has no area (a VI showing nothing) or the library lacks the
    // pipeline: the frame stays as cleared.
    void recordOutputPass(const PresentPassParams& params);
    // False, with an empty viewport and scissor, when the picture has no area; the output pass and
    // the inspector then draw nothing.
    static bool computeOutputViewport(const tessera::RenderSwapChain& swapChain, const VI& vi, Float2 resolutionScale,
                                      uint32_t downsampleMultiplier, bool useVISize, tessera::RenderViewport& viewport,
                                      tessera::RenderRect& scissor);
    // The part of the input texture that holds the picture.
    static void computePictureSize(const PresentPassParams& params, uint32_t& pictureWidth, uint32_t& pictureHeight);
    static float bloomStrengthForLevel(uint32_t bloomLevel);
};

}  // namespace Lumo
