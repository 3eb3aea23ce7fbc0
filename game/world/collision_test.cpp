/*
 * Checks the turned-box geometry and the grid collision queries by running the game routines on
 * small worlds built in emulated memory. QueryWorld supplies one square world, a call wrapper and
 * readers for the contact records; a test places records or plants floats, makes a call and reads
 * the results back from the same memory. The query tests also check what a query must undo, such
 * as visited marks and growth. The last test compares the grid's answers with a plain walk over
 * the records.
 */
#include "world/collision.hpp"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "testing/world_builders.hpp"
#include "world/footprint.hpp"

namespace game {
namespace {

using testing::Box;
using testing::CellWorld;

constexpr uint32_t kContacts = 0x80310000;  // room for 32 contact records and a guard after them
constexpr uint32_t kScratch = 0x80311000;

struct QueryWorld : CellWorld {
    QueryWorld() : CellWorld({{0, 0, 16000, 16000}}) {}
    uint32_t query(uint32_t e, uint32_t mask = testing::kAllKinds, int32_t grow = 0, uint32_t first_only = 0) {
        // The flag lives in emulated memory and is not one of the arguments, so it is set before
        // each query.
        kiln::write16(rdram, kCellHeightTestFlag, 0);
        return call(cell_collide_query, {e, mask, kContacts, static_cast<uint32_t>(grow), first_only});
    }
    // Valid only for i below the count the query returned. The wrapper does not clear the array,
    // so later slots can still hold records of an earlier query.
    uint16_t hit(uint32_t i) { return kiln::read16(rdram, kContacts + kContactSize * i + contact::kEntity); }
    // A fatal failure in here returns only from this helper; the calling test goes on.
    void expect_clean() {
        EXPECT_EQ(kiln::read16(rdram, kCellVisitedCount), 0u);
        for (uint32_t e = 0; e < kCellEntityCount; ++e) {
            if (entity(e).cell() == kNoEntity) continue;
            ASSERT_EQ(entity(e).cell() & kVisitedMark, 0u) << "mark left on " << e;
        }
    }
    void floats(uint32_t a, std::initializer_list<float> v) { kiln::testing::plant_floats(rdram, a, v); }
    float f(uint32_t a) { return kiln::readf32(rdram, a); }
};

TEST(Footprint, AQuarterTurnIsExactWithoutTheTable) {
    QueryWorld w;
    w.floats(kScratch, {1.0f, 0.0f});
    w.call(vec2_rotate_exact, {kScratch, 0x4000, kScratch + 8});
    // Compared as bits, because -0.0 == 0.0 holds for floats and a float comparison could not tell
    // them apart.
    EXPECT_EQ(w.u32(kScratch + 8), 0x80000000u) << "-0";
    EXPECT_EQ(w.f(kScratch + 12), 1.0f);
}

TEST(Footprint, PointsOnTheEdgeAreInsideAtEveryQuarterHeading) {
    QueryWorld w;
    for (uint16_t heading : {0, 0x4000, 0x8000, 0xC000}) {
        const uint32_t e = w.place({1000, 1000, 0, -50, 100, -20, 20, 0, 10, heading}, 0x10);
        // Local (100, 0): world offset (c 100, -s 100).
        const int32_t dx = heading == 0 ? 100 : heading == 0x8000 ? -100 : 0;
        // The sine is 1 at 0x4000 and -1 at 0xC000, hence -100 and 100. Adding dx / 100 and dy /
        // 100 below moves the point one unit outward, from 100 to 101, where it must no longer be
        // inside.
        const int32_t dy = heading == 0x4000 ? -100 : heading == 0xC000 ? 100 : 0;
        EXPECT_EQ(
            w.call(entity_box_contains_point, {static_cast<uint32_t>(1000 + dx), static_cast<uint32_t>(1000 + dy), e}),
            1u)
            << heading;
        EXPECT_EQ(w.call(entity_box_contains_point,
                         {static_cast<uint32_t>(1000 + dx + dx / 100), static_cast<uint32_t>(1000 + dy + dy / 100), e}),
                  0u)
            << heading;
    }
}

TEST(Footprint, BoxesSharingAnEdgeTouchAndPushAcrossThatFace) {
    QueryWorld w;
    const uint32_t a = w.place({1000, 1000, 0, -100, 100, -50, 50, 0, 10});
    const uint32_t b = w.place({1200, 1000, 0, -100, 100, -50, 50, 0, 10});
    // A spans x 900 to 1100 and B 1100 to 1300, so the line x = 1100 is all they share.
    EXPECT_EQ(w.call(entity_box_separated, {entity_at(a), entity_at(b)}), 0u);
    EXPECT_EQ(w.call(entity_box_contact, {a, b, kScratch, kScratch + 8}), 1u);
    EXPECT_EQ(w.f(kScratch), -1.0f) << "A lies on B's low-x side";
    EXPECT_EQ(w.f(kScratch + 4), 0.0f);
    EXPECT_EQ(kiln::read16(w.rdram, kScratch + 8), 4u);
}

TEST(Footprint, AThinBoxPushesOnlyAcrossItsThinSide) {
    QueryWorld w;
    // One unit wide and 1000 long: the width is below the 2 that a push along y needs.
    const uint32_t e = w.place({1000, 1000, 0, 0, 1, -500, 500, 0, 10}, 0x10);
    w.call(entity_box_push_dir, {900, 1200, e, kScratch});
    EXPECT_EQ(w.f(kScratch), -1.0f);
    EXPECT_EQ(w.f(kScratch + 4), 0.0f) << "no y push although the point is beyond ymin.. no: inside the y range";
    w.call(entity_box_push_dir, {900, 1600, e, kScratch});
    EXPECT_EQ(w.f(kScratch + 4), 0.0f) << "beyond ymax, yet the box is too thin to push along y";
}

TEST(Footprint, SegmentsThatStartInsideOrStandStillGiveCode7AtTheirStart) {
    QueryWorld w;
    const uint32_t e = w.place({1000, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x10);
    // The ends are the start itself, a point beyond high x and one beyond low x. The start (1010,
    // 990) lies within 900 to 1100 on both axes, so the end must make no difference.
    for (float qx : {1010.0f, 2000.0f, 0.0f}) {
        w.floats(kScratch, {1010.0f, 990.0f, 20.0f});
        w.floats(kScratch + 12, {qx, 990.0f, 20.0f});
        EXPECT_EQ(w.call(segment_box_entry, {kScratch, kScratch + 12, e, kScratch + 24, kScratch + 36}), 7u) << qx;
        EXPECT_EQ(w.f(kScratch + 24), 1010.0f);
        EXPECT_EQ(w.f(kScratch + 28), 990.0f);
    }
}

TEST(Footprint, ASegmentAboveTheBoxMissesThoughItsGroundPathEnters) {
    QueryWorld w;
    const uint32_t e = w.place({1000, 1000, 0, -100, 100, -100, 100, 0, 50}, 0x10);
    w.floats(kScratch, {800.0f, 1000.0f, 80.0f});
    w.floats(kScratch + 12, {1200.0f, 1000.0f, 60.0f});
    // The flat test does not look at the heights 80 and 60. Both are above the top at 50, so the
    // 3D test below rejects the same segment.
    EXPECT_EQ(w.call(segment_box_entry, {kScratch, kScratch + 12, e, kScratch + 24, kScratch + 40}), 4u);
    EXPECT_EQ(w.f(kScratch + 24), 900.0f) << "enters the low-x face";
    EXPECT_EQ(w.call(segment_box_entry_3d, {kScratch, kScratch + 12, e, kScratch + 24, kScratch + 40}), 0u);
    // The line is now at height 65 where it crosses x = 900 and comes down to the top, 50, at x =
    // 1000, which is within the box.
    w.floats(kScratch + 12, {1200.0f, 1000.0f, 20.0f});
    EXPECT_EQ(w.call(segment_box_entry_3d, {kScratch, kScratch + 12, e, kScratch + 24, kScratch + 40}), 5u)
        << "comes down through the top";
    EXPECT_EQ(w.f(kScratch + 48), testing::kTopDirZ);
}

TEST(CollisionQuery, CirclesThatOnlyTouchGoOnToTheBoxTests) {
    QueryWorld w;
    // Each radius is 100, so two circles reach 200. The record at x 1200 is exactly that far away
    // and passes; the one at y 1201 is 201 away and drops out at the circle test.
    const uint32_t e = w.place({1000, 1000, 0, -100, 100, 0, 0, 0, 10});
    const uint32_t touching = w.place({1200, 1000, 0, -100, 100, 0, 0, 0, 10});
    w.place({1000, 1201, 0, -100, 100, 0, 0, 0, 10});
    ASSERT_EQ(w.entity(e).radius(), 100);
    EXPECT_EQ(w.query(e), 1u);
    EXPECT_EQ(w.hit(0), touching);
    EXPECT_EQ(w.f(kContacts + contact::kX), 1200.0f);
    EXPECT_EQ(w.f(kContacts + contact::kDirection), -1.0f) << "pushes the query away from the record hit";
    EXPECT_EQ(kiln::read16(w.rdram, kContacts + contact::kSide), 4u);
    w.expect_clean();
}

TEST(CollisionQuery, FirstOnlyStopsAtTheLargeListsContact) {
    QueryWorld w;
    const uint32_t e = w.place({1000, 1000, 0, -10, 10, -10, 10, 0, 10});
    w.place({1005, 1000, 0, -10, 10, -10, 10, 0, 10});
    // A half width of 1100 puts the radius above 1024, so this record is in the large list, which
    // is searched before the squares. It spans x 400 to 2600 and overlaps the query, as the small
    // record does.
    const uint32_t large = w.place({1500, 1000, 0, -1100, 1100, -100, 100, 0, 10});
    EXPECT_EQ(w.query(e, testing::kAllKinds, 0, 1), 1u);
    EXPECT_EQ(w.hit(0), large);
    EXPECT_EQ(w.query(e), 2u);
    w.expect_clean();
}

TEST(CollisionQuery, GrowthReachesBoxesFortyApartOnlyWhenTheirCirclesTouch) {
    struct Row {
        const char* name;
        int16_t half_y;
        int32_t grow;
        uint32_t found;
    };
    // The facing sides are 40 apart. Growth widens the query's box but not its circle: in the
    // first row 100 + 100 is less than 240, so a growth of 50 cannot help.
    const Row rows[] = {
        {"circles apart (radius 100, 240 apart)", 0, 50, 0},
        {"circles touch, no growth", 100, 0, 0},
        {"circles touch, growth 50", 100, 50, 1},
    };
    for (const Row& row : rows) {
        QueryWorld w;
        const auto hy = row.half_y;
        const uint32_t e = w.place({1000, 1000, 0, -100, 100, static_cast<int16_t>(-hy), hy, 0, 10});
        w.place({1240, 1000, 0, -100, 100, static_cast<int16_t>(-hy), hy, 0, 10});
        EXPECT_EQ(w.query(e, testing::kAllKinds, row.grow), row.found) << row.name;
        // The stored extents may differ only while the query runs.
        EXPECT_EQ(w.entity(e).s16(entity::kXMax), 100) << "growth undone";
    }
}

TEST(CollisionQuery, ARecordMarkedInOneLayerIsNotTestedInTheNextAndLayer3MarksNothing) {
    QueryWorld w;
    const uint32_t e = w.place({1000, 1000, 0, -10, 10, -10, 10, 0, 10});
    const uint32_t r = w.place({1005, 1000, 0, -10, 10, -10, 10, 0, 10});
    auto collect = [&](uint32_t layer) {
        return w.call(cell_list_collect, {e, r, layer, testing::kAllKinds, kContacts, 0, 0});
    };
    // Layer 0 leaves 0x1000 in the cell field. Such marks keep a record that shares squares with
    // the query in several layers from being reported more than once.
    EXPECT_EQ(collect(0), 1u);
    EXPECT_EQ(w.entity(r).cell(), 0x1000u);
    EXPECT_EQ(collect(1), 0u) << "the mark fails the cell comparison";
    cells::clear_marks(w.rdram);
    // Layer 3 is the last of the four, so no later pass would need its mark.
    EXPECT_EQ(collect(3), 1u);
    EXPECT_EQ(w.entity(r).cell(), 0u) << "layer 3 leaves no mark";
    EXPECT_EQ(kiln::read16(w.rdram, kCellVisitedCount), 0u);
}

TEST(CollisionQuery, AFullVisitedListEndsTheQueryWithoutWritingPastIt) {
    QueryWorld w;
    const uint32_t e = w.place({100, 100, 0, -5, 5, -5, 5, 0, 10});
    const uint32_t touching = w.place({104, 100, 0, -5, 5, -5, 5, 0, 10});
    // These stand 800 away, far outside the circles, but in the same square. They use up visited
    // room without touching anything, and they are reached before the two records placed earlier.
    for (int i = 0; i < 250; ++i) w.place({900, 100, 0, -5, 5, -5, 5, 0, 10});
    const uint16_t head = w.free_head();
    EXPECT_EQ(w.query(e), 0u) << "200 records marked before the touching one is reached";
    EXPECT_EQ(w.query(touching), 0u) << "the same from the other side";
    EXPECT_EQ(w.free_head(), head) << "the word after the list";
    w.expect_clean();
    w.call(cell_entity_free, {touching});
    w.place({104, 100, 0, -5, 5, -5, 5, 0, 10});
}

TEST(CollisionQuery, AFullContactArrayTakesNothingMoreFromTheSquares) {
    QueryWorld w;
    const uint32_t e = w.place({1000, 1000, 0, -10, 10, -10, 10, 0, 10});
    // Forty overlapping large records are more than the contact array holds, so it is full before
    // the squares get their turn and the five small records below cannot add to it.
    for (int i = 0; i < 40; ++i) w.place({1000, 1000, 0, -1100, 1100, -10, 10, 0, 10});  // large ones
    for (int i = 0; i < 5; ++i) w.place({1002, 1000, 0, -10, 10, -10, 10, 0, 10});
    // A guard word directly after the last slot.
    kiln::write32(w.rdram, kContacts + kContactSize * kContactRoom, 0x5A5A5A5A);
    EXPECT_EQ(w.query(e), kContactRoom);
    EXPECT_EQ(w.u32(kContacts + kContactSize * kContactRoom), 0x5A5A5A5Au) << "nothing past the 32 records";
    w.expect_clean();
}

TEST(CollisionQuery, PointQueryFindsEveryBoxHoldingThePointOnce) {
    QueryWorld w;
    const uint32_t a = w.place({1000, 1000, 0, -100, 100, -100, 100, 0, 10});
    const uint32_t large = w.place({1500, 1000, 0, -1100, 1100, -100, 100, 0, 10});
    w.place({1300, 1000, 0, -10, 10, -10, 10, 0, 10});
    // x = 1050 lies in a (900 to 1100) and in the large box (400 to 2600), but not in the third
    // one (1290 to 1310). The large list is again reported first.
    w.floats(kScratch, {1050.0f, 1000.0f});
    EXPECT_EQ(w.call(cell_point_query, {kScratch, testing::kAllKinds, 0, kContacts, 0}), 2u);
    EXPECT_EQ(w.hit(0), large);
    EXPECT_EQ(w.hit(1), a);
    w.expect_clean();
}

TEST(CollisionQuery, TheSweepStepsByTheTruncatedStepAndReportsTheNearestEntry) {
    QueryWorld w;
    const uint32_t near = w.place({3000, 100, 0, -50, 50, -50, 50, 0, 10});
    w.place({4000, 100, 0, -50, 50, -50, 50, 0, 10});
    w.floats(kScratch, {100.0f, 100.0f, 0.0f});
    w.floats(kScratch + 12, {5000.0f, 100.0f, 0.0f});
    kiln::write16(w.rdram, kCellHeightTestFlag, 0);
    const uint32_t rec = kScratch + 0x40;
    EXPECT_EQ(w.call(cell_segment_query, {kScratch, kScratch + 12, testing::kAllKinds, 0, 0, 0, rec}), 1u);
    EXPECT_EQ(kiln::read16(w.rdram, rec + contact::kEntity), near);
    // The low-x face of the nearer box, 3000 - 50. The farther box would give 3950.
    EXPECT_EQ(w.f(rec + contact::kX), 2950.0f);
    EXPECT_EQ(kiln::read16(w.rdram, rec + contact::kSide), 4u);
    w.expect_clean();
    w.floats(kScratch, {-600.0f, 100.0f, 0.0f});  // 10 steps of 560: the first sample at -320
    // The first sample lies half a step in: -600 + 280 = -320. The path still crosses both boxes
    // further on, yet the result is 0.
    EXPECT_EQ(w.call(cell_segment_query, {kScratch, kScratch + 12, testing::kAllKinds, 0, 0, 0, rec}), 0u)
        << "a first sample outside the grid finds nothing";
}

// Every record a query should meet: the large list and the records sharing one of the query's squares,
// then the same circle, height and box tests; checked against the grid's answer for many queries.
TEST(CollisionQuery, RandomWorldsAgreeWithABruteForceWalk) {
    QueryWorld w;
    // The fixed seed lets a failing query number be reproduced with the same standard library.
    std::mt19937 rng(1234);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint32_t> live;
    for (int i = 0; i < 500; ++i) {
        const bool large = uni(0, 19) == 0;
        // A half width above 1024 forces the radius into the large range, while the biggest small
        // box, 600 by 300, has its corner only about 671 from the centre.
        const auto hx = static_cast<int16_t>(large ? uni(1030, 1500) : uni(5, 600));
        const auto hy = static_cast<int16_t>(uni(5, 300));
        const auto h = static_cast<uint16_t>(uni(0, 3) == 0 ? uni(0, 0xFFFF) : 0);
        live.push_back(w.place({static_cast<int16_t>(uni(0, 15999)), static_cast<int16_t>(uni(0, 15999)), 0,
                                static_cast<int16_t>(-hx), hx, static_cast<int16_t>(-hy), hy, 0, 10, h},
                               1u << uni(3, 4)));
    }
    auto square = [&](uint32_t r, uint32_t l) {
        // The square's index in one layer. The four layers are the same grid of 1024-unit squares
        // shifted by different corner offsets, so two records split by a border in one layer can
        // share a square in another.
        const EntityView v = w.entity(r);
        return std::pair{(v.x() + testing::kCornerX[l]) >> 10, (v.y() + testing::kCornerY[l]) >> 10};
    };
    for (int q = 0; q < 10000; ++q) {
        const uint32_t e = live[static_cast<size_t>(uni(0, 499))];
        const uint32_t mask = uni(0, 2) == 0 ? 0x8u : testing::kAllKinds;
        std::set<uint32_t> expected;
        for (uint32_t r : live) {
            if (r == e || (w.entity(r).u32(entity::kKind) & mask) == 0) continue;
            // Only the size of r counts here. A large e still meets small records just through
            // shared squares, so the relation is not symmetric.
            bool near = w.entity(r).radius() > 1024;
            for (uint32_t l = 0; l < 4; ++l) near = near || square(r, l) == square(e, l);
            if (!near) continue;
            const int32_t dx = w.entity(e).x() - w.entity(r).x(), dy = w.entity(e).y() - w.entity(r).y();
            const int32_t reach = w.entity(e).radius() + w.entity(r).radius();
            // Squares are compared, so no root is needed, and equality passes. Two offsets of at
            // most 15999 give 511936002, which fits in int32_t.
            if (reach * reach < dx * dx + dy * dy) continue;
            if (w.call(entity_box_contact, {e, r, kScratch, kScratch + 8}) == 1) expected.insert(r);
        }
        const uint32_t n = w.query(e, mask);
        std::set<uint32_t> got;
        for (uint32_t i = 0; i < n; ++i) got.insert(w.hit(i));
        ASSERT_EQ(got.size(), n) << "no record twice";
        // From 32 expected records on, the array can fill before the walk ends, and which records
        // it keeps depends on their order. Then only the count and membership are checked;
        // std::includes needs sorted ranges, which std::set provides.
        if (expected.size() < kContactRoom) {
            ASSERT_EQ(got, expected) << "query " << q << " of record " << e;
        } else {
            ASSERT_EQ(n, kContactRoom);
            ASSERT_TRUE(std::includes(expected.begin(), expected.end(), got.begin(), got.end()));
        }
        ASSERT_EQ(kiln::read16(w.rdram, kCellVisitedCount), 0u);
        // The whole field is compared, not just the mark bits: in this world an unmarked record
        // reads 0.
        for (uint32_t r : live) ASSERT_EQ(w.entity(r).cell(), 0u) << "mark left after query " << q;
    }
}

}  // namespace
}  // namespace game
