/*
 * Keeps copies of memory ranges back to back in one buffer, with an entry for each that gives its
 * position, address and offset.
 */
#include "lumo/workload/rdram_snapshot_store.hpp"

#include <cstring>

namespace Lumo {

void RDRAMSnapshotStore::store(uint32_t position, uint32_t address, const uint8_t* bytes, uint32_t size) {
    const uint32_t offset = usedBytes_;
    usedBytes_ += size;
    // Growth can move the buffer, so entries hold offsets and not pointers.
    if (bytes_.size() < usedBytes_) {
        bytes_.resize(static_cast<size_t>(usedBytes_) * 3 / 2);
    }
    if (size > 0) {
        std::memcpy(bytes_.data() + offset, bytes, size);
    }
    entries_.push_back({position, address, offset, size});
}

const RDRAMSnapshotStore::Entry* RDRAMSnapshotStore::findLatest(uint32_t position, uint32_t address) const {
    // Searches from the newest entry, so among several that qualify the one stored last wins.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->address == address && it->position <= position) {
            return &*it;
        }
    }
    return nullptr;
}

void RDRAMSnapshotStore::reset() {
    usedBytes_ = 0;
    entries_.clear();
}

}  // namespace Lumo
