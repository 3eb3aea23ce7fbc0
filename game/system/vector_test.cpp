/*
 * Exercises the vector routines by calling each one on MathWorld's emulated RDRAM and comparing
 * the floats or register results it leaves with values worked out by hand or with the C++ math
 * library. The fixture first plants the sine table and the constants the routines read, so the
 * expected numbers follow from this file's own values. Tests that need another threshold or factor
 * overwrite it before the call.
 */
#include "system/vector.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "system/math_test_world.hpp"
#include "system/table_test_world.hpp"

namespace game {
namespace {

// Nothing reads this variable: it exists so that its initialiser runs during static
// initialisation, before the tests start.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using testing::bits;
using testing::MathWorld;

// The vectors lie 16 bytes apart, so a Vec3f of 12 bytes at one address never reaches the next.
constexpr uint32_t kV = 0x80300000;
constexpr uint32_t kW = 0x80300010;
constexpr uint32_t kOut = 0x80300020;
constexpr uint32_t kPlane = 0x80300040;

// Approximate-length factor pairs (K1, K2): length = larger + |smaller| x K1 / K2.
constexpr uint32_t kSetLengthCheckPositive = 0x800725DC;
// Each pair is K1 followed by K2 four bytes later. The check pairs only decide whether the vector
// can be rescaled; the scale pairs give the length that is divided by.
constexpr uint32_t kSetLengthCheckNonPositive = 0x800725E4;
constexpr uint32_t kSetLengthScalePositive = 0x800725EC;
constexpr uint32_t kSetLengthScaleNonPositive = 0x800725F4;
constexpr uint32_t kHeadingPositive = 0x800725FC;
constexpr uint32_t kHeadingNonPositive = 0x80072604;
constexpr uint32_t kNormalizeThreshold = 0x8007262C;
constexpr uint32_t kNormalizeZeroThreshold = 0x80072630;

// This is sqrt(2) - 1, so a vector (3, 3) measures 3 + 3 x 0.41421356 = 4.2426, which is 3 x
// sqrt(2).
constexpr float kTan22_5 = 0.41421356f;  // makes the approximation exact on the diagonal

class VectorTest : public ::testing::Test {
protected:
    // Runs anew for each test, so a constant that one test overwrites is back at its planted value
    // in the next.
    VectorTest() {
        testing::plant_sine_table(w.rdram);
        testing::plant_angle_constants(w.rdram);
        // The ratios differ from pair to pair so that reading the wrong pair shows: (4, -2)
        // measures 4 + 2 x 3 / 8 = 4.75 with the check pair but 4 + 2 x 1 / 1 = 6 with the scale
        // pair.
        w.set_floats(kSetLengthCheckPositive, {1.0f, 4.0f});
        w.set_floats(kSetLengthCheckNonPositive, {3.0f, 8.0f});
        w.set_floats(kSetLengthScalePositive, {1.0f, 2.0f});
        w.set_floats(kSetLengthScaleNonPositive, {1.0f, 1.0f});
        w.set_floats(kHeadingPositive, {kTan22_5, 1.0f});
        w.set_floats(kHeadingNonPositive, {0.5f, 1.0f});
        w.set_f(kNormalizeThreshold, 0.001f);
        w.set_f(kNormalizeZeroThreshold, 0.001f);
    }
    void set2(uint32_t addr, float x, float y) { w.set_floats(addr, {x, y}); }
    void set3(uint32_t addr, float c0, float c1, float c2) { w.set_floats(addr, {c0, c1, c2}); }
    // With the default tolerance of 0 the values must be equal; a NaN fails at any tolerance,
    // while 0 and -0 match.
    void expect2(uint32_t addr, float x, float y, float tolerance = 0.0f) {
        EXPECT_NEAR(w.f(addr), x, tolerance);
        EXPECT_NEAR(w.f(addr + 4), y, tolerance);
    }
    void expect3(uint32_t addr, float c0, float c1, float c2, float tolerance = 0.0f) {
        EXPECT_NEAR(w.f(addr), c0, tolerance);
        EXPECT_NEAR(w.f(addr + 4), c1, tolerance);
        EXPECT_NEAR(w.f(addr + 8), c2, tolerance);
    }
    MathWorld w;
};

TEST_F(VectorTest, ComponentWiseArithmetic) {
    set2(kV, 1.0f, 2.0f);
    set2(kW, 5.0f, -3.0f);
    w.call_u32(vec2_sub, {kOut, kV, kW});
    expect2(kOut, 4.0f, -5.0f);
    // Adding kV back to the difference must give kW again: (4, -5) + (1, 2) = (5, -3).
    w.call_u32(vec2_add, {kOut, kV});
    expect2(kOut, 5.0f, -3.0f);
    w.call_u32(vec2_scale, {kOut, bits(-2.0f)});
    expect2(kOut, -10.0f, 6.0f);
    w.call_u32(vec2_sub, {kV, kV, kW});  // out may be the vector subtracted
    expect2(kV, 4.0f, -5.0f);
}

TEST_F(VectorTest, FromAngleFollowsTheHeadingConvention) {
    // A full turn is 0x10000, so 0x4000 is a quarter turn and points along (sin, cos) = (1, 0).
    w.call_u32(vec2_from_angle, {kOut, bits(2.0f), 0x4000});
    expect2(kOut, 2.0f, 0.0f, 1e-6f);
    w.call_u32(vec2_from_angle, {kOut, bits(3.0f), 0x8000});
    expect2(kOut, 0.0f, -3.0f, 1e-6f);
    w.call_u32(vec2_from_angle, {kOut, bits(4.0f), 0x12000});  // bits above the angle are ignored
    const float r = static_cast<float>(4.0 * std::numbers::sqrt2 / 2.0);
    expect2(kOut, r, r, 1e-5f);
}

TEST_F(VectorTest, RotationAddsTheAngleToTheHeading) {
    for (uint32_t heading : {0x1000u, 0x5000u, 0xC800u}) {
        for (uint32_t turn : {0x2000u, 0x4000u, 0x9000u}) {
            w.call_u32(vec2_from_angle, {kV, bits(5.0f), heading});
            w.call_u32(vec2_rotate, {kV, kOut, turn});
            // Headings wrap at 16 bits: 0xC800 + 0x9000 = 0x15800 becomes 0x5800.
            const uint32_t expected = (heading + turn) & 0xFFFF;
            const double radians = expected * (2.0 * std::numbers::pi) / 65536.0;
            expect2(kOut, static_cast<float>(5.0 * std::sin(radians)), static_cast<float>(5.0 * std::cos(radians)),
                    1e-3f);
        }
    }
}

TEST_F(VectorTest, RotationInPlaceIsNotARotation) {
    set2(kV, 1.0f, 0.0f);
    w.call_u32(vec2_rotate, {kV, kV, 0x4000});
    // Out0 becomes cos = 0 first; out1 then reads that instead of 1 and stays 0 instead of -1.
    expect2(kV, 0.0f, 0.0f, 1e-6f);
}

TEST_F(VectorTest, NormalizeDividesByTheLength) {
    set2(kV, 3.0f, -4.0f);
    EXPECT_EQ(w.call_f32(vec2_normalize, {kV}), 5.0f);
    expect2(kV, 0.6f, -0.8f);
    // A zero vector must skip the division, since 0 / 0 would leave NaN in both components.
    set2(kV, 0.0f, 0.0f);
    EXPECT_EQ(w.call_f32(vec2_normalize, {kV}), 0.0f);
    expect2(kV, 0.0f, 0.0f);
}

TEST_F(VectorTest, SetLengthApproxPicksTheFactorPairBySmallerComponent) {
    struct Case {
        float x, y, length, out_x, out_y;
    };
    // Each output is the input times length / approximate length: 3 / 6 = 0.5 turns (4, -2) into
    // (2, -1). "Smaller" goes by magnitude, and the sign of that component alone picks the pair.
    // The ratios are exact in binary, so no tolerance is needed.
    for (const Case& c : {
             Case{4.0f, -2.0f, 3.0f, 2.0f, -1.0f},  // smaller = y <= 0: 4 + 2 x 1 / 1 = 6
             Case{-2.0f, 4.0f, 3.0f, -1.0f, 2.0f},  // smaller = x <= 0: 6
             Case{2.0f, 4.0f, 10.0f, 4.0f, 8.0f},   // smaller = x > 0: 4 + 2 x 1 / 2 = 5
             Case{3.0f, -3.0f, 6.0f, 3.0f, -3.0f},  // tie: smaller = y = -3: 3 + 3 = 6 (x would give 4.5)
             Case{-3.0f, 3.0f, 9.0f, -6.0f, 6.0f},  // tie: smaller = y = 3: 3 + 1.5 = 4.5
         }) {
        set2(kV, c.x, c.y);
        EXPECT_EQ(w.call_u32(vec2_set_length_approx, {kV, bits(c.length)}), 1u);
        expect2(kV, c.out_x, c.out_y);
    }
}

TEST_F(VectorTest, SetLengthApproxChecksWithTheFirstPairsOnly) {
    set2(kV, 0.0f, 0.0f);
    EXPECT_EQ(w.call_u32(vec2_set_length_approx, {kV, bits(5.0f)}), 0u);
    expect2(kV, 0.0f, 0.0f);

    // The scale pair would still give a length of 6 here, so the result 0 can only come from the
    // check pair.
    w.set_floats(kSetLengthCheckNonPositive, {-100.0f, 1.0f});  // 4 + 2 x -100 is not positive
    set2(kV, 4.0f, -2.0f);
    EXPECT_EQ(w.call_u32(vec2_set_length_approx, {kV, bits(3.0f)}), 0u);
    expect2(kV, 4.0f, -2.0f);
}

TEST_F(VectorTest, MoveTowardTakesTheWholeStep) {
    set2(kV, 1.0f, 1.0f);
    set2(kW, 5.0f, 1.0f);
    EXPECT_EQ(w.call_u32(vec2_move_toward, {kV, kW, bits(2.0f)}), 1u);
    expect2(kV, 3.0f, 1.0f);
    // The distance left is 2, but the step is not cut to it: 3 + 10 = 13. A caller that must stop
    // at the target has to compare the distance itself.
    EXPECT_EQ(w.call_u32(vec2_move_toward, {kV, kW, bits(10.0f)}), 1u);
    expect2(kV, 13.0f, 1.0f);  // past the target
    expect2(kW, 5.0f, 1.0f);

    set2(kV, 5.0f, 1.0f);
    EXPECT_EQ(w.call_u32(vec2_move_toward, {kV, kW, bits(2.0f)}), 0u);
    expect2(kV, 5.0f, 1.0f);
}

TEST_F(VectorTest, HeadingOfAxisVectorsIsExact) {
    struct Case {
        float x, y;
        uint32_t heading;
    };
    // On an axis the smaller component is 0, so the approximate length equals the true one
    // whichever factor pair is used, and both routines must agree exactly.
    for (const Case& c :
         {Case{0.0f, 5.0f, 0x0000}, Case{5.0f, 0.0f, 0x4000}, Case{0.0f, -5.0f, 0x8000}, Case{-5.0f, 0.0f, 0xC000}}) {
        set2(kV, c.x, c.y);
        EXPECT_EQ(w.call_u32(vec2_heading, {kV}), c.heading) << c.x << "," << c.y;
        EXPECT_EQ(w.call_u32(vec2_heading_approx, {kV}), c.heading) << c.x << "," << c.y;
        set2(kW, 7.0f, -2.0f);
        set2(kOut, 7.0f + c.x, -2.0f + c.y);
        EXPECT_EQ(w.call_u32(point_heading, {kW, kOut}), c.heading) << c.x << "," << c.y;
    }
}

TEST_F(VectorTest, HeadingRecoversTheAngleOfAVector) {
    // The angles cover all four quadrants and keep away from 0, where a result just below 0x10000
    // would look far off in a plain difference. The tolerance of 4 units is about 0.02 degrees.
    for (uint32_t a : {0x1800u, 0x2000u, 0x3456u, 0x5000u, 0x6543u, 0x9ABCu, 0xB000u, 0xD000u, 0xE800u}) {
        const double radians = a * (2.0 * std::numbers::pi) / 65536.0;
        const float x = static_cast<float>(3.0 * std::sin(radians));
        const float y = static_cast<float>(3.0 * std::cos(radians));
        set2(kV, x, y);
        const double heading = w.call_u32(vec2_heading, {kV});
        EXPECT_NEAR(heading, a, 4.0) << std::hex << a;
        set2(kW, -1.0f, 2.0f);
        set2(kOut, -1.0f + x, 2.0f + y);
        EXPECT_NEAR(static_cast<double>(w.call_u32(point_heading, {kW, kOut})), a, 4.0) << std::hex << a;
    }
}

TEST_F(VectorTest, ApproximateHeadingDependsOnTheFactorPair) {
    set2(kV, 3.0f, 3.0f);  // tie, smaller = y > 0: the planted pair makes the length exact
    EXPECT_NEAR(static_cast<double>(w.call_u32(vec2_heading_approx, {kV})), 0x2000, 4.0);
    // The length is 3 + 3 x 0.5 / 1 = 4.5 instead of 4.24, so the heading comes out near 23995
    // where the true one is 0x6000 = 24576.
    set2(kV, 3.0f, -3.0f);  // tie, smaller = y <= 0: length 4.5, the angle whose cosine is -2/3
    const double expected = std::acos(-2.0 / 3.0) / (2.0 * std::numbers::pi) * 65536.0;
    EXPECT_NEAR(static_cast<double>(w.call_u32(vec2_heading_approx, {kV})), expected, 4.0);
}

TEST_F(VectorTest, HeadingOfNothingIsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set2(kV, 0.0f, 0.0f);
    EXPECT_EQ(w.call_u32(vec2_heading, {kV}), 0u);
    EXPECT_EQ(w.call_u32(vec2_heading_approx, {kV}), 0u);
    // A NaN length is not greater than 0, so it must take the same path as a zero length; a test
    // for "zero or less" would let it through.
    set2(kV, nan, nan);
    EXPECT_EQ(w.call_u32(vec2_heading, {kV}), 0u);
    set2(kW, 4.0f, -4.0f);
    EXPECT_EQ(w.call_u32(point_heading, {kW, kW}), 0u);
}

TEST_F(VectorTest, Normalize3) {
    set3(kV, 2.0f, -3.0f, 6.0f);
    EXPECT_EQ(w.call_f32(vec3_normalize, {kV}), 7.0f);
    expect3(kV, 2.0f / 7.0f, -3.0f / 7.0f, 6.0f / 7.0f);
}

TEST_F(VectorTest, Normalize3LeavesShortVectorsAlone) {
    // Raised so that a vector of clearly nonzero length, 0.3, counts as too short. The returned 0
    // is how a caller learns that the vector was not made a unit vector.
    w.set_f(kNormalizeThreshold, 0.5f);
    set3(kV, 0.3f, 0.0f, 0.0f);
    EXPECT_EQ(w.call_f32(vec3_normalize, {kV}), 0.0f);
    expect3(kV, 0.3f, 0.0f, 0.0f);
    set3(kV, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(w.call_f32(vec3_normalize, {kV}), 0.0f);
    expect3(kV, 0.0f, 0.0f, 0.0f);
}

TEST_F(VectorTest, Normalize3ZeroLengthHasItsOwnThreshold) {
    // The other threshold stays at 0.001, yet the length 1e-6 is still normalised, so that one
    // does not apply to positive lengths. It is what stops the zero vector below, as 0 is not
    // under -1.
    w.set_f(kNormalizeThreshold, -1.0f);  // no positive length is too short
    set3(kV, 0.0f, 1e-6f, 0.0f);
    EXPECT_EQ(w.call_f32(vec3_normalize, {kV}), 1e-6f);
    expect3(kV, 0.0f, 1.0f, 0.0f);
    set3(kV, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(w.call_f32(vec3_normalize, {kV}), 0.0f);
    expect3(kV, 0.0f, 0.0f, 0.0f);
}

TEST_F(VectorTest, SegmentMeetsPlane) {
    struct Case {
        float plane[4];
        float p[3], q[3], out[3];
    };
    for (const Case& c : {
             // A plane holds the points where a x c0 + b x c1 + c x c2 + d = 0. Here P gives -5
             // and Q gives 5, so the line meets it half-way, at t = 0.5: (1 + 1, 2 + 2, 0 + 5).
             Case{{0, 0, 1, -5}, {1, 2, 0}, {3, 6, 10}, {2, 4, 5}},  // c2 = 5
             Case{{1, 1, 0, -4}, {0, 0, 7}, {4, 4, 7}, {2, 2, 7}},   // c0 + c1 = 4
             Case{{0, 2, 0, -2}, {0, 3, 0}, {0, 5, 8}, {0, 1, -8}},  // c1 = 1, behind P (t = -1)
         }) {
        w.set_floats(kPlane, {c.plane[0], c.plane[1], c.plane[2], c.plane[3]});
        for (uint32_t out : {kOut, kV, kW}) {  // into a third vector, into P and into Q
            // P and Q are written again on every pass, because the pass before may have put its
            // result over one of them.
            set3(kV, c.p[0], c.p[1], c.p[2]);
            set3(kW, c.q[0], c.q[1], c.q[2]);
            w.call_u32(segment_plane_intersect, {kPlane, kV, kW, out});
            expect3(out, c.out[0], c.out[1], c.out[2]);
        }
    }
}

// Both points have c2 = 1, so the line never nears the plane and the divisor is 0 while the
// distance is not. The call returns normally with a result that is not finite, which a caller has
// to expect for parallel lines.
TEST_F(VectorTest, SegmentParallelToThePlaneGivesNoFault) {
    w.set_floats(kPlane, {0, 0, 1, -5});
    set3(kV, 0, 0, 1);
    set3(kW, 4, 4, 1);
    w.call_u32(segment_plane_intersect, {kPlane, kV, kW, kOut});
    EXPECT_FALSE(std::isfinite(w.f(kOut)));
}

}  // namespace
}  // namespace game
