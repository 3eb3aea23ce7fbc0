// The mod heap's allocator: every piece of its bookkeeping lives inside the region it manages (in
// emulated RAM), found in constant time through 32 size classes and a mask of the non-empty ones.
// Fragments are multiples of 32 bytes (powers of two while in use) and merge with free neighbours when
// released. Offsets are from the header's start; 0 means none.
//
// The region is emulated RAM that game and mod code write too, so every offset read from a fragment is
// checked against the capacity in the header before it is followed: a wrong or repeated free, or
// fragments written over, never reach outside the region. Not thread-safe; its users run one at a time
// on the emulated game threads.
#pragma once

#include <cstdint>

namespace kiln {

struct BinHeapFragment {
    uint32_t next;  // following fragment in address order
    uint32_t prev;  // preceding fragment in address order
    uint32_t size;  // header included; a multiple of 32
    uint8_t used;
    uint8_t unused[3];
    uint32_t next_free;  // free fragments only: the bin list's links
    uint32_t prev_free;
};

class BinHeap {
public:
    static constexpr uint32_t kBinCount = 32;
    static constexpr uint32_t kHeaderSize = 160;
    static constexpr uint32_t kFragmentUnit = 32;
    static constexpr uint32_t kPayloadOffset = 16;

    // Formats the region; null when `base` is null or not 16-byte aligned, or `size` is below 192.
    static BinHeap* init(void* base, uint32_t size);
    // Null for 0 bytes, for more than capacity - 16, or when no free fragment is large enough; the last
    // two count in oom_count. Payloads are 16-byte aligned.
    void* allocate(uint32_t size);
    // Null does nothing. A pointer that is not the payload of a used fragment of this heap changes
    // nothing and is logged (once per process): false. True when the block was released.
    bool free(void* payload);

    uint32_t capacity() const { return capacity_; }
    uint32_t allocated() const { return allocated_; }
    uint32_t peak_allocated() const { return peak_allocated_; }
    uint32_t peak_request() const { return peak_request_; }
    uint64_t oom_count() const { return oom_count_; }
    uint32_t nonempty_mask() const { return nonempty_mask_; }
    uint32_t bin_head(uint32_t bin) const { return bins_[bin]; }
    // The fragment at `offset`, or null when no fragment can start there.
    BinHeapFragment* fragment(uint32_t offset) {
        if (offset < kHeaderSize || (offset - kHeaderSize) % kFragmentUnit != 0) return nullptr;
        if (offset - kHeaderSize >= capacity_) return nullptr;
        return at(offset);
    }

private:
    BinHeap() = default;
    // Only for offsets already known to start a fragment inside the region.
    BinHeapFragment* at(uint32_t offset) {
        return reinterpret_cast<BinHeapFragment*>(reinterpret_cast<uint8_t*>(this) + offset);
    }
    void insert_free(uint32_t offset, BinHeapFragment& fragment);
    bool unlink_free(uint32_t offset, BinHeapFragment& fragment);

    uint32_t bins_[kBinCount];
    uint32_t nonempty_mask_;
    uint32_t unused_;
    uint32_t capacity_;
    uint32_t allocated_;
    uint32_t peak_allocated_;
    uint32_t peak_request_;
    uint64_t oom_count_;
};

static_assert(sizeof(BinHeap) == BinHeap::kHeaderSize);
static_assert(sizeof(BinHeapFragment) == 24);

namespace bin_heap_testing {
// Lets the next refused free log again.
void reset_refusal_notice();
}  // namespace bin_heap_testing

}  // namespace kiln
