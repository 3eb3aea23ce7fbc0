// Copies of framebuffer RDRAM taken while a frame is recorded, so that a frame executed later on
// another thread uploads the bytes the game had in memory at that point of the frame. Owned by a
// workload (or another single user); no locks: one thread at a time, ownership passes with the
// workload. The byte storage is kept across `reset`, so the steady state allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace Lumo {

class RDRAMSnapshotStore {
public:
    struct Entry {
        uint32_t position;  // framebuffer pair being recorded when the copy was taken
        uint32_t address;
        uint32_t offset;
        uint32_t size;
    };

    void store(uint32_t position, uint32_t address, const uint8_t* bytes, uint32_t size);
    // Of the entries for `address` taken at or before `position`, the one stored last; null when none.
    const Entry* findLatest(uint32_t position, uint32_t address) const;
    // Valid until the next `store` or `reset`.
    const uint8_t* getData(const Entry& entry) const { return bytes_.data() + entry.offset; }
    void reset();

    uint32_t usedBytes() const { return usedBytes_; }

private:
    uint32_t usedBytes_ = 0;
    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;
};

}  // namespace Lumo
