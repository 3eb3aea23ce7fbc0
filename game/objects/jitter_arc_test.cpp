/*
 * These tests check the subdivision against its formulas, then the number of models drawn and the
 * spread of the random update. Constants and point counts that the code reads from fixed addresses
 * are written there by the fixture or the test, so each expected number follows from values
 * visible here.
 */
#include "objects/jitter_arc.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "objects/objective_test_world.hpp"

namespace game {
namespace {

using testing::ObjectiveWorld;
using namespace jitter_arc;

constexpr uint32_t kArc = 0x80347000;
constexpr uint32_t kList = 0x80347100;  // room for 97 points

// Sets up constants under which even spacing survives, and counts that fit the passes: N points
// become 2N - 1, so 4 grows to 7, 13, 25 and 49.
struct ArcWorld : ObjectiveWorld {
    ArcWorld() {
        // With these constants a straight line of evenly spaced points stays one: every new point is
        // the middle of its segment (to a rounding of the thirds of the end rule).
        set_f(kInnerC1, 8.0f);
        set_f(kInnerC2, 2.0f);
        set_f(kEndC3, 3.0f);
        set_f(kEndC4, 2.0f);
        counts({4, 7, 13, 25, 49});
    }
    void counts(std::vector<int32_t> n) {
        for (uint32_t k = 0; k < n.size(); ++k) kiln::write32(rdram, kPointCounts + 4 * k, static_cast<uint32_t>(n[k]));
    }
    void line(uint32_t at, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            points(at + 12 * i, {static_cast<float>(i), 2.0f * static_cast<float>(i), 0.0f});
    }
};

TEST(JitterArc, FourPassesTurnFourPointsInto7_13_25And49) {
    ArcWorld w;
    w.line(kList, 4);
    const uint32_t expected[] = {7, 13, 25, 49};
    for (uint32_t k = 0; k < 4; ++k) {
        w.call(arc_subdivide, {kList, k});
        const uint32_t n = expected[k];
        // The line keeps its length of 3 in x while the points multiply, so 7 points lie 0.5 apart
        // and 49 lie 0.0625 apart.
        const float step = 3.0f / static_cast<float>(n - 1);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_FLOAT_EQ(w.f(kList + 12 * i), step * static_cast<float>(i)) << "pass " << k << " point " << i;
            ASSERT_FLOAT_EQ(w.f(kList + 12 * i + 4), 2.0f * step * static_cast<float>(i)) << k << " " << i;
        }
    }
}

TEST(JitterArc, ABentLineFollowsTheFourPointRule) {
    ArcWorld w;
    // The bend is symmetric, so the pulls on the middle segment cancel: its new point is about
    // (1.5, 0.5), in slot 3.
    w.points(kList, {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0});
    w.call(arc_subdivide, {kList, 0});
    const float s0 = 1.0f, s1 = std::sqrt(2.0f), s2 = 1.0f;
    // Inner segment 1 between (1, 0) and (2, 1).
    const float t1 = (s1 / s0) / 8.0f, t3 = (s1 / s2) / 8.0f;
    EXPECT_EQ(w.f(kList + 12 * 3), ((1.0f + (1.0f - 0.0f) * t1) + (2.0f + (2.0f - 3.0f) * t3)) / 2.0f);
    EXPECT_EQ(w.f(kList + 12 * 3 + 4), ((0.0f + 0.0f * t1) + (1.0f + (1.0f - 1.0f) * t3)) / 2.0f);
    // The first segment's rule.
    EXPECT_EQ(w.f(kList + 12 * 1), ((2.0f * 0.0f + 1.0f) / 3.0f + 1.0f + (1.0f - 2.0f) * ((s0 / s1) / 3.0f)) / 2.0f);
    EXPECT_EQ(w.f(kList + 12 * 6), 3.0f) << "the ends stay";
}

TEST(JitterArc, ASegmentOfLength0BendsNoNeighbour) {
    ArcWorld w;
    // The first two points coincide, so the first segment has length 0 and would be the divisor in
    // the next segment's bend.
    w.points(kList, {0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0});
    w.call(arc_subdivide, {kList, 0});
    for (uint32_t i = 0; i < 7 * 3; ++i) ASSERT_TRUE(std::isfinite(w.f(kList + 4 * i))) << i;
    EXPECT_EQ(w.f(kList + 12), 0.0f) << "the zero segment's new point is its one point";
    // Inner segment 1 from (0, 0) to (1, 1) with a zero-length neighbour before it: only the far side bends.
    const float s1 = std::sqrt(2.0f), s2 = std::sqrt(2.0f);
    const float t3 = (s1 / s2) / 8.0f;
    EXPECT_EQ(w.f(kList + 12 * 3), ((0.0f + 0.0f) + (1.0f + (1.0f - 2.0f) * t3)) / 2.0f);
}

TEST(JitterArc, TheDrawPutsAModelAtEachPointAndCutsLongCountsTo97) {
    struct Row {
        const char* name;
        std::vector<int32_t> counts;
        uint32_t drawn;
    };
    // The last count alone sets how many models are drawn, up to 97. In the final row the fourth
    // pass asks for 90 input points, is cut to 49 and so still yields the 97 that are drawn.
    const std::vector<Row> rows = {
        {"four points, no refinement drawn", {4, 7, 13, 25, 4}, 4},
        {"the full curve", {4, 7, 13, 25, 49}, 49},
        {"more than the list holds", {4, 7, 13, 25, 200}, 97},
        {"passes asking for more than 49", {4, 7, 13, 90, 97}, 97},
    };
    for (const Row& row : rows) {
        ArcWorld w;
        w.counts(row.counts);
        // Fills both ends and both inner points in one go, since they are adjacent in the record.
        w.line(kArc + kEndA, 4);
        kiln::write8(w.rdram, kArc + kArea, 3);
        auto& visible = w.stand_in("views_visible_mask").returns(0x05);
        auto& drawn = w.stand_in("object_draw_in_views");
        w.call(class18_draw, {kArc});
        ASSERT_EQ(visible.call_count(), 1u) << row.name;
        EXPECT_EQ(visible.calls()[0].args[2], kiln::f32_bits(300.0f)) << row.name;
        EXPECT_EQ(visible.calls()[0].args[3], 3u) << row.name;
        EXPECT_EQ(drawn.call_count(), row.drawn) << row.name;
    }
    // With an empty view mask the draw must stop before it draws a model.
    ArcWorld hidden;
    hidden.stand_in("views_visible_mask").returns(0);
    auto& hidden_drawn = hidden.stand_in("object_draw_in_views");
    hidden.call(class18_draw, {kArc});
    EXPECT_EQ(hidden_drawn.call_count(), 0u);
}

TEST(JitterArc, TheUpdateThrowsBothInnerPointsAroundTheLineAndKeepsTheEnds) {
    ArcWorld w;
    // The first inner point starts on top of end B, at x = 100. That is outside the range checked
    // below, so an update that left it alone would fail.
    w.points(kArc + kEndA, {0.0f, 0.0f, 10.0f, 100.0f, 50.0f, 30.0f});
    w.points(kArc + kEndB, {100.0f, 50.0f, 30.0f});
    // The midpoint is (50, 25, 20). A range of 20 less the offset of 10 spreads x over 40 to 60,
    // while the height gets 0 to 10 added and ends between 20 and 30.
    w.set_f(kDivisor, 2.0f);
    w.set_f(kRange, 20.0f);
    w.set_f(kOffset, 10.0f);
    const uint32_t result = 0x80347F00;
    kiln::write32(w.rdram, result, 0);
    w.call(class18_update, {kArc, result});
    EXPECT_EQ(w.u32(result), 0u);
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(6)) << "three draws per inner point";
    for (uint32_t inner : {kInner1, kInner2}) {
        EXPECT_GE(w.f(kArc + inner), 50.0f - 10.0f);
        EXPECT_LT(w.f(kArc + inner), 50.0f + 10.0f);
        EXPECT_GE(w.f(kArc + inner + 8), 20.0f) << "the height only rises";
        EXPECT_LT(w.f(kArc + inner + 8), 30.0f);
    }
    EXPECT_EQ(w.f(kArc + kEndB), 100.0f);
}

}  // namespace
}  // namespace game
