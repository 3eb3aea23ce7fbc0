/*
 * Runs the float and matrix routines on emulated registers and memory and compares the results
 * with double-precision references, exact bit patterns or values worked out by hand. The fixture
 * plants the trigonometric constants and a fake float identity, both of which the routines fetch
 * from the emulated game at run time. The fixed-point builders are tested with the final
 * conversion replaced by a fake that copies the float matrix it is given; the conversions
 * themselves have tests of their own. Bits are compared where the sign of zero, a NaN or exact
 * rounding matters, and a tolerance is used elsewhere.
 */
#include "system/libm.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "system/math_test_world.hpp"
#include "system/table_test_world.hpp"

namespace game {
namespace {

// The initialiser runs during static initialisation, before any test starts. The value itself is
// not read, hence maybe_unused.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using testing::bits;
using testing::MathWorld;

// The addresses lie far enough apart that the 64-byte matrices cannot touch each other or the
// normalisation word.
constexpr uint32_t kM = 0x80300000;
constexpr uint32_t kFixed = 0x80300100;
constexpr uint32_t kNorm = 0x80300200;
// The three components are 16 bytes apart, so a routine that treated them as one packed vector
// would miss y and z.
constexpr uint32_t kX = 0x80300300;
constexpr uint32_t kY = 0x80300310;
constexpr uint32_t kZ = 0x80300320;

using Mat = std::array<float, 16>;

// Keeps the memory order, so element (r, c) is m[4 * r + c]; the diagonal is 0, 5, 10 and 15.
Mat read_matrix(const uint8_t* rdram, uint32_t addr) {
    Mat m;
    for (uint32_t i = 0; i < 16; ++i) m[i] = kiln::readf32(rdram, addr + 4 * i);
    return m;
}

class LibmTest : public ::testing::Test {
protected:
    // The sine and cosine read their coefficients from emulated memory, so these must be planted
    // before the first call. The matrix builders look the identity up by address and reach the
    // fake, which records each call.
    LibmTest() {
        testing::plant_library_trig(w.rdram);
        testing::add_identity_f_fake(fakes);
    }
    MathWorld w;
    kiln::testing::FakeFunctions fakes;
};

// ---- Square root ------------------------------------------------------------------------------

// The correctly rounded single square root, from the double one (53 bits leave no double rounding).
float reference_sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

TEST_F(LibmTest, SquareRootIsBitExact) {
    std::vector<float> inputs = {
        0.0f, 1.0f, 2.0f, 4.0f, 1e-45f, 1e-40f, 1.17549435e-38f, 3.4028235e38f, std::numeric_limits<float>::infinity()};
    // Walks the bit patterns of the positive finite floats in steps of 0x3F1D, about 132,000
    // inputs across all exponents, subnormals included.
    for (uint64_t b = 0; b < 0x7F800000u; b += 0x3F1Du)
        inputs.push_back(std::bit_cast<float>(static_cast<uint32_t>(b)));
    for (const float x : inputs) {
        const float r = w.call_f12(lib_sqrtf, x);
        // ASSERT stops at the first wrong value, so a broken routine does not print thousands of
        // failures.
        ASSERT_EQ(bits(r), bits(reference_sqrt(x))) << x;
        ASSERT_EQ(bits(r), bits(sqrtf(x))) << x;
    }
}

TEST_F(LibmTest, SquareRootOfNegativeZeroAndNegatives) {
    // Compared as bits because -0 == 0 would hide a lost sign.
    EXPECT_EQ(bits(w.call_f12(lib_sqrtf, -0.0f)), 0x80000000u);
    for (float x : {-1.0f, -1e-40f, -std::numeric_limits<float>::infinity()})
        EXPECT_TRUE(std::isnan(w.call_f12(lib_sqrtf, x)));
    EXPECT_TRUE(std::isnan(w.call_f12(lib_sqrtf, std::numeric_limits<float>::quiet_NaN())));
}

// ---- Sine and cosine -------------------------------------------------------------------------

TEST_F(LibmTest, SineOfATinyArgumentIsTheArgument) {
    // All magnitudes are below 2^-12 = 0.00024414, where the sine skips the polynomial; 2.4e-4
    // sits just under that limit.
    for (float x : {1e-4f, -1e-4f, 2.4e-4f, 1e-30f, 0.0f, -0.0f, 1e-45f}) {
        EXPECT_EQ(bits(w.call_f12(lib_float_poly, x)), bits(x)) << x;
    }
}

TEST_F(LibmTest, HugeAndNaNArgumentsGiveTheImageConstants) {
    const float inf = std::numeric_limits<float>::infinity();
    // The limit is 2^28 = 268435456, so 2.7e8 is just past it. The range check ignores the sign,
    // so both signs get the same constant.
    for (float x : {3e8f, -3e8f, 2.7e8f, inf, -inf}) {
        EXPECT_EQ(w.call_f12(lib_float_poly, x), testing::kLibSinHuge) << x;
        EXPECT_EQ(w.call_f12(lib_cosf, x), testing::kLibCosHuge) << x;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN equals nothing, itself included, so only its bits can be compared.
    EXPECT_EQ(bits(w.call_f12(lib_float_poly, nan)), testing::kLibTrigNaNBits);
    EXPECT_EQ(bits(w.call_f12(lib_cosf, nan)), testing::kLibTrigNaNBits);
}

TEST_F(LibmTest, SineAndCosineFollowTheRealFunctions) {
    // The planted Taylor polynomial is within 4e-6 over the reduced range.
    for (float x :
         {0.3f, 1.0f, 1.49f, 1.5f, 2.0f, 3.14159f, 4.0f, 10.0f, -7.5f, 100.25f, 12345.678f, -98765.4f, 1.2e6f}) {
        // The inputs include values on both sides of 1.5, where the sine starts to reduce its
        // argument. The reference takes the float widened to double, so that rounding of the
        // literal does not count as an error. The tolerance leaves room for the final rounding to
        // single.
        EXPECT_NEAR(w.call_f12(lib_float_poly, x), std::sin(static_cast<double>(x)), 5e-6) << x;
        EXPECT_NEAR(w.call_f12(lib_cosf, x), std::cos(static_cast<double>(x)), 5e-6) << x;
    }
}

TEST_F(LibmTest, CosineIsEvenAndSmallSineIsOdd) {
    for (float x : {1e-5f, 0.001f, 0.5f, 1.2f, 1.4999f, 2.0f, 33.3f, 1e5f}) {
        // Identical bits are required, not closeness: the sign is removed before any arithmetic is
        // done.
        EXPECT_EQ(bits(w.call_f12(lib_cosf, -x)), bits(w.call_f12(lib_cosf, x))) << x;
    }
    EXPECT_EQ(bits(w.call_f12(lib_cosf, -0.0f)), bits(w.call_f12(lib_cosf, 0.0f)));
    // These stay between 2^-12 and 1.5, the range where the polynomial is applied directly to the
    // argument. Flipping the top bit must be the sole difference between the two results.
    for (float x : {3e-4f, 0.01f, 0.5f, 1.0f, 1.4999f}) {
        EXPECT_EQ(bits(w.call_f12(lib_float_poly, -x)), bits(w.call_f12(lib_float_poly, x)) ^ 0x80000000u) << x;
    }
}

// ---- Axis normalisation and rotation ------------------------------------------------------------

TEST_F(LibmTest, NormalizeScalesThreeSeparateFloats) {
    // 9 + 16 + 144 = 169, so the length is exactly 13.
    w.set_f(kX, 3.0f);
    w.set_f(kY, -4.0f);
    w.set_f(kZ, 12.0f);
    w.call_u32(lib_vec3_normalize_f, {kX, kY, kZ});
    EXPECT_FLOAT_EQ(w.f(kX), 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(w.f(kY), -4.0f / 13.0f);
    EXPECT_FLOAT_EQ(w.f(kZ), 12.0f / 13.0f);
}

// Rotation about a unit axis k by t radians for row vectors: the transpose of the column-vector
// Rodrigues matrix c I + s [k]x + (1 - c) k k^T.
Mat reference_rotation(double kx, double ky, double kz, double t) {
    const double c = std::cos(t), s = std::sin(t), v = 1.0 - c;
    const double col[3][3] = {{c + kx * kx * v, kx * ky * v - kz * s, kx * kz * v + ky * s},
                              {ky * kx * v + kz * s, c + ky * ky * v, ky * kz * v - kx * s},
                              {kz * kx * v - ky * s, kz * ky * v + kx * s, c + kz * kz * v}};
    Mat m{};
    for (int r = 0; r < 3; ++r) {
        // The indices of col are swapped on purpose: that is the transpose which turns the
        // column-vector matrix into the row-vector one.
        for (int cc = 0; cc < 3; ++cc) m[4 * r + cc] = static_cast<float>(col[cc][r]);
    }
    m[15] = 1.0f;
    return m;
}

TEST_F(LibmTest, RotationAboutAnAxis) {
    struct Case {
        float degrees, x, y, z;
    };
    // Covers a unit axis, one of length 3, one with zero components, and one with a negative
    // component, with angles beyond 90 degrees in both directions. The reference needs a unit
    // axis, so the length is divided out below.
    for (const Case& c : {Case{90, 0, 0, 1}, Case{40, 1, 2, 2}, Case{-135, 0, 3, 0}, Case{200, -1, 0.5f, 0.25f}}) {
        w.call_u32(lib_mtx_rotate_f, {kM, bits(c.degrees), bits(c.x), bits(c.y), bits(c.z)});
        const double n = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
        const Mat expected = reference_rotation(c.x / n, c.y / n, c.z / n, c.degrees * std::numbers::pi / 180.0);
        const Mat got = read_matrix(w.rdram, kM);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 2e-5) << c.degrees << " element " << i;
    }
}

TEST_F(LibmTest, RotationAxisLengthDoesNotMatter) {
    // A length of 2 has an exact reciprocal of 0.5, so the normalised axis is exactly the same as
    // for length 1 and the matrices can be compared bit for bit.
    w.call_u32(lib_mtx_rotate_f, {kM, bits(33.0f), bits(0.0f), bits(0.0f), bits(2.0f)});
    const Mat doubled = read_matrix(w.rdram, kM);
    w.call_u32(lib_mtx_rotate_f, {kM, bits(33.0f), bits(0.0f), bits(0.0f), bits(1.0f)});
    const Mat unit = read_matrix(w.rdram, kM);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(doubled[i]), bits(unit[i])) << i;
}

TEST_F(LibmTest, RotationNormalisesTheAxisInTheCallersArgumentWords) {
    // Plants a wrong value in the static, so the check below proves that the routine overwrites it
    // before use.
    kiln::writef32(w.rdram, 0x803B0460, 123.0f);
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    w.call_u32(lib_mtx_rotate_f, {kM, bits(10.0f), bits(0.0f), bits(3.0f), bits(4.0f)});
    // The axis (0, 3, 4) has length 5, giving 0, 0.6 and 0.8. They are read at the caller's r29,
    // where the routine leaves them.
    EXPECT_EQ(kiln::readf32(w.rdram, sp + 0x8), 0.0f);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, sp + 0xC), 0.6f);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, sp + 0x10), 0.8f);
    EXPECT_EQ(kiln::read32(w.rdram, 0x803B0460), kiln::read32(w.rdram, 0x800779D0));
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);
    const auto calls = fakes.calls();
    // Only the identity is a recorded fake here; the square root, sine and cosine are reached
    // without adding a record.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], kM);
}

// ---- Fixed-point matrices ------------------------------------------------------------------------

// Packs 16 signed 16.16 values as the microcode reads them: integer halves, then fraction halves.
void plant_fixed(uint8_t* rdram, uint32_t addr, const std::array<int32_t, 16>& e) {
    // Two elements share a word, so i advances by 2 and the offset by 4. For 0x18000 and -0x18000
    // the integer word is 0x0001FFFE and the fraction word 0x80008000.
    for (uint32_t i = 0; i < 16; i += 2) {
        const uint32_t a = static_cast<uint32_t>(e[i]), b = static_cast<uint32_t>(e[i + 1]);
        kiln::write32(rdram, addr + 2 * i, (a & 0xFFFF0000u) | (b >> 16));
        kiln::write32(rdram, addr + 32 + 2 * i, (a << 16) | (b & 0xFFFFu));
    }
}

TEST_F(LibmTest, FixedIdentityConvertsToExactFloats) {
    std::array<int32_t, 16> identity{};
    for (int i = 0; i < 4; ++i) identity[5 * i] = 0x10000;
    plant_fixed(w.rdram, kFixed, identity);
    w.call_u32(lib_mtx_fixed_to_float, {kM, kFixed});
    const Mat m = read_matrix(w.rdram, kM);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(m[i]), bits(i % 5 == 0 ? 1.0f : 0.0f)) << i;
}

TEST_F(LibmTest, FixedValuesKeepSignAndFraction) {
    // Mixes both extremes, the smallest steps of either sign, and whole and fractional values, so
    // that a swapped half or a lost sign shows up.
    const std::array<int32_t, 16> e = {0x18000, -0x18000,   0x4000,     -1,        0x7FFFFFFF, INT32_MIN,
                                       1,       0x12345678, 0,          -0x10000,  0x10000,    0x8000,
                                       -0x8000, 0x30000,    0x7FFF0000, 0x0000FFFF};
    plant_fixed(w.rdram, kFixed, e);
    w.call_u32(lib_mtx_fixed_to_float, {kM, kFixed});
    const Mat m = read_matrix(w.rdram, kM);
    // The division is exact in double and the cast rounds once, as the routine does. 0x7FFFFFFF
    // therefore becomes 32768.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], static_cast<float>(e[i] / 65536.0)) << i;
}

TEST_F(LibmTest, FixedIdentityBuildsTheFloatIdentityAndConvertsIt) {
    Mat converted{};
    uint32_t destination = 0;
    // The float matrix is a temporary in the routine's frame, so the fake copies it during the
    // call.
    fakes.add(0x80108DC0, "lib_mtx_float_to_fixed").does([&](uint8_t* rdram, RegisterContext* ctx) {
        converted = read_matrix(rdram, static_cast<uint32_t>(ctx->r4));
        destination = static_cast<uint32_t>(ctx->r5);
    });
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    w.call_u32(lib_mtx_identity, {kFixed});
    EXPECT_EQ(fakes.call_names(), (std::vector<std::string>{"lib_mtx_identity_f", "lib_mtx_float_to_fixed"}));
    const auto calls = fakes.calls();
    // Both calls must name one matrix, or the conversion would read something the identity never
    // filled.
    EXPECT_EQ(calls[0].args[0], calls[1].args[0]);  // the same temporary
    EXPECT_LT(calls[0].args[0], sp);                // on the emulated stack
    EXPECT_EQ(destination, kFixed);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(converted[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);
}

TEST_F(LibmTest, FixedRotationConvertsTheFloatRotation) {
    Mat converted{};
    fakes.add(0x80108DC0, "lib_mtx_float_to_fixed").does([&](uint8_t* rdram, RegisterContext* ctx) {
        converted = read_matrix(rdram, static_cast<uint32_t>(ctx->r4));
        EXPECT_EQ(static_cast<uint32_t>(ctx->r5), kFixed);
    });
    w.call_u32(lib_mtx_rotate, {kFixed, bits(75.0f), bits(1.0f), bits(1.0f), bits(0.0f)});
    // The float routine is run afterwards with the same arguments. It does no conversion, so the
    // captured matrix stays that of the first call.
    w.call_u32(lib_mtx_rotate_f, {kM, bits(75.0f), bits(1.0f), bits(1.0f), bits(0.0f)});
    const Mat direct = read_matrix(w.rdram, kM);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(converted[i]), bits(direct[i])) << i;
}

TEST_F(LibmTest, FloatIdentityOverwritesEveryElement) {
    // Fills the destination with a pattern that is neither 0 nor 1, so an element the routine
    // skips is noticed.
    for (uint32_t i = 0; i < 16; ++i) kiln::write32(w.rdram, kM + 4 * i, 0x7FC0DEADu);
    w.call_u32(lib_mtx_identity_f, {kM});
    const Mat m = read_matrix(w.rdram, kM);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(m[i]), bits(i % 5 == 0 ? 1.0f : 0.0f)) << i;
}

// The integer and fraction halves that lib_mtx_float_to_fixed stores for an element, read back from
// wherever the element's pair word put them.
struct FixedHalves {
    uint16_t whole, fraction;
};

// An even index is the high half of its word and an odd one the low half. Index 11 is found at
// offset 20 with no shift, and its fraction at offset 52.
FixedHalves fixed_element(const uint8_t* rdram, uint32_t addr, int index) {
    const uint32_t word = 4u * static_cast<uint32_t>(index / 2);
    const int shift = index % 2 == 0 ? 16 : 0;
    return {static_cast<uint16_t>(kiln::read32(rdram, addr + word) >> shift),
            static_cast<uint16_t>(kiln::read32(rdram, addr + 32 + word) >> shift)};
}

TEST_F(LibmTest, FloatToFixedSplitsEachElementIntoItsHalves) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float value;
        uint16_t whole, fraction;
    };
    const Case cases[] = {
        {"one", 1.0f, 0x0001, 0x0000},
        {"one and a half", 1.5f, 0x0001, 0x8000},
        {"minus one and a half is 0xFFFE8000", -1.5f, 0xFFFE, 0x8000},
        {"a tiny negative truncates toward zero", -0.00001f, 0x0000, 0x0000},
        {"the smallest step", 1.0f / 65536.0f, 0x0000, 0x0001},
        {"just below the top of the range", 32767.99998f, 0x7FFF, 0xFFFF},
        // Products that leave the 32-bit range take the console's saturated conversion results.
        {"32768 saturates high", 32768.0f, 0x7FFF, 0xFFFF},
        {"-32768 fits exactly", -32768.0f, 0x8000, 0x0000},
        {"-40000 saturates low", -40000.0f, 0x8000, 0x0000},
        {"infinity", inf, 0x7FFF, 0xFFFF},
        {"minus infinity", -inf, 0x8000, 0x0000},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0x7FFF, 0xFFFF},
    };
    // Each value goes once into an even and once into an odd element, between neighbours that must
    // keep their own halves.
    for (const Case& c : cases) {
        for (const int index : {4, 11}) {
            // The other elements get distinct quarters, all exact in 16.16, so their expected
            // halves need no rounding.
            for (int i = 0; i < 16; ++i) w.set_f(kM + 4u * i, i == index ? c.value : 0.25f * (i + 1));
            w.call_u32(lib_mtx_float_to_fixed, {kM, kFixed});
            const FixedHalves got = fixed_element(w.rdram, kFixed, index);
            EXPECT_EQ(got.whole, c.whole) << c.name << " at " << index;
            EXPECT_EQ(got.fraction, c.fraction) << c.name << " at " << index;
            // Flipping the low bit gives the element sharing the word: 5 for 4, and 10 for 11.
            // Those hold 1.5 and 2.75, so their halves are 1 and 0x8000, and 2 and 0xC000.
            const int neighbour = index ^ 1;
            const FixedHalves other = fixed_element(w.rdram, kFixed, neighbour);
            const auto expected = static_cast<uint32_t>(0.25 * (neighbour + 1) * 65536.0);
            EXPECT_EQ(other.whole, expected >> 16) << c.name << " beside " << index;
            EXPECT_EQ(other.fraction, expected & 0xFFFFu) << c.name << " beside " << index;
        }
    }
}

TEST_F(LibmTest, FloatIdentityConvertsToTheMicrocodeIdentity) {
    w.call_u32(lib_mtx_identity_f, {kM});
    w.call_u32(lib_mtx_float_to_fixed, {kM, kFixed});
    // Elements 0 and 10 are even and put their 1 in the high half, while 5 and 15 are odd and put
    // it in the low half. The fraction words are all zero.
    const uint32_t whole[8] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(kiln::read32(w.rdram, kFixed + 4 * i), whole[i]) << i;
        EXPECT_EQ(kiln::read32(w.rdram, kFixed + 32 + 4 * i), 0u) << i;
    }
}

// ---- Viewing matrix --------------------------------------------------------------------------------

struct LookAt {
    float eye[3], target[3], up[3];
};

class LookAtTest : public LibmTest {
protected:
    // The float and the fixed-point builder take the same arguments after the output address, so
    // one helper serves both and the two are sure to get the same view.
    void call(TranslatedFunction* fn, uint32_t out, const LookAt& l) {
        w.call_u32(fn, {out, bits(l.eye[0]), bits(l.eye[1]), bits(l.eye[2]), bits(l.target[0]), bits(l.target[1]),
                        bits(l.target[2]), bits(l.up[0]), bits(l.up[1]), bits(l.up[2])});
    }
    Mat build(const LookAt& l) {
        call(lib_mtx_look_at_f, kM, l);
        return read_matrix(w.rdram, kM);
    }
};

TEST_F(LookAtTest, LookingDownMinusZFromTheOriginIsTheIdentityWithNegativeZeroTranslation) {
    const Mat m = build({{0, 0, 0}, {0, 0, -1}, {0, 1, 0}});
    // This comparison treats -0 as 0, so the loop below checks the sign bits of the translation
    // separately.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    for (int i : {12, 13, 14}) EXPECT_EQ(bits(m[i]), 0x80000000u) << i;
}

TEST_F(LookAtTest, ColumnsAreTheCameraAxesAndRowThreeMovesTheEyeToTheOrigin) {
    // The up vector is neither of unit length nor perpendicular to the view, so the test also
    // covers the step that straightens it.
    const LookAt l{{3, 4, 5}, {-2, 1, 0.5f}, {0.2f, 1, -0.1f}};
    const Mat m = build(l);
    // The camera's axes in double precision: z points from the target back to the eye.
    const double to_eye[3] = {l.eye[0] - l.target[0], l.eye[1] - l.target[1], l.eye[2] - l.target[2]};
    auto unit = [](std::array<double, 3> v) {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / n, v[1] / n, v[2] / n};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto z = unit({to_eye[0], to_eye[1], to_eye[2]});
    const auto x = unit(cross({l.up[0], l.up[1], l.up[2]}, z));
    // Needs no scaling, since z and x are already perpendicular unit vectors.
    const auto y = cross(z, x);
    const std::array<double, 3> axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        double along = 0;
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m[4 * r + c], axes[c][r], 1e-6) << r << "," << c;
            along += l.eye[r] * axes[c][r];
        }
        EXPECT_NEAR(m[12 + c], -along, 1e-5) << c;
        EXPECT_EQ(m[4 * c + 3], 0.0f) << c;
    }
    EXPECT_EQ(m[15], 1.0f);
    // The eye itself lands on the origin.
    for (int c = 0; c < 3; ++c) {
        // Multiplies the eye as a row vector by the matrix, which is why the translation is added
        // from elements 12 to 14.
        const float moved = ((l.eye[0] * m[c] + l.eye[1] * m[4 + c]) + l.eye[2] * m[8 + c]) + m[12 + c];
        EXPECT_NEAR(moved, 0.0f, 1e-5) << c;
    }
}

TEST_F(LookAtTest, AnEyeOnTheTargetGivesNaNElementsWithoutStopping) {
    const Mat m = build({{1, 2, 3}, {1, 2, 3}, {0, 1, 0}});
    // The line of sight has zero length, so its scale is infinite and 0 times it is NaN. Elements
    // 2 and 14 come from that axis, while 15 is a constant and must survive.
    EXPECT_TRUE(std::isnan(m[2]));
    EXPECT_TRUE(std::isnan(m[14]));
    EXPECT_EQ(m[15], 1.0f);
}

TEST_F(LookAtTest, FixedViewingMatrixConvertsTheFloatOneAndKeepsTheStack) {
    const LookAt l{{10, 20, 30}, {0, 5, -7}, {0, 1, 0}};
    Mat converted{};
    fakes.add(0x80108DC0, "lib_mtx_float_to_fixed").does([&](uint8_t* rdram, RegisterContext* ctx) {
        converted = read_matrix(rdram, static_cast<uint32_t>(ctx->r4));
        EXPECT_EQ(static_cast<uint32_t>(ctx->r5), kFixed);
    });
    const uint32_t sp = static_cast<uint32_t>(w.ctx->r29);
    call(lib_mtx_look_at, kFixed, l);
    // Covers the case with the most stack arguments, ten in all, after which r29 must be back
    // where it was.
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r29), sp);
    const Mat direct = build(l);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(converted[i]), bits(direct[i])) << i;
}

// ---- Perspective -----------------------------------------------------------------------------------

struct Perspective {
    float fovy, aspect, z_near, z_far, scale;
};

class PerspectiveTest : public LibmTest {
protected:
    uint16_t norm_after(float z_near, float z_far) {
        // Plants a value that no case expects, so a routine that wrote nothing would be caught.
        kiln::write16(w.rdram, kNorm, 0x5555);
        w.call_u32(lib_mtx_perspective_f, {kM, kNorm, bits(60.0f), bits(1.0f), bits(z_near), bits(z_far), bits(1.0f)});
        return kiln::read16(w.rdram, kNorm);
    }
    // By default the normalisation address is 0, so tests that look only at the matrix leave that
    // word alone.
    void build(const Perspective& p, uint32_t norm = 0) {
        w.call_u32(lib_mtx_perspective_f,
                   {kM, norm, bits(p.fovy), bits(p.aspect), bits(p.z_near), bits(p.z_far), bits(p.scale)});
    }
};

TEST_F(PerspectiveTest, NormalisationValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float z_near, z_far;
        uint16_t norm;
    };
    // A sum of 2 or less, negative sums included, gives 0xFFFF, and so does NaN. Otherwise it is
    // 131072 over the sum, truncated: 2.5 gives 52428, 200 gives 655 and 65536 gives 2. Sums above
    // 131072 truncate to 0 and are raised to 1.
    for (const Case& c :
         {Case{1, 1, 0xFFFF}, Case{0.5f, 0.5f, 0xFFFF}, Case{-10, -20, 0xFFFF}, Case{10, 190, 655},
          Case{1, 1.5f, 52428}, Case{1, 131072, 1}, Case{100, 1e9f, 1}, Case{nan, 10, 0xFFFF}, Case{1, 65535, 2}}) {
        EXPECT_EQ(norm_after(c.z_near, c.z_far), c.norm) << c.z_near << " " << c.z_far;
    }
}

TEST_F(PerspectiveTest, NoNormalisationAddressWritesNothing) {
    kiln::write16(w.rdram, kNorm, 0x5555);
    build({60, 1, 10, 190, 1});
    EXPECT_EQ(kiln::read16(w.rdram, kNorm), 0x5555);
}

TEST_F(PerspectiveTest, ProjectionElements) {
    const Perspective p{60, 4.0f / 3.0f, 10, 1000, 1};
    build(p);
    // Half of the 60-degree field of view is 30 degrees, whose cotangent is about 1.732; over the
    // aspect of 4/3 that is about 1.299.
    const double cot = 1.0 / std::tan(30.0 * std::numbers::pi / 180.0);
    Mat expected{};
    expected[0] = static_cast<float>(cot * 3.0 / 4.0);
    expected[5] = static_cast<float>(cot);
    expected[10] = static_cast<float>((10.0 + 1000.0) / (10.0 - 1000.0));
    expected[11] = -1.0f;
    expected[14] = static_cast<float>(2.0 * 10.0 * 1000.0 / (10.0 - 1000.0));
    expected[15] = 0.0f;
    const Mat m = read_matrix(w.rdram, kM);
    // The tolerance grows with elements larger than 1, such as the -20.2 at index 14, since
    // single-precision error is relative.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 2e-5 * std::max(1.0f, std::fabs(expected[i]))) << i;
}

TEST_F(PerspectiveTest, ScaleMultipliesEveryElement) {
    build({45, 1.5f, 1, 100, 1});
    const Mat unit = read_matrix(w.rdram, kM);
    build({45, 1.5f, 1, 100, 4});
    const Mat scaled = read_matrix(w.rdram, kM);
    // A factor of 4 changes only the exponent, so the products are exact and can be compared for
    // equality.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(scaled[i], unit[i] * 4.0f) << i;
}

TEST_F(PerspectiveTest, FixedPerspectiveConvertsTheFloatOne) {
    Mat converted{};
    fakes.add(0x80108DC0, "lib_mtx_float_to_fixed").does([&](uint8_t* rdram, RegisterContext* ctx) {
        converted = read_matrix(rdram, static_cast<uint32_t>(ctx->r4));
        EXPECT_EQ(static_cast<uint32_t>(ctx->r5), kFixed);
    });
    kiln::write16(w.rdram, kNorm, 0);
    w.call_u32(lib_mtx_perspective, {kFixed, kNorm, bits(50.0f), bits(2.0f), bits(5.0f), bits(195.0f), bits(0.5f)});
    // 5 + 195 = 200 again gives 655, which shows that the address passes through the fixed-point
    // routine. The scale of 0.5 plays no part in it.
    EXPECT_EQ(kiln::read16(w.rdram, kNorm), 655);
    // Built again without a normalisation address, which must not affect the matrix.
    build({50, 2, 5, 195, 0.5f});
    const Mat direct = read_matrix(w.rdram, kM);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(converted[i]), bits(direct[i])) << i;
}

}  // namespace
}  // namespace game
