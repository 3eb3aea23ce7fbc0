// Rectangles in the console's 10.2 fixed-point screen coordinates (quarter pixels): scissors, drawn
// areas of framebuffer pairs and projections, rectangles of draw calls. A plain value type, usable
// on any thread; whole pixels are derived only where a caller needs them.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Lumo {

struct FixedPointRect {
    int32_t ulx = INT_MAX;
    int32_t uly = INT_MAX;
    int32_t lrx = INT_MIN;
    int32_t lry = INT_MIN;

    constexpr FixedPointRect() = default;
    constexpr FixedPointRect(int32_t ulx_, int32_t uly_, int32_t lrx_, int32_t lry_)
        : ulx(ulx_), uly(uly_), lrx(lrx_), lry(lry_) {}

    // The inverted rectangle: merging anything into it yields that thing.
    static constexpr FixedPointRect null() { return FixedPointRect(); }
    constexpr void reset() { *this = null(); }

    constexpr bool isNull() const { return lrx < ulx || lry < uly; }
    constexpr bool isEmpty() const { return uly >= lry || ulx >= lrx; }

    constexpr void merge(const FixedPointRect& other) {
        ulx = std::min(ulx, other.ulx);
        uly = std::min(uly, other.uly);
        lrx = std::max(lrx, other.lrx);
        lry = std::max(lry, other.lry);
    }

    constexpr FixedPointRect intersection(const FixedPointRect& other) const {
        if (isNull() || other.isNull()) return null();
        return FixedPointRect(std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx),
                              std::min(lry, other.lry));
    }

    constexpr bool contains(const FixedPointRect& other) const {
        return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
    }

    constexpr bool containsPoint(int32_t x, int32_t y) const {
        return !isNull() && ulx <= x && x <= lrx && uly <= y && y <= lry;
    }

    // Whole-pixel edges: rounded down, or up with the flag. The shift is arithmetic on purpose so
    // that negative edges round toward minus infinity too.
    constexpr int32_t left(bool roundUp) const { return toPixels(ulx, roundUp); }
    constexpr int32_t top(bool roundUp) const { return toPixels(uly, roundUp); }
    constexpr int32_t right(bool roundUp) const { return toPixels(lrx, roundUp); }
    constexpr int32_t bottom(bool roundUp) const { return toPixels(lry, roundUp); }
    constexpr int32_t width(bool roundLeft, bool roundRight) const { return right(roundRight) - left(roundLeft); }
    constexpr int32_t height(bool roundTop, bool roundBottom) const { return bottom(roundBottom) - top(roundTop); }

    // Scaled and rounded outward, so the result covers every scaled pixel of this rectangle; edges past
    // the 32-bit range saturate, so the null rectangle scaled by 1 or more is the null rectangle.
    FixedPointRect scaled(float scaleX, float scaleY) const;

    constexpr bool operator==(const FixedPointRect&) const = default;

private:
    static constexpr int32_t toPixels(int32_t edge, bool roundUp) {
        return static_cast<int32_t>((static_cast<int64_t>(edge) + (roundUp ? 3 : 0)) >> 2);
    }
};

}  // namespace Lumo
