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
    // The common case of allocate only: null, with nothing changed but the peak request, when it does not
    // apply, and then allocate_general gives the answer.
    void* allocate_fast(uint32_t size);
    [[gnu::noinline]] void* allocate_general(uint32_t size);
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
    BinHeapFragment* fragment(uint32_t offset) { return starts_fragment(offset) ? at(offset) : nullptr; }

private:
    BinHeap() = default;
    // Inside the region and a multiple of 32 from its start, in one compare: rotating the distance puts
    // its low bits on top, so a misaligned one (or one below the start, which wraps) exceeds any
    // capacity's count of units, which is at most 2^26.
    bool starts_fragment(uint32_t offset) const {
        return std::rotr(offset - kHeaderSize, 5) < capacity_ / kFragmentUnit;
    }
    // Only for offsets already known to start a fragment inside the region.
    BinHeapFragment* at(uint32_t offset) {
        return reinterpret_cast<BinHeapFragment*>(reinterpret_cast<uint8_t*>(this) + offset);
    }
    void insert_free(uint32_t offset, BinHeapFragment& fragment);
    bool unlink_free(uint32_t offset, BinHeapFragment& fragment);
    bool relink_free(uint32_t offset, BinHeapFragment& fragment, uint32_t new_offset, BinHeapFragment& replacement);
    // Every other release of the fragment at `offset`, whose links were checked: true.
    [[gnu::noinline]] bool release_merging(uint32_t offset, uint32_t prev_offset, uint32_t next_offset);
    // Logs why `payload` is not inside the region or not at a fragment's start; false.
    [[gnu::cold]] bool refuse_address(const void* payload) const;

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
// The class is the index of the highest set bit above bit 5. A size below 32 can only be one written over
// in the region; it counts as class 0, so that it never indexes past the bins (its fragment's links then
// fail their checks).
inline uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size | 32u)) - 6; }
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

inline void* BinHeap::allocate_fast(uint32_t n) {
    // The peaks are written only when they rise: a store on every call would put one more write in each
    // round trip of an allocation and its release.
    if (n > peak_request_) [[unlikely]]
        peak_request_ = n;
    // n - 1 wraps for 0; allocate_general fails the request.
    if (n - 1u >= capacity_ - kPayloadOffset) [[unlikely]]
        return nullptr;
    // The fragment is the power of two above n + 15, which leaves room for the header and gives 32 bytes
    // (class 0, from which every bin qualifies) for up to 16. A bin from the class of c upward holds only
    // fragments of at least c bytes.
    const auto width = static_cast<uint32_t>(std::bit_width(n + kPayloadOffset - 1));
    const uint32_t c = 1u << width;
    const uint32_t candidates = nonempty_mask_ & (~0u << (width - 5));
    if (candidates == 0) [[unlikely]]
        return nullptr;
    const auto bin = static_cast<uint32_t>(std::countr_zero(candidates));
    const uint32_t offset = bins_[bin];
    if (!starts_fragment(offset)) [[unlikely]]
        return nullptr;
    BinHeapFragment* f = at(offset);
    const uint32_t size = f->size;
    const uint32_t rest_size = size - c;
    const uint32_t next_free = f->next_free;
    // The common case, a large fragment cut at its start: a free head of the bin of its own size (as
    // every head is unless the region was written over) whose rest keeps that class (its highest bit
    // survives the cut), so the rest takes its place at the head of the list, where it would be put.
    // The size is checked as in free: a multiple of 32 that ends inside the region.
    if (f->used == 0 && f->prev_free == 0 && size >> 5 >> bin == 1 && (rest_size ^ size) < rest_size &&
        std::rotr(size - kFragmentUnit, 5) <= (capacity_ + kHeaderSize - offset - kFragmentUnit) / kFragmentUnit &&
        (next_free == 0 || starts_fragment(next_free))) [[likely]] {
        const uint32_t rest_offset = offset + c;
        BinHeapFragment* rest = at(rest_offset);
        rest->next_free = next_free;
        rest->prev_free = 0;
        if (next_free != 0) at(next_free)->prev_free = rest_offset;
        bins_[bin] = rest_offset;
        const uint32_t after = f->next;
        rest->size = rest_size;
        rest->used = 0;
        rest->prev = offset;
        rest->next = after;
        if (starts_fragment(after)) at(after)->prev = rest_offset;
        f->next = rest_offset;
        f->size = c;
        f->used = 1;
        allocated_ += c;
        if (allocated_ > peak_allocated_) [[unlikely]]
            peak_allocated_ = allocated_;
        return reinterpret_cast<uint8_t*>(f) + kPayloadOffset;
    }
    return nullptr;
}

inline void* BinHeap::allocate(uint32_t n) {
    if (void* block = allocate_fast(n)) return block;
    return allocate_general(n);
}

inline bool BinHeap::free(void* payload) {
    if (payload == nullptr) return false;
    // Inside the region and at a fragment's start, in one compare as in starts_fragment.
    const uintptr_t from_first =
        reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(this) - kPayloadOffset - kHeaderSize;
    if (std::rotr(from_first, 5) >= capacity_ / kFragmentUnit) [[unlikely]] {
        return refuse_address(payload);
    }
    const uint32_t offset = static_cast<uint32_t>(from_first) + kHeaderSize;
    BinHeapFragment* f = at(offset);
    if (f->used != 1) [[unlikely]] {
        return bin_heap_detail::refuse(offset, "not an allocated block (freed twice?)");
    }
    const uint32_t size = f->size;
    const uint32_t heap_end = kHeaderSize + capacity_;
    // At least 32, a multiple of 32 and within the region, in one compare: the room from this fragment
    // to the end is a multiple of 32, so a misaligned size rotates past it and one below 32 wraps.
    if (std::rotr(size - kFragmentUnit, 5) > (heap_end - offset - kFragmentUnit) / kFragmentUnit) [[unlikely]] {
        return bin_heap_detail::refuse(offset, "its block header was overwritten");
    }
    // The neighbours must point back at this fragment; otherwise the address lies inside another block
    // or the links were overwritten, and merging would join fragments that do not touch.
    const uint32_t end = offset + size;
    const uint32_t next_offset = f->next;
    const uint32_t prev_offset = f->prev;
    if (next_offset != (end == heap_end ? 0u : end)) [[unlikely]] {
        return bin_heap_detail::refuse(offset, "its block links were overwritten");
    }
    BinHeapFragment* next = next_offset != 0 ? at(end) : nullptr;
    if (next != nullptr && next->prev != offset) [[unlikely]] {
        return bin_heap_detail::refuse(offset, "its block links were overwritten");
    }
    BinHeapFragment* prev = nullptr;
    if (prev_offset != 0) {
        // A fragment start below this one, by the rotation of starts_fragment.
        if (std::rotr(prev_offset - kHeaderSize, 5) >= (offset - kHeaderSize) / kFragmentUnit) [[unlikely]] {
            return bin_heap_detail::refuse(offset, "its block links were overwritten");
        }
        prev = at(prev_offset);
        if (prev->next != offset || prev->size != offset - prev_offset) [[unlikely]] {
            return bin_heap_detail::refuse(offset, "its block links were overwritten");
        }
    } else if (offset != kHeaderSize) [[unlikely]] {
        return bin_heap_detail::refuse(offset, "its block links were overwritten");
    }

    // Given back in front of a free fragment that heads its bin and whose class the merge keeps (the rest
    // of the region, as a rule): the merged fragment takes that one's place at the head, where the merge
    // would put it.
    if ((prev == nullptr || prev->used != 0) && next != nullptr && next->used == 0 && next->prev_free == 0) {
        const uint32_t next_size = next->size;
        const uint32_t merged_size = size + next_size;
        // The class test comes first: it fails for a size below 32, whose class would lie outside bins_.
        const uint32_t bin = bin_heap_detail::bin_of(next_size);
        const uint32_t after_free = next->next_free;
        if ((merged_size ^ next_size) < next_size && bins_[bin] == next_offset &&
            (after_free == 0 || starts_fragment(after_free))) {
            f->next_free = after_free;
            f->prev_free = 0;
            if (after_free != 0) at(after_free)->prev_free = offset;
            bins_[bin] = offset;
            const uint32_t after_offset = next->next;
            next->size = 0;
            f->used = 0;
            f->size = merged_size;
            f->next = after_offset;
            allocated_ -= size;
            if (BinHeapFragment* after = fragment(after_offset)) after->prev = offset;
            return true;
        }
    }
    return release_merging(offset, prev_offset, next_offset);
}

namespace bin_heap_testing {
// Lets the next refused free log again.
void reset_refusal_notice();
}  // namespace bin_heap_testing

}  // namespace kiln
