// Names the textures of draws and asks the texture cache once per new name to make them: each
// request hashes TMEM (a tile's texels and palette, or a raw byte range), remembers which hashes
// were queued, queues the new ones, and returns the hash. With a dump folder set it also writes each
// newly seen texture's TMEM, the RDRAM bytes and parameters of the loads that filled it, and the
// sampled tile, as files named by the hash.
//
// Used by the Gfx Thread only (the texture pass and the editor that switches dumping); no locks. A
// dump file that cannot be written is skipped silently; dumps never read outside RDRAM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "lumo/common/rdram_view.hpp"
#include "lumo/textures/load_operation.hpp"

namespace Lumo {

// Where new textures go: the texture cache's upload queue.
class TextureUploadQueue {
public:
    virtual ~TextureUploadQueue() = default;
    // `bytes` may be null (no bytes); they are copied before the call returns. Thread-safe.
    virtual void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t bytesCount,
                                    uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                    bool decodeTMEM) = 0;
};

// What the tracker reads of the interpreter's state: the RDP's TMEM image (4096 bytes), its record
// of the last load per TMEM word (512), the RDRAM buffer and the dump folder (empty: no dumps).
struct TextureTrackerInput {
    const uint8_t* tmem = nullptr;
    const LoadOperation* tmemLoadOperations = nullptr;
    RDRAMView rdram;
    std::filesystem::path dumpTexturesPath;
};

// TLUT modes as dumps name them.
enum class TLUTType : uint32_t { None = 0, RGBA16 = 1, IA16 = 2 };

class TextureUploadTracker {
public:
    // For a texture whose hash is known already; queued without bytes.
    void requestByHash(const TextureTrackerInput& input, TextureUploadQueue& cache, uint64_t creationFrame,
                       uint16_t width, uint16_t height, uint64_t hash);
    // Hash of a raw TMEM range (start + size at most 4096; larger ranges are cut), queued with the
    // whole TMEM and not decoded.
    uint64_t requestFromTMEM(const TextureTrackerInput& input, const LoadTile& tile, TextureUploadQueue& cache,
                             uint64_t creationFrame, uint16_t tmemStart, uint16_t tmemSize, uint16_t width,
                             uint16_t height, uint32_t tlut);
    // Current-version hash of what the tile addresses, queued to be decoded.
    uint64_t requestFromTile(const TextureTrackerInput& input, const LoadTile& tile, TextureUploadQueue& cache,
                             uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut);
    // Hashes the cache evicted; requested again, they are queued again.
    void forgetHashes(const std::vector<uint64_t>& hashes);
    // Writes the dump files of a texture not dumped since dumping last started.
    void dumpTexture(uint64_t hash, const TextureTrackerInput& input, const LoadTile& tile, uint16_t width,
                     uint16_t height, uint32_t tlut);

    std::set<uint64_t> requestedHashes;
    // Emptied by the editor when it starts dumping into a folder.
    std::set<uint64_t> dumpedHashes;
};

}  // namespace Lumo
