#include "system/conversions.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/testing.hpp"

namespace game {
namespace {

struct UnsignedCase {
    const char* name;
    double value;
    uint32_t expected;
};

// 2^31 = 2147483648; the halves above it come back with bit 31 set and the rest truncated.
const UnsignedCase kUnsignedCases[] = {
    {"zero", 0.0, 0},
    {"fraction truncates", 7.9, 7},
    {"negative truncates toward zero", -7.9, 0xFFFFFFF9u},
    {"just below the bound", 2147483520.0, 0x7FFFFF80u},  // the largest float below 2^31
    {"at the bound", 2147483648.0, 0x80000000u},
    {"above the bound", 3221225472.0, 0xC0000000u},  // 2^31 + 2^30
    {"far above the bound saturates", 1.0e10, 0xFFFFFFFFu},
    {"far below saturates low", -1.0e10, 0x80000000u},
    {"NaN is truncated as a signed word", std::numeric_limits<double>::quiet_NaN(), 0x7FFFFFFFu},
};

TEST(FloatToUnsigned, ConvertsAsTheGamesCompiledConversion) {
    kiln::testing::TestRdram rdram;
    kiln::writef32(rdram, kGameEntry, 2147483648.0f);
    for (const UnsignedCase& c : kUnsignedCases) {
        SCOPED_TRACE(c.name);
        const auto f = static_cast<float>(c.value);
        EXPECT_EQ(float_to_unsigned(f), c.expected);
        EXPECT_EQ(float_to_unsigned_at(rdram, f, kGameEntry), c.expected);
        EXPECT_EQ(double_to_unsigned(c.value, 2147483648.0), c.expected);
    }
}

// The bound is the image's word, not a fixed 2^31: a patched bound of 100 moves the split, and the
// value loses exactly that bound before its bit 31 is set.
TEST(FloatToUnsigned, SplitsAtTheBoundTheRoutineLoads) {
    kiln::testing::TestRdram rdram;
    kiln::writef32(rdram, kGameEntry, 100.0f);
    EXPECT_EQ(float_to_unsigned_at(rdram, 99.5f, kGameEntry), 99u);
    EXPECT_EQ(float_to_unsigned_at(rdram, 100.0f, kGameEntry), 0x80000000u);
    EXPECT_EQ(float_to_unsigned_at(rdram, 142.75f, kGameEntry), 0x8000002Au);  // 142.75 - 100 = 42.75
    EXPECT_EQ(double_to_unsigned(142.75, 100.0), 0x8000002Au);
}

// The double form subtracts in double: 2^31 + 1 survives there, while in single precision the same
// value rounds to 2^31 before the conversion starts.
TEST(FloatToUnsigned, TheDoubleFormKeepsItsPrecision) {
    EXPECT_EQ(double_to_unsigned(2147483649.0, 2147483648.0), 0x80000001u);
    EXPECT_EQ(float_to_unsigned(static_cast<float>(2147483649.0)), 0x80000000u);
}

struct HalfwordCase {
    const char* name;
    int32_t value;
    uint32_t expected;
};

// Only the low half counts; bit 15 of it fills the upper half.
const HalfwordCase kHalfwordCases[] = {
    {"small positive", 150, 150},
    {"small negative", -150, 0xFFFFFF6Au},
    {"largest positive half", 0x7FFF, 0x7FFF},
    {"bit 15 makes it negative", 0x8000, 0xFFFF8000u},
    {"upper half dropped", 0x12345678, 0x5678},
    {"upper half dropped, negative low half", 0x0001FFFF, 0xFFFFFFFFu},
};

TEST(S16Word, WidensTheLowHalfWithItsSign) {
    for (const HalfwordCase& c : kHalfwordCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s16_word(c.value), c.expected);
    }
}

// A float coordinate is truncated toward zero before its low half is widened.
TEST(S16Word, TruncatesAFloatFirst) {
    EXPECT_EQ(s16_word(-150.9f), 0xFFFFFF6Au);
    EXPECT_EQ(s16_word(150.9f), 150u);
    EXPECT_EQ(s16_word(40000.0f), 0xFFFF9C40u);  // 40000 = 0x9C40, negative as a halfword
}

}  // namespace
}  // namespace game
