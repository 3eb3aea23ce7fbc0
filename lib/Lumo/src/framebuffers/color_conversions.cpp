/*
 * Converts between packed 16-bit or 32-bit colours and floats, and expands 16-bit depth to the 0
 * to 1 range.
 */
#include "lumo/framebuffers/color_conversions.hpp"

#include <algorithm>

namespace Lumo {

float4 rgba16ToFloat4(uint16_t value) {
    // Copying the top bits into the low ones makes 31 become 255, so full intensity is exactly 1.
    const auto channel = [](uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; };
    return {channel((value >> 11) & 31), channel((value >> 6) & 31), channel((value >> 1) & 31),
            (value & 1) != 0 ? 1.0f : 0.0f};
}

// Out-of-range channels are clamped, and an exact half rounds down: 0.5 gives 127.5 and packs as
// 127.
uint32_t float4ToRgba8(const float4& color) {
    const auto channel = [](float value) {
        const float scaled = std::clamp(value * 255.0f, 0.0f, 255.0f);
        const float whole = float(uint32_t(scaled));
        // The float just below 2: a fraction of one half stays below 1, anything above reaches it.
        return uint32_t(whole) + uint32_t((scaled - whole) * 1.9999998807907104f);
    };
    return channel(color.x) << 24 | channel(color.y) << 16 | channel(color.z) << 8 | channel(color.w);
}

float4 rgba8ToFloat4(uint32_t value) {
    return {float((value >> 24) & 255) / 255.0f, float((value >> 16) & 255) / 255.0f,
            float((value >> 8) & 255) / 255.0f, float(value & 255) / 255.0f};
}

float decodeDepth16(uint16_t value) {
    const uint32_t exponent = (value >> 13) & 7;
    const uint32_t mantissa = (value >> 2) & 0x7FF;
    const uint32_t shift = exponent <= 6 ? 6 - exponent : 0;
    // Exponent 7 with mantissa 2047 gives 2047 + 262144 - 2048 = 262143, which is 1.0.
    const uint32_t depth = (mantissa << shift) + 0x40000 - (0x40000 >> exponent);
    return float(depth) / 262143.0f;
}

}  // namespace Lumo
