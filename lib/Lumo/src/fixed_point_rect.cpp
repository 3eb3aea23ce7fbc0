/*
 * Scales a rectangle held in quarter pixels and rounds it outward to whole pixels.
 */
#include "lumo/fixed_point_rect.hpp"

#include <cmath>

namespace Lumo {

FixedPointRect FixedPointRect::scaled(float scaleX, float scaleY) const {
    const auto lower = [](int32_t edge, float scale) {
        return static_cast<int32_t>(std::floor(static_cast<float>(edge >> 2) * scale)) * 4;
    };
    const auto upper = [](int32_t edge, float scale) {
        // The 64-bit sum cannot overflow; edge 5 at scale 1.5 becomes 2, then 3, then 12.
        return static_cast<int32_t>(std::ceil(static_cast<float>((static_cast<int64_t>(edge) + 3) >> 2) * scale)) * 4;
    };
    return FixedPointRect(lower(ulx, scaleX), lower(uly, scaleY), upper(lrx, scaleX), upper(lry, scaleY));
}

}  // namespace Lumo
