/*
 * Fills the GPU tile records of draw calls with texture slots, scales and flags, and maps N64
 * scissor rectangles to target pixels. A valid tile takes its data from a framebuffer tile copy or
 * from the texture cache, and tiles marked invalid are left alone. Tile copies also queue a
 * binding and a layout barrier in the renderer; these hold raw pointers, so the copies must
 * outlive their use. The scissor mapping works around anchors that slide between an edge origin
 * and the centre of the screen.
 */
#include "lumo/framebuffer_renderer.hpp"

#include <cmath>

namespace Lumo {

namespace {
// The low five bits have two uses: a tile copy stores 6 or 7 there, while a cached texture sets
// bits 1, 3 and 4, so both paths clear them first.
constexpr uint32_t kFlagTileCopyBits = 0x1F;
constexpr uint32_t kFlagReplacement = 1u << 1;
constexpr uint32_t kFlagRawTMEM = 1u << 3;
constexpr uint32_t kFlagReplacementMipmaps = 1u << 4;
constexpr uint32_t kFlagSlotReplacement = 1u << 5;

void fillFromCache(const DrawCallTile& tile, GPUTile& gpu, TextureCache* textureCache, uint64_t frame) {
    TextureCache::Use use;
    const bool found = textureCache != nullptr && textureCache->useTexture(tile.textureHash, frame, use);
    // A miss drops whatever the cache wrote and falls back to the default entry.
    if (!found) use = TextureCache::Use();
    gpu.tcScale[0] = use.scale[0];
    gpu.tcScale[1] = use.scale[1];
    gpu.ulScale[0] = gpu.tcScale[0];
    gpu.ulScale[1] = gpu.tcScale[1];
    gpu.texelShift[0] = gpu.texelShift[1] = 0;
    gpu.texelMask[0] = gpu.texelMask[1] = 0xFFFFFFFFu;
    gpu.textureIndex = use.slot;
    for (int i = 0; i < 3; i++) gpu.textureDimensions[i] = use.dimensions[i];
    uint32_t flags = gpu.flags & ~(kFlagTileCopyBits | kFlagSlotReplacement);
    if (use.isReplacement) flags |= kFlagReplacement;
    if (!use.isReplacement && tile.rawTMEM != 0) flags |= kFlagRawTMEM;
    if (use.hasMipmaps) flags |= kFlagReplacementMipmaps;
    if (use.replacementFlag) flags |= kFlagSlotReplacement;
    gpu.flags = flags;
}
}  // namespace

void FramebufferRenderer::collectTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                                          const FramebufferManager& framebuffers, TextureCache* textureCache,
                                          uint64_t frame) {
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        if (tile.valid != 1) continue;
        GPUTile& gpu = gpuTiles[i];
        if (tile.usesTileCopy != 1) {
            fillFromCache(tile, gpu, textureCache, frame);
            continue;
        }
        const auto found = framebuffers.tileCopies.find(tile.textureHash);
        if (found == framebuffers.tileCopies.end() || found->second.texture == nullptr) {
            // The hash is a tile copy's key here, so the cache is withheld to keep it from
            // matching an unrelated texture.
            fillFromCache(tile, gpu, nullptr, frame);
            continue;
        }
        const TileCopy& copy = found->second;
        // A copy 640 wide sampled as 320 texels gives 2; a zero size would divide by zero, so it
        // gives 1.
        gpu.tcScale[0] = tile.tileCopyWidth != 0 ? float(copy.width) / float(tile.tileCopyWidth) : 1.0f;
        gpu.tcScale[1] = tile.tileCopyHeight != 0 ? float(copy.height) / float(tile.tileCopyHeight) : 1.0f;
        gpu.ulScale[0] = copy.ulScaleS != 0 ? gpu.tcScale[0] : 1.0f;
        gpu.ulScale[1] = copy.ulScaleT != 0 ? gpu.tcScale[1] : 1.0f;
        gpu.texelShift[0] = uint32_t(copy.texelShift[0]);
        gpu.texelShift[1] = uint32_t(copy.texelShift[1]);
        gpu.texelMask[0] = copy.texelMask[0];
        gpu.texelMask[1] = copy.texelMask[1];
        uint32_t slot;
        // Freed slots are reused from the back before the slot count grows.
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = textureCount++;
        }
        tileCopyBindings.push_back({copy.texture.get(), slot});
        textureBarriers.push_back({copy.texture.get(), tessera::RenderTextureLayout::SHADER_READ});
        gpu.textureIndex = slot;
        gpu.textureDimensions[0] = float(copy.textureWidth);
        gpu.textureDimensions[1] = float(copy.textureHeight);
        gpu.textureDimensions[2] = 1.0f;
        gpu.flags = (gpu.flags & ~kFlagTileCopyBits) | (7u ^ (tile.reinterpret != 0 ? 1u : 0u));
    }
}

// Blends the origin's position, in 1024ths of the width, with the centre: width 320, origin 1024
// and factor 0.5 give 160 + 80 = 240.
float FramebufferRenderer::edgeAnchor(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    if (origin >= kNoOrigin) return float(nativeWidth) * 0.5f;
    return float((nativeWidth * int32_t(origin)) / 1024) * extendFactor +
           float(nativeWidth / 2) * (1.0f - extendFactor);
}

int32_t FramebufferRenderer::edgeAnchorPixels(uint16_t origin, int32_t nativeWidth, float extendFactor) {
    if (origin >= kNoOrigin) return nativeWidth / 2;
    return int32_t(std::lround(edgeAnchor(origin, nativeWidth, extendFactor)));
}

ScissorRect FramebufferRenderer::mapScissor(const FixedPointRect& rect, const float scale[2], int32_t nativeWidth,
                                            float aspect, float extendFactor, int32_t misalignment, uint16_t leftOrigin,
                                            uint16_t rightOrigin) {
    if (rect.isNull()) return {};
    ScissorRect out;
    const int32_t leftAnchor = edgeAnchorPixels(leftOrigin, nativeWidth, extendFactor);
    const int32_t rightAnchor = edgeAnchorPixels(rightOrigin, nativeWidth, extendFactor);
    const int32_t x0 = rect.left(true);
    const int32_t x1 = rect.right(true);
    // Only the distance from the anchor is scaled by the aspect, so the anchor itself stays put;
    // the left edge rounds down and the right edge up to keep partly covered pixels.
    out.left = int32_t(std::floor((float(x0 - leftAnchor) * aspect + float(leftAnchor)) * scale[0]));
    out.right = int32_t(std::ceil((float(x1 - rightAnchor) * aspect + float(rightAnchor)) * scale[0]));
    out.top = int32_t(std::lround(float(rect.top(true)) * scale[1]));
    out.bottom = int32_t(std::lround(float(rect.bottom(true)) * scale[1]));
    // A vertical scale below one half rounds to 0: whole N64 pixels are then one target pixel.
    const int32_t pixel = std::max<int32_t>(int32_t(std::lround(scale[1])), 1);
    // With a pixel of 4 and a misalignment of 2, 22 snaps to 20 and ends at 18.
    if (leftOrigin < kNoOrigin) out.left -= (out.left % pixel) + misalignment;
    if (rightOrigin < kNoOrigin) out.right -= (out.right % pixel) + misalignment;
    return out;
}

}  // namespace Lumo
