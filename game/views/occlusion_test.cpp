/*
 * Exercises the occlusion columns in a simulated memory with one view, from projecting rectangle
 * edges to the collected ids and the visible or hidden answer. A test plants walls through
 * occluder(), which turns the edges facing the eye into column spans, then asks seen() about other
 * rectangles or span_seen() about a bare span. Insertions and questions share one column block, so
 * their order within a test matters, and a new world starts from cleared columns. Depth is
 * measured along the viewing direction, so with the eye at the origin it equals y.
 */
#include "views/occlusion.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "views/views.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

// Depth of an empty column after the clear. The s16 coordinates stay far below it, so an empty
// column hides no rectangle.
constexpr float kFar = 1.0e9f;
constexpr uint32_t kIds = 0x80350000;
constexpr uint32_t kOut = 0x80351000;
constexpr int32_t kD = 5000;

// View 0 at the origin looking along +y with a 45-degree half-angle: A = y, B = x; columns run from
// 0 at B = -A to 99 at B = A.
struct OcclusionWorld : testing::ViewWorld {
    OcclusionWorld() {
        views(1);
        plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
        kiln::writef32(rdram, 0x80072DC0, kFar);
        kiln::writef32(rdram, 0x80072E7C, kFar);
        kiln::writef32(rdram, 0x80072E80, 2.0f);
        for (uint32_t a = 0x80072E08; a <= 0x80072E6C; a += 12) {
            kiln::writef32(rdram, a, 49.5f);
            kiln::writef32(rdram, a + 4, 1.0f);
            kiln::writef32(rdram, a + 8, 49.5f);
        }
        // Has to follow the loop above, because it replaces two of its values with 99.0 (at
        // 0x80072E60 and 0x80072E70). The tests count on the mapping (B / A + 1) * 49.5, cut to an
        // integer: a ratio of -0.2 gives 39.6, so column 39.
        for (uint32_t a : {0x80072E5Cu, 0x80072E60u, 0x80072E70u, 0x80072E74u, 0x80072E78u})
            kiln::writef32(rdram, a, a == 0x80072E5C ? 49.5f : 99.0f);
        // Comes last, since the far depth it fills in is taken from the memory planted above.
        call(occlusion_columns_clear);
    }
    static uint32_t w16(int32_t v) { return static_cast<uint32_t>(v); }
    // D and its square travel as separate arguments and have to agree; d * d is an int32_t
    // product, so d must stay at or below 46340.
    void occluder(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t levels, uint32_t id, int32_t d = kD) {
        call(occluder_rect_insert, {w16(x0), w16(y0), w16(x1), w16(y1), levels, id, 0, static_cast<uint32_t>(d),
                                    static_cast<uint32_t>(d * d)});
    }
    // Takes no id, so the view follows the level count directly and D sits one stack slot earlier
    // than for the insertion.
    uint32_t seen(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t levels, int32_t d = kD) {
        return call(occlusion_rect_visible, {w16(x0), w16(y0), w16(x1), w16(y1), levels, 0, static_cast<uint32_t>(d),
                                             static_cast<uint32_t>(d * d)});
    }
    std::vector<uint32_t> ids() {
        const uint32_t n = call(occlusion_collect_ids, {kIds, 0});
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(u32(kIds + 4 * i));
        return out;
    }
    // A column is 8 bytes, depth then id, and a level is 100 of them. Level 2, column 99 starts at
    // 1600 + 792 = 2392, the last entry of the view's 2400 bytes.
    float depth(uint32_t level, uint32_t c) { return f(kOcclusionColumns + 800 * level + 8 * c); }
    void set(uint32_t level, uint32_t c, float d, uint32_t id) {
        kiln::writef32(rdram, kOcclusionColumns + 800 * level + 8 * c, d);
        kiln::write32(rdram, kOcclusionColumns + 800 * level + 8 * c + 4, id);
    }
    uint32_t span_seen(int32_t c0, float d0, int32_t c1, float d1, uint32_t levels = 1) {
        return call(occlusion_span_visible, {w16(c0), kiln::f32_bits(d0), w16(c1), kiln::f32_bits(d1), levels, 0});
    }
};

TEST(Occlusion, AWallHidesWhatIsBehindItAndNotWhatIsBeforeIt) {
    OcclusionWorld w;
    // Only the edge at y = 100 faces the eye. Its ends have B / A of -1 and 1, so it fills columns
    // 0 to 99 at depth 100.
    w.occluder(-100, 100, 100, 110, 1, 7);
    EXPECT_FLOAT_EQ(w.depth(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(w.depth(0, 50), 100.0f);
    EXPECT_FLOAT_EQ(w.depth(0, 99), 100.0f);
    EXPECT_FLOAT_EQ(w.depth(1, 50), kFar) << "a level count of 1 fills level 0 only";
    EXPECT_EQ(w.ids(), std::vector<uint32_t>{7});
    EXPECT_EQ(w.seen(-20, 200, 20, 210, 1), 0u);
    EXPECT_EQ(w.seen(-20, 50, 20, 60, 1), 1u);
    // The wall ends at x = 100, yet 150 / 400 = 0.375 falls in column 68, which it covers at a
    // smaller depth.
    EXPECT_EQ(w.seen(150, 400, 160, 410, 1), 0u) << "the wall spans the whole view";
}

TEST(Occlusion, AnEyeInsideARectangleInsertsNothingAndSeesIt) {
    OcclusionWorld w;
    w.occluder(-10, -10, 10, 10, 1, 4);
    EXPECT_TRUE(w.ids().empty());
    // This rectangle starts at y = 0, so the eye lies exactly on its edge rather than inside.
    EXPECT_EQ(w.seen(-10, 0, 10, 10, 1), 1u) << "edges included";
}

TEST(Occlusion, TheDistanceLimitIncludesItsBoundary) {
    struct Case {
        const char* name;
        int16_t x0, y0, x1, y1;
        int32_t d;
        bool processed;
    };
    // The distance runs to the nearest point of the rectangle: 100 straight ahead, and 50 to the
    // corner (30, 40), where 900 + 1600 = 2500 is compared with D x D.
    const Case cases[] = {
        {"straight ahead at D", -50, 100, 50, 120, 100, true},
        {"straight ahead past D", -50, 100, 50, 120, 99, false},
        {"a corner at D", 30, 40, 100, 100, 50, true},
        {"a corner one unit past D", 30, 40, 100, 100, 49, false},
    };
    for (const Case& c : cases) {
        OcclusionWorld w;
        // Asked before the insertion, while the columns are empty, so a 0 can only come from the
        // distance limit.
        EXPECT_EQ(w.seen(c.x0, c.y0, c.x1, c.y1, 1, c.d), c.processed ? 1u : 0u) << c.name;
        w.occluder(c.x0, c.y0, c.x1, c.y1, 1, 9, c.d);
        EXPECT_EQ(w.ids().size(), c.processed ? 1u : 0u) << c.name;
    }
}

// An eye past the 32-bit range (a camera thrown far off, a broken mount) converts to 0x7FFFFFFF; its
// distances to a rectangle then wrap as the console's subtraction does, and nothing that far is seen.
TEST(Occlusion, AnEyePastTheIntegerRangeSeesNothingNearIt) {
    struct Case {
        const char* name;
        float ex, ey;
    };
    const Case cases[] = {
        {"east", 3.0e9f, 0.0f},         {"west", -3.0e9f, 0.0f},          {"north", 0.0f, 3.0e9f},
        {"north-east", 3.0e9f, 3.0e9f}, {"south-west", -3.0e9f, -3.0e9f},
    };
    for (const Case& c : cases) {
        OcclusionWorld w;
        w.plant_view(0, c.ex, c.ey, 0.0f, 1.0f, 1.0f, 0);
        // With the eye at 2147483647, subtracting -2200 passes the int32_t range and wraps to
        // -2147481449.
        EXPECT_EQ(w.seen(-2300, -2300, -2200, -2200, 1), 0u) << c.name;
        w.occluder(-2300, -2300, -2200, -2200, 1, 5);
        EXPECT_TRUE(w.ids().empty()) << c.name;
    }
}

TEST(Occlusion, LevelsKeepTheNearestOccluderOfEachLevelCount) {
    OcclusionWorld w;
    w.occluder(-300, 300, 300, 310, 3, 3);
    // Replaces the far wall in level 0 only. Id 3 is still collected because it survives in the
    // higher levels, and an id held by many columns is listed once.
    w.occluder(-100, 100, 100, 110, 1, 1);
    EXPECT_EQ(w.ids(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(w.seen(-20, 200, 20, 210, 1), 0u) << "behind the level-1 wall";
    EXPECT_EQ(w.seen(-20, 200, 20, 210, 3), 1u) << "only the far wall counts for a level count of 3";
    EXPECT_EQ(w.seen(-20, 400, 20, 410, 3), 0u);
}

TEST(Occlusion, SegmentsBehindTheEyeOrCrossingBehindWithNegativeDepthGiveNoSpan) {
    OcclusionWorld w;
    auto project = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        kiln::write32(w.rdram, kOut, 0xDEAD);
        return w.call(occlusion_segment_project,
                      {OcclusionWorld::w16(x1), OcclusionWorld::w16(y1), OcclusionWorld::w16(x2),
                       OcclusionWorld::w16(y2), 0, kOut, kOut + 4, kOut + 8, kOut + 12});
    };
    EXPECT_EQ(project(-10, -100, 10, -100), 0u) << "behind";
    EXPECT_EQ(project(200, 100, 300, 100), 0u) << "beyond one side";
    EXPECT_EQ(w.u32(kOut), 0xDEADu) << "nothing written";
    // The line meets the left side B = -A at (100, -100), where A is -100, so no part of it lies
    // inside the wedge.
    EXPECT_EQ(project(300, -200, -300, 100), 0u) << "crossing from behind, negative depth at column 0";
    // Raising the first end to y = -50 moves the crossings in front of the eye: B = A at (20, 20)
    // and B = -A at (-33.3, 33.3). The span is therefore clipped to columns 0 and 99 with those
    // depths.
    ASSERT_EQ(project(300, -50, -300, 100), 1u);
    EXPECT_EQ(w.u32(kOut), 0u);
    EXPECT_NEAR(w.f(kOut + 4), 100.0f / 3.0f, 1e-3);
    EXPECT_EQ(w.u32(kOut + 8), 99u);
    EXPECT_NEAR(w.f(kOut + 12), 20.0f, 1e-3);
    // Both ends inside: the smaller column first, with its own depth.
    ASSERT_EQ(project(20, 200, -20, 100), 1u);
    EXPECT_EQ(w.u32(kOut), 39u);
    EXPECT_FLOAT_EQ(w.f(kOut + 4), 100.0f);
    EXPECT_EQ(w.u32(kOut + 8), 54u);
}

TEST(Occlusion, SpansAreTestedAtTheirEndsThenInsideOrAtTheMiddle) {
    OcclusionWorld w;
    for (uint32_t c = 0; c < 100; ++c) w.set(0, c, 100.0f, 7);
    w.set(0, 50, 1000.0f, 8);  // a gap
    // Column 50 would show the span, but equal ids at both ends settle the answer before the
    // inside is looked at.
    EXPECT_EQ(w.span_seen(10, 200.0f, 90, 200.0f), 0u) << "the same occluder at both ends hides the span";
    // A different id at one end, with the depth unchanged, removes that shortcut and forces the
    // inside to be tested.
    w.set(0, 90, 100.0f, 9);
    EXPECT_EQ(w.span_seen(10, 200.0f, 90, 200.0f), 1u) << "wide: the gap is found";
    w.set(0, 54, 100.0f, 9);
    // The middle is (45 + 54) / 2 = 49, so the gap at column 50 goes unnoticed until column 49 is
    // opened as well.
    EXPECT_EQ(w.span_seen(45, 200.0f, 54, 200.0f), 0u) << "narrow: only column 49 is sampled";
    w.set(0, 49, 1000.0f, 8);
    EXPECT_EQ(w.span_seen(45, 200.0f, 54, 200.0f), 1u);
    EXPECT_EQ(w.span_seen(30, 100.0f, 30, 100.0f), 0u) << "an equal depth hides";
    EXPECT_EQ(w.span_seen(30, 99.0f, 30, 99.0f), 1u);
}

TEST(Occlusion, ALevelCountOutsideOneToThreeNeitherInsertsNorHides) {
    OcclusionWorld w;
    // A count of 4 would reach offset 3 * 800 = 2400, the first column of the next view's block,
    // which is why that word is checked afterwards.
    for (uint32_t levels : {0u, 4u, 200u}) {
        w.occluder(-100, 100, 100, 110, levels, 5);
        EXPECT_TRUE(w.ids().empty()) << levels;
        EXPECT_EQ(w.seen(-20, 200, 20, 210, levels), 1u) << levels;
        EXPECT_EQ(w.span_seen(10, 200.0f, 90, 200.0f, levels), 1u) << levels;
    }
    // Neighbouring views' blocks are untouched.
    EXPECT_FLOAT_EQ(w.f(kOcclusionColumns + 2400), 0.0f);
}

// A rectangle's edges reach the columns through the table's projection, insertion and test, so a
// routine put in over one of them answers for every rectangle.
TEST(Occlusion, RectanglesGoThroughTheTablesProjectionInsertionAndTest) {
    OcclusionWorld w;
    auto& project = w.fake(kOcclusionSegmentProject, "occlusion_segment_project")
                        .does([](uint8_t* rdram, RegisterContext* ctx) {
                            // Stack argument 4 is the view, so the four output addresses are
                            // arguments 5 to 8. The caller takes the span from there once v0 is 1.
                            kiln::write32(rdram, kiln::stack_arg_u32(rdram, ctx, 5), 10);
                            kiln::writef32(rdram, kiln::stack_arg_u32(rdram, ctx, 6), 50.0f);
                            kiln::write32(rdram, kiln::stack_arg_u32(rdram, ctx, 7), 20);
                            kiln::writef32(rdram, kiln::stack_arg_u32(rdram, ctx, 8), 60.0f);
                        })
                        .records_stack_args(1)
                        .returns(1);
    auto& insert = w.fake(kOcclusionSpanInsert, "occlusion_span_insert").records_stack_args(3);
    auto& visible = w.fake(kOcclusionSpanVisible, "occlusion_span_visible").records_stack_args(2).returns(1);
    const std::array<uint32_t, 4> span{10, kiln::f32_bits(50.0f), 20, kiln::f32_bits(60.0f)};

    w.occluder(-100, 100, 100, 110, 2, 7);
    ASSERT_EQ(project.call_count(), 1u) << "the eye faces the bottom edge only";
    EXPECT_EQ(project.calls()[0].args, (std::array<uint32_t, 4>{OcclusionWorld::w16(-100), 100, 100, 100}));
    ASSERT_EQ(insert.call_count(), 1u);
    // The four span values all differ, so a swapped column or depth would show up here.
    EXPECT_EQ(insert.calls()[0].args, span);
    EXPECT_EQ(insert.calls()[0].stack_args, (std::vector<uint32_t>{2, 7, 0}));

    EXPECT_EQ(w.seen(-20, 200, 20, 210, 1), 1u) << "the stand-in test answers, not the columns";
    ASSERT_EQ(visible.call_count(), 1u);
    EXPECT_EQ(visible.calls()[0].args, span);
    EXPECT_EQ(visible.calls()[0].stack_args, (std::vector<uint32_t>{1, 0}));
}

}  // namespace
}  // namespace game
