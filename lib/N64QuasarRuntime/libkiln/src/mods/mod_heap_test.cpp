// The mod heap: its place above the mods, size classes, reuse, merging back to one fragment, the
// exports' register conventions, and frees of anything but a live block, which change nothing.
#include "kiln/mods/mod_heap.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "bin_heap.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/testing/log_capture.hpp"

namespace kiln {
namespace {

using kiln::testing::TestRdram;

constexpr uint32_t kNoModsStart = 0x81000000;

class ModHeap : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        init_heap(rdram, kNoModsStart);
        init_output = ::testing::internal::GetCapturedStdout();
        bin_heap_testing::reset_refusal_notice();
    }
    BinHeap& heap() { return *reinterpret_cast<BinHeap*>(rdram.get() + heap_offset()); }
    uint64_t alloc(uint64_t a0) {
        RegisterContext ctx{};
        ctx.r4 = a0;
        ctx.r2 = 0xDEAD;
        kiln_alloc(rdram, &ctx);
        return ctx.r2;
    }
    void free_guest(uint64_t a0) {
        RegisterContext ctx{};
        ctx.r4 = a0;
        kiln_free(rdram, &ctx);
    }
    // The heap is one free fragment spanning all of its capacity.
    void expect_whole() {
        const BinHeap& h = heap();
        EXPECT_EQ(h.allocated(), 0u);
        const uint32_t bin = 31 - static_cast<uint32_t>(__builtin_clz(h.capacity() / 32));
        EXPECT_EQ(h.nonempty_mask(), 1u << bin);
        EXPECT_EQ(h.bin_head(bin), BinHeap::kHeaderSize);
        const BinHeapFragment* f = heap().fragment(BinHeap::kHeaderSize);
        EXPECT_EQ(f->size, h.capacity());
        EXPECT_EQ(f->next, 0u);
        EXPECT_EQ(f->next_free, 0u);
    }

    TestRdram rdram;
    std::string init_output;
};

TEST_F(ModHeap, WithoutModsTheHeapStartsAt16MBAndTheFirstBlockIsAt0x810000B0) {
    EXPECT_EQ(init_output, "Initializing kiln heap at offset 0x01000000 with size 0x1F000000\n");
    EXPECT_EQ(heap_offset(), 0x01000000u);
    EXPECT_EQ(heap().capacity(), 0x1F000000u - 160u);  // already a multiple of 32
    // 0x81000000 + 160 bytes of header + 16 bytes of fragment header.
    EXPECT_EQ(alloc(1), 0xFFFFFFFF810000B0ull);
}

TEST_F(ModHeap, AStartThatIsNotAlignedIsRoundedUpTo16) {
    ::testing::internal::CaptureStdout();
    init_heap(rdram, 0x81234561);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Initializing kiln heap at offset 0x01234570 with size 0x1EDCBA90\n");
    EXPECT_EQ(alloc(8), 0xFFFFFFFF81234570ull + 176);
}

TEST_F(ModHeap, RequestsTakePowerOfTwoFragmentsWithRoomForTheirHeader) {
    const struct {
        uint32_t request;
        uint32_t fragment;
    } cases[] = {{1, 32}, {16, 32}, {17, 64}, {48, 64}, {49, 128}, {1000, 1024}, {1009, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const uint32_t before = heap().allocated();
        void* block = heap_alloc(rdram, c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(heap().allocated() - before, c.fragment);
    }
    EXPECT_EQ(heap().peak_request(), 1009u);
}

TEST_F(ModHeap, AReleasedBlockIsHandedOutAgain) {
    const uint64_t a = alloc(40);
    const uint64_t b = alloc(40);
    EXPECT_EQ(b - a, 64u);
    free_guest(a);
    EXPECT_EQ(alloc(40), a);
}

// A merged fragment goes to the head of its bin, even when the free neighbour it absorbed was further
// down that bin's list, so the next request of that class takes it.
TEST_F(ModHeap, AFragmentMergedWithAFreeNeighbourGoesToTheHeadOfItsBin) {
    const uint64_t x1 = alloc(16);   // 32 bytes
    const uint64_t n1 = alloc(240);  // 256 bytes
    alloc(16);
    const uint64_t n2 = alloc(240);
    alloc(16);
    free_guest(n1);
    free_guest(n2);  // the bin of 256 to 511 bytes: n2, then n1
    free_guest(x1);  // x1 and n1 make 288 bytes, of the same class
    EXPECT_EQ(alloc(240), x1);
    EXPECT_EQ(alloc(240), n2);
}

TEST_F(ModHeap, ReleasingEveryBlockInAnyOrderMergesBackToOneFragment) {
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 3, 5, 0, 2, 4}, {2, 0, 4, 1, 5, 3}};
    for (const std::vector<int>& order : orders) {
        uint64_t blocks[6];
        const uint32_t sizes[6] = {40, 1, 300, 17, 5000, 64};
        for (int i = 0; i < 6; ++i) blocks[i] = alloc(sizes[i]);
        free_guest(blocks[0]);
        free_guest(blocks[1]);
        // Two neighbours released: one free fragment of their combined size at the first one.
        const BinHeapFragment* first = heap().fragment(static_cast<uint32_t>(blocks[0] - 0xFFFFFFFF81000000ull - 16));
        EXPECT_EQ(first->size, 64u + 32u);
        EXPECT_EQ(first->used, 0u);
        blocks[0] = alloc(40);
        blocks[1] = alloc(1);
        for (int i : order) free_guest(blocks[i]);
        expect_whole();
    }
}

TEST_F(ModHeap, ZeroAndOversizedRequestsGiveZeroAndOnlyTheOversizedOneCounts) {
    EXPECT_EQ(alloc(0), 0u);
    EXPECT_EQ(heap().oom_count(), 0u);
    EXPECT_EQ(alloc(heap().capacity() - 15), 0u);
    EXPECT_EQ(heap().oom_count(), 1u);
    // Only the upper 32 bits differ from a small request: a0's low word is the size.
    EXPECT_EQ(alloc(0x1'00000000ull | 0x10), 0xFFFFFFFF810000B0ull);
    free_guest(0);
    EXPECT_EQ(heap().allocated(), 32u);
}

TEST_F(ModHeap, TheLargestFragmentGoesWhole) {
    // capacity - 16 fits only a fragment the size of the whole heap, which is not a power of two here.
    EXPECT_EQ(alloc(heap().capacity() - 16), 0u);
    ::testing::internal::CaptureStdout();
    init_heap(rdram, 0xA0000000u - 160u - 4096u);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(heap().capacity(), 4096u);
    const uint64_t whole = alloc(4096 - 16);
    EXPECT_NE(whole, 0u);
    EXPECT_EQ(alloc(1), 0u);
    free_guest(whole);
    expect_whole();
}

// A free of anything but a live block: the heap's bytes stay exactly as they were.
TEST_F(ModHeap, FreesOfAnythingButALiveBlockChangeNothingAndAreLoggedOnce) {
    const uint64_t a = alloc(40);
    const uint64_t b = alloc(100);
    const uint64_t c = alloc(8);
    free_guest(b);
    const struct {
        const char* name;
        uint64_t a0;
    } cases[] = {
        {"freed twice", b},
        {"inside a block", a + 32},
        {"not aligned", a + 4},
        {"the heap header", 0xFFFFFFFF81000010ull},
        {"below the heap", 0xFFFFFFFF80400000ull},
        {"past the window", 0xFFFFFFFFA0000010ull},
        {"a user segment address", 0x10},
        {"the last bytes of the window", 0xFFFFFFFF9FFFFFF0ull},
    };
    std::vector<uint8_t> before(1024);
    std::memcpy(before.data(), rdram.get() + heap_offset(), before.size());
    platform::testing::LogCapture log;
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        free_guest(bad.a0);
        EXPECT_EQ(std::memcmp(before.data(), rdram.get() + heap_offset(), before.size()), 0);
    }
    EXPECT_EQ(log.messages(platform::log::Channel::Mods).size(), 1u);
    // A block whose header a neighbour overwrote is refused as well.
    uint8_t* c_header = rdram.get() + (static_cast<uint32_t>(c) - 0x80000000u) - 16;
    const uint32_t wild = 0x40;
    std::memcpy(c_header, &wild, 4);  // next
    free_guest(c);
    EXPECT_EQ(heap().allocated(), 64u + 32u);
    free_guest(a);
    EXPECT_EQ(heap().allocated(), 32u);
}

// A free neighbour whose size game or mod code overwrote with less than a fragment: its class must not
// index past the bins; the neighbour is left alone and the block is released without merging.
TEST_F(ModHeap, AFreeNeighbourWhoseSizeWasOverwrittenIsNotMerged) {
    for (const uint32_t wild_size : {0u, 8u, 31u}) {
        SCOPED_TRACE(wild_size);
        const uint64_t a = alloc(40);   // 64 bytes
        const uint64_t b = alloc(100);  // 128 bytes
        const uint64_t c = alloc(8);
        free_guest(b);
        uint8_t* b_header = rdram.get() + (static_cast<uint32_t>(b) - 0x80000000u) - 16;
        std::memcpy(b_header + 8, &wild_size, 4);  // size
        free_guest(a);
        const BinHeapFragment* first = heap().fragment(static_cast<uint32_t>(a - 0xFFFFFFFF81000000ull - 16));
        EXPECT_EQ(first->used, 0u);
        EXPECT_EQ(first->size, 64u);
        EXPECT_EQ(heap().allocated(), 32u);
        free_guest(c);
        ::testing::internal::CaptureStdout();
        init_heap(rdram, kNoModsStart);
        ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(ModHeap, HostFreeTakesHostPointersAndIgnoresNull) {
    void* block = heap_alloc(rdram, 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap_guest_address(rdram, block), 0x810000B0u);
    heap_free(rdram, nullptr);
    heap_free(rdram, block);
    expect_whole();
}

TEST(BinHeapInit, RefusesANullOrUnalignedBaseAndARegionTooSmall) {
    alignas(16) static uint8_t region[512];
    EXPECT_EQ(BinHeap::init(nullptr, 512), nullptr);
    EXPECT_EQ(BinHeap::init(region + 8, 256), nullptr);
    EXPECT_EQ(BinHeap::init(region, 191), nullptr);
    BinHeap* heap = BinHeap::init(region, 192);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->capacity(), 32u);
    EXPECT_NE(heap->allocate(16), nullptr);
    EXPECT_EQ(heap->allocate(1), nullptr);
}

TEST(ModHeapExports, RegisterHeapExportsEntersAllocAndFree) {
    register_heap_exports();
    EXPECT_EQ(mods::get_base_export("kiln_alloc"), &kiln_alloc);
    EXPECT_EQ(mods::get_base_export("kiln_free"), &kiln_free);
}

}  // namespace
}  // namespace kiln
