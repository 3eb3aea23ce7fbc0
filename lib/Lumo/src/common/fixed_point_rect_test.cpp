/*
 * Checks rectangles whose edges are whole numbers of quarter pixels: how empty and null differ,
 * how merging and intersecting treat them, and how edges round to pixels, scale and saturate.
 */
#include "lumo/common/fixed_point_rect.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

TEST(FixedPointRect, NullIsEmptyAndMergingIntoItYieldsTheOtherRectangle) {
    FixedPointRect rect = FixedPointRect::null();
    EXPECT_TRUE(rect.isNull());
    EXPECT_TRUE(rect.isEmpty());
    rect.merge({4, 4, 8, 8});
    EXPECT_EQ(rect, FixedPointRect(4, 4, 8, 8));
}

TEST(FixedPointRect, ZeroWidthIsEmptyButNotNull) {
    // Equal edges enclose no area, but they are not inverted, and only inverted edges such as
    // those of the disjoint intersection below count as null.
    const FixedPointRect rect(0, 0, 0, 8);
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_FALSE(rect.isNull());
}

TEST(FixedPointRect, DisjointIntersectionIsNull) {
    const FixedPointRect cut = FixedPointRect(0, 0, 8, 8).intersection({16, 16, 24, 24});
    // The larger of the lower edges is 16 and the smaller of the upper edges is 8, so the result
    // comes out inverted instead of being clamped to zero size.
    EXPECT_EQ(cut, FixedPointRect(16, 16, 8, 8));
    EXPECT_TRUE(cut.isNull());
    EXPECT_TRUE(FixedPointRect::null().intersection({0, 0, 8, 8}).isNull());
}

TEST(FixedPointRect, PixelEdgesRoundDownOrUp) {
    const FixedPointRect rect(5, 5, 9, 9);  // 1.25 .. 2.25 pixels
    EXPECT_EQ(rect.left(false), 1);
    // Rounding up adds 3 quarters before the shift: (5 + 3) >> 2 is 2, and the right edge gives (9
    // + 3) >> 2 = 3. The width rounded this way is 3 - 2 = 1.
    EXPECT_EQ(rect.left(true), 2);
    EXPECT_EQ(rect.right(true), 3);
    EXPECT_EQ(rect.width(true, true), 1);
    // The null rectangle's edges must not overflow when rounded up.
    EXPECT_EQ(FixedPointRect::null().left(true), (int64_t(INT32_MAX) + 3) >> 2);
    // The shift rounds toward minus infinity: -1.25 pixels become -2, where a division would give
    // -1.
    EXPECT_EQ(FixedPointRect(-5, 0, 0, 0).left(false), -2);
}

TEST(FixedPointRect, ContainsPointIncludesTheEdges) {
    const FixedPointRect rect(0, 0, 8, 8);
    EXPECT_TRUE(rect.containsPoint(8, 8));
    EXPECT_FALSE(rect.containsPoint(9, 0));
    EXPECT_FALSE(FixedPointRect::null().containsPoint(0, 0));
}

TEST(FixedPointRect, ScalingRoundsOutwardToCoverEveryScaledPixel) {
    // Pixels 1 to 3 (right edge 9 rounds up to pixel 3) become 2 to 6.
    EXPECT_EQ(FixedPointRect(4, 4, 9, 9).scaled(2.0f, 2.0f), FixedPointRect(8, 8, 24, 24));
    // 1.5 × pixel 1 = 1.5 floors to 1; 1.5 × pixel 3 = 4.5 ceils to 5.
    EXPECT_EQ(FixedPointRect(4, 4, 12, 12).scaled(1.5f, 1.5f), FixedPointRect(4, 4, 20, 20));
}

TEST(FixedPointRect, ScalingSaturatesEdgesPastThe32BitRange) {
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        const char* name;
        FixedPointRect rect;
        float scale;
        FixedPointRect expected;
    };
    const Case cases[] = {
        // INT32_MAX >> 2 = 536870911 pixels, x 2 x 4 quarters is past INT32_MAX; likewise below.
        {"the null rectangle doubled", FixedPointRect::null(), 2.0f, FixedPointRect(kMax, kMax, kMin, kMin)},
        {"edges near the limits doubled", FixedPointRect(-0x40000000, 0, 0x40000000, 4), 2.0f,
         FixedPointRect(kMin, 0, kMax, 8)},
        {"a huge scale", FixedPointRect(4, -4, 8, 8), 1e30f, FixedPointRect(kMax, kMin, kMax, kMax)},
        {"edges well inside the range are kept", FixedPointRect(-0x10000000, 0, 0x10000000, 4), 1.0f,
         FixedPointRect(-0x10000000, 0, 0x10000000, 4)},
    };
    for (const Case& c : cases) {
        const FixedPointRect got = c.rect.scaled(c.scale, c.scale);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Halving brings the null rectangle's left edge down to 1073741824, inside the range, yet the
    // right edge stays far below it, so the rectangle is still inverted. Tripling saturates
    // instead, with the same outcome.
    EXPECT_TRUE(FixedPointRect::null().scaled(0.5f, 0.5f).isNull());
    EXPECT_TRUE(FixedPointRect::null().scaled(3.0f, 3.0f).isNull());
}

}  // namespace
}  // namespace Lumo
