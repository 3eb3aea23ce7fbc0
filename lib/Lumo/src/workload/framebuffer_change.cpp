/*
 * Recycles framebuffer change records by marking them unused instead of erasing them, so an id
 * still finds its record after release or reset. takeFree reuses an idle record of the same kind
 * and size and returns null when there is none, which leaves insertNew to create one.
 */
#include "lumo/workload/framebuffer_change.hpp"

namespace Lumo {

FramebufferChange* FramebufferChangePool::find(uint64_t id) {
    auto it = changes_.find(id);
    return it != changes_.end() ? &it->second : nullptr;
}

void FramebufferChangePool::release(uint64_t id) {
    if (FramebufferChange* change = find(id)) {
        change->inUse = false;
    }
}

void FramebufferChangePool::reset() {
    for (auto& [id, change] : changes_) {
        change.inUse = false;
    }
}

FramebufferChange* FramebufferChangePool::takeFree(bool isDepth, uint32_t width, uint32_t height) {
    // insertNew stores rounded sizes, so the request needs the same rounding before the exact
    // comparison below can match.
    width = roundUpTo32(width);
    height = roundUpTo32(height);
    for (auto& [id, change] : changes_) {
        if (!change.inUse && (change.isDepth != 0) == isDepth && change.width == width && change.height == height) {
            change.inUse = true;
            return &change;
        }
    }
    return nullptr;
}

FramebufferChange& FramebufferChangePool::insertNew(bool isDepth, uint32_t width, uint32_t height) {
    const uint64_t id = nextId_++;
    FramebufferChange& change = changes_[id];
    change.id = id;
    change.isDepth = isDepth ? 1 : 0;
    change.width = roundUpTo32(width);
    change.height = roundUpTo32(height);
    change.inUse = true;
    return change;
}

}  // namespace Lumo
