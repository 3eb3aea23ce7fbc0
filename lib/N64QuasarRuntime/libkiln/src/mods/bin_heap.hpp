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

#include <algorithm>
#include <bit>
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
    bool relink_free(uint32_t offset, BinHeapFragment& fragment, uint32_t new_offset, BinHeapFragment& replacement);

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

namespace bin_heap_detail {
// Sizes are at least 32, so the class is the index of the highest set bit above bit 5.
inline uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size)) - 6; }
// Logs a refused free once per process; false.
[[gnu::cold]] bool refuse(uintptr_t address, const char* why);
}  // namespace bin_heap_detail

// The allocation and release paths are here so that the heap's exports compile them in.
[[gnu::always_inline]] inline void BinHeap::insert_free(uint32_t offset, BinHeapFragment& f) {
    const uint32_t bin = bin_heap_detail::bin_of(f.size);
    const uint32_t head = bins_[bin];
    f.next_free = head;
    f.prev_free = 0;
    if (BinHeapFragment* old_head = fragment(head)) old_head->prev_free = offset;
    bins_[bin] = offset;
    nonempty_mask_ |= 1u << bin;
}

// False when the links do not hold (the region was written over): the fragment is then left where it is.
[[gnu::always_inline]] inline bool BinHeap::unlink_free(uint32_t offset, BinHeapFragment& f) {
    const uint32_t bin = bin_heap_detail::bin_of(f.size);
    const uint32_t next_offset = f.next_free;
    const uint32_t prev_offset = f.prev_free;
    BinHeapFragment* next = fragment(next_offset);
    BinHeapFragment* prev = fragment(prev_offset);
    if ((next_offset != 0 && next == nullptr) || (prev_offset != 0 && prev == nullptr)) return false;
    if (prev == nullptr ? bins_[bin] != offset : prev->next_free != offset) return false;
    if (next != nullptr) next->prev_free = prev_offset;
    if (prev != nullptr) {
        prev->next_free = next_offset;
    } else {
        bins_[bin] = next_offset;
        if (next_offset == 0) nonempty_mask_ &= ~(1u << bin);
    }
    return true;
}

// `g` takes `f`'s place in the list of `f`'s bin, for a fragment whose size class does not change when
// it grows or shrinks: cheaper than an unlink and an insert. False, with nothing changed, when f's
// links do not hold.
[[gnu::always_inline]] inline bool BinHeap::relink_free(uint32_t offset, BinHeapFragment& f, uint32_t new_offset,
                                                        BinHeapFragment& g) {
    const uint32_t bin = bin_heap_detail::bin_of(f.size);
    const uint32_t next_offset = f.next_free;
    const uint32_t prev_offset = f.prev_free;
    BinHeapFragment* next = fragment(next_offset);
    BinHeapFragment* prev = fragment(prev_offset);
    if ((next_offset != 0 && next == nullptr) || (prev_offset != 0 && prev == nullptr)) return false;
    if (prev == nullptr ? bins_[bin] != offset : prev->next_free != offset) return false;
    g.next_free = next_offset;
    g.prev_free = prev_offset;
    if (next != nullptr) next->prev_free = new_offset;
    if (prev != nullptr) {
        prev->next_free = new_offset;
    } else {
        bins_[bin] = new_offset;
    }
    return true;
}

inline void* BinHeap::allocate(uint32_t n) {
    peak_request_ = std::max(peak_request_, n);
    // n - 1 wraps for 0, which fails without counting.
    if (n - 1u >= capacity_ - kPayloadOffset) [[unlikely]] {
        if (n != 0) ++oom_count_;
        return nullptr;
    }
    // A bin from the class of c upward holds only fragments of at least c bytes; for the smallest size
    // every bin qualifies.
    const uint32_t c = n <= kPayloadOffset ? kFragmentUnit : std::bit_ceil(n + kPayloadOffset);
    const uint32_t candidates = nonempty_mask_ & (~0u << bin_heap_detail::bin_of(c));
    const uint32_t offset = candidates != 0 ? bins_[std::countr_zero(candidates)] : 0;
    BinHeapFragment* f = fragment(offset);
    // The head's size decides where the split writes: it must lie inside the region.
    if (f == nullptr || f->used != 0 || f->size < c || f->size > capacity_ + kHeaderSize - offset ||
        f->size % kFragmentUnit != 0) [[unlikely]] {
        ++oom_count_;
        return nullptr;
    }
    const uint32_t rest_size = f->size - c;
    const uint32_t rest_offset = offset + c;
    BinHeapFragment* rest = rest_size != 0 ? at(rest_offset) : nullptr;
    // A large fragment cut at its start usually stays in its class: its rest takes its place at the head
    // of the list, where it would be put.
    const bool same_class = rest != nullptr && bin_heap_detail::bin_of(rest_size) == bin_heap_detail::bin_of(f->size);
    if (!(same_class ? relink_free(offset, *f, rest_offset, *rest) : unlink_free(offset, *f))) [[unlikely]] {
        ++oom_count_;
        return nullptr;
    }
    if (rest != nullptr) {
        const uint32_t after = f->next;
        rest->size = rest_size;
        rest->used = 0;
        rest->prev = offset;
        rest->next = after;
        if (BinHeapFragment* a = fragment(after)) a->prev = rest_offset;
        f->next = rest_offset;
        if (!same_class) insert_free(rest_offset, *rest);
        f->size = c;
    }
    f->used = 1;
    allocated_ += c;
    peak_allocated_ = std::max(peak_allocated_, allocated_);
    return reinterpret_cast<uint8_t*>(f) + kPayloadOffset;
}

inline bool BinHeap::free(void* payload) {
    if (payload == nullptr) return false;
    const uintptr_t relative =
        reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(this) - kPayloadOffset;
    if (relative >= uintptr_t{kHeaderSize} + capacity_ || relative < kHeaderSize) {
        return bin_heap_detail::refuse(reinterpret_cast<uintptr_t>(payload), "outside the heap");
    }
    const auto offset = static_cast<uint32_t>(relative);
    if ((offset - kHeaderSize) % kFragmentUnit != 0) return bin_heap_detail::refuse(offset, "not the start of a block");
    BinHeapFragment* f = at(offset);
    if (f->used != 1) return bin_heap_detail::refuse(offset, "not an allocated block (freed twice?)");
    const uint32_t size = f->size;
    const uint32_t heap_end = kHeaderSize + capacity_;
    if (size < kFragmentUnit || size % kFragmentUnit != 0 || size > heap_end - offset) {
        return bin_heap_detail::refuse(offset, "its block header was overwritten");
    }
    // The neighbours must point back at this fragment; otherwise the address lies inside another block
    // or the links were overwritten, and merging would join fragments that do not touch.
    const uint32_t end = offset + size;
    const uint32_t prev_offset = f->prev;
    const uint32_t next_offset = f->next;
    BinHeapFragment* next = nullptr;
    if (next_offset != 0) {
        if (next_offset != end || end == heap_end)
            return bin_heap_detail::refuse(offset, "its block links were overwritten");
        next = at(end);
        if (next->prev != offset) return bin_heap_detail::refuse(offset, "its block links were overwritten");
    } else if (end != heap_end) {
        return bin_heap_detail::refuse(offset, "its block links were overwritten");
    }
    BinHeapFragment* prev = nullptr;
    if (prev_offset != 0) {
        prev = fragment(prev_offset);
        if (prev == nullptr || prev_offset >= offset || prev->next != offset || prev->size != offset - prev_offset) {
            return bin_heap_detail::refuse(offset, "its block links were overwritten");
        }
    } else if (offset != kHeaderSize) {
        return bin_heap_detail::refuse(offset, "its block links were overwritten");
    }

    // Given back in front of a free fragment that heads its bin and whose class the merge keeps (the rest
    // of the region, as a rule): the merged fragment takes that one's place at the head, where the merge
    // would put it.
    if ((prev == nullptr || prev->used != 0) && next != nullptr && next->used == 0 && next->prev_free == 0 &&
        bin_heap_detail::bin_of(size + next->size) == bin_heap_detail::bin_of(next->size) &&
        relink_free(next_offset, *next, offset, *f)) {
        const uint32_t merged_size = size + next->size;
        const uint32_t after_offset = next->next;
        next->size = 0;
        f->used = 0;
        f->size = merged_size;
        f->next = after_offset;
        allocated_ -= size;
        if (BinHeapFragment* after = fragment(after_offset)) after->prev = offset;
        return true;
    }
    const bool merge_prev = prev != nullptr && prev->used == 0 && unlink_free(prev_offset, *prev);
    const bool merge_next = next != nullptr && next->used == 0 && unlink_free(next_offset, *next);
    f->used = 0;
    allocated_ -= size;
    uint32_t merged_offset = offset;
    BinHeapFragment* merged = f;
    if (merge_prev) {
        prev->size += size;
        prev->next = next_offset;
        f->size = 0;
        merged_offset = prev_offset;
        merged = prev;
    }
    if (merge_next) {
        merged->size += next->size;
        merged->next = next->next;
        next->size = 0;
    }
    if (merge_prev || merge_next) {
        if (BinHeapFragment* after = fragment(merged->next)) after->prev = merged_offset;
    }
    insert_free(merged_offset, *merged);
    return true;
}

namespace bin_heap_testing {
// Lets the next refused free log again.
void reset_refusal_notice();
}  // namespace bin_heap_testing

}  // namespace kiln
