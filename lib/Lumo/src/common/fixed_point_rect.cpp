#include "lumo/common/fixed_point_rect.hpp"

#include <cmath>
#include <limits>

namespace Lumo {

namespace {

// Edges past the 32-bit range (the null rectangle's, or very large ones scaled up) saturate, as the
// rectangle code's other conversions do; NaN from a NaN scale goes to the upper bound.
int32_t saturatedEdge(float pixels) {
    const double quarters = static_cast<double>(pixels) * 4.0;
    if (!(quarters < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    if (!(quarters > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(quarters);
}

}  // namespace

FixedPointRect FixedPointRect::scaled(float scaleX, float scaleY) const {
    const auto lower = [](int32_t edge, float scale) {
        return saturatedEdge(std::floor(static_cast<float>(edge >> 2) * scale));
    };
    const auto upper = [](int32_t edge, float scale) {
        return saturatedEdge(std::ceil(static_cast<float>((static_cast<int64_t>(edge) + 3) >> 2) * scale));
    };
    return FixedPointRect(lower(ulx, scaleX), lower(uly, scaleY), upper(lrx, scaleX), upper(lry, scaleY));
}

}  // namespace Lumo
