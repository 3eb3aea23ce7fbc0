/*
 * Keeps game textures in numbered slots found by hash, and keeps the replacement textures loaded
 * for them in a second store found by directory and path. TextureMap points a slot at a
 * replacement and, if asked to, holds a reference on it until the slot is evicted or given another
 * one. ReplacementMap lists evictable entries without references and gives up the longest unused
 * when memory exceeds its limit. Neither eviction deletes a texture: one passes them to the caller
 * in deletions, the other moves them to evictedTextures. The pointers and iterators that link the
 * containers must be refreshed whenever an entry moves.
 */
#include "lumo/textures/texture_map.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Lumo {

// The index goes in as four fixed bytes ahead of the path, so the same path in two directories
// gives different input. Different files could still share a key, which is why each key maps to a
// list.
uint64_t replacementFileKey(uint32_t directoryIndex, const std::string& relativePath) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    const uint8_t index[4] = {uint8_t(directoryIndex), uint8_t(directoryIndex >> 8), uint8_t(directoryIndex >> 16),
                              uint8_t(directoryIndex >> 24)};
    XXH3_64bits_update(&state, index, sizeof(index));
    XXH3_64bits_update(&state, relativePath.data(), relativePath.size());
    return XXH3_64bits_digest(&state);
}

// ReplacementMap.

ReplacementMap::~ReplacementMap() {
    // The map owns the textures it still holds, both loaded replacements and cached low mips.
    // Those already handed out through a deletions list are no longer in either container.
    for (auto& [key, entries] : loadedReplacements) {
        for (LoadedReplacement& entry : entries) delete entry.texture;
    }
    for (auto& [path, lowMip] : lowMipCache) delete lowMip.texture;
}

// The result points into the vector of its key and is valid until an entry is added to or erased
// from that vector.
LoadedReplacement* ReplacementMap::find(uint32_t directoryIndex, const std::string& relativePath) {
    const auto found = loadedReplacements.find(replacementFileKey(directoryIndex, relativePath));
    if (found == loadedReplacements.end()) return nullptr;
    for (LoadedReplacement& entry : found->second) {
        // The key is just a hash, so the directory and path themselves decide the match.
        if (entry.directoryIndex == directoryIndex && entry.relativePath == relativePath) return &entry;
    }
    return nullptr;
}

const LoadedReplacement* ReplacementMap::find(uint32_t directoryIndex, const std::string& relativePath) const {
    return const_cast<ReplacementMap*>(this)->find(directoryIndex, relativePath);
}

// Stores the texture unless the file is already present, in which case the existing texture is
// returned and the argument is not stored. A caller must therefore compare the result with what it
// passed. Entries that aren't evictable stay out of loadedByTexture, so reference calls ignore
// them and they don't count towards cachedMemory.
Texture* ReplacementMap::addLoadedReplacement(Texture* texture, uint32_t directoryIndex,
                                              const std::string& relativePath, bool evictable) {
    if (LoadedReplacement* existing = find(directoryIndex, relativePath)) return existing->texture;
    std::vector<LoadedReplacement>& entries = loadedReplacements[replacementFileKey(directoryIndex, relativePath)];
    // Entries of one key move when the vector grows; re-point the texture index at them afterwards.
    LoadedReplacement added;
    added.directoryIndex = directoryIndex;
    added.relativePath = relativePath;
    added.texture = texture;
    added.evictable = evictable;
    entries.push_back(std::move(added));
    for (LoadedReplacement& entry : entries) {
        if (entry.evictable) loadedByTexture[entry.texture] = &entry;
    }
    LoadedReplacement& entry = entries.back();
    // A new evictable entry has no references yet, so it is listed at once. Without an
    // addReference it can be given up by a later evictReplacements.
    if (evictable) {
        evictionList.push_front(texture);
        entry.evictionPosition = evictionList.begin();
        entry.listed = true;
        cachedMemory += texture->memorySize;
    }
    return texture;
}

Texture* ReplacementMap::getFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const {
    const LoadedReplacement* entry = find(directoryIndex, relativePath);
    return entry == nullptr ? nullptr : entry->texture;
}

// Answers true once for a loaded entry and false from then on, or when the file isn't loaded.
bool ReplacementMap::takeTransition(uint32_t directoryIndex, const std::string& relativePath) {
    LoadedReplacement* entry = find(directoryIndex, relativePath);
    if (entry == nullptr || entry->transitioned) return false;
    entry->transitioned = true;
    return true;
}

void ReplacementMap::addReference(Texture* texture) {
    const auto found = loadedByTexture.find(texture);
    if (found == loadedByTexture.end()) return;
    LoadedReplacement& entry = *found->second;
    // The first reference takes the entry off the eviction list and counts its memory as used.
    // Later ones just raise the count. cachedMemory doesn't change, since it covers used and
    // unused entries alike.
    if (entry.references == 0) {
        if (entry.listed) {
            evictionList.erase(entry.evictionPosition);
            entry.listed = false;
        }
        usedMemory += texture->memorySize;
    }
    entry.references++;
}

void ReplacementMap::removeReference(Texture* texture) {
    const auto found = loadedByTexture.find(texture);
    if (found == loadedByTexture.end()) return;
    LoadedReplacement& entry = *found->second;
    // A release without a matching reference is ignored; otherwise the count would wrap and the
    // entry could be listed twice.
    if (entry.references == 0) return;
    entry.references--;
    if (entry.references == 0) {
        // The front is the most recently released end, and evictReplacements takes from the back.
        evictionList.push_front(texture);
        entry.evictionPosition = evictionList.begin();
        entry.listed = true;
        usedMemory -= std::min(usedMemory, texture->memorySize);
    }
}

// Removes the entry from both lookups, and nothing else: the texture, the eviction list and the
// memory totals are left to the caller. The entry pointer is invalid afterwards.
void ReplacementMap::erase(LoadedReplacement* entry) {
    const uint64_t key = replacementFileKey(entry->directoryIndex, entry->relativePath);
    std::vector<LoadedReplacement>& entries = loadedReplacements[key];
    // Erasing shifts the later entries of the vector, so pointers to all of them are dropped first
    // and set again once the entries have settled.
    for (LoadedReplacement& other : entries) loadedByTexture.erase(other.texture);
    const auto position = entries.begin() + (entry - entries.data());
    entries.erase(position);
    for (LoadedReplacement& other : entries) {
        if (other.evictable) loadedByTexture[other.texture] = &other;
    }
    if (entries.empty()) loadedReplacements.erase(key);
}

// Gives up unreferenced textures, longest released first, until the total fits. With a limit of
// 200 and 300 cached in textures of 60, two go and 180 remain. If the list runs out first, the
// total stays above the limit, because referenced textures are not touched.
void ReplacementMap::evictReplacements(std::vector<Texture*>& deletions) {
    while (cachedMemory > maxMemory && !evictionList.empty()) {
        Texture* texture = evictionList.back();
        evictionList.pop_back();
        deletions.push_back(texture);
        const auto found = loadedByTexture.find(texture);
        if (found != loadedByTexture.end()) {
            LoadedReplacement* entry = found->second;
            entry->listed = false;
            // This has to come before erase, which destroys the entry and the path string read
            // here.
            if (entry->directoryIndex < streamedPaths.size())
                streamedPaths[entry->directoryIndex].erase(entry->relativePath);
            erase(entry);
        }
        // The texture is still alive here, as the caller deletes it later, so its size can be
        // read. The min keeps the unsigned total from wrapping below zero.
        cachedMemory -= std::min(cachedMemory, texture->memorySize);
    }
}

// Passes ownership of the textures to the caller. The containers are emptied so that the
// destructor won't delete them again.
void ReplacementMap::clear(std::vector<Texture*>& deletions) {
    for (auto& [key, entries] : loadedReplacements) {
        for (LoadedReplacement& entry : entries) deletions.push_back(entry.texture);
    }
    for (auto& [path, lowMip] : lowMipCache) deletions.push_back(lowMip.texture);
    loadedReplacements.clear();
    loadedByTexture.clear();
    evictionList.clear();
    lowMipCache.clear();
    replacementDirectories.clear();
    hashVersions.clear();
    pendingReplacements.clear();
    singleDirectory = false;
    usedMemory = 0;
    cachedMemory = 0;
}

bool ReplacementMap::saveDatabase(std::ostream& stream) const {
    try {
        const nlohmann::json json = database;
        // Non-ASCII characters escaped, as the pack tools (Python's json module) write them.
        stream << json.dump(4, ' ', true) << '\n';
        // Pushes out buffered text, so that a write error shows up before the stream's state is
        // tested.
        stream.flush();
        return !stream.bad();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "JSON writing error: %s\n", error.what());
        return false;
    }
}

// TextureMap.

TextureMap::~TextureMap() {
    // Free slots hold null, which delete accepts. Replacements are not deleted here, as
    // replacementMap owns them.
    for (Texture* texture : textures) delete texture;
    for (Texture* texture : evictedTextures) delete texture;
}

// Takes ownership of the texture and places it in a freed slot if there is one, or else in a new
// one. A slot is an index into a set of parallel arrays, so they must grow together and a reused
// slot must have its old values overwritten.
void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    uint32_t slot;
    if (!freeSpaces.empty()) {
        slot = freeSpaces.back();
        freeSpaces.pop_back();
    } else {
        slot = uint32_t(textures.size());
        textures.push_back(nullptr);
        cachedTextureDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementTextures.push_back(nullptr);
        cachedReplacementDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementShiftedByHalf.push_back(false);
        replacementReferenceCounted.push_back(false);
        cachedTextureScales.push_back({1.0f, 1.0f});
        textureHashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    }
    hashMap[hash] = slot;
    textures[slot] = texture;
    cachedTextureDimensions[slot] = {float(texture->width), float(texture->height), 1.0f};
    replacementTextures[slot] = nullptr;
    replacementShiftedByHalf[slot] = false;
    replacementReferenceCounted[slot] = false;
    cachedTextureScales[slot] = {1.0f, 1.0f};
    textureHashes[slot] = hash;
    // The version carries on across reuse instead of restarting, so a reader that remembers it can
    // tell that the slot's content has changed.
    versions[slot]++;
    creationFrames[slot] = creationFrame;
    globalVersion++;
    accessList.emplace_front(slot, creationFrame);
    accessIterators[slot] = accessList.begin();
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool shiftedByHalf, bool referenceCounted) {
    const auto found = hashMap.find(hash);
    if (found == hashMap.end()) return;
    const uint32_t slot = found->second;
    // Returning here keeps a slot at one reference. Adding another for the same replacement would
    // leave one that evict doesn't give back.
    if (replacementTextures[slot] == replacement) {
        replacementShiftedByHalf[slot] = shiftedByHalf;
        return;
    }
    if (replacementTextures[slot] != nullptr && replacementReferenceCounted[slot])
        replacementMap.removeReference(replacementTextures[slot]);
    const Texture* texture = textures[slot];
    replacementTextures[slot] = replacement;
    replacementShiftedByHalf[slot] = shiftedByHalf;
    replacementReferenceCounted[slot] = referenceCounted;
    // Replacement size over original size: 128 texels standing in for 32 give a scale of 4.
    cachedTextureScales[slot] = {float(replacement->width) / float(texture->width),
                                 float(replacement->height) / float(texture->height)};
    cachedReplacementDimensions[slot] = {float(replacement->width), float(replacement->height),
                                         float(replacement->mipmaps)};
    versions[slot]++;
    globalVersion++;
    if (referenceCounted) replacementMap.addReference(replacement);
}

// Looking a texture up also counts as using it: the slot moves to the front of accessList with
// this frame, which postpones its eviction. For an unknown hash, lookup is left at its defaults.
bool TextureMap::get(uint64_t hash, uint64_t submissionFrame, TextureLookup& lookup) {
    lookup = TextureLookup();
    const auto found = hashMap.find(hash);
    if (found == hashMap.end()) return false;
    const uint32_t slot = found->second;
    lookup.slot = slot;
    const Texture* replacement = replacementTextures[slot];
    // While replacements are switched off, the slot keeps its replacement but reports the
    // original's dimensions, so switching back on needs no reload.
    if (replacementMapEnabled && replacement != nullptr) {
        lookup.textureReplaced = true;
        lookup.scale[0] = cachedTextureScales[slot][0];
        lookup.scale[1] = cachedTextureScales[slot][1];
        std::copy_n(cachedReplacementDimensions[slot].data(), 3, lookup.dimensions);
        lookup.hasMipmaps = replacement->mipmaps > 1;
        lookup.shiftedByHalf = replacementShiftedByHalf[slot];
    } else {
        std::copy_n(cachedTextureDimensions[slot].data(), 3, lookup.dimensions);
    }
    if (accessIterators[slot] != accessList.end()) accessList.erase(accessIterators[slot]);
    accessList.emplace_front(slot, submissionFrame);
    accessIterators[slot] = accessList.begin();
    return true;
}

// Walks from the least recently used slot towards the newest and evicts those idle for too long.
// The idle time allowed equals the time the texture was in use, held between 8 and 128 frames. One
// created at frame 100 and last used at 130 goes from frame 160 on.
bool TextureMap::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    if (accessList.empty()) return false;
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const auto [slot, lastUsed] = *it;
        const uint64_t age = submissionFrame - lastUsed;
        const uint64_t lifetime = lastUsed - creationFrames[slot];
        const uint64_t limit = std::clamp<uint64_t>(lifetime, 8, 128);
        if (age < limit) {
            // Everything nearer the front was used in this frame too, so the walk can stop.
            // Otherwise it goes on, because a newer entry with a shorter life may have expired
            // where this one has not.
            if (lastUsed == submissionFrame) break;
            continue;
        }
        evictedTextures.push_back(textures[slot]);
        textures[slot] = nullptr;
        cachedTextureScales[slot] = {1.0f, 1.0f};
        const uint64_t hash = textureHashes[slot];
        textureHashes[slot] = 0;
        creationFrames[slot] = 0;
        freeSpaces.push_back(slot);
        accessIterators[slot] = accessList.end();
        hashMap.erase(hash);
        evictedHashes.push_back(hash);
        // erase returns the neighbour on the older side, and the decrement at the top of the loop
        // then steps to the next newer entry. slot is a copy, so it stays usable below.
        it = accessList.erase(it);
        // Must run before the slot's fields are cleared. Dropping the last reference puts the
        // replacement on the eviction list.
        if (replacementReferenceCounted[slot] && replacementTextures[slot] != nullptr)
            replacementMap.removeReference(replacementTextures[slot]);
        replacementTextures[slot] = nullptr;
        replacementShiftedByHalf[slot] = false;
        replacementReferenceCounted[slot] = false;
    }
    return !evictedHashes.empty();
}

}  // namespace Lumo
