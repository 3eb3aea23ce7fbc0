/*
 * Checks the block copy, the block clear and the inline word copy against memmove and memset. A
 * fixture holds one region of emulated RDRAM and a shadow vector in console byte order; reset()
 * gives both the same pattern, the test runs a routine on RDRAM and the host function on the
 * shadow, and expect_same() compares the whole region. Because bytes outside the requested range
 * are compared too, a stray write at either end fails as surely as a wrong byte inside. Each round
 * needs its own reset(), since RDRAM and shadow carry over whatever the last round wrote.
 */
#include "system/memory.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// Word-aligned, so the low two bits of an offset are also the alignment of the address.
constexpr uint32_t kBase = 0x80300000;
// The cases below must end inside this size: the furthest, 768 bytes at offset 768, ends exactly
// at 1536.
constexpr uint32_t kRegion = 1536;

// The region of RDRAM beside a shadow of it in the console's byte order, both filled with the same
// pattern; the routines' results must match memmove and memset on the shadow byte for byte.
class BlockMemory : public ::testing::Test {
protected:
    void reset() {
        shadow.resize(kRegion);
        // Neighbouring bytes differ by 7, so a copy shifted by one byte cannot pass for a correct
        // one.
        for (uint32_t i = 0; i < kRegion; ++i) shadow[i] = static_cast<uint8_t>(i * 7 + 1);
        kiln::testing::plant_bytes(rdram, kBase, shadow);
    }
    // A fatal assertion leaves only this helper, not the test that called it; the long loops
    // therefore ask HasFatalFailure() afterwards.
    void expect_same(const char* what) { ASSERT_EQ(kiln::testing::read_bytes(rdram, kBase, kRegion), shadow) << what; }
    uint32_t copy(uint32_t src, uint32_t dst, int32_t count) {
        kiln::call(rdram, ctx, game::lib_block_copy, {src, dst, static_cast<uint32_t>(count)});
        // Only the low 32 bits of v0, to compare with plain N64 addresses.
        return static_cast<uint32_t>(ctx->r2);
    }
    void clear(uint32_t dst, int32_t count) {
        kiln::call(rdram, ctx, game::lib_block_clear, {dst, static_cast<uint32_t>(count)});
    }

    TestRdram rdram;
    TestContext ctx;
    std::vector<uint8_t> shadow;
};

TEST_F(BlockMemory, OverlappingCopiesKeepTheSourceBytesEitherWay) {
    reset();
    // The expected bytes are taken before the call, because the ranges overlap and the copy
    // changes its own source.
    const std::vector<uint8_t> before = kiln::testing::read_bytes(rdram, 0x80300001, 20);
    EXPECT_EQ(copy(0x80300001, 0x80300003, 20), 0x80300003u);
    // The full register holds the address sign-extended from 32 bits, as a MIPS III register does.
    EXPECT_EQ(ctx->r2, 0xFFFFFFFF80300003ull);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, 0x80300003, 20), before);

    reset();
    const std::vector<uint8_t> before2 = kiln::testing::read_bytes(rdram, 0x80300003, 20);
    copy(0x80300003, 0x80300001, 20);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, 0x80300001, 20), before2);
}

TEST_F(BlockMemory, NothingIsWrittenForAnEmptyCountOrTheSameAddress) {
    const int32_t counts[] = {0, -1, -100, INT32_MIN};
    for (int32_t count : counts) {
        reset();
        EXPECT_EQ(copy(kBase + 8, kBase + 100, count), kBase + 100);
        expect_same("empty copy");
    }
    reset();
    EXPECT_EQ(copy(kBase + 5, kBase + 5, 64), kBase + 5);
    expect_same("copy onto itself");
}

// Starts at 40 by 40 offsets give every pair of alignments, with overlap in both directions and
// none. The counts lie on both sides of 16, where the copy may switch from single bytes to whole
// words.
TEST_F(BlockMemory, CopyMatchesMemmoveForEveryAlignmentAndOverlap) {
    const int32_t counts[] = {1,  2,  3,  4,  5,  7,  8,  11, 12, 13, 15,  16, 17,
                              19, 31, 32, 33, 35, 47, 48, 63, 64, 65, 100, 131};
    for (uint32_t s = 0; s < 40; ++s) {
        for (uint32_t d = 0; d < 40; ++d) {
            for (int32_t count : counts) {
                const uint32_t src = 200 + s;
                const uint32_t dst = 200 + d;
                reset();
                ASSERT_EQ(copy(kBase + src, kBase + dst, count), kBase + dst);
                std::memmove(shadow.data() + dst, shadow.data() + src, static_cast<size_t>(count));
                expect_same("copy");
                // Stops at the first bad combination and names it; otherwise one error could
                // repeat over 40,000 copies.
                if (HasFatalFailure()) {
                    ADD_FAILURE() << "src +" << src << " dst +" << dst << " count " << count;
                    return;
                }
            }
        }
    }
}

TEST_F(BlockMemory, LargeCopiesMatchMemmove) {
    struct Case {
        uint32_t src, dst;
        int32_t count;
    };
    const Case cases[] = {{0, 3, 1200}, {3, 0, 1200}, {4, 100, 1000}, {100, 4, 1000}, {1, 513, 1000}, {513, 1, 1000},
                          {2, 6, 1400}, {6, 2, 1400}, {0, 768, 768},  {768, 0, 768},  {7, 770, 700}};
    for (const Case& c : cases) {
        reset();
        copy(kBase + c.src, kBase + c.dst, c.count);
        std::memmove(shadow.data() + c.dst, shadow.data() + c.src, static_cast<size_t>(c.count));
        expect_same("large copy");
    }
}

TEST_F(BlockMemory, ClearSetsExactlyTheCountedBytes) {
    reset();
    // Below 12 bytes the clear goes byte by byte.
    clear(0x80300101, 11);
    std::memset(shadow.data() + 0x101, 0, 11);
    expect_same("11 bytes at an odd address");

    reset();
    // This one takes all three stages: 3 bytes up to the word boundary, 8 bytes as words, then 2
    // single bytes, ending just before 0x8030000E.
    clear(0x80300001, 13);
    std::memset(shadow.data() + 1, 0, 13);
    expect_same("13 bytes from 0x80300001");
    EXPECT_NE(kiln::read8(rdram, 0x8030000E), 0);
    EXPECT_NE(kiln::read8(rdram, 0x80300000), 0);
}

TEST_F(BlockMemory, ClearWithNoPositiveCountClearsNothingAndKeepsV0) {
    const int32_t counts[] = {0, -1, -13, INT32_MIN};
    for (int32_t count : counts) {
        reset();
        // A marker in v0 shows that the clear returns nothing.
        ctx->r2 = 0x1234;
        clear(kBase + 40, count);
        expect_same("empty clear");
        EXPECT_EQ(ctx->r2, 0x1234u);
    }
}

TEST_F(BlockMemory, ClearMatchesMemsetForEveryAlignment) {
    for (uint32_t start = 0; start < 8; ++start) {
        for (int32_t count = 0; count < 140; ++count) {
            reset();
            clear(kBase + 300 + start, count);
            std::memset(shadow.data() + 300 + start, 0, static_cast<size_t>(count));
            expect_same("clear");
            if (HasFatalFailure()) {
                ADD_FAILURE() << "start +" << start << " count " << count;
                return;
            }
        }
    }
    reset();
    // 1 leading byte, 1496 bytes as words and 3 trailing bytes.
    clear(kBase + 3, 1500);
    std::memset(shadow.data() + 3, 0, 1500);
    expect_same("large clear");
}

// The host's word copy takes (from, to) in that order, as the library's copy does, and copies exactly
// the words asked for: memmove on the shadow is the reference.
TEST_F(BlockMemory, TheWordCopyMovesWholeWordsFromTheSourceToTheDestination) {
    reset();
    game::copy_words(rdram, kBase + 8, kBase + 200, 64);
    std::memmove(shadow.data() + 200, shadow.data() + 8, 64);
    expect_same("64 bytes");
    game::copy_words(rdram, kBase + 400, kBase + 4, 0);
    expect_same("nothing");
}

}  // namespace
