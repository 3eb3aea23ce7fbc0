// Small value types shared by the renderer's records and the shaders' data: a 4x4 float matrix in
// rows, applied to row vectors with the translation in the fourth row (the RSP's convention).
#pragma once

namespace Lumo {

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
