/*
 * Puts a finished picture on the window in two recorded steps: compute passes that build the bloom
 * textures, then one draw that samples the picture with them. recordBloomPasses must come first in
 * each frame, because recordOutputPass binds the bloom textures and pushes the bloomStrength left
 * by it. Textures and descriptor sets are kept between frames and remade only when a size or
 * sampler changes. recordOutputPass binds no framebuffer, so the caller has to have one set, and
 * the bloom dispatches belong outside a render pass.
 */
#include "lumo/presentation/present_resources.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/log.hpp"

using namespace tessera;

namespace Lumo {

// PresentResources

void PresentResources::release() {
    // The pass sets go before the bloom textures they point to. The stored bloom sizes stay as
    // they were, which does no harm: recordBloomPasses tests the texture pointer before it trusts
    // a size.
    for (int i = 5; i >= 0; i--) {
        bloomPassSets[i].reset();
    }
    halfBloomTempTexture.reset();
    halfBloomTexture.reset();
    bloomTempTexture.reset();
    bloomTexture.reset();
    viSet.reset();
    // The sampler belongs to the shader library and is only remembered here for comparison, so it
    // is forgotten rather than destroyed.
    viSetSampler = nullptr;
}

// A level other than 1 or 2 means no bloom. Higher levels are not clamped to the strongest one: 3
// gives 0.
float PresentResources::bloomStrengthForLevel(uint32_t bloomLevel) {
    switch (bloomLevel) {
        case 1:
            return 0.6f;
        case 2:
            return 1.2f;
        default:
            return 0.0f;
    }
}

// Gives the part of the input texture that the picture covers, in whole pixels. A 320 x 240
// framebuffer at scale 4 with downsample 1 gives 1280 x 960; with downsample 2 it gives 640 x 480.
// The input size caps the result, so the bloom shader is not told of pixels outside the texture.
void PresentResources::computePictureSize(const PresentPassParams& params, uint32_t& pictureWidth,
                                          uint32_t& pictureHeight) {
    // A multiplier of 0 counts as 1, which keeps the divisions below finite.
    const uint32_t downsample = std::max(params.downsampleMultiplier, 1u);
    const VI::Size fb = params.vi->fbSize();
    const float px = static_cast<float>(fb.width) * params.resolutionScale.x / static_cast<float>(downsample);
    const float py = static_cast<float>(fb.height) * params.resolutionScale.y / static_cast<float>(downsample);
    // Negative values are raised to 0 before the cast, since converting a negative float to an
    // unsigned integer is undefined. The lower bound of 1 keeps a blanked VI from giving a height
    // of 0, by which recordBloomPasses would divide.
    pictureWidth = std::min(params.inputWidth, std::max(1u, static_cast<uint32_t>(std::max(px, 0.0f))));
    pictureHeight = std::min(params.inputHeight, std::max(1u, static_cast<uint32_t>(std::max(py, 0.0f))));
}

namespace {
std::unique_ptr<RenderTexture> makeBloomTexture(RenderDevice* device, uint32_t width, uint32_t height,
                                                const char* name) {
    std::unique_ptr<RenderTexture> texture = device->createTexture(
        RenderTextureDesc::Texture2D(width, height, RenderFormat::R16G16B16A16_FLOAT,
                                     RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
    texture->setName(name);
    return texture;
}
}  // namespace

// Sizes the bloom textures, fills them when bloom is on, and leaves them readable by the graphics
// stage. This has to run even with bloom off, because the output pass binds both textures in
// either case.
void PresentResources::recordBloomPasses(const PresentPassParams& params) {
    bloomStrength = bloomStrengthForLevel(params.bloomLevel);
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    computePictureSize(params, pictureWidth, pictureHeight);

    // With bloom off the textures shrink to one pixel: enough to be bound, at hardly any memory.
    uint32_t wantedWidth = 1;
    uint32_t wantedHeight = 1;
    uint32_t wantedHalfWidth = 1;
    uint32_t wantedHalfHeight = 1;
    if (bloomStrength > 0.0f) {
        // Bloom is at most 240 lines high and keeps the picture's proportions. For 1280 x 960 the
        // height is 240 and the width 1280 * 240 / 960 = 320, with a half size of 160 x 120. A
        // picture of 240 lines or fewer keeps its own size.
        wantedHeight = std::min(pictureHeight, 240u);
        wantedWidth = std::max(
            1u, static_cast<uint32_t>(std::lround(static_cast<double>(pictureWidth) * wantedHeight / pictureHeight)));
        wantedHalfHeight = std::max(1u, wantedHeight / 2);
        wantedHalfWidth = std::max(1u, wantedWidth / 2);
    }

    RenderDevice* device = params.device;
    // A bloom texture and its temporary one are remade together whenever their size changes.
    auto keepSize = [device](std::unique_ptr<RenderTexture>& texture, std::unique_ptr<RenderTexture>& tempTexture,
                             uint32_t& width, uint32_t& height, uint32_t wantedTextureWidth,
                             uint32_t wantedTextureHeight) {
        // The pointer test comes first so that the first frame, or one after release(), creates
        // the textures whatever the stored size says.
        if (texture != nullptr && width == wantedTextureWidth && height == wantedTextureHeight) {
            return;
        }
        texture.reset();
        tempTexture.reset();
        width = wantedTextureWidth;
        height = wantedTextureHeight;
        texture = makeBloomTexture(device, width, height, "VI Bloom");
        tempTexture = makeBloomTexture(device, width, height, "VI Bloom Temp");
    };
    keepSize(bloomTexture, bloomTempTexture, bloomWidth, bloomHeight, wantedWidth, wantedHeight);
    keepSize(halfBloomTexture, halfBloomTempTexture, halfBloomWidth, halfBloomHeight, wantedHalfWidth,
             wantedHalfHeight);

    RenderCommandList* commandList = params.commandList;
    const LibraryPipeline& bloom = params.shaderLibrary->bloom;
    // The textures already have their full size here, but nothing will be written to them. Setting
    // the strength to 0 skips the passes and also reaches the output pass through its push
    // constants.
    if (bloomStrength > 0.0f && !bloom.valid()) {
        platform::log::warn(platform::log::Channel::Render, "present: the bloom pipeline is not built; no bloom");
        bloomStrength = 0.0f;
    }
    if (bloomStrength > 0.0f) {
        // Each pass has its own set. Commands run only after recording, so a single set rewritten
        // for every pass would not keep the bindings of the earlier dispatches.
        for (auto& set : bloomPassSets) {
            if (set == nullptr) {
                set = std::make_unique<TextureReadWriteDescriptorSet>(device);
            }
        }
        commandList->setPipeline(bloom.pipeline.get());
        commandList->setComputePipelineLayout(bloom.pipelineLayout.get());

        struct Pass {
            RenderTexture* source;
            uint32_t sourceWidth;
            uint32_t sourceHeight;
            RenderTexture* destination;
            uint32_t destinationWidth;
            uint32_t destinationHeight;
            uint32_t mode;
        };
        // Each row reads what an earlier one wrote, so the order matters. Modes 2 and 3 run as a
        // pair at one size, to the temporary texture and back, so the result ends in bloomTexture
        // and halfBloomTexture. The half-size chain starts from the finished bloomTexture, not
        // from the picture.
        const Pass passes[6] = {
            {params.inputTexture, pictureWidth, pictureHeight, bloomTexture.get(), bloomWidth, bloomHeight, 0},
            {bloomTexture.get(), bloomWidth, bloomHeight, bloomTempTexture.get(), bloomWidth, bloomHeight, 2},
            {bloomTempTexture.get(), bloomWidth, bloomHeight, bloomTexture.get(), bloomWidth, bloomHeight, 3},
            {bloomTexture.get(), bloomWidth, bloomHeight, halfBloomTexture.get(), halfBloomWidth, halfBloomHeight, 1},
            {halfBloomTexture.get(), halfBloomWidth, halfBloomHeight, halfBloomTempTexture.get(), halfBloomWidth,
             halfBloomHeight, 2},
            {halfBloomTempTexture.get(), halfBloomWidth, halfBloomHeight, halfBloomTexture.get(), halfBloomWidth,
             halfBloomHeight, 3},
        };
        for (uint32_t i = 0; i < 6; i++) {
            const Pass& pass = passes[i];
            TextureReadWriteDescriptorSet& set = *bloomPassSets[i];
            set.get()->setTexture(set.textureIndex, pass.source, RenderTextureLayout::SHADER_READ);
            set.get()->setTexture(set.readWriteTextureIndex, pass.destination, RenderTextureLayout::GENERAL);
            // The source barrier makes the previous pass's writes visible before they are read,
            // and the destination has to be in the general layout for storage writes.
            const RenderTextureBarrier barriers[2] = {{pass.source, RenderTextureLayout::SHADER_READ},
                                                      {pass.destination, RenderTextureLayout::GENERAL}};
            commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
            const BloomPushConstants constants = {pass.sourceWidth, pass.sourceHeight, pass.destinationWidth,
                                                  pass.destinationHeight, pass.mode};
            commandList->setComputePushConstants(0, &constants);
            commandList->setComputeDescriptorSet(set.get(), 0);
            // Rounded up to whole groups of 8 x 8 so that no edge pixels are missed: 320 x 240
            // takes 40 x 30 groups, and a single pixel still takes one.
            commandList->dispatch((pass.destinationWidth + 7) / 8, (pass.destinationHeight + 7) / 8, 1);
        }
    }

    // Recorded with bloom off too, as new one-pixel textures also need the layout that the output
    // pass declares. The input texture is not covered here, so the caller must make it readable
    // for the draw.
    const RenderTextureBarrier readBarriers[2] = {{bloomTexture.get(), RenderTextureLayout::SHADER_READ},
                                                  {halfBloomTexture.get(), RenderTextureLayout::SHADER_READ}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, readBarriers, 2);
}

// Fits the picture into the window, centred and with its proportions kept. On false the outputs
// hold an empty viewport and scissor, and nothing should be drawn.
bool PresentResources::computeOutputViewport(const RenderSwapChain& swapChain, const VI& vi, Float2 resolutionScale,
                                             uint32_t downsampleMultiplier, bool useVISize, RenderViewport& viewport,
                                             RenderRect& scissor) {
    const float downsample = static_cast<float>(std::max(downsampleMultiplier, 1u));
    const VI::Size fb = vi.fbSize();
    // Without useVISize the picture counts as 320 x 240 whatever the VI says, so even a blanked VI
    // gets a viewport.
    const Float2 s =
        useVISize ? Float2{static_cast<float>(fb.width), static_cast<float>(fb.height)} : Float2{320.0f, 240.0f};
    const Float2 v = {resolutionScale.x * s.x / downsample, resolutionScale.y * s.y / downsample};
    // A blanked VI has a framebuffer size of 0: fitting it would divide by zero and hand the GPU a
    // viewport of NaN and infinities.
    if (!(v.x > 0.0f && v.y > 0.0f)) {
        viewport = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        scissor = {0, 0, 0, 0};
        return false;
    }
    const float W = static_cast<float>(swapChain.getWidth());
    const float H = static_cast<float>(swapChain.getHeight());
    // The smaller of the two possible scales wins, so the picture touches one pair of window
    // edges. For 1280 x 960 in 1920 x 1080, 1.33 is less than 1.78, so m = 1080 / 960 = 1.125 and
    // the picture is 1440 wide.
    const float m = (v.x / v.y < W / H) ? H / v.y : W / v.x;
    const Float2 k = {v.x / s.x, v.y / s.y};

    auto map = [&](float px, float py) {
        return Float2{(px - v.x / 2.0f) * m + W / 2.0f, (py - v.y / 2.0f) * m + H / 2.0f};
    };
    // The crop rectangle holds x, y, width and height as fractions of the picture. Multiplying by
    // s and then k gives scaled picture pixels, which map() centres in the window.
    auto corners = [&](const float4& rect, Float2& start, Float2& end) {
        start = map(rect.x * s.x * k.x, rect.y * s.y * k.y);
        end = map((rect.x + rect.z) * s.x * k.x, (rect.y + rect.w) * s.y * k.y);
    };

    Float2 start;
    Float2 end;
    corners(VI::defaultCropRect(), start, end);
    viewport = {start.x, start.y, end.x - start.x, end.y - start.y, 0.0f, 1.0f};
    corners(VI::defaultCropRect(), start, end);
    // The scissor holds edges, not a size, and is rounded while the viewport keeps its fractions.
    // An edge at 33.3 becomes 33 and one at 166.7 becomes 167.
    scissor = {static_cast<int32_t>(std::lround(start.x)), static_cast<int32_t>(std::lround(start.y)),
               static_cast<int32_t>(std::lround(end.x)), static_cast<int32_t>(std::lround(end.y))};
    return true;
}

void PresentResources::recordOutputPass(const PresentPassParams& params) {
    const ShaderLibrary& library = *params.shaderLibrary;
    // The output layouts were made with the border samplers as filters and the linear clamp sampler
    // as the fixed one: the set must be made with the same immutable samplers.
    const LibraryPipeline* output = &library.videoInterfaceLinear;
    const RenderSampler* filterSampler = library.linearSamplers.borderBorder.get();
    if (params.filteringMode == 0) {
        output = &library.videoInterfaceNearest;
        filterSampler = library.nearestSamplers.borderBorder.get();
    } else if (params.filteringMode == 2) {
        output = &library.videoInterfaceSharp;
    }
    if (!output->valid()) {
        platform::log::warn(platform::log::Channel::Render, "present: output pipeline {} is not built; nothing drawn",
                            params.filteringMode);
        return;
    }

    // Modes 1 and 2 use the same sampler and so share the set; going to or from mode 0 remakes it.
    if (viSet == nullptr || viSetSampler != filterSampler) {
        auto newSet = std::make_unique<VideoInterfaceDescriptorSet>(
            filterSampler, library.linearSamplers.clampClamp.get(), params.device);
        viSet = std::move(newSet);
        viSetSampler = filterSampler;
    }
    // Written again for each frame, since the input can differ and recordBloomPasses may have
    // replaced the bloom textures.
    viSet->get()->setTexture(viSet->imageIndex, params.inputTexture, RenderTextureLayout::SHADER_READ);
    viSet->get()->setTexture(viSet->bloomIndex, bloomTexture.get(), RenderTextureLayout::SHADER_READ);
    viSet->get()->setTexture(viSet->halfBloomIndex, halfBloomTexture.get(), RenderTextureLayout::SHADER_READ);

    RenderViewport viewport;
    RenderRect scissor;
    if (!computeOutputViewport(*params.swapChain, *params.vi, params.resolutionScale, params.downsampleMultiplier,
                               params.useVISize, viewport, scissor)) {
        return;
    }
    RenderCommandList* commandList = params.commandList;
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);

    const float downsample = static_cast<float>(std::max(params.downsampleMultiplier, 1u));
    const VI::Size fb = params.vi->fbSize();
    // Halving starts at 301 lines: 480 is sent as 240, while 300 stays 300.
    const uint32_t fbHeight = fb.height;
    OutputPushConstants constants;
    // Unlike computePictureSize, this keeps fractions and is not capped by the input size, which
    // is pushed separately.
    constants.pictureWidth = static_cast<float>(fb.width) * params.resolutionScale.x / downsample;
    constants.pictureHeight = static_cast<float>(fbHeight) * params.resolutionScale.y / downsample;
    constants.inputWidth = static_cast<float>(params.inputWidth);
    constants.inputHeight = static_cast<float>(params.inputHeight);
    constants.gamma = params.vi->gamma();
    constants.screenFilter = static_cast<int32_t>(params.screenFilter);
    constants.viWidth = static_cast<float>(fb.width);
    // Interlaced pictures count their fields.
    constants.viLines = static_cast<float>(fbHeight >= 301 ? fbHeight / 2 : fbHeight);
    constants.bloomStrength = bloomStrength;

    commandList->setPipeline(output->pipeline.get());
    commandList->setGraphicsPipelineLayout(output->pipelineLayout.get());
    commandList->setGraphicsPushConstants(0, &constants);
    commandList->setGraphicsDescriptorSet(viSet->get(), 0);
    // No vertex buffer is bound, so the vertex shader has to make the three corners itself.
    commandList->drawInstanced(3, 1, 0, 0);
}

}  // namespace Lumo
