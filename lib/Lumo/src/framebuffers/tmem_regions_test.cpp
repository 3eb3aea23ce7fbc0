/*
 * Tests how loads from framebuffer memory become tiles, how TMEM regions are recorded and cleared,
 * how draws find tile copies, and how copy ids are given out. It works on the manager's
 * bookkeeping alone, without a device. Region tests clear a range before inserting into it, or
 * start from an empty manager, because inserting doesn't remove what is there. Lookup tests fill
 * in the tile and id of a region by hand in place of a real copy.
 */
#include <random>

#include <gtest/gtest.h>

#include "lumo/framebuffers/framebuffer_manager.hpp"

namespace Lumo {
namespace {

// A 16-bit colour image of 320 by 240, so one row is 640 bytes. The addresses in the cases below
// are built from that number.
Framebuffer& framebuffer16(FramebufferManager& manager, uint32_t address = 0x100000) {
    Framebuffer& fb = manager.get(address, 2, 320, 240);
    fb.fmt = 0;
    return fb;
}

TEST(MakeFramebufferTile, LoadsMapOntoTheImageOrFail) {
    FramebufferManager manager;
    const Framebuffer& fb = framebuffer16(manager);
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
        uint32_t lineWidth;
        uint32_t height;
        bool ok;
        uint32_t left, top, right, bottom;
    };
    // In the last case byte 600 of row 10 is pixel 300, and 300 + 64 = 364 is clipped to 320. In
    // the mid-row cases byte 100 is pixel 50: one row's worth of bytes runs to the right edge,
    // while three rows' worth is no rectangle.
    const Case cases[] = {
        {"two rows before the image maps to row 0", 0x100000 - 1280, 0x100000 + 640 * 4, 32, 4, true, 0, 0, 32, 4},
        {"an odd byte of a 16-bit image", 0x100001, 0x100100, 32, 4, false, 0, 0, 0, 0},
        {"block load of one row from the middle", 0x100000 + 100, 0x100000 + 100 + 640, 0, 0, true, 50, 0, 320, 1},
        {"block load of three rows from the middle", 0x100000 + 100, 0x100000 + 100 + 3 * 640, 0, 0, false, 0, 0, 0, 0},
        {"past the drawn rows", 0x100000 + 640 * 240, 0x100000 + 640 * 250, 0, 0, false, 0, 0, 0, 0},
        {"wider than the image is clipped", 0x100000 + 640 * 10 + 600, 0x100000 + 640 * 20, 64, 2, true, 300, 10, 320,
         12},
    };
    for (const Case& c : cases) {
        FramebufferTile tile;
        EXPECT_EQ(FramebufferManager::makeFramebufferTile(fb, c.start, c.end, c.lineWidth, c.height, tile), c.ok)
            << c.name;
        // After a failure the tile holds no result, so its edges aren't compared.
        if (!c.ok) continue;
        EXPECT_EQ(tile.left, c.left) << c.name;
        EXPECT_EQ(tile.top, c.top) << c.name;
        EXPECT_EQ(tile.right, c.right) << c.name;
        EXPECT_EQ(tile.bottom, c.bottom) << c.name;
        EXPECT_EQ(tile.address, fb.addressStart) << c.name;
    }
}

// Both images would put a zero into a division: a 4-bit pixel has no whole byte, and a row of
// width 0 has no bytes. The function has to return false before it gets there.
TEST(MakeFramebufferTile, ImagesWithoutWholeBytesOrRowsNeverMap) {
    FramebufferManager manager;
    FramebufferTile tile;
    const Framebuffer& fourBit = manager.get(0x1000, 0, 320, 240);
    EXPECT_FALSE(FramebufferManager::makeFramebufferTile(fourBit, 0x1000, 0x2000, 0, 0, tile));
    // Width 0: no row has a byte, and stepping by rows would never reach the image.
    const Framebuffer& empty = manager.get(0x200000, 2, 0, 240);
    EXPECT_FALSE(FramebufferManager::makeFramebufferTile(empty, 0x100000, 0x300000, 0, 0, tile));
}

// One region fills the ring and loses both of its ends, so a single region [8, 500) is left and no
// split takes place.
TEST(TMEMRegions, ClearingWrapsAroundTheRing) {
    FramebufferManager manager;
    manager.insertTMEMRegions(0x1000, 0, 512, 511, false, true, nullptr);
    manager.clearTMEMRegion(500, 20, 511);  // [500, 512) and [0, 8)
    ASSERT_EQ(manager.tmemRegions.size(), 1u);
    EXPECT_EQ(manager.tmemRegions.front().start, 8u);
    EXPECT_EQ(manager.tmemRegions.front().end, 500u);
}

// Clearing [10, 20) from [0, 40) leaves [0, 10) and [20, 40). Both lose their tile, as neither
// part matches the copied rectangle any more, but the id is carried over to the tail.
TEST(TMEMRegions, ClearingInsideARegionSplitsItAndForgetsItsTile) {
    FramebufferManager manager;
    std::vector<TMEMRegion*> created;
    manager.insertTMEMRegions(0x1000, 0, 40, 511, false, true, &created);
    // The tile gets a non-empty rectangle first. Otherwise the isEmpty checks at the end would
    // pass without the clear doing anything.
    created[0]->tileId = 7;
    created[0]->tile.right = 8;
    created[0]->tile.bottom = 8;
    manager.clearTMEMRegion(10, 10, 511);
    ASSERT_EQ(manager.tmemRegions.size(), 2u);
    const TMEMRegion& head = manager.tmemRegions.front();
    const TMEMRegion& tail = manager.tmemRegions.back();
    EXPECT_EQ(head.start, 0u);
    EXPECT_EQ(head.end, 10u);
    EXPECT_EQ(tail.start, 20u);
    EXPECT_EQ(tail.end, 40u);
    EXPECT_EQ(tail.tileId, 7u);
    EXPECT_TRUE(head.tile.isEmpty());
    EXPECT_TRUE(tail.tile.isEmpty());
}

// The fixed seed makes a failure repeatable, and the load number in the message tells at which
// step it arose.
TEST(TMEMRegions, SeededRandomLoadsKeepRegionsDisjointWithinTheRing) {
    std::mt19937 random(42);
    FramebufferManager manager;
    for (int load = 0; load < 2000; load++) {
        const bool split = random() % 4 == 0;
        const uint32_t mask = split ? 255 : 511;
        const uint32_t start = random() % 512;
        // Loads stay within the ring, as lookups do; clearing handles wrapping ranges as two.
        const uint32_t room = mask + 1 - (start & mask);
        // For a split load at 300 the start within the ring is 300 & 255 = 44, which leaves room
        // for 212 words. The size is therefore at least 1 and never runs past the ring's end.
        const uint32_t size = 1 + random() % room;
        // Clearing comes first, with the same start, size and mask, as it is what keeps the new
        // regions from overlapping older ones.
        manager.clearTMEMRegion(start, size, mask);
        manager.insertTMEMRegions(0x1000 + load, start, size, mask, split, random() % 2 == 0, nullptr);
        for (auto a = manager.tmemRegions.begin(); a != manager.tmemRegions.end(); ++a) {
            ASSERT_LT(a->start, a->end);
            ASSERT_LE(a->end, 512u);
            // Compares each pair once. Two half-open ranges overlap exactly when each starts
            // before the other ends, so ranges that merely touch are accepted.
            for (auto b = std::next(a); b != manager.tmemRegions.end(); ++b) {
                ASSERT_FALSE(a->start < b->end && b->start < a->end)
                    << "load " << load << ": [" << a->start << ", " << a->end << ") and [" << b->start << ", " << b->end
                    << ")";
            }
        }
    }
}

// Adds one region with a tile 16 rows high whose width equals its line width, and returns a
// reference to it. The mask of 511 keeps start as given, so a region in the upper half can be made
// directly.
TMEMRegion& regionWithTile(FramebufferManager& manager, uint32_t start, uint32_t end, uint8_t siz, uint8_t fmt,
                           uint32_t lineWidth, uint64_t id) {
    manager.insertTMEMRegions(0x1000, start, end - start, 511, false, true, nullptr);
    TMEMRegion& region = manager.tmemRegions.back();
    region.tile.address = 0x1000;
    region.tile.siz = siz;
    region.tile.fmt = fmt;
    region.tile.right = lineWidth;
    region.tile.bottom = 16;
    region.tile.lineWidth = lineWidth;
    region.tileId = id;
    return region;
}

// The tile has fmt 5 and the draw asks for fmt 0, both at 16 bits, so the bytes can be used as
// they are. The draw's range [0, 50) needs to be covered, not matched exactly.
TEST(FindTileCopyInTMEM, DepthReadAsColourNeedsNoReinterpretation) {
    FramebufferManager manager;
    regionWithTile(manager, 0, 100, 2, 5, 160, 3);
    const TileCopyLookup lookup = manager.findTileCopyInTMEM(0, 50, 160, 2, 0, false, 0);
    EXPECT_EQ(lookup.tileId, 3u);
    EXPECT_FALSE(lookup.reinterpret);
    EXPECT_TRUE(lookup.fromFramebuffer);
}

TEST(FindTileCopyInTMEM, EightBitReadOfASixteenBitTileDoublesTheWidth) {
    FramebufferManager manager;
    regionWithTile(manager, 0, 100, 2, 0, 160, 3);
    const TileCopyLookup lookup = manager.findTileCopyInTMEM(0, 50, 320, 1, 2, false, 0);
    EXPECT_EQ(lookup.tileId, 3u);
    EXPECT_EQ(lookup.width, 320u);
    EXPECT_TRUE(lookup.reinterpret);
    // 160 pixels of 16 bits make 320 of 8 bits, so a line of 300 can't be the same memory layout.
    EXPECT_EQ(manager.findTileCopyInTMEM(0, 50, 300, 1, 2, false, 0).tileId, 0u) << "line widths that disagree";
}

// The first lookup finds a fitting tile at [0, 64) but no partner at [256, 320). Adding that
// region with the same id completes the pair.
TEST(FindTileCopyInTMEM, RGBA32NeedsItsHighHalfTwin) {
    FramebufferManager manager;
    regionWithTile(manager, 0, 64, 3, 0, 64, 5);
    EXPECT_EQ(manager.findTileCopyInTMEM(0, 64, 64, 3, 0, false, 0).tileId, 0u);
    regionWithTile(manager, 256, 320, 3, 0, 64, 5);
    EXPECT_EQ(manager.findTileCopyInTMEM(0, 64, 64, 3, 0, false, 0).tileId, 5u);
}

TEST(UseTileCopy, IdsAreNeverHandedOutTwiceInAGeneration) {
    FramebufferManager manager;
    const uint64_t first = manager.useTileCopy(32, 8);
    EXPECT_EQ(first, 1u);
    // The entry now has the rounded size of a 32 by 8 request, so its size gives no reason to
    // refuse it. The second call must get a new id because the first was used in this generation.
    manager.tileCopies[first].textureWidth = 32;
    manager.tileCopies[first].textureHeight = 32;
    const uint64_t second = manager.useTileCopy(32, 8);
    EXPECT_NE(second, first);
    manager.resetChanges();
    // resetChanges begins a new generation, which frees both entries, and the lowest id is tried
    // first. A request of 20 by 30 rounds up to 32 by 32, while the entry records the size asked
    // for.
    EXPECT_EQ(manager.useTileCopy(20, 30), first) << "a new generation reuses an entry of the same rounded size";
    EXPECT_EQ(manager.tileCopies[first].width, 20u);
}

}  // namespace
}  // namespace Lumo
