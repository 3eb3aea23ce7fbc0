// The renderer's last step: an optional bloom made by six compute passes at a reduced size, and the
// output pass that draws the video-interface picture with its bloom into the swap chain, fitted to
// the window by its aspect ratio.
#pragma once

#include <cstdint>
#include <memory>

#include "tessera/render_helpers.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

struct Float2 {
    float x = 0.0f;
    float y = 0.0f;
};

// A rectangle in fractions of the picture: x, y, width, height.
struct CropRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// What the output pass reads of the VI registers of the presented frame; the renderer fills it
// from its copy of the registers.
struct PresentVIState {
    // The framebuffer size the registers imply, in VI pixels (both 0 when either is 0).
    uint32_t fbWidth = 0;
    uint32_t fbHeight = 0;
    // 1/2.2 when the gamma bit of the status register is set, else 1.
    float gamma = 1.0f;
    CropRect viewportCrop;
    CropRect scissorCrop;
};

// The pipelines, layouts and samplers of the present step, built from the shaders compiled with
// the program.
class PresentShaderLibrary {
public:
    std::unique_ptr<tessera::RenderSampler> nearestSampler;
    std::unique_ptr<tessera::RenderSampler> linearSampler;
    std::unique_ptr<tessera::RenderSampler> fixedSampler;
    std::unique_ptr<tessera::RenderShader> bloomShader;
    std::unique_ptr<tessera::RenderPipelineLayout> bloomLayout;
    std::unique_ptr<tessera::RenderPipeline> bloomPipeline;
    std::unique_ptr<tessera::RenderShader> outputVertexShader;
    std::unique_ptr<tessera::RenderShader> outputPixelShaders[3];
    std::unique_ptr<tessera::RenderPipelineLayout> outputLayoutNearest;
    std::unique_ptr<tessera::RenderPipelineLayout> outputLayoutLinear;
    // Nearest, linear and anti-aliased pixel scaling, in the order of the filtering modes.
    std::unique_ptr<tessera::RenderPipeline> outputPipelines[3];

    // The output pipelines draw into targets of outputFormat.
    PresentShaderLibrary(tessera::RenderDevice* device, tessera::RenderFormat outputFormat);
    const tessera::RenderPipelineLayout* outputLayout(uint32_t filteringMode) const;
};

struct PresentPassParams {
    tessera::RenderDevice* device = nullptr;
    tessera::RenderCommandList* commandList = nullptr;
    tessera::RenderTexture* inputTexture = nullptr;
    tessera::RenderSwapChain* swapChain = nullptr;
    const PresentShaderLibrary* shaderLibrary = nullptr;
    Float2 resolutionScale = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t inputWidth = 0;
    uint32_t inputHeight = 0;
    // 0 nearest, 1 linear, 2 anti-aliased pixel scaling.
    uint32_t filteringMode = 1;
    const PresentVIState* vi = nullptr;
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
    // Draws nothing when the picture has no area (a VI showing nothing): the frame stays as cleared.
    void recordOutputPass(const PresentPassParams& params);
    // False, with an empty viewport and scissor, when the picture has no area; the output pass and
    // the inspector then draw nothing.
    static bool computeOutputViewport(const tessera::RenderSwapChain& swapChain, const PresentVIState& vi,
                                      Float2 resolutionScale, uint32_t downsampleMultiplier, bool useVISize,
                                      tessera::RenderViewport& viewport, tessera::RenderRect& scissor);
    // The part of the input texture that holds the picture.
    static void computePictureSize(const PresentPassParams& params, uint32_t& pictureWidth, uint32_t& pictureHeight);
    static float bloomStrengthForLevel(uint32_t bloomLevel);
};

}  // namespace Lumo
