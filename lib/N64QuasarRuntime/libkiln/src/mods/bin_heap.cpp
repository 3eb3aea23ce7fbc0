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
