/*
 * Checks that the integer forms of ceil, quarter ceil and round give the same int32 as the
 * standard library's rounding followed by saturatedTrunc. Both tests feed doubles to
 * expectSameAsLibrary, one from a list of hand-picked edges and one from random floats.
 * saturatedTrunc is part of the reference side, so its own results are not tested here.
 */
#include "lumo/interpreter/saturating.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using Lumo::saturatedCeil;
using Lumo::saturatedQuarterCeil;
using Lumo::saturatedRound;
using Lumo::saturatedTrunc;

// What the integer forms stand for: the library's rounding, then the saturated truncation.
int32_t libraryCeil(double v) { return saturatedTrunc(std::ceil(v)); }
// The multiplication comes after the ceil, so the result is a multiple of 4 until it saturates:
// 536870910.5 gives 2147483644, while 536870911.25 rounds up to 2^29 and four times that no longer
// fits.
int32_t libraryQuarterCeil(double v) { return saturatedTrunc(std::ceil(v) * 4.0); }
// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t libraryRound(double v) { return saturatedTrunc(std::round(v)); }

void expectSameAsLibrary(double v) {
    EXPECT_EQ(saturatedCeil(v), libraryCeil(v)) << v;
    EXPECT_EQ(saturatedQuarterCeil(v), libraryQuarterCeil(v)) << v;
    EXPECT_EQ(saturatedRound(v), libraryRound(v)) << v;
}

TEST(Saturating, EdgesMatchTheLibrary) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 0.49999999999999994 catches a round written as floor(v + 0.5), where the sum itself becomes
    // 1. The values near 2^29 and 2^31 sit on both sides of the saturation limits.
    const double edges[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            1.5,
                            -1.5,
                            2.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            1e-300,
                            -1e-300,
                            0.999,
                            -0.999,
                            536870910.5,
                            536870911.0,
                            536870911.25,
                            536870912.0,
                            -536870911.5,
                            -536870912.0,
                            -536870912.5,
                            2147483646.5,
                            2147483646.4,
                            2147483647.0,
                            2147483647.5,
                            -2147483647.5,
                            -2147483648.0,
                            -2147483648.5,
                            4e9,
                            -4e9,
                            1e300,
                            -1e300,
                            inf,
                            -inf,
                            std::nan("")};
    for (double v : edges) expectSameAsLibrary(v);
}

TEST(Saturating, RandomFloatsMatchTheLibrary) {
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; i++) {
        const uint32_t b = bits(random);
        float f;
        // Copying raw bits also yields infinities, NaNs and denormals. Exponents come out evenly
        // spread, so most values are below 1 or beyond int32, which leaves the ordinary range to
        // the second check.
        std::memcpy(&f, &b, 4);
        expectSameAsLibrary(static_cast<double>(f));
        // Coordinates of a frame's size, with fractions, where most values fall.
        expectSameAsLibrary(static_cast<double>(static_cast<float>(static_cast<int32_t>(b % 20000) - 10000) / 7.0f));
    }
}

}  // namespace
