// Float-to-integer conversions of the interpreter's per-triangle and per-vertex paths, saturated so
// that an infinite or huge coordinate (a vertex on the eye plane) never becomes an undefined
// conversion. The ceil and round forms give exactly what the library's ceil and round followed by
// the saturated truncation give, but stay in integer arithmetic where the value allows it: this
// build targets SSE2, where the library calls cost more than the rest of a triangle's bounds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Lumo {

inline int32_t saturatedTrunc(double value) {
    if (!(value < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    if (!(value > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// saturatedTrunc(ceil(value)).
inline int32_t saturatedCeil(double value) {
    if (value > -2147483648.0 && value < 2147483647.0) {
        const auto truncated = static_cast<int32_t>(value);
        return truncated + (static_cast<double>(truncated) < value ? 1 : 0);
    }
    return saturatedTrunc(std::ceil(value));
}

// saturatedTrunc(ceil(value) * 4): the quarter pixels of the next whole pixel.
inline int32_t saturatedQuarterCeil(double value) {
    if (value > -536870912.0 && value < 536870911.0) {
        const auto truncated = static_cast<int32_t>(value);
        return 4 * (truncated + (static_cast<double>(truncated) < value ? 1 : 0));
    }
    return saturatedTrunc(std::ceil(value) * 4.0);
}

// saturatedTrunc(round(value)), halves away from zero.
inline int32_t saturatedRound(double value) {
    if (value > -2147483648.0 && value < 2147483647.0) {
        const auto truncated = static_cast<int32_t>(value);
        const double fraction = value - static_cast<double>(truncated);  // exact: both below 2^31
        if (fraction >= 0.5) return truncated + 1;
        if (fraction <= -0.5) return truncated - 1;
        return truncated;
    }
    return saturatedTrunc(std::round(value));
}

}  // namespace Lumo
