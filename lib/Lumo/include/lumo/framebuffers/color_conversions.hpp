// Conversions between N64 pixel and depth values and float colours, shared by the renderer's
// debugging views and framebuffer code. Pure functions.
#pragma once

#include <cstdint>

#include "lumo/common/float4.hpp"

namespace Lumo {

// RGBA5551 (red in bits 15-11, alpha in bit 0) to channels of 0 to 1.
float4 rgba16ToFloat4(uint16_t value);
// Channels clamped to 0..255 after scaling, packed as 0xRRGGBBAA; a fraction of exactly one half
// rounds down, a larger one up.
uint32_t float4ToRgba8(const float4& color);
float4 rgba8ToFloat4(uint32_t value);
// An N64 depth value (3-bit exponent, 11-bit mantissa) to 0..1.
float decodeDepth16(uint16_t value);

}  // namespace Lumo
