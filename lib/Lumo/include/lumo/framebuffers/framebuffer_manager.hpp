// What the renderer knows about every colour and depth image the game draws into, keyed by RDRAM
// address: size, drawn rows, byte range, last writer, CPU changes (by hashing), tile copies made
// of it; plus the TMEM regions that hold framebuffer pixels and the tile-copy entries.
//
// Two managers exist (the interpreter's on the Gfx Thread, the renderer core's shared one, which the
// workload and present threads take turns on under the shared work mutex); each is used by one
// thread at a time and takes no locks. A record returned by `get` or `find` stays valid
// until `destroyFramebuffers` erases it. Maps keyed by a hash keep the whole key, so two different
// keys never share an entry.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/common/render_worker.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/workload/framebuffer_change.hpp"
#include "lumo/workload/framebuffer_operation.hpp"
#include "lumo/workload/rdram_snapshot_store.hpp"

namespace Lumo {

class RenderTarget;
class RenderTargetManager;
class TextureCache;

// GPU buffers that move one framebuffer's pixels between RDRAM and its targets.
struct FramebufferRAMSync {
    struct BufferSet {
        std::unique_ptr<tessera::RenderBuffer> buffer;
        std::unique_ptr<tessera::RenderBuffer> uploadBuffer;
        std::unique_ptr<tessera::RenderBufferFormattedView> views[3];
        uint8_t viewSiz[3] = {0xFF, 0xFF, 0xFF};
        std::unique_ptr<FbChangesInputDescriptorSet> inputSet;
        uint32_t byteSize = 0;
    };
    struct ReadbackSet {
        std::unique_ptr<FbWriteOutputDescriptorSet> outputSet;
        std::unique_ptr<tessera::RenderBuffer> readbackBuffer;
        uint32_t byteSize = 0;
    };

    std::unique_ptr<tessera::RenderBuffer> counterBuffer;
    std::unique_ptr<tessera::RenderBuffer> counterReadback;
    std::unique_ptr<FbChangesCounterDescriptorSet> counterSet;
    std::vector<BufferSet> bufferSets;
    std::vector<ReadbackSet> readbackSets;
    uint32_t usedSets = 0;
    uint32_t readbackCount = 0;
    uint32_t readbackReadIndex = 0;

    // Start of a frame: the latest contents move to set 0, the base of the next comparison.
    void resetBufferSets();
    // Uploads rowCount rows of `words` (N64 byte order) and converts them into `change`; returns the
    // pixels converted (with a comparison: those that differ from the previous upload, which needs
    // a submit and wait of the worker's list in the middle of recording). 0 when nothing could be
    // uploaded.
    uint32_t uploadRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t rowCount, uint8_t siz,
                       uint8_t fmt, const uint8_t* words, bool fullUpload, const ShaderLibrary* library);
    // Records the conversion of rows [rowStart, rowEnd) of a target into N64 pixels and their copy
    // into a read-back buffer; the caller submits, waits, then calls copyReadback in the same order.
    void readbackTarget(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                        uint8_t siz, uint8_t fmt, uint32_t ditherPattern, uint32_t ditherSeed,
                        const ShaderLibrary* library);
    // The bytes of rows [rowStart, rowEnd) of the next recorded read-back, in N64 byte order; false
    // when there is none or it cannot be read.
    bool copyReadback(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t* destination);
};

enum class RenderTargetUsage : uint32_t { None = 0, Color = 1, Depth = 2 };

struct FramebufferTileHash {
    size_t operator()(const FramebufferTile& tile) const { return size_t(tile.hash()); }
};

struct Framebuffer {
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t loadedRows = 0;
    FramebufferRAMSync ramSync;
    std::vector<uint8_t> ramWords;
    FixedPointRect modifiedRect;
    uint8_t fmt = 0;
    uint32_t lastWriteUsage = 0;
    uint64_t lastWriteTimestamp = 0;
    int32_t uploadedBytes = 0;
    uint32_t ramBytes = 0;
    uint64_t ramHash = 0;
    uint32_t ditherCounts[4] = {0, 0, 0, 0};
    std::unordered_map<FramebufferTile, uint64_t, FramebufferTileHash> tileCopyCache;
    uint64_t tileCopyGeneration = 0;
    uint64_t tileCopyTimestamp = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool overlapped = false;
    bool displayed = false;
    bool usedAsDepth = false;

    // The bytes of that many pixels; a 4-bit row of odd width loses its last half byte.
    uint32_t widthToBytes(uint32_t pixels) const { return (pixels << siz) / 2; }
    bool overlaps(uint32_t start, uint32_t end) const { return addressStart < end && addressEnd > start; }
    bool lastWriteDiffers(uint32_t usage) const { return lastWriteUsage != 0 && lastWriteUsage != usage; }
    void clearLastWrite() {
        lastWriteUsage = 0;
        modifiedRect.reset();
    }
    void clearChangeFlags() { widthChanged = sizChanged = overlapped = false; }
    void addDitherCounts(const int32_t counts[4]);
    uint32_t mostUsedDitherIndex() const;

    // RDRAM is the emulated memory: native-endian 32-bit words, so the N64 byte at address x lies
    // at x XOR 3. These read and write rows of this image at `addressStart` through `rdram`.
    uint32_t uploadChanges(RenderWorker* worker, FramebufferChange* change, const uint8_t* rdram, uint32_t rowCount,
                           uint8_t fmt, bool fullUpload, const ShaderLibrary* library);
    FramebufferChange* copyRAMToChanges(RenderWorker* worker, FramebufferChangePool& pool, uint32_t usage, uint8_t fmt,
                                        const uint8_t* words, uint32_t rowCount, const ShaderLibrary* library);
    FramebufferChange* copyRAMSnapshotToChanges(RenderWorker* worker, const RDRAMSnapshotStore& store,
                                                FramebufferChangePool& pool, uint32_t usage, uint8_t fmt,
                                                uint32_t position, uint32_t rowStart, uint32_t rowCount,
                                                const ShaderLibrary* library);
    // When this image was last written through a target of another usage than `usage`, copies that
    // target into `into` over the modified rectangle (target pixels, edges rounded outward) and
    // forgets the last write; true when a copy was recorded.
    bool copyLastWrite(RenderWorker* worker, RenderTargetManager& targets, uint32_t usage, RenderTarget* into,
                       const ShaderLibrary* library);
    // Draws the rows from `loadedRows` on that are not in `into` yet from the latest snapshot at
    // `position`, and counts them as loaded either way; true when changes were drawn.
    bool loadRows(RenderWorker* worker, const RDRAMSnapshotStore& store, FramebufferChangePool& pool, uint32_t usage,
                  uint8_t fmt, uint32_t position, RenderTarget* into, const ShaderLibrary* library);
    void copyTargetToReadback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                              uint32_t rowEnd, uint8_t fmt, uint32_t ditherSeed, const ShaderLibrary* library);
    void copyReadbackToRAM(uint8_t* rdram, uint32_t width, uint32_t rowStart, uint32_t rowEnd);
};

// Copies `size` bytes of RDRAM at `address` into N64 byte order, and back; every byte is placed by
// its own address, so ranges that start or end inside a word keep that word's other bytes.
void rdramToN64(const uint8_t* rdram, uint32_t address, uint32_t size, uint8_t* out);
void n64ToRDRAM(const uint8_t* bytes, uint32_t size, uint8_t* rdram, uint32_t address);

// A range of TMEM words (64-bit, 0-511) that a load from a framebuffer filled.
struct TMEMRegion {
    uint32_t start = 0;
    uint32_t end = 0;
    FramebufferTile tile;
    uint64_t tileId = 0;
    bool fromFramebuffer = false;
};

struct TileCopyLookup {
    uint64_t tileId = 0;  // 0: no tile copy holds the range
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool fromFramebuffer = false;
};

// The request of a reinterpretation, whole, as the key of the per-frame reinterpretation cache.
struct ReinterpretKey {
    uint64_t srcTileId = 0;
    uint64_t tlutHash = 0;
    uint8_t srcSiz = 0;
    uint8_t srcFmt = 0;
    uint8_t ulScaleS = 0;
    uint8_t ulScaleT = 0;
    int32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0, 0};
    // Two requests for different destination formats are different conversions of the same bytes.
    uint8_t dstSiz = 0;
    uint8_t dstFmt = 0;

    bool operator==(const ReinterpretKey&) const = default;
    uint64_t hash() const;
};

struct ReinterpretKeyHash {
    size_t operator()(const ReinterpretKey& key) const { return size_t(key.hash()); }
};

class FramebufferManager {
public:
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::map<uint64_t, TileCopy> tileCopies;
    std::unordered_map<ReinterpretKey, uint64_t, ReinterpretKeyHash> reinterpretCache;
    std::unique_ptr<tessera::RenderTexture> dummyPaletteTexture;
    std::vector<std::unique_ptr<FbReinterpretDescriptorSet>> reinterpretSets;
    uint32_t reinterpretSetsUsed = 0;
    std::list<TMEMRegion> tmemRegions;
    FramebufferChangePool changePool;
    uint64_t tileCopyGeneration = 0;
    uint64_t writeCounter = 0;

    // Creates or updates the record; a change of width or pixel size starts its rows over.
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    // Of the records overlapping [start, end), the most recently written; ties go to the last visited.
    Framebuffer* findMostRecentOverlapping(uint32_t start, uint32_t end);
    void markOverlapping(const Framebuffer& framebuffer, uint32_t start, uint32_t end);
    uint64_t nextWriteTimestamp() { return ++writeCounter; }
    void resetTracking();
    // `rdram` is the base of the emulated memory; records whose bytes lie outside `rdramSize` are
    // hashed over the part inside it.
    void hashFramebufferRAM(const uint8_t* rdram, uint64_t rdramSize);
    // The hash of the bytes the GPU drew into the record, as `ramHash` stores it.
    uint64_t hashOf(const Framebuffer& framebuffer, const uint8_t* rdram, uint64_t rdramSize) const;
    void findChangedFramebuffers(const uint8_t* rdram, uint64_t rdramSize, std::vector<Framebuffer*>& out,
                                 bool updateHashes);
    void destroyFramebuffers(const std::vector<uint32_t>& addresses);
    void storeRAMSnapshots(RDRAMSnapshotStore& store, const uint8_t* rdram, uint64_t rdramSize, uint32_t position);
    // Uploads the CPU's changes of each framebuffer into a change of `pool` and queues a
    // WriteChanges operation for it; with `limit`, an image a quarter or more rewritten is listed in
    // `discarded` instead. Only the rows that lie inside `rdramSize` are read; an image with none
    // there gets no operation.
    void uploadRAMChanges(RenderWorker* worker, const std::vector<Framebuffer*>& changed, FramebufferChangePool& pool,
                          const uint8_t* rdram, uint64_t rdramSize, bool limit,
                          std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded,
                          const ShaderLibrary* library);
    void resetChanges();
    uint64_t getTileCopyGeneration() const { return tileCopyGeneration; }

    // Tile copies and TMEM tracking.
    static bool makeFramebufferTile(const Framebuffer& framebuffer, uint32_t loadStart, uint32_t loadEnd,
                                    uint32_t lineWidth, uint32_t height, FramebufferTile& out);
    void insertTMEMRegions(uint32_t address, uint32_t tmemStart, uint32_t size, uint32_t mask, bool split,
                           bool fromFramebuffer, std::vector<TMEMRegion*>* created);
    void clearTMEMRegion(uint32_t start, uint32_t size, uint32_t mask);
    void resetTMEMRegionFlags();
    TileCopyLookup findTileCopyInTMEM(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth, uint8_t siz,
                                      uint8_t fmt, bool checkUpperHalf, uint32_t palette) const;
    // An id no operation of this generation uses: an entry of an earlier generation whose texture
    // has this size rounded up to 32 or that has no texture yet, else a new entry.
    uint64_t useTileCopy(uint32_t width, uint32_t height);

    // Framebuffer operations. Set-up sizes the tile copies and the source targets of a list (every
    // list of a frame before any is performed); targets it resized are added to `resizedTargets`,
    // whose cached framebuffers the caller drops. Performing records one list on the worker's
    // command list. `snapshots` may be null when no operation reads snapshots; `position` is the
    // framebuffer pair's index for snapshot look-ups; `frame` the texture cache's frame number.
    void setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                         const float resolutionScale[2], RenderTargetManager& targets,
                         std::unordered_set<RenderTarget*>& resizedTargets);
    void performOperations(RenderWorker* worker, FramebufferChangePool& pool, const RDRAMSnapshotStore* snapshots,
                           const ShaderLibrary* library, TextureCache* textureCache,
                           const std::vector<FramebufferOperation>& operations, RenderTargetManager& targets,
                           const float resolutionScale[2], uint32_t position, uint64_t frame);
    void setupAndPerformOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                   const RDRAMSnapshotStore* snapshots, const ShaderLibrary* library,
                                   TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                                   RenderTargetManager& targets, const float resolutionScale[2], uint32_t position,
                                   uint64_t frame, std::unordered_set<RenderTarget*>& resizedTargets);
    void resetReinterpretDescriptorSets() { reinterpretSetsUsed = 0; }
    void destroyTileCopies() { tileCopies.clear(); }

private:
    struct OperationScratch;
    void setupCreateTileCopy(RenderWorker* worker, const FramebufferOperation::CreateTileCopy& op, const float scale[2],
                             RenderTargetManager& targets, std::unordered_set<RenderTarget*>& resizedTargets);
    void setupReinterpretTile(RenderWorker* worker, const FramebufferOperation::ReinterpretTile& op, bool usesHDR);
    void makeTileCopyTexture(RenderWorker* worker, TileCopy& entry, bool usesHDR);
    void performCreateTileCopy(RenderWorker* worker, OperationScratch& scratch,
                               const FramebufferOperation::CreateTileCopy& op, FramebufferChangePool& pool,
                               const RDRAMSnapshotStore* snapshots, RenderTargetManager& targets, uint32_t position,
                               const ShaderLibrary* library);
    void performReinterpretTile(RenderWorker* worker, OperationScratch& scratch,
                                const FramebufferOperation::ReinterpretTile& op, TextureCache* textureCache,
                                uint64_t frame, bool usesHDR);
    void clearTMEMRange(uint32_t start, uint32_t end);
};

}  // namespace Lumo
