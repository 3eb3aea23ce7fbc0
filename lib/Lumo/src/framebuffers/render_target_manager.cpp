/*
 * Finds render targets by key, creating them on first use, and caches the framebuffers built from
 * them. The manager owns the targets it creates, while substitutes and the target pointers in
 * cache entries are borrowed. Entries that name a target therefore have to be dropped with
 * destroyAllWithTarget or destroyAll before that target goes away.
 */
#include "lumo/framebuffers/render_target_manager.hpp"

#include <xxhash.h>

namespace Lumo {

// The raw bytes of the key are hashed, so equal keys hash alike only if any padding holds equal
// bytes too.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }
uint64_t RenderFramebufferKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderTargetManager::~RenderTargetManager() { destroyAll(); }

RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool skipSubstitutes) {
    if (!skipSubstitutes) {
        auto substitute = substitutes.find(key);
        if (substitute != substitutes.end()) return substitute->second;
    }
    // operator[] leaves a null pointer for a new key. The next line fills it with the
    // multisampling and HDR settings in force at that moment.
    std::unique_ptr<RenderTarget>& target = targets[key];
    if (target == nullptr) target = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, usesHDR);
    return target.get();
}

void RenderTargetManager::destroyAll() {
    for (auto& [key, target] : targets) target->releaseTextures();
    targets.clear();
}

RenderFramebufferCache::Entry& RenderFramebufferCache::get(const RenderFramebufferKey& key, RenderTarget* colorTarget,
                                                           RenderTarget* depthTarget) {
    auto found = entries_.find(key);
    // A hit ignores both target arguments and compares no generations.
    if (found != entries_.end()) return found->second;
    Entry& entry = entries_[key];
    entry.key = key;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    entry.colorGeneration = colorTarget != nullptr ? colorTarget->generation : 0;
    entry.depthGeneration = depthTarget != nullptr ? depthTarget->generation : 0;
    const tessera::RenderTexture* colors[1] = {colorTarget != nullptr ? colorTarget->texture.get() : nullptr};
    tessera::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = colors[0] != nullptr ? 1 : 0;
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    entry.framebuffer = device_->createFramebuffer(desc);
    if (desc.depthAttachment != nullptr) {
        // The same attachments are used again, now with depth read-only, for draws that leave
        // depth unwritten.
        desc.depthAttachmentReadOnly = true;
        entry.depthReadOnlyFramebuffer = device_->createFramebuffer(desc);
    }
    return entry;
}

void RenderFramebufferCache::destroyAllWithTarget(const RenderTarget* target) {
    std::erase_if(entries_, [target](const auto& item) {
        return item.second.colorTarget == target || item.second.depthTarget == target;
    });
}

}  // namespace Lumo
