/*
 * Checks the view records and visibility tests against cameras and records planted in a ViewWorld.
 * The record tests place tank cameras, run view_records_build and read the fields back. The point
 * and quad tests skip that step and plant a finished record, so a fault in building cannot hide
 * one in testing. The mask tests plant several records and also set the view count, which the
 * loops over views depend on. Expected numbers rest on the invented constants of the ViewWorld,
 * such as a draw distance of 1000.
 */
#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "system/host_hooks.hpp"
#include "views/views.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

using testing::ViewWorld;

constexpr uint32_t kCorners = 0x80330000;
constexpr uint8_t kArea = 1;

TEST(ViewRecords, NoViewsWriteNothingButTheClearedAreaMasks) {
    ViewWorld w;
    w.views(0);
    // A recognisable pattern over five records shows any stray write when the view count is 0.
    for (uint32_t a = game_sound::kViews; a < game_sound::kViews + 5 * kViewRecordSize; a += 4)
        kiln::write32(w.rdram, a, 0xABABABAB);
    // Eight bytes are filled although six are cleared, so byte 6 can show where the clearing
    // stops.
    kiln::write32(w.rdram, kAreaViewMasks, 0xFFFFFFFF);
    kiln::write32(w.rdram, kAreaViewMasks + 4, 0xFFFFFFFF);
    w.call(view_records_build);
    for (uint32_t a = 0; a < 6; ++a) EXPECT_EQ(kiln::read8(w.rdram, kAreaViewMasks + a), 0u) << a;
    EXPECT_EQ(kiln::read8(w.rdram, kAreaViewMasks + 6), 0xFFu) << "only six bytes";
    for (uint32_t a = game_sound::kViews; a < game_sound::kViews + 5 * kViewRecordSize; a += 4)
        ASSERT_EQ(w.u32(a), 0xABABABABu);
}

TEST(ViewRecords, EachViewTakesItsTanksCamera) {
    ViewWorld w;
    w.views(2);
    w.camera(0, 10.0f, 20.0f, 5.0f, 10.0f, 120.0f, 5.0f, kArea, 2.0f);
    // The target is 30 and 40 away on the ground, a distance of 50, which gives the direction
    // (0.6, 0.8). The eye height of 150 is above the limit of 100, so this view alone gets
    // kEyeHigh.
    w.camera(1, 0.0f, 0.0f, 150.0f, 30.0f, 40.0f, 150.0f, kArea, 1.0f);
    w.call(view_records_build);
    // Both tanks stand in the same area, so bits 0 and 1 meet in one byte.
    EXPECT_EQ(kiln::read8(w.rdram, kAreaViewMasks + kArea), 3u);
    const uint32_t v0 = view_at(0);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kEyeX), 10.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kEyeY), 20.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kDirY), 1.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kDirX), 0.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kSideX), 2.0f) << "an empty widescreen slot leaves the scale";
    EXPECT_FLOAT_EQ(w.f(v0 + view::kSideY), 0.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kNegEyeX), -10.0f);
    EXPECT_FLOAT_EQ(w.f(v0 + view::kNegEyeY), -20.0f);
    EXPECT_EQ(w.u32(v0 + view::kIndex), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, v0 + view::kArea), kArea);
    EXPECT_EQ(kiln::read8(w.rdram, v0 + view::kAlwaysVisible), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, v0 + view::kEyeHigh), 0u);
    const uint32_t v1 = view_at(1);
    EXPECT_FLOAT_EQ(w.f(v1 + view::kDirX), 0.6f);
    EXPECT_FLOAT_EQ(w.f(v1 + view::kDirY), 0.8f);
    EXPECT_EQ(w.u32(v1 + view::kIndex), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, v1 + view::kEyeHigh), 1u);
}

// The first case drops 40 over a ground distance of 30 and is steep. The second rises 50 over a
// distance of 50, and equality does not count as steep.
TEST(ViewRecords, ASteepCameraSeesAllAndKeepsItsLastDirection) {
    struct Case {
        const char* name;
        float tx, ty, tz;
        bool steep;
    };
    const Case cases[] = {
        {"more than 45 degrees down", 0.0f, 30.0f, -40.0f, true},
        {"exactly 45 degrees is not steep", 30.0f, 40.0f, 50.0f, false},
    };
    for (const Case& c : cases) {
        ViewWorld w;
        w.views(1);
        // An old record with values the new camera would not give, direction (1, 0) and area 4, so
        // the checks can tell kept fields from rewritten ones.
        w.plant_view(0, 0.0f, 0.0f, 1.0f, 0.0f, 7.0f, 4);
        w.camera(0, 0.0f, 0.0f, 0.0f, c.tx, c.ty, c.tz, kArea, 1.0f);
        w.call(view_records_build);
        const uint32_t v = view_at(0);
        EXPECT_EQ(kiln::read8(w.rdram, v + view::kAlwaysVisible), c.steep ? 1u : 0u) << c.name;
        if (c.steep) {
            EXPECT_FLOAT_EQ(w.f(v + view::kDirX), 1.0f) << c.name;
            EXPECT_FLOAT_EQ(w.f(v + view::kSideX), 0.0f) << c.name;
            EXPECT_EQ(kiln::read8(w.rdram, v + view::kArea), 4u) << "the last area is kept";
        } else {
            EXPECT_FLOAT_EQ(w.f(v + view::kDirX), 0.6f) << c.name;
        }
        // The tank's area gets its bit in both cases, because it is set before the steepness is
        // checked.
        EXPECT_EQ(kiln::read8(w.rdram, kAreaViewMasks + kArea), 1u) << c.name;
    }
}

// With eye and target at (5, 5, 5), the nudge of 1 moves the target's x to 6. The tank record is
// read back to show that the move lasts.
TEST(ViewRecords, ATargetOnTheEyeMovesAsideForGood) {
    ViewWorld w;
    w.views(1);
    w.camera(0, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, kArea, 1.0f);
    w.call(view_records_build);
    EXPECT_FLOAT_EQ(w.f(tank_at(0) + view_tank::kTarget), 6.0f);
    EXPECT_FLOAT_EQ(w.f(view_at(0) + view::kDirX), 1.0f);
    EXPECT_FLOAT_EQ(w.f(view_at(0) + view::kDirY), 0.0f);
}

TEST(ViewRecords, TheWidescreenHookNarrowsTheScaleWithTheTankInS0) {
    ViewWorld w;
    w.views(1);
    w.camera(0, 0.0f, 0.0f, 0.0f, 30.0f, 40.0f, 0.0f, kArea, 2.0f);
    // Static, so the lambda can reach it without a capture. It keeps its contents between runs of
    // this test, which is why it is cleared first.
    static std::vector<uint32_t> seen;
    seen.clear();
    testing::ScopedHostHook hook(HostHook::WidescreenFov, [](uint8_t*, RegisterContext* ctx) {
        seen.push_back(static_cast<uint32_t>(ctx->r16));
        ctx->r16 = 0;  // the hook may use s0; the caller's comes back
        ctx->f0.fl = ctx->f0.fl / 4.0f;
    });
    w.ctx->r16 = 0x1234;
    w.call(view_records_build);
    // Two calls, one for each side component, both with the same tank.
    EXPECT_EQ(seen, (std::vector<uint32_t>{tank_at(0), tank_at(0)}));
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r16), 0x1234u);
    // The scale of 2 becomes 2 / 4 = 0.5 in each call. Had the second call started from the first
    // result, kSideY would hold 0.6 x 0.125.
    EXPECT_FLOAT_EQ(w.f(view_at(0) + view::kSideX), 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(w.f(view_at(0) + view::kSideY), 0.6f * 0.5f);
}

struct PointCase {
    const char* name;
    float x, y, r;
    uint32_t area;
    uint32_t want;
};

// View 0 at the origin looking along +y with a 45-degree half-angle; draw distance 1000.
TEST(ViewPoint, SpheresPassByAreaDistanceAndTheWedgeWithItsMargin) {
    // The last two cases lie just either side of the limit: 900 + 400 x 2 / 8 = 1000 passes, and
    // 900 + 404 x 2 / 8 = 1001 does not. Both are well inside the wedge, so only the distance
    // decides.
    const PointCase cases[] = {
        {"in front", 0.0f, 100.0f, 0.0f, kArea, 1},
        {"another area", 0.0f, 100.0f, 0.0f, kArea + 1, 0},
        {"on the wedge boundary", 100.0f, 100.0f, 0.0f, kArea, 0},
        {"A + m exactly 0", 0.0f, -10.0f, 10.0f, kArea, 0},
        {"behind but within the radius", 0.0f, -5.0f, 10.0f, kArea, 1},
        {"at the distance limit", 0.0f, 1000.0f, 0.0f, kArea, 1},
        {"past the distance limit", 0.0f, 1001.0f, 0.0f, kArea, 0},
        {"minor dx below 0 at the limit", 400.0f, 900.0f, 0.0f, kArea, 1},
        {"minor dx above 0 at the limit", -400.0f, 900.0f, 0.0f, kArea, 1},
        {"minor dx above 0 past it", -404.0f, 900.0f, 0.0f, kArea, 0},
    };
    for (const PointCase& c : cases) {
        ViewWorld w;
        w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
        w.ctx->f12.fl = c.x;
        w.ctx->f14.fl = c.y;
        // The first two argument slots are left 0 because x and y travel in f12 and f14; the
        // radius goes as its bit pattern.
        EXPECT_EQ(w.call(view_point_visible, {0, 0, kiln::f32_bits(c.r), c.area, view_at(0)}), c.want) << c.name;
    }
}

TEST(ViewPoint, MinorDyTermsUseTheirOwnCoefficients) {
    ViewWorld w;
    // Looking along -y with scale 0.5: (900, -500) is in the wedge; dy = 500 is the minor component:
    // 900 + 500 x 3 / 8 = 1087.5.
    w.plant_view(0, 0.0f, 0.0f, 0.0f, -1.0f, 0.5f, kArea);
    // The limit is 1000 plus the radius, so 87.5 meets the distance exactly and 87 falls short.
    // The scale of 0.5 matters: with 1, the sideways 900 would fail the wedge at depth 500 and the
    // distance would not decide.
    for (auto [r, want] : {std::pair{87.5f, 1u}, std::pair{87.0f, 0u}}) {
        w.ctx->f12.fl = 900.0f;
        w.ctx->f14.fl = -500.0f;
        EXPECT_EQ(w.call(view_point_visible, {0, 0, kiln::f32_bits(r), kArea, view_at(0)}), want) << r;
    }
    // Looking along +y: (900, 500) has dy = -500 as its minor component: 900 + 500 x 1 / 4 = 1025.
    w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, kArea);
    // Here 1000 + 25 just reaches the distance of 1025, and 24 does not.
    for (auto [r, want] : {std::pair{25.0f, 1u}, std::pair{24.0f, 0u}}) {
        w.ctx->f12.fl = 900.0f;
        w.ctx->f14.fl = 500.0f;
        EXPECT_EQ(w.call(view_point_visible, {0, 0, kiln::f32_bits(r), kArea, view_at(0)}), want) << r;
    }
}

// The point is behind the eye and far past the draw distance, so only the flag can let it through,
// and only in the view's own area.
TEST(ViewPoint, AViewThatSeesAllSeesOnlyItsOwnArea) {
    ViewWorld w;
    w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea, true);
    w.ctx->f12.fl = 0.0f;
    w.ctx->f14.fl = -5000.0f;
    EXPECT_EQ(w.call(view_point_visible, {0, 0, 0, kArea, view_at(0)}), 1u);
    // The float registers are set anew before each call, since a call may leave other values in
    // them.
    w.ctx->f12.fl = 0.0f;
    w.ctx->f14.fl = -5000.0f;
    EXPECT_EQ(w.call(view_point_visible, {0, 0, 0, kArea + 1, view_at(0)}), 0u);
    w.ctx->f12.fl = 0.0f;
    w.ctx->f14.fl = -5000.0f;
    EXPECT_EQ(w.call(view_point_in_wedge, {0, 0, kArea, view_at(0)}), 1u);
}

TEST(ViewPoint, TheWedgeAloneHasNoDistanceLimitAndExcludesItsBoundary) {
    ViewWorld w;
    w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
    // Far ahead, on the boundary, on the eye and behind it. The first point is 50 times the draw
    // distance away and still passes.
    const std::pair<float, float> points[] = {{0.0f, 50000.0f}, {100.0f, 100.0f}, {0.0f, 0.0f}, {0.0f, -1.0f}};
    const uint32_t want[] = {1, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        w.ctx->f12.fl = points[i].first;
        w.ctx->f14.fl = points[i].second;
        EXPECT_EQ(w.call(view_point_in_wedge, {0, 0, kArea, view_at(0)}), want[i]) << i;
    }
}

struct QuadCase {
    const char* name;
    float c[8];
    uint32_t want;
};

TEST(ViewQuad, FootprintsPassByCornersBoundariesAndCrossingEdges) {
    // In the boundary case the front corners have depth 100 and sideways -100 and 100. Neither is
    // inside, but their codes 2 and 1 form an edge across the view. In the last case the edge
    // reaches the centre line at a quarter of its length, at depth -10 + 30 x 0.25 = -2.5, so it
    // stays hidden.
    const QuadCase cases[] = {
        {"a corner inside", {-10, 50, -10, 60, 10, 60, 10, 50}, 1},
        {"all behind", {-10, -50, -10, -60, 10, -60, 10, -50}, 0},
        {"all beyond one side", {200, 50, 200, 60, 300, 60, 300, 50}, 0},
        {"a wall across the view", {-500, 100, -500, 110, 500, 110, 500, 100}, 1},
        {"around the eye, corners on the boundaries", {-100, -100, -100, 100, 100, 100, 100, -100}, 1},
        {"an edge from behind crosses in front", {-100, -10, 300, 100, 310, 100, 310, -10}, 1},
        {"an edge from behind crosses behind", {-100, -10, 300, 20, 310, 20, 310, -10}, 0},
    };
    for (const QuadCase& c : cases) {
        ViewWorld w;
        w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
        for (uint32_t k = 0; k < 8; ++k) kiln::writef32(w.rdram, kCorners + 4 * k, c.c[k]);
        EXPECT_EQ(w.call(view_quad_visible, {kCorners, kArea, view_at(0)}), c.want) << c.name;
        // The same footprint in another area must be hidden, whatever its shape.
        EXPECT_EQ(w.call(view_quad_visible, {kCorners, kArea + 1, view_at(0)}), 0u) << c.name;
    }
}

TEST(ViewMasks, MasksHaveABitPerViewThatSees) {
    ViewWorld w;
    // View 0 looks along +y, view 1 along -y, view 2 (not counted) along +y.
    w.plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
    w.plant_view(1, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, kArea);
    // This record would see whatever view 0 sees. A bit 2 in a result would show that the loop ran
    // past the view count.
    w.plant_view(2, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
    for (uint8_t count : {0, 2}) {
        w.views(count);
        w.ctx->f12.fl = 0.0f;
        w.ctx->f14.fl = 100.0f;
        EXPECT_EQ(w.call(views_visible_mask, {0, 0, 0, kArea}), count == 0 ? 0u : 1u);
        w.ctx->f12.fl = -10.0f;
        w.ctx->f14.fl = -200.0f;
        // The rectangle spans y from -200 to -100, in front of view 1 only, which gives bit 1 and
        // the mask 2.
        EXPECT_EQ(w.call(views_visible_mask_rect, {0, 0, kiln::f32_bits(10.0f), kiln::f32_bits(-100.0f), kArea}),
                  count == 0 ? 0u : 2u);
        // A rectangle through the eye is seen by both.
        w.ctx->f12.fl = -10.0f;
        w.ctx->f14.fl = -200.0f;
        // Now it reaches from y = -200 to 200, so each of the two views has corners inside its
        // wedge and the mask is 3.
        EXPECT_EQ(w.call(views_visible_mask_rect, {0, 0, kiln::f32_bits(10.0f), kiln::f32_bits(200.0f), kArea}),
                  count == 0 ? 0u : 3u);
        kiln::testing::plant_floats(w.rdram, kCorners, {-10, 50, -10, 60, 10, 60, 10, 50});
        EXPECT_EQ(w.call(views_visible_mask_b, {kCorners, kArea}), count == 0 ? 0u : 1u);
    }
}

}  // namespace
}  // namespace game
