#include "bin_heap.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/log.hpp"

namespace kiln {
namespace {

std::atomic<bool> refusal_noticed{false};

// Sizes are at least 32, so the class is the index of the highest set bit above bit 5.
inline uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size)) - 6; }

// A double free or a stray address is a fault of one mod; the heap stays as it was, and one line tells
// the developer without flooding the log when the mod repeats it every frame.
bool refuse(uintptr_t address, const char* why) {
    if (!refusal_noticed.exchange(true)) {
        platform::log::warn(platform::log::Channel::Mods, "Mod heap: ignored a free of 0x{:X}: {}", address, why);
    }
    return false;
}

}  // namespace

BinHeap* BinHeap::init(void* base, uint32_t size) {
    if (base == nullptr || reinterpret_cast<uintptr_t>(base) % 16 != 0 || size < kHeaderSize + kFragmentUnit) {
        return nullptr;
    }
    auto* heap = static_cast<BinHeap*>(base);
    std::memset(heap->bins_, 0, sizeof(heap->bins_));
    heap->nonempty_mask_ = 0;
    heap->unused_ = 0;
    heap->capacity_ = std::min<uint32_t>(size - kHeaderSize, 0x80000000u) / kFragmentUnit * kFragmentUnit;
    heap->allocated_ = 0;
    heap->peak_allocated_ = 0;
    heap->peak_request_ = 0;
    heap->oom_count_ = 0;
    BinHeapFragment* first = heap->fragment(kHeaderSize);
    first->next = 0;
    first->prev = 0;
    first->size = heap->capacity_;
    first->used = 0;
    heap->insert_free(kHeaderSize, *first);
    return heap;
}

[[gnu::always_inline]] inline void BinHeap::insert_free(uint32_t offset, BinHeapFragment& f) {
    const uint32_t bin = bin_of(f.size);
    const uint32_t head = bins_[bin];
    f.next_free = head;
    f.prev_free = 0;
    if (BinHeapFragment* old_head = fragment(head)) old_head->prev_free = offset;
    bins_[bin] = offset;
    nonempty_mask_ |= 1u << bin;
}

// False when the links do not hold (the region was written over): the fragment is then left where it is.
[[gnu::always_inline]] inline bool BinHeap::unlink_free(uint32_t offset, BinHeapFragment& f) {
    const uint32_t bin = bin_of(f.size);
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

void* BinHeap::allocate(uint32_t n) {
    peak_request_ = std::max(peak_request_, n);
    // n - 1 wraps for 0, which fails without counting.
    if (n - 1u >= capacity_ - kPayloadOffset) {
        if (n != 0) ++oom_count_;
        return nullptr;
    }
    // A bin from the class of c upward holds only fragments of at least c bytes; for the smallest size
    // every bin qualifies.
    const uint32_t c = n <= kPayloadOffset ? kFragmentUnit : std::bit_ceil(n + kPayloadOffset);
    const uint32_t candidates = nonempty_mask_ & (~0u << bin_of(c));
    const uint32_t offset = candidates != 0 ? bins_[std::countr_zero(candidates)] : 0;
    BinHeapFragment* f = fragment(offset);
    // The head's size decides where the split writes: it must lie inside the region.
    if (f == nullptr || f->used != 0 || f->size < c || f->size > capacity_ + kHeaderSize - offset ||
        f->size % kFragmentUnit != 0 || !unlink_free(offset, *f)) {
        ++oom_count_;
        return nullptr;
    }
    const uint32_t rest_size = f->size - c;
    if (rest_size != 0) {
        const uint32_t rest_offset = offset + c;
        BinHeapFragment* rest = at(rest_offset);
        const uint32_t after = f->next;
        rest->size = rest_size;
        rest->used = 0;
        rest->prev = offset;
        rest->next = after;
        if (BinHeapFragment* a = fragment(after)) a->prev = rest_offset;
        f->next = rest_offset;
        insert_free(rest_offset, *rest);
        f->size = c;
    }
    f->used = 1;
    allocated_ += c;
    peak_allocated_ = std::max(peak_allocated_, allocated_);
    return reinterpret_cast<uint8_t*>(f) + kPayloadOffset;
}

bool BinHeap::free(void* payload) {
    if (payload == nullptr) return false;
    const uintptr_t relative =
        reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(this) - kPayloadOffset;
    if (relative >= uintptr_t{kHeaderSize} + capacity_ || relative < kHeaderSize) {
        return refuse(reinterpret_cast<uintptr_t>(payload), "outside the heap");
    }
    const auto offset = static_cast<uint32_t>(relative);
    if ((offset - kHeaderSize) % kFragmentUnit != 0) return refuse(offset, "not the start of a block");
    BinHeapFragment* f = at(offset);
    if (f->used != 1) return refuse(offset, "not an allocated block (freed twice?)");
    const uint32_t size = f->size;
    const uint32_t heap_end = kHeaderSize + capacity_;
    if (size < kFragmentUnit || size % kFragmentUnit != 0 || size > heap_end - offset) {
        return refuse(offset, "its block header was overwritten");
    }
    // The neighbours must point back at this fragment; otherwise the address lies inside another block
    // or the links were overwritten, and merging would join fragments that do not touch.
    const uint32_t end = offset + size;
    const uint32_t prev_offset = f->prev;
    const uint32_t next_offset = f->next;
    BinHeapFragment* next = nullptr;
    if (next_offset != 0) {
        if (next_offset != end || end == heap_end) return refuse(offset, "its block links were overwritten");
        next = at(end);
        if (next->prev != offset) return refuse(offset, "its block links were overwritten");
    } else if (end != heap_end) {
        return refuse(offset, "its block links were overwritten");
    }
    BinHeapFragment* prev = nullptr;
    if (prev_offset != 0) {
        prev = fragment(prev_offset);
        if (prev == nullptr || prev_offset >= offset || prev->next != offset || prev->size != offset - prev_offset) {
            return refuse(offset, "its block links were overwritten");
        }
    } else if (offset != kHeaderSize) {
        return refuse(offset, "its block links were overwritten");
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
void reset_refusal_notice() { refusal_noticed.store(false); }
}  // namespace bin_heap_testing

}  // namespace kiln
