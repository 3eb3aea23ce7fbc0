/*
 * Runs the bump heap through the game's calling interface, with a new HeapWorld for every heap
 * tested and the expansion hook either installed or absent. The checks compare returned addresses
 * with the two heap words, next address and bytes free. The last two cases write those words
 * directly and so test allocation without bump_heap_init.
 */
#include "world/bump_heap.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

using testing::GameWorld;

// What the host's hook does: clear the expansion region and describe it.
void expansion_hook(uint8_t* rdram, RegisterContext*) {
    for (uint32_t a = kBumpExpansionRegion; a < kBumpExpansionRegion + kBumpExpansionSize; a += 4) {
        kiln::write32(rdram, a, 0);
    }
    // These two words are all that bump_alloc8 reads, so replacing them is enough to move the
    // heap.
    kiln::write32(rdram, kBumpHeapFree, kBumpExpansionSize);
    kiln::write32(rdram, kBumpHeapNext, kBumpExpansionRegion);
}

struct HeapWorld : GameWorld {
    uint32_t alloc(uint32_t size) { return call(bump_alloc8, {size}); }
    uint32_t free_bytes() const { return u32(kBumpHeapFree); }
    uint32_t next() const { return u32(kBumpHeapNext); }
};

TEST(BumpHeap, TheFirstBlockComesFromExpansionMemoryWhenTheHookIsInstalled) {
    HeapWorld w;
    testing::ScopedHostHook hook(HostHook::InitExpansionHeap, expansion_hook);
    // Both regions are dirtied first, so the zeros read later prove a clear and not just untouched
    // memory.
    kiln::write32(w.rdram, kBumpBaseRegion + 0x100, 0xDEADBEEF);
    kiln::write32(w.rdram, kBumpExpansionRegion + 0x100, 0xDEADBEEF);
    w.call(bump_heap_init);
    EXPECT_EQ(w.u32(kBumpBaseRegion + 0x100), 0u) << "the base region is cleared too";
    EXPECT_EQ(w.u32(kBumpExpansionRegion + 0x100), 0u);
    EXPECT_EQ(w.alloc(16), 0x80400000u);
    EXPECT_EQ(w.free_bytes(), 0x3E0000u - 16);
}

TEST(BumpHeap, WithoutTheHookTheHeapStaysInTheBaseRegion) {
    HeapWorld w;
    testing::ScopedHostHook empty(HostHook::InitExpansionHeap, nullptr);
    // The region's last word is dirtied because a clear that stops early would miss it.
    kiln::write32(w.rdram, kBumpBaseRegion + kBumpBaseSize - 4, 0xDEADBEEF);
    w.call(bump_heap_init);
    EXPECT_EQ(w.u32(kBumpBaseRegion + kBumpBaseSize - 4), 0u) << "all 1431000 bytes are cleared";
    EXPECT_EQ(w.free_bytes(), 1431000u);
    EXPECT_EQ(w.alloc(1), 0x8023A070u);
}

TEST(BumpHeap, SizesRoundUpToWholeEightByteBlocks) {
    struct Row {
        uint32_t size, taken;
    };
    // 9 + 7 = 16 is already a multiple of 8, while 8 + 7 = 15 drops back to 8.
    const Row rows[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {0x1001, 0x1008}};
    for (const Row& row : rows) {
        HeapWorld w;
        testing::ScopedHostHook hook(HostHook::InitExpansionHeap, expansion_hook);
        w.call(bump_heap_init);
        EXPECT_EQ(w.alloc(row.size), 0x80400000u) << row.size;
        EXPECT_EQ(w.next(), 0x80400000u + row.taken) << row.size;
        EXPECT_EQ(w.free_bytes(), 0x3E0000u - row.taken) << row.size;
    }
}

TEST(BumpHeap, ExactlyTheBytesFreeFitAndOneBlockMoreDoesNot) {
    HeapWorld w;
    kiln::write32(w.rdram, kBumpHeapNext, 0x80400000);
    kiln::write32(w.rdram, kBumpHeapFree, 64);
    EXPECT_EQ(w.alloc(72), 0u);
    EXPECT_EQ(w.free_bytes(), 64u) << "a refusal changes nothing";
    EXPECT_EQ(w.alloc(64), 0x80400000u);
    EXPECT_EQ(w.free_bytes(), 0u);
    EXPECT_EQ(w.alloc(1), 0u);
    EXPECT_EQ(w.alloc(0), 0x80400040u) << "nothing taken, the next address returned";
}

TEST(BumpHeap, SizesOfTwoGigabytesAreRefusedNotWrappedIntoRoom) {
    HeapWorld w;
    kiln::write32(w.rdram, kBumpHeapNext, 0x80400000);
    kiln::write32(w.rdram, kBumpHeapFree, 0x3E0000);
    // 0x7FFFFFF9 reaches 0x80000000 only through the rounding; taken as signed, all three would be
    // negative and look smaller than the space free.
    for (uint32_t size : {0x80000000u, 0xFFFFFFF0u, 0x7FFFFFF9u}) {
        EXPECT_EQ(w.alloc(size), 0u) << size;
        EXPECT_EQ(w.next(), 0x80400000u) << size;
        EXPECT_EQ(w.free_bytes(), 0x3E0000u) << size;
    }
}

}  // namespace
}  // namespace game
