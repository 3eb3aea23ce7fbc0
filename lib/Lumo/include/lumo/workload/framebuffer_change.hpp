// Converted RDRAM pixels ready to be drawn into a render target: a pixel texture and a texture that
// marks which texels carry a change, pooled and reused by id. A pool has one user at a time (a
// workload, the present queue under its lock, a thread's own preparation); it takes no locks.
// Changes are never destroyed before their pool; `reset` makes them all free again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "lumo/shaders/descriptor_sets.hpp"

namespace Lumo {

struct FramebufferChange {
    uint64_t id = 0;
    uint32_t isDepth = 0;
    uint32_t width = 0;   // rounded up to a multiple of 32
    uint32_t height = 0;  // rounded up to a multiple of 32
    std::unique_ptr<tessera::RenderTexture> pixelTexture;
    std::unique_ptr<tessera::RenderTexture> booleanTexture;
    std::unique_ptr<FbChangesDrawDescriptorSet> drawSet;
    std::unique_ptr<FbChangesOutputDescriptorSet> computeSet;
    bool inUse = false;
};

class FramebufferChangePool {
public:
    FramebufferChange* find(uint64_t id);
    // An id the pool does not hold changes nothing.
    void release(uint64_t id);
    void reset();

    // A free change of this kind and size (rounded up to 32), made with its textures and sets when
    // none is free. Null when its textures could not be made (reported in the log).
    FramebufferChange* use(tessera::RenderDevice* device, bool isDepth, uint32_t width, uint32_t height, bool usesHDR);

    // The first free change of this kind and (rounded) size, marked in use; null when there is none.
    FramebufferChange* takeFree(bool isDepth, uint32_t width, uint32_t height);
    // A new change with the next id, in use, without GPU objects yet.
    FramebufferChange& insertNew(bool isDepth, uint32_t width, uint32_t height);

    const std::map<uint64_t, FramebufferChange>& changes() const { return changes_; }

    static uint32_t roundUpTo32(uint32_t size) { return (size + 31u) & ~31u; }

private:
    std::map<uint64_t, FramebufferChange> changes_;
    uint64_t nextId_ = 1;
};

}  // namespace Lumo
