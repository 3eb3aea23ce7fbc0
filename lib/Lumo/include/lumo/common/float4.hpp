// A four-lane float vector: the rows of the renderer's matrices, quaternions (x, y, z, w with w the
// scalar part) and the three-component values of the transform math, whose w is then unused. Plain
// value type, 16-byte aligned so rows load as one SIMD register.
#pragma once

namespace Lumo {

struct alignas(16) float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    constexpr bool operator==(const float4&) const = default;
};

static_assert(sizeof(float4) == 16);

}  // namespace Lumo
