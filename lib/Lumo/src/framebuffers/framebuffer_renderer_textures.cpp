// The texture bindings of the sampled tiles: each tile's texture found in the cache or taken from a
// tile copy, and the per-draw texture descriptor sets rewritten only where a slot changed.
#include <algorithm>
#include <cstddef>

#include "lumo/framebuffers/framebuffer_renderer.hpp"

namespace Lumo {

namespace {
// Masks bits 0 to 4 of the tile flags, which hold the replacement, raw TMEM and mipmap flags
// below; kFlagSlotReplacement is bit 5, outside the mask, so it has to be cleared by name.
constexpr uint32_t kFlagTileCopyBits = 0x1F;
constexpr uint32_t kFlagReplacement = 1u << 1;
constexpr uint32_t kFlagRawTMEM = 1u << 3;
constexpr uint32_t kFlagReplacementMipmaps = 1u << 4;
constexpr uint32_t kFlagSlotReplacement = 1u << 5;

// True when the cache has the texture.
bool fillFromCache(const DrawCallTile& tile, GPUTile& gpu, TextureCache* textureCache, uint64_t frame) {
    // A null cache skips the lookup, and a miss resets the result, so a tile without a texture
    // still gets defaults instead of whatever the lookup left behind.
    TextureCache::Use use;
    const bool found = textureCache != nullptr && textureCache->useTexture(tile.textureHash, frame, use);
    if (!found) use = TextureCache::Use();
    gpu.tcScale[0] = use.scale[0];
    gpu.tcScale[1] = use.scale[1];
    gpu.ulScale[0] = gpu.tcScale[0];
    gpu.ulScale[1] = gpu.tcScale[1];
    gpu.texelShift[0] = gpu.texelShift[1] = 0;
    gpu.texelMask[0] = gpu.texelMask[1] = 0xFFFFFFFFu;
    gpu.textureIndex = use.slot;
    for (int i = 0; i < 3; i++) gpu.textureDimensions[i] = use.dimensions[i];
    // Old bits are dropped first, so flags from an earlier texture can't linger. Raw TMEM is
    // flagged only when no replacement stands in for the texture.
    uint32_t flags = gpu.flags & ~(kFlagTileCopyBits | kFlagSlotReplacement);
    if (use.isReplacement) flags |= kFlagReplacement;
    if (!use.isReplacement && tile.rawTMEM != 0) flags |= kFlagRawTMEM;
    if (use.hasMipmaps) flags |= kFlagReplacementMipmaps;
    if (use.replacementFlag) flags |= kFlagSlotReplacement;
    gpu.flags = flags;
    return found;
}
}  // namespace

// Takes the snapshot of the cache that the other methods work from. It must run before
// collectTextures, which uses up freeSlots, raises textureCount and appends to the two lists
// emptied at the end here.
void FramebufferRenderer::copyTextureCacheState(TextureCache& textureCache) {
    textureCache.copyState(cacheState);
    const TextureCache::State& state = cacheState;
    textureIndices.assign(state.textureIndices.begin(), state.textureIndices.end());
    textures.resize(state.firstTextures.size());
    for (size_t slot = 0; slot < textures.size(); slot++) {
        textures[slot].first = state.firstTextures[slot];
        textures[slot].second = slot < state.secondTextures.size() ? state.secondTextures[slot] : nullptr;
    }
    textureReplacements.assign(state.replacements.begin(), state.replacements.end());
    freeSlots.assign(state.freeSlots.begin(), state.freeSlots.end());
    textureCount = state.slotCount;
    textureCacheGeneration = state.generation;
    useReplacements = state.useReplacements ? 1 : 0;
    tileCopyBindings.clear();
    textureBarriers.clear();
}

// Fills tileTextures by tile index for writeTextureSets and completes the GPUTile of valid tiles.
// It must run before updateTextureBindings, since tile copies can raise textureCount, from which
// the set's capacity is derived.
void FramebufferRenderer::collectTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                                          const FramebufferManager& framebuffers, TextureCache* textureCache,
                                          uint64_t frame) {
    tileTextures.assign(count, TileTextures());
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = tiles[i];
        // A skipped tile keeps null textures, which writeTextureSets turns into dummies.
        if (tile.valid != 1) continue;
        GPUTile& gpu = gpuTiles[i];
        if (tile.usesTileCopy != 1) {
            if (!fillFromCache(tile, gpu, textureCache, frame)) continue;
            // The slot's textures as copied this frame; a slot the cache filled after the copy has none.
            const uint32_t slot = gpu.textureIndex;
            if (slot < textures.size()) {
                const bool replaced = (gpu.flags & kFlagReplacement) != 0 && slot < textureReplacements.size();
                tileTextures[i].image = replaced ? textureReplacements[slot] : textures[slot].first;
                tileTextures[i].tmem = textures[slot].second;
            }
            continue;
        }
        const auto found = framebuffers.tileCopies.find(tile.textureHash);
        // Without a usable copy, passing a null cache forces the default values, and the tile's
        // textures stay null.
        if (found == framebuffers.tileCopies.end() || found->second.texture == nullptr) {
            fillFromCache(tile, gpu, nullptr, frame);
            continue;
        }
        const TileCopy& copy = found->second;
        // Ratio of the copy's size to the size the tile expects: a copy 640 wide for a tile 320
        // wide gives 2.0. A zero tile size falls back to 1.0 instead of dividing by zero.
        gpu.tcScale[0] = tile.tileCopyWidth != 0 ? float(copy.width) / float(tile.tileCopyWidth) : 1.0f;
        gpu.tcScale[1] = tile.tileCopyHeight != 0 ? float(copy.height) / float(tile.tileCopyHeight) : 1.0f;
        gpu.ulScale[0] = copy.ulScaleS != 0 ? gpu.tcScale[0] : 1.0f;
        gpu.ulScale[1] = copy.ulScaleT != 0 ? gpu.tcScale[1] : 1.0f;
        gpu.texelShift[0] = uint32_t(copy.texelShift[0]);
        gpu.texelShift[1] = uint32_t(copy.texelShift[1]);
        gpu.texelMask[0] = copy.texelMask[0];
        gpu.texelMask[1] = copy.texelMask[1];
        // A tile copy borrows a slot the cache isn't using, or extends the range: with no free
        // slot and a count of 10 it gets slot 10 and the count becomes 11. Only the renderer's own
        // copies of the list and count change.
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = textureCount++;
        }
        tileCopyBindings.push_back({copy.texture.get(), slot});
        tileTextures[i].image = copy.texture.get();
        textureBarriers.push_back({copy.texture.get(), tessera::RenderTextureLayout::SHADER_READ});
        gpu.textureIndex = slot;
        gpu.textureDimensions[0] = float(copy.textureWidth);
        gpu.textureDimensions[1] = float(copy.textureHeight);
        gpu.textureDimensions[2] = 1.0f;
        // Sets the low three bits for a plain copy (7) and clears bit 0 for a reinterpreted one (7
        // ^ 1 = 6).
        gpu.flags = (gpu.flags & ~kFlagTileCopyBits) | (7u ^ (tile.reinterpret != 0 ? 1u : 0u));
    }
}

// Binds the image and TMEM sets of one pool entry as sets 1 and 2. An index outside the pool, or a
// missing set, leaves the current bindings untouched.
void FramebufferRenderer::bindTextureSet(tessera::RenderCommandList* list, uint32_t poolIndex) {
    tessera::RenderDescriptorSet* images = nullptr;
    tessera::RenderDescriptorSet* tmem = nullptr;
    if (poolIndex < drawTextureSets.size()) {
        images = drawTextureSets[poolIndex].images->get();
        tmem = drawTextureSets[poolIndex].tmem->get();
    }
    if (images == nullptr || tmem == nullptr) return;
    list->setGraphicsDescriptorSet(images, 1);
    list->setGraphicsDescriptorSet(tmem, 2);
}

// Gives each drawing instruction the index of a pool entry, for use with bindTextureSet. Indices
// start at 0, the entry of dummies, so instructions skipped below still refer to a valid index
// once the pool is written.
void FramebufferRenderer::writeTextureSets() {
    using namespace tessera;
    instructionTextureSets.assign(instructions.size(), 0);
    if (device == nullptr || imageDummy == nullptr || tmemDummy == nullptr) return;
    // Every device gets sets of eight, even one with descriptor indexing: the raster shaders index
    // their textures by tile, not by cache slot, and a slot-indexed form could not be run on the
    // CPU driver the tests draw with.
    constexpr uint32_t kSlots = TextureArrayDescriptorSet::kFixedTextureCount;
    // Hands out the next pool entry, creating one only when the pool is exhausted. Entries from
    // earlier calls are rewritten in place, so the GPU must have finished with them.
    auto take = [&]() -> uint32_t {
        if (drawTextureSetsUsed == drawTextureSets.size()) {
            DrawTextureSets sets;
            sets.images = std::make_unique<TextureArrayDescriptorSet>(false, 0, device);
            sets.tmem = std::make_unique<TextureArrayDescriptorSet>(false, 0, device);
            drawTextureSets.push_back(std::move(sets));
        }
        return drawTextureSetsUsed++;
    };
    auto write = [&](uint32_t poolIndex, const TileTextures* slots) {
        const DrawTextureSets& sets = drawTextureSets[poolIndex];
        for (uint32_t i = 0; i < kSlots; i++) {
            const RenderTexture* image = slots[i].image != nullptr ? slots[i].image : imageDummy.get();
            const RenderTexture* tmem = slots[i].tmem != nullptr ? slots[i].tmem : tmemDummy.get();
            sets.images->get()->setTexture(sets.images->firstTexture + i, image, RenderTextureLayout::SHADER_READ);
            sets.tmem->get()->setTexture(sets.tmem->firstTexture + i, tmem, RenderTextureLayout::SHADER_READ);
        }
    };
    // Entry 0: dummies only, for draws that sample nothing.
    drawTextureSetsUsed = 0;
    TileTextures slots[kSlots];
    write(take(), slots);
    // The contents of the entry last written for a draw. Entry 0 is already taken by the dummies,
    // so current == 0 can only mean that no draw has had an entry yet.
    TileTextures bound[kSlots];
    uint32_t current = 0;
    for (size_t n = 0; n < instructions.size() && n < instanceRenderIndices.size(); n++) {
        const InstructionKind kind = instructions[n].kind;
        if (kind != InstructionKind::Indexed && kind != InstructionKind::RawTriangles &&
            kind != InstructionKind::Rectangle) {
            continue;
        }
        const RenderIndices& indices = instanceRenderIndices[n];
        if (indices.rdpTileCount == 0) continue;
        // With rdpTileIndex 10 and rdpTileCount 2, slots 0 and 1 take tiles 10 and 11 and the rest
        // are reset, so nothing carries over from the previous draw.
        for (uint32_t i = 0; i < kSlots; i++) {
            const size_t tile = size_t(indices.rdpTileIndex) + i;
            slots[i] = (i < indices.rdpTileCount && tile < tileTextures.size()) ? tileTextures[tile] : TileTextures();
        }
        // Only the last written entry is compared: draws with textures A, A, B, A use three
        // entries, not two.
        if (current == 0 || !std::equal(slots, slots + kSlots, bound)) {
            current = take();
            write(current, slots);
            std::copy(slots, slots + kSlots, bound);
        }
        instructionTextureSets[n] = current;
    }
}

// Returns the binds needed to bring the slot-indexed texture set up to date, and whether it must
// be remade first. boundTextureIndices remembers what each slot was last given.
TextureSetUpdate FramebufferRenderer::updateTextureBindings() {
    TextureSetUpdate update;
    if (textureSetCapacity == 0 || textureSetCapacity < textureCount + 1) {
        update.remake = true;
        // Grows by half to avoid a remake for each new texture: a count of 9 gives 3 * 10 / 2 =
        // 15, which lasts until the count reaches 15. A new set holds no binds, so the record is
        // cleared too.
        textureSetCapacity = (3 * (textureCount + 1)) / 2;
        boundTextureIndices.clear();
        boundGeneration = 0;
    } else if (useReplacements != boundReplacements) {
        // Switching replacements changes which texture a slot should show without changing its
        // index, so the record is dropped to force new binds.
        boundTextureIndices.clear();
        boundGeneration = 0;
    }
    update.capacity = textureSetCapacity;
    boundReplacements = useReplacements;

    // New entries start at 0, so a slot whose texture index is also 0 counts as unchanged and gets
    // no bind.
    boundTextureIndices.resize(textureCount, 0);
    if (textureCacheGeneration != boundGeneration) {
        const size_t slots = std::min(textureIndices.size(), boundTextureIndices.size());
        for (size_t slot = 0; slot < slots; slot++) {
            if (textureIndices[slot] == boundTextureIndices[slot]) continue;
            boundTextureIndices[slot] = textureIndices[slot];
            if (slot >= textures.size()) continue;
            const TextureSlot& record = textures[slot];
            tessera::RenderTexture* replacement =
                slot < textureReplacements.size() ? textureReplacements[slot] : nullptr;
            tessera::RenderTexture* texture = nullptr;
            if (useReplacements == 1 && replacement != nullptr) {
                texture = replacement;
            } else {
                texture = record.first != nullptr ? record.first : record.second;
            }
            if (texture != nullptr) update.binds.emplace_back(uint32_t(slot), texture);
        }
        boundGeneration = textureCacheGeneration;
    }
    // Tile copies are bound on each call, whatever the generation. Zeroing the record marks the
    // slot as holding no cache texture, so one placed there later with a nonzero index is seen as
    // a change.
    for (const TileCopyBinding& binding : tileCopyBindings) {
        update.binds.emplace_back(binding.slot, binding.texture);
        if (binding.slot < boundTextureIndices.size()) boundTextureIndices[binding.slot] = 0;
    }
    return update;
}

}  // namespace Lumo
