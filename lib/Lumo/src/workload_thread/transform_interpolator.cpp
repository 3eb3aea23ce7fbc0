/*
 * Judges which parts of a transform's change between two game frames may be blended, then builds
 * the in-between matrix for a weight. The check methods compare a previous and a current matrix
 * and leave their verdicts in the interpolate flags; a camera cut clears them all, so a component
 * check run after it can switch its flags on again. pushTransform keeps the last two matrices in
 * alternating slots, decomposed if asked. interpolate reads flags and slots, and blends the given
 * matrices directly when a slot cannot be used.
 */
#include "lumo/workload_thread/transform_interpolator.hpp"

#include <algorithm>
#include <cmath>

namespace Lumo {
namespace {

float length3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float4 cross3(const float4& a, const float4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float4 quaternionProduct(const float4& q, const float4& h) {
    return {q.w * h.x + q.x * h.w + q.y * h.z - q.z * h.y, q.w * h.y - q.x * h.z + q.y * h.w + q.z * h.x,
            q.w * h.z + q.x * h.y - q.y * h.x + q.z * h.w, q.w * h.w - q.x * h.x - q.y * h.y - q.z * h.z};
}

// Where the camera of view `v` stands: the origin of its inverse (its perspective column left out);
// false for a view without an inverse.
bool eyeOf(const float4x4& v, float4& eye) {
    float4x4 affine = v;
    affine.m[0][3] = affine.m[1][3] = affine.m[2][3] = 0.0f;
    affine.m[3][3] = 1.0f;
    const float4x4 back = inverse(affine);
    // Vectors are rows here, so the inverse carries the view's origin into its translation row.
    eye = {back.m[3][0], back.m[3][1], back.m[3][2], 0.0f};
    return std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z);
}

}  // namespace

bool TransformInterpolator::checkCameraCut(const float4x4& previous, const float4x4& current) {
    float4 from, to;
    // Without both eyes there is no step to measure: the flags and cameraStep keep their earlier
    // values.
    if (!eyeOf(previous, from) || !eyeOf(current, to)) return false;
    const float step = length3({to.x - from.x, to.y - from.y, to.z - from.z, 0.0f});
    const Rows3x3 a = normalizeRows3x3(matrix3x3From4x4(previous));
    const Rows3x3 b = normalizeRows3x3(matrix3x3From4x4(current));
    // The cosine of the angle of the turn from one orientation to the other.
    const float turn = (dot3(a[0], b[0]) + dot3(a[1], b[1]) + dot3(a[2], b[2]) - 1.0f) * 0.5f;
    // A long step or a wide turn is enough for a cut. Equal orientations give turn = (3 - 1) / 2 =
    // 1, a quarter turn (1 - 1) / 2 = 0 and a half-turn (-1 - 1) / 2 = -1.
    const bool cut = step > std::max(kCutMinimumStep, kCutStepRatio * cameraStep) || turn < kCutTurnCosine;
    // Stored after the comparison, and for a cut as well, so the next call measures against this
    // step.
    cameraStep = step;
    if (cut) {
        interpolateTranslation = interpolateRotation = interpolateScale = interpolateSkew = false;
        interpolatePerspective = false;
    }
    return cut;
}

void TransformInterpolator::checkTranslation(const float4x4& previous, const float4x4& current, uint8_t mode) {
    if (mode == kInterpolateAuto) {
        const float4 delta{current.m[3][0] - previous.m[3][0], current.m[3][1] - previous.m[3][1],
                           current.m[3][2] - previous.m[3][2], current.m[3][3] - previous.m[3][3]};
        const float len = length3(delta);
        const float lastLen = length3(lastTranslationDelta);
        // The floors avoid a division by zero. A zero step gets a zero direction, which makes c 0
        // as for a right-angled turn.
        const float du = std::max(kLengthFloor, len), dv = std::max(kLengthFloor, lastLen);
        const float4 u{delta.x / du, delta.y / du, delta.z / du, 0.0f};
        const float4 v{lastTranslationDelta.x / dv, lastTranslationDelta.y / dv, lastTranslationDelta.z / dv, 0.0f};
        const float c = dot3(u, v);
        // The step measured along the previous step's direction: a reversal divides by the floor.
        const float e = len / std::max(kLengthFloor, c);
        // Going 0, 10, 14 the step is 4 with c = 1, so e = 4 and the ratio is 0.4. Going 0, 10, 6
        // it is also 4, but c = -1 and e becomes 4 over the floor.
        interpolateTranslation = e < kMovementThreshold || e / std::max(kLengthFloor, lastLen) < kRatioThreshold;
        lastTranslationDelta = delta;
        return;
    }
    interpolateTranslation = mode == kInterpolateOn;
    // An explicit mode forgets the motion: the next automatic check compares with standing still.
    lastTranslationDelta = float4{};
}

void TransformInterpolator::checkRotation(const float4x4& previous, const float4x4& current, uint8_t rotationMode,
                                          uint8_t scaleMode, uint8_t skewMode) {
    interpolateScale = scaleMode == kInterpolateOn;
    interpolateSkew = skewMode == kInterpolateOn;
    if (rotationMode != kInterpolateAuto) {
        interpolateRotation = rotationMode == kInterpolateOn;
        rotationAngle = 0.0f;
        return;
    }
    const Rows3x3 a = normalizeRows3x3(matrix3x3From4x4(previous));
    const Rows3x3 b = normalizeRows3x3(matrix3x3From4x4(current));
    // The inverse's columns are the cross products of the rows over the determinant.
    const float4 columns[3] = {cross3(a[1], a[2]), cross3(a[2], a[0]), cross3(a[0], a[1])};
    // Normalised rows can still be skewed, so the transpose would not do as the inverse.
    const float reciprocal = 1.0f / dot3(a[0], columns[0]);
    Rows3x3 r{};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 3; k++) sum += columns[k][i] * reciprocal * b[k][j];
            r[i][j] = sum;
        }
    }
    // A turn by t has the trace 1 + 2 cos t: for 0.5 radians about 2.755, and (2.755 - 1) / 2 =
    // 0.878 = cos 0.5. The angle is recorded but does not influence the flags.
    rotationAngle = std::acos((trace3x3(r) - 1.0f) * 0.5f);
    interpolateRotation = true;
    if (scaleMode == kInterpolateAuto) interpolateScale = true;
    if (skewMode == kInterpolateAuto) interpolateSkew = true;
}

void TransformInterpolator::checkPerspective(const float4x4& previous, const float4x4& current, uint8_t mode) {
    (void)previous;
    (void)current;
    // Automatic counts as off for perspective.
    interpolatePerspective = mode == kInterpolateOn;
}

void TransformInterpolator::pushTransform(const float4x4& current, bool decompose) {
    const uint8_t other = currentSlot ^ 1;
    // The older slot is overwritten, so the newest matrix so far becomes the previous one. A push
    // without decomposition leaves an empty slot that also affects the push after it.
    slots[other] = decompose ? DecomposedTransform(current) : DecomposedTransform{};
    currentSlot = other;
    hasTransform = decompose;
}

void TransformInterpolator::interpolate(float4x4& out, float weight, const float4x4& previous, const float4x4& current,
                                        bool spherical) const {
    const DecomposedTransform& cur = slots[currentSlot];
    // Both slots must hold a usable decomposition; previous and current matter only in this
    // fallback, where the scale, skew and spherical choices have no effect.
    if (!(hasTransform && cur.valid && slots[currentSlot ^ 1].valid)) {
        interpolateMatrix(out, previous, current, {interpolateTranslation, interpolateRotation, interpolatePerspective},
                          weight);
        return;
    }
    DecomposedTransform prev = slots[currentSlot ^ 1];
    if (prev.negativeDeterminant != cur.negativeDeterminant) {
        // One side is mirrored differently: the same matrix is a half-turn about one axis with two
        // scales negated. The candidate closest to the current rotation keeps the blend from
        // spinning through an unrelated orientation.
        const float s = fastSin(1.57079637f);
        const float4 q = prev.rotation;
        const float4 sc = prev.scale;
        const float4 candidates[3] = {quaternionProduct(q, {s, 0.0f, 0.0f, 0.0f}),
                                      quaternionProduct(q, {0.0f, s, 0.0f, 0.0f}),
                                      quaternionProduct(q, {0.0f, 0.0f, s, 0.0f})};
        const float4 scales[3] = {{sc.x, -sc.y, -sc.z, sc.w}, {-sc.x, sc.y, -sc.z, sc.w}, {-sc.x, -sc.y, sc.z, sc.w}};
        // Absolute values, because q and -q are the same rotation. With an identity previous
        // rotation and a current half-turn about x, (1, 0, 0, 0), the unchanged one scores 0 and
        // the first candidate about 1, so it wins. A tie keeps the earlier choice.
        float best = std::fabs(dot4(q, cur.rotation));
        for (int i = 0; i < 3; i++) {
            const float d = std::fabs(dot4(candidates[i], cur.rotation));
            if (d > best) {
                best = d;
                prev.rotation = candidates[i];
                prev.scale = scales[i];
            }
        }
    }
    DecomposedTransform d;
    interpolateDecomposed(d, prev, cur, weight,
                          {interpolateTranslation, interpolateRotation, interpolateScale, interpolateSkew,
                           interpolatePerspective, spherical});
    composeTransform(out, d.rotation, d.scale, d.skew, d.translation, d.perspective);
}

}  // namespace Lumo
