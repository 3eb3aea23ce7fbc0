/*
 * Draws small hand-made areas through level_draw_views, with the occlusion, light and queue
 * routines replaced by fakes. PieceWorld plants one view at the origin, one area and one model
 * shared by all the pieces; each test then sets what the occlusion fakes answer and reads back the
 * recorded calls and mask bytes. The cases cover the route of each size class, the high eye, the
 * detail limits, the kinds with groups of their own and an empty area.
 */
#include "views/level_pieces.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "views/views.hpp"
#include "views/views_test_world.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

constexpr uint32_t kBlock = 0x80300000;
constexpr uint32_t kPieces = 0x80360000;
constexpr uint32_t kModel = 0x80361000;  // three detail levels, one part each
constexpr uint32_t kLevels = 0x80361100;
constexpr uint32_t kParts = 0x80361200;
constexpr uint32_t kLightList = 0x80362000;
constexpr uint8_t kArea = 1;
constexpr int32_t kDistance = 3000;

// mask is the raw view byte: 0x10 admits the piece to view 0, the only view here.
struct PieceSpec {
    uint8_t size_class, kind, mask;
    int16_t x, y;  // ground position (and the rectangle around it)
};

struct PieceWorld : testing::ViewWorld {
    explicit PieceWorld(const std::vector<PieceSpec>& pieces) {
        views(1);
        plant_view(0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kArea);
        kiln::write32(rdram, kNodeTable, kBlock);
        const uint32_t a = kBlock + level_block::kAreas + level_block::kAreaSize * kArea;
        kiln::write32(rdram, a + area::kPieceCount, static_cast<uint32_t>(pieces.size()));
        kiln::write32(rdram, a + area::kFirstPiece, kPieces);
        kiln::write32(rdram, kDrawDistance, kDistance);
        kiln::write32(rdram, kModel, kLevels);
        kiln::write8(rdram, kModel + 0xC, 3);
        for (uint32_t l = 0; l < 3; ++l) {
            kiln::write32(rdram, kLevels + 8 * l, kParts + 0x20 * l);
            // The nearest level has two subparts and the others one, so the number of queued items
            // also depends on the level chosen.
            kiln::write8(rdram, kLevels + 8 * l + 4, l == 0 ? 2 : 1);
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t p = kParts + 0x20 * l + 12 * k;
                // The material encodes its origin: 0x2000 is level 1, subpart 0, and 0x1001 is
                // level 0, subpart 1.
                kiln::write32(rdram, p, 0x1000 * (l + 1) + k);
                kiln::write32(rdram, p + 4, 0x1100 * (l + 1) + k);
                kiln::write32(rdram, p + 8, 0x1200 * (l + 1) + k);
            }
        }
        // Divisors 65536; 2-level thresholds 100^2; 3 levels: near limit 1000^2, threshold 100^2.
        for (uint32_t base : {0x80072F64u, 0x80072F74u}) kiln::writef32(rdram, base, 65536.0f);
        // The occluder pass, plain kind 0 and plain kind 1 each have their own three words; equal
        // values make the limits the same on every route.
        for (uint32_t base : {0x80072F68u, 0x80072F78u, 0x80072F84u}) {
            kiln::writef32(rdram, base, 10000.0f);
            kiln::writef32(rdram, base + 4, 1000000.0f);
            kiln::writef32(rdram, base + 8, 10000.0f);
        }
        for (uint32_t i = 0; i < pieces.size(); ++i) {
            const PieceSpec& s = pieces[i];
            const uint32_t p = kPieces + piece::kSize * i;
            // The low half adds a fraction of 5/65536. Squared, that is about 6e-9, which a float
            // near 10000 cannot hold, so the limit cases stay exact.
            kiln::write32(rdram, p + 0x18, static_cast<uint32_t>(s.x) << 16 | 5);
            kiln::write32(rdram, p + 0x1C, static_cast<uint32_t>(s.y) << 16);
            // Corners in the order low x, low y, high x, high y, each 10 away from the position.
            for (uint32_t k = 0; k < 4; ++k)
                kiln::write16(rdram, p + piece::kRect + 2 * k,
                              static_cast<uint16_t>((k % 2 == 0 ? s.x : s.y) + (k < 2 ? -10 : 10)));
            kiln::write32(rdram, p + piece::kModel, kModel);
            kiln::write8(rdram, p + piece::kKind, s.kind);
            kiln::write8(rdram, p + piece::kViewMask, s.mask);
            kiln::write8(rdram, p + piece::kSizeClass, s.size_class);
        }
        clear = &fake(0x800AAAE0, "occlusion_columns_clear");
        insert = &fake(0x800AB980, "occluder_rect_insert").records_stack_args(5);
        collect = &fake(0x800ABE6C, "occlusion_collect_ids");
        seen = &fake(0x800AC538, "occlusion_rect_visible").records_stack_args(4).returns(1);
        lights = &fake(0x800AA058, "object_light_dl").returns(kLightList);
        queue = &fake(0x8007B1F0, "model_queue_add").records_stack_args(6);
    }
    // The occluders that the columns report as nearest.
    void nearest(std::vector<uint32_t> ids) {
        // Stands in for the collecting routine: r4 holds the address of the id buffer and r2
        // returns the count. The ids are captured by value because the fake runs after nearest has
        // returned.
        collect->does([ids](uint8_t* r, RegisterContext* c) {
            for (uint32_t i = 0; i < ids.size(); ++i) kiln::write32(r, static_cast<uint32_t>(c->r4) + 4 * i, ids[i]);
            c->r2 = ids.size();
        });
    }
    void draw() { call(level_draw_views); }
    std::vector<uint32_t> inserted() {
        std::vector<uint32_t> out;
        // The second stack argument is the piece's index.
        for (const auto& c : insert->calls()) out.push_back(c.stack_args[1]);
        return out;
    }
    std::vector<uint32_t> tested() {
        std::vector<uint32_t> out;
        // The visibility call carries no index, so a piece is recognised by its x: the rectangle's
        // low edge plus 10.
        for (const auto& c : seen->calls()) out.push_back(static_cast<int16_t>(c.args[0]) + 10);
        return out;
    }
    struct Item {
        uint32_t material, group, piece;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items() {
        std::vector<Item> out;
        for (const auto& c : queue->calls())
            out.push_back({c.args[0], c.stack_args[4], (c.stack_args[2] - kPieces) / piece::kSize});
        return out;
    }
    uint8_t mask(uint32_t i) { return kiln::read8(rdram, kPieces + piece::kSize * i + piece::kViewMask); }
    kiln::testing::FakeFunction *clear, *insert, *collect, *seen, *lights, *queue;
};

TEST(LevelPieces, OccludersGoThroughTheColumnsAndTheRestThroughTheVisibilityTest) {
    PieceWorld w({
        {0x81, 0, 0x10, 0, 50},  // occluder, drawn when nearest
        {0x01, 1, 0x10, 0, 60},  // plain kind 1
        {0x01, 0, 0x20, 0, 70},  // another view's piece
        {0x82, 2, 0x11, 0, 80},  // an occluder of the seen kind
        {0x83, 1, 0x10, 0, 90},  // an occluder that is nowhere nearest
    });
    // Piece 4 is left out although it will be inserted, so it must not be drawn.
    w.nearest({0, 3});
    w.draw();
    EXPECT_EQ(w.clear->call_count(), 1u);
    EXPECT_EQ(w.inserted(), (std::vector<uint32_t>{0, 3, 4}));
    const auto call = w.insert->calls()[0];
    // Class without the occluder bit, piece index, view, draw distance and its square.
    EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{1, 0, 0, kDistance, kDistance * kDistance}));
    EXPECT_EQ(w.tested(), (std::vector<uint32_t>{0})) << "only piece 1 (at x 0) is tested";
    // Piece 1 stands at y 60, so its low edge is 50.
    EXPECT_EQ(w.seen->calls()[0].args[1], 50u) << "its rectangle";
    using I = PieceWorld::Item;
    // Piece 0 comes first because collected occluders are drawn before the last walk. Both pieces
    // are within 100 units and queue the two subparts of level 0; kind 1 goes to group 4.
    EXPECT_EQ(w.items(), (std::vector<I>{{0x1000, 0, 0}, {0x1001, 0, 0}, {0x1000, 4, 1}, {0x1001, 4, 1}}));
    EXPECT_EQ(w.mask(3), 0x11u) << "seen: its bit is set again";
    // Without bit 0x10 the piece is passed over by both walks and its mask stays untouched.
    EXPECT_EQ(w.mask(2), 0x20u);
    // The light of the piece's translation halfwords.
    EXPECT_EQ(w.lights->calls()[0].args[0], kArea);
}

TEST(LevelPieces, AHighEyeDrawsSizeClass0x81PlainlyAndSkips0x80) {
    for (bool high : {false, true}) {
        // One piece of each class around the limit: 0x80 and 0x81 change their route with a high
        // eye, 0x82 does not.
        PieceWorld w({{0x80, 0, 0x10, 0, 50}, {0x81, 0, 0x10, 0, 60}, {0x82, 0, 0x10, 0, 70}});
        kiln::write8(w.rdram, view_at(0) + view::kEyeHigh, high ? 1 : 0);
        w.nearest({});
        w.draw();
        const std::vector<uint32_t> want = high ? std::vector<uint32_t>{2} : std::vector<uint32_t>{0, 1, 2};
        EXPECT_EQ(w.inserted(), want) << high;
        // With a low eye all three are occluders and nothing is left for the visibility test.
        EXPECT_EQ(w.seen->call_count(), high ? 1u : 0u) << high;
        if (high) {
            EXPECT_EQ(w.seen->calls()[0].stack_args[0], 1u) << "the level count of class 0x81";
        }
    }
}

TEST(LevelPieces, TheDetailLevelFollowsTheDistance) {
    struct Case {
        int16_t y;
        uint32_t material;
    };
    // 3 levels: up to 100 level 0, up to 1000 level 1, beyond level 2.
    for (const Case& c : {Case{100, 0x1000}, Case{101, 0x2000}, Case{1000, 0x2000}, Case{1001, 0x3000}}) {
        PieceWorld w({{0x01, 0, 0x10, 0, c.y}});
        w.nearest({});
        w.draw();
        ASSERT_FALSE(w.items().empty()) << c.y;
        EXPECT_EQ(w.items()[0].material, c.material) << c.y;
    }
}

TEST(LevelPieces, Kinds3And4QueueTheirTwoSubpartsInTheirGroups) {
    // At 5000 units an ordinary piece would use level 2, yet kinds 3 and 4 still queue materials
    // of level 0. Kind 7 is reported visible but queues nothing.
    PieceWorld w({{0x01, 3, 0x10, 0, 5000}, {0x01, 4, 0x10, 0, 5000}, {0x01, 2, 0x10, 0, 50}, {0x01, 7, 0x10, 0, 50}});
    w.nearest({});
    // One answer per piece in index order; the 0 hides the kind 2 piece.
    w.seen->returns_sequence({1, 1, 0, 1});
    w.draw();
    using I = PieceWorld::Item;
    EXPECT_EQ(w.items(), (std::vector<I>{{0x1000, 0, 0}, {0x1001, 2, 0}, {0x1000, 4, 1}, {0x1001, 5, 1}}));
    EXPECT_EQ(w.mask(2), 0x00u) << "a seen-kind piece that is hidden keeps its bit clear";
}

TEST(LevelPieces, AnAreaWithoutPiecesStillRunsTheColumns) {
    PieceWorld w({});
    w.nearest({});
    w.draw();
    EXPECT_EQ(w.clear->call_count(), 1u);
    // The ids are collected even when no occluder was inserted, since only a missing level block
    // or an area out of range ends the function early.
    EXPECT_EQ(w.collect->call_count(), 1u);
    EXPECT_TRUE(w.items().empty());
}

}  // namespace
}  // namespace game
