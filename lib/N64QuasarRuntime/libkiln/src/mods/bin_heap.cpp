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

uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size / BinHeap::kFragmentUnit)) - 1; }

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

BinHeapFragment* BinHeap::fragment(uint32_t offset) {
    if (offset < kHeaderSize || (offset - kHeaderSize) % kFragmentUnit != 0) return nullptr;
    if (offset - kHeaderSize >= capacity_) return nullptr;
    return reinterpret_cast<BinHeapFragment*>(base() + offset);
}

void BinHeap::insert_free(uint32_t offset, BinHeapFragment& f) {
    const uint32_t bin = bin_of(f.size);
    f.next_free = bins_[bin];
    f.prev_free = 0;
    if (BinHeapFragment* head = fragment(bins_[bin])) head->prev_free = offset;
    bins_[bin] = offset;
    nonempty_mask_ |= 1u << bin;
}

// False when the links do not hold (the region was written over): the fragment is then left where it is.
bool BinHeap::unlink_free(uint32_t offset, BinHeapFragment& f) {
    if (f.size < kFragmentUnit || f.size % kFragmentUnit != 0) return false;
    const uint32_t bin = bin_of(f.size);
    BinHeapFragment* next = f.next_free != 0 ? fragment(f.next_free) : nullptr;
    BinHeapFragment* prev = f.prev_free != 0 ? fragment(f.prev_free) : nullptr;
    if ((f.next_free != 0 && next == nullptr) || (f.prev_free != 0 && prev == nullptr)) return false;
    if (prev == nullptr ? bins_[bin] != offset : prev->next_free != offset) return false;
    if (next != nullptr) next->prev_free = f.prev_free;
    if (prev != nullptr) {
        prev->next_free = f.next_free;
    } else {
        bins_[bin] = f.next_free;
        if (f.next_free == 0) nonempty_mask_ &= ~(1u << bin);
    }
    return true;
}

void* BinHeap::allocate(uint32_t n) {
    peak_request_ = std::max(peak_request_, n);
    if (n == 0) return nullptr;
    if (n <= capacity_ - kPayloadOffset) {
        const uint32_t c = std::max(kFragmentUnit, std::bit_ceil(n + kPayloadOffset));
        // A bin from the class of c upward holds only fragments of at least c bytes; for the smallest
        // size every bin qualifies.
        const uint32_t first_bin = n <= kPayloadOffset ? 0 : bin_of(c);
        const uint32_t candidates = first_bin < kBinCount ? nonempty_mask_ & (~0u << first_bin) : 0;
        if (candidates != 0) {
            const uint32_t bin = static_cast<uint32_t>(std::countr_zero(candidates));
            const uint32_t offset = bins_[bin];
            BinHeapFragment* f = fragment(offset);
            if (f != nullptr && f->used == 0 && f->size >= c && f->size <= capacity_ - (offset - kHeaderSize) &&
                unlink_free(offset, *f)) {
                if (f->size - c >= kFragmentUnit) {
                    const uint32_t rest_offset = offset + c;
                    BinHeapFragment* rest = fragment(rest_offset);
                    rest->size = f->size - c;
                    rest->used = 0;
                    rest->prev = offset;
                    rest->next = f->next;
                    if (BinHeapFragment* after = fragment(f->next)) after->prev = rest_offset;
                    f->next = rest_offset;
                    insert_free(rest_offset, *rest);
                }
                f->size = c;
                f->used = 1;
                allocated_ += c;
                peak_allocated_ = std::max(peak_allocated_, allocated_);
                return reinterpret_cast<uint8_t*>(f) + kPayloadOffset;
            }
        }
    }
    ++oom_count_;
    return nullptr;
}

bool BinHeap::free(void* payload) {
    if (payload == nullptr) return false;
    const auto address = reinterpret_cast<uintptr_t>(payload);
    const auto start = reinterpret_cast<uintptr_t>(this);
    if (address < start + kHeaderSize + kPayloadOffset || address - start - kPayloadOffset >= kHeaderSize + capacity_) {
        return refuse(address, "outside the heap");
    }
    const auto offset = static_cast<uint32_t>(address - start - kPayloadOffset);
    BinHeapFragment* f = fragment(offset);
    if (f == nullptr) return refuse(address, "not the start of a block");
    if (f->used != 1) return refuse(address, "not an allocated block (freed twice?)");
    const uint32_t end = offset + f->size;
    if (f->size < kFragmentUnit || f->size % kFragmentUnit != 0 || end - kHeaderSize > capacity_ || end < offset) {
        return refuse(address, "its block header was overwritten");
    }
    // The neighbours must point back at this fragment; otherwise the address lies inside another block
    // or the links were overwritten, and merging would join fragments that do not touch.
    BinHeapFragment* prev = f->prev != 0 ? fragment(f->prev) : nullptr;
    BinHeapFragment* next = f->next != 0 ? fragment(f->next) : nullptr;
    if ((f->prev == 0) != (offset == kHeaderSize) || (f->prev != 0 && (prev == nullptr || prev->next != offset)) ||
        (f->next != 0 && (f->next != end || next == nullptr || next->prev != offset)) ||
        (f->next == 0 && end - kHeaderSize != capacity_)) {
        return refuse(address, "its block links were overwritten");
    }
    if (prev != nullptr && f->prev + prev->size != offset) return refuse(address, "its neighbour was overwritten");

    const bool merge_prev = prev != nullptr && prev->used == 0 && unlink_free(f->prev, *prev);
    const bool merge_next = next != nullptr && next->used == 0 && unlink_free(f->next, *next);
    f->used = 0;
    allocated_ -= f->size;
    uint32_t merged_offset = offset;
    BinHeapFragment* merged = f;
    if (merge_prev) {
        prev->size += f->size;
        prev->next = f->next;
        f->size = 0;
        merged_offset = f->prev;
        merged = prev;
    }
    if (merge_next) {
        merged->size += next->size;
        merged->next = next->next;
        next->size = 0;
    }
    if (BinHeapFragment* after = fragment(merged->next)) after->prev = merged_offset;
    insert_free(merged_offset, *merged);
    return true;
}

namespace bin_heap_testing {
void reset_refusal_notice() { refusal_noticed.store(false); }
}  // namespace bin_heap_testing

}  // namespace kiln
