// Draws the framebuffer pairs of a workload into their render targets. So far: the texture bindings
// of the sampled tiles (tile copies from the framebuffer manager, textures from the cache) and the
// mapping of N64 rectangles to target pixels with the widescreen options (edges anchored by the
// extended display-list origins, aspect correction, anchored edges snapped to whole N64 pixels).
// One thread uses a renderer at a time; the static helpers are pure.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo/fixed_point_rect.hpp"
#include "lumo/framebuffer_manager.hpp"
#include "lumo/texture_cache.hpp"
#include "lumo/workload.hpp"

namespace Lumo {

// Origins of the extended display list: 0 the left edge, 512 the centre, 1024 the right edge;
// 2048 and above: none.
constexpr uint16_t kNoOrigin = 2048;

struct ScissorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const ScissorRect&) const = default;
};

class FramebufferRenderer {
public:
    struct TileCopyBinding {
        tessera::RenderTexture* texture = nullptr;
        uint32_t slot = 0;
    };
    struct TextureBarrier {
        tessera::RenderTexture* texture = nullptr;
        tessera::RenderTextureLayout layout = tessera::RenderTextureLayout::SHADER_READ;
    };

    // Copied from the texture cache each frame; tile copies take the free slots from the back first.
    std::vector<uint32_t> freeSlots;
    uint32_t textureCount = 0;
    std::vector<TileCopyBinding> tileCopyBindings;
    std::vector<TextureBarrier> textureBarriers;

    // Fills entry i of `gpuTiles` for every valid tile i. A tile copy the manager no longer holds is
    // bound as a texture the cache lacks, never with the stale binding of an earlier frame.
    void collectTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                         const FramebufferManager& framebuffers, TextureCache* textureCache, uint64_t frame);

    // Where an edge with origin `origin` stays when elements move toward the target's edges by
    // `extendFactor` (0 not at all, 1 fully), in N64 pixels of an image `nativeWidth` wide.
    static float edgeAnchor(uint16_t origin, int32_t nativeWidth, float extendFactor);
    static int32_t edgeAnchorPixels(uint16_t origin, int32_t nativeWidth, float extendFactor);
    // A 10.2 rectangle in target pixels; anchored edges are snapped to whole N64 pixels (scale.y
    // target pixels) and moved by the target's misalignment. A null rectangle maps to nothing.
    static ScissorRect mapScissor(const FixedPointRect& rect, const float scale[2], int32_t nativeWidth, float aspect,
                                  float extendFactor, int32_t misalignment, uint16_t leftOrigin, uint16_t rightOrigin);
};

}  // namespace Lumo
