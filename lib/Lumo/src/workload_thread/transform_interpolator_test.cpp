/*
 * Checks the interpolator on small hand-made matrices: the end points of a blend, the automatic
 * choice for translation, the component modes, mirrored transforms and the fallback without
 * decomposition. Most cases go through step, which runs the checks and then pushes, and they need
 * two steps before interpolate finds both slots filled. Tables of named cases put the case name
 * into the failure message.
 */
#include "lumo/workload_thread/transform_interpolator.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// The offset goes into row 3, where the interpolator reads a translation.
float4x4 translated(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

float4x4 scaled(float sx, float sy, float sz) {
    float4x4 m = float4x4::identity();
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    return m;
}

void expectNear(const float4x4& a, const float4x4& b, float tolerance, const char* name) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << name << " [" << i << "][" << j << "]";
}

// One game frame of a transform: the three checks, then the push.
void step(TransformInterpolator& t, const float4x4& prev, const float4x4& cur, uint8_t mode, bool decompose = true) {
    t.checkTranslation(prev, cur, mode);
    t.checkRotation(prev, cur, mode, mode, mode);
    // Perspective is never tested in automatic mode here; it is switched off instead.
    t.checkPerspective(prev, cur, mode == kInterpolateAuto ? kInterpolateOff : mode);
    t.pushTransform(cur, decompose);
}

TEST(TransformInterpolator, WeightsZeroAndOneGiveTheTwoMatrices) {
    // Products apply from left to right: scale, then turn, then move.
    const float4x4 a = multiply(multiply(scaled(2, 1, 1), rotationMatrixY(0.3f)), translated(1, 2, 3));
    const float4x4 b = multiply(multiply(scaled(1, 3, 1), rotationMatrixX(1.1f)), translated(-4, 0, 9));
    TransformInterpolator t;
    // The first step puts a into one slot. Without it the next step would leave the other slot
    // empty and interpolate would take the fallback.
    step(t, a, a, kInterpolateOn);
    step(t, a, b, kInterpolateOn);
    float4x4 out;
    t.interpolate(out, 0.0f, a, b, true);
    expectNear(out, a, 1e-4f, "weight 0");
    t.interpolate(out, 1.0f, a, b, true);
    expectNear(out, b, 1e-4f, "weight 1");

    // Every component off: the current matrix whatever the weight.
    TransformInterpolator off;
    step(off, a, a, kInterpolateOff);
    step(off, a, b, kInterpolateOff);
    // A weight of 0.25 would show a trace of matrix a if a component were still blended.
    off.interpolate(out, 0.25f, a, b, true);
    expectNear(out, b, 1e-4f, "all off");
}

TEST(TransformInterpolator, AutomaticTranslationFollowsTheDirectionOfMotion) {
    struct Case {
        const char* name;
        float steps[3];  // successive x positions after 0
        bool blended;    // for the last step
    };
    // The differences between positions count, not the positions. 0, 20, 40 gives two steps of 20
    // and a ratio of 1; 0, 1, 12 gives steps of 1 and 11 and a ratio of 11. In 0, 0, 20 there is
    // no earlier direction, so c is 0 and e is 20 over the floor.
    const Case cases[] = {
        {"standing still", {0, 0, 0}, true},
        {"first step after standing still", {0, 0, 20}, false},
        {"second step at the same speed", {0, 20, 40}, true},
        {"4 units back the way it came", {0, 10, 6}, false},
        {"4 units on the same way", {0, 10, 14}, true},
        {"ten times faster than before", {0, 1, 12}, false},
    };
    for (const Case& c : cases) {
        TransformInterpolator t;
        float4x4 prev = translated(0, 0, 0);
        t.pushTransform(prev, true);
        for (float x : c.steps) {
            const float4x4 cur = translated(x, 0, 0);
            // The check carries its memory in lastTranslationDelta, so one interpolator must see
            // the whole sequence; the verdict of the last call remains.
            t.checkTranslation(prev, cur, kInterpolateAuto);
            t.pushTransform(cur, true);
            prev = cur;
        }
        EXPECT_EQ(t.interpolateTranslation, c.blended) << c.name;
    }
}

TEST(TransformInterpolator, ComponentModes) {
    const float4x4 a = float4x4::identity();
    const float4x4 b = rotationMatrixY(0.5f);
    struct Case {
        const char* name;
        uint8_t rotation, scale, skew;
        bool expectRotation, expectScale, expectSkew;
    };
    const Case cases[] = {
        {"rotation on, scale automatic: scale stays off", kInterpolateOn, kInterpolateAuto, kInterpolateOff, true,
         false, false},
        {"automatic rotation brings automatic scale and skew", kInterpolateAuto, kInterpolateAuto, kInterpolateAuto,
         true, true, true},
        {"rotation off, scale on", kInterpolateOff, kInterpolateOn, kInterpolateAuto, false, true, false},
    };
    for (const Case& c : cases) {
        TransformInterpolator t;
        t.checkRotation(a, b, c.rotation, c.scale, c.skew);
        EXPECT_EQ(t.interpolateRotation, c.expectRotation) << c.name;
        EXPECT_EQ(t.interpolateScale, c.expectScale) << c.name;
        EXPECT_EQ(t.interpolateSkew, c.expectSkew) << c.name;
        // With an explicit rotation mode the angle is set to 0 rather than measured, hence the
        // exact comparison.
        if (c.rotation == kInterpolateAuto)
            EXPECT_NEAR(t.rotationAngle, 0.5f, 1e-4f) << c.name;
        else
            EXPECT_EQ(t.rotationAngle, 0.0f) << c.name;
    }
}

TEST(TransformInterpolator, AMirroredSideBlendsWithoutSpinning) {
    // From the identity to its mirror image through one axis: the other two axes stay where they are
    // all the way, only the mirrored one shrinks through 0.
    struct Case {
        const char* name;
        float4x4 mirrored;
        float4x4 halfway;
    };
    const Case cases[] = {
        {"through x", scaled(-1, 1, 1), scaled(0, 1, 1)},
        {"through y", scaled(1, -1, 1), scaled(1, 0, 1)},
        {"through z", scaled(1, 1, -1), scaled(1, 1, 0)},
    };
    const float4x4 a = float4x4::identity();
    for (const Case& c : cases) {
        TransformInterpolator t;
        // Weight 0 must give the identity, so it goes into the older slot and the mirrored matrix
        // into the newer one.
        step(t, a, a, kInterpolateOn);
        step(t, a, c.mirrored, kInterpolateOn);
        // Slots of equal sign would skip the branch under test, so the test stops here instead of
        // passing without having used it.
        ASSERT_NE(t.slots[0].negativeDeterminant, t.slots[1].negativeDeterminant) << c.name;
        float4x4 out;
        t.interpolate(out, 0.0f, a, c.mirrored, true);
        expectNear(out, a, 1e-4f, c.name);
        t.interpolate(out, 1.0f, a, c.mirrored, true);
        expectNear(out, c.mirrored, 1e-4f, c.name);
        // The mirrored scale runs from 1 to -1 and is 0 in the middle, while the other two stay at
        // 1.
        t.interpolate(out, 0.5f, a, c.mirrored, true);
        expectNear(out, c.halfway, 1e-4f, c.name);
    }
}

TEST(TransformInterpolator, FallsBackToTheRowWiseBlend) {
    const float4x4 a = translated(0, 0, 0);
    const float4x4 b = translated(10, 0, 0);
    float4x4 expected;
    // The reference is the call that interpolate itself makes when it cannot use its slots.
    interpolateMatrix(expected, a, b, {true, true, false}, 0.5f);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*build)(TransformInterpolator&, const float4x4&, const float4x4&);
    };
    const Case cases[] = {
        {"after the first push only one slot holds a matrix",
         [](TransformInterpolator& t, const float4x4& p, const float4x4& c) { step(t, p, c, kInterpolateOn); }},
        {"a push without decomposition",
         [](TransformInterpolator& t, const float4x4& p, const float4x4& c) {
             step(t, p, p, kInterpolateOn);
             // The older slot still holds p, but this push clears hasTransform, and that alone
             // forces the fallback.
             step(t, p, c, kInterpolateOn, false);
         }},
    };
    for (const Case& c : cases) {
        TransformInterpolator t;
        c.build(t, a, b);
        // Given matrices that the slots never held, the result can only come from them.
        const float4x4 given0 = translated(0, 0, 0), given1 = translated(10, 0, 0);
        float4x4 out;
        t.interpolate(out, 0.5f, given0, given1, true);
        expectNear(out, expected, 1e-5f, c.name);
    }
    // A perspective matrix cannot be decomposed: its slot stays invalid.
    float4x4 perspective = float4x4::identity();
    // Together with the next line this makes w = -z instead of the constant 1 of an affine matrix.
    perspective.m[2][3] = -1.0f;
    perspective.m[3][3] = 0.0f;
    TransformInterpolator t;
    t.pushTransform(perspective, true);
    // pushTransform has already moved currentSlot to the slot it wrote.
    EXPECT_FALSE(t.slots[t.currentSlot].valid);
}

}  // namespace
}  // namespace Lumo
