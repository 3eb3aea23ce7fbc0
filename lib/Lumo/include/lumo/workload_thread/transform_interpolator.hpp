// The interpolation history of one matched transform (a world or view matrix): the decompositions
// of its last two matrices, its last translation step, and which components may be blended for a
// frame drawn between two of the game's frames. Matching decides the components once per game frame
// (the three checks, then `pushTransform`); the processors ask for in-between matrices.
//
// A plain value, copied forward with its transform from one frame's records to the next; used on
// the workload thread only. Nothing fails: a matrix that cannot be decomposed (a perspective
// projection) leaves its slot invalid and the row-wise blend of the two given matrices is used.
#pragma once

#include <cstdint>

#include "lumo/common/float4.hpp"
#include "lumo/common/math_types.hpp"
#include "lumo/common/transform_math.hpp"

namespace Lumo {

// Component modes of a matrix group: off, on, or decided from the motion.
constexpr uint8_t kInterpolateOff = 0;
constexpr uint8_t kInterpolateOn = 1;
constexpr uint8_t kInterpolateAuto = 2;

class TransformInterpolator {
public:
    static constexpr float kMovementThreshold = 5.0f;
    static constexpr float kRatioThreshold = 10.0f;
    static constexpr float kLengthFloor = 1e-6f;
    // A camera cut: the eye jumps further than this and several times its last step, or the view
    // turns by more than an eighth of a turn, from one game frame to the next. A camera that follows
    // anything moves on a path; a cut goes to another shot.
    static constexpr float kCutMinimumStep = 64.0f;
    static constexpr float kCutStepRatio = 4.0f;
    static constexpr float kCutTurnCosine = 0.70710678f;

    TransformInterpolator() = default;

    void checkTranslation(const float4x4& previous, const float4x4& current, uint8_t mode);
    void checkRotation(const float4x4& previous, const float4x4& current, uint8_t rotationMode, uint8_t scaleMode,
                       uint8_t skewMode);
    void checkPerspective(const float4x4& previous, const float4x4& current, uint8_t mode);
    void pushTransform(const float4x4& current, bool decompose);
    // For a view: true, and nothing left to blend, when the camera was cut between the two views;
    // remembers the eye's step for the next frame's test.
    bool checkCameraCut(const float4x4& previous, const float4x4& current);
    // Weight 0 gives the previous matrix, 1 the current one.
    void interpolate(float4x4& out, float weight, const float4x4& previous, const float4x4& current,
                     bool spherical) const;

    DecomposedTransform slots[2];
    float4 lastTranslationDelta;
    float rotationAngle = 0.0f;
    uint8_t currentSlot = 0;
    bool interpolateTranslation = false;
    bool interpolateRotation = false;
    bool interpolateScale = false;
    bool interpolateSkew = false;
    bool interpolatePerspective = false;
    bool hasTransform = true;
    // How far the eye of a view moved at the last `checkCameraCut`.
    float cameraStep = 0.0f;
};

}  // namespace Lumo
