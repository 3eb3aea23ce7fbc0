// The GPU image that stands for one N64 colour or depth image, at the renderer's resolution scale
// and sample count, with what it takes to clear it, fill it from converted RDRAM, convert between
// colour and depth, resolve it and downsample it. Owned by a RenderTargetManager; used by one
// thread at a time. Creation failures leave null objects: an empty target (`isEmpty`) is skipped
// by its callers. Textures only grow; each rebuild bumps `generation`.
#pragma once

#include <cstdint>
#include <memory>

#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/workload/framebuffer_change.hpp"

namespace Lumo {

inline tessera::RenderFormat colorBufferFormat(bool usesHDR) {
    return usesHDR ? tessera::RenderFormat::R16G16B16A16_UNORM : tessera::RenderFormat::R8G8B8A8_UNORM;
}
inline tessera::RenderFormat depthBufferFormat() { return tessera::RenderFormat::D32_FLOAT; }

struct ScaledSize {
    uint32_t width = 1;
    uint32_t height = 1;
    int32_t misalignment = 0;
};

class RenderTarget {
public:
    std::unique_ptr<tessera::RenderTexture> texture;
    std::unique_ptr<tessera::RenderTexture> resolvedTexture;
    std::unique_ptr<tessera::RenderTextureView> textureView;
    std::unique_ptr<tessera::RenderTextureView> resolvedTextureView;
    std::unique_ptr<tessera::RenderTexture> downsampledTexture;
    uint32_t downsampledFor = 0;
    std::unique_ptr<tessera::RenderTexture> dummyTexture;
    std::unique_ptr<tessera::RenderFramebuffer> framebuffer;
    std::unique_ptr<tessera::RenderFramebuffer> resolvedFramebuffer;
    tessera::RenderMultisampling multisampling;
    tessera::RenderFormat format = tessera::RenderFormat::UNKNOWN;
    std::unique_ptr<RenderTargetCopyDescriptorSet> copySourceSet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopySourceSet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveSourceSet;
    std::unique_ptr<tessera::TextureReadWriteDescriptorSet> downsampleSet;
    std::unique_ptr<FbWriteInputDescriptorSet> readbackSourceSet;
    uint32_t address = 0;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint64_t generation = 0;
    uint32_t usage = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    int32_t misalignment = 0;
    int32_t downsampleMisalignment = 0;
    bool needsResolve = false;
    bool usesHDR = false;

    RenderTarget(uint32_t address, uint32_t usage, const tessera::RenderMultisampling& multisampling, bool usesHDR);

    void releaseTextures();
    // Grows the textures to at least the size; true when they were rebuilt.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    void clearColor(RenderWorker* worker);
    void clearDepth(RenderWorker* worker);
    // Colour from depth or depth from colour over a rectangle of this target; other pairings record nothing.
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t width,
                        uint32_t height, const ShaderLibrary* shaderLibrary);
    void copyFromChanges(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t height,
                         uint32_t rowStart, const ShaderLibrary* shaderLibrary);
    void resolveTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    // Resolves a (multisampled) source into this target's main texture over the size both share, and takes
    // the source's scale, downsample multiplier and misalignments. Empty targets record nothing.
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary);
    void downsampleTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary);

    tessera::RenderTexture* getResolvedTexture() const {
        return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
    }
    bool isEmpty() const { return texture == nullptr; }
    void markNeedsResolve() { needsResolve = true; }

    static ScaledSize computeScaledSize(uint32_t width, uint32_t height, const float scale[2]);
    static void alignResolutionScale(uint32_t width, const float scale[2], float out[2]);

private:
    void resetTextures();
    void setupDummy(RenderWorker* worker);
    void ensureFramebuffer(RenderWorker* worker);
    void drawResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t height, const ShaderLibrary* shaderLibrary);
    bool isDepth() const { return format == depthBufferFormat(); }
};

}  // namespace Lumo
