/*
 * Checks the generator through the guest-register interface: seeds are planted in RDRAM, a routine
 * is called, then both its result and the stored state are compared. Most expected words are fixed
 * literals, so a change of multiplier, increment or half-swap shows up at once. The float tests
 * instead pick the state they want to see and seed the one before it with state_before, since each
 * call steps before it uses the state.
 */
#include "system/random.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "system/math_test_world.hpp"

namespace game {
namespace {

using testing::MathWorld;

constexpr uint32_t kCorrectionAddr = 0x800725B0;
constexpr uint32_t kDivisorAddr = 0x800725B8;

// The state that steps to `next`: the generator run backwards with the inverse of 69069 mod 2^32.
uint32_t state_before(uint32_t next) {
    // An odd number is its own inverse modulo 8, so the start value has 3 correct bits; the rounds
    // give 6, 12, 24 and 48, already past the 32 needed, and the fifth changes nothing.
    uint32_t inverse = 69069u;  // Newton's iteration doubles the correct low bits each round
    for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
    return (next - 1u) * inverse;
}

class RandomTest : public ::testing::Test {
protected:
    // random_float reads both constants from RDRAM, so they must be planted before any float call.
    RandomTest() {
        kiln::writef64(w.rdram, kCorrectionAddr, 4294967296.0);
        w.set_f(kDivisorAddr, 4294967296.0f);
    }
    uint32_t seed() const { return kiln::read32(w.rdram, kRandomSeed); }
    void set_seed(uint32_t s) { kiln::write32(w.rdram, kRandomSeed, s); }
    MathWorld w;
};

TEST_F(RandomTest, SequenceFromStateZero) {
    set_seed(0);
    const uint32_t results[] = {0x00010000, 0x0DCE0001, 0x83F71C59, 0x37CCC359};
    const uint32_t states[] = {0x00000001, 0x00010DCE, 0x1C5983F7, 0xC35937CC};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.call_u32(random_u32), results[i]) << i;
        EXPECT_EQ(seed(), states[i]) << i;
    }
}

TEST_F(RandomTest, ResultIsSignExtendedInV0) {
    // The step gives 0x1C5983F7, whose swapped form has bit 31 set; only such a result can show
    // the sign extension.
    set_seed(0x00010DCE);
    w.call_u32(random_u32);
    EXPECT_EQ(w.ctx->r2, 0xFFFFFFFF83F71C59ull);
}

TEST_F(RandomTest, StepFromAGivenState) {
    set_seed(0x12345678);
    EXPECT_EQ(w.call_u32(random_u32), 0x561992C5u);
    EXPECT_EQ(seed(), 0x92C55619u);
}

TEST_F(RandomTest, FloatFromStateZeroUsesTheStateOne) {
    set_seed(0);
    EXPECT_EQ(w.call_f12(random_float, 4294967296.0f), 1.0f);
    EXPECT_EQ(seed(), 1u);
}

TEST_F(RandomTest, OnlyANegativeStateTakesTheCorrection) {
    // With NaN planted, a positive state that touched the correction would return NaN and fail the
    // comparison.
    kiln::writef64(w.rdram, kCorrectionAddr, std::numeric_limits<double>::quiet_NaN());
    set_seed(state_before(0x40000000));
    EXPECT_EQ(w.call_f12(random_float, 8.0f), 2.0f);  // 2^30 / 2^32 x 8

    kiln::writef64(w.rdram, kCorrectionAddr, 4294967296.0);
    set_seed(state_before(0x80000000));
    EXPECT_EQ(w.call_f12(random_float, 8.0f), 4.0f);  // -2^31 + 2^32 = 2^31
    set_seed(state_before(0xFFFFFFFF));
    EXPECT_EQ(w.call_f12(random_float, 1.0f), 1.0f);  // 2^32 - 1 rounds up to 2^32 in single precision
}

TEST_F(RandomTest, FloatUsesTheWholeStateNotTheSwappedOne) {
    // The swapped form of this state is 1, so using it would return 1 instead of 65536.
    set_seed(state_before(0x00010000));
    EXPECT_EQ(w.call_f12(random_float, 4294967296.0f), 65536.0f);
}

TEST_F(RandomTest, ZeroScaleStillAdvances) {
    set_seed(0x12345678);
    EXPECT_EQ(w.call_f12(random_float, 0.0f), 0.0f);
    EXPECT_EQ(seed(), 0x92C55619u);
}

TEST_F(RandomTest, FloatAndWordDrawFromOneSequence) {
    set_seed(0);
    w.call_f12(random_float, 1.0f);
    EXPECT_EQ(w.call_u32(random_u32), 0x0DCE0001u);
}

TEST_F(RandomTest, SetSeedIgnoresTheUpperHalfOfTheRegister) {
    w.ctx->r4 = 0xFFFFFFFF12345678ull;
    random_set_seed(w.rdram, w.ctx);
    EXPECT_EQ(seed(), 0x12345678u);
    EXPECT_EQ(w.call_u32(random_u32), 0x561992C5u);
}

TEST(RandomInverse, StepsBackToTheGivenState) {
    for (uint32_t next : {0u, 1u, 0x80000000u, 0xDEADBEEFu}) EXPECT_EQ(state_before(next) * 69069u + 1u, next);
}

}  // namespace
}  // namespace game
