/*
 * Checks the framebuffer records on the CPU alone, with no GPU device: small byte vectors stand in
 * for RDRAM and each test builds its own manager. Records are made through get, then changed
 * directly or through the manager, and the tests read back sizes, address ranges, overlap choices
 * and change lists. References returned by get are kept across later calls for the same or another
 * address, so the tests also rely on records staying where they are in the map. The last tests
 * cover the conversion cache and its key, whose hash and equality must both tell conversions
 * apart.
 */
#include "lumo/framebuffers/framebuffer_manager.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

TEST(FramebufferManager, FirstGetOfAnAddressCountsAsAChange) {
    FramebufferManager manager;
    Framebuffer& fb = manager.get(0x100000, 2, 320, 240);
    EXPECT_TRUE(fb.widthChanged);
    EXPECT_TRUE(fb.sizChanged);
    EXPECT_EQ(fb.loadedRows, 0u);
    // Pixel size 2 takes two bytes per pixel, so a row of 320 is 640 bytes.
    EXPECT_EQ(fb.addressEnd, 0x100000u + 640 * 240);
}

TEST(FramebufferManager, HeightOnlyGrowsUntilTrackingIsReset) {
    FramebufferManager manager;
    manager.get(0x100000, 2, 320, 240);
    Framebuffer& fb = manager.get(0x100000, 2, 320, 100);
    EXPECT_EQ(fb.height, 240u);
    EXPECT_FALSE(fb.widthChanged);
    manager.resetTracking();
    // After the reset maxHeight is 0, so the larger of 100 and 0 is taken and the height can fall.
    EXPECT_EQ(manager.get(0x100000, 2, 320, 100).height, 100u);
}

TEST(FramebufferManager, PixelSizeChangeStartsRowsOverAndMovesTheEnd) {
    FramebufferManager manager;
    Framebuffer& fb = manager.get(0x100000, 2, 320, 240);
    fb.loadedRows = 240;
    // Same address, so fb refers to the record being changed. At four bytes per pixel a row is
    // 1280 bytes, and the new height of 120 replaces 240 instead of being held up by it.
    manager.get(0x100000, 3, 320, 120);
    EXPECT_TRUE(fb.sizChanged);
    EXPECT_EQ(fb.loadedRows, 0u);
    EXPECT_EQ(fb.maxHeight, 120u);
    EXPECT_EQ(fb.addressEnd, 0x100000u + 1280 * 120);
}

TEST(FramebufferManager, OverlapIsHalfOpenAndTiesGoToTheLastVisited) {
    FramebufferManager manager;
    EXPECT_EQ(manager.findMostRecentOverlapping(0, 0x1000000), nullptr);
    Framebuffer& a = manager.get(0x1000, 1, 16, 16);  // [0x1000, 0x1100)
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1100, 0x1200), nullptr) << "touching the end only";
    EXPECT_EQ(manager.findMostRecentOverlapping(0x0F00, 0x1000), nullptr) << "touching the start only";
    // This record covers [0x1080, 0x1180), so the range 0x1090 to 0x10A0 used below lies in both.
    Framebuffer& b = manager.get(0x1080, 1, 16, 16);
    Framebuffer* lastVisited = nullptr;
    // The winner of a tie depends on the map's own order, so the test walks the map to learn it
    // rather than assume that b comes last.
    for (auto& [address, fb] : manager.framebuffers) lastVisited = &fb;
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1090, 0x10A0), lastVisited) << "both never written";
    a.lastWriteTimestamp = manager.nextWriteTimestamp();
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1090, 0x10A0), &a);
    b.lastWriteTimestamp = manager.nextWriteTimestamp();
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1090, 0x10A0), &b);

    // The range is a's own, so a overlaps it too and is left out only because it is the record
    // passed in.
    manager.markOverlapping(a, a.addressStart, a.addressEnd);
    EXPECT_FALSE(a.overlapped) << "never the record passed in";
    EXPECT_TRUE(b.overlapped);
}

TEST(FramebufferManager, WriteTimestampsStartAtOne) {
    FramebufferManager manager;
    EXPECT_EQ(manager.nextWriteTimestamp(), 1u);
    EXPECT_EQ(manager.nextWriteTimestamp(), 2u);
}

TEST(FramebufferManager, ChangedBytesAreFoundUntilTheHashIsUpdated) {
    std::vector<uint8_t> rdram(0x10000, 0);
    FramebufferManager manager;
    Framebuffer& fb = manager.get(0x1000, 2, 16, 4);
    // 16 pixels × 2 bytes × 4 rows = 128 bytes: offset 127 is the last byte hashed and 128 the
    // first one outside.
    fb.ramBytes = 128;
    manager.hashFramebufferRAM(rdram.data(), rdram.size());
    std::vector<Framebuffer*> changed;
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, false);
    EXPECT_TRUE(changed.empty());
    rdram[0x1000 + 127] = 1;
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, false);
    EXPECT_EQ(changed.size(), 1u);
    // This call still reports the change, because the stored hash is replaced only after the
    // comparison; the next call finds nothing.
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, true);
    EXPECT_EQ(changed.size(), 1u) << "listed again without a hash update";
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, false);
    EXPECT_TRUE(changed.empty());
    rdram[0x1000 + 128] = 1;  // past ramBytes
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, false);
    EXPECT_TRUE(changed.empty());
}

TEST(FramebufferManager, RecordsReachingPastRDRAMAreHashedOverWhatIsInside) {
    std::vector<uint8_t> rdram(0x2000, 0);
    FramebufferManager manager;
    Framebuffer& fb = manager.get(0x1F00, 2, 320, 240);
    fb.ramBytes = 640 * 240;
    std::vector<Framebuffer*> changed;
    // The first pass only stores a base hash. Of the 153600 bytes claimed, the 256 from 0x1F00 to
    // 0x2000 exist, and the write below hits the last of them.
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, true);
    rdram[0x1FFF] = 9;
    manager.findChangedFramebuffers(rdram.data(), rdram.size(), changed, true);
    EXPECT_EQ(changed.size(), 1u);
}

TEST(FramebufferManager, DestroyingUntrackedAddressesChangesNothing) {
    FramebufferManager manager;
    manager.get(0x1000, 2, 16, 4);
    // 0x2000 was never tracked and comes first, so the test also shows that an unknown address
    // does not stop the rest from being erased.
    manager.destroyFramebuffers({0x2000, 0x1000});
    EXPECT_EQ(manager.find(0x1000), nullptr);
    EXPECT_TRUE(manager.framebuffers.empty());
}

TEST(Framebuffer, MostUsedDitherIndexPrefersTheLowestOfEqualCounts) {
    Framebuffer fb;
    EXPECT_EQ(fb.mostUsedDitherIndex(), 0u);
    // Indices 1 and 2 tie at 3, and the later one must not displace the earlier.
    const int32_t counts[4] = {1, 3, 3, 0};
    fb.addDitherCounts(counts);
    EXPECT_EQ(fb.mostUsedDitherIndex(), 1u);
}

TEST(FramebufferManager, ResetChangesStartsANewTileCopyGeneration) {
    FramebufferManager manager;
    ReinterpretKey key;
    key.srcTileId = 4;
    manager.reinterpretCache[key] = 9;
    const uint64_t generation = manager.getTileCopyGeneration();
    manager.resetChanges();
    EXPECT_TRUE(manager.reinterpretCache.empty());
    EXPECT_EQ(manager.getTileCopyGeneration(), generation + 1);
}

TEST(ReinterpretKey, KeysThatDifferAnywhereAreDifferentEntries) {
    FramebufferManager manager;
    ReinterpretKey a;
    a.srcTileId = 1;
    ReinterpretKey b = a;
    // Only the second mask word differs, so a key comparison or hash that stopped at the first
    // word would be caught more easily here.
    b.texelMask[1] = 1;
    manager.reinterpretCache[a] = 10;
    manager.reinterpretCache[b] = 20;
    EXPECT_EQ(manager.reinterpretCache.size(), 2u);
    EXPECT_EQ(manager.reinterpretCache[a], 10u);
}

TEST(ReinterpretKey, RequestsForAnotherDestinationFormatAreOtherConversions) {
    ReinterpretKey ci8;
    ci8.srcTileId = 1;
    ci8.srcSiz = 2;
    ci8.dstSiz = 1;
    ci8.dstFmt = 2;
    ReinterpretKey i8 = ci8;
    // The two keys differ in dstFmt alone. If the key ignored it, the second request would be
    // given the first one's converted texels.
    i8.dstFmt = 4;
    ReinterpretKey ia16 = ci8;
    ia16.dstSiz = 2;
    EXPECT_NE(ci8.hash(), i8.hash());
    EXPECT_NE(ci8.hash(), ia16.hash());
    FramebufferManager manager;
    manager.reinterpretCache[ci8] = 10;
    manager.reinterpretCache[i8] = 20;
    EXPECT_EQ(manager.reinterpretCache.size(), 2u);
}

}  // namespace
}  // namespace Lumo
