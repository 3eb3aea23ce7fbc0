// The framebuffer records and their address map, overlap and timestamps, and CPU-write detection.
#include "lumo/framebuffers/framebuffer_manager.hpp"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

namespace Lumo {

// The last used set moves to slot 0 and becomes the only one in use, so the newest contents stay
// as the comparison base: with three sets in use, set 2 is swapped to the front. The other sets
// stay allocated for reuse. With none or one in use there is nothing to swap.
void FramebufferRAMSync::resetBufferSets() {
    if (usedSets >= 2) {
        std::swap(bufferSets[usedSets - 1], bufferSets[0]);
        usedSets = 1;
    }
    readbackCount = 0;
    readbackReadIndex = 0;
}

void Framebuffer::addDitherCounts(const int32_t counts[4]) {
    // A negative count is taken as 0; cast directly, -1 added to a total of 0 would wrap to
    // 4294967295 and win every comparison.
    for (int i = 0; i < 4; i++) ditherCounts[i] += static_cast<uint32_t>(std::max(counts[i], 0));
}

uint32_t Framebuffer::mostUsedDitherIndex() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherCounts[i] > ditherCounts[best]) best = i;
    }
    return best;
}

// The buffer holds exactly 8 + 8 + 4 + 8 + 8 + 2 = 38 bytes. A field added to the key needs both a
// put and a larger buffer.
uint64_t ReinterpretKey::hash() const {
    // Hashed field by field: the record's padding is not part of the key.
    uint8_t bytes[38];
    uint8_t* p = bytes;
    const auto put = [&p](const void* value, size_t size) {
        std::memcpy(p, value, size);
        p += size;
    };
    put(&srcTileId, 8);
    put(&tlutHash, 8);
    const uint8_t small[4] = {srcSiz, srcFmt, ulScaleS, ulScaleT};
    put(small, 4);
    put(texelShift, 8);
    put(texelMask, 8);
    const uint8_t destination[2] = {dstSiz, dstFmt};
    put(destination, 2);
    return XXH3_64bits(bytes, sizeof(bytes));
}

Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = framebuffers[address];
    // Both flags compare against the previous values, so they must be set before the record is
    // overwritten below.
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    if (fb.widthChanged || fb.sizChanged) {
        fb.maxHeight = height;
        fb.loadedRows = 0;
    } else {
        // With an unchanged layout the height never shrinks: 240 rows followed by a request for
        // 100 stays at 240 until resetTracking zeroes maxHeight.
        height = std::max(height, fb.maxHeight);
        fb.maxHeight = height;
    }
    fb.height = height;
    fb.siz = siz;
    fb.width = width;
    fb.addressStart = address;
    fb.addressEnd = address + fb.widthToBytes(width) * height;
    return fb;
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

Framebuffer* FramebufferManager::findMostRecentOverlapping(uint32_t start, uint32_t end) {
    Framebuffer* candidate = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(start, end) &&
            (candidate == nullptr || fb.lastWriteTimestamp >= candidate->lastWriteTimestamp)) {
            candidate = &fb;
        }
    }
    return candidate;
}

void FramebufferManager::markOverlapping(const Framebuffer& framebuffer, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        if (&fb != &framebuffer && fb.overlaps(start, end)) fb.overlapped = true;
    }
}

void FramebufferManager::resetTracking() {
    for (auto& [address, fb] : framebuffers) {
        fb.maxHeight = 0;
        for (uint32_t& count : fb.ditherCounts) count = 0;
    }
}

uint64_t FramebufferManager::hashOf(const Framebuffer& fb, const uint8_t* rdram, uint64_t rdramSize) const {
    // A record that reaches past the end of RDRAM is hashed over what lies inside it.
    const uint64_t start = std::min<uint64_t>(fb.addressStart, rdramSize);
    // The sum is taken in 64 bits so that a start near the top of the 32-bit range cannot wrap
    // below it. A record starting past RDRAM gets start equal to end and hashes zero bytes.
    const uint64_t end = std::min<uint64_t>(uint64_t(fb.addressStart) + fb.ramBytes, rdramSize);
    return XXH3_64bits(rdram + start, size_t(end - start));
}

void FramebufferManager::hashFramebufferRAM(const uint8_t* rdram, uint64_t rdramSize) {
    for (auto& [address, fb] : framebuffers) {
        // Records not requested since resetTracking have a maxHeight of 0 and keep their old hash.
        if (fb.maxHeight != 0 && fb.ramBytes != 0) fb.ramHash = hashOf(fb, rdram, rdramSize);
    }
}

// The pointers in out lead into the map and die with their records, so they must not be kept
// across destroyFramebuffers. Without updateHashes the same change is listed again on the next
// call.
void FramebufferManager::findChangedFramebuffers(const uint8_t* rdram, uint64_t rdramSize,
                                                 std::vector<Framebuffer*>& out, bool updateHashes) {
    out.clear();
    for (auto& [address, fb] : framebuffers) {
        const uint64_t hash = hashOf(fb, rdram, rdramSize);
        if (hash == fb.ramHash) continue;
        out.push_back(&fb);
        if (updateHashes) fb.ramHash = hash;
    }
}

void FramebufferManager::destroyFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) framebuffers.erase(address);
}

void FramebufferManager::resetChanges() {
    changePool.reset();
    reinterpretCache.clear();
    // A generation read before the reset no longer matches afterwards.
    tileCopyGeneration++;
}

}  // namespace Lumo
