#include "system/math_calls.hpp"

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/testing.hpp"

namespace game {
namespace {

struct MathCallsTest : ::testing::Test {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
};

// Each goes through the address map, so a stand-in at the routine's address answers; the angle keeps
// only its 16 bits, as the game's callers pass it.
TEST_F(MathCallsTest, SineAndCosineAskTheRoutinesAtTheirAddressesWithA16BitAngle) {
    fakes.add(kSinLookup, "sin").returns_f32(0.25f);
    fakes.add(kCosLookup, "cos").returns_f32(-0.75f);
    EXPECT_EQ(sin_of(rdram, ctx, 0x14000), 0.25f);
    EXPECT_EQ(cos_of(rdram, ctx, 0xFFFF8000u), -0.75f);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "sin");
    EXPECT_EQ(calls[0].args[0], 0x4000u);
    EXPECT_EQ(calls[1].name, "cos");
    EXPECT_EQ(calls[1].args[0], 0x8000u);
}

TEST_F(MathCallsTest, RandomNumbersComeFromTheGeneratorsRoutines) {
    fakes.add(kRandomFloat, "random_float").returns_f32(3.5f);
    fakes.add(kRandomU32, "random_u32").returns(0x12345678);
    EXPECT_EQ(random_float(rdram, ctx, 10.0f), 3.5f);
    EXPECT_EQ(random_word(rdram, ctx), 0x12345678u);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].f12, 10.0f);  // the scale travels in f12
    EXPECT_EQ(calls[1].name, "random_u32");
}

}  // namespace
}  // namespace game
