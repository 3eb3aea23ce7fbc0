// The renderer's texture cache: GPU textures made from N64 TMEM, filed in numbered slots that draws
// address, evicted when unused, and shown with replacement images from texture packs.
//
// Threads: the Gfx Thread queues uploads (through the upload tracker) and evicts; renderer threads
// look textures up and copy the slot state; the upload thread "Lumo Texture" turns queued TMEM into
// textures (copy queue, then the TMEM decoding pass on the direct queue) and files them only after
// the GPU has finished; the stream workers "Lumo Stream" read replacement files. Lock order: the
// texture-map mutex, then the upload-queue mutex or the stream-request mutex; no call holds more
// than two.
//
// A texture pointer or slot index stays valid while its user holds the use lock
// (incrementLock/decrementLock): evicted textures are destroyed only when the lock drops to zero.
// Replacement files are outside input: files that do not decode are skipped, never trusted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lumo/common/render_worker.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/textures/texture_map.hpp"
#include "lumo/textures/texture_upload_tracker.hpp"

namespace Lumo {

class TextureDecodeDescriptorSet;

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

struct StreamRequest {
    uint32_t directoryIndex = 0;
    std::string relativePath;
    bool preload = false;
};

struct StreamResult {
    Texture* texture = nullptr;  // owned until the upload thread registers it
    uint32_t directoryIndex = 0;
    std::string relativePath;
    bool preload = false;
};

class GPUTextureCache final : public TextureCache, public TextureUploadQueue, public TextureReplacements {
public:
    // Starts the upload thread and `threadCount` stream workers; raises the standard library's
    // error when a thread cannot start.
    GPUTextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t threadCount,
                    const ShaderLibrary* shaderLibrary);
    ~GPUTextureCache() override;
    GPUTextureCache(const GPUTextureCache&) = delete;
    GPUTextureCache& operator=(const GPUTextureCache&) = delete;

    // The cache as the renderer installs it: its own "Texture Direct" and "Texture Copy" workers on
    // `device`, one stream worker per four hardware threads (at least one) and the replacement
    // budget of `replacementMemoryBudget`.
    static std::unique_ptr<GPUTextureCache> create(tessera::RenderDevice* device, const ShaderLibrary* shaderLibrary);
    // hardwareThreads / 4 above three hardware threads, else 1.
    static uint32_t streamThreadCount(uint32_t hardwareThreads);
    // Two thirds of the device's own memory, but at least 512 MiB.
    static uint64_t replacementMemoryBudget(uint64_t deviceMemory);

    // The renderer's interface.
    void copyState(State& state) override;
    // A miss reports slot and index 0.
    bool useTexture(uint64_t hash, uint64_t frame, Use& use) override;
    // The slot's decoded texture, or its raw TMEM texture when it has none; null for a free slot.
    tessera::RenderTexture* getTexture(uint32_t index) override;

    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t bytesCount,
                            uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                            bool decodeTMEM) override;
    // Returns once every upload queued before the call is in the map.
    void waitForGPUUploads();
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex);
    // The slot's texture record; valid while the caller holds the use lock.
    Texture* getTextureRecord(uint32_t textureIndex) override;
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) override;
    void incrementLock() override;
    void decrementLock() override;
    void setReplacementMapEnabled(bool enabled);
    // Flips the switch above in one step (the developer's F4 key) and returns the new value.
    bool toggleReplacementMapEnabled();
    bool replacementMapEnabled();

    // Replacements.
    void checkReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& tile,
                           const std::vector<uint8_t>& tmem, bool decodeTMEM,
                           std::vector<ReplacementResolvedPath>& checks, uint64_t onlyHash);
    // The caller holds the texture-map mutex (through `lockTextureMap`).
    void checkAllReplacements(bool clearChecks, uint64_t onlyHash);
    bool hasReplacement(uint64_t hash) override;
    void setReplacementMemoryLimit(uint64_t bytes);
    void getReplacementMemoryStats(uint64_t& used, uint64_t& cached, uint64_t& limit);

    // Makes a texture from the bytes of a DDS or PNG file, recording its upload on the open command
    // list; null (nothing recorded) for anything else or a file that is refused.
    static Texture* loadTextureFromBytes(tessera::RenderDevice* device, tessera::RenderCommandList* commandList,
                                         const std::vector<uint8_t>& bytes,
                                         std::unique_ptr<tessera::RenderBuffer>& uploadBuffer,
                                         tessera::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Packs. Loading replaces what was loaded: every source's database and low-mip cache are read,
    // Preload files are made into textures before it returns, and every cached texture is checked
    // again. False (nothing loaded) when a source cannot be opened; a broken database or low-mip
    // cache of one source is reported and skipped. Sources later in the list win.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& sources);
    bool loadReplacementDirectory(const ReplacementDirectory& source);
    void clearReplacementDirectories();
    // Writes the database of a single-folder pack through the safe writer, the previous one kept as
    // "lumo.json.bak" (which loading falls back to); false (reported) when the pack is not one folder
    // or a write fails.
    bool saveReplacementDatabase();

    // Editing a single-folder pack; each does nothing (or returns false) otherwise. Edits take
    // effect at once and reach the disk through saveReplacementDatabase.
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) override;
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation) override;
    void setReplacementShift(uint64_t hash, ReplacementShift shift) override;
    void setReplacementDefaultOperation(ReplacementOperation operation);
    void setReplacementDefaultShift(ReplacementShift shift);
    void removeUnusedEntriesFromDatabase();

    // What the inspector reads of the loaded packs, each under the texture-map mutex.
    bool singleDirectory() override;
    ReplacementConfiguration replacementConfiguration() override;
    std::vector<ReplacementDirectory> replacementDirectories() override;
    std::optional<ReplacementResolvedPath> findReplacement(uint64_t hash) override;

    // Stream workers.
    void waitForAllStreamThreads(bool clearQueue);
    uint64_t getAverageStreamLoadTime();

    // The slot map for tests and the inspector; hold the lock while reading it.
    std::unique_lock<std::mutex> lockTextureMap() { return std::unique_lock(textureMapMutex); }
    TextureMap& textureMapUnlocked() { return textureMap; }
    int32_t lockCount();

private:
    class StreamThread;

    void uploadThreadLoop();
    // The caller holds the texture-map mutex.
    void updateReplacement(uint64_t hash, const ReplacementTexture& entry);

    const ShaderLibrary* shaderLibrary;
    std::vector<TextureUpload> textureUploadQueue;
    std::vector<ReplacementResolvedPath> pendingChecks;
    std::vector<StreamResult> streamResultQueue;
    std::vector<std::unique_ptr<tessera::RenderBuffer>> uploadResources;
    std::vector<std::unique_ptr<tessera::RenderBuffer>> replacementUploadResources;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadQueueMutex;
    // While a pack load preloads, stream results wait for the load to register them.
    bool holdStreamResults = false;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning = false;
    std::deque<StreamRequest> streamRequestQueue;
    std::mutex streamRequestQueueMutex;
    std::condition_variable streamRequestQueueChanged;
    int32_t streamRequestQueueActiveCount = 0;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
    std::mutex streamPerformanceMutex;
    uint64_t streamLoadTimeTotal = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;
    RenderWorker* directWorker;
    RenderWorker* copyWorker;
    std::unique_ptr<tessera::RenderCommandList> loaderCommandList;
    std::unique_ptr<tessera::RenderCommandFence> loaderCommandFence;
    std::unique_ptr<tessera::RenderCommandSemaphore> uploadSemaphore;
    std::unique_ptr<tessera::RenderPool> uploadResourcePool;
    std::mutex uploadResourcePoolMutex;
    int32_t lockCounter = 0;
    // Workers made by `create`.
    std::unique_ptr<RenderWorker> ownDirectWorker;
    std::unique_ptr<RenderWorker> ownCopyWorker;
};

}  // namespace Lumo
