/*
 * Runs the decoder on blocks produced by the test encoder, whole, cut short or altered. The
 * fixture puts a block against the end of accessible memory and fills the destination with guard
 * bytes, so a read past the input faults and a write past the output shows. Results are judged by
 * the return value, the decoded bytes, the guard bytes and the decoder's own globals in RDRAM.
 */
#include "system/lzari.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/table_test_world.hpp"
#include "testing/lzari_encoder.hpp"

namespace {

// Initialised before the tests run, for the effect of the call; the value itself is not used.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using kiln::testing::TestContext;
using kiln::testing::TestRdram;
namespace lz = game::lzari;

using game::testing::Encoder;

constexpr uint32_t kMemoryEnd = 0xA0000000;  // the first address past the accessible window
constexpr uint32_t kDest = 0x80400000;
constexpr uint8_t kGuard = 0xEE;

std::vector<uint8_t> text_like(size_t size, uint32_t seed) {
    static const char* const words[] = {"tank",  "armour", "the",   "of",      "cinder", "front",
                                        "shell", "bridge", "river", "north",   "sector", "and",
                                        "unit",  "fuel",   "depot", "command", "harrow", "mark"};
    // The standard fixes the sequence of mt19937, so a seed gives the same text on each run.
    // Drawing from a short word list makes repeats, which the encoder can turn into matches.
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        s += words[rng() % std::size(words)];
        s += (rng() % 9 == 0) ? ".\n" : " ";
    }
    // The loop overshoots by part of a word, so the text is cut to the exact size.
    s.resize(size);
    return {s.begin(), s.end()};
}

// Bytes with few repeats, so that literals dominate.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Records of 12 bytes in which only the index bytes and the low byte of i * 3 vary, giving short
// matches broken by changing bytes.
std::vector<uint8_t> records(size_t count) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t rec[] = {0x00,
                               0x01,
                               static_cast<uint8_t>(i >> 8),
                               static_cast<uint8_t>(i),
                               0x3F,
                               0x80,
                               0,
                               0,
                               static_cast<uint8_t>(i * 3),
                               0xFF,
                               0xFF,
                               0x00};
        v.insert(v.end(), std::begin(rec), std::end(rec));
    }
    return v;
}

class Lzari : public ::testing::Test {
protected:
    // Places the first `length` bytes of the block so that they end exactly where the accessible
    // memory ends: any read past them faults.
    uint32_t place_at_end(const std::vector<uint8_t>& block, size_t length) {
        // The address is rounded down to a whole word: a length of 10 is placed 12 bytes before
        // the end, which leaves two bytes behind it.
        const uint32_t addr = kMemoryEnd - static_cast<uint32_t>((length + 3) & ~size_t{3});
        kiln::testing::plant_bytes(rdram, addr, std::span<const uint8_t>(block.data(), length));
        return addr;
    }
    void guard_destination(uint32_t size, uint32_t extra = 256) {
        const std::vector<uint8_t> guard(size + extra, kGuard);
        kiln::testing::plant_bytes(rdram, kDest, guard);
    }
    int32_t decode(uint32_t compressed, uint32_t block, uint32_t capacity, uint32_t dest = kDest) {
        kiln::call(rdram, ctx, game::lzari_decode, {compressed, block, capacity, dest});
        // The decoder's v0, read as signed so that a failure compares equal to -1.
        return static_cast<int32_t>(ctx->r2);
    }
    // Whole-block round trip with the block at the end of memory and guard bytes after the output.
    void round_trip(const std::vector<uint8_t>& input, bool allow_matches = true) {
        const Encoder::Result enc = Encoder::encode(input, allow_matches);
        const uint32_t block = place_at_end(enc.block, enc.block.size());
        const uint32_t size = static_cast<uint32_t>(input.size());
        guard_destination(size);
        // A fatal failure leaves only this helper; the calling test goes on with its next round
        // trip.
        ASSERT_EQ(decode(static_cast<uint32_t>(enc.block.size()), block, size), 0);
        EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, size), input);
        EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + size, 256), std::vector<uint8_t>(256, kGuard));
        EXPECT_EQ(kiln::read32(rdram, lz::kOutputPointer), kDest + size);
        EXPECT_EQ(kiln::read32(rdram, lz::kDecodedSize), size);
    }
    std::vector<uint32_t> words(uint32_t table, uint32_t count) {
        return kiln::testing::read_words(rdram, table, count);
    }

    // Shared by the decodes of one test, so the decoder's globals still hold the values of the
    // previous run when the next one starts.
    TestRdram rdram;
    TestContext ctx;
};

TEST_F(Lzari, DecodesWhatTheEncoderWrote) {
    round_trip(text_like(20000, 1));
    round_trip(random_bytes(3000, 2));
    round_trip(records(700));
    round_trip(std::vector<uint8_t>(10000, 'A'));  // runs: matches that overlap their own output
    round_trip({'x'});
    round_trip({'a', 'b', 'c'});
    const Encoder::Result enc = Encoder::encode(text_like(5000, 3));
    // Shows that text of this kind really exercises matches and does not pass on literals alone.
    EXPECT_GT(enc.matches, 100u);
}

TEST_F(Lzari, KeepsTheCallersSizeAndCapacity) {
    const std::vector<uint8_t> input = text_like(900, 4);
    const Encoder::Result enc = Encoder::encode(input);
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    guard_destination(1000);
    ASSERT_EQ(decode(static_cast<uint32_t>(enc.block.size()), block, 1000), 0);
    EXPECT_EQ(kiln::read32(rdram, lz::kCompressedSize), enc.block.size());
    EXPECT_EQ(kiln::read32(rdram, lz::kCapacity), 1000u);
    // The capacity is only a limit: the 100 bytes between the decoded size and the capacity must
    // stay untouched.
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + 900, 100), std::vector<uint8_t>(100, kGuard));
}

TEST_F(Lzari, FirstSymbolMayBeAMatchIntoTheInitialSpaces) {
    const std::string rest = "hello, spaces";
    // The decoder fills its window with spaces before the first symbol, so a block may open with a
    // match although nothing has been written yet.
    std::vector<uint8_t> input(24 + rest.size(), ' ');
    std::copy(rest.begin(), rest.end(), input.begin() + 24);
    const Encoder::Result enc = Encoder::encode(input);
    // Without this the round trip could pass with a literal first and never reach the case.
    ASSERT_TRUE(enc.first_is_match);
    round_trip(input);
}

TEST_F(Lzari, SymbolModelRescalesWhenItsTotalReachesTheLimitAndPositionsStayAsBuilt) {
    // Literals only: every symbol adds one to the total, which starts at 314.
    const uint32_t before_limit = lz::kMaxCumulative - 314;
    // 32767 - 314 = 32453 literals bring the total to exactly the limit. Rescaling waits for the
    // next symbol, so the total is still 32767.
    round_trip(random_bytes(before_limit, 5), false);
    EXPECT_EQ(kiln::read32(rdram, lz::kSymbolCumulative), lz::kMaxCumulative);

    // The one extra symbol finds the total at the limit. Rounding up adds at most a half for each
    // of the 314 symbols, so the new total is at most 16540 plus the symbol just counted, below
    // the bound of 16783.
    round_trip(random_bytes(before_limit + 1, 5), false);
    const uint32_t total = kiln::read32(rdram, lz::kSymbolCumulative);
    EXPECT_LT(total, lz::kMaxCumulative / 2 + 400);
    // The total is the sum of the halved frequencies, plus the symbol just counted.
    const std::vector<uint32_t> freq = words(lz::kSymbolFrequency, lz::kSymbolCount + 1);
    uint32_t sum = 0;
    // Starts at 1 because entry 0 is the sentinel, not a symbol.
    for (uint32_t s = 1; s <= lz::kSymbolCount; ++s) sum += freq[s];
    EXPECT_EQ(total, sum);

    round_trip(text_like(40000, 6));  // many matches, and rescaled symbols along the way
    // Rebuilds the position table independently of RDRAM; equality after a long decode shows that
    // decoding positions does not change it.
    std::vector<uint32_t> built(lz::kWindowSize + 1, 0);
    for (uint32_t i = lz::kWindowSize; i >= 1; --i) built[i - 1] = built[i] + 10000 / (i + 200);
    EXPECT_EQ(words(lz::kPositionCumulative, lz::kWindowSize + 1), built);
}

TEST_F(Lzari, SizeUpToTheCapacityDecodesAndOneMoreIsRefusedUntouched) {
    const std::vector<uint8_t> input = text_like(777, 7);
    const Encoder::Result enc = Encoder::encode(input);
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    const auto compressed = static_cast<uint32_t>(enc.block.size());

    guard_destination(777);
    EXPECT_EQ(decode(compressed, block, 777), 0);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 777), input);

    // The first decode overwrote the guard bytes, so they are laid again before the refused one.
    guard_destination(777);
    EXPECT_EQ(decode(compressed, block, 776), -1);
    // 1033 is the 777 bytes of output plus the 256 bytes of guard behind them.
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 1033), std::vector<uint8_t>(1033, kGuard));

    std::vector<uint8_t> empty = enc.block;
    // The first four bytes are the header's size, here set to 0.
    empty[0] = empty[1] = empty[2] = empty[3] = 0;
    const uint32_t empty_block = place_at_end(empty, empty.size());
    EXPECT_EQ(decode(compressed, empty_block, 777), -1);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 1033), std::vector<uint8_t>(1033, kGuard));
}

TEST_F(Lzari, TruncatedBlocksAreRefusedWithoutReadingPastThem) {
    const std::vector<std::vector<uint8_t>> inputs = {text_like(6000, 8), random_bytes(2500, 9), records(300)};
    for (const auto& input : inputs) {
        const Encoder::Result enc = Encoder::encode(input);
        const auto size = static_cast<uint32_t>(input.size());
        // Lengths advance in multiples of 4, so each block ends exactly at the end of memory; a
        // block of 3000 bytes would be cut in steps of 44. The loop stops at least 4 bytes short
        // of the whole block because the decoder supplies up to three zero bytes itself, and a
        // smaller cut could still decode.
        for (size_t length = 4; length + 4 <= enc.block.size();
             length += std::max<size_t>(4, enc.block.size() / 64 & ~size_t{3})) {
            const uint32_t block = place_at_end(enc.block, length);
            guard_destination(size);
            EXPECT_EQ(decode(static_cast<uint32_t>(length), block, size), -1)
                << "kept " << length << " of " << enc.block.size();
            // Only the bytes behind the full size are compared, as a cut block leaves a decoded
            // beginning in the destination.
            EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + size, 256), std::vector<uint8_t>(256, kGuard));
        }
    }
}

TEST_F(Lzari, InputsWithoutRoomForAHeaderAreRefused) {
    const Encoder::Result enc = Encoder::encode(text_like(100, 10));
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    // The size header alone takes 4 bytes.
    for (uint32_t compressed : {0u, 1u, 3u}) EXPECT_EQ(decode(compressed, block, 100), -1);
    // Blocks outside the emulated memory.
    EXPECT_EQ(decode(100, kMemoryEnd, 100), -1);
    // The claimed 100 bytes shrink to the two that remain, too few for the header.
    EXPECT_EQ(decode(100, kMemoryEnd - 2, 100), -1);
    EXPECT_EQ(decode(100, 0x00001000, 100), -1);
}

TEST_F(Lzari, ClaimedSizesBeyondMemoryStopAtItsEnd) {
    const std::vector<uint8_t> input = text_like(3000, 11);
    const Encoder::Result enc = Encoder::encode(input);
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    guard_destination(3000);
    // Block address plus size does not fit 32 bits here. The decoder limits the end to that of
    // memory and still succeeds, since the block itself is whole.
    EXPECT_EQ(decode(0xFFFFFFFFu, block, 3000), 0);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 3000), input);
}

TEST_F(Lzari, AHeaderClaimingMoreThanTheDataHoldsFails) {
    const std::vector<uint8_t> input = text_like(4000, 12);
    Encoder::Result enc = Encoder::encode(input);
    const uint32_t claimed = 8000;
    enc.block[0] = 0;
    enc.block[1] = 0;
    // The header is big-endian: 8000 is 0x1F40, stored as 0x1F and 0x40.
    enc.block[2] = static_cast<uint8_t>(claimed >> 8);
    enc.block[3] = static_cast<uint8_t>(claimed);
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    guard_destination(claimed);
    EXPECT_EQ(decode(static_cast<uint32_t>(enc.block.size()), block, claimed), -1);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 4000), input);  // what was there decodes first
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + claimed, 256), std::vector<uint8_t>(256, kGuard));
}

TEST_F(Lzari, AMatchRunningPastTheHeaderSizeStopsAtIt) {
    // "abc" then one match of 57 bytes; a header of 10 bytes cuts through the match.
    std::vector<uint8_t> input;
    for (int i = 0; i < 20; ++i) input.insert(input.end(), {'a', 'b', 'c'});
    Encoder::Result enc = Encoder::encode(input);
    // Three literals and one match, which confirms that the match to be cut is there.
    ASSERT_EQ(enc.symbols, 4u);
    enc.block[0] = enc.block[1] = enc.block[2] = 0;
    enc.block[3] = 10;
    const uint32_t block = place_at_end(enc.block, enc.block.size());
    guard_destination(10);
    // The literals give 3 bytes and the match 7 of its 57 before the size is reached. The
    // unfinished match makes the result -1 although all 10 bytes were written.
    EXPECT_EQ(decode(static_cast<uint32_t>(enc.block.size()), block, 10), -1);
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest, 10), std::vector<uint8_t>(input.begin(), input.begin() + 10));
    EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + 10, 256), std::vector<uint8_t>(256, kGuard));
}

TEST_F(Lzari, DamagedBlocksStayInsideTheirInputAndOutput) {
    const std::vector<uint8_t> input = text_like(5000, 13);
    const Encoder::Result enc = Encoder::encode(input);
    std::mt19937 rng(14);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> damaged = enc.block;
        const int flips = 1 + static_cast<int>(rng() % 8);
        // Offsets start at 4, so the header keeps its size of 5000. The xor value is never 0, so
        // each step changes the byte it hits.
        for (int i = 0; i < flips; ++i)
            damaged[4 + rng() % (damaged.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        // Every third round also cuts the block to a random length that still holds the header.
        if (round % 3 == 0) damaged.resize(4 + rng() % (damaged.size() - 4));
        // Rounded down to whole words so that the data ends exactly at the end of memory and a
        // read past it faults.
        const uint32_t block = place_at_end(damaged, damaged.size() & ~size_t{3});
        guard_destination(5000);
        const int32_t result = decode(static_cast<uint32_t>(damaged.size() & ~size_t{3}), block, 5000);
        // Altered data may still decode to the full size, so either result is accepted; the test
        // is about staying within bounds.
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_EQ(kiln::testing::read_bytes(rdram, kDest + 5000, 256), std::vector<uint8_t>(256, kGuard));
    }
}

}  // namespace
