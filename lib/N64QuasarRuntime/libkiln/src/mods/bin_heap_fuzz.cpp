// Random allocations and frees, and frees of arbitrary addresses, against a host model of the mod
// heap: after every step the fragments tile the region, free neighbours are merged, every free
// fragment sits in the bin of its size, the live blocks are exactly the model's and keep their bytes,
// and a request fails only when no free fragment is large enough.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fuzzer/FuzzedDataProvider.h>

#include "bin_heap.hpp"
#include "platform/log.hpp"

namespace {

using kiln::BinHeap;
using kiln::BinHeapFragment;

constexpr uint32_t kRegionSize = 16 * 1024 + 160;
alignas(16) uint8_t region[kRegionSize];

struct Live {
    uint32_t request;
    uint8_t fill;
};

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t fragment_size_for(uint32_t n) { return std::max(32u, std::bit_ceil(n + 16)); }

// Walks the fragments in address order and the bins, and compares both with the model.
uint32_t verify(BinHeap& heap, const std::map<uint32_t, Live>& live) {
    uint32_t offset = BinHeap::kHeaderSize;
    uint32_t prev = 0;
    uint32_t used_bytes = 0;
    uint32_t free_count = 0;
    uint32_t largest_free = 0;
    bool prev_free = false;
    size_t live_seen = 0;
    while (offset != 0) {
        BinHeapFragment* f = heap.fragment(offset);
        check(f != nullptr);
        check(f->prev == prev);
        check(f->size >= 32 && f->size % 32 == 0);
        const bool is_free = f->used == 0;
        check(is_free || f->used == 1);
        check(!(is_free && prev_free));  // released neighbours are always merged
        if (is_free) {
            ++free_count;
            largest_free = std::max(largest_free, f->size);
        } else {
            used_bytes += f->size;
            const auto found = live.find(offset + BinHeap::kPayloadOffset);
            check(found != live.end());
            check(f->size == fragment_size_for(found->second.request));
            const uint8_t* payload = reinterpret_cast<uint8_t*>(f) + BinHeap::kPayloadOffset;
            // The ends of the payload are where a neighbour's header would land.
            const uint32_t request = found->second.request;
            check(request == 0 || (payload[0] == found->second.fill && payload[request - 1] == found->second.fill));
            ++live_seen;
        }
        prev_free = is_free;
        prev = offset;
        check(f->next == 0 || f->next == offset + f->size);
        if (f->next == 0) check(offset + f->size - BinHeap::kHeaderSize == heap.capacity());
        offset = f->next;
    }
    check(live_seen == live.size());
    check(used_bytes == heap.allocated());

    uint32_t in_bins = 0;
    for (uint32_t bin = 0; bin < BinHeap::kBinCount; ++bin) {
        const uint32_t head = heap.bin_head(bin);
        check(((heap.nonempty_mask() >> bin) & 1) == (head != 0 ? 1u : 0u));
        uint32_t back = 0;
        for (uint32_t at = head; at != 0;) {
            BinHeapFragment* f = heap.fragment(at);
            check(f != nullptr && f->used == 0 && f->prev_free == back);
            check(static_cast<uint32_t>(std::bit_width(f->size / 32)) - 1 == bin);
            ++in_bins;
            check(in_bins <= free_count);
            back = at;
            at = f->next_free;
        }
    }
    check(in_bins == free_count);
    return largest_free;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::log::set_sink([](auto, auto, std::string_view) {}), true);
    (void)quiet;
    FuzzedDataProvider input(data, size);
    BinHeap* heap = BinHeap::init(region, input.ConsumeIntegralInRange<uint32_t>(192, kRegionSize));
    check(heap != nullptr);
    std::map<uint32_t, Live> live;  // payload offset in the region -> what the block holds
    uint8_t next_fill = 1;
    uint32_t largest_free = verify(*heap, live);
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
            case 1: {
                // Mostly small requests, sometimes anything up to past the capacity.
                const uint32_t n = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 300)
                                                       : input.ConsumeIntegralInRange<uint32_t>(0, kRegionSize);
                auto* block = static_cast<uint8_t*>(heap->allocate(n));
                const bool possible = n != 0 && n <= heap->capacity() - 16 && fragment_size_for(n) <= largest_free;
                check((block != nullptr) == possible);
                if (block != nullptr) {
                    check(reinterpret_cast<uintptr_t>(block) % 16 == 0);
                    std::memset(block, next_fill, n);
                    live[static_cast<uint32_t>(block - region)] = {n, next_fill};
                    next_fill = static_cast<uint8_t>(next_fill % 250 + 1);
                }
                break;
            }
            case 2: {
                if (live.empty()) break;
                auto it = live.begin();
                std::advance(it, input.ConsumeIntegralInRange<size_t>(0, live.size() - 1));
                check(heap->free(region + it->first));
                live.erase(it);
                break;
            }
            case 3: {
                // Any address in or around the region: only a live block's payload may be released.
                const auto offset = input.ConsumeIntegralInRange<int64_t>(-64, kRegionSize + 64);
                auto* address = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(region) + offset);
                const bool is_live = live.contains(static_cast<uint32_t>(offset));
                check(heap->free(address) == (is_live && offset >= 0));
                if (is_live) live.erase(static_cast<uint32_t>(offset));
                break;
            }
        }
        largest_free = verify(*heap, live);
    }
    for (const auto& [offset, block] : live) check(heap->free(region + offset));
    live.clear();
    verify(*heap, live);
    check(heap->allocated() == 0);
    return 0;
}
