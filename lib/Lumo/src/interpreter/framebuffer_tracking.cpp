/*
 * Links the display list's TMEM loads and colour images to the framebuffer records, so that draws
 * can sample pixels the GPU drew. A load that overlaps a framebuffer leaves TMEM regions carrying
 * a tile copy id, while the operation that makes the copy waits in pendingOperations. Closing a
 * pair moves the waiting work into that pair's start operations and then records what the pair
 * drew. Later draws look the copies up in TMEM and may ask for a converted one.
 */
#include "lumo/interpreter/framebuffer_tracking.hpp"

#include <algorithm>

namespace Lumo {

namespace {

// Whether the load reads any byte of the image's rows; a framebuffer found only through a stale,
// longer record of the same address does not mark TMEM as holding its pixels.
bool readsRows(const Framebuffer& fb, uint32_t start, uint32_t end) {
    // Worked out from width and height because the record's own end may lie beyond the current
    // rows, and in 64 bits so that it does not wrap. 320 pixels of 16 bits by 11 rows end 7040
    // bytes after the start.
    const uint64_t rowsEnd = uint64_t(fb.addressStart) + uint64_t(fb.widthToBytes(fb.width)) * fb.height;
    return fb.addressStart < end && rowsEnd > start;
}

}  // namespace

void ManagedFramebufferTracker::trackLoad(const LoadTracking& load) {
    // Old regions go first, even when the new load comes from plain memory or GPU copies are off;
    // otherwise a draw would still find the copy of texels that have been overwritten.
    manager_.clearTMEMRegion(load.tmemStart, load.tmemWords, load.mask);
    if (load.type != LoadOperationType::TLUT) {
        trackTileCopy(load);
        return;
    }
    Framebuffer* fb = manager_.findMostRecentOverlapping(load.start, load.end);
    if (fb == nullptr || !config_.copyWithGPU) return;
    // A palette is read as TMEM bytes, never as a tile copy.
    manager_.insertTMEMRegions(fb->addressStart, load.tmemStart, std::min<uint32_t>(load.tmemWords, 512), load.mask,
                               load.split, readsRows(*fb, load.start, load.end), nullptr);
}

void ManagedFramebufferTracker::trackTileCopy(const LoadTracking& load) {
    Framebuffer* fb = manager_.findMostRecentOverlapping(load.start, load.end);
    if (fb == nullptr || !config_.copyWithGPU) return;
    FramebufferTile tile;
    const bool valid =
        FramebufferManager::makeFramebufferTile(*fb, load.start, load.end, load.lineWidth, load.height, tile);
    const bool overlapsRows = readsRows(*fb, load.start, load.end);
    const uint32_t words = std::min<uint32_t>(load.tmemWords, 512);
    // A load that does not map to whole pixels of the image still leaves a region with the
    // framebuffer's address, but no tile copy id.
    if (!valid) {
        manager_.insertTMEMRegions(fb->addressStart, load.tmemStart, words, load.mask, load.split, overlapsRows,
                                   nullptr);
        return;
    }
    manager_.insertTMEMRegions(fb->addressStart, load.tmemStart, words, load.mask, load.split, overlapsRows, &regions_);

    // A copy made before the image was drawn again, or before the copies were handed out anew,
    // holds old pixels.
    if (fb->tileCopyGeneration != manager_.getTileCopyGeneration() || fb->tileCopyTimestamp != fb->lastWriteTimestamp) {
        fb->tileCopyCache.clear();
        fb->tileCopyGeneration = manager_.getTileCopyGeneration();
        fb->tileCopyTimestamp = fb->lastWriteTimestamp;
    }
    // Equal rectangles of an unchanged image share one copy: the second load takes the cached id
    // and queues nothing.
    uint64_t id;
    auto cached = fb->tileCopyCache.find(tile);
    if (cached != fb->tileCopyCache.end()) {
        id = cached->second;
    } else {
        id = manager_.useTileCopy(tile.right - tile.left, tile.bottom - tile.top);
        pendingOperations.push_back(FramebufferOperation::makeCreateTileCopy(id, tile));
        fb->tileCopyCache.emplace(tile, id);
    }
    // One load can leave several regions, and each needs the tile and id for a later lookup.
    for (TMEMRegion* region : regions_) {
        region->tile = tile;
        region->tileId = id;
    }
}

// Tries the same tile construction as trackTileCopy on a scratch tile, without touching TMEM
// regions or queueing a copy. The answer does not depend on copyWithGPU.
bool ManagedFramebufferTracker::canLoadFromFramebuffer(uint32_t start, uint32_t end, uint32_t lineWidth,
                                                       uint32_t height) {
    Framebuffer* fb = manager_.findMostRecentOverlapping(start, end);
    if (fb == nullptr) return false;
    FramebufferTile scratch;
    return FramebufferManager::makeFramebufferTile(*fb, start, end, lineWidth, height, scratch);
}

void ManagedFramebufferTracker::uploadChangedFramebuffers(Workload& workload, uint32_t pairIndex) {
    manager_.storeRAMSnapshots(workload.ramSnapshots, rdram_.base(), rdram_.size(), pairIndex);
    manager_.findChangedFramebuffers(rdram_.base(), rdram_.size(), changed_, true);
    if (changed_.empty() || uploader_ == nullptr) return;
    // The list may still hold addresses from an earlier call whose records are already gone, so
    // the destruction below starts at the entries added from here on.
    const size_t firstDiscarded = discardedAddresses.size();
    uploader_->uploadChanges(workload, changed_, pendingOperations, discardedAddresses);
    // Emptied before the records are destroyed, as it points at them.
    changed_.clear();
    manager_.destroyFramebuffers(std::vector<uint32_t>(
        discardedAddresses.begin() + static_cast<ptrdiff_t>(firstDiscarded), discardedAddresses.end()));
}

// Appends, since the pair may have work already, and clears both lists so that no operation is
// handed out twice.
void ManagedFramebufferTracker::takePendingWork(FramebufferPair& pair) {
    pair.startOperations.insert(pair.startOperations.end(), pendingOperations.begin(), pendingOperations.end());
    pair.discardedFramebuffers.insert(pair.discardedFramebuffers.end(), discardedAddresses.begin(),
                                      discardedAddresses.end());
    pendingOperations.clear();
    discardedAddresses.clear();
}

void ManagedFramebufferTracker::pairClosed(FramebufferPair& pair, FramebufferPair* previous) {
    // Comes before the early return below, so a pair that drew nothing still carries the copies
    // and discards that were waiting.
    takePendingWork(pair);

    const uint32_t colorWidth = pair.colorWidth;
    // An image drawn only into its first row may be a strip narrower than its row length.
    const auto usedWidth = [&](const FixedPointRect& area, uint32_t height) -> uint32_t {
        if (height > 1) return colorWidth;
        return std::min<uint32_t>(static_cast<uint32_t>(std::max(area.right(true), 0)), colorWidth);
    };
    const auto changedFlag = [](const Framebuffer& fb) -> uint8_t {
        return (fb.widthChanged || fb.sizChanged || fb.overlapped) ? 1 : 0;
    };
    const auto recordWrite = [&](Framebuffer& fb, uint32_t width, uint8_t fmt, uint64_t timestamp) {
        // Uses the record's height, which may differ from this pair's rows. A write of 7040 bytes
        // takes an uploadedBytes of 9000 down to 1960, and one of 5000 to 0 rather than below it.
        const uint32_t bytes = fb.widthToBytes(width) * fb.height;
        fb.ramBytes = std::max(fb.ramBytes, bytes);
        fb.uploadedBytes = std::max<int32_t>(fb.uploadedBytes - static_cast<int32_t>(bytes), 0);
        fb.fmt = fmt;
        fb.lastWriteTimestamp = timestamp;
        manager_.markOverlapping(fb, fb.addressStart, fb.addressStart + bytes);
    };

    // A pair that drew nothing leaves the records as they are.
    if (pair.drawColorArea.isEmpty()) return;
    // Rows count from the top of the image, not of the drawn area: a fill that ends in row 10
    // gives 11 wherever it starts.
    const auto height = static_cast<uint32_t>(std::max(pair.drawColorArea.bottom(true), 0));
    const uint32_t colorUsed = usedWidth(pair.drawColorArea, height);
    Framebuffer& color = manager_.get(pair.colorAddress, pair.colorSiz, colorWidth, height);
    // Read before the flags are cleared, so that a change is reported to one pair. The reference
    // stays in use after the depth lookup below, which therefore must not move existing records.
    pair.colorChanged = changedFlag(color);
    color.clearChangeFlags();
    color.addDitherCounts(pair.ditherModeDrawCounts);
    Framebuffer* depth = nullptr;
    uint32_t depthUsed = 0;
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        if (!pair.drawDepthArea.isNull()) {
            const auto rows = static_cast<uint32_t>(std::max(pair.drawDepthArea.bottom(true), 0));
            depthUsed = usedWidth(pair.drawDepthArea, rows);
        }
        depth = &manager_.get(pair.depthAddress, 2, colorWidth, height);
        pair.depthChanged = changedFlag(*depth);
        depth->clearChangeFlags();
        // Fill rectangles into the image this pair then uses as its depth buffer clear depth: that
        // pair is drawn into a depth target, not a colour one.
        if (previous != nullptr && previous->onlyFillRects != 0 && previous->colorAddress == pair.depthAddress &&
            previous->colorSiz == 2)
            previous->flags |= FramebufferPair::kDepthOnly;
    }
    const bool framebufferChanged = pair.colorChanged != 0 || pair.depthChanged != 0;
    pair.framebufferChanged = framebufferChanged ? 1 : 0;
    if (framebufferChanged) pair.syncRequired = 1;

    // Colour and depth share one timestamp, as the pair writes them together. The new value makes
    // tile copies taken earlier stale, because trackTileCopy compares it with the one stored for
    // them. A depth image that is only read keeps its old timestamp.
    const uint64_t timestamp = manager_.nextWriteTimestamp();
    recordWrite(color, colorUsed, pair.colorFmt, timestamp);
    if (depth != nullptr && pair.depthWrite != 0 && depthUsed != 0) recordWrite(*depth, depthUsed, 5, timestamp);
    if (framebufferChanged) manager_.resetTMEMRegionFlags();
}

FramebufferTracker::TileCopy ManagedFramebufferTracker::findTileCopyInTMEM(const TileLookup& lookup) {
    const TileCopyLookup found = manager_.findTileCopyInTMEM(lookup.start, lookup.end, lookup.lineWidth, lookup.siz,
                                                             lookup.fmt, lookup.checkUpperHalf, lookup.palette);
    TileCopy copy;
    // Id 0 means no copy. The sizes below are clamped because a plain cast would turn a width of
    // 65536 into 0.
    copy.found = found.tileId != 0;
    copy.id = found.tileId;
    copy.width = static_cast<uint16_t>(std::min<uint32_t>(found.width, UINT16_MAX));
    copy.height = static_cast<uint16_t>(std::min<uint32_t>(found.height, UINT16_MAX));
    copy.reinterpret = found.reinterpret;
    copy.siz = found.siz;
    copy.fmt = found.fmt;
    copy.fromFramebuffer = found.fromFramebuffer;
    return copy;
}

// The first request with a given key reserves a copy and queues its conversion in the caller's
// list, not in pendingOperations. An equal request gets the same id and queues nothing.
uint64_t ManagedFramebufferTracker::reinterpretTileCopy(const Reinterpretation& request,
                                                        std::vector<FramebufferOperation>& operations) {
    ReinterpretKey key;
    key.srcTileId = request.sourceId;
    key.tlutHash = request.tlutHash;
    key.srcSiz = request.srcSiz;
    key.srcFmt = request.srcFmt;
    key.ulScaleS = request.ulScaleS;
    key.ulScaleT = request.ulScaleT;
    key.texelShift[0] = request.texelShift[0];
    key.texelShift[1] = request.texelShift[1];
    key.texelMask[0] = request.texelMask[0];
    key.texelMask[1] = request.texelMask[1];
    key.dstSiz = request.dstSiz;
    key.dstFmt = request.dstFmt;
    const auto cached = manager_.reinterpretCache.find(key);
    if (cached != manager_.reinterpretCache.end()) return cached->second;
    const uint64_t id = manager_.useTileCopy(request.width, request.height);
    operations.push_back(FramebufferOperation::makeReinterpretTile(
        request.sourceId, request.srcSiz, request.srcFmt, id, request.dstSiz, request.dstFmt, request.ulScaleS,
        request.ulScaleT, request.texelShift, request.texelMask, request.tlutHash, request.tlutType));
    manager_.reinterpretCache.emplace(key, id);
    return id;
}

// Call once the frame's pairs have taken their work. Ids begin again afterwards, which is why
// trackTileCopy compares the generation before it uses a cached id.
void ManagedFramebufferTracker::frameSubmitted() {
    // Tile copies are handed out anew and conversions requested anew; heights may shrink again.
    manager_.resetChanges();
    manager_.resetTracking();
}

// Returns true when the list holds a write for the caller to run. The list should arrive empty:
// the check looks at its first entry, and a failed upload clears all of it.
bool ManagedFramebufferTracker::uploadCPUChanges(uint32_t address, uint32_t width, uint8_t siz,
                                                 std::vector<FramebufferOperation>& operations) {
    Framebuffer* fb = manager_.find(address);
    // An image the VI reads another way than the GPU drew it is shown from RDRAM as it is.
    if (fb == nullptr || fb->width != width || fb->siz != siz || uploader_ == nullptr) return false;
    const uint64_t hash = manager_.hashOf(*fb, rdram_.base(), rdram_.size());
    if (hash == fb->ramHash) return false;
    uploader_->uploadAndPerform(*fb, operations);
    if (operations.empty() || operations.front().type != FramebufferOperationType::WriteChanges) {
        operations.clear();
        return false;
    }
    // Stored only once written, so a failed upload is tried again on the next tick.
    fb->ramHash = hash;
    return true;
}

}  // namespace Lumo
