// The texture cache as the renderer's framebuffer code and its inspector see it: textures found by
// hash and marked used in a frame, their GPU textures by index, and the editing of a loaded
// single-folder replacement pack. The cache itself lives with the texture subsystem; tests serve
// their own. Implementations lock what they share; callers hold the cache's use lock while they
// bind what these return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumo/textures/texture_map.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class TextureCache {
public:
    struct Use {
        uint32_t slot = 0;
        uint32_t index = 0;
        float scale[2] = {1.0f, 1.0f};
        float dimensions[3] = {0.0f, 0.0f, 1.0f};
        bool hasMipmaps = false;
        bool isReplacement = false;
        bool replacementFlag = false;
    };

    // What the renderer copies of the cache each frame: by slot the texture index, the texture (its
    // first image, or the second where the first is missing) and the replacement; the free slots,
    // the number of slots, the change generation and the replacement switch.
    struct State {
        std::vector<uint32_t> textureIndices;
        std::vector<tessera::RenderTexture*> firstTextures;
        std::vector<tessera::RenderTexture*> secondTextures;
        std::vector<tessera::RenderTexture*> replacements;
        std::vector<uint32_t> freeSlots;
        uint32_t slotCount = 0;
        uint32_t generation = 0;
        bool useReplacements = false;
    };

    virtual ~TextureCache() = default;
    // Fills `state` under the cache's own lock; the vectors keep their storage between frames.
    virtual void copyState(State& state) = 0;
    // Finds the texture of `hash` and marks it used in `frame`; false when the cache lacks it.
    virtual bool useTexture(uint64_t hash, uint64_t frame, Use& use) = 0;
    // The GPU texture of a texture index; null when there is none.
    virtual tessera::RenderTexture* getTexture(uint32_t index) = 0;
    // The use lock around a frame's work with indices and textures: what the cache evicts meanwhile
    // is destroyed only once the lock is released. A cache that never frees needs none.
    virtual void incrementLock() {}
    virtual void decrementLock() {}
    // Frees the textures unused for long enough at `frame` and names their hashes; false when none.
    virtual bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
        (void)frame;
        evictedHashes.clear();
        return false;
    }
    // The texture record of a texture index (with the TMEM bytes it was made from); null when there
    // is none. Valid while the caller holds the use lock.
    virtual Texture* getTextureRecord(uint32_t index) {
        (void)index;
        return nullptr;
    }

    // Replacement packs as the inspector edits them. A cache without packs has none of them loaded.
    // Exactly one folder is loaded: the only case in which the pack's database may be edited.
    virtual bool singleDirectory() { return false; }
    // The configuration of the loaded database.
    virtual ReplacementConfiguration replacementConfiguration() { return {}; }
    // The loaded sources in load order.
    virtual std::vector<ReplacementDirectory> replacementDirectories() { return {}; }
    // The entry of `hash` in the loaded packs, the last loaded pack first: its path relative to the
    // pack and its stored (not resolved) operation and shift.
    virtual std::optional<ReplacementResolvedPath> findReplacement(uint64_t hash) {
        (void)hash;
        return std::nullopt;
    }
    // Loads the pack's file `relativePath` and records it as the replacement of `hash`; false when
    // the pack is not one folder or the file cannot be read.
    virtual bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
        (void)hash;
        (void)relativePath;
        (void)shift;
        return false;
    }
    virtual void setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
        (void)hash;
        (void)operation;
    }
    virtual void setReplacementShift(uint64_t hash, ReplacementShift shift) {
        (void)hash;
        (void)shift;
    }
};

// The texture cache as the background commands ask it: is there a replacement for these bytes.
class TextureReplacements {
public:
    virtual ~TextureReplacements() = default;
    virtual bool hasReplacement(uint64_t hash) = 0;
};

}  // namespace Lumo
