/*
 * Checks matrix decomposition, composition, blending, the view-projection split and the fast
 * trigonometry against glm, the standard library or values worked by hand. Most matrices are built
 * with glm and brought over by fromGlm; whole results are compared through expectNear. The list
 * from decomposableMatrices feeds both the component comparison and the round trip, so a matrix
 * added there has to pass both. The tests share no mutable state and can run in any order.
 */
#include "lumo/common/transform_math.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace Lumo {
namespace {

// glm keeps columns of a column-vector matrix; ours keeps rows of a row-vector matrix. The two
// conventions transpose each other, so the sixteen floats sit in the same order in memory.
float4x4 fromGlm(const glm::mat4& g) {
    float4x4 m;
    std::memcpy(m.m, &g[0][0], sizeof m.m);
    return m;
}

// The tolerance is absolute, not relative to the element's size. EXPECT is used rather than ASSERT
// so that one run reports each wrong element, and a NaN on either side fails because it is not
// within any distance.
void expectNear(const float4x4& actual, const float4x4& expected, float tolerance, const char* name) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << name << " element " << i << "," << j;
}

// Copied by name because glm's quaternion constructor takes w first, while float4 here holds x, y,
// z, w.
float4 q(const glm::quat& g) { return {g.x, g.y, g.z, g.w}; }

// Matrices that cover every component of the decomposition, each built by glm.
struct Built {
    const char* name;
    glm::mat4 matrix;
};

std::vector<Built> decomposableMatrices() {
    const glm::mat4 id(1.0f);
    const glm::mat4 turn = glm::rotate(id, 0.7f, glm::normalize(glm::vec3(0.3f, -1.0f, 0.5f)));
    // A rotation by 3 radians has the trace 1 + 2 cos 3 = -0.98 and a quaternion w of only about
    // cos 1.5 = 0.07, so a conversion that divides by w alone would lose precision here.
    const glm::mat4 halfTurn = glm::rotate(id, 3.0f, glm::normalize(glm::vec3(1.0f, 0.2f, -0.1f)));
    const glm::mat4 move = glm::translate(id, glm::vec3(12.5f, -3.0f, 40.0f));
    const glm::mat4 stretch = glm::scale(id, glm::vec3(2.0f, 0.5f, 3.0f));
    // glm indexes [column][row] and reports skew as yz, xz, xy, so the skew to recover is (-0.4,
    // 0, 0.25). The stretch to its right does not change that, because each skew is divided by the
    // scale of its axis.
    glm::mat4 shear(1.0f);
    shear[1][0] = 0.25f;  // x moves with y
    shear[2][1] = -0.4f;  // y moves with z
    // The values fill the bottom row, which makes w depend on the position. Multiplied on the
    // left, this row meets the translation and changes element (3,3); multiplied on the right of
    // an affine matrix, it leaves (3,3) at 1 but mixes the translation into the upper 3x3 part.
    glm::mat4 partition(1.0f);
    partition[0][3] = 0.01f;
    partition[1][3] = -0.02f;
    partition[2][3] = 0.005f;
    return {
        {"translation", move},
        {"rotation", turn},
        {"rotation past half a turn", halfTurn},
        {"scale", stretch},
        {"translation rotation scale", move * turn * stretch},
        {"with skew", move * turn * shear * stretch},
        {"with perspective partition", partition * move * halfTurn * stretch},
        {"perspective partition applied first", move * halfTurn * stretch * partition},
        {"mirrored", move * turn * glm::scale(id, glm::vec3(-1.0f, 1.0f, 1.0f))},
    };
}

TEST(TransformMath, DecompositionAgreesWithGlmComponentByComponent) {
    for (const Built& b : decomposableMatrices()) {
        glm::vec3 scale, translation, skew;
        glm::quat rotation;
        glm::vec4 perspective;
        // A failed ASSERT leaves the whole test, so the matrices after this one are not looked at.
        ASSERT_TRUE(glm::decompose(b.matrix, scale, rotation, translation, skew, perspective)) << b.name;
        const DecomposedTransform d(fromGlm(b.matrix));
        ASSERT_TRUE(d.valid) << b.name;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(d.scale[i], scale[i], 1e-5f) << b.name << " scale " << i;
            // The bound is ten times wider than for scale: near 40 neighbouring floats lie about
            // 4e-6 apart, so 1e-5 would allow less than three steps of rounding.
            EXPECT_NEAR(d.translation[i], translation[i], 1e-4f) << b.name << " translation " << i;
            EXPECT_NEAR(d.skew[i], skew[i], 1e-5f) << b.name << " skew " << i;
        }
        for (int i = 0; i < 4; i++) {
            // A quaternion and its negative are the same rotation, but this comparison tells them
            // apart, so the decomposition must also pick glm's sign.
            EXPECT_NEAR(d.rotation[i], q(rotation)[i], 1e-5f) << b.name << " rotation " << i;
            EXPECT_NEAR(d.perspective[i], perspective[i], 1e-5f) << b.name << " perspective " << i;
        }
    }
}

// Here glm only supplies the matrices; its decomposition plays no part. A component convention
// that changed in both the decomposition and composeTransform would still pass here and show up
// only in the component test.
TEST(TransformMath, ComposingADecompositionGivesTheMatrixBack) {
    for (const Built& b : decomposableMatrices()) {
        const float4x4 m = fromGlm(b.matrix);
        const DecomposedTransform d(m);
        ASSERT_TRUE(d.valid) << b.name;
        float4x4 back;
        composeTransform(back, d.rotation, d.scale, d.skew, d.translation, d.perspective);
        // The decomposition normalises element (3,3) to 1: the same projective transform.
        float4x4 normalised = m;
        // For the matrix with the partition on the left, (3,3) is 0.01 * 12.5 + 0.02 * 3 + 0.005 *
        // 40 + 1 = 1.385. For the others it is 1 and the division changes nothing.
        for (auto& r : normalised.m)
            for (float& v : r) v /= m.m[3][3];
        expectNear(back, normalised, 1e-4f, b.name);
    }
}

TEST(TransformMath, DecompositionOfSpecialMatrices) {
    // The identity must come out exactly, without a tolerance, down to the fourth element of each
    // component: 1 for rotation and perspective, 0 for the rest.
    const DecomposedTransform identity(float4x4::identity());
    ASSERT_TRUE(identity.valid);
    EXPECT_EQ(identity.rotation, (float4{0, 0, 0, 1}));
    EXPECT_EQ(identity.scale, (float4{1, 1, 1, 0}));
    EXPECT_EQ(identity.skew, float4{});
    EXPECT_EQ(identity.translation, float4{});
    EXPECT_EQ(identity.perspective, (float4{0, 0, 0, 1}));
    EXPECT_FALSE(identity.negativeDeterminant);

    // Any standard perspective projection has (3,3) = 0: nothing to divide by.
    EXPECT_FALSE(DecomposedTransform(fromGlm(glm::perspective(1.0f, 1.5f, 1.0f, 100.0f))).valid);
    // A flat matrix has no rotation to recover.
    EXPECT_FALSE(DecomposedTransform(fromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 1.0f)))).valid);

    // Worked through: diag(1, -1, 1) is diag(-1, -1, -1) times diag(-1, 1, -1). The second factor
    // is a half turn about y, a proper rotation that a quaternion can hold, which the mirror
    // itself is not.
    const DecomposedTransform mirrored(fromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f))));
    ASSERT_TRUE(mirrored.valid);
    EXPECT_TRUE(mirrored.negativeDeterminant);
    EXPECT_EQ(mirrored.scale, (float4{-1, -1, -1, 0}));  // all three negated; the rotation takes the other two
}

TEST(TransformMath, CameraTimesPerspectiveSplitsIntoItsFactors) {
    const glm::mat4 camera =
        glm::lookAt(glm::vec3(3.0f, 4.0f, -10.0f), glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 10.0f, 5000.0f);
    float4x4 view, proj;
    // In glm's order the right factor acts first, so this product is the view followed by the
    // projection. Both factors are checked, since countless other pairs have the same product.
    splitViewProjection(fromGlm(projection * camera), view, proj);
    expectNear(view, fromGlm(camera), 1e-4f, "view");
    expectNear(proj, fromGlm(projection), 1e-4f, "projection");
}

TEST(TransformMath, SplitOfAMatrixWithoutPerspectiveFallsBackToIdentityAndTheMatrix) {
    // No perspective column: the factors divide by zero, so the caller gets the matrix unchanged.
    const float4x4 ortho = fromGlm(glm::ortho(0.0f, 320.0f, 240.0f, 0.0f, -1.0f, 1.0f));
    float4x4 view, proj;
    // The comparison below is exact, so the matrix has to be handed through untouched; a
    // recomputed copy that is merely close fails.
    splitViewProjection(ortho, view, proj);
    EXPECT_EQ(view, float4x4::identity());
    EXPECT_EQ(proj, ortho);
}

TEST(TransformMath, RowWiseBlendMovesOnlyTheChosenParts) {
    float4x4 prev, cur;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            // With prev all 0 and cur all 4, the value of an element alone tells whether it was
            // blended or copied.
            prev.m[i][j] = 0.0f;
            cur.m[i][j] = 4.0f;
        }
    struct Case {
        const char* name;
        MatrixBlend blend;
        // One sampled element stands for each group: the upper 3x3, the bottom row, the right
        // column and the corner. The corner lies in both the bottom row and the right column, and
        // the cases pin it to the perspective flag.
        float rotationPart, translationPart, perspectivePart, lastElement;
    };
    // At t = 0.25 a moved element is 1 (a quarter of the way from 0 to 4), a kept one is cur's 4.
    const Case cases[] = {
        {"nothing", {}, 4, 4, 4, 4},
        {"translation", {.translation = true}, 4, 1, 4, 4},
        {"linear", {.linear = true}, 1, 4, 4, 4},
        {"perspective", {.perspective = true}, 4, 4, 1, 1},
        {"everything", {true, true, true}, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        float4x4 out;
        interpolateMatrix(out, prev, cur, c.blend, 0.25f);
        EXPECT_EQ(out.m[1][2], c.rotationPart) << c.name;
        EXPECT_EQ(out.m[3][0], c.translationPart) << c.name;
        EXPECT_EQ(out.m[0][3], c.perspectivePart) << c.name;
        EXPECT_EQ(out.m[3][3], c.lastElement) << c.name;
    }
}

TEST(TransformMath, RotationBlendTakesTheShortWayAndHitsBothEnds) {
    // The half angles give prev y = sin 0.1 = 0.0998 and w = cos 0.1 = 0.995, and cur y = sin 0.3
    // = 0.2955 and w = cos 0.3 = 0.9553. Their dot product is cos 0.2 = 0.98, and -0.98 once cur
    // is negated below, which is what the blend must notice.
    DecomposedTransform prev(fromGlm(glm::rotate(glm::mat4(1.0f), 0.2f, glm::vec3(0, 1, 0))));
    DecomposedTransform cur(fromGlm(glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0, 1, 0))));
    // The same orientation written the long way round.
    for (int i = 0; i < 4; i++) cur.rotation[i] = -cur.rotation[i];
    for (const bool spherical : {false, true}) {
        const DecomposedBlend blend{.rotation = true, .spherical = spherical};
        DecomposedTransform out;
        interpolateDecomposed(out, prev, cur, 0.0f, blend);
        // At t = 0 the result has prev's own sign, so the turn to the short way must flip cur and
        // not prev.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(out.rotation[i], prev.rotation[i], 1e-6f) << spherical;
        interpolateDecomposed(out, prev, cur, 1.0f, blend);
        // At t = 1 the result is therefore the negative of cur.rotation: the same orientation, on
        // prev's side.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(out.rotation[i], -cur.rotation[i], 1e-6f) << spherical;
        interpolateDecomposed(out, prev, cur, 0.5f, blend);
        // Half way the short way is 0.4 radians about y (half angle 0.2); the long way would pass
        // through 0.4 + π. The one-weight sine blend lands within a thousandth of the true midpoint.
        EXPECT_NEAR(out.rotation.y, std::sin(0.2f), 1e-3f) << spherical;
        EXPECT_NEAR(out.rotation.w, std::cos(0.2f), 1e-3f) << spherical;
        EXPECT_TRUE(out.valid);
    }
}

TEST(TransformMath, ComponentBlendKeepsUnflaggedComponentsFromCur) {
    DecomposedTransform prev, cur;
    // The two w values differ, so the result shows which side the fourth element came from.
    prev.translation = {0, 0, 0, 7};
    cur.translation = {8, 8, 8, 9};
    prev.scale = {1, 1, 1, 0};
    cur.scale = {3, 3, 3, 0};
    cur.rotation = prev.rotation = {0, 0, 0, 1};
    // A blend that copied cur whole and then overwrote the flagged parts would carry this flag
    // along and fail the last check.
    cur.negativeDeterminant = true;
    DecomposedTransform out;
    interpolateDecomposed(out, prev, cur, 0.5f, {.translation = true});
    EXPECT_EQ(out.translation, (float4{4, 4, 4, 7}));  // w stays prev's
    EXPECT_EQ(out.scale, cur.scale);
    EXPECT_TRUE(out.valid);
    EXPECT_FALSE(out.negativeDeterminant);
}

TEST(TransformMath, PolynomialArcCosineAndSineStayWithinTheirBounds) {
    // The step is a power of two, so x is exact at each of the 1025 samples and the loop really
    // reaches 1.0, where rounding in the step could otherwise skip the end.
    for (float x = -1.0f; x <= 1.0f; x += 1.0f / 512.0f) {
        const float4 r = fastAcos({x, -x, x * 0.5f, 0.0f});
        EXPECT_NEAR(r.x, std::acos(x), 1e-5f) << x;
        EXPECT_NEAR(r.y, std::acos(-x), 1e-5f) << x;
        EXPECT_NEAR(r.z, std::acos(x * 0.5f), 1e-5f) << x;
    }
    // Input outside -1 to 1 yields NaN rather than being clamped, so a caller whose cosine may
    // round to slightly above 1 has to clamp it first.
    const float4 ends = fastAcos({1.0f, -1.0f, 1.5f, -std::numeric_limits<float>::quiet_NaN()});
    EXPECT_NEAR(ends.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ends.y, 3.1415927f, 1e-6f);
    EXPECT_TRUE(std::isnan(ends.z));
    EXPECT_TRUE(std::isnan(ends.w));
    // The range spans more than three half turns to each side, so it also covers the reduction of
    // large angles.
    for (float x = -10.0f; x <= 10.0f; x += 1.0f / 64.0f) EXPECT_NEAR(fastSin(x), std::sin(x), 1e-5f) << x;
}

TEST(TransformMath, MatrixPredicates) {
    float4x4 m = float4x4::identity();
    EXPECT_TRUE(matrixIsIdentity(m));
    EXPECT_TRUE(matrixIsAffine(m));
    EXPECT_FALSE(hasFractionalW(m));
    m.m[3][3] = 0.5f;
    EXPECT_FALSE(matrixIsAffine(m));
    EXPECT_TRUE(hasFractionalW(m));
    // Restored first, so that the NaN alone is responsible for the failures that follow.
    m.m[3][3] = 1.0f;
    // A NaN is unequal to everything and also fails every greater-than test. A check that only
    // looked for a deviation above some limit would let it pass as affine.
    m.m[1][3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(matrixIsAffine(m));
    EXPECT_TRUE(matrixHasNaN(m));
    EXPECT_FALSE(matrixIsIdentity(m));
}

}  // namespace
}  // namespace Lumo
