/*
 * Checks the arithmetic replacements against the host's own operators, then the results the host
 * cannot compute, and finally the entries that do nothing or return a fixed zero. Operands pass
 * through run_pair, which splits them into registers and joins the result again. The entries get a
 * null RDRAM pointer throughout, so one that starts to use memory would break these tests.
 */
#include "quasar/os_replacements.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace {

using kiln::sext32;
using kiln::testing::read_bytes;
using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// ---- 64-bit arithmetic ----------------------------------------------------------------------------

struct Operands {
    uint64_t x;
    uint64_t y;
};

// Splits x into r4:r5 and y into r6:r7, high word first and each word sign-extended. For y =
// 0xFFFFFFFF, r6 is 0 and r7 is all ones, so an entry that used the whole of r7 would spoil the
// high word.
uint64_t run_pair(TranslatedFunction* fn, uint64_t x, uint64_t y) {
    TestContext ctx;
    ctx->r4 = sext32(static_cast<uint32_t>(x >> 32));
    ctx->r5 = sext32(static_cast<uint32_t>(x));
    ctx->r6 = sext32(static_cast<uint32_t>(y >> 32));
    ctx->r7 = sext32(static_cast<uint32_t>(y));
    fn(nullptr, ctx);
    // Both halves come back sign-extended, as the console's registers hold 32-bit results.
    EXPECT_EQ(ctx->r2, sext32(static_cast<uint32_t>(ctx->r2)));
    EXPECT_EQ(ctx->r3, sext32(static_cast<uint32_t>(ctx->r3)));
    return kiln::result_u64(ctx);
}

// No divisor here may be zero, because the test applies the host's / and % to each row.
const Operands kOperands[] = {
    {0, 1},
    {7, 2},
    {0xFFFFFFFFFFFFFFF9ull, 2},                      // -7
    {0xFFFFFFFFFFFFFFF9ull, 0xFFFFFFFFFFFFFFFEull},  // -7, -2
    {7, 0xFFFFFFFFFFFFFFFEull},
    {0x123456789ABCDEF0ull, 0x1000},
    {0x123456789ABCDEF0ull, 0xFFFFFFFFull},  // a low word with its top bit set
    {0x0000000180000000ull, 0x0000000080000000ull},
    {UINT64_MAX, UINT64_MAX},
    {UINT64_MAX, 1},
    {0x8000000000000000ull, 1},
    {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull},
    {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull},
    {1, UINT64_MAX},
    {0xDEADBEEFCAFEBABEull, 0x0000000100000001ull},
};

TEST(Arithmetic64, MatchesHostArithmetic) {
    for (const Operands& o : kOperands) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << o.x << ", y 0x" << o.y);
        const auto sx = static_cast<int64_t>(o.x);
        const auto sy = static_cast<int64_t>(o.y);
        EXPECT_EQ(run_pair(div_u64_kiln, o.x, o.y), o.x / o.y);
        EXPECT_EQ(run_pair(rem_u64_kiln, o.x, o.y), o.x % o.y);
        // INT64_MIN / -1 overflows and is undefined on the host, so such a row would be left out
        // of the signed comparison; the next test covers it with a fixed result.
        if (!(sx == INT64_MIN && sy == -1)) {
            EXPECT_EQ(run_pair(div_s64_kiln, o.x, o.y), static_cast<uint64_t>(sx / sy));
        }
        EXPECT_EQ(run_pair(mul_64_kiln, o.x, o.y), o.x * o.y);
    }
}

TEST(Arithmetic64, ZeroDivisorsAndOverflowGiveTheDividersResults) {
    struct Case {
        uint64_t x;
        uint64_t div_u;
        uint64_t rem_u;
        // The only column that depends on the sign of x: -1 for zero and above, 1 below zero.
        int64_t div_s;
    };
    const Case cases[] = {
        {0, UINT64_MAX, 0, -1},
        {5, UINT64_MAX, 5, -1},
        {0x7FFFFFFFFFFFFFFFull, UINT64_MAX, 0x7FFFFFFFFFFFFFFFull, -1},
        {0xFFFFFFFFFFFFFFF9ull, UINT64_MAX, 0xFFFFFFFFFFFFFFF9ull, 1},
        {0x8000000000000000ull, UINT64_MAX, 0x8000000000000000ull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << c.x);
        EXPECT_EQ(run_pair(div_u64_kiln, c.x, 0), c.div_u);
        EXPECT_EQ(run_pair(rem_u64_kiln, c.x, 0), c.rem_u);
        EXPECT_EQ(static_cast<int64_t>(run_pair(div_s64_kiln, c.x, 0)), c.div_s);
    }
    // UINT64_MAX is -1 as a signed divisor, and the quotient 2^63 does not fit, so it wraps back
    // to INT64_MIN.
    EXPECT_EQ(run_pair(div_s64_kiln, 0x8000000000000000ull, UINT64_MAX), 0x8000000000000000ull);
}

TEST(Arithmetic64, RegistersAsTheGameSeesThem) {
    TestContext ctx;
    // These registers are zero-extended, unlike those run_pair sets up. The pair still reads as
    // -7, and -7 / 2 = -3 comes back as all ones and 0xFFFFFFFD, each sign-extended.
    ctx->r4 = 0xFFFFFFFF;
    ctx->r5 = 0xFFFFFFF9;  // the low word as unsigned, whatever its upper half says
    ctx->r6 = 0;
    ctx->r7 = 2;
    div_s64_kiln(nullptr, ctx);
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFDull);

    ctx->r4 = 0xFFFFFFFF;
    ctx->r5 = 0xFFFFFFF9;
    ctx->r6 = 0;
    ctx->r7 = 2;
    div_u64_kiln(nullptr, ctx);
    // The same bits unsigned: 0xFFFFFFFFFFFFFFF9 / 2 = 0x7FFFFFFFFFFFFFFC. The top bit of the low
    // word is set, so r3 is sign-extended while r2 is not filled.
    EXPECT_EQ(ctx->r2, 0x7FFFFFFFull);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFCull);
}

// ---- Entries with nothing to do --------------------------------------------------------------------

TEST(OsNoOperations, LeaveEveryRegisterAsItWas) {
    TranslatedFunction* const entries[] = {
        osInitialize_kiln,         interrupts_disable_kiln, interrupts_restore_kiln, invalidate_dcache_kiln,
        osWritebackDCacheAll_kiln, osSetIntMask_kiln,       create_pi_manager_kiln,  rdp_set_next_buffer_kiln,
        pre_nmi_hook_kiln,         osSpTaskLoad_kiln,       osSpTaskYield_kiln,      osCreateViManager_kiln,
        stub_80105EA0_kiln,        stub_80112060_kiln,
    };
    for (TranslatedFunction* fn : entries) {
        TestContext ctx;
        gpr* regs = ctx->gprs();
        // The multiplier is odd, so the 31 values all differ, and a register that is cleared or
        // copied from another shows up.
        for (int i = 1; i < 32; ++i) regs[i] = 0x0123456789ABCDEFull * static_cast<uint64_t>(i);
        RegisterContext before;
        // Copied as raw bytes so that memcmp compares the whole context, padding included.
        std::memcpy(&before, ctx.get(), sizeof before);
        fn(nullptr, ctx);
        EXPECT_EQ(std::memcmp(&before, ctx.get(), sizeof before), 0);
    }
}

TEST(OsFixedAnswers, ReturnZero) {
    for (TranslatedFunction* fn : {osAiGetStatus_kiln, osSpTaskYielded_kiln, stub_8010F890_kiln}) {
        TestContext ctx;
        // A nonzero start value proves that the entry writes r2 itself.
        ctx->r2 = 0x55;
        ctx->r4 = 0x80123450;
        fn(nullptr, ctx);
        EXPECT_EQ(ctx->r2, 0u);
    }
}

}  // namespace
