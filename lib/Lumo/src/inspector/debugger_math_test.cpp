#include "lumo/inspector/debugger_math.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// A row-vector perspective projection with near n, far f and vertical field of view fov: row 2 holds
// the depth terms and -1 for w, row 3 the translation of depth.
float4x4 perspective(float n, float f, float fov) {
    float4x4 m;
    const float y = 1.0f / std::tan(fov / 2);
    m.m[0][0] = y;
    m.m[1][1] = y;
    m.m[2][2] = -(f + n) / (f - n);
    m.m[2][3] = -1.0f;
    m.m[3][2] = -2.0f * f * n / (f - n);
    return m;
}

TEST(DebuggerMath, AProjectionGivesBackItsPlanesAndFieldOfView) {
    const float4x4 m = perspective(10.0f, 5000.0f, 1.0f);
    // With m[3][3] = 0: near = m32 / (m22 + m23) = (-2fn/(f-n)) / (-(f+n)/(f-n) - 1) = 2fn / 2f = n,
    // and far = m32 / (m22 - m23) = 2fn / 2n = f.
    EXPECT_NEAR(projectionNearPlane(m), 10.0f, 1e-3f);
    EXPECT_NEAR(projectionFarPlane(m), 5000.0f, 0.5f);
    // 2 atan(1 / y) = fov.
    EXPECT_NEAR(projectionFovY(m), 1.0f, 1e-6f);
}

TEST(DebuggerMath, DegenerateProjectionsAreRaisedToTheMinimumsButNaNsPass) {
    float4x4 flat;  // all zero but the terms that keep the quotients finite
    flat.m[2][2] = 1.0f;
    flat.m[1][1] = 1.0f;
    flat.m[3][2] = -1.0f;
    EXPECT_EQ(projectionNearPlane(flat), 0.00001f);
    EXPECT_EQ(projectionFarPlane(flat), 0.0001f);
    EXPECT_EQ(projectionFovY(flat), 0.01f);  // atan(0) is 0
    const float4x4 zero;                     // 0 / 0 everywhere
    EXPECT_TRUE(std::isnan(projectionNearPlane(zero)));
    EXPECT_TRUE(std::isnan(projectionFarPlane(zero)));
    EXPECT_TRUE(std::isnan(projectionFovY(zero)));
}

TEST(DebuggerMath, TheRandomSequenceIsTheLinearCongruentialOne) {
    uint32_t state = 0;
    // 0 * 1664525 + 1013904223 = 0x3C6EF35F; its low 24 bits are 0x6EF35F.
    EXPECT_EQ(nextRandomFloat(state), static_cast<float>(0x6EF35F) / 16777216.0f);
    EXPECT_EQ(state, 0x3C6EF35Fu);
    // Modulo 2^32: 0x3C6EF35F * 1664525 + 1013904223.
    const uint32_t expected = static_cast<uint32_t>(0x3C6EF35Full * 1664525ull + 1013904223ull);
    nextRandomFloat(state);
    EXPECT_EQ(state, expected);
    state = 0xFFFFFFFF;
    for (int i = 0; i < 1000; i++) {
        const float value = nextRandomFloat(state);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

TEST(DebuggerMath, BarycentricCoordinatesRebuildThePoint) {
    const float4 a{10, 10, 0, 0}, b{50, 10, 0, 0}, c{10, 40, 0, 0};
    struct Case {
        const char* name;
        float4 p;
        float u, v;
    };
    const Case cases[] = {
        {"vertex a", a, 0, 0},
        {"vertex b", b, 1, 0},
        {"vertex c", c, 0, 1},
        {"inside", {20, 25, 0, 0}, 0.25f, 0.5f},
        {"outside, past b", {60, 10, 0, 0}, 1.25f, 0},
    };
    for (const Case& t : cases) {
        const float4 uv = barycentric2D(t.p, a, b, c);
        EXPECT_NEAR(uv.x, t.u, 1e-6f) << t.name;
        EXPECT_NEAR(uv.y, t.v, 1e-6f) << t.name;
        EXPECT_EQ(uv.z, 0.0f) << t.name;
        EXPECT_NEAR(a.x + uv.x * (b.x - a.x) + uv.y * (c.x - a.x), t.p.x, 1e-4f) << t.name;
        EXPECT_NEAR(a.y + uv.x * (b.y - a.y) + uv.y * (c.y - a.y), t.p.y, 1e-4f) << t.name;
    }
    // A triangle without area divides by zero.
    const float4 line = barycentric2D({1, 1, 0, 0}, a, {20, 10, 0, 0}, {30, 10, 0, 0});
    EXPECT_FALSE(std::isfinite(line.x));
}

}  // namespace
}  // namespace Lumo
