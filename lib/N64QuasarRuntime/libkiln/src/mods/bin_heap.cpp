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

}  // namespace

namespace bin_heap_detail {

// A double free or a stray address is a fault of one mod; the heap stays as it was, and one line tells
// the developer without flooding the log when the mod repeats it every frame.
[[gnu::cold]] bool refuse(uintptr_t address, const char* why) {
    if (!refusal_noticed.exchange(true)) {
        platform::log::warn(platform::log::Channel::Mods, "Mod heap: ignored a free of 0x{:X}: {}", address, why);
    }
    return false;
}

}  // namespace bin_heap_detail

bool BinHeap::refuse_address(const void* payload) const {
    const uintptr_t relative =
        reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(this) - kPayloadOffset;
    if (relative >= uintptr_t{kHeaderSize} + capacity_ || relative < kHeaderSize) {
        return bin_heap_detail::refuse(reinterpret_cast<uintptr_t>(payload), "outside the heap");
    }
    return bin_heap_detail::refuse(relative, "not the start of a block");
}

// Everything allocate_fast leaves: requests that fail, a fragment that drops to a lower class when cut
// or is taken whole, and every head whose fields do not hold.
void* BinHeap::allocate_general(uint32_t n) {
    peak_request_ = std::max(peak_request_, n);
    // n - 1 wraps for 0, which fails without counting.
    if (n - 1u >= capacity_ - kPayloadOffset) {
        if (n != 0) ++oom_count_;
        return nullptr;
    }
    const auto width = static_cast<uint32_t>(std::bit_width(n + kPayloadOffset - 1));
    const uint32_t c = 1u << width;
    const uint32_t candidates = nonempty_mask_ & (~0u << (width - 5));
    const uint32_t offset = candidates != 0 ? bins_[std::countr_zero(candidates)] : 0;
    BinHeapFragment* f = fragment(offset);
    // The head's size decides where the split writes: it must lie inside the region.
    if (f == nullptr || f->used != 0 || f->size < c || f->size > capacity_ + kHeaderSize - offset ||
        f->size % kFragmentUnit != 0) {
        ++oom_count_;
        return nullptr;
    }
    const uint32_t rest_size = f->size - c;
    const uint32_t rest_offset = offset + c;
    BinHeapFragment* rest = rest_size != 0 ? at(rest_offset) : nullptr;
    const bool same_class = (rest_size ^ f->size) < rest_size;
    if (!(same_class ? relink_free(offset, *f, rest_offset, *rest) : unlink_free(offset, *f))) {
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

// Every other release: unlinks the free neighbours, merges them in and puts the result into its bin.
bool BinHeap::release_merging(uint32_t offset, uint32_t prev_offset, uint32_t next_offset) {
    BinHeapFragment& f = *at(offset);
    BinHeapFragment* prev = prev_offset != 0 ? at(prev_offset) : nullptr;
    BinHeapFragment* next = next_offset != 0 ? at(next_offset) : nullptr;
    const uint32_t size = f.size;
    const bool merge_prev = prev != nullptr && prev->used == 0 && unlink_free(prev_offset, *prev);
    const bool merge_next = next != nullptr && next->used == 0 && unlink_free(next_offset, *next);
    f.used = 0;
    allocated_ -= size;
    uint32_t merged_offset = offset;
    BinHeapFragment* merged = &f;
    if (merge_prev) {
        prev->size += size;
        prev->next = next_offset;
        f.size = 0;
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

namespace bin_heap_testing {
void reset_refusal_notice() { refusal_noticed.store(false); }
}  // namespace bin_heap_testing

}  // namespace kiln
