// The eight-lane helpers against the 64-bit formulas they stand for, over edge values and random lanes.
#include "vector_unit.hpp"

#include <random>

#include <gtest/gtest.h>

namespace rsp {
namespace {

// The bound 11 in the pick lambda below is this array's length: a value added here is reached only
// if that bound grows too, and one removed would let pick read past the end.
constexpr int16_t kEdges[] = {-32768, -32767, -16385, -16384, -1, 0, 1, 16383, 16384, 32766, 32767};

// Works in 64 bits and clamps once, at the end. With all four operands at -32768 the doubled
// products sum to 2^32, which shifts down to 65536 and clamps to 32767.
int16_t reference_rescale_and_add(int16_t x, int16_t k, int16_t in, int16_t g) {
    return clamp16((2 * int64_t{x} * k + 0x8000 + 2 * int64_t{in} * g) >> 16);
}

TEST(VectorUnit, SimdMultiplyFormsMatchTheirFormulas) {
    std::mt19937 rng(9);
    // Indices 0-10 give the edge values; each call with a higher index draws a new random value,
    // so equal indices need not give equal values. The fixed seed repeats the same sequence on
    // every run.
    auto pick = [&](int i) { return i < 11 ? kEdges[i] : static_cast<int16_t>(rng()); };
    for (int a = 0; a < 40; ++a) {
        for (int b = 0; b < 40; ++b) {
            const int16_t k = pick(b);
            Vec x, in, g, s;
            for (int lane = 0; lane < 8; ++lane) {
                // For a below 11 one edge value fills all lanes of x, while the strides of in and
                // g give each lane its own index (5 x 7 = 35 stays below 40), mixing edges with
                // random values.
                x.e[lane] = pick(a);
                in.e[lane] = pick((a + lane * 3) % 40);
                g.e[lane] = pick((b + lane * 5) % 40);
                s.e[lane] = pick((a * 7 + lane) % 40);
            }
            // At a = b = 0, lane 0 holds -32768 in all four operands: the products sum to 2^31,
            // one more than a signed 32-bit lane can hold.
            const Vec mixed = rescale_and_add(x, k, in, g);
            // The multiply-add form holds whenever the gain is not -32768 (its callers' condition).
            Vec safe_gain = g;
            // With -32767 the largest sum is 2^30 + 32768 x 32767 + 0x4000 = 2147467264, which
            // still fits 32 signed bits.
            for (int16_t& e : safe_gain.e) e = e == -32768 ? -32767 : e;
            const Vec fast =
                from_m128(rescale_and_add_fast(to_m128(x), _mm_set1_epi16(k), to_m128(in), to_m128(safe_gain)));
            const Vec product = vmulf(s, g);
            for (int lane = 0; lane < 8; ++lane) {
                ASSERT_EQ(mixed.e[lane], reference_rescale_and_add(x.e[lane], k, in.e[lane], g.e[lane]))
                    << x.e[lane] << " " << k << " " << in.e[lane] << " " << g.e[lane];
                ASSERT_EQ(product.e[lane], vmulf1(s.e[lane], g.e[lane])) << s.e[lane] << " " << g.e[lane];
                // Compared with the adjusted gain, not g, because that is what the fast form was
                // given.
                ASSERT_EQ(fast.e[lane], reference_rescale_and_add(x.e[lane], k, in.e[lane], safe_gain.e[lane]))
                    << x.e[lane] << " " << k << " " << in.e[lane] << " " << safe_gain.e[lane];
            }
        }
    }
}

TEST(VectorUnit, AdvanceCarriesTheFractionIntoOneSaturatedSum) {
    struct Case {
        const char* name;
        // Fractions are unsigned 16-bit values held in int16_t, hence the casts from 0x8000 up. In
        // the second case 0xF000 + 0x2000 wraps to 0x1000 and carries, so 10 + 5 + 1 = 16.
        int16_t integer, fraction, rate_integer, rate_fraction;
        int16_t expected_integer, expected_fraction;
    };
    const Case cases[] = {
        {"no carry", 10, 0x1000, 5, 0x2000, 15, 0x3000},
        {"fraction carries one", 10, static_cast<int16_t>(0xF000), 5, 0x2000, 16, 0x1000},
        {"carry at the top saturates", 32767, static_cast<int16_t>(0xFFFF), 0, 1, 32767, 0},
        // Saturating twice (-32768 - 1, then + 1) would give -32767: the sum is saturated once.
        {"negative sum with carry saturates once", -32768, static_cast<int16_t>(0x8000), -1,
         static_cast<int16_t>(0x8000), -32768, 0},
        {"rate fraction of all ones", 0, 1, 0, static_cast<int16_t>(0xFFFF), 1, 0},
        // The largest rate with a carry: rate + 1 does not fit 16 bits.
        {"top rate with carry", -10, static_cast<int16_t>(0x8000), 32767, static_cast<int16_t>(0x8000), 32758, 0},
        {"lowest rate with carry", 100, static_cast<int16_t>(0x8000), -32768, static_cast<int16_t>(0x8000), -32667, 0},
        {"rising sum saturates before the carry", 32000, static_cast<int16_t>(0x8000), 1000,
         static_cast<int16_t>(0x8000), 32767, 0},
    };
    for (const Case& c : cases) {
        Vec fraction = broadcast(c.fraction), integer = broadcast(c.integer);
        // Updates fraction and integer in place, so both are rebuilt for each case. All lanes are
        // equal here, and lane 3 stands for them.
        advance(fraction, integer, broadcast(c.rate_fraction), broadcast(c.rate_integer));
        EXPECT_EQ(integer.e[3], c.expected_integer) << c.name;
        EXPECT_EQ(fraction.e[3], c.expected_fraction) << c.name;
    }
    // Lanes with rates of both signs side by side take their own form.
    Vec fraction = broadcast(static_cast<int16_t>(0x8000)), integer = broadcast(0);
    Vec rate_integer;
    for (int lane = 0; lane < 8; ++lane) rate_integer.e[lane] = static_cast<int16_t>(lane % 2 ? -32768 : 32767);
    integer.e[0] = 32767;
    integer.e[1] = -32768;
    advance(fraction, integer, broadcast(static_cast<int16_t>(0x8000)), rate_integer);
    // Every fraction wraps to 0 and carries. Lanes 0 and 1 saturate at their own ends; the other
    // even lanes reach 32768 and clamp to 32767, the other odd ones give -32768 + 1 = -32767.
    const std::array<int16_t, 8> expected = {32767, -32768, 32767, -32767, 32767, -32767, 32767, -32767};
    EXPECT_EQ(integer.e, expected);
}

TEST(VectorUnit, UnsignedResultClampFollowsTheAccumulatorRange) {
    struct Case {
        const char* name;
        int64_t acc;
        int16_t expected;
    };
    // The last two values lie one step outside the signed 32-bit range on either side. An expected
    // -1 is the bit pattern 0xFFFF.
    const Case cases[] = {
        {"low half inside the range", 0x12345, 0x2345},
        {"negative inside the range", -2, -2},
        {"above the range is all ones", int64_t{1} << 31, -1},
        {"below the range is zero", -(int64_t{1} << 31) - 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(lowclamp(c.acc), c.expected) << c.name;
}

TEST(VectorUnit, AccumulatorFormsReadTheirOperandsWithTheRightSign) {
    // Each form's result against its 64-bit formula, with operands at and above 0x8000 where the form
    // reads them unsigned; a signed multiply in place of an unsigned one shows in these lanes.
    struct Case {
        const char* name;
        Vec (Acc::*form)(const Vec&, const Vec&);
        int16_t s, t;
        int16_t expected;
    };
    const auto u = [](uint16_t v) { return static_cast<int16_t>(v); };
    // 60252 x 0x40 = 3856128, whose high half is 58. In the last case 3 x 49152 >> 16 = 2, whereas
    // reading 0xC000 as signed would give -1.
    const Case cases[] = {
        {"low x low, fraction above one half", &Acc::vmudl, u(60252), 0x40, 58},
        {"low x low, both all ones", &Acc::vmudl, u(0xFFFF), u(0xFFFF), u(0xFFFE)},
        {"low x low, both one half", &Acc::vmudl, u(0x8000), u(0x8000), 0x4000},
        {"signed x low", &Acc::vmudm, -2, u(0x8000), -1},
        {"signed x low, positive", &Acc::vmudm, 3, u(0xC000), 2},
    };
    for (const Case& c : cases) {
        Acc acc;
        // Lanes of different values, so that a lane mix-up shows too.
        Vec s = broadcast(c.s), t = broadcast(c.t);
        // Lane 5 computes 1 x 1 >> 16 = 0, which no case expects, so its result landing in another
        // lane fails the comparison. A new case expecting 0 would lose that check.
        s.e[5] = 1;
        t.e[5] = 1;
        const Vec r = (acc.*c.form)(s, t);
        for (int lane = 0; lane < 8; ++lane) {
            if (lane != 5) {
                EXPECT_EQ(r.e[lane], c.expected) << c.name << " lane " << lane;
            }
        }
    }
}

}  // namespace
}  // namespace rsp
