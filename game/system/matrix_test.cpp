/*
 * Runs the matrix routines against an emulated memory image and compares the floats they leave
 * there with values worked out by hand or in double precision. The fixture first plants the sine
 * table and the constants that the routines load from fixed addresses. A test then writes its
 * operands to scratch blocks, passes addresses, angles and raw float bits as argument words, and
 * reads the result block back. Destinations are often filled with a sentinel beforehand, so an
 * element that a routine leaves alone can be told from one it writes. The strip tests build on the
 * same fixture with further constants and trigonometry.
 */
#include "system/matrix.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "system/math_test_world.hpp"
#include "system/table_test_world.hpp"

namespace game {
namespace {

// Initialised at namespace scope, so the call takes effect before the tests start. The value
// itself is never read.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using testing::bits;
using testing::MathWorld;

// Matrix blocks are 0x40 bytes apart, exactly sixteen floats, so a write past element 15 of one
// lands in the next. Vector blocks are 0x10 apart and use 12 bytes.
constexpr uint32_t kM = 0x80300000;
constexpr uint32_t kA = 0x80300040;
constexpr uint32_t kB = 0x80300080;
constexpr uint32_t kOut = 0x803000C0;
constexpr uint32_t kV = 0x80300100;
constexpr uint32_t kW = 0x80300110;
constexpr uint32_t kP1 = 0x80300120;
constexpr uint32_t kP2 = 0x80300130;

// Exactly representable and not an expected result of any test, so an exact comparison proves that
// an element was not written.
constexpr float kSentinel = -99.0f;

using Mat = std::array<float, 16>;
using Mat3d = std::array<std::array<double, 3>, 3>;

// Row-major: the diagonal is at indices 0, 5, 10 and 15, the translation at 12 to 14, and column 3
// at 3, 7, 11 and 15.
constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class MatrixTest : public ::testing::Test {
protected:
    MatrixTest() {
        testing::plant_sine_table(w.rdram);
        testing::plant_angle_constants(w.rdram);
        // These addresses skip 0x8007264C on purpose: that word lies among the ones but is the
        // numerator of the w division, set separately below.
        for (uint32_t one : {0x80072640u, 0x80072644u, 0x80072648u, 0x80072654u, 0x80072658u, 0x8007265Cu})
            w.set_f(one, 1.0f);
        w.set_f(0x8007264C, 1.0f);  // numerator of the w division
    }
    void put(uint32_t addr, const Mat& m) {
        for (uint32_t i = 0; i < 16; ++i) w.set_f(addr + 4 * i, m[i]);
    }
    Mat get(uint32_t addr) const {
        Mat m;
        for (uint32_t i = 0; i < 16; ++i) m[i] = w.f(addr + 4 * i);
        return m;
    }
    void fill(uint32_t addr, float v) {
        Mat m;
        m.fill(v);
        put(addr, m);
    }
    // Arguments are in storage order, not matrix axis order: the second is matrix z and the third
    // is matrix y.
    void set3(uint32_t addr, float c0, float c1, float c2) { w.set_floats(addr, {c0, c1, c2}); }
    // With the default tolerance of zero the components must match exactly.
    void expect3(uint32_t addr, float c0, float c1, float c2, float tolerance = 0.0f) {
        EXPECT_NEAR(w.f(addr), c0, tolerance);
        EXPECT_NEAR(w.f(addr + 4), c1, tolerance);
        EXPECT_NEAR(w.f(addr + 8), c2, tolerance);
    }
    // Sine and cosine of an angle that is a whole table step: exactly the planted entries.
    static double sin_step(uint32_t a) { return testing::sine_entry(static_cast<int>(a >> 8)); }
    // Cosine is the sine a quarter turn ahead, 64 of 256 entries, and the mask wraps it: 0xF000
    // gives 240 + 64 = 304, so entry 48. Angles must be multiples of 0x100 below 0x10000, since
    // the sine helper does not mask its index.
    static double cos_step(uint32_t a) { return testing::sine_entry(static_cast<int>(((a >> 8) + 64) & 0xFF)); }
    MathWorld w;
};

// With row vectors the left factor acts first. The result must start at zero because the inner
// loop accumulates into it.
Mat3d product(const Mat3d& a, const Mat3d& b) {
    Mat3d out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
        }
    }
    return out;
}

// Row-vector rotations about the matrix axes: x maps to (c, s, 0) under rot_z, and so on.
Mat3d rot_x(double s, double c) { return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}}; }
// The sine signs are mirrored compared with the other two: a quarter turn takes z to x and x to
// -z, which is what makes a heading of 0x4000 face +x.
Mat3d rot_y(double s, double c) { return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}}; }
Mat3d rot_z(double s, double c) { return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}; }

// ---- Building matrices -----------------------------------------------------------------------------

TEST_F(MatrixTest, IdentityWritesAllSixteen) {
    // Prefilling makes the zeros count too: an element the routine skipped would still hold the
    // sentinel.
    fill(kM, kSentinel);
    w.call_u32(mtx4_identity, {kM});
    EXPECT_EQ(get(kM), kIdentity);
}

// Each constant gets a different value, so a routine that loaded a neighbour's word would fail.
// The heading routines run at angle 0, where the diagonal shows the constant itself and not a
// table cosine.
TEST_F(MatrixTest, EachRoutineReadsItsOwnOne) {
    w.set_f(0x80072640, 1.5f);
    w.set_f(0x80072644, 2.0f);
    w.set_f(0x80072648, 3.0f);
    w.set_f(0x80072654, 4.0f);
    w.set_f(0x80072658, 5.0f);
    w.set_f(0x8007265C, 6.0f);
    w.call_u32(mtx4_identity, {kM});
    EXPECT_EQ(w.f(kM + 0x3C), 1.5f);
    w.call_u32(mtx4_rotation_axis_a, {kM, 0, 0, 0});
    EXPECT_EQ(w.f(kM), 2.0f);
    w.call_u32(mtx4_rotation_axis_b, {kM, 0, 0, 0, 0});
    EXPECT_EQ(w.f(kM + 0x28), 3.0f);
    put(kA, kIdentity);
    w.call_u32(mtx4_rotate_xy, {kA, kOut, 0x1000});
    EXPECT_EQ(w.f(kOut + 0x28), 4.0f);  // R(2,2) keeps the routine's one
    w.call_u32(mtx4_rotate_xz, {kA, kOut, 0x1000});
    EXPECT_EQ(w.f(kOut + 0x14), 5.0f);
    w.call_u32(mtx4_rotate_yz, {kA, kOut, 0x1000});
    EXPECT_EQ(w.f(kOut), 6.0f);
}

TEST_F(MatrixTest, SetTranslationSwapsTheLastTwoComponents) {
    fill(kM, kSentinel);
    set3(kV, 1, 2, 3);
    w.call_u32(mtx4_set_translation, {kM, kV});
    const Mat m = get(kM);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 3.0f);
    EXPECT_EQ(m[14], 2.0f);
    // Index 15 is in the list as well: the routine writes three floats of row 3, and the caller
    // must supply the fourth.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15}) EXPECT_EQ(m[i], kSentinel) << i;
}

TEST_F(MatrixTest, HeadingRotationAtZeroWritesSixElements) {
    fill(kM, kSentinel);
    w.call_u32(mtx4_rotation_axis_a, {kM, bits(5.0f), bits(7.0f), 0x30000});  // only the low half is the angle
    const Mat m = get(kM);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[8], 0.0f);
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(m[14], 7.0f);
    // The routine does not build a complete matrix. The y row, column 3 and the y translation must
    // already be set, which is why the next test starts from the identity.
    for (int i : {1, 3, 4, 5, 6, 7, 9, 11, 13, 15}) EXPECT_EQ(m[i], kSentinel) << i;
}

TEST_F(MatrixTest, HeadingRotationFacesTheHeading) {
    // 45, 90 and 225 degrees, so both signs of sine and cosine occur.
    for (uint32_t heading : {0x2000u, 0x4000u, 0xA000u}) {
        put(kM, kIdentity);
        w.call_u32(mtx4_rotation_axis_a, {kM, bits(5.0f), bits(7.0f), heading});
        set3(kV, 0, 1, 0);  // one unit along the model's forward axis (matrix z)
        w.call_u32(mtx4_transform_point, {kM, kV, kOut});
        // At 0x4000 the sine is 1 and the cosine 0, so the point lands at c0 = 5 + 1 = 6 and c1 =
        // 7 + 0 = 7. Matrix z comes back in c1.
        expect3(kOut, 5.0f + static_cast<float>(sin_step(heading)), 7.0f + static_cast<float>(cos_step(heading)), 0.0f,
                1e-6f);
        const Mat m = get(kM);
        EXPECT_EQ(m[2], -m[8]);  // m(0,2) = -sin a
    }
}

TEST_F(MatrixTest, SecondHeadingRotationTakesItsAngleFromTheStack) {
    fill(kM, kSentinel);
    // The fifth argument goes on the stack. Its upper half 0xABCD must be ignored, leaving 0x4000,
    // a quarter turn.
    w.call_u32(mtx4_rotation_axis_b, {kM, bits(1.0f), bits(2.0f), bits(3.0f), 0xABCD4000u});
    const Mat m = get(kM);
    EXPECT_EQ(m[8], 1.0f);  // sin of a quarter turn
    EXPECT_EQ(m[2], -1.0f);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[10], 0.0f, 1e-6f);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    for (int i : {1, 3, 4, 5, 6, 7, 9, 11, 15}) EXPECT_EQ(m[i], kSentinel) << i;
}

// This entry starts in the middle of a routine, so the test builds by hand the state it expects:
// the matrix in r16 and a stack frame with the saved registers. It is called directly because an
// ordinary call would not set that up.
TEST_F(MatrixTest, SecondEntryFinishesTheZeroAngleBranchAndTheFrame) {
    fill(kM, kSentinel);
    w.set_f(0x80072648, 2.5f);
    const uint32_t sp = 0x9FE00000;
    w.ctx->r29 = kiln::sext32(sp);
    w.ctx->r16 = kiln::sext32(kM);
    // A marker value: the checks below show that neither the sine elements nor the diagonal end up
    // with 42.
    w.ctx->f0.fl = 42.0f;
    kiln::writef64(w.rdram, sp + 0x10, 1.5);
    kiln::write32(w.rdram, sp + 0x1C, 0x11111111);
    // The top bit is set here and in the next word, so restoring them must sign-extend to 64 bits.
    // 0x11111111 covers the positive case.
    kiln::write32(w.rdram, sp + 0x20, 0x82222222);
    kiln::write32(w.rdram, sp + 0x24, 0x80012345);
    mtx4_rotation_axis_b_tail(w.rdram, w.ctx);
    const Mat m = get(kM);
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[8], 0.0f);
    EXPECT_EQ(m[0], 2.5f);
    EXPECT_EQ(m[10], 2.5f);
    EXPECT_EQ(m[1], kSentinel);
    EXPECT_EQ(w.ctx->r16, 0x11111111u);
    EXPECT_EQ(w.ctx->r17, 0xFFFFFFFF82222222ull);
    EXPECT_EQ(w.ctx->r31, 0xFFFFFFFF80012345ull);
    EXPECT_EQ(w.ctx->f20.d, 1.5);
    // The entry also releases the frame, which is 0x28 bytes.
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp + 0x28);
}

TEST_F(MatrixTest, ThreeAngleRotationIsXThenYThenZ) {
    struct Case {
        uint32_t a, b, c;
    };
    // The first three cases turn about one axis at a time, which ties each angle to its axis. The
    // last two combine all three, so a wrong order of factors shows.
    for (const Case& k : {Case{0x1000, 0, 0}, Case{0, 0x2300, 0}, Case{0, 0, 0xC100}, Case{0x1100, 0x2200, 0x3300},
                          Case{0xF000, 0x8100, 0x4500}}) {
        fill(kM, kSentinel);
        w.call_u32(mtx3_from_angles, {kM, k.a, k.b, k.c});
        // The last angle acts first: c turns about x, then b about y, then a about z.
        const Mat3d expected =
            product(product(rot_x(sin_step(k.c), cos_step(k.c)), rot_y(sin_step(k.b), cos_step(k.b))),
                    rot_z(sin_step(k.a), cos_step(k.a)));
        const Mat m = get(kM);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[4 * r + c], expected[r][c], 1e-6) << r << "," << c;
            EXPECT_EQ(m[4 * r + 3], kSentinel);
        }
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[12 + c], kSentinel);
    }
}

TEST_F(MatrixTest, ObjectMatrixTurnsItsPivotOffset) {
    const uint32_t a = 0x1100, b = 0x0A00, c = 0xE300;
    fill(kM, kSentinel);
    set3(kV, 1, 2, 3);     // offset
    set3(kW, 10, 20, 30);  // position
    // The junk in the upper half of b checks that just its low 16 bits count, even though it is
    // passed as a full stack word.
    w.call_u32(mtx4_from_object, {kM, kV, kW, a, 0x77770000u | b, c});
    const Mat3d r = product(product(rot_x(sin_step(c), cos_step(c)), rot_y(sin_step(b), cos_step(b))),
                            rot_z(sin_step(a), cos_step(a)));
    const Mat m = get(kM);
    const double offset[3] = {1, 3, 2};  // matrix axes x, y, z = c0, c2, c1
    const double position[3] = {10, 30, 20};
    for (int j = 0; j < 3; ++j) {
        double t = position[j];
        // The offset is turned by the rotation before the position is added, so row 3 is offset x
        // R + position and not simply the sum of the two vectors.
        for (int i = 0; i < 3; ++i) t += offset[i] * r[i][j];
        EXPECT_NEAR(m[12 + j], t, 1e-5) << j;
        EXPECT_EQ(m[4 * j + 3], 0.0f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[4 * j + i], r[j][i], 1e-6);
    }
    // Column 3 of the first three rows is cleared, but this corner is left to the caller, who must
    // set it to 1 before using the matrix as a full 4x4.
    EXPECT_EQ(m[15], kSentinel);
}

// ---- Applying matrices --------------------------------------------------------------------------

TEST_F(MatrixTest, TransformPointAddsTheTranslation) {
    Mat m = kIdentity;
    m[12] = 10;
    m[13] = 20;
    m[14] = 30;
    put(kM, m);
    set3(kV, 1, 2, 3);
    w.call_u32(mtx4_transform_point, {kM, kV, kOut});
    // (1, 2, 3) is x = 1, y = 3, z = 2. Adding (10, 20, 30) gives (11, 23, 32), stored as c0 = 11,
    // c1 = 32, c2 = 23. The rotation-only call ignores row 3.
    expect3(kOut, 11, 32, 23);
    w.call_u32(mtx4_rotate_vec3, {kM, kV, kOut});
    expect3(kOut, 1, 2, 3);
}

TEST_F(MatrixTest, TransformInPlaceUsesTheReplacedComponents) {
    // Swaps matrix x and y: out x = y, out y = x.
    put(kM, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    set3(kV, 1, 3, 2);
    w.call_u32(mtx4_transform_point, {kM, kV, kOut});
    expect3(kOut, 2, 3, 1);
    // The output is written while the input is still being read, so passing the same vector twice
    // changes the result. A caller who needs the true product must use a separate output.
    w.call_u32(mtx4_transform_point, {kM, kV, kV});
    expect3(kV, 2, 3, 2);  // x is replaced first, so y then reads the new x
}

TEST_F(MatrixTest, TransformWithDivision) {
    Mat m = kIdentity;
    m[3] = 1.0f;  // w = x + 2
    m[15] = 2.0f;
    put(kM, m);
    w.set_f(0x8007264C, 3.0f);
    set3(kV, 4, 5, 6);
    w.call_u32(mtx4_transform_point_div, {kM, kV, kOut});
    expect3(kOut, 2, 2.5f, 3);  // (4, 5, 6) x 3 / 6

    set3(kV, -2, 5, 6);  // w = 0: no fault, no finite result
    w.call_u32(mtx4_transform_point_div, {kM, kV, kOut});
    // The factor 3 / 0 is infinite, so nonzero components turn infinite. The caller has to rule
    // out w = 0 beforehand if it needs usable coordinates.
    EXPECT_FALSE(std::isfinite(w.f(kOut)));
    EXPECT_FALSE(std::isfinite(w.f(kOut + 4)));
}

// ---- Combining matrices -------------------------------------------------------------------------

TEST_F(MatrixTest, ProductAppliesTheLeftMatrixFirst) {
    // Column 3 holds values other than 0 and 1, such as 0.5 here and 2 in b, so a product that
    // assumed (0, 0, 0, 1) there would fail.
    const Mat a = {1, 2, 3, 0.5f, -1, 0, 2, 0, 4, 1, -2, 1, 7, 8, 9, 1};
    const Mat b = {0, 1, 0, 0, -1, 0, 0, 2, 0, 0, 1, 0, 3, -4, 5, 1};
    put(kA, a);
    put(kB, b);
    w.call_u32(mtx4_multiply, {kA, kB, kOut});
    const Mat out = get(kOut);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double e = 0;
            for (int k = 0; k < 4; ++k) e += double(a[4 * i + k]) * b[4 * k + j];
            EXPECT_NEAR(out[4 * i + j], e, 1e-5) << i << "," << j;
        }
    }
}

TEST_F(MatrixTest, ProductSumsInTheConsolesOrder) {
    // ((1e8 + 1) - 1e8) is 0 in single precision; 1 + (1e8 - 1e8) would be 1.
    Mat a{};
    // Floats near 1e8 are 8 apart, so adding 1 is lost, and the sum from left to right ends at 0.
    // Regrouping the additions would change results in the last bits.
    a[0] = 1.0f;
    a[1] = 1e8f;
    a[2] = -1e8f;
    Mat b{};
    b[0] = b[4] = b[8] = b[12] = 1.0f;
    put(kA, a);
    put(kB, b);
    w.call_u32(mtx4_multiply, {kA, kB, kOut});
    EXPECT_EQ(w.f(kOut), 0.0f);
    w.call_u32(mtx3_multiply, {kA, kB, kOut});
    EXPECT_EQ(w.f(kOut), 0.0f);
}

TEST_F(MatrixTest, ThreeByThreeProductLeavesTheRestAlone) {
    // The 100s sit in elements the 3x3 product must not read. Using one would throw a sum off by
    // far more than the small expected values.
    const Mat a = {1, 2, 3, 100, 4, 5, 6, 100, 7, 8, 9, 100, 100, 100, 100, 100};
    const Mat b = {0, 1, 0, 100, 1, 0, 0, 100, 0, 0, 2, 100, 100, 100, 100, 100};
    put(kA, a);
    put(kB, b);
    fill(kOut, kSentinel);
    w.call_u32(mtx3_multiply, {kA, kB, kOut});
    const Mat expected = {2, 1, 6,  kSentinel, 5,         4,         12,        kSentinel,
                          8, 7, 18, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(get(kOut), expected);
}

TEST_F(MatrixTest, TransposeCopiesOnlyTheRotation) {
    put(kA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    fill(kOut, kSentinel);
    w.call_u32(mtx3_transpose_copy, {kA, kOut});
    const Mat expected = {1, 5, 9,  kSentinel, 2,         6,         10,        kSentinel,
                          3, 7, 11, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(get(kOut), expected);
}

TEST_F(MatrixTest, CopyRowsScalesTheRotation) {
    const Mat src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Mat expected = {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16};
    put(kA, src);
    w.call_u32(mtx4_copy_rows, {kA, kOut, bits(2.0f)});
    EXPECT_EQ(get(kOut), expected);
    // Source and destination may be the same block here, with the same result as a separate copy.
    w.call_u32(mtx4_copy_rows, {kA, kA, bits(2.0f)});
    EXPECT_EQ(get(kA), expected);
}

TEST_F(MatrixTest, ScaleMultipliesColumns) {
    put(kM, kIdentity);
    w.call_u32(mtx4_scale, {kM, bits(2.0f), bits(3.0f), bits(4.0f)});
    EXPECT_EQ(get(kM), (Mat{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    // The identity cannot tell row scaling from column scaling. With equal values along each row
    // it shows: row 1 goes from (2, 2, 2) to (4, 6, 8), while column 3 and row 3 keep their 9s.
    put(kM, {1, 1, 1, 9, 2, 2, 2, 9, 3, 3, 3, 9, 9, 9, 9, 9});
    w.call_u32(mtx4_scale, {kM, bits(2.0f), bits(3.0f), bits(4.0f)});
    EXPECT_EQ(get(kM), (Mat{2, 3, 4, 9, 4, 6, 8, 9, 6, 9, 12, 9, 9, 9, 9, 9}));
}

// Pairs a routine with its reference rotation and with the index of the matrix axis that the turn
// leaves in place.
struct AxisRotation {
    TranslatedFunction* fn;
    Mat3d (*rotation)(double s, double c);
    int fixed_axis;
};

TEST_F(MatrixTest, AxisRotationsOfTheIdentity) {
    // Despite the names: _xy turns about z, _xz about y, _yz about x.
    for (const AxisRotation& r : {AxisRotation{mtx4_rotate_xy, rot_z, 2}, AxisRotation{mtx4_rotate_xz, rot_y, 1},
                                  AxisRotation{mtx4_rotate_yz, rot_x, 0}}) {
        Mat src = kIdentity;
        // Distinct values in column 3 and row 3 show that these are copied from the source and not
        // turned.
        src[3] = 0.25f;
        src[7] = 0.5f;
        src[11] = 0.75f;
        src[12] = 10;
        src[13] = 20;
        src[14] = 30;
        src[15] = 2;
        put(kA, src);
        fill(kOut, kSentinel);
        w.call_u32(r.fn, {kA, kOut, 0x4000});
        const Mat3d expected = r.rotation(1.0, 0.0);
        const Mat out = get(kOut);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[4 * i + j], expected[i][j], 1e-6);
        }
        for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(out[i], src[i]) << i;
        // Compared exactly: with an identity source, the row of the turning axis must come through
        // without any rounding.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(out[4 * r.fixed_axis + j], src[4 * r.fixed_axis + j]);
    }
}

TEST_F(MatrixTest, AxisRotationsComeAfterTheSourceRotation) {
    // The source is itself a turn about z, which does not commute with turns about x or y.
    // Multiplying in the wrong order therefore fails for those two routines.
    const Mat src = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (const AxisRotation& r : {AxisRotation{mtx4_rotate_xy, rot_z, 2}, AxisRotation{mtx4_rotate_xz, rot_y, 1},
                                  AxisRotation{mtx4_rotate_yz, rot_x, 0}}) {
        for (uint32_t angle : {0x1300u, 0xA000u}) {
            put(kA, src);
            w.call_u32(r.fn, {kA, kOut, angle});
            Mat3d s{};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) s[i][j] = src[4 * i + j];
            }
            const Mat3d expected = product(s, r.rotation(sin_step(angle), cos_step(angle)));
            const Mat out = get(kOut);
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[4 * i + j], expected[i][j], 1e-6);
            }
        }
    }
}

// ---- Camera-facing strip -----------------------------------------------------------------------

class StripTest : public MatrixTest {
protected:
    // The base constructor has already planted the sine table and the ones. This adds the
    // constants of the strip routine, and puts sentinels in the two clipping points so that a test
    // can see whether that stage ran.
    StripTest() {
        testing::plant_library_trig(w.rdram);
        testing::add_identity_f_fake(fakes);
        kiln::writef64(w.rdram, 0x80072660, 0.001);  // shortest segment
        w.set_f(0x80072668, 2.0f);                   // Q halfway along the segment
        w.set_f(0x8007266C, 1.0f);                   // upright axis of a degenerate strip
        w.set_f(0x80072670, 1.0f);                   // nearest eye distance
        w.set_f(0x80072674, 2.0f);                   // midpoint divisor
        w.set_f(0x80072678, 360.0f / 65536.0f);      // roll units to degrees
        w.set_f(0x8007267C, 1.0f);
        w.set_f(0x8007262C, 0.001f);
        w.set_f(0x80072630, 0.001f);
        for (uint32_t g : {kStripNearPoint, kStripEyePoint}) set3(g, kSentinel, kSentinel, kSentinel);
        fill(kOut, kSentinel);
    }
    // Places the three points, then calls with roll as the fourth argument and width, unit and the
    // output address on the stack. The result is v0: 1 when a matrix was written, 0 when not.
    uint32_t strip(float e0, float e1, float e2, float p1_0, float p1_1, float p1_2, float p2_0, float p2_1, float p2_2,
                   uint32_t roll = 0, float width = 0.5f, float unit = 1.0f) {
        set3(kV, e0, e1, e2);
        set3(kP1, p1_0, p1_1, p1_2);
        set3(kP2, p2_0, p2_1, p2_2);
        return w.call_u32(mtx4_segment_strip, {kV, kP1, kP2, roll, bits(width), bits(unit), kOut});
    }
    void expect_matrix(const Mat& expected, float tolerance) {
        const Mat out = get(kOut);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], expected[i], tolerance) << i;
    }
    kiln::testing::FakeFunctions fakes;
};

// Segment along c1 from (0, 0, 0) to (0, 10, 0), eye 20 units above its middle: the strip's x axis
// runs across it with the width, its y axis along it (from P1 toward P2) with the segment's length,
// its z axis toward the eye, its origin at the middle.
TEST_F(StripTest, StripInTheViewPlane) {
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    EXPECT_EQ(strip(0, 5, 20, 0, 10, 0, 0, 0, 0), 1u);
    expect_matrix({0.5f, 0, 0, 0, 0, 0, -10, 0, 0, 0.5f, 0, 0, 0, 0, 5, 1}, 1e-4f);
    // The near point lies one unit, the nearest eye distance, from the eye toward the segment's
    // middle: c2 = 20 - 1 = 19.
    expect3(kStripNearPoint, 0, 5, 19);
    expect3(kStripEyePoint, 0, 5, 20);
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);
}

TEST_F(StripTest, EndBehindTheNearPlaneIsClipped) {
    // P1 lies above the near plane c2 = 19: it is cut there, P2 is projected onto c2 = 12.5.
    EXPECT_EQ(strip(0, 5, 20, 0, 10, 25, 0, 0, 0), 1u);
    // The cut puts P1 at c1 = 10 x 19 / 25 = 7.6, c2 = 19. The sight line to P2 meets c2 = 12.5,
    // the height of the segment's middle, at c1 = 5 - 5 x 7.5 / 20 = 3.125. The differences are
    // 4.475 and 6.5, and the midpoint is c1 = 5.3625, c2 = 15.75.
    const double length = std::sqrt(4.475 * 4.475 + 6.5 * 6.5);
    const float l = static_cast<float>(length);
    expect_matrix({0.5f, 0, 0, 0, 0, 0, -l, 0, 0, 0.5f, 0, 0, 0, 15.75f, 5.3625f, 1}, 1e-4f);
}

TEST_F(StripTest, ShortProjectionKeepsTheWidthAsLengthScale) {
    // Seen almost end-on, the projected length is below the width: length scale w, origin unmoved.
    EXPECT_EQ(strip(0, 0, 20, 0, 2, 10, 0, 0, 0, 0, 5.0f), 1u);
    const Mat out = get(kOut);
    EXPECT_NEAR(std::hypot(out[4], out[5], out[6]), 5.0, 1e-4);
    // The origin stays at the middle of the original segment, c1 = 1 and c2 = 5, and does not move
    // to the midpoint of the projected ends.
    EXPECT_NEAR(out[12], 0.0f, 1e-5f);
    EXPECT_NEAR(out[13], 5.0f, 1e-5f);
    EXPECT_NEAR(out[14], 1.0f, 1e-5f);
}

TEST_F(StripTest, DegenerateSegmentStandsUpright) {
    EXPECT_EQ(strip(20, 5, 0, 0, 5, 0, 0, 5, 0), 1u);
    // With no direction to follow, the x axis takes c1 and the z axis points at the eye along c0.
    // All three rows have length 0.5, the width, and the origin is the point itself.
    expect_matrix({0, 0, 0.5f, 0, 0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 5, 1}, 1e-4f);
    expect3(kStripNearPoint, kSentinel, kSentinel, kSentinel);  // no clipping stage
    expect3(kStripEyePoint, kSentinel, kSentinel, kSentinel);
}

TEST_F(StripTest, EyeTooCloseWritesNothing) {
    // The eye is 0.5 from the segment's middle, below the limit of 1. The routine returns 0 before
    // touching the output or the clipping points, so a caller must check v0 before using the
    // matrix.
    EXPECT_EQ(strip(0, 5, 0.5f, 0, 10, 0, 0, 0, 0), 0u);
    for (float v : get(kOut)) EXPECT_EQ(v, kSentinel);
    expect3(kStripNearPoint, kSentinel, kSentinel, kSentinel);
    expect3(kStripEyePoint, kSentinel, kSentinel, kSentinel);
}

TEST_F(StripTest, RollTurnsTheModelAboutItsOwnZAxis) {
    // 0x4000 x 360 / 65536 is 90 degrees. The roll exchanges whole scaled rows, so the length 10
    // moves to the model's x axis and the width 0.5 to its y axis, while the z row and origin stay
    // as without roll.
    EXPECT_EQ(strip(0, 5, 20, 0, 10, 0, 0, 0, 0, 0x4000), 1u);
    // A quarter turn: the model's x axis takes the basis' y row, its y axis the negated x row.
    expect_matrix({0, 0, -10, 0, -0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 5, 1}, 1e-4f);
}

}  // namespace
}  // namespace game
