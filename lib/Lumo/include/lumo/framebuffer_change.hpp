// Converted RDRAM pixels ready to be drawn into a render target: a pixel texture and a texture that
// marks which texels carry a change, pooled and reused by id. A pool has one user at a time (a
// workload, the present queue under its lock, a thread's own preparation); it takes no locks.
// Changes are never destroyed before their pool; `reset` makes them all free again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "tessera/render_helpers.hpp"

namespace Lumo {

struct FramebufferChange {
    uint64_t id = 0;
    uint32_t isDepth = 0;
    uint32_t width = 0;   // rounded up to a multiple of 32
    uint32_t height = 0;  // rounded up to a multiple of 32
    std::unique_ptr<tessera::RenderTexture> pixelTexture;
    std::unique_ptr<tessera::RenderTexture> booleanTexture;
    std::unique_ptr<tessera::DescriptorSetBuilder> drawSet;
    std::unique_ptr<tessera::DescriptorSetBuilder> computeSet;
    bool inUse = false;
};

class FramebufferChangePool {
public:
    FramebufferChange* find(uint64_t id);
    // An id the pool does not hold changes nothing.
    void release(uint64_t id);
    void reset();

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
