#include "lumo/interpreter/fixed_point_matrix.hpp"

#include <cmath>

namespace Lumo {
namespace {

// The element's 16.16 bits, truncated toward zero. Saturating keeps a matrix the game built out of
// range (or a NaN from an earlier edit) from turning the float-to-int conversion undefined.
int32_t fixedBits(float value) {
    const double scaled = std::trunc(static_cast<double>(value) * 65536.0);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

float fromFixedBits(uint32_t bits) { return static_cast<float>(static_cast<int32_t>(bits)) / 65536.0f; }

uint16_t half(const uint32_t* words, int index) {
    const uint32_t word = words[index >> 1];
    return static_cast<uint16_t>((index & 1) == 0 ? word >> 16 : word & 0xFFFFu);
}

}  // namespace

void matrixFromFixedPoint(const uint32_t* words, float4x4& out) {
    for (int element = 0; element < 16; element++) {
        const uint32_t integer = half(words, element);
        const uint32_t fraction = half(words, 16 + element);
        out.m[element >> 2][element & 3] = fromFixedBits(integer << 16 | fraction);
    }
}

void setMatrixIntegerPart(float4x4& m, int32_t row, int32_t column, uint16_t value) {
    const uint32_t bits = static_cast<uint32_t>(fixedBits(m.m[row][column]));
    m.m[row][column] = fromFixedBits(static_cast<uint32_t>(value) << 16 | (bits & 0xFFFFu));
}

void setMatrixFractionPart(float4x4& m, int32_t row, int32_t column, uint16_t value) {
    const uint32_t bits = static_cast<uint32_t>(fixedBits(m.m[row][column]));
    m.m[row][column] = fromFixedBits((bits & 0xFFFF0000u) | value);
}

}  // namespace Lumo
