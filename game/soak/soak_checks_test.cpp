// The soak's checks over small hand-made states: each passes a sound state and names the fault it
// was written for.
#include "soak/soak_checks.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/rdram.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "testing/world_builders.hpp"

namespace game::soak {
namespace {

// A row of a check's table: what a fault does to a sound state, and what the check then finds.
struct Damage {
    const char* name;
    void (*damage)(uint8_t*);
    const char* found;
};

uint32_t record(uint32_t i) { return kObjPool + kObjRecordSize * i; }

// A pool of records 0-3 on class 5's list, 4 new, the rest free in order.
void plant_pool(uint8_t* rdram) {
    for (uint32_t c = 0; c < kObjClasses; ++c) kiln::write16(rdram, kObjClassListHeads + 2 * c, 0xFFFF);
    for (uint32_t i = 0; i < kObjRecords; ++i) {
        const bool last = i == 3 || i == 4 || i + 1 == kObjRecords;
        kiln::write16(rdram, record(i) + obj::kNext, last ? 0xFFFF : static_cast<uint16_t>(i + 1));
        kiln::write32(rdram, record(i) + obj::kClass, i < 4 ? 5 : 9);
    }
    kiln::write16(rdram, kObjClassListHeads + 2 * 5, 0);
    kiln::write16(rdram, kObjRunHead, 4);
    kiln::write16(rdram, kObjPoolFreeHead, 5);
}

TEST(SoakChecks, TheObjectPoolCheckNamesEachBrokenList) {
    const Damage cases[] = {
        {"sound", [](uint8_t*) {}, ""},
        {"a record taken for itself", [](uint8_t* r) { kiln::write16(r, kObjRunHead, 0xFFFF); }, ""},
        {"a cycle", [](uint8_t* r) { kiln::write16(r, record(3) + obj::kNext, 1); }, "record 1 is on lists 5 and 5"},
        {"two lists", [](uint8_t* r) { kiln::write16(r, record(4) + obj::kNext, 6); },
         "record 6 is on lists -1 and -3"},
        {"out of the pool", [](uint8_t* r) { kiln::write16(r, record(2) + obj::kNext, 1024); },
         "list 5 names record 1024"},
        {"a stranger on a class list", [](uint8_t* r) { kiln::write32(r, record(2) + obj::kClass, 7); },
         "record 2 of class 7 on the list of class 5"},
    };
    for (const Damage& c : cases) {
        kiln::testing::TestRdram rdram;
        plant_pool(rdram);
        c.damage(rdram);
        EXPECT_EQ(check_object_pool(rdram), c.found) << c.name;
    }
}

TEST(SoakChecks, TheCellEntityCheckFollowsTheFreeList) {
    kiln::testing::TestRdram rdram;
    auto chain = [&](uint16_t head) {
        kiln::write16(rdram, kCellFreeHead, head);
        for (uint32_t e = 0; e < kCellEntityCount; ++e) {
            kiln::write16(rdram, entity_at(e) + entity::kLink, e + 1 == kCellEntityCount ? 0xFFFF : e + 1);
            kiln::write16(rdram, entity_at(e) + entity::kCell, 0xFFFF);
        }
    };
    chain(0);
    EXPECT_EQ(check_cell_entities(rdram), "");
    // Entity 0 taken and placed in cell 2 (its visit mark set): the list starts at 1.
    chain(1);
    kiln::write16(rdram, entity_at(0) + entity::kCell, 0x1002);
    EXPECT_EQ(check_cell_entities(rdram), "");
    kiln::write16(rdram, entity_at(0) + entity::kCell, 12);
    EXPECT_EQ(check_cell_entities(rdram), "entity 0 in use names cell 12");
    chain(0);
    kiln::write16(rdram, entity_at(9) + entity::kLink, 4);
    EXPECT_EQ(check_cell_entities(rdram), "the free list meets entity 4 twice");
    // The free list's head as a probe left it: the probe's cell, still free.
    chain(7);
    kiln::write16(rdram, entity_at(7) + entity::kCell, 3);
    EXPECT_EQ(check_cell_entities(rdram), "");
    kiln::write16(rdram, entity_at(7) + entity::kCell, 12);
    EXPECT_EQ(check_cell_entities(rdram), "entity 7 on the free list names cell 12");
}

// What a free that skipped the unlink leaves: the entity on the free list, still in its lists.
void free_in_place(uint8_t* rdram, uint16_t e) {
    kiln::write16(rdram, entity_at(e) + entity::kLink, kiln::read16(rdram, kCellFreeHead));
    kiln::write16(rdram, kCellFreeHead, e);
    kiln::write16(rdram, entity_at(e) + entity::kCell, 0xFFFF);
}

// Over the game's own cells: records placed, one freed and a probe made with the free list's head.
TEST(SoakChecks, TheCellEntityCheckFindsAFreeEntityThatStillStandsInACellsLists) {
    using testing::CellWorld;
    // Entities 0-2 small (2 in the same squares as 0), 3 large, 4 freed again. The cell starts at
    // -8000 in x and y, with 18 x 18 squares of 1024 in each layer; layers 1-3 start half a square
    // further in x, in y or in both.
    auto build = [](CellWorld& w) {
        w.place({100, 100, 0, -10, 10, -10, 10, 0, 10});
        w.place({3000, 3000, 0, -10, 10, -10, 10, 0, 10});
        w.place({120, 120, 0, -10, 10, -10, 10, 0, 10});
        w.place({0, 0, 0, -1100, 1100, -100, 100, 0, 10});
        w.place({5000, 100, 0, -10, 10, -10, 10, 0, 10});
        w.call(cell_entity_free, {4});
        w.probe({-3000, 200, 0, -5, 5, -5, 5, 0, 5});
    };
    const Damage cases[] = {
        {"sound", [](uint8_t*) {}, ""},
        // Entity 2, last placed, heads its squares' lists: in layer 0 (120 + 8000) >> 10 = 7 both
        // ways. Its link there led on to entity 0 and now into the free list.
        {"a small entity freed in place", [](uint8_t* r) { free_in_place(r, 2); },
         "entity 2 on the free list stands in the list of square (7, 7) of layer 0 of cell 0"},
        {"a large entity freed in place", [](uint8_t* r) { free_in_place(r, 3); },
         "entity 3 on the free list stands in the large list of cell 0"},
        // In layer 1 entities 0 and 2 share square ((100 + 8000 + 512) >> 10, (100 + 8000) >> 10) = (8, 7).
        {"a list leading back on itself", [](uint8_t* r) { kiln::write16(r, entity_at(0) + entity::kLink + 2, 2); },
         "entity 2 is met twice on the lists of link 1"},
        // Entity 1 ends its list of layer 3: ((3000 + 8000 + 512) >> 10) = 11 both ways.
        {"a list naming no entity", [](uint8_t* r) { kiln::write16(r, entity_at(1) + entity::kLink + 6, 1400); },
         "the list of square (11, 11) of layer 3 of cell 0 names entity 1400"},
        {"a grid past memory's end", [](uint8_t* r) { kiln::write32(r, cell_at(0) + cell::kGrid, 0x807FFF00); },
         "cell 0's grid at 0x807FFF00 lies outside memory"},
    };
    for (const Damage& c : cases) {
        CellWorld w;
        build(w);
        c.damage(w.rdram);
        EXPECT_EQ(check_cell_entities(w.rdram), c.found) << c.name;
    }
}

// Over the game's own pool set-up, allocation and release.
TEST(SoakChecks, ThePathNodeCheckFollowsTheFreeListThroughThePool) {
    using testing::kTestAiBlock;
    auto node = [](uint32_t i) { return kTestAiBlock + ai::kNodeSize * i; };
    const Damage cases[] = {
        {"sound", [](uint8_t*) {}, ""},
        {"a cycle", [](uint8_t* r) { kiln::write32(r, kTestAiBlock + ai::kNodeSize * 9 + 4, kTestAiBlock + 0x78); },
         "the free list meets node 5 twice"},
        {"out of the pool",
         [](uint8_t* r) { kiln::write32(r, kTestAiBlock + ai::kNodeSize * 4 + 4, kTestAiBlock + 0x7C); },
         "the free list names 0x8050007C, no node of the pool"},
        {"a node in use on the list", [](uint8_t* r) { kiln::write8(r, kTestAiBlock + ai::kNodeSize * 6, 3); },
         "node 6 on the free list is of kind 3"},
        {"a wrong index", [](uint8_t* r) { kiln::write16(r, kTestAiBlock + ai::kNodeSize * 6 + 8, 7); },
         "node 6 on the free list names itself 7"},
        {"a lost free node", [](uint8_t* r) { kiln::write8(r, kTestAiBlock + ai::kNodeSize * 2, 1); },
         "free node 2 is on no list"},
        {"a stray kind", [](uint8_t* r) { kiln::write8(r, kTestAiBlock + ai::kNodeSize * 3, 9); },
         "node 3 is of kind 9"},
    };
    for (const Damage& c : cases) {
        testing::PoolWorld w;
        EXPECT_EQ(check_path_nodes(w.rdram), "") << "before any node is taken";
        // Nodes 1-3 taken, 1 given back: the list starts 1, 4, 5, ...
        for (uint8_t kind : {ai::node::kWaypoint, ai::node::kFork, ai::node::kTerminal}) w.alloc(kind);
        w.call(ai::path_node_free, {1});
        ASSERT_EQ(kiln::read32(w.rdram, kTestAiBlock + ai::block::kFreeHead), node(1));
        c.damage(w.rdram);
        EXPECT_EQ(check_path_nodes(w.rdram), c.found) << c.name;
    }
}

TEST(SoakChecks, TheHeapCheckAccountsForEveryByteOfItsRegion) {
    kiln::testing::TestRdram rdram;
    struct Case {
        uint32_t next;
        int32_t free;
        const char* found;
    };
    const Case cases[] = {
        {0, 0, ""},  // not set up yet
        {kBumpBaseRegion + 0x100, static_cast<int32_t>(kBumpBaseSize - 0x100), ""},
        {kBumpExpansionRegion + 0x40, static_cast<int32_t>(kBumpExpansionSize - 0x40), ""},
        {kBumpBaseRegion + 0x100, static_cast<int32_t>(kBumpBaseSize - 0xF8),
         "the heap at 0x8023A170 counts 1430752 bytes free"},
        {kBumpBaseRegion + 0x104, static_cast<int32_t>(kBumpBaseSize - 0x104),
         "the heap's next address 0x8023A174 or free count is off"},
        {0x80100000, 0, "the heap's next address 0x80100000 lies in neither region"},
    };
    for (const Case& c : cases) {
        kiln::write32(rdram, kBumpHeapNext, c.next);
        kiln::write32(rdram, kBumpHeapFree, static_cast<uint32_t>(c.free));
        EXPECT_EQ(check_bump_heap(rdram), c.found) << std::hex << c.next;
    }
}

TEST(SoakChecks, AWriteIntoAnUnwrittenRangeIsFoundWhereItHappened) {
    kiln::testing::TestRdram rdram;
    UnwrittenRanges ranges;
    ranges.take(rdram);
    EXPECT_EQ(ranges.compare(rdram), "");
    kiln::write8(rdram, 0x80400000 + 0x1235, 1);  // the second byte of the word at +0x1234
    EXPECT_EQ(ranges.compare(rdram), "the expansion memory below the main display lists changed at 0x80401234");
    kiln::write8(rdram, 0x80400000 + 0x1235, 0);
    kiln::write32(rdram, 0x80090000, 7);
    EXPECT_EQ(ranges.compare(rdram), "the code section's text and read-only data changed at 0x80090000");
}

// The level's extent is the union of its areas' cells; cells past the level's count are an earlier
// level's.
TEST(SoakChecks, TheLevelsExtentCoversEachOfItsAreasCells) {
    kiln::testing::TestRdram rdram;
    EXPECT_TRUE(level_extent(rdram).empty()) << "no level loaded";
    constexpr uint32_t kBlock = 0x80300000;
    kiln::write32(rdram, kNodeTable, kBlock);
    kiln::write8(rdram, kBlock + level_block::kAreaCount, 2);
    auto cell = [&](uint32_t c, int16_t x0, int16_t y0, uint16_t width, uint16_t depth) {
        kiln::write16(rdram, cell_at(c) + cell::kX0, static_cast<uint16_t>(x0));
        kiln::write16(rdram, cell_at(c) + cell::kY0, static_cast<uint16_t>(y0));
        kiln::write16(rdram, cell_at(c) + cell::kWidth, width);
        kiln::write16(rdram, cell_at(c) + cell::kDepth, depth);
    };
    cell(0, -4000, -3000, 8000, 4000);
    cell(1, -1000, 1000, 2000, 3000);
    cell(2, -9000, -9000, 18000, 18000);
    const LevelExtent e = level_extent(rdram);
    EXPECT_EQ(e.x0, -4000.0f);
    EXPECT_EQ(e.y0, -3000.0f);
    EXPECT_EQ(e.x1, 4000.0f);
    EXPECT_EQ(e.y1, 4000.0f);
}

// A vehicle's places frame by frame, checked each frame: the first finding names the frame the
// vehicle went. Checks of maxima over the run, or of numbers alone, passed the faults below: a
// vehicle that flies off after it has rested on the ground, and one a landing measured almost no
// frame step threw 412,325 up.
TEST(SoakChecks, TheVehicleCheckFindsAVehicleOffTheLevelOrFarFromItsGroundTheFrameItGoes) {
    const LevelExtent level{-4000, -4000, 4000, 4000};
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<VehiclePlace> frames;
        std::string found;
    };
    const Case cases[] = {
        {"resting on the ground", {{100, 200, 10, 10}, {110, 200, 10, 10}}, ""},
        {"up a ramp and down again", {{0, 0, 10, 10}, {0, 40, 190, 10}, {0, 80, 10, 10}}, ""},
        {"on a rail below the ground", {{3000, 0, 0, 10, true}}, ""},
        {"thrown up by a landing of almost no step",
         {{100, 200, 10, 10}, {100, 200, 412325, 10}},
         "frame 1: vehicle 3 is 412315 above its ground (100, 200, 412325)"},
        {"flies off after it has rested on the ground",
         {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 300, 10}, {0, 0, 2000, 10}, {0, 0, 9000, 10}},
         "frame 3: vehicle 3 is 1990 above its ground (0, 0, 2000)"},
        {"driven off the level",
         {{0, -3990, 10, 10}, {0, -4003, 10, 10}},
         "frame 1: vehicle 3 stands outside the level (0, -4003, 10)"},
        {"off the level on a rail",
         {{4100, 0, 0, 10, true}},
         "frame 0: vehicle 3 stands outside the level (4100, 0, 0)"},
        {"through the ground", {{0, 0, -500, 10}}, "frame 0: vehicle 3 is 510 below its ground (0, 0, -500)"},
        {"at no number", {{0, 0, 10, 10}, {nan, 0, 10, 10}}, "frame 1: vehicle 3 stands at a place that is no number"},
    };
    for (const Case& c : cases) {
        std::string found;
        for (size_t f = 0; f < c.frames.size() && found.empty(); ++f)
            if (std::string now = check_vehicle_place(3, c.frames[f], level); !now.empty())
                found = "frame " + std::to_string(f) + ": " + now;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

}  // namespace
}  // namespace game::soak
