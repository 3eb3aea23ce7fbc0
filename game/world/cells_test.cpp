/*
 * Runs the routines that build cells and place, move, probe and free records in them, then reads
 * the resulting memory back. Each test builds its own world, so no record or list carries over
 * from another. Expected values are worked out from the cell rectangle: squares are 1024 units
 * wide, and a small record is linked into one square in each of four layers. Refusals are covered
 * too: boxes off the grid, a full table, a heap too small, more areas than cells.
 */
#include "world/cells.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "testing/world_builders.hpp"

namespace game {
namespace {

using testing::Box;
using testing::CellWorld;
using List = std::vector<uint16_t>;

bool holds(const List& l, uint16_t e) { return std::find(l.begin(), l.end(), e) != l.end(); }

TEST(Cells, AFiveThousandByThreeThousandCellHasSevenColumnsFiveRowsAnd141Heads) {
    CellWorld w({{1000, -500, 6000, 2500}});
    const CellView c = w.cell(0);
    EXPECT_EQ(c.x0(), 1000);
    EXPECT_EQ(c.y0(), -500);
    EXPECT_EQ(c.u16(cell::kWidth), 5000u);
    EXPECT_EQ(c.u16(cell::kDepth), 3000u);
    EXPECT_EQ(c.cols(), 7u) << "(5000 >> 10) + 3";
    EXPECT_EQ(c.rows(), 5u) << "(3000 >> 10) + 3";
    EXPECT_EQ(c.heads(), 141u) << "(4 x 7 x 5) | 1";
    EXPECT_EQ(c.grid(), 0x80400000u);
    EXPECT_EQ(w.u32(kBumpHeapNext), 0x80400000u + 288) << "282 bytes rounded up to 8";
    // 0xFFFF is the mark of an empty list. A head left at 0 would name record 0 as the first one
    // in its square.
    for (uint32_t h = 0; h < 141; ++h) ASSERT_EQ(kiln::read16(w.rdram, c.grid() + 2 * h), 0xFFFFu) << h;
    EXPECT_EQ(kiln::read16(w.rdram, c.grid() + 2 * 141), 0u) << "nothing past the grid";
    EXPECT_FLOAT_EQ(c.f32(cell::kMapScale), testing::kMapScaleK / 5000.0f) << "the smaller of K/width, K/depth";
}

TEST(Cells, CellZeroTakesTheMapRecordOfItsLevelAndGameFamily) {
    struct Row {
        int32_t level, game_type;
        uint32_t before, after;
    };
    // A value of 0xAAAA beforehand tells the outcomes apart: level 17 with type 8 and level 27
    // with type 0 leave the field as it was, while level 25 with type 0 writes 0 over it.
    const Row rows[] = {
        {2, 7, 0, 0x80117CB8}, {2, 0, 0, 0x80117CD4},   {17, 8, 0xAAAA, 0xAAAA}, {17, 1, 0, 0x80117A18},
        {25, 0, 0xAAAA, 0},    {27, 0, 0xAAAA, 0xAAAA}, {26, 14, 0, 0x80117C48}, {26, 15, 0, 0x80117CF0},
    };
    for (const Row& row : rows) {
        testing::WorldBase w;
        kiln::write32(w.rdram, kLevelIndex, static_cast<uint32_t>(row.level));
        kiln::write32(w.rdram, kGameType, static_cast<uint32_t>(row.game_type));
        kiln::write32(w.rdram, cell_at(0) + cell::kMapRecord, row.before);
        w.call(cell_record_init, {0, 0, 0, 4000, 4000, 0});
        EXPECT_EQ(w.u32(cell_at(0) + cell::kMapRecord), row.after) << row.level << " " << row.game_type;
    }
}

TEST(Cells, TheFreeListHandsOutInOrderAndTheLastFreedFirst) {
    CellWorld w;
    const Box b{0, 0, 0, -10, 10, -10, 10, 0, 10};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(w.place(b), i);
    // After seven placements record 7 is next. Freeing 5 puts it in front of 7, so the two
    // placements at the end get 5 and then 7.
    w.call(cell_entity_free, {5});
    EXPECT_EQ(w.entity(5).cell(), 0xFFFFu);
    EXPECT_EQ(w.entity(5).u32(entity::kOwner), 0u);
    EXPECT_FALSE(holds(w.square_list(0, 0, 0, 0), 5)) << "freed records leave their lists";
    EXPECT_EQ(w.place(b), 5u);
    EXPECT_EQ(w.place(b), 7u);
}

// The free list runs through link 0. A record put on it twice would link to itself and be handed
// out for two boxes at once. 0xFFFF is what a refused placement returns, so freeing it must do
// nothing.
TEST(Cells, FreeingNoRecordOrAFreeRecordTwiceLeavesTheFreeListAlone) {
    CellWorld w;
    const Box b{0, 0, 0, -10, 10, -10, 10, 0, 10};
    w.place(b);
    w.place(b);
    w.call(cell_entity_free, {1});
    w.call(cell_entity_free, {1});
    w.call(cell_entity_free, {0xFFFF});
    EXPECT_EQ(w.free_head(), 1u);
    EXPECT_EQ(w.entity(1).link(0), 2u) << "record 1 is on the list once, before the never-used ones";
    EXPECT_EQ(w.place(b), 1u);
    EXPECT_EQ(w.place(b), 2u) << "not record 1 a second time";
}

// The radius is the larger reach plus three eighths of the smaller: 600 + 37 = 637, a little over
// the true corner distance of about 608. That size still goes into the square lists; 1137 goes
// into the large list instead.
TEST(Cells, SmallRecordsStandInFourLayerListsAndLargeOnesInTheLargeListOnly) {
    CellWorld w;
    const uint32_t small = w.place({100, 100, 0, -600, 600, -100, 100, 0, 10});
    const uint32_t large = w.place({100, 100, 0, -1100, 1100, -100, 100, 0, 10});
    EXPECT_EQ(w.entity(small).u16(entity::kRadius), 637u) << "600 + (3 x 100 >> 3)";
    EXPECT_EQ(w.entity(large).u16(entity::kRadius), 1137u);
    for (uint32_t l = 0; l < 4; ++l) {
        EXPECT_EQ(w.square_list(0, 100, 100, l), List{static_cast<uint16_t>(small)}) << l;
    }
    EXPECT_EQ(w.large_list(0), List{static_cast<uint16_t>(large)});
}

TEST(Cells, SnappingTurnsBoxesToTheQuarterJustAboveTheirHeading) {
    struct Row {
        const char* name;
        uint32_t kind;
        uint16_t heading;
        std::array<int16_t, 4> extents;
        uint16_t stored_heading;
    };
    // Each box starts as x -10..40, y -20..30. A quarter turn makes the old y range the new x
    // range, and the old x range, negated, the new y range: x -20..30, y -40..10. With the turn in
    // the extents, the stored heading becomes 0, or it would count twice.
    const Row rows[] = {
        {"just below a quarter turn", 1, 0x3F80, {-20, 30, -40, 10}, 0},
        {"just above it stays", 1, 0x4080, {-10, 40, -20, 30}, 0x4080},
        {"an exact half turn", 1, 0x8000, {-40, 10, -30, 20}, 0},
        {"three quarters", 1, 0xC000, {-30, 20, -10, 40}, 0},
        {"kind 0x800 stands unturned", 0x800, 0x1234, {-10, 40, -20, 30}, 0},
        {"a kind outside the mask keeps its heading", 0x10, 0x4000, {-10, 40, -20, 30}, 0x4000},
    };
    for (const Row& row : rows) {
        CellWorld w;
        const uint32_t e = w.place({0, 0, 0, -10, 40, -20, 30, 0, 10, row.heading}, row.kind);
        const EntityView r = w.entity(e);
        EXPECT_EQ((std::array<int16_t, 4>{r.s16(entity::kXMin), r.s16(entity::kXMax), r.s16(entity::kYMin),
                                          r.s16(entity::kYMax)}),
                  row.extents)
            << row.name;
        EXPECT_EQ(r.heading(), row.stored_heading) << row.name;
    }
}

TEST(Cells, MovingRelinksOnlyTheLayersWhoseSquareChanged) {
    CellWorld w;
    const auto e = static_cast<uint16_t>(w.place({100, 100, 0, -10, 10, -10, 10, 0, 10}));
    const auto other = static_cast<uint16_t>(w.place({120, 120, 0, -10, 10, -10, 10, 0, 10}));
    w.call(cell_entity_move_to, {e, 150, 150});
    for (uint32_t l = 0; l < 4; ++l) {
        // New records go in at the front, so the later one leads. Taking e out and linking it
        // again would give {e, other}; the order kept shows that the move left these lists alone.
        EXPECT_EQ(w.square_list(0, 100, 100, l), (List{other, e})) << "same square, order kept, layer " << l;
    }
    // Local x 8250 (the cell starts at -8000) crosses the border at 8192 of layers 0 and 2; layers 1 and 3,
    // half a square over, keep their squares (7680 .. 8703).
    w.call(cell_entity_move_to, {e, 250, 150});
    for (uint32_t l : {0u, 2u}) {
        EXPECT_EQ(w.square_list(0, 250, 150, l), (List{e})) << l;
        EXPECT_EQ(w.square_list(0, 100, 100, l), (List{other})) << l;
    }
    for (uint32_t l : {1u, 3u}) EXPECT_EQ(w.square_list(0, 250, 150, l), (List{other, e})) << "untouched " << l;
    EXPECT_EQ(w.entity(e).x(), 250);
}

// The box covers world x -250..50. Its centre moves from -100 to 0 and its extents shift by -100
// to match, so it covers the same ground from a centre that has a square. At centre -200 the right
// edge is -50, short of the grid.
TEST(Cells, ABoxReachingIntoTheGridFromOutsideIsClampedToItsBorder) {
    CellWorld w({{0, 0, 4000, 4000}});
    const uint32_t e = w.place({-100, 500, 0, -150, 150, -10, 10, 0, 10});
    ASSERT_NE(e, 0xFFFFu);
    const EntityView r = w.entity(e);
    EXPECT_EQ(r.x(), 0) << "local x 0";
    EXPECT_EQ(r.s16(entity::kXMin), -250);
    EXPECT_EQ(r.s16(entity::kXMax), 50) << "still reaching 50 units in";
    EXPECT_TRUE(holds(w.square_list(0, 0, 500, 0), static_cast<uint16_t>(e)));
    EXPECT_EQ(w.place({-200, 500, 0, -150, 150, -10, 10, 0, 10}), 0xFFFFu) << "a box wholly outside";
    EXPECT_EQ(w.free_head(), e + 1) << "the refused record went back";
}

TEST(Cells, ASquareOffTheGridNamesNoListEvenWhereItsFlatIndexFallsInside) {
    CellWorld w({{0, 0, 4000, 4000}});
    // 4000 units give (4000 >> 10) + 3 = 6 columns and rows. Counted row by row, column -1 of row
    // 1 is index 5, the last column of row 0, so a check on the flat index alone would accept it;
    // column and row must each be tested.
    const CellView c = w.cell(0);
    const auto cols = static_cast<int32_t>(c.cols()), rows = static_cast<int32_t>(c.rows());
    struct Row {
        const char* name;
        int32_t col, row;
        uint32_t layer;
    };
    // Each would land, flattened, in a neighbouring square of the grid: the row above's last column, the
    // next row's first, the next layer's first row.
    const Row off_grid[] = {
        {"column -1", -1, 1, 0},
        {"column cols", cols, 1, 0},
        {"row rows", 1, rows, 0},
        {"row -1 of layer 1", 1, -1, 1},
    };
    for (const Row& row : off_grid)
        EXPECT_EQ(cells::square_list(w.rdram, 0, row.col, row.row, row.layer), 0u) << row.name;
    EXPECT_NE(cells::square_list(w.rdram, 0, cols - 1, rows - 1, 3), 0u) << "the last square of the grid";
    // Moved a little past the grid's left edge (column -1 of layer 0) on row 1, an entity stays out of the
    // last square of row 0.
    const auto e = static_cast<uint16_t>(w.place({500, 1500, 0, -10, 10, -10, 10, 0, 10}));
    w.call(cell_entity_move_to, {e, static_cast<uint32_t>(c.x0() - 300), static_cast<uint32_t>(c.y0() + 1124)});
    EXPECT_FALSE(holds(w.list(cells::square_list(w.rdram, 0, cols - 1, 0, 0), 0), e));
}

TEST(Cells, AFullTableAsksAnotherObjectToGiveUpARecord) {
    CellWorld w;
    uint32_t released = 0;
    // Stands in for the routine that is called when no record is free. It captures released by
    // reference, so setting it later changes what the next call does; 0 means that nothing is
    // given up.
    auto& notify = w.fake(0x800A2DFC, "object_pair_notify").does([&](uint8_t* rdram, RegisterContext* ctx) {
        if (released == 0) return;
        kiln::call(rdram, ctx, cell_entity_free, {released});
    });
    for (uint32_t i = 0; i < kCellEntityCount; ++i) ASSERT_EQ(w.place({0, 0, 0, -5, 5, -5, 5, 0, 5}), i);
    EXPECT_EQ(notify.call_count(), 0u);
    EXPECT_EQ(w.place({0, 0, 0, -5, 5, -5, 5, 0, 5}), 0xFFFFu);
    EXPECT_EQ(notify.call_count(), 1u);
    // The next request frees record 700 while the placement is still running, so the placement has
    // to look at the free list again after the request returns.
    released = 700;
    EXPECT_EQ(w.place({0, 0, 0, -5, 5, -5, 5, 0, 5}), 700u);
    EXPECT_EQ(notify.call_count(), 2u);
}

TEST(Cells, AProbeFillsTheFreeHeadWithoutTakingIt) {
    CellWorld w({{0, 0, 4000, 4000}});
    EXPECT_EQ(w.probe({500, 500, 0, -5, 5, -5, 5, 0, 5, 0x3F80}, 1, 0, 0x80224EF0), 0u);
    EXPECT_EQ(w.free_head(), 0u);
    EXPECT_EQ(w.entity(0).heading(), 0x3F80u) << "no snapping";
    EXPECT_EQ(w.entity(0).u32(entity::kOwner), 0x80224EF0u);
    EXPECT_TRUE(w.square_list(0, 500, 500, 0).empty()) << "not linked";
    EXPECT_EQ(w.probe({-500, 500, 0, -5, 5, -5, 5, 0, 5}), 0xFFFFu) << "outside the grid";
    EXPECT_EQ(w.place({500, 500, 0, -5, 5, -5, 5, 0, 5}), 0u) << "the next placement takes it";
}

TEST(Cells, ACellWithoutRoomForItsGridStaysWithoutOne) {
    testing::WorldBase w;
    // A 4000 by 4000 cell needs 145 heads, 290 bytes, so 16 bytes of heap cannot hold its grid.
    kiln::write32(w.rdram, kBumpHeapFree, 16);
    testing::plant_level_block(w.rdram, testing::kTestLevelBlock, {{0, 0, 4000, 4000}});
    const uint32_t guard = kiln::read32(w.rdram, 0x80000000);
    w.call(cell_grid_init);
    EXPECT_EQ(w.u32(cell_at(0) + cell::kGrid), 0u);
    EXPECT_EQ(kiln::read32(w.rdram, 0x80000000), guard) << "nothing written at address 0";
    const uint32_t e = w.call(
        cell_entity_place, {0, 500, 500, 0, static_cast<uint32_t>(-5), 5, static_cast<uint32_t>(-5), 5, 0, 5, 0, 1, 0});
    EXPECT_EQ(e, 0u) << "placed in a cell that has no lists";
    // From 500 to 1600 the square changes on both axes, which would call for relinking; a grid
    // address of 0 must not be taken for a list.
    w.call(cell_entity_move_to, {e, 1600, 1600});
    w.call(cell_entity_free, {e});
    EXPECT_EQ(kiln::read32(w.rdram, 0x80000000), guard);
}

TEST(Cells, OnlyTenCellsAreBuiltWhateverTheAreaCountSays) {
    testing::WorldBase w;
    std::vector<testing::AreaRect> areas(12, {0, 0, 2000, 2000});
    testing::plant_level_block(w.rdram, testing::kTestLevelBlock, areas);
    // Record 0 gets a value other than 0xFFFF first, so the check below proves that the table was
    // set up and that no eleventh cell was written over it afterwards.
    kiln::write32(w.rdram, kCellEntityTable, 0x5A5A5A5A);
    w.call(cell_grid_init);
    EXPECT_EQ(w.u32(cell_at(9) + cell::kGrid) != 0, true);
    EXPECT_EQ(kiln::read16(w.rdram, kCellEntityTable + entity::kCell), 0xFFFFu) << "the entity table is intact";
    w.call(cell_record_init, {10, 0, 0, 100, 100, 100});
    EXPECT_EQ(kiln::read16(w.rdram, kCellEntityTable + entity::kCell), 0xFFFFu) << "cell 10 would lie on record 0";
}

}  // namespace
}  // namespace game
