// The texture cache's bookkeeping without the GPU: one cached texture (`Texture`), the numbered slots
// that draws address (`TextureMap`) with their least-recently-used eviction, and the state of the
// loaded replacement packs (`ReplacementMap`): file systems, resolved hashes, replacement textures
// with reference counts, an eviction order and a memory budget.
//
// Nothing here locks: every call is made with the texture cache's texture-map mutex held. Textures
// are owned by raw pointer where a slot, the deletion list or the replacement map holds them, and
// are destroyed only by the cache once no frame uses texture indices (its use lock is zero).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Lumo/file_system.hpp"
#include "Lumo/replacement_database.hpp"
#include "lumo/textures/load_operation.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

// One GPU texture of the cache: the image draws sample and, for textures made from TMEM, the raw
// TMEM bytes as a one-dimensional R8_UINT texture.
struct Texture {
    uint64_t creationFrame = 0;
    std::unique_ptr<tessera::RenderTexture> texture;
    std::unique_ptr<tessera::RenderTexture> tmem;
    tessera::RenderFormat format = tessera::RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    uint32_t mipmaps = 1;
    // Bytes of the upload that made `texture`; the replacement budget counts it.
    uint64_t memorySize = 0;
    // Kept so the texture can be hashed again under older hash versions.
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;

    // Creates an RGBA8 texture of width × height and records the copy of `bytes` (rows of `rowPitch`
    // bytes) into it on the open command list; the texture is left in the copy-destination layout.
    // The caller executes the list and keeps `uploadBuffer` until it has finished. With a pool the
    // upload buffer comes from it under `poolMutex`.
    void setRGBA32(tessera::RenderDevice* device, tessera::RenderCommandList* commandList, const uint8_t* bytes,
                   uint32_t width, uint32_t height, uint32_t rowPitch,
                   std::unique_ptr<tessera::RenderBuffer>& uploadBuffer, tessera::RenderPool* pool,
                   std::mutex* poolMutex);
    // Creates the texture a DDS file describes and records the copies of its mips; false (nothing
    // created or recorded) for a file that is refused. Same contract as setRGBA32 otherwise.
    bool setDDS(tessera::RenderDevice* device, tessera::RenderCommandList* commandList, const uint8_t* bytes,
                size_t size, std::unique_ptr<tessera::RenderBuffer>& uploadBuffer, tessera::RenderPool* pool,
                std::mutex* poolMutex);
};

// One source of a replacement pack: a folder, or a zip file with an optional folder inside it as the
// root.
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string zipBasePath;
};

// Key of a loaded replacement file: XXH3-64 (seed 0) of the source index as four little-endian
// bytes followed by the path's bytes.
uint64_t replacementFileKey(uint32_t directoryIndex, const std::string& relativePath);

// A replacement texture that is on the GPU.
struct LoadedReplacement {
    uint32_t directoryIndex = 0;
    std::string relativePath;
    Texture* texture = nullptr;
    // Slots that hold a reference on it.
    uint32_t references = 0;
    bool evictable = false;
    // Set once the upload thread has recorded its move to the shader-read layout.
    bool transitioned = false;
    // Its place in the eviction list while `listed`.
    std::list<Texture*>::iterator evictionPosition;
    bool listed = false;
};

class ReplacementMap {
public:
    struct LowMipTexture {
        Texture* texture = nullptr;
        // Set once the upload thread has moved it to the shader-read layout.
        bool transitioned = false;
    };

    ReplacementMap() = default;
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // Registers a texture made from a pack file. When the file is registered already, the map keeps
    // the texture it has and returns it; the caller then disposes of the one it passed.
    Texture* addLoadedReplacement(Texture* texture, uint32_t directoryIndex, const std::string& relativePath,
                                  bool evictable);
    Texture* getFromRelativePath(uint32_t directoryIndex, const std::string& relativePath) const;
    // True the first time it is asked for a registered file: the caller then records the texture's
    // move to the shader-read layout before any slot shows it.
    bool takeTransition(uint32_t directoryIndex, const std::string& relativePath);
    // Only for textures registered as evictable; others are ignored.
    void addReference(Texture* texture);
    void removeReference(Texture* texture);
    // Moves the least recently released evictable textures to `deletions` while the held bytes
    // exceed the budget.
    void evictReplacements(std::vector<Texture*>& deletions);
    // Moves every replacement and low-mip texture to `deletions` and forgets the sources' state that
    // a load rebuilds.
    void clear(std::vector<Texture*>& deletions);
    // Writes the editable database as JSON with an indentation of 4 and a line feed; false when
    // writing fails.
    bool saveDatabase(std::ostream& stream) const;

    // Keyed by the file's 64-bit key; the entry keeps its path, so two paths never share an entry.
    std::unordered_map<uint64_t, std::vector<LoadedReplacement>> loadedReplacements;
    std::unordered_map<Texture*, LoadedReplacement*> loadedByTexture;
    // Evictable replacements without references; front = most recently added or released.
    std::list<Texture*> evictionList;
    std::vector<uint32_t> hashVersions;
    std::unordered_map<std::string, LowMipTexture> lowMipCache;
    // Shared so that a file read in progress keeps its source alive across a reload.
    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    std::vector<std::unordered_map<uint64_t, ReplacementResolvedPath>> resolvedHashes;
    std::vector<uint32_t> directoryHashVersions;
    std::vector<std::unordered_set<std::string>> streamedPaths;
    std::vector<std::unordered_multimap<std::string, ReplacementResolvedPath>> pendingReplacements;
    std::vector<ReplacementDirectory> replacementDirectories;
    uint64_t usedMemory = 0;
    uint64_t cachedMemory = 0;
    uint64_t maxMemory = 0;
    ReplacementDatabase database;
    bool singleDirectory = false;

private:
    LoadedReplacement* find(uint32_t directoryIndex, const std::string& relativePath);
    const LoadedReplacement* find(uint32_t directoryIndex, const std::string& relativePath) const;
    void erase(LoadedReplacement* entry);
};

// What a lookup reports about a slot.
struct TextureLookup {
    uint32_t slot = 0;
    float scale[2] = {1.0f, 1.0f};
    float dimensions[3] = {0.0f, 0.0f, 0.0f};
    bool textureReplaced = false;
    bool hasMipmaps = false;
    bool shiftedByHalf = false;
};

// The slots. Per-slot vectors all have one element per slot index ever made; freed indices are
// handed out again before the vectors grow.
class TextureMap {
public:
    using AccessList = std::list<std::pair<uint32_t, uint64_t>>;

    TextureMap() = default;
    // Deletes every slot's texture and every texture waiting for deletion.
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // Files `texture` (owned from now on) under `hash`, which the caller has not added before.
    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    // Shows `replacement` in the slot of `hash`; nothing when the hash has no slot.
    void replace(uint64_t hash, Texture* replacement, bool shiftedByHalf, bool referenceCounted);
    // Finds the slot of `hash` and marks it used in `submissionFrame`; false (slot 0) when absent.
    bool get(uint64_t hash, uint64_t submissionFrame, TextureLookup& lookup);
    // Frees the slots unused for longer than their lifetime allows (8 to 128 frames), moving their
    // textures to `evictedTextures`; true when any was freed.
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<Texture*> textures;
    std::vector<std::array<float, 3>> cachedTextureDimensions;
    std::vector<Texture*> replacementTextures;
    std::vector<std::array<float, 3>> cachedReplacementDimensions;
    std::vector<bool> replacementShiftedByHalf;
    std::vector<bool> replacementReferenceCounted;
    std::vector<std::array<float, 2>> cachedTextureScales;
    std::vector<uint64_t> textureHashes;
    std::vector<uint32_t> freeSpaces;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    AccessList accessList;
    std::vector<AccessList::iterator> accessIterators;
    std::vector<Texture*> evictedTextures;
    ReplacementMap replacementMap;
    bool replacementMapEnabled = true;
};

}  // namespace Lumo
