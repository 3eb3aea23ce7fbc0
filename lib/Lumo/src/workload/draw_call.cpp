/*
 * Gives draw data readable and testable forms: names for attribute bits, a test for unscaled
 * rectangles and warning texts built printf-style.
 */
#include "lumo/workload/draw_call.hpp"

#include <cstdarg>
#include <cstdio>

namespace Lumo {

const char* drawAttributeName(uint32_t bit) {
    switch (bit) {
        case 0:
            return "Zero";
        case 1:
            return "UID";
        case 2:
            return "Tris";
        case 5:
            return "Scissor";
        case 7:
            return "Combine";
        case 8:
            return "Texture";
        case 9:
            return "OtherMode";
        case 11:
            return "GeometryMode";
        case 12:
            return "PrimColor";
        case 13:
            return "EnvColor";
        case 14:
            return "FogColor";
        case 15:
            return "FillColor";
        case 16:
            return "BlendColor";
        case 18:
            return "Lights";
        case 26:
            return "Extended";
        default:
            return "Unknown";
    }
}

// The steps count 1024 per texel, so 1024 and -1024 both move one texel per pixel, the negative
// one mirrored. Both axes have to pass.
bool DrawCall::isRectUnscaled() const {
    const auto unit = [](int16_t step) { return step == 1024 || step == -1024; };
    return unit(rectDsdx) && unit(rectDtdy);
}

Warning::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The first vsnprintf uses up its argument list, so measuring needs a copy of its own.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A failed or empty format leaves message empty.
    if (length > 0) {
        message.resize(static_cast<size_t>(length));
        // The extra byte is the terminator, which lands on the string's own.
        vsnprintf(message.data(), message.size() + 1, format, args);
    }
    va_end(args);
}

}  // namespace Lumo
