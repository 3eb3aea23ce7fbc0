// A texture cache for tests: it serves textures that the shader library's TMEM decoding pass made
// from a TMEM image the test gives, each with its raw TMEM image, one per slot (slot 0 stays empty,
// as the slot a missing texture reports). Used by one test thread; the lock only keeps the cache's
// interface honest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo/common/render_worker.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/load_operation.hpp"
#include "lumo/textures/texture_cache.hpp"

namespace Lumo::testing {

class DecodedTextureCache : public TextureCache {
public:
    DecodedTextureCache(RenderWorker* worker, const ShaderLibrary* library) : worker_(worker), library_(library) {}

    // Decodes `width` × `height` texels of `tile` (its fmt, siz, line, tmem and palette) from the
    // 4096-byte TMEM image on the GPU, and files the texture in a new slot. The same tile over the
    // same TMEM bytes gives the texture made before. Returns the texture's hash.
    uint64_t add(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height, uint32_t tlut);
    // Times `useTexture` found the texture of `hash`.
    uint32_t uses(uint64_t hash) const;

    void copyState(State& state) override;
    bool useTexture(uint64_t hash, uint64_t frame, Use& use) override;
    tessera::RenderTexture* getTexture(uint32_t index) override;

private:
    struct Entry {
        uint64_t hash = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t uses = 0;
        std::unique_ptr<tessera::RenderTexture> texture;
        std::unique_ptr<tessera::RenderTexture> tmem;
    };

    RenderWorker* worker_;
    const ShaderLibrary* library_;
    mutable std::mutex mutex_;
    // Slot s is entries_[s - 1].
    std::vector<Entry> entries_;
    std::map<uint64_t, uint32_t> slots_;
};

}  // namespace Lumo::testing
