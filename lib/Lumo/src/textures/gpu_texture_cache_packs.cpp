// Loading, clearing, saving and editing replacement packs: the pack members of GPUTextureCache.
// Problems are reported as single lines on standard error, as the pack tools' users expect them.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kiln/safe_file.hpp"
#include "lumo/common/threads.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/textures/low_mip_cache.hpp"
#include "lumo/textures/texture_hash.hpp"

namespace Lumo {

using namespace tessera;

// Moves replacement packs in and out of the texture map that textureMapMutex guards. Loading first
// clears the old packs, then builds file systems, resolved hashes and preload lists per pack,
// moves them into the map and has the stream threads fetch the preloads before it returns. A
// pack's position in the source list is its index in every per-pack vector. Editing and saving
// require singleDirectory, so they work on index 0 alone. Edits change the in-memory database and
// the resolved hashes together, and reach the disk only through saveReplacementDatabase. Where
// locks nest, textureMapMutex is taken before the queue mutexes.
void GPUTextureCache::clearReplacementDirectories() {
    // The stream threads must be idle before the queues are emptied. A result pushed afterwards
    // would carry a texture of the old pack, and its old directory index, into whatever is loaded
    // next.
    waitForAllStreamThreads(true);
    {
        std::lock_guard lock(streamPerformanceMutex);
        streamLoadTimeTotal = 0;
        streamLoadCount = 0;
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        // Results still in this queue have not been registered in the replacement map, so no slot
        // shows them and they are deleted directly. Registered textures take the other route,
        // through evictedTextures below.
        for (StreamResult& result : streamResultQueue) delete result.texture;
        streamResultQueue.clear();
    }
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    map.streamedPaths.clear();
    map.pendingReplacements.clear();
    // Slots drop their pointers before map.clear runs, so none still refers to a texture being
    // retired. A slot's version rises only if it was showing a replacement, while the global
    // version rises once per clear in either case.
    for (size_t slot = 0; slot < textureMap.replacementTextures.size(); slot++) {
        if (textureMap.replacementTextures[slot] == nullptr) continue;
        textureMap.replacementTextures[slot] = nullptr;
        textureMap.replacementShiftedByHalf[slot] = false;
        textureMap.replacementReferenceCounted[slot] = false;
        textureMap.versions[slot]++;
    }
    textureMap.globalVersion++;
    map.clear(textureMap.evictedTextures);
    // Without this a cleared pack would still claim its hashes and name its files to new checks.
    map.resolvedHashes.clear();
    map.directoryHashVersions.clear();
}

bool GPUTextureCache::loadReplacementDirectory(const ReplacementDirectory& source) {
    return loadReplacementDirectories({source});
}

// Returns false as soon as one source cannot be opened, and by then the previous packs are already
// gone, so a failed load leaves no replacements active. A pack whose database cannot be read does
// not fail the load.
bool GPUTextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& sources) {
    // This has to come before the lock below, because clearReplacementDirectories takes
    // textureMapMutex itself and waits for the stream threads.
    clearReplacementDirectories();
    std::unique_lock mapLock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;

    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    bool singleDirectory = false;
    for (const ReplacementDirectory& source : sources) {
        std::error_code error;
        if (std::filesystem::is_regular_file(source.dirOrZipPath, error)) {
            std::unique_ptr<FileSystem> zip = FileSystemZip::open(source.dirOrZipPath, source.zipBasePath);
            if (zip == nullptr) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
            fileSystems.push_back(std::move(zip));
        } else if (std::filesystem::is_directory(source.dirOrZipPath, error)) {
            if (!std::filesystem::exists(source.dirOrZipPath, error)) {
                std::fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                return false;
            }
            fileSystems.push_back(std::make_unique<FileSystemDirectory>(source.dirOrZipPath));
            // True only when the one source is a plain directory. A zip, or a directory among two
            // or more sources, leaves it false, and the editing and saving methods then refuse to
            // act.
            singleDirectory = sources.size() == 1;
        } else {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
    }

    // Results are gathered in locals sized to the pack count and moved into the map together
    // further down. A pack that contributes nothing still keeps its empty entry, so the indices
    // stay aligned.
    const size_t count = fileSystems.size();
    std::vector<std::unordered_map<uint64_t, ReplacementResolvedPath>> resolvedHashes(count);
    std::vector<uint32_t> directoryHashVersions(count, 0);
    std::vector<std::unordered_set<std::string>> streamedPaths(count);
    std::set<uint32_t> versions;
    std::vector<std::unique_ptr<RenderBuffer>> uploadBuffers;
    uint64_t lowMipBytes = 0;
    ReplacementDatabase singleDatabase;

    loaderCommandList->begin();
    // Runs from the last pack to the first, the order in which findReplacement searches. The
    // decrement inside the condition lets the unsigned index stop after 0: with three packs it
    // visits 2, 1, 0.
    for (size_t i = count; i-- > 0;) {
        const FileSystem& fileSystem = *fileSystems[i];
        std::vector<uint8_t> bytes;
        // The database, or the backup a save cut short left when the database cannot be read.
        const auto readDatabase = [&](const std::string& name, ReplacementDatabase& database) {
            const size_t databaseSize = fileSystem.getSize(name);
            // A size of 0 counts as no database and prints nothing, so a pack without one falls
            // through quietly to the backup attempt.
            if (databaseSize == 0) return false;
            bytes.resize(databaseSize);
            if (!fileSystem.load(name, bytes.data(), databaseSize)) return false;
            try {
                // Both malformed JSON and a value of the wrong type throw here. The assignment
                // happens only after the whole conversion succeeds, so a failure leaves the
                // database argument as it was for the backup attempt.
                database =
                    nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false).get<ReplacementDatabase>();
                return true;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "JSON parsing error: %s\n", error.what());
                return false;
            }
        };
        ReplacementDatabase database;
        bool read = readDatabase(ReplacementDatabaseFilename, database);
        if (!read) {
            read = readDatabase(kiln::backup_file_path(ReplacementDatabaseFilename).string(), database);
            if (read)
                std::fprintf(stderr, "%s could not be read; its backup was read instead.\n",
                             ReplacementDatabaseFilename);
        }
        // A database with a newer hash version than this code knows is skipped: none of its hashes
        // are resolved and its entry in directoryHashVersions stays 0. The pack's file system
        // keeps its place in the list.
        if (read && database.config.hashVersion <= kCurrentTextureHashVersion) {
            database.resolvePaths(&fileSystem, uint32_t(i), resolvedHashes[i], &streamedPaths[i]);
            directoryHashVersions[i] = database.config.hashVersion;
            versions.insert(database.config.hashVersion);
            if (singleDirectory) singleDatabase = std::move(database);
        }
        // The low mip cache is read whether or not the database was usable, and a cache that fails
        // to load is reported without failing the whole load.
        const size_t lowMipSize = fileSystem.getSize(ReplacementLowMipCacheFilename);
        if (lowMipSize != 0) {
            bytes.resize(lowMipSize);
            if (fileSystem.load(ReplacementLowMipCacheFilename, bytes.data(), lowMipSize)) {
                // Each cache gets its own upload buffer. The recorded copies read from these
                // buffers, so they must outlive the fence wait below and are released only after
                // it.
                uploadBuffers.emplace_back();
                if (!loadLowMipCache(copyWorker->device, loaderCommandList.get(), bytes.data(), lowMipSize,
                                     uploadBuffers.back(), map.lowMipCache, lowMipBytes)) {
                    std::fprintf(stderr, "Failed to load low mip cache.\n");
                }
            }
        }
    }
    loaderCommandList->end();
    // With no low mips there is nothing to submit, and the closed command list is left unexecuted.
    if (!map.lowMipCache.empty()) {
        const RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
        map.usedMemory += lowMipBytes;
        map.cachedMemory += lowMipBytes;
    }
    uploadBuffers.clear();

    map.replacementDirectories = sources;
    // The set removes duplicates and sorts, so packs with versions 3, 2 and 3 give the list 2, 3.
    map.hashVersions.assign(versions.begin(), versions.end());
    map.fileSystems = std::move(fileSystems);
    map.resolvedHashes = std::move(resolvedHashes);
    map.directoryHashVersions = std::move(directoryHashVersions);
    map.streamedPaths = std::move(streamedPaths);
    // One empty collection per pack, so addReplacement can index entry 0 after a load. Clearing
    // removes them all, which is why that method checks for an empty vector first.
    map.pendingReplacements.assign(count, {});
    map.singleDirectory = singleDirectory;
    map.database = std::move(singleDatabase);

    bool queued = false;
    {
        // The upload thread leaves the preloads' results to this load (below).
        std::lock_guard lock(uploadQueueMutex);
        holdStreamResults = true;
    }
    {
        std::lock_guard lock(streamRequestQueueMutex);
        for (size_t i = 0; i < count; i++) {
            for (const std::string& path : map.streamedPaths[i]) {
                streamRequestQueue.push_back({uint32_t(i), path, true});
                queued = true;
            }
        }
    }
    if (queued) {
        streamRequestQueueChanged.notify_all();
        waitForAllStreamThreads(false);
        // The preloads are registered here rather than by the upload thread, which needs the
        // texture-map mutex this load holds: they are in the map when the load returns. The
        // upload thread moves each to the shader-read layout before a slot first shows it.
        std::vector<StreamResult> results;
        {
            std::lock_guard lock(uploadQueueMutex);
            // The results are swapped out so that uploadQueueMutex is not held while they are
            // registered. The hold is lifted under the same lock, once the queue is empty, so the
            // upload thread never finds a preload left in it.
            results.swap(streamResultQueue);
            holdStreamResults = false;
        }
        for (StreamResult& result : results) {
            Texture* kept =
                map.addLoadedReplacement(result.texture, result.directoryIndex, result.relativePath, !result.preload);
            // If the map returns a different texture than the one offered, the new one is a
            // duplicate and is retired through evictedTextures. Its memory is not counted. A
            // preload that was kept counts towards both used and cached memory.
            if (kept != result.texture) {
                textureMap.evictedTextures.push_back(result.texture);
            } else if (result.preload) {
                map.usedMemory += result.texture->memorySize;
                map.cachedMemory += result.texture->memorySize;
            }
        }
    }
    {
        std::lock_guard lock(uploadQueueMutex);
        // When no path was queued the block above is skipped, and this is the only place that
        // lifts the hold set earlier. Left set, it would keep the upload thread from taking later
        // stream results.
        holdStreamResults = false;
    }
    // Runs last, still under textureMapMutex, so the check sees the new hashes and the registered
    // preloads.
    checkAllReplacements(true, 0);
    return true;
}

bool GPUTextureCache::saveReplacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.replacementDirectories.empty()) return false;
    const std::filesystem::path current =
        std::filesystem::path(map.replacementDirectories.front().dirOrZipPath) / ReplacementDatabaseFilename;
    std::ostringstream text;
    // The database is serialized into memory first, so a failure here returns before the file on
    // disk is touched.
    if (!map.saveDatabase(text)) return false;
    // The pack's author loses no edits to a save cut short: the previous database stays whole, in
    // place or as the backup the loader falls back to.
    if (!kiln::write_file_safely(current, text.str())) {
        std::fprintf(stderr, "The texture pack's database %s could not be saved.\n", current.string().c_str());
        return false;
    }
    return true;
}

// Editing.

bool GPUTextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    // Both waits happen before textureMapMutex is taken. The upload thread needs that mutex, so
    // waiting for its queue while holding it could block for good.
    while (true) {
        {
            std::lock_guard lock(streamRequestQueueMutex);
            if (streamRequestQueueActiveCount <= 0) break;
        }
        sleepMilliseconds(1);
    }
    {
        std::unique_lock lock(uploadQueueMutex);
        uploadQueueFinished.wait(lock, [&] { return textureUploadQueue.empty(); });
    }
    std::lock_guard mapLock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.fileSystems.empty()) return false;
    // Pack paths use '/'; a path typed with backslashes names the same file.
    std::string path = relativePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    const FileSystem& fileSystem = *map.fileSystems[0];
    const size_t size = fileSystem.getSize(path);
    // A size of 0 is treated as a missing file, so an empty file cannot be added.
    if (size == 0) return false;
    std::vector<uint8_t> bytes(size);
    if (!fileSystem.load(path, bytes.data(), size)) return false;

    // The lookup uses the path with forward slashes, the same form stored below, so a file already
    // loaded for another hash is found and its texture shared.
    Texture* texture = map.getFromRelativePath(0, path);
    const bool loaded = texture != nullptr;
    if (!loaded) {
        std::unique_ptr<RenderBuffer> uploadBuffer;
        loaderCommandList->begin();
        texture = loadTextureFromBytes(copyWorker->device, loaderCommandList.get(), bytes, uploadBuffer);
        loaderCommandList->end();
        // The list was closed before this return, so the next load or edit can begin it again.
        if (texture == nullptr) return false;
        const RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        // The upload buffer is a local of this block, so the copy must have finished before the
        // block ends and frees it.
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
    }

    ReplacementTexture entry;
    // The database entry stores the path without its known extension, while the resolved path
    // below keeps the full name that the file system needs.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.lumo = hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    map.database.addReplacement(entry);

    ReplacementResolvedPath resolved;
    resolved.directoryIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = path;
    // The operation and shift fields hold what the database's rules resolve to, and the database
    // fields beside them keep the values written in the entry itself.
    resolved.operation = map.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    resolved.databaseOperation = ReplacementOperation::Auto;
    resolved.shift = map.database.resolveShift(entry.path, shift);
    resolved.databaseShift = shift;
    map.resolvedHashes[0][hash] = resolved;

    {
        std::lock_guard lock(uploadQueueMutex);
        // A texture already in the map only needs its hash checked again. A new one goes through
        // the stream result queue like a streamed file, with the resolved path filed under the
        // same name so the hash waiting for it can be found.
        if (loaded) {
            pendingChecks.push_back(resolved);
        } else {
            streamResultQueue.push_back({texture, 0, path, false});
            if (!map.pendingReplacements.empty()) map.pendingReplacements[0].emplace(path, resolved);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

void GPUTextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectory) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    // An entry without a hash is taken to mean the database has none for this texture, so the call
    // changes nothing. A new entry comes only from addReplacement.
    if (entry.hashes.lumo.empty()) return;
    entry.operation = operation;
    updateReplacement(hash, entry);
}

void GPUTextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectory) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (entry.hashes.lumo.empty()) return;
    entry.shift = shift;
    updateReplacement(hash, entry);
}

// The caller must hold textureMapMutex and have checked singleDirectory, since this takes no lock
// and writes only to pack 0.
void GPUTextureCache::updateReplacement(uint64_t hash, const ReplacementTexture& entry) {
    ReplacementMap& map = textureMap.replacementMap;
    map.database.addReplacement(entry);
    if (!map.resolvedHashes.empty()) {
        const auto found = map.resolvedHashes[0].find(hash);
        // A hash with no resolved path still has its database entry updated; only the resolved
        // copy is skipped.
        if (found != map.resolvedHashes[0].end()) {
            ReplacementResolvedPath& resolved = found->second;
            resolved.databaseOperation = entry.operation;
            resolved.databaseShift = entry.shift;
            resolved.operation = map.database.resolveOperation(resolved.relativePath, entry.operation);
            resolved.shift = map.database.resolveShift(resolved.relativePath, entry.shift);
        }
    }
    checkAllReplacements(false, hash);
}

void GPUTextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.resolvedHashes.empty()) return;
    map.database.config.defaultOperation = operation;
    // The new default has to be in the config before the resolved hashes are recomputed from it,
    // and the check then applies the outcome to the textures.
    map.database.resolveOperations(map.resolvedHashes[0]);
    checkAllReplacements(false, 0);
}

void GPUTextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.resolvedHashes.empty()) return;
    map.database.config.defaultShift = shift;
    map.database.resolveShifts(map.resolvedHashes[0]);
    checkAllReplacements(false, 0);
}

void GPUTextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory || map.resolvedHashes.empty()) return;
    const auto& resolved = map.resolvedHashes[0];
    auto& textures = map.database.textures;
    textures.erase(std::remove_if(textures.begin(), textures.end(),
                                  [&](const ReplacementTexture& entry) {
                                      // An entry that names a path is always kept. One without a
                                      // path is dropped when its hash is not resolved, or resolves
                                      // to an empty path, meaning no file was matched to it.
                                      if (!entry.path.empty()) return false;
                                      const auto found = resolved.find(entry.hashes.lumoHash());
                                      return found == resolved.end() || found->second.relativePath.empty();
                                  }),
                   textures.end());
    // Erasing moves later entries down, so after one earlier removal the entry at position 5 sits
    // at 4. The hash lookup must be rebuilt before anything searches by hash.
    map.database.buildHashMap();
}

bool GPUTextureCache::singleDirectory() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.singleDirectory;
}

// Returns a copy taken under the lock, so the caller can read it while another thread edits the
// pack.
ReplacementConfiguration GPUTextureCache::replacementConfiguration() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.database.config;
}

std::vector<ReplacementDirectory> GPUTextureCache::replacementDirectories() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.replacementDirectories;
}

std::optional<ReplacementResolvedPath> GPUTextureCache::findReplacement(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const auto& resolvedHashes = textureMap.replacementMap.resolvedHashes;
    // Later packs win: if packs 0 and 2 both resolve a hash, the answer comes from pack 2. With no
    // packs loaded the loop does not run and the result is empty.
    for (size_t i = resolvedHashes.size(); i-- > 0;) {
        const auto found = resolvedHashes[i].find(hash);
        if (found != resolvedHashes[i].end()) return found->second;
    }
    return std::nullopt;
}

}  // namespace Lumo
