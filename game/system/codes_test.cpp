#include "system/codes.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using kiln::testing::TestContext;
using kiln::testing::TestRdram;
using TapTable = std::array<uint8_t, 30>;

constexpr uint64_t kMask50 = (uint64_t{1} << 50) - 1;

// Reference mixing on whole 64-bit integers: rotate within the width, then flip bit 0 unless an odd
// number of tap reads (repetitions counted) found a one.
uint64_t reference_step(uint64_t v, const uint8_t* row, int width) {
    const uint64_t mask = width == 64 ? ~uint64_t{0} : kMask50;
    v = ((v << 1) | (v >> (width - 1))) & mask;
    int ones = 0;
    for (int i = 0; i < 6; ++i) ones += static_cast<int>((v >> (width == 64 ? (row[i] & 63) : (row[i] % 50))) & 1);
    return v ^ static_cast<uint64_t>((ones & 1) == 0);
}

uint64_t reference_mix(uint64_t v, const TapTable& table, int width) {
    for (int r = 0; r < 5; ++r) {
        const uint8_t* row = &table[6 * r];
        for (int i = 0; i < 128 + row[5]; ++i) v = reference_step(v, row, width);
    }
    return v;
}

class CodeMixing : public ::testing::Test {
protected:
    void plant(const TapTable& t) {
        table = t;
        kiln::testing::plant_bytes(rdram, game::kMixTapTable, table);
    }
    uint64_t run(TranslatedFunction* fn, uint64_t v) {
        kiln::call(rdram, ctx, fn, {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)});
        return kiln::result_u64(ctx);
    }
    // A table of the game's shape with taps that never name bit 0 of either width.
    static TapTable random_table(std::mt19937& rng) {
        TapTable t{};
        for (uint8_t& b : t) {
            do {
                b = static_cast<uint8_t>(rng());
            } while ((b & 63) == 0 || b % 50 == 0);
        }
        return t;
    }

    TestRdram rdram;
    TestContext ctx;
    TapTable table{};
};

TEST_F(CodeMixing, UnmixUndoesMixForEveryValueWhenNoTapNamesBitZero) {
    std::mt19937 rng(7);
    for (int t = 0; t < 4; ++t) {
        plant(random_table(rng));
        std::vector<uint64_t> values = {0, kMask50, 1, uint64_t{1} << 49, 0x3FFFF00000000ull, 0xFFFFFFFFull};
        for (int i = 0; i < 200; ++i) values.push_back((uint64_t{rng()} << 32 | rng()) & kMask50);
        for (uint64_t v : values) {
            const uint64_t mixed = run(game::password_mix50, v);
            EXPECT_EQ(mixed >> 50, 0u);
            EXPECT_EQ(run(game::password_unmix50, mixed), v) << std::hex << v;
        }
    }
}

TEST_F(CodeMixing, MixingFollowsTheRowsTapsAndStepCounts) {
    std::mt19937 rng(11);
    for (int t = 0; t < 6; ++t) {
        TapTable any{};
        for (uint8_t& b : any) b = static_cast<uint8_t>(rng());  // taps on bit 0 and beyond bit 63 alike
        if (t == 0) any = {};                                    // every tap on bit 0, 128 steps a row
        plant(any);
        for (int i = 0; i < 50; ++i) {
            const uint64_t v64 = uint64_t{rng()} << 32 | rng();
            EXPECT_EQ(run(game::bits_mix64, v64), reference_mix(v64, table, 64));
            const uint64_t v50 = v64 & kMask50;
            EXPECT_EQ(run(game::password_mix50, v50), reference_mix(v50, table, 50));
        }
    }
}

TEST_F(CodeMixing, FirstStepTurnsZeroIntoOne) {
    // Every tap on bit 1 (an even count of reads): each step rotates and sets bit 0.
    TapTable ones{};
    ones.fill(1);
    for (int r = 0; r < 5; ++r) ones[6 * r + 5] = 1;  // 129 steps a row, 645 in all
    plant(ones);
    EXPECT_EQ(reference_step(0, ones.data(), 50), 1u);
    EXPECT_EQ(reference_step(1, ones.data(), 50), 3u);
    // Ones fill the value from bit 0 up, then zeros do: the pattern repeats every 2W steps, so 645
    // steps leave 2^5 - 1 at 64 bits and 2^45 - 1 at 50 bits.
    EXPECT_EQ(run(game::bits_mix64, 0), 31u);
    EXPECT_EQ(run(game::password_mix50, 0), (uint64_t{1} << 45) - 1);
}

TEST_F(CodeMixing, StrayUpperBitsReachTheLowerHalfOnlyOnTheFirstStep) {
    std::mt19937 rng(3);
    plant(random_table(rng));
    const uint32_t upper = 0xABC00000u | 0x2A5A5u;  // bits above bit 17 set
    const uint32_t lower = 0x80000001u;
    // The first step by hand: at most the low 8 bits of (upper >> 17) join the lower half.
    uint64_t first =
        ((uint64_t{((upper << 1) | (lower >> 31)) & 0x3FFFFu}) << 32) | ((lower << 1) | ((upper >> 17) & 0xFFu));
    int ones = 0;
    for (int i = 0; i < 6; ++i) ones += static_cast<int>((first >> (table[i] % 50)) & 1);
    first ^= static_cast<uint64_t>((ones & 1) == 0);
    uint64_t expected = first;
    for (int r = 0; r < 5; ++r) {
        for (int i = (r == 0 ? 1 : 0); i < 128 + table[6 * r + 5]; ++i)
            expected = reference_step(expected, &table[6 * r], 50);
    }
    EXPECT_EQ(run(game::password_mix50, (uint64_t{upper} << 32) | lower), expected);
}

TEST_F(CodeMixing, ResultsAreSignExtendedHalves) {
    TapTable t{};
    t.fill(5);
    for (int r = 0; r < 5; ++r) t[6 * r + 5] = 5;
    plant(t);
    run(game::bits_mix64, 0x123456789ABCDEF0ull);
    EXPECT_EQ(ctx->r2, kiln::sext32(static_cast<uint32_t>(ctx->r2)));
    EXPECT_EQ(ctx->r3, kiln::sext32(static_cast<uint32_t>(ctx->r3)));
}

}  // namespace
