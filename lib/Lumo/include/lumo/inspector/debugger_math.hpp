// The debugger's small pieces of arithmetic: the planes and field of view of a game projection (for
// the free camera taken from it), the colours of its pseudo-random generator and the barycentric
// coordinates its picking tests points with. Pure functions, any thread.
#pragma once

#include <cstdint>

#include "lumo/common/float4.hpp"
#include "lumo/common/math_types.hpp"

namespace Lumo {

// Of a row-vector projection matrix m[row][column]. Each is raised to a small minimum (0.00001,
// 0.0001 and 0.01) so that a degenerate matrix still gives a usable camera; a NaN passes through.
float projectionNearPlane(const float4x4& projection);
float projectionFarPlane(const float4x4& projection);
float projectionFovY(const float4x4& projection);

// The next value of a linear congruential generator, in [0, 1) with 24 bits.
float nextRandomFloat(uint32_t& state);

// (u, v, 0, 0) such that p = a + u (b - a) + v (c - a), from the x and y of each; a degenerate triangle
// gives infinities or NaNs.
float4 barycentric2D(const float4& p, const float4& a, const float4& b, const float4& c);

}  // namespace Lumo
