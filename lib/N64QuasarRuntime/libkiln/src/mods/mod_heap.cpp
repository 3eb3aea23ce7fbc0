#include "kiln/mods/mod_heap.hpp"

#include <cstdio>

#include "bin_heap.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/rdram.hpp"

namespace kiln {
namespace {

// Written by the Game Start Thread before the game's threads run, read by them afterwards.
struct HeapState {
    uint32_t offset = 0;
    bool ready = false;
};
HeapState heap_state;

BinHeap* heap(uint8_t* rdram) {
    return heap_state.ready ? reinterpret_cast<BinHeap*>(rdram + heap_state.offset) : nullptr;
}

// The exports and the host functions share these rather than call each other: in a shared library a
// call to an exported function goes through the PLT, which the exports would pay on every call.
void* allocate(uint8_t* rdram, uint32_t size) {
    BinHeap* h = heap(rdram);
    return h != nullptr ? h->allocate(size) : nullptr;
}

uint32_t guest_address(const uint8_t* rdram, const void* block) {
    return kKseg0Base + static_cast<uint32_t>(static_cast<const uint8_t*>(block) - rdram);
}

uint64_t guest_result(const uint8_t* rdram, const void* block) {
    return block != nullptr ? static_cast<uint64_t>(static_cast<int32_t>(guest_address(rdram, block))) : 0;
}

// Out of line, so that the common path of kiln_alloc needs no registers saved across a call.
[[gnu::noinline]] void kiln_alloc_general(uint8_t* rdram, RegisterContext* ctx) {
    BinHeap* h = heap(rdram);
    ctx->r2 = guest_result(rdram, h != nullptr ? h->allocate_general(static_cast<uint32_t>(ctx->r4)) : nullptr);
}

}  // namespace

uint32_t heap_offset() { return heap_state.offset; }

void init_heap(uint8_t* rdram, uint32_t start_vram) {
    const uint32_t offset = ((start_vram + 15u) & ~15u) - kKseg0Base;
    const uint32_t size = offset < kRdramCommittedSize ? kRdramCommittedSize - offset : 0;
    std::printf("Initializing kiln heap at offset 0x%08X with size 0x%08X\n", offset, size);
    std::fflush(stdout);
    heap_state.offset = offset;
    heap_state.ready = BinHeap::init(rdram + offset, size) != nullptr;
}

void register_heap_exports() {
    mods::register_base_export("kiln_alloc", kiln_alloc);
    mods::register_base_export("kiln_free", kiln_free);
}

void* heap_alloc(uint8_t* rdram, uint32_t size) { return allocate(rdram, size); }

void heap_free(uint8_t* rdram, void* block) {
    BinHeap* h = heap(rdram);
    if (h != nullptr && block != nullptr) h->free(block);
}

uint32_t heap_guest_address(const uint8_t* rdram, const void* block) { return guest_address(rdram, block); }

void kiln_alloc(uint8_t* rdram, RegisterContext* ctx) {
    BinHeap* h = heap(rdram);
    if (h != nullptr) [[likely]] {
        if (void* block = h->allocate_fast(static_cast<uint32_t>(ctx->r4))) {
            ctx->r2 = guest_result(rdram, block);
            return;
        }
    }
    kiln_alloc_general(rdram, ctx);
}

void kiln_free(uint8_t* rdram, RegisterContext* ctx) {
    const auto address = static_cast<uint32_t>(ctx->r4);
    if (address == 0) return;
    BinHeap* h = heap(rdram);
    if (h == nullptr) return;
    // An address outside the 512 MB window cannot be a block; the heap checks the rest before it
    // touches anything.
    const uint32_t offset = address - kKseg0Base;
    if (offset >= kRdramCommittedSize) {
        h->free(rdram);  // refused as outside the heap, and noticed like any other stray free
        return;
    }
    h->free(rdram + offset);
}

}  // namespace kiln
