// Small value types shared by the renderer's records and the shaders' data: a 4x4 float matrix in
// rows, applied to row vectors with the translation in the fourth row (the RSP's convention), and the
// points and integer quadruples of the inspector's input (the cursor).
#pragma once

#include <cstdint>

namespace Lumo {

struct float2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr bool operator==(const float2&) const = default;
};

struct int4 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;

    constexpr bool operator==(const int4&) const = default;
};

struct float4x4 {
    float m[4][4] = {};

    static constexpr float4x4 identity() {
        float4x4 result;
        for (int i = 0; i < 4; i++) result.m[i][i] = 1.0f;
        return result;
    }

    constexpr bool operator==(const float4x4&) const = default;
};

static_assert(sizeof(float4x4) == 64);

}  // namespace Lumo
