// Transform math of the renderer: matrix tests and constructors, the split of a camera-times-
// projection matrix into its two factors, the decomposition of a matrix into rotation, scale, skew,
// translation and perspective and its inverse, per-component blends of two decompositions, a
// row-wise matrix blend as the fallback, and the polynomial arc cosine and sine the quaternion path
// uses instead of the C library.
//
// Matrices apply to row vectors (p' = p × M): row 3 holds the translation, element 3 of each row the
// perspective column. Quaternions are (x, y, z, w) with w the scalar part. Every function is pure
// and allocation-free, callable from any thread: the RSP calls them on the Gfx Thread, the
// interpolation on the workload thread. Nothing reports errors: a failed decomposition returns
// false, divisions by zero give infinities or NaNs that callers test with `matrixHasNaN`.
#pragma once

#include <array>

#include "lumo/common/float4.hpp"
#include "lumo/common/math_types.hpp"

namespace Lumo {

using Rows3x3 = std::array<float4, 3>;

bool matrixHasNaN(const float4x4& m);
bool matrixIsIdentity(const float4x4& m);
// Ordered comparisons: a NaN in the perspective column makes the matrix not affine.
bool matrixIsAffine(const float4x4& m);
// The last element is neither 0 nor 1 (within 1e-6).
bool hasFractionalW(const float4x4& m);

float4x4 translationMatrix(const float4& t);
float4x4 rotationMatrixY(float angle);
float4x4 rotationMatrixX(float angle);
float4x4 multiply(const float4x4& a, const float4x4& b);
// General inverse by cofactors; a singular matrix gives infinities or NaNs.
float4x4 inverse(const float4x4& m);

Rows3x3 matrix3x3From4x4(const float4x4& m);
Rows3x3 normalizeRows3x3(const Rows3x3& rows);
float trace3x3(const Rows3x3& rows);
float matrixDifference(const float4x4& a, const float4x4& b);

void lerpMatrix(float4x4& out, const float4x4& a, const float4x4& b, float t);

// Which parts of a matrix the row-wise blend moves; a cleared part is taken from the current matrix.
struct MatrixBlend {
    bool translation = false;  // x, y, z of row 3
    bool linear = false;       // x, y, z of rows 0-2
    bool perspective = false;  // element 3 of every row
};

void interpolateMatrix(float4x4& out, const float4x4& prev, const float4x4& cur, MatrixBlend blend, float t);

// Factors m into view × projection for a projection the game loaded already multiplied by its camera.
// When the factors come out with a NaN, view is the identity and projection a copy of m.
void splitViewProjection(const float4x4& m, float4x4& view, float4x4& projection);

constexpr float kDecomposeEpsilon = 1.1920929e-7f;

// False when element (3,3) or the determinant of the perspective-free part is within epsilon of 0;
// the outputs are then partly written.
bool decomposeTransform(const float4x4& m, float4& rotation, float4& scale, float4& skew, float4& translation,
                        float4& perspective, bool& negativeDeterminant);

struct DecomposedTransform {
    float4 rotation;
    float4 scale;
    float4 skew;
    float4 translation;
    float4 perspective;
    bool negativeDeterminant = false;
    bool valid = false;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const float4x4& m);
};

// M = Scale × SkewZ × SkewY × SkewX × Rotation × Translation × Perspective; a skew that is not > or <
// 0 (zero, NaN) is left out.
void composeTransform(float4x4& out, const float4& rotation, const float4& scale, const float4& skew,
                      const float4& translation, const float4& perspective);

// Which components the blend of two decompositions moves; `spherical` picks the sine-weighted
// rotation blend over the linear one.
struct DecomposedBlend {
    bool translation = false;
    bool rotation = false;
    bool scale = false;
    bool skew = false;
    bool perspective = false;
    bool spherical = false;
};

void interpolateDecomposed(DecomposedTransform& out, const DecomposedTransform& prev, const DecomposedTransform& cur,
                           float t, DecomposedBlend blend);

// Blend from q0 towards q1 with one sine weight; for weight t the caller passes w.x = 1 − t. Not
// normalised.
float4 quaternionSlerp(const float4& q0, const float4& q1, const float4& w);

// Per lane; a lane outside [−1, 1] gives a NaN.
float4 fastAcos(const float4& x);
// Polynomial sine after reducing x to [−π/2, π/2]; within 1e-5 of the C library for |x| ≤ 10.
float fastSin(float x);

}  // namespace Lumo
