/*
 * Checks the conversion from the game's 16.16 matrix words to floats, for a whole matrix and for
 * edits that replace one half of one element. The load test packs integers with storeFixed and
 * expects the same values back; the edit test goes from float to bits and back, with saturation
 * and NaN among its cases.
 */
#include "lumo/interpreter/fixed_point_matrix.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// Stores a matrix the way the game writes it: integer halves, then fraction halves, two per word.
void storeFixed(const int32_t (&values)[16], uint32_t (&words)[16]) {
    for (int e = 0; e < 16; e++) {
        const uint32_t bits = static_cast<uint32_t>(values[e]);
        const int shift = (e & 1) == 0 ? 16 : 0;
        // Clears the half before setting it, so the words may hold anything. Element 5 has shift 0
        // and lands in the low halves of words[2] and words[10].
        words[e >> 1] = (words[e >> 1] & ~(0xFFFFu << shift)) | (bits >> 16) << shift;
        words[8 + (e >> 1)] = (words[8 + (e >> 1)] & ~(0xFFFFu << shift)) | (bits & 0xFFFFu) << shift;
    }
}

TEST(FixedPointMatrix, LoadKeepsElementOrderAndSignOfEveryHalf) {
    int32_t values[16];
    for (int e = 0; e < 16; e++) values[e] = (e - 8) * 0x18000 + e;  // mixes signs and fractions
    values[5] = INT32_MIN;                                           // -32768.0
    values[10] = 0x7FFFFFFF;                                         // just under 32768
    uint32_t words[16] = {};
    storeFixed(values, words);
    float4x4 m;
    matrixFromFixedPoint(words, m);
    // Exact comparison holds because both sides round the same integer to float and then divide by
    // a power of two.
    for (int e = 0; e < 16; e++)
        EXPECT_EQ(m.m[e >> 2][e & 3], static_cast<float>(values[e]) / 65536.0f) << "element " << e;
}

TEST(FixedPointMatrix, HalfEditsReplaceOneHalfAndKeepTheOther) {
    struct Case {
        const char* name;
        float before;
        bool integer;
        uint16_t value;
        float after;
    };
    const Case cases[] = {
        {"integer -1 under a half fraction", 0.5f, true, 0xFFFF, -0.5f},  // 0xFFFF8000
        {"fraction one half over integer 2", 2.0f, false, 0x8000, 2.5f},
        {"integer of a negative element", -1.25f, true, 3, 3.75f},  // bits 0xFFFEC000 keep 0xC000
        {"fraction of a negative element", -1.25f, false, 0, -2.0f},
        {"out-of-range element saturates first", 1e9f, false, 0, 32767.0f},
        {"NaN element counts as zero", std::numeric_limits<float>::quiet_NaN(), true, 7, 7.0f},
    };
    for (const Case& c : cases) {
        float4x4 m;
        m.m[2][1] = c.before;
        if (c.integer)
            setMatrixIntegerPart(m, 2, 1, c.value);
        else
            setMatrixFractionPart(m, 2, 1, c.value);
        EXPECT_EQ(m.m[2][1], c.after) << c.name;
        // The edit must leave the other elements alone; this expects a new float4x4 to start at
        // zero.
        EXPECT_EQ(m.m[0][0], 0.0f) << c.name;
    }
}

}  // namespace
}  // namespace Lumo
