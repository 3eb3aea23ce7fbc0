/*
 * Runs the 64-bit comparison, conversion and division helpers on emulated memory and registers and
 * checks them against hand-worked numbers and the host's own arithmetic. The fixture first plants
 * the tables the helpers read; small wrappers then split each 64-bit operand into halves, high
 * first, make the call and read the answer back from the context. The two division wrappers reach
 * the shared core through the address map, while one test calls the core directly. Zero divisors
 * end the process, so those calls run in child processes.
 */
#include "system/compiler_rt.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/table_test_world.hpp"

namespace {

// Evaluated during static initialisation for its effect; the value is never read. lib_u64_divmod_a
// and lib_u64_divmod_b look the core up by address at run time, so quotient() and remainder()
// depend on a filled function table.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// GoogleTest builds a new fixture object for each test, so memory and registers do not carry over
// between tests, but calls within one test share them.
class CompilerRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bit_lengths(256);
        // leading_zeros indexes this with a word's top non-zero byte: 0x1234 reads entry 0x12,
        // which is 5, and gives 32 - (5 + 8) = 19. Entry 0 can stay zero because the helper is
        // used on non-zero words only.
        for (int i = 1; i < 256; ++i) bit_lengths[i] = static_cast<uint8_t>(std::bit_width(static_cast<unsigned>(i)));
        kiln::testing::plant_bytes(rdram, game::kBitLengthTable, bit_lengths);
        // The three constants lie 8 bytes apart, so one run of doubles fills them all; the order
        // here must follow their addresses.
        kiln::testing::plant_doubles(rdram, game::kHighHalfCorrection, {4294967296.0, 65536.0, 4294967296.0});
    }

    uint32_t cmp(uint64_t a, uint64_t b) {
        kiln::call(rdram, ctx, game::lib_cmp64, {hi(a), lo(a), hi(b), lo(b)});
        return static_cast<uint32_t>(ctx->r2);
    }
    float to_float(int64_t x) {
        // Going through unsigned keeps the two's complement bits, so hi() and lo() yield the
        // register halves of a negative value.
        const auto u = static_cast<uint64_t>(x);
        return kiln::call_f32(rdram, ctx, game::lib_i64_to_float, {hi(u), lo(u)});
    }
    uint64_t quotient(uint64_t n, uint64_t d) {
        kiln::call(rdram, ctx, game::lib_u64_divmod_a, {hi(n), lo(n), hi(d), lo(d)});
        return kiln::result_u64(ctx);
    }
    // The helper passes the core a slot in its own stack frame and returns what was stored there,
    // so this also exercises the remainder store.
    uint64_t remainder(uint64_t n, uint64_t d) {
        kiln::call(rdram, ctx, game::lib_u64_divmod_b, {hi(n), lo(n), hi(d), lo(d)});
        return kiln::result_u64(ctx);
    }

    static uint32_t hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
    static uint32_t lo(uint64_t v) { return static_cast<uint32_t>(v); }

    TestRdram rdram;
    TestContext ctx;
};

TEST_F(CompilerRuntime, CompareTakesTheHighHalfAsSignedAndTheLowHalfAsUnsigned) {
    struct Case {
        uint64_t a, b;
        uint32_t expected;
    };
    // The second pair has high halves -1 and 0, so an unsigned comparison of them would answer 2
    // instead of 0. The sixth has equal high halves and low halves 0x80000000 and 1, which a
    // signed comparison would order the wrong way.
    const Case cases[] = {
        {0x00000000FFFFFFFFull, 0x0000000100000000ull, 0},
        {0xFFFFFFFF00000000ull, 0, 0},
        {0, 0xFFFFFFFF00000000ull, 2},
        {5, 5, 1},
        {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 2},
        {0x1234567880000000ull, 0x1234567800000001ull, 2},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmp(c.a, c.b), c.expected) << std::hex << c.a << " vs " << c.b;
        const auto sa = static_cast<int64_t>(c.a);
        const auto sb = static_cast<int64_t>(c.b);
        EXPECT_EQ(c.expected, sa < sb ? 0u : sa == sb ? 1u : 2u);
    }
    // v0 holds the result as a register does: a small non-negative value.
    cmp(1, 2);
    // cmp() returns just the low 32 bits, so the whole register is checked here.
    EXPECT_EQ(ctx->r2, 0u);
}

TEST_F(CompilerRuntime, ConversionToFloatGivesTheWorkedResults) {
    EXPECT_EQ(to_float((int64_t{1} << 53) + 1), 9007199254740992.0f);
    EXPECT_EQ(to_float(-1), -1.0f);
    EXPECT_EQ(to_float(std::numeric_limits<int64_t>::max()), 9223372036854775808.0f);
}

TEST_F(CompilerRuntime, ConversionToFloatRoundsToNearestLikeTheHost) {
    // 0x4000004000000001 lies one above a tie between two floats. A double near 2^62 steps by 1024
    // and would drop that 1, leaving the tie to round down to even; the helper turns the low half
    // into 0x801, whose 0x800 survives and forces the rounding up.
    std::vector<int64_t> values = {0,
                                   1,
                                   -1,
                                   std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max(),
                                   std::numeric_limits<int64_t>::min() + 1,
                                   0xFFFFFF,
                                   0x1000001,  // a tie below 2^53, rounds to even
                                   0x1000003,
                                   (int64_t{1} << 53) + 0x7FF,
                                   (int64_t{1} << 53) + 0x800,
                                   0x0020000000000001,
                                   0x7FFFFF8000000000,  // exactly half way between two floats near 2^63
                                   0x7FFFFF8000000001,
                                   0x7FFFFF7FFFFFFFFF,
                                   0x4000004000000000,  // tie, rounds to even (down)
                                   0x4000004000000001,
                                   0x400000C000000000,  // tie, rounds to even (up)
                                   -0x4000004000000001,
                                   0x00000000FFFFFFFF,
                                   0x0000000080000000,
                                   0x0000000180000001};
    std::mt19937_64 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads the values over all bit lengths; unshifted ones would nearly
        // all lie above 2^53.
        const int shift = static_cast<int>(rng() % 64);
        values.push_back(static_cast<int64_t>(rng() >> shift) * ((rng() & 1) ? 1 : -1));
    }
    for (int64_t v : values) {
        // Comparing bits also tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::bit_cast<uint32_t>(to_float(v)), std::bit_cast<uint32_t>(static_cast<float>(v))) << v;
    }
}

TEST_F(CompilerRuntime, DivisionGivesTheWorkedResults) {
    // Here 3 is shifted left by 30 to set its top bit, and the remainder comes out as 0x40000000,
    // shifted back to 1.
    EXPECT_EQ(quotient(uint64_t{1} << 32, 3), 0x55555555u);
    EXPECT_EQ(remainder(uint64_t{1} << 32, 3), 1u);
    EXPECT_EQ(quotient(5, uint64_t{1} << 32), 0u);
    EXPECT_EQ(remainder(5, uint64_t{1} << 32), 5u);
}

TEST_F(CompilerRuntime, DivisionAgreesWithHostArithmetic) {
    // The fixed pairs steer divide() through its branches. For 2^64 - 1 by 0x80000000 no shift is
    // needed and the high half is not below the divisor, so the upper quotient word is 1 and
    // 0x7FFFFFFF goes on to the second step.
    std::vector<std::pair<uint64_t, uint64_t>> cases = {
        {0, 1},
        {1, 1},
        {0xFFFFFFFFFFFFFFFFull, 1},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},
        {0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull},  // INT64_MIN / -1 as unsigned values
        {0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull},
        {0x8000000000000000ull, 0x8000000000000000ull},
        {0x8000000000000000ull, 0x8000000000000001ull},
        {0xFFFFFFFF00000000ull, 0xFFFFFFFFull},
        {0xFFFFFFFFFFFFFFFFull, 0x80000000ull},
        {0xFFFFFFFFFFFFFFFFull, 0x100000000ull},
        {0xFFFFFFFFFFFFFFFFull, 0x100000001ull},
        {0x123456789ABCDEF0ull, 0x1ull},
        {0x123456789ABCDEF0ull, 0x10000ull},
        {0x123456789ABCDEF0ull, 0xFFFFull},
        {0x7FFFFFFF00000000ull, 0x7FFFFFFF00000001ull},
        {0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull},
        {0x00000001FFFFFFFEull, 0x00000000FFFFFFFFull},  // high half equal to the divisor's low half
        {0x0000800000000000ull, 0x0000800000000000ull},
        {0x0000FFFFFFFFFFFFull, 0x00008000FFFFFFFFull},
        {0x7FFF800000000000ull, 0x0000800000000001ull},  // estimated digits that need correcting
        {0x8000000000000000ull, 0x0000000080000001ull},
        {0xFFFFFFFE00000001ull, 0xFFFFFFFFull},
    };
    std::mt19937_64 rng(99);
    for (int i = 0; i < 50000; ++i) {
        const uint64_t n = rng() >> (rng() % 64);
        uint64_t d = rng() >> (rng() % 64);
        // Zero would end the program in the helper and is undefined for the host's / and %.
        if (d == 0) d = 1;
        cases.emplace_back(n, d);
    }
    // Divisors whose upper 16 bits make poor digit estimates, with numerators near their multiples.
    const uint64_t hard[] = {0x80000001ull,         0x8000FFFFull,         0xFFFF0001ull,
                             0x80010000ull,         0x800000000001ull,     0x8000FFFF00000000ull,
                             0x80000000FFFFFFFFull, 0x0000800100000000ull, 0x1FFFF0001ull};
    // With divisor 0x8000FFFF and high word 0x8000FFFE, the first digit is estimated as 0x10001
    // and corrected twice to 0xFFFF. Numerators at a multiple or one below it expose a quotient
    // that is off by one; products that wrap past 64 bits are still valid numerators.
    for (uint64_t d : hard) {
        for (int i = 0; i < 2000; ++i) {
            const uint64_t q = rng() >> (rng() % 64);
            const uint64_t base = d * q;
            cases.emplace_back(base, d);
            cases.emplace_back(base - 1, d);
            cases.emplace_back(base + d - 1, d);
        }
    }
    for (const auto& [n, d] : cases) {
        ASSERT_EQ(quotient(n, d), n / d) << std::hex << n << " / " << d;
        ASSERT_EQ(remainder(n, d), n % d) << std::hex << n << " % " << d;
    }
}

TEST_F(CompilerRuntime, CoreStoresTheRemainderOnlyWhenGivenAnAddress) {
    constexpr uint32_t kSlot = 0x80300000;
    // A recognisable pattern shows whether the slot was written.
    kiln::testing::plant_words(rdram, kSlot, {0xAAAAAAAA, 0xBBBBBBBB});
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    kiln::call(rdram, ctx, game::lib_u64_divmod_core, {0x00000001, 0x00000007, 0, 0x10, kSlot});
    EXPECT_EQ(kiln::result_u64(ctx), 0x100000007ull / 0x10);
    EXPECT_EQ(kiln::read64(rdram, kSlot), 0x7u);
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);

    // The first call replaced the pattern with 7, so it is planted again before checking that
    // address 0 leaves the slot alone.
    kiln::testing::plant_words(rdram, kSlot, {0xAAAAAAAA, 0xBBBBBBBB});
    kiln::call(rdram, ctx, game::lib_u64_divmod_core, {0x00000001, 0x00000007, 0, 0x10, 0});
    EXPECT_EQ(kiln::read64(rdram, kSlot), 0xAAAAAAAABBBBBBBBull);
}

TEST_F(CompilerRuntime, ResultsAreSignExtendedRegisterPairs) {
    quotient(0xFFFFFFFFFFFFFFFFull, 1);
    // Each half is sign-extended on its own: 0xFFFFFFFF fills its register with ones, and below a
    // low half of 0x80000000 does so while the high half stays 0.
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFFull);
    remainder(0x0000000080000000ull, 0x100000000ull);
    EXPECT_EQ(ctx->r2, 0u);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFF80000000ull);
}

TEST_F(CompilerRuntime, ZeroDivisorEndsWithTheBreakReport) {
    const uint64_t numerators[] = {0, 1, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull};
    for (uint64_t n : numerators) {
        // The child process takes the exit, so the test run goes on. GoogleTest matches the
        // child's stderr, hence stdout is redirected there before the call.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                quotient(n, 0);
            },
            ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80113FC4");
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                remainder(n, 0);
            },
            ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80113FC4");
    }
}

TEST(MipsWordDivision, ZeroDivisorGivesTheProcessorResultInsteadOfTrapping) {
    EXPECT_EQ(game::divu_mips(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(game::remu_mips(7, 0), 7u);
    EXPECT_EQ(game::divu_mips(7, 2), 3u);
    EXPECT_EQ(game::remu_mips(7, 2), 1u);
}

}  // namespace
