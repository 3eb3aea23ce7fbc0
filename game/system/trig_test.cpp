#include "system/trig.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "system/math_test_world.hpp"
#include "system/table_test_world.hpp"

namespace game {
namespace {

[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using testing::bits;
using testing::MathWorld;

class TrigTest : public ::testing::Test {
protected:
    TrigTest() {
        testing::plant_sine_table(w.rdram);
        testing::plant_angle_constants(w.rdram);
    }
    MathWorld w;
};

// A table of entry i = 256 i, with scale 1/256: the sine of angle a is exactly a, so the
// interpolation's inputs can be read straight off the result.
class RampTableTest : public TrigTest {
protected:
    RampTableTest() {
        for (int i = 0; i <= 256; ++i) w.set_f(testing::kSineTableAddr + 4u * i, 256.0f * i);
        w.set_f(0x80072594, 2.0f / 256.0f);  // a different cosine scale shows which constant is read
    }
};

TEST_F(RampTableTest, SineInterpolatesWithinOneStep) {
    EXPECT_EQ(w.call_f32(sin_lookup, {0x00FF}), 255.0f);    // entries 0 and 1, never entry 1 itself
    EXPECT_EQ(w.call_f32(sin_lookup, {0xFF80}), 65408.0f);  // entries 255 and 256
    EXPECT_EQ(w.call_f32(sin_lookup, {0x1234}), 4660.0f);
}

TEST_F(RampTableTest, CosineIsAQuarterTurnFurtherWithItsOwnScale) {
    EXPECT_EQ(w.call_f32(cos_lookup, {0xC000}), 0.0f);                // entries 0 and 1
    EXPECT_EQ(w.call_f32(cos_lookup, {0xC010}), 32.0f);               // 2/256 x (256 x 16)
    EXPECT_EQ(w.call_f32(cos_lookup, {0x0000}), 64.0f * 256.0f);      // entry 64
    EXPECT_EQ(w.call_f32(cos_lookup, {0xBF80}), 255.0f * 256 + 256);  // entries 255 and 256
}

TEST_F(RampTableTest, BitsAboveTheAngleAreIgnored) {
    for (uint32_t high : {0x00010000u, 0x7FFF0000u, 0xFFFF0000u}) {
        EXPECT_EQ(w.call_f32(sin_lookup, {high | 0x0123}), w.call_f32(sin_lookup, {0x0123}));
        EXPECT_EQ(w.call_f32(cos_lookup, {high | 0x8123}), w.call_f32(cos_lookup, {0x8123}));
    }
}

// Linear interpolation over 1/256 of a turn stays within (2 pi / 256)^2 / 8 = 7.5e-5 of the curve.
TEST_F(TrigTest, SineAndCosineFollowTheRealFunctions) {
    for (uint32_t a : {0x0000u, 0x0800u, 0x2AAAu, 0x4000u, 0x6001u, 0x8000u, 0x9999u, 0xC000u, 0xFFFFu}) {
        const double radians = a * (2.0 * std::numbers::pi) / 65536.0;
        EXPECT_NEAR(w.call_f32(sin_lookup, {a}), std::sin(radians), 8e-5) << std::hex << a;
        EXPECT_NEAR(w.call_f32(cos_lookup, {a}), std::cos(radians), 8e-5) << std::hex << a;
    }
    EXPECT_EQ(w.call_f32(sin_lookup, {0x4000}), 1.0f);
    EXPECT_EQ(w.call_f32(cos_lookup, {0x8000}), -1.0f);
}

float cosine_step(int k) { return testing::sine_entry(64 + k); }

TEST_F(TrigTest, ArcCosineOfATableEntryIsExactlyItsStep) {
    for (int k = 0; k <= 127; ++k) {
        EXPECT_EQ(w.call_f12_u32(acos_angle, cosine_step(k)), static_cast<uint32_t>(k) * 256) << k;
    }
}

TEST_F(TrigTest, ArcCosineOfTheShortcutValueIsTheLastStep) { EXPECT_EQ(w.call_f12_u32(acos_angle, -1.0f), 0x8000u); }

// Where the cosine is steep the interpolated angle is within a few units; near 0 and the half turn,
// where it is flat, linear interpolation of the cosine lags far behind (not checked here).
TEST_F(TrigTest, ArcCosineInterpolatesBetweenEntries) {
    for (uint32_t a : {0x1357u, 0x2468u, 0x3FFFu, 0x4321u, 0x5A5Au, 0x6800u}) {
        const float x = static_cast<float>(std::cos(a * (2.0 * std::numbers::pi) / 65536.0));
        EXPECT_NEAR(static_cast<double>(w.call_f12_u32(acos_angle, x)), a, 2.0) << std::hex << a;
    }
}

// Two planted steps, T(0) = 1 and T(1) = 0.5: a value inside step 0 and one above T(0).
TEST_F(TrigTest, ArcCosineAboveTheFirstEntryWrapsBelowZero) {
    w.set_f(testing::kCosineHalfTurnAddr, 1.0f);
    w.set_f(testing::kCosineHalfTurnAddr + 4, 0.5f);
    EXPECT_EQ(w.call_f12_u32(acos_angle, 0.75f), 0x0080u);  // 256 x 0.25 / 0.5
    EXPECT_EQ(w.call_f12_u32(acos_angle, 1.25f), 0xFF80u);  // 256 x -0.25 / 0.5 = -128
}

TEST_F(TrigTest, ArcCosineTakesTheUnsignedConversionAtTheLimit) {
    w.set_f(testing::kCosineHalfTurnAddr, 1.0f);
    w.set_f(testing::kCosineHalfTurnAddr + 4, 0.5f);
    kiln::writef64(w.rdram, 0x800725A8, 100.0);
    EXPECT_EQ(w.call_f12_u32(acos_angle, 0.75f), 28u);  // (128 - 100) | 0x80000000, low half
}

TEST_F(TrigTest, ArcSineOfTableEntries) {
    for (int k = 0; k <= 64; ++k) {
        EXPECT_EQ(w.call_f12_u32(asin_angle, cosine_step(k)), 0x4000u - k * 256u) << k;
    }
    for (int k = 65; k <= 127; ++k) {
        EXPECT_EQ(w.call_f12_u32(asin_angle, cosine_step(k)), 0x4000u + k * 256u) << k;
    }
}

TEST_F(TrigTest, ArcSineLeavesItsWorkingValuesInA0AndA1) {
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    w.call_f12_u32(asin_angle, cosine_step(16));
    EXPECT_EQ(w.ctx->r4, static_cast<gpr>(0x4000 - 16 * 256));
    EXPECT_EQ(w.ctx->r5, 0x8000u);
    w.call_f12_u32(asin_angle, -1.0f);  // a = 0x8000: a + 0x4000 is chosen
    EXPECT_EQ(w.ctx->r2, 0xC000u);
    EXPECT_EQ(w.ctx->r4, kiln::sext32(0xC000u));
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);

    // Above T(0) the arc cosine wraps to a = 0xFF80; 0x4000 - a is chosen and is negative before masking.
    w.set_f(testing::kCosineHalfTurnAddr, 1.0f);
    w.set_f(testing::kCosineHalfTurnAddr + 4, 0.5f);
    EXPECT_EQ(w.call_f12_u32(asin_angle, 1.25f), 0x4080u);
    EXPECT_EQ(w.ctx->r4, kiln::sext32(0xFFFF4080u));
}

TEST_F(TrigTest, AngleSubtraction) {
    struct Case {
        uint32_t a, b, expected;
    };
    for (const Case& c : {Case{0x0010, 0xFFF0, 0x0020}, Case{0xFFF0, 0x0010, 0xFFE0},
                          Case{0x12345678, 0xABCD5000, 0x0678}, Case{0x8000, 0x8000, 0}}) {
        EXPECT_EQ(w.call_u32(angle_sub, {c.a, c.b}), c.expected);
        EXPECT_EQ(w.ctx->r5, c.b & 0xFFFFu);
        EXPECT_EQ(w.ctx->r3, 0x10000u);
    }
}

}  // namespace
}  // namespace game
