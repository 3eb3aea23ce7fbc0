/*
 * Builds, combines, inverts, splits and blends 4×4 float matrices that act on row vectors:
 * translation lies in row 3, perspective in column 3, and multiply(a, b) applies a first.
 * interpolateMatrix() mixes elements directly, while decomposeTransform(), interpolateDecomposed()
 * and composeTransform() take matrices apart, mix the parts and put the result together again. The
 * functions keep no state between calls. decomposeTransform() reports degenerate input through its
 * result, whereas inverse() and normalizeRows3x3() leave it to the caller.
 */
#include "lumo/common/transform_math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Lumo {
namespace {

float4 add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float4 sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
float4 mul(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float length3(const float4& a) { return std::sqrt(dot3(a, a)); }
float4 cross3(const float4& a, const float4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float4 lerp3KeepW(const float4& a, const float4& b, float t, float w) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, w};
}

float4 row(const float4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }

// The 2×2 minors of rows 0-1 (s) and rows 2-3 (c) from which both the determinant and the inverse
// are built.
struct Minors {
    // Index k stands for the column pairs 01, 02, 03, 12, 13, 23 in both arrays, so s[k] and c[5 -
    // k] cover complementary columns, which is how determinant() pairs them.
    float s[6];
    float c[6];
    float determinant() const {
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

Minors minors(const float4x4& m) {
    const auto& a = m.m;
    Minors n;
    n.s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    n.s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    n.s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    n.s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    n.s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    n.s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    n.c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    n.c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    n.c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    n.c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    n.c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    n.c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    return n;
}

}  // namespace

bool matrixHasNaN(const float4x4& m) {
    for (const auto& r : m.m)
        for (float v : r)
            if (std::isnan(v)) return true;
    return false;
}

bool matrixIsIdentity(const float4x4& m) { return m == float4x4::identity(); }

bool matrixIsAffine(const float4x4& m) {
    return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
}

// True for a w away from both 0 and 1, such as 0.5 or 2; the margin keeps rounding noise from
// counting.
bool hasFractionalW(const float4x4& m) { return std::fabs(m.m[3][3]) >= 1e-6f && std::fabs(1.0f - m.m[3][3]) >= 1e-6f; }

float4x4 translationMatrix(const float4& t) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

// With row vectors a quarter turn takes +x to +z.
float4x4 rotationMatrixY(float angle) {
    float4x4 m = float4x4::identity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][2] = s;
    m.m[2][0] = -s;
    m.m[2][2] = c;
    return m;
}

float4x4 rotationMatrixX(float angle) {
    float4x4 m = float4x4::identity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[1][1] = c;
    m.m[1][2] = -s;
    m.m[2][1] = s;
    m.m[2][2] = c;
    return m;
}

// Returns a new matrix, so a caller may assign the result to one of the operands, as
// composeTransform() does repeatedly.
float4x4 multiply(const float4x4& a, const float4x4& b) {
    float4x4 out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return out;
}

// The adjugate, assembled from the shared minors, times the reciprocal determinant. A zero
// determinant is not rejected: it makes r infinite and the elements infinite or NaN.
// decomposeTransform() tests the determinant first, and splitViewProjection() looks for NaN
// afterwards.
float4x4 inverse(const float4x4& m) {
    const auto& a = m.m;
    const Minors n = minors(m);
    const float* s = n.s;
    const float* c = n.c;
    const float r = 1.0f / n.determinant();
    float4x4 b;
    b.m[0][0] = (a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3]) * r;
    b.m[0][1] = (-a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3]) * r;
    b.m[0][2] = (a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3]) * r;
    b.m[0][3] = (-a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]) * r;
    b.m[1][0] = (-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1]) * r;
    b.m[1][1] = (a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1]) * r;
    b.m[1][2] = (-a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1]) * r;
    b.m[1][3] = (a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]) * r;
    b.m[2][0] = (a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0]) * r;
    b.m[2][1] = (-a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0]) * r;
    b.m[2][2] = (a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0]) * r;
    b.m[2][3] = (-a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]) * r;
    b.m[3][0] = (-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0]) * r;
    b.m[3][1] = (a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0]) * r;
    b.m[3][2] = (-a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0]) * r;
    b.m[3][3] = (a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]) * r;
    return b;
}

Rows3x3 matrix3x3From4x4(const float4x4& m) {
    Rows3x3 rows;
    for (int r = 0; r < 3; r++) rows[r] = {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f};
    return rows;
}

// A row of zero length comes out as NaN.
Rows3x3 normalizeRows3x3(const Rows3x3& rows) {
    Rows3x3 out;
    for (int r = 0; r < 3; r++) {
        const float length = length3(rows[r]);
        out[r] = {rows[r].x / length, rows[r].y / length, rows[r].z / length, rows[r].w / length};
    }
    return out;
}

float trace3x3(const Rows3x3& rows) { return rows[0].x + rows[1].y + rows[2].z; }

float matrixDifference(const float4x4& a, const float4x4& b) {
    float sum = 0.0f;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) sum += std::fabs(a.m[i][j] - b.m[i][j]);
    return sum;
}

void lerpMatrix(float4x4& out, const float4x4& a, const float4x4& b, float t) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
}

void interpolateMatrix(float4x4& out, const float4x4& prev, const float4x4& cur, MatrixBlend blend, float t) {
    // Starts from cur, so a part whose blend flag is off jumps straight to its current value. The
    // local copy lets out be the same object as prev or cur.
    float4x4 result = cur;
    for (int r = 0; r < 4; r++) {
        const bool moves = r < 3 ? blend.linear : blend.translation;
        if (!moves) continue;
        for (int c = 0; c < 3; c++) result.m[r][c] = prev.m[r][c] + (cur.m[r][c] - prev.m[r][c]) * t;
    }
    if (blend.perspective)
        for (int r = 0; r < 4; r++) result.m[r][3] = prev.m[r][3] + t * (cur.m[r][3] - prev.m[r][3]);
    out = result;
}

// Splits m into view times projection, assuming an orthonormal camera and a projection whose
// fourth column is (0, 0, −1, 0). Rough factors come from the columns of m, and the projection is
// then recomputed so that the product gives m again.
void splitViewProjection(const float4x4& m, float4x4& view, float4x4& projection) {
    view = float4x4::identity();
    projection = float4x4::identity();
    projection.m[2][3] = -1.0f;
    projection.m[3][3] = 0.0f;
    // A camera times a perspective projection leaves minus the camera's z axis in the fourth column.
    for (int i = 0; i < 4; i++) view.m[i][2] = -m.m[i][3];
    // In rows 0 to 2, the third column of m is the camera's z axis times b and the fourth is that
    // axis negated, so projecting one on the other yields b.
    const float b = (-m.m[0][3] * m.m[0][2] - m.m[1][3] * m.m[1][2] - m.m[2][3] * m.m[2][2]) /
                    (m.m[0][3] * m.m[0][3] + m.m[1][3] * m.m[1][3] + m.m[2][3] * m.m[2][3]);
    projection.m[2][2] = b;
    projection.m[3][2] = m.m[3][2] - b * view.m[3][2];
    // The camera's axes have unit length, so the column length is the scale. A root is never
    // negative: a flipped axis therefore ends up in the view, not in this scale.
    const float sx = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
    const float sy = std::sqrt(m.m[0][1] * m.m[0][1] + m.m[1][1] * m.m[1][1] + m.m[2][1] * m.m[2][1]);
    projection.m[0][0] = sx;
    projection.m[1][1] = sy;
    for (int i = 0; i < 4; i++) {
        view.m[i][0] = m.m[i][0] / sx;
        view.m[i][1] = m.m[i][1] / sy;
    }
    // Recovers off-centre terms that the lengths above cannot separate. Column 3 is not copied,
    // since the way view was built already makes it right.
    const float4x4 exact = multiply(inverse(view), m);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++) projection.m[i][j] = exact.m[i][j];
    // An affine m has zeros in the first three rows of column 3, which makes view singular and
    // puts NaN into its inverse. The fallback keeps view times projection equal to m.
    if (matrixHasNaN(view) || matrixHasNaN(projection)) {
        view = float4x4::identity();
        projection = m;
    }
}

// Factors m into scale, skew, rotation, translation and perspective, the order in which
// composeTransform() multiplies them. Both false returns come before the first output is written,
// so the caller's values survive a failure.
bool decomposeTransform(const float4x4& m, float4& rotation, float4& scale, float4& skew, float4& translation,
                        float4& perspective, bool& negativeDeterminant) {
    if (std::fabs(m.m[3][3]) < kDecomposeEpsilon) return false;
    float4x4 n = m;
    const float w = m.m[3][3];
    for (auto& r : n.m)
        for (float& v : r) v /= w;

    // p is n without its perspective. Its determinant is, up to sign, the product of the three
    // scales, so passing the test below keeps the later divisions by them away from zero.
    float4x4 p = n;
    p.m[0][3] = p.m[1][3] = p.m[2][3] = 0.0f;
    p.m[3][3] = 1.0f;
    if (std::fabs(minors(p).determinant()) < kDecomposeEpsilon) return false;

    if (std::fabs(n.m[0][3]) < kDecomposeEpsilon && std::fabs(n.m[1][3]) < kDecomposeEpsilon &&
        std::fabs(n.m[2][3]) < kDecomposeEpsilon) {
        perspective = {0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        // n equals p times a matrix that is the identity except for the perspective in column 3.
        // Column 3 of n is therefore p times the perspective, which the inverse undoes.
        const float4x4 inv = inverse(p);
        const float4 rhs = {n.m[0][3], n.m[1][3], n.m[2][3], n.m[3][3]};
        for (int i = 0; i < 4; i++) perspective[i] = dot4(row(inv, i), rhs);
    }

    translation = {n.m[3][0], n.m[3][1], n.m[3][2], 0.0f};

    float4 r0 = {n.m[0][0], n.m[0][1], n.m[0][2], 0.0f};
    float4 r1 = {n.m[1][0], n.m[1][1], n.m[1][2], 0.0f};
    float4 r2 = {n.m[2][0], n.m[2][1], n.m[2][2], 0.0f};
    scale = {};
    skew = {};
    // Gram-Schmidt over the rows. Rows (2, 0, 0) and (3, 4, 0) give scale.x 2 and a raw skew.z of
    // 3, leaving (0, 4, 0), so scale.y is 4 and skew.z ends as 0.75.
    scale.x = length3(r0);
    r0 = mul(r0, 1.0f / scale.x);
    skew.z = dot3(r0, r1);
    r1 = sub(r1, mul(r0, skew.z));
    scale.y = length3(r1);
    r1 = mul(r1, 1.0f / scale.y);
    skew.z /= scale.y;
    skew.y = dot3(r0, r2);
    r2 = sub(r2, mul(r0, skew.y));
    skew.x = dot3(r1, r2);
    r2 = sub(r2, mul(r1, skew.x));
    scale.z = length3(r2);
    r2 = mul(r2, 1.0f / scale.z);
    skew.y /= scale.z;
    skew.x /= scale.z;

    // A quaternion cannot hold a mirroring, so the sign goes into the scale. Negating rows and
    // scales together leaves their products unchanged: a mirror in x becomes scale (−1, −1, −1)
    // with half a turn about x.
    negativeDeterminant = dot3(r0, cross3(r1, r2)) < 0.0f;
    if (negativeDeterminant) {
        scale = mul(scale, -1.0f);
        r0 = mul(r0, -1.0f);
        r1 = mul(r1, -1.0f);
        r2 = mul(r2, -1.0f);
    }

    const float rows[3][3] = {{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}};
    const float trace = r0.x + r1.y + r2.z;
    rotation = {};
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        rotation.w = 0.5f * root;
        root = 0.5f / root;
        rotation.x = root * (r1.z - r2.y);
        rotation.y = root * (r2.x - r0.z);
        rotation.z = root * (r0.y - r1.x);
    } else {
        // Without a positive trace w may be near zero, so the largest of x, y and z is solved
        // first to keep the divisor large. A half turn about x has diagonal (1, −1, −1): i is 0,
        // root is 2 and x becomes 1.
        static constexpr int kNext[3] = {1, 2, 0};
        int i = 0;
        if (r1.y > r0.x) i = 1;
        if (r2.z > rows[i][i]) i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float root = std::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1.0f);
        float xyz[3];
        xyz[i] = 0.5f * root;
        root = 0.5f / root;
        xyz[j] = root * (rows[i][j] + rows[j][i]);
        xyz[k] = root * (rows[i][k] + rows[k][i]);
        rotation = {xyz[0], xyz[1], xyz[2], root * (rows[j][k] - rows[k][j])};
    }
    return true;
}

DecomposedTransform::DecomposedTransform(const float4x4& m) {
    valid = decomposeTransform(m, rotation, scale, skew, translation, perspective, negativeDeterminant);
}

void composeTransform(float4x4& out, const float4& rotation, const float4& scale, const float4& skew,
                      const float4& translation, const float4& perspective) {
    // Built right to left: each factor multiplies the product of the ones after it.
    float4x4 result = float4x4::identity();
    result.m[0][3] = perspective.x;
    result.m[1][3] = perspective.y;
    result.m[2][3] = perspective.z;
    result.m[3][3] = perspective.w;

    result = multiply(translationMatrix(translation), result);

    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    float4x4 rot = float4x4::identity();
    rot.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    rot.m[0][1] = 2.0f * (x * y + w * z);
    rot.m[0][2] = 2.0f * (x * z - w * y);
    rot.m[1][0] = 2.0f * (x * y - w * z);
    rot.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    rot.m[1][2] = 2.0f * (y * z + w * x);
    rot.m[2][0] = 2.0f * (x * z + w * y);
    rot.m[2][1] = 2.0f * (y * z - w * x);
    rot.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    result = multiply(rot, result);

    const auto applySkew = [&result](float value, int r, int c) {
        if (!(value > 0.0f || value < 0.0f)) return;
        float4x4 skewMatrix = float4x4::identity();
        skewMatrix.m[r][c] = value;
        result = multiply(skewMatrix, result);
    };
    // Row 2 must take its share of row 1 before skew.z alters row 1, so skew.z comes last,
    // matching the orthogonalisation in decomposeTransform().
    applySkew(skew.x, 2, 1);
    applySkew(skew.y, 2, 0);
    applySkew(skew.z, 1, 0);

    for (int c = 0; c < 4; c++) {
        result.m[0][c] *= scale.x;
        result.m[1][c] *= scale.y;
        result.m[2][c] *= scale.z;
    }
    out = result;
}

// Parts whose flag is off take cur's value. The valid flags of prev and cur are not read and the
// result is marked valid regardless, so pass only successful decompositions.
void interpolateDecomposed(DecomposedTransform& out, const DecomposedTransform& prev, const DecomposedTransform& cur,
                           float t, DecomposedBlend blend) {
    DecomposedTransform result;
    result.translation =
        blend.translation ? lerp3KeepW(prev.translation, cur.translation, t, prev.translation.w) : cur.translation;
    if (blend.rotation) {
        // q and −q are the same rotation; the one nearer prev makes the blend go the short way.
        const float4 target = dot4(prev.rotation, cur.rotation) > 0.0f ? cur.rotation : mul(cur.rotation, -1.0f);
        const float4 q = blend.spherical ? quaternionSlerp(prev.rotation, target, {1.0f - t, 0.0f, 0.0f, 0.0f})
                                         : add(prev.rotation, mul(sub(target, prev.rotation), t));
        // Neither blend keeps unit length, and the rotation formula in composeTransform() needs
        // it.
        result.rotation = mul(q, 1.0f / std::sqrt(dot4(q, q)));
    } else {
        result.rotation = cur.rotation;
    }
    result.scale = blend.scale ? lerp3KeepW(prev.scale, cur.scale, t, prev.scale.w) : cur.scale;
    result.skew = blend.skew ? lerp3KeepW(prev.skew, cur.skew, t, prev.skew.w) : cur.skew;
    result.perspective =
        blend.perspective ? add(prev.perspective, mul(sub(cur.perspective, prev.perspective), t)) : cur.perspective;
    result.valid = true;
    result.negativeDeterminant = false;
    out = result;
}

// w.x is the weight of q0: 1 returns q0 and 0 returns q1. The sine ratio f bends the weight, but
// the result still lies on the straight line between the two, so the caller normalises it.
float4 quaternionSlerp(const float4& q0, const float4& q1, const float4& w) {
    const float s = w.x;
    // Rounding can push the dot product of unit quaternions just past 1, where fastAcos() returns
    // NaN.
    const float d = std::fmax(-1.0f, std::fmin(1.0f, dot4(q0, q1)));
    const float theta = fastAcos({d, d, d, d}).x;
    const float sinTheta = fastSin(theta);
    const float f = sinTheta == 0.0f ? 1.0f - s : fastSin(theta * (1.0f - s)) / sinTheta;
    return add(q0, mul(sub(q1, q0), f));
}

float4 fastAcos(const float4& x) {
    float4 out;
    for (int i = 0; i < 4; i++) {
        const float a = std::fabs(x[i]);
        // Written as a negation so that a NaN input takes this branch as well.
        if (!(a <= 1.0f)) {
            out[i] = std::bit_cast<float>(0x7FFFFFFFu);
            continue;
        }
        const float poly =
            1.5707964f +
            a * (-0.21453293f + a * (0.087973088f + a * (-0.045130268f + a * (0.019467467f + a * -0.0043601324f))));
        const float r = std::sqrt(1.0f - a) * poly;
        // acos(−x) is π − acos(x), so the polynomial only needs to cover 0 to 1.
        out[i] = x[i] < 0.0f ? 3.1415927f - r : r;
    }
    return out;
}

float fastSin(float x) {
    // n is x / 2π rounded to the nearest integer, halves away from zero.
    const float turns = x * 0.15915494f;
    const float whole = std::trunc(turns);
    const float n = whole + std::trunc((turns - whole) * 1.9999999f);
    x -= n * 6.2831855f;
    // Folds x into ±π/2, the range the polynomial is used on, by sin(π − x) = sin(x): 2 becomes
    // 1.1415927.
    if (x > 1.5707964f)
        x = 3.1415927f - x;
    else if (x < -1.5707964f)
        x = -3.1415927f - x;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-0.16665578f + x2 * (0.0083109383f + x2 * -0.00018447748f)));
}

}  // namespace Lumo
