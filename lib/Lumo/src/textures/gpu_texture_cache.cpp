/*
 * Turns queued TMEM uploads into GPU textures on one upload thread, and swaps in replacement files
 * that stream workers or that thread itself read from disk. Requests enter textureUploadQueue and
 * pendingChecks; each pass of uploadThreadLoop copies, decodes and waits for the GPU, then files
 * the results in textureMap, where the renderer's calls find them. Files to stream go out through
 * streamRequestQueue and come back through streamResultQueue. Each queue has its own mutex, and
 * textureMapMutex guards the map. Textures taken out of use gather in evictedTextures until
 * decrementLock brings the lock count to 0.
 */
#include "lumo/textures/gpu_texture_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "lumo/common/threads.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/textures/dds.hpp"
#include "lumo/textures/texture_hash.hpp"

namespace Lumo {

using namespace tessera;

namespace {

// Size of each reusable upload buffer, and the least number of bytes checkReplacements needs to
// hash a tile again for older versions.
constexpr uint32_t kTMEMSize = 4096;

// Names of the textures the upload thread makes, numbered across every cache of the process.
std::atomic<uint64_t> tmemTextureCounter = 0;
std::atomic<uint64_t> rgba32TextureCounter = 0;

// Pushed as raw bytes to the decode shader, so the order and types must match its own declaration.
// address and stride are in bytes, while the load tile counts in units of 8.
struct TextureDecodeConstants {
    uint32_t width;
    uint32_t height;
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};

}  // namespace

// One stream worker: its own copy queue, so workers never share a command list or upload buffer.
class GPUTextureCache::StreamThread {
public:
    // The thread starts in the body, once every member has been built, and the flag is raised
    // first; otherwise the loop could find it false and end at once.
    explicit StreamThread(GPUTextureCache* cache)
        : worker(cache->directWorker->device, "Lumo Stream Worker", RenderCommandListType::COPY), textureCache(cache) {
        threadRunning = true;
        thread = std::thread(&StreamThread::loop, this);
    }

    // The flag changes under the queue's mutex, so a worker that has just tested its wait
    // condition cannot fall asleep and miss the notification. All workers share the condition
    // variable, hence notify_all; the others test their own flag and sleep again.
    ~StreamThread() {
        {
            std::lock_guard lock(textureCache->streamRequestQueueMutex);
            threadRunning = false;
        }
        textureCache->streamRequestQueueChanged.notify_all();
        thread.join();
        uploadResource.reset();
    }

    // Takes one request at a time, reads its file, copies it to the GPU on this worker's own queue
    // and hands the finished texture to the upload thread. A request that fails at any step is
    // dropped without a result.
    void loop() {
        Thread::setCurrentThreadName("Lumo Stream");
        setThreadPriority(2);
        // Kept outside the loop so that its capacity is reused from file to file.
        std::vector<uint8_t> bytes;
        GPUTextureCache& cache = *textureCache;
        while (threadRunning) {
            StreamRequest request;
            {
                std::unique_lock lock(cache.streamRequestQueueMutex);
                // A worker counts as idle only while it waits here. The count goes up again under
                // the same lock that takes the request, so waitForAllStreamThreads cannot see an
                // empty queue and no busy worker while a request is in hand.
                cache.streamRequestQueueActiveCount--;
                cache.streamRequestQueueChanged.wait(
                    lock, [&] { return !threadRunning || !cache.streamRequestQueue.empty(); });
                cache.streamRequestQueueActiveCount++;
                if (!cache.streamRequestQueue.empty()) {
                    // Taken from the back, so the newest request is served first.
                    request = std::move(cache.streamRequestQueue.back());
                    cache.streamRequestQueue.pop_back();
                }
            }
            // The request stays empty when the worker was woken to stop; the loop condition then
            // ends the thread.
            if (request.relativePath.empty()) continue;

            const auto started = std::chrono::steady_clock::now();
            // Read without the texture-map mutex, which a pack load holds while it waits for the
            // workers: the file systems change only while no worker is busy and the queue is empty,
            // and the queue's mutex orders those changes before any request for them.
            std::shared_ptr<const FileSystem> fileSystem;
            const auto& fileSystems = cache.textureMap.replacementMap.fileSystems;
            // An index past the end leaves the pointer null, and the request is dropped below.
            if (request.directoryIndex < fileSystems.size()) fileSystem = fileSystems[request.directoryIndex];
            bool read = false;
            if (fileSystem != nullptr) {
                const size_t size = fileSystem->getSize(request.relativePath);
                if (size > 0) {
                    bytes.resize(size);
                    read = fileSystem->load(request.relativePath, bytes.data(), size);
                }
            }
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            {
                // Failed reads are timed and counted too. Both numbers change under one lock, so
                // the average never pairs a new total with an old count.
                std::lock_guard lock(cache.streamPerformanceMutex);
                cache.streamLoadTimeTotal += uint64_t(elapsed.count());
                cache.streamLoadCount++;
            }
            if (!read) continue;

            worker.commandList->begin();
            Texture* texture =
                GPUTextureCache::loadTextureFromBytes(worker.device, worker.commandList.get(), bytes, uploadResource);
            // The list is closed even when no texture came out, so that the next begin() finds it
            // ended.
            worker.commandList->end();
            if (texture == nullptr) continue;
            worker.execute();
            // Waiting here means the texture is complete before another thread sees it, and
            // uploadResource is free for the next file.
            worker.wait();
            {
                std::lock_guard lock(cache.uploadQueueMutex);
                // Ownership of the texture passes to the queue. The upload thread files it in the
                // map, or the cache's destructor deletes it.
                cache.streamResultQueue.push_back(
                    {texture, request.directoryIndex, std::move(request.relativePath), request.preload});
            }
            cache.uploadQueueChanged.notify_all();
        }
    }

    RenderWorker worker;
    // Not owned. The cache joins this worker in its destructor, before the queues and mutexes used
    // here go away.
    GPUTextureCache* textureCache;
    std::thread thread;
    // Atomic because the loop condition reads it without the mutex.
    std::atomic<bool> threadRunning = false;
    // Passed to loadTextureFromBytes and held here, so that the staging memory lasts until the GPU
    // has finished the copy.
    std::unique_ptr<RenderBuffer> uploadResource;
};

GPUTextureCache::GPUTextureCache(RenderWorker* directWorker_, RenderWorker* copyWorker_, uint32_t threadCount,
                                 const ShaderLibrary* shaderLibrary_)
    : shaderLibrary(shaderLibrary_), directWorker(directWorker_), copyWorker(copyWorker_) {
    loaderCommandList = copyWorker->commandQueue->createCommandList();
    loaderCommandFence = copyWorker->device->createCommandFence();
    // Orders the two submissions of each upload pass: the copy queue signals it and the direct
    // queue waits for it before decoding.
    uploadSemaphore = directWorker->device->createCommandSemaphore();
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    uploadResourcePool = directWorker->device->createPool(poolDesc);
    // Set before the thread starts, so a cache destroyed at once still stops it.
    uploadThreadRunning = true;
    uploadThread = std::make_unique<std::thread>(&GPUTextureCache::uploadThreadLoop, this);
    {
        std::lock_guard lock(streamRequestQueueMutex);
        // Every worker starts out counted as busy and subtracts itself on reaching its first wait.
        // The count must therefore be set before any worker exists, or it would drop below zero.
        streamRequestQueueActiveCount = int32_t(threadCount);
    }
    for (uint32_t i = 0; i < threadCount; i++) streamThreads.push_back(std::make_unique<StreamThread>(this));
}

GPUTextureCache::~GPUTextureCache() {
    // This has to come before the workers are destroyed. A worker that stops leaves the count
    // raised, so a wait after that would never return.
    waitForAllStreamThreads(true);
    // The workers go before the upload thread because they add to its result queue; once they are
    // joined, nothing new can arrive there.
    streamThreads.clear();
    if (uploadThread != nullptr) {
        {
            std::lock_guard lock(uploadQueueMutex);
            uploadThreadRunning = false;
        }
        uploadQueueChanged.notify_all();
        uploadThread->join();
        uploadThread.reset();
    }
    // Results the upload thread never took are still owned by the queue.
    for (StreamResult& result : streamResultQueue) delete result.texture;
    streamResultQueue.clear();
    decodeDescriptorSets.clear();
    // These buffers were made from uploadResourcePool, so they are released before the pool. Both
    // threads that used them have been joined by now.
    uploadResources.clear();
    replacementUploadResources.clear();
    uploadResourcePool.reset();
    uploadSemaphore.reset();
    loaderCommandFence.reset();
    loaderCommandList.reset();
}

// Builds a cache that owns its workers. The constructor takes plain pointers, and moving the
// unique_ptrs in afterwards does not change the addresses that the running threads already use.
std::unique_ptr<GPUTextureCache> GPUTextureCache::create(RenderDevice* device, const ShaderLibrary* shaderLibrary) {
    auto direct = std::make_unique<RenderWorker>(device, "Texture Direct", RenderCommandListType::DIRECT);
    auto copy = std::make_unique<RenderWorker>(device, "Texture Copy", RenderCommandListType::COPY);
    auto cache = std::make_unique<GPUTextureCache>(
        direct.get(), copy.get(), streamThreadCount(std::thread::hardware_concurrency()), shaderLibrary);
    cache->ownDirectWorker = std::move(direct);
    cache->ownCopyWorker = std::move(copy);
    cache->setReplacementMemoryLimit(replacementMemoryBudget(device->getDescription().dedicatedVideoMemory));
    return cache;
}

// A quarter of the hardware threads, but at least one: 8 gives 2, 16 gives 4, and 1 to 7 give 1.
// hardware_concurrency may return 0, which is treated as 1.
uint32_t GPUTextureCache::streamThreadCount(uint32_t hardwareThreads) {
    hardwareThreads = std::max(hardwareThreads, 1u);
    return hardwareThreads > 3 ? hardwareThreads / 4 : 1;
}

// Two thirds of the device memory, divided before multiplying so that a large size cannot
// overflow. The second term restores the remainder: for 8 it is 8 / 3 * 2 + 2 * 2 / 3 = 4 + 1 = 5.
// The floor is 512 MiB, which also covers a device that reports 0.
uint64_t GPUTextureCache::replacementMemoryBudget(uint64_t deviceMemory) {
    return std::max<uint64_t>(deviceMemory / 3 * 2 + (deviceMemory % 3) * 2 / 3, uint64_t{512} << 20);
}

// The renderer's interface.

void GPUTextureCache::copyState(State& state) {
    // Takes the whole snapshot under one lock, so all the arrays describe the same moment. The
    // pointers are borrowed: they do not keep a texture alive, which is what the lock count is
    // for.
    std::lock_guard lock(textureMapMutex);
    const size_t slots = textureMap.textures.size();
    // textureIndices receives the version of each slot, not its number.
    state.textureIndices.assign(textureMap.versions.begin(), textureMap.versions.end());
    state.firstTextures.assign(slots, nullptr);
    state.secondTextures.assign(slots, nullptr);
    state.replacements.assign(slots, nullptr);
    for (size_t slot = 0; slot < slots; slot++) {
        // An empty slot keeps the null pointers assigned above. The second texture is the raw TMEM
        // one, which a decoded texture has in addition to its first.
        if (const Texture* texture = textureMap.textures[slot]) {
            state.firstTextures[slot] = texture->texture.get();
            state.secondTextures[slot] = texture->tmem.get();
        }
        if (const Texture* replacement = textureMap.replacementTextures[slot])
            state.replacements[slot] = replacement->texture.get();
    }
    state.freeSlots.assign(textureMap.freeSpaces.begin(), textureMap.freeSpaces.end());
    state.slotCount = uint32_t(slots);
    state.generation = textureMap.globalVersion;
    state.useReplacements = textureMap.replacementMapEnabled;
}

bool GPUTextureCache::useTexture(uint64_t hash, uint64_t frame, Use& use) {
    TextureLookup lookup;
    bool found;
    {
        std::lock_guard lock(textureMapMutex);
        // The lookup is copied into a local under the lock, so the rest of the function can run
        // without it.
        found = textureMap.get(hash, frame, lookup);
    }
    use = Use();
    use.slot = lookup.slot;
    // slot and index get the same number.
    use.index = lookup.slot;
    use.scale[0] = lookup.scale[0];
    use.scale[1] = lookup.scale[1];
    std::copy_n(lookup.dimensions, 3, use.dimensions);
    use.hasMipmaps = lookup.hasMipmaps;
    use.isReplacement = lookup.textureReplaced;
    use.replacementFlag = lookup.shiftedByHalf;
    return found;
}

bool GPUTextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex) {
    TextureLookup lookup;
    std::lock_guard lock(textureMapMutex);
    const bool found = textureMap.get(hash, submissionFrame, lookup);
    textureIndex = lookup.slot;
    return found;
}

// Prefers the decoded texture and falls back to the TMEM one, which is all that an undecoded
// upload has. Returns null for an empty slot or an index past the end.
RenderTexture* GPUTextureCache::getTexture(uint32_t index) {
    std::lock_guard lock(textureMapMutex);
    if (index >= textureMap.textures.size() || textureMap.textures[index] == nullptr) return nullptr;
    const Texture* texture = textureMap.textures[index];
    return texture->texture != nullptr ? texture->texture.get() : texture->tmem.get();
}

// The record is returned as a bare pointer and read after the mutex is released, so the caller
// needs another guard against its deletion, such as the lock count.
Texture* GPUTextureCache::getTextureRecord(uint32_t textureIndex) {
    std::lock_guard lock(textureMapMutex);
    return textureIndex < textureMap.textures.size() ? textureMap.textures[textureIndex] : nullptr;
}

void GPUTextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes,
                                         int32_t bytesCount, uint32_t width, uint32_t height, uint32_t tlut,
                                         const LoadTile& loadTile, bool decodeTMEM) {
    // The bytes are copied, so the caller may reuse its buffer on return. The texture itself
    // appears in the map only after the upload thread's next pass over the queue.
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    // TMEM is 4096 bytes; the upload buffers hold no more.
    if (bytes != nullptr && bytesCount > 0) upload.bytesTMEM.assign(bytes, bytes + std::min<int32_t>(bytesCount, 4096));
    upload.decodeTMEM = decodeTMEM;
    {
        std::lock_guard lock(uploadQueueMutex);
        textureUploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

// Works because the upload thread leaves entries in the queue while it handles them and erases
// them once the textures are in the map. An empty queue thus means finished, not merely picked up.
void GPUTextureCache::waitForGPUUploads() {
    std::unique_lock lock(uploadQueueMutex);
    uploadQueueFinished.wait(lock, [&] { return textureUploadQueue.empty(); });
}

bool GPUTextureCache::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.evict(submissionFrame, evictedHashes);
}

// While the count is above 0, evicted textures stay allocated, so pointers handed out earlier
// remain usable. Each call needs a matching decrementLock.
void GPUTextureCache::incrementLock() {
    std::lock_guard lock(textureMapMutex);
    lockCounter++;
}

void GPUTextureCache::decrementLock() {
    std::lock_guard lock(textureMapMutex);
    lockCounter--;
    if (lockCounter == 0) {
        // This is where evicted textures are deleted. They stay in the list until the count next
        // falls to 0.
        for (Texture* texture : textureMap.evictedTextures) delete texture;
        textureMap.evictedTextures.clear();
    }
}

int32_t GPUTextureCache::lockCount() {
    std::lock_guard lock(textureMapMutex);
    return lockCounter;
}

void GPUTextureCache::setReplacementMapEnabled(bool enabled) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMapEnabled = enabled;
}

bool GPUTextureCache::toggleReplacementMapEnabled() {
    // Flipping and reading under one lock ensures the returned value is the one this call set.
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMapEnabled = !textureMap.replacementMapEnabled;
    return textureMap.replacementMapEnabled;
}

bool GPUTextureCache::replacementMapEnabled() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMapEnabled;
}

// Replacements.

void GPUTextureCache::checkReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                        const LoadTile& tile, const std::vector<uint8_t>& tmem, bool decodeTMEM,
                                        std::vector<ReplacementResolvedPath>& checks, uint64_t onlyHash) {
    // Adds at most one match to checks. The upload thread calls this with textureMapMutex held,
    // because it reads the replacement map without locking.
    const ReplacementMap& map = textureMap.replacementMap;
    if (map.resolvedHashes.empty()) return;
    // One hash for each version in use, worked out once and then shared by all directories of that
    // version.
    std::map<uint32_t, uint64_t> hashes;
    for (uint32_t version : map.hashVersions) {
        // Older versions hash the tile again; a texture named otherwise keeps its one hash.
        if (decodeTMEM && version <= 4 && tmem.size() >= kTMEMSize)
            hashes[version] = hashTMEM(tmem.data(), tile, uint16_t(width), uint16_t(height), tlut, version);
        else
            hashes[version] = hash;
    }
    // Directories are searched from last to first, so a later one overrides an earlier one. The
    // test i-- > 0 lets an unsigned index reach 0 without wrapping.
    for (size_t i = map.resolvedHashes.size(); i-- > 0;) {
        // A directory with no recorded version counts as version 0, and is skipped unless 0 is
        // among the versions hashed above.
        const uint32_t version = i < map.directoryHashVersions.size() ? map.directoryHashVersions[i] : 0;
        const auto versionHash = hashes.find(version);
        if (versionHash == hashes.end()) continue;
        const uint64_t h = versionHash->second;
        // An onlyHash of 0 lets everything through. Otherwise it is compared with the hash of the
        // directory's version, not with the texture's own hash.
        if (onlyHash != 0 && h != onlyHash) continue;
        const auto found = map.resolvedHashes[i].find(h);
        if (found != map.resolvedHashes[i].end()) {
            ReplacementResolvedPath check = found->second;
            // The slot is found by the texture's own hash, whatever version named the file.
            check.hash = hash;
            checks.push_back(std::move(check));
            return;
        }
    }
}

// Checks again every texture already in a slot, using the TMEM bytes and tile stored with it. The
// matches go to pendingChecks, and the upload thread applies them on its next pass. With
// clearChecks, matches that have not been picked up yet are dropped first.
void GPUTextureCache::checkAllReplacements(bool clearChecks, uint64_t onlyHash) {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (clearChecks) pendingChecks.clear();
        for (size_t slot = 0; slot < textureMap.textures.size(); slot++) {
            const Texture* texture = textureMap.textures[slot];
            if (texture == nullptr) continue;
            checkReplacements(textureMap.textureHashes[slot], texture->width, texture->height, texture->tlut,
                              texture->loadTile, texture->bytesTMEM, texture->decodeTMEM, pendingChecks, onlyHash);
        }
    }
    uploadQueueChanged.notify_all();
}

bool GPUTextureCache::hasReplacement(uint64_t hash) {
    // The hash is looked up as given, without the rehash for older versions that checkReplacements
    // does.
    std::lock_guard lock(textureMapMutex);
    const auto& resolved = textureMap.replacementMap.resolvedHashes;
    for (size_t i = resolved.size(); i-- > 0;) {
        if (resolved[i].count(hash) != 0) return true;
    }
    return false;
}

void GPUTextureCache::setReplacementMemoryLimit(uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    // Only stores the limit. The upload thread calls evictReplacements at the end of a pass, so
    // nothing is freed here.
    textureMap.replacementMap.maxMemory = bytes;
}

void GPUTextureCache::getReplacementMemoryStats(uint64_t& used, uint64_t& cached, uint64_t& limit) {
    std::lock_guard lock(textureMapMutex);
    used = textureMap.replacementMap.usedMemory;
    cached = textureMap.replacementMap.cachedMemory;
    limit = textureMap.replacementMap.maxMemory;
}

// Stream workers.

void GPUTextureCache::waitForAllStreamThreads(bool clearQueue) {
    // Drops waiting requests when asked, then polls until the queue is empty and no worker is
    // busy. A worker queues its result before it counts itself idle, so on return every finished
    // file is in streamResultQueue, though perhaps not yet in the map.
    if (clearQueue) {
        std::lock_guard lock(streamRequestQueueMutex);
        streamRequestQueue.clear();
    }
    while (true) {
        {
            std::lock_guard lock(streamRequestQueueMutex);
            // Both conditions are read under one lock, because a worker takes a request and marks
            // itself busy in a single locked step.
            if (streamRequestQueueActiveCount <= 0 && streamRequestQueue.empty()) return;
        }
        sleepMilliseconds(1);
    }
}

uint64_t GPUTextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamPerformanceMutex);
    // The average in microseconds. A total above 0 implies a count of at least 1, so the test also
    // prevents a division by zero.
    return streamLoadTimeTotal == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

// The upload thread.

void GPUTextureCache::uploadThreadLoop() {
    Thread::setCurrentThreadName("Lumo Texture");

    // A replacement ready to show, held back until the GPU work of the pass is done. The hash is
    // the texture's own, by which its slot is found.
    struct NewReplacement {
        uint64_t hash;
        Texture* texture;
        ReplacementShift shift;
        bool referenceCounted;
    };
    std::vector<TextureUpload> uploads;
    std::vector<ReplacementResolvedPath> checks;
    std::vector<StreamResult> streamResults;
    std::vector<std::pair<uint64_t, Texture*>> newTextures;
    std::vector<NewReplacement> replacements;
    // Three groups for three moments: before the copies on the copy list, before the decode on the
    // direct list, and at the end, when textures become readable by shaders.
    std::vector<RenderTextureBarrier> copyBarriers;
    std::vector<RenderTextureBarrier> decodeBarriers;
    std::vector<RenderTextureBarrier> finalBarriers;
    std::vector<uint8_t> fileBytes;
    RenderDevice* copyDevice = copyWorker->device;
    RenderDevice* directDevice = directWorker->device;

    while (uploadThreadRunning) {
        checks.clear();
        streamResults.clear();
        finalBarriers.clear();
        {
            std::unique_lock lock(uploadQueueMutex);
            // Results held back by holdStreamResults do not wake the thread; otherwise it would
            // spin for as long as they are held.
            uploadQueueChanged.wait(lock, [&] {
                return !uploadThreadRunning || !textureUploadQueue.empty() || !pendingChecks.empty() ||
                       (!holdStreamResults && !streamResultQueue.empty());
            });
            // Copied rather than moved: the entries stay queued until the pass ends, and
            // waitForGPUUploads depends on that.
            uploads = textureUploadQueue;
            std::move(pendingChecks.begin(), pendingChecks.end(), std::back_inserter(checks));
            pendingChecks.clear();
            if (!holdStreamResults) {
                std::move(streamResultQueue.begin(), streamResultQueue.end(), std::back_inserter(streamResults));
                streamResultQueue.clear();
            }
        }

        // Files the stream workers delivered: registered, and the checks waiting for them woken.
        if (!streamResults.empty()) {
            std::lock_guard lock(textureMapMutex);
            ReplacementMap& map = textureMap.replacementMap;
            for (StreamResult& result : streamResults) {
                // Returns the texture the map now holds for this path, which is an earlier one if
                // the file was already loaded.
                Texture* kept = map.addLoadedReplacement(result.texture, result.directoryIndex, result.relativePath,
                                                         !result.preload);
                if (kept != result.texture) {
                    // A file that was loaded meanwhile keeps its first texture.
                    textureMap.evictedTextures.push_back(result.texture);
                    result.texture = nullptr;
                    continue;
                }
                // A preload is added as not evictable, and its size is counted here as both used
                // and cached.
                if (result.preload) {
                    map.usedMemory += result.texture->memorySize;
                    map.cachedMemory += result.texture->memorySize;
                }
            }
            // A second loop, so that every delivered file is registered before any waiting check
            // is released.
            for (StreamResult& result : streamResults) {
                if (result.texture == nullptr) continue;
                if (map.takeTransition(result.directoryIndex, result.relativePath))
                    finalBarriers.push_back({result.texture->texture.get(), RenderTextureLayout::SHADER_READ});
                if (result.directoryIndex >= map.pendingReplacements.size()) continue;
                auto& pending = map.pendingReplacements[result.directoryIndex];
                // Several textures may wait for the same file. Their checks are copied out before
                // erase() makes the iterators invalid, and are then resolved later in this same
                // pass.
                const auto [first, last] = pending.equal_range(result.relativePath);
                for (auto it = first; it != last; ++it) checks.push_back(it->second);
                pending.erase(first, last);
            }
        }

        // A delivered file that no texture waits for can still need its layout change, so a pass
        // with only final barriers goes on.
        if (uploads.empty() && checks.empty() && finalBarriers.empty()) continue;

        // Fixed for the whole pass. Uploads queued from now on go behind these entries and are
        // left for the next pass.
        const size_t count = uploads.size();
        {
            std::lock_guard lock(uploadResourcePoolMutex);
            // Buffers and descriptor sets grow to the largest batch seen and are then reused. This
            // works because each pass waits for the GPU before the next one begins.
            while (uploadResources.size() < count) {
                RenderBufferDesc desc;
                desc.size = kTMEMSize;
                desc.heapType = RenderHeapType::UPLOAD;
                uploadResources.push_back(uploadResourcePool->createBuffer(desc));
            }
        }
        while (decodeDescriptorSets.size() < count)
            decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directDevice));

        RenderCommandList* copyList = copyWorker->commandList.get();
        copyList->begin();
        newTextures.clear();
        copyBarriers.clear();
        decodeBarriers.clear();
        replacements.clear();
        for (size_t i = 0; i < count; i++) {
            TextureUpload& upload = uploads[i];
            // Owned by newTextures for now; at the end of the pass it goes to the map or to
            // evictedTextures.
            auto* texture = new Texture();
            texture->creationFrame = upload.creationFrame;
            texture->width = upload.width;
            texture->height = upload.height;
            texture->format = RenderFormat::R8_UINT;
            newTextures.emplace_back(upload.hash, texture);
            // One texel per byte, so a full upload is 4096 texels wide. An empty one still gets a
            // width of 1, as a texture cannot have width 0. The 2D description is turned into a 1D
            // one just below.
            RenderTextureDesc desc = RenderTextureDesc::Texture2D(
                std::max<uint32_t>(uint32_t(upload.bytesTMEM.size()), 1), 1, RenderFormat::R8_UINT);
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            texture->tmem = copyDevice->createTexture(desc);
            texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));
            // The bytes stay with the texture so that checkAllReplacements can hash the tile again
            // later.
            texture->bytesTMEM = upload.bytesTMEM;
            texture->tlut = upload.tlut;
            texture->loadTile = upload.loadTile;
            texture->decodeTMEM = upload.decodeTMEM;
            if (!upload.bytesTMEM.empty()) {
                if (void* mapped = uploadResources[i]->map()) {
                    std::memcpy(mapped, upload.bytesTMEM.data(), upload.bytesTMEM.size());
                    uploadResources[i]->unmap();
                }
            }
            copyBarriers.push_back({texture->tmem.get(), RenderTextureLayout::COPY_DEST});
        }
        // Empty when the pass consists of replacement checks alone.
        if (!copyBarriers.empty())
            copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(),
                               uint32_t(copyBarriers.size()));

        // A second loop, so that one barrier call covers all the TMEM textures before the first
        // copy is recorded.
        for (size_t i = 0; i < count; i++) {
            const TextureUpload& upload = uploads[i];
            Texture* texture = newTextures[i].second;
            const uint32_t bytes = uint32_t(upload.bytesTMEM.size());
            if (bytes != 0) {
                copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->tmem.get()),
                                            RenderTextureCopyLocation::PlacedFootprint(
                                                uploadResources[i].get(), RenderFormat::R8_UINT, bytes, 1, 1, bytes));
            }
            decodeBarriers.push_back({texture->tmem.get(), RenderTextureLayout::SHADER_READ});
            // A texture no device can make (empty, or larger than any side the back ends allow) keeps
            // only its TMEM texture.
            if (upload.decodeTMEM && upload.width > 0 && upload.height > 0 && upload.width <= kMaxTextureExtent &&
                upload.height <= kMaxTextureExtent) {
                texture->format = RenderFormat::R8G8B8A8_UNORM;
                texture->texture = directDevice->createTexture(
                    RenderTextureDesc::Texture2D(upload.width, upload.height, RenderFormat::R8G8B8A8_UNORM,
                                                 RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
                texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(rgba32TextureCounter++));
                // Each upload needs its own set, because all the dispatches are recorded into one
                // list and run after this loop.
                TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
                set.get()->setTexture(set.TMEM, texture->tmem.get(), RenderTextureLayout::SHADER_READ);
                set.get()->setTexture(set.RGBA32, texture->texture.get(), RenderTextureLayout::GENERAL);
                decodeBarriers.push_back({texture->texture.get(), RenderTextureLayout::GENERAL});
            }
            std::lock_guard lock(textureMapMutex);
            // A match joins the checks handled just below, so a new texture and its replacement
            // can be filed in the same pass.
            checkReplacements(upload.hash, upload.width, upload.height, upload.tlut, upload.loadTile, upload.bytesTMEM,
                              upload.decodeTMEM, checks, 0);
        }

        // Finds a texture for each check: one already loaded, a low mip to show until the stream
        // arrives, or a file read here. A check that yields none is skipped and leaves its slot as
        // it is.
        for (const ReplacementResolvedPath& check : checks) {
            Texture* replacement = nullptr;
            bool lowMip = false;
            std::shared_ptr<const FileSystem> fileSystem;
            {
                std::lock_guard lock(textureMapMutex);
                ReplacementMap& map = textureMap.replacementMap;
                replacement = map.getFromRelativePath(check.directoryIndex, check.relativePath);
                // Preloads registered by the pack load have not been moved to the shader-read layout.
                if (replacement != nullptr && map.takeTransition(check.directoryIndex, check.relativePath))
                    finalBarriers.push_back({replacement->texture.get(), RenderTextureLayout::SHADER_READ});
                if (replacement == nullptr && check.operation == ReplacementOperation::Stream) {
                    const auto found = map.lowMipCache.find(check.relativePath);
                    if (found != map.lowMipCache.end()) {
                        if (!found->second.transitioned) {
                            finalBarriers.push_back(
                                {found->second.texture->texture.get(), RenderTextureLayout::SHADER_READ});
                            found->second.transitioned = true;
                        }
                        // Shown for now. The check also stays in pendingReplacements, so the full
                        // texture takes over once it has loaded.
                        replacement = found->second.texture;
                        lowMip = true;
                    }
                    bool request = false;
                    // insert() reports true only for the first request of a path, so a file wanted
                    // by many textures is read from disk once.
                    if (check.directoryIndex < map.streamedPaths.size())
                        request = map.streamedPaths[check.directoryIndex].insert(check.relativePath).second;
                    if (check.directoryIndex < map.pendingReplacements.size())
                        map.pendingReplacements[check.directoryIndex].emplace(check.relativePath, check);
                    if (request) {
                        {
                            // Taken while textureMapMutex is held. Stream workers hold the queue's
                            // mutex without asking for the map's, and code that nested the two the
                            // other way round could deadlock.
                            std::lock_guard requestLock(streamRequestQueueMutex);
                            streamRequestQueue.push_back({check.directoryIndex, check.relativePath, false});
                        }
                        streamRequestQueueChanged.notify_all();
                    }
                    if (!lowMip) continue;
                } else if (replacement == nullptr && check.directoryIndex < map.fileSystems.size()) {
                    // Sharing ownership keeps the file system alive while the file is read without
                    // the lock.
                    fileSystem = map.fileSystems[check.directoryIndex];
                }
            }
            if (replacement == nullptr) {
                // Stall, Preload not arrived yet, or Auto: read the file here.
                if (fileSystem == nullptr) continue;
                const size_t size = fileSystem->getSize(check.relativePath);
                if (size == 0) continue;
                fileBytes.resize(size);
                if (!fileSystem->load(check.relativePath, fileBytes.data(), size)) continue;
                // Every file read here gets its own staging buffer, as all the copies go into one
                // list and run together. They are released after the wait near the end of the
                // pass.
                replacementUploadResources.emplace_back();
                Texture* loaded =
                    loadTextureFromBytes(copyDevice, copyList, fileBytes, replacementUploadResources.back());
                if (loaded == nullptr) continue;
                // A Preload texture that a slot shows without a reference must not be evicted.
                const bool evictable = check.operation != ReplacementOperation::Preload;
                std::lock_guard lock(textureMapMutex);
                ReplacementMap& map = textureMap.replacementMap;
                replacement = map.addLoadedReplacement(loaded, check.directoryIndex, check.relativePath, evictable);
                if (replacement != loaded) {
                    textureMap.evictedTextures.push_back(loaded);
                } else {
                    if (!evictable) {
                        map.usedMemory += loaded->memorySize;
                        map.cachedMemory += loaded->memorySize;
                    }
                    // The return value is not needed, because the barrier is added right below.
                    // The call takes the entry, so that a later check does not add a second one.
                    map.takeTransition(check.directoryIndex, check.relativePath);
                    finalBarriers.push_back({loaded->texture.get(), RenderTextureLayout::SHADER_READ});
                }
            }
            // Low mips and preloads are shown without being reference counted.
            replacements.push_back(
                {check.hash, replacement, check.shift, !lowMip && check.operation != ReplacementOperation::Preload});
        }

        copyList->end();
        {
            const RenderCommandList* lists[] = {copyList};
            RenderCommandSemaphore* signal[] = {uploadSemaphore.get()};
            // The copy work has no fence of its own. The direct submission waits for the
            // semaphore, so waiting for that one covers both.
            copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, signal, 1, nullptr);
        }

        RenderCommandList* directList = directWorker->commandList.get();
        directList->begin();
        if (!decodeBarriers.empty())
            directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                                 decodeBarriers.data(), uint32_t(decodeBarriers.size()));
        for (size_t i = 0; i < count; i++) {
            const TextureUpload& upload = uploads[i];
            Texture* texture = newTextures[i].second;
            // An upload without a decoded texture has only its TMEM data and needs no dispatch.
            if (texture->texture == nullptr) continue;
            // The tile's tmem and line are multiplied by 8 to give bytes: a tmem of 256 becomes
            // address 2048, and a line of 8 becomes a stride of 64.
            const TextureDecodeConstants constants = {upload.width,
                                                      upload.height,
                                                      upload.loadTile.fmt,
                                                      upload.loadTile.siz,
                                                      uint32_t(upload.loadTile.tmem) * 8u,
                                                      uint32_t(upload.loadTile.line) * 8u,
                                                      upload.tlut,
                                                      upload.loadTile.palette};
            directList->setPipeline(shaderLibrary->textureDecode.pipeline.get());
            directList->setComputePipelineLayout(shaderLibrary->textureDecode.pipelineLayout.get());
            directList->setComputePushConstants(0, &constants);
            directList->setComputeDescriptorSet(decodeDescriptorSets[i]->get(), 0);
            // One group per 8 by 8 texels, rounded up so that the edges are covered: a width of 33
            // gives (33 + 7) / 8 = 5 groups.
            directList->dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
            finalBarriers.push_back({texture->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        // Runs after the dispatches, because the decoded textures must leave the layout the shader
        // writes in. It also covers replacements loaded or first used in this pass.
        if (!finalBarriers.empty())
            directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                                 finalBarriers.data(), uint32_t(finalBarriers.size()));
        directList->end();
        {
            const RenderCommandList* lists[] = {directList};
            RenderCommandSemaphore* wait[] = {uploadSemaphore.get()};
            directWorker->commandQueue->executeCommandLists(lists, 1, wait, 1, nullptr, 0,
                                                            directWorker->commandFence.get());
        }
        // From here on, the lists, staging buffers and descriptor sets are free for reuse, and the
        // new textures are complete.
        directWorker->wait();
        replacementUploadResources.clear();

        {
            // The map changes only after the GPU has finished, so a lookup cannot return a texture
            // that is still being filled.
            std::lock_guard lock(textureMapMutex);
            for (const auto& [hash, texture] : newTextures) {
                // A hash filed already (queued twice) keeps its slot; the duplicate waits for deletion.
                if (textureMap.hashMap.count(hash) != 0) {
                    textureMap.evictedTextures.push_back(texture);
                    continue;
                }
                textureMap.add(hash, texture->creationFrame, texture);
            }
            // Follows the additions above because replace() goes by hash, and a texture from this
            // very pass needs its slot first.
            for (const NewReplacement& replacement : replacements)
                textureMap.replace(replacement.hash, replacement.texture, replacement.shift == ReplacementShift::Half,
                                   replacement.referenceCounted);
            // Comes last, once this pass's replacements are in place. What it removes joins
            // evictedTextures and is not deleted here.
            textureMap.replacementMap.evictReplacements(textureMap.evictedTextures);
        }
        {
            std::lock_guard lock(uploadQueueMutex);
            // New uploads are added at the back, so the first entries are exactly those copied at
            // the start of the pass.
            textureUploadQueue.erase(textureUploadQueue.begin(), textureUploadQueue.begin() + ptrdiff_t(count));
        }
        uploads.clear();
        // Sent after the entries are erased and the lock released, so a woken waitForGPUUploads
        // sees the shortened queue.
        uploadQueueFinished.notify_all();
    }
}

}  // namespace Lumo
