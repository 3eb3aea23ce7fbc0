// The render targets of one executing context, found by a small key, and the GPU framebuffers the
// framebuffer renderer binds for a pair of colour and depth targets. One thread at a time, like the
// framebuffer manager they work with. Keys are kept whole in the maps (their hash only places
// them), so two different keys never share a target or a framebuffer.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "lumo/framebuffers/render_target.hpp"

namespace Lumo {

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t usage = 0;

    bool isEmpty() const { return width == 0 || usage == 0; }
    bool operator==(const RenderTargetKey&) const = default;
    uint64_t hash() const;
};

struct RenderFramebufferKey {
    RenderTargetKey color;
    RenderTargetKey depth;
    uint32_t extraTargetId = 0;

    bool operator==(const RenderFramebufferKey&) const = default;
    uint64_t hash() const;
};

static_assert(sizeof(RenderFramebufferKey) == 36, "hashed whole");

template <typename Key>
struct KeyHash {
    size_t operator()(const Key& key) const { return size_t(key.hash()); }
};

class RenderTargetManager {
public:
    std::unordered_map<RenderTargetKey, std::unique_ptr<RenderTarget>, KeyHash<RenderTargetKey>> targets;
    std::unordered_map<RenderTargetKey, RenderTarget*, KeyHash<RenderTargetKey>> substitutes;
    tessera::RenderMultisampling multisampling;
    bool usesHDR = false;

    RenderTargetManager() = default;
    ~RenderTargetManager();
    RenderTargetManager(const RenderTargetManager&) = delete;
    RenderTargetManager& operator=(const RenderTargetManager&) = delete;

    // The substitute of the key unless skipped, else the owned target, made (empty) when missing.
    RenderTarget* get(const RenderTargetKey& key, bool skipSubstitutes = false);
    void insert(const RenderTargetKey& key, RenderTarget* target) { substitutes[key] = target; }
    void remove(const RenderTargetKey& key) { substitutes.erase(key); }
    void setMultisampling(const tessera::RenderMultisampling& value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    void destroyAll();
};

class RenderFramebufferCache {
public:
    struct Entry {
        RenderFramebufferKey key;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        std::unique_ptr<tessera::RenderFramebuffer> framebuffer;
        std::unique_ptr<tessera::RenderFramebuffer> depthReadOnlyFramebuffer;
        uint64_t colorGeneration = 0;
        uint64_t depthGeneration = 0;
    };

    explicit RenderFramebufferCache(tessera::RenderDevice* device) : device_(device) {}

    // The entry of the key, built from the targets when missing; an existing entry is returned as it is.
    Entry& get(const RenderFramebufferKey& key, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void destroyAll() { entries_.clear(); }
    void destroyAllWithTarget(const RenderTarget* target);
    size_t size() const { return entries_.size(); }

private:
    tessera::RenderDevice* device_;
    std::unordered_map<RenderFramebufferKey, Entry, KeyHash<RenderFramebufferKey>> entries_;
};

}  // namespace Lumo
