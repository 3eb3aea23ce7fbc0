#include "synth/heap.hpp"

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using kiln::testing::TestContext;
using kiln::testing::TestRdram;

constexpr uint32_t kHeap = 0x80200000;
constexpr uint32_t kRegion = 0x80210000;  // a multiple of 16

struct HeapWorld {
    TestRdram rdram;
    TestContext ctx;

    void init(uint32_t start, int32_t length) {
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, start, static_cast<uint32_t>(length)});
    }
    uint32_t alloc(uint32_t count, uint32_t size) {
        return kiln::call_u32(rdram, ctx, game::lib_audio_heap_alloc, {0x11111111, 0x22222222, kHeap, count, size});
    }
    uint32_t word(uint32_t offset) const { return kiln::read32(rdram, kHeap + offset); }
};

TEST(AudioHeap, UnalignedRegionStartsAtTheNextMultipleOf16AndEndsInsideTheRegion) {
    HeapWorld w;
    // Start with remainder 8: base = start + 8; the length loses those 8 bytes, so the heap ends at
    // start + 0x100 rather than 8 bytes past the region.
    w.init(kRegion + 8, 0x100);
    EXPECT_EQ(w.word(0x00), kRegion + 0x10);
    EXPECT_EQ(w.word(0x04), kRegion + 0x10);
    EXPECT_EQ(w.word(0x08), 0xF8u);
    EXPECT_EQ(w.word(0x0C), 0u);
    EXPECT_EQ(w.alloc(1, 0xF0), kRegion + 0x10);
    EXPECT_EQ(w.alloc(1, 1), 0u) << "a block would end past start + length";
}

TEST(AudioHeap, AllocationsRoundUpToWholeBlocksAndFailWithoutChangingTheHeap) {
    struct Step {
        uint32_t count, size;
        uint32_t expected_offset;  // from the region start; ~0u for a failure
    };
    struct Case {
        const char* name;
        int32_t length;
        std::vector<Step> steps;
        uint32_t final_cursor_offset;
    };
    constexpr uint32_t kFail = ~0u;
    const Case cases[] = {
        {"empty request takes nothing", 0x100, {{0, 10, 0}, {7, 0, 0}, {1, 1, 0}}, 0x10},
        {"3 x 10 bytes take 32", 0x100, {{3, 10, 0}, {1, 16, 0x20}}, 0x30},
        {"a block ending exactly at the end fits", 0x40, {{1, 0x30, 0}, {1, 0x10, 0x30}}, 0x40},
        {"one byte more fails", 0x40, {{1, 0x30, 0}, {1, 0x11, kFail}}, 0x30},
        {"a smaller request fits after a failure", 0x40, {{1, 0x41, kFail}, {2, 0x10, 0}}, 0x20},
        // Requests near or past 4 GB fail instead of wrapping: in 32 bits 1 x 0xFFFFFFF0 would move the
        // cursor back by 16, 1 x 0xFFFFFFF9 would round to 0 bytes, 0x10000 x 0x10000 is 0 bytes and
        // 0x10001 x 0x10000 is 0x10000.
        {"a request 16 bytes short of 4 GB fails", 0x40, {{1, 0x10, 0}, {1, 0xFFFFFFF0, kFail}}, 0x10},
        {"a request rounding up to 4 GB fails", 0x40, {{1, 0xFFFFFFF9, kFail}, {1, 0x10, 0}}, 0x10},
        {"a product of 4 GB fails", 0x40, {{0x10000, 0x10000, kFail}}, 0},
        {"a product past 4 GB fails", 0x20000, {{0x10001, 0x10000, kFail}, {1, 0x40, 0}}, 0x40},
    };
    for (const Case& c : cases) {
        HeapWorld w;
        w.init(kRegion, c.length);
        for (const Step& s : c.steps) {
            const uint32_t got = w.alloc(s.count, s.size);
            EXPECT_EQ(got, s.expected_offset == kFail ? 0u : kRegion + s.expected_offset)
                << c.name << ": " << s.count << " x " << s.size;
        }
        EXPECT_EQ(w.word(0x04), kRegion + c.final_cursor_offset) << c.name;
    }
}

TEST(AudioHeap, AllocationKeepsTheFirstTwoArgumentsInItsArgumentArea) {
    HeapWorld w;
    w.init(kRegion, 0x100);
    w.alloc(1, 16);
    const auto sp = static_cast<uint32_t>(w.ctx->r29);
    EXPECT_EQ(kiln::read32(w.rdram, sp), 0x11111111u);
    EXPECT_EQ(kiln::read32(w.rdram, sp + 4), 0x22222222u);
}

TEST(AudioHeap, LengthShorterThanTheRoundingLeavesNothingToTake) {
    HeapWorld w;
    w.init(kRegion + 12, 3);
    EXPECT_EQ(w.word(0x08), 0u);
    EXPECT_EQ(w.alloc(0, 0), kRegion + 0x10);
    EXPECT_EQ(w.alloc(1, 1), 0u);
}

}  // namespace
