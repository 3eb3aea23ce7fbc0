/*
 * Recovers near plane, far plane and vertical field of view from a row-vector projection matrix,
 * steps a random state held by the caller, and solves barycentric weights in x and y.
 */
#include "lumo/inspector/debugger_math.hpp"

#include <cmath>

namespace Lumo {
namespace {

// Comparing with `<` keeps a NaN as it is.
float atLeast(float value, float minimum) { return value < minimum ? minimum : value; }

}  // namespace

float projectionNearPlane(const float4x4& p) {
    return atLeast((p.m[3][2] + p.m[3][3]) / (p.m[2][2] + p.m[2][3]), 0.00001f);
}

float projectionFarPlane(const float4x4& p) {
    return atLeast((p.m[3][2] - p.m[3][3]) / (p.m[2][2] - p.m[2][3]), 0.0001f);
}

float projectionFovY(const float4x4& p) { return atLeast(2.0f * std::atan(-p.m[2][3] / p.m[1][1]), 0.01f); }

float nextRandomFloat(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(state & 0xFFFFFF) / 16777216.0f;
}

float4 barycentric2D(const float4& p, const float4& a, const float4& b, const float4& c) {
    // d is zero for a triangle without area; u weighs b, v weighs c.
    const float d = (c.x - b.x) * a.y - c.x * b.y + (b.y - c.y) * a.x + b.x * c.y;
    const float u = (c.x * a.y - c.y * a.x + (c.y - a.y) * p.x + (a.x - c.x) * p.y) / d;
    const float v = (b.y * a.x - b.x * a.y + (a.y - b.y) * p.x + (b.x - a.x) * p.y) / d;
    return {u, v, 0.0f, 0.0f};
}

}  // namespace Lumo
