// Conversions between the console's 16.16 fixed-point matrices and the renderer's float matrices,
// for the RSP's matrix loads and its edits of single matrix halves. Pure functions, any thread.
//
// In RDRAM a fixed-point matrix is 16 signed integer halves in row order followed by 16 unsigned
// fraction halves, two halves to a stored 32-bit word with the first of the pair in the upper half.
#pragma once

#include <cstdint>

#include "lumo/common/math_types.hpp"

namespace Lumo {

// `words` points at the 16 stored words of the matrix.
void matrixFromFixedPoint(const uint32_t* words, float4x4& out);

// Replace one half of an element's 16.16 value and keep the other. Elements outside the 16.16 range
// (or NaN) are first brought into it, so the result is always a 16.16 value.
void setMatrixIntegerPart(float4x4& m, int32_t row, int32_t column, uint16_t value);
void setMatrixFractionPart(float4x4& m, int32_t row, int32_t column, uint16_t value);

}  // namespace Lumo
