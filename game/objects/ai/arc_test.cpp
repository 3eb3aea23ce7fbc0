// Tests of the arc record: the choice of the sine's low and high end by where the arc lies.
#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"
#include "system/math_test_world.hpp"
#include "system/trig.hpp"

namespace game {
namespace {

// Runs the arc routines on planted memory and checks the start, span, scale and offset they leave
// in a record. The world plants a sine table and the three constants that arc_sine_range reads,
// then each case passes a start and an end angle. Expected lows and highs come from the same sine
// lookup the routine calls, so the floats can be compared exactly.
constexpr uint32_t kRecord = testing::kTestSlots;
// Differs from the crossing value of 1, so the scale shows which word was read: with lo at 0 it is
// 100 / 2 = 50 here, against 100 / 1 = 100.
constexpr float kLongArcHigh = 2.0f;   // the word at 0x800715FC
constexpr float kCrossingHigh = 1.0f;  // 0x80071600
constexpr float kNumerator = 100.0f;   // 0x80071604

struct ArcWorld : testing::GameWorld {
    ArcWorld() {
        testing::plant_sine_table(rdram);
        kiln::writef32(rdram, 0x800715FC, kLongArcHigh);
        kiln::writef32(rdram, 0x80071600, kCrossingHigh);
        kiln::writef32(rdram, 0x80071604, kNumerator);
    }
    float sine(uint16_t a) {
        call(sin_lookup, {a});
        return ctx->f0.fl;
    }
    float f(uint32_t off) const { return kiln::readf32(rdram, kRecord + off); }
};

TEST(ArcRecord, TheEndsOfTheSineFollowWhereTheArcLies) {
    ArcWorld w;
    struct Case {
        const char* name;
        uint16_t s, e;
        float lo, hi;
    };
    // In the equal-distance case 0xD000 and 0xB000 both lie 0x1000 from 0xC000; the routine
    // compares with a strict less-than, so the end gives lo.
    const Case cases[] = {
        {"longer than a half turn, both right", 0x2000, 0x1000, 0.0f, kLongArcHigh},
        {"short, both right: sine rises", 0x1000, 0x2000, w.sine(0x1000), w.sine(0x2000)},
        {"short, both left: sine falls", 0x5000, 0x7000, w.sine(0x7000), w.sine(0x5000)},
        {"right to left: lo nearer 0xC000 (the end)", 0x1000, 0xA000, w.sine(0xA000), kCrossingHigh},
        {"right to left: equal distance takes the end", 0xD000, 0xB000, w.sine(0xB000), kCrossingHigh},
        {"left to right: hi nearer 0x4000 (the end)", 0x8000, 0x1000, 0.0f, w.sine(0x1000)},
        {"left to right: the start nearer", 0x5000, 0xF000, 0.0f, w.sine(0x5000)},
    };
    for (const Case& c : cases) {
        w.call(ai::arc_sine_range, {kRecord, c.s, c.e});
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + ai::arc::kStart), c.s) << c.name;
        // The mask wraps a negative difference: 0x1000 - 0x2000 gives 0xF000, a span of 61440.
        EXPECT_EQ(w.f(ai::arc::kSpan), static_cast<float>((c.e - c.s) & 0xFFFF)) << c.name;
        EXPECT_EQ(w.f(ai::arc::kScale), kNumerator / (c.hi - c.lo)) << c.name;
        EXPECT_EQ(w.f(ai::arc::kOffset), -c.lo) << c.name;
    }
}

TEST(ArcRecord, TheMatchStartRecordIsTheQuarterTurnFromZero) {
    ArcWorld w;
    w.call(ai::arc_range_init);
    EXPECT_EQ(kiln::read16(w.rdram, ai::kArcRecord), 0u);
    EXPECT_EQ(kiln::readf32(w.rdram, ai::kArcRecord + ai::arc::kSpan), 16384.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, ai::kArcRecord + ai::arc::kScale), kNumerator / kCrossingHigh);
    // Compared as bits, since a float comparison takes -0.0 and 0.0 as equal.
    EXPECT_EQ(w.u32(ai::kArcRecord + ai::arc::kOffset), 0x80000000u) << "-0.0";
}

}  // namespace
}  // namespace game
