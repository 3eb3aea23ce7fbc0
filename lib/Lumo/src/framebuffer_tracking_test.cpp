/*
 * Drives RDP command lists through the interpreter and checks how the framebuffer tracker follows
 * them. The tests draw into a framebuffer at a fixed address, then load from it, sample it or
 * change its bytes in RAM, and inspect the TMEM regions, tile copies and operations that result.
 * Closing a pair registers what it drew, and pending copies move to the start operations of the
 * pair that follows. The CPU-write tests use a recording uploader, and depend on hashing RAM after
 * the draw and before the write.
 */
#include "lumo/framebuffer_tracking.hpp"

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/present_queue.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::ListWriter;

constexpr uint32_t kFramebuffer = 0x80000;
constexpr uint32_t kRowBytes = 640;  // 320 pixels of 16 bits
constexpr uint32_t kList = 0x100;

// Joins a harness, a manager and a tracker over the same RAM. The tracker is built from the two
// members above it, so they must be declared first.
struct Tracked {
    InterpreterHarness h;
    FramebufferManager manager;
    ManagedFramebufferTracker tracker{manager, h.state.emulatorConfig, h.ram.view()};

    Tracked() { h.state.setFramebufferTracker(&tracker); }
    // A 320-wide 16-bit image whose rows 0 to 10 are filled, the pair still open.
    ListWriter drawn() {
        ListWriter dl(h.ram, kList);
        // Coordinates are in quarter pixels: 40 is row 10, and a fill includes that row, so 11
        // rows are drawn.
        dl.colorImage(kFramebuffer, 320).scissor(0, 0, 1280, 960).otherMode(0x300000, 0).fillRect(0, 0, 400, 40);
        return dl;
    }
    // The pointer goes into the manager's list, so it is good only until the regions change.
    const TMEMRegion* regionAt(uint32_t start) const {
        for (const TMEMRegion& r : manager.tmemRegions)
            if (r.start == start) return &r;
        return nullptr;
    }
};

// The loads start at row 5, except for the case at row 20, which is below the fill and must leave
// no region. A palette load is still marked as coming from the framebuffer, but gets no tile copy.
TEST(FramebufferTracking, LoadsFromADrawnFramebufferAreTrackedInTMEM) {
    enum class Load { Tile, Block, TLUT };
    struct Case {
        const char* name;
        Load load;
        uint32_t address;
        bool copyWithGPU;
        bool region;
        uint64_t tileId;  // 0: a region without a tile copy
        FramebufferTile tile;
    };
    FramebufferTile rows5to8;
    rows5to8.address = kFramebuffer;
    rows5to8.siz = 2;
    rows5to8.left = 0;
    rows5to8.top = 5;
    // Right and bottom are exclusive: 16 texels by 4 rows from row 5 end at 16 and 9.
    rows5to8.right = 16;
    rows5to8.bottom = 9;
    rows5to8.lineWidth = 16;
    FramebufferTile row5 = rows5to8;
    row5.right = 320;
    row5.bottom = 6;
    row5.lineWidth = 320;
    const Case cases[] = {
        {"tile load of drawn rows", Load::Tile, kFramebuffer + kRowBytes * 5, true, true, 1, rows5to8},
        {"block load of one drawn row", Load::Block, kFramebuffer + kRowBytes * 5, true, true, 1, row5},
        {"palette from a framebuffer", Load::TLUT, kFramebuffer + kRowBytes * 5, true, true, 0, {}},
        {"below what was drawn", Load::Tile, kFramebuffer + kRowBytes * 20, true, false, 0, {}},
        {"copies with the GPU off", Load::Tile, kFramebuffer + kRowBytes * 5, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        Tracked t;
        t.h.state.emulatorConfig.copyWithGPU = c.copyWithGPU;
        ListWriter dl = t.drawn();
        // A line of 4 TMEM words of 64 bits holds 16 texels of 16 bits, the width of the tile
        // load.
        dl.textureImage(0, 2, 320, c.address).tile(7, 0, 2, 4, 0);
        if (c.load == Load::Tile) dl.loadTile(7, 0, 0, 15 * 4, 3 * 4);
        if (c.load == Load::Block) dl.loadBlock(7, 0, 0, 319, 0);
        if (c.load == Load::TLUT) dl.loadTLUT(7, 0, 0, 15 * 4, 0);
        dl.end();
        t.h.run(kList);
        const TMEMRegion* region = t.regionAt(0);
        ASSERT_EQ(region != nullptr, c.region) << c.name;
        if (region == nullptr) continue;
        EXPECT_TRUE(region->fromFramebuffer) << c.name;
        EXPECT_EQ(region->tileId, c.tileId) << c.name;
        if (c.tileId != 0) {
            EXPECT_EQ(region->tile, c.tile) << c.name;
        }
        // Only a region with a tile copy queues an operation, which stays pending because the list
        // ends without opening another pair.
        EXPECT_EQ(t.tracker.pendingOperations.size(), c.tileId != 0 ? 1u : 0u) << c.name;
    }
}

// Two loads of the same rectangle to different TMEM addresses must share tile copy 1 and queue a
// single operation.
TEST(FramebufferTracking, TheSameRectangleIsCopiedOnceAndTheCopyRunsBeforeTheNextPair) {
    Tracked t;
    ListWriter dl = t.drawn();
    // The first load fills 16 words (4 rows of 4), so address 64 does not overlap it.
    dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0).tile(6, 0, 2, 4, 64);
    dl.loadTile(7, 0, 0, 15 * 4, 3 * 4).loadTile(6, 0, 0, 15 * 4, 3 * 4);
    // The new colour image closes the first pair; the copy has to run between the two, before the
    // second pair draws.
    dl.colorImage(0xC0000, 320).fillRect(0, 0, 40, 40).fullSync().end();
    t.h.run(kList);
    ASSERT_NE(t.regionAt(64), nullptr);
    EXPECT_EQ(t.regionAt(64)->tileId, 1u);
    ASSERT_NE(t.h.sink.last, nullptr);
    ASSERT_EQ(t.h.sink.last->fbPairCount, 2u);
    const auto& operations = t.h.sink.last->fbPairs[1].startOperations;
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(operations[0].createTileCopy.tileId, 1u);
    EXPECT_TRUE(t.tracker.pendingOperations.empty());
    EXPECT_TRUE(t.h.sink.last->fbPairs[0].startOperations.empty());
}

// The draw uses tile 0 while the load used tile 7, so the copy has to be found by TMEM address and
// not by tile number.
TEST(FramebufferTracking, DrawsSampleTheTileCopyOfWhatTheyLoadedFromAFramebuffer) {
    constexpr uint32_t kPlain = 0x20000;
    struct Case {
        const char* name;
        uint32_t firstLoad;
        uint32_t secondLoad;  // 0: none
        bool copied;
    };
    const Case cases[] = {
        {"loaded from the framebuffer", kFramebuffer + kRowBytes * 5, 0, true},
        {"loaded from plain memory", kPlain, 0, false},
        {"overwritten by a later load", kFramebuffer + kRowBytes * 5, kPlain, false},
    };
    for (const Case& c : cases) {
        Tracked t;
        ListWriter dl = t.drawn();
        dl.tile(7, 0, 2, 4, 0).textureImage(0, 2, 320, c.firstLoad).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        // The second load covers the same TMEM words, so the earlier framebuffer region must no
        // longer count.
        if (c.secondLoad != 0) dl.textureImage(0, 2, 320, c.secondLoad).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        dl.tile(0, 0, 2, 4, 0).tileSize(0, 0, 0, 15 * 4, 3 * 4);
        dl.otherMode(0, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);  // one cycle, the texel as it is
        dl.cmd(0xE4000000u | (100 + 16) * 4 << 12 | (20 + 4) * 4, 100 * 4 << 12 | 20 * 4);
        dl.cmd(0xE1000000u, 0).cmd(0xF1000000u, 0x04000400u);
        dl.fullSync().end();
        t.h.run(kList);
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        const auto& tiles = t.h.sink.last->drawData.callTiles;
        ASSERT_FALSE(tiles.empty()) << c.name;
        const DrawCallTile& sampled = tiles.back();
        EXPECT_EQ(sampled.inTileCopy != 0, c.copied) << c.name;
        if (c.copied) {
            // For a copied tile this field holds the copy's id in place of a hash.
            EXPECT_EQ(sampled.textureHash, 1u) << c.name;
            EXPECT_EQ(sampled.tileCopyWidth, 16u) << c.name;
            EXPECT_EQ(sampled.tileCopyHeight, 4u) << c.name;
            EXPECT_EQ(sampled.reinterpret, 0u) << c.name;
        }
    }
}

TEST(FramebufferTracking, ClosedPairsRegisterWhatTheyDrew) {
    Tracked t;
    t.drawn().fullSync().end();
    t.h.run(kList);
    const Framebuffer* fb = t.manager.find(kFramebuffer);
    ASSERT_NE(fb, nullptr);
    // The width is that of the colour image; the fill itself reaches only to x = 100.
    EXPECT_EQ(fb->width, 320u);
    EXPECT_EQ(fb->height, 11u);  // a fill rectangle covers its lower edge
    EXPECT_EQ(fb->addressEnd, kFramebuffer + kRowBytes * 11);
    EXPECT_NE(fb->lastWriteTimestamp, 0u);
}

TEST(FramebufferTracking, BackgroundsAskWhetherAFramebufferHoldsTheirRows) {
    struct Case {
        const char* name;
        uint32_t address;
        bool expected;
    };
    const Case cases[] = {
        {"drawn rows", kFramebuffer + kRowBytes * 2, true},
        {"rows never drawn", kFramebuffer + kRowBytes * 40, false},
        {"half a pixel into a row", kFramebuffer + kRowBytes * 2 + 1, false},
    };
    for (const Case& c : cases) {
        Tracked t;
        t.drawn().fullSync().end();
        t.h.run(kList);
        RDP& rdp = *t.h.state.rdp;
        // Rows 2 to 5 lie inside the fill; one byte further on, the address falls inside a 16-bit
        // pixel and the answer must be no.
        rdp.setTextureImage(0, 2, 320, c.address);
        rdp.setTile(7, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(rdp.canLoadFromFramebuffer(7, 0, 0, 15 * 4, 3 * 4), c.expected) << c.name;
    }
}

// Stands in for the framebuffer worker: counts the uploads and answers with a write of the changes
// unless told that nothing could be converted.
struct RecordingUploader : FramebufferChangeUploader {
    void uploadAndPerform(Framebuffer& framebuffer, std::vector<FramebufferOperation>& operations) override {
        uploads++;
        if (writes) operations.push_back(FramebufferOperation::makeWriteChanges(framebuffer.addressStart, 7));
    }
    void uploadChanges(Workload& workload, const std::vector<Framebuffer*>& changed,
                       std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded) override {
        (void)workload;
        // A discarded framebuffer is still recorded as asked for, but gives its address back in
        // place of a write.
        for (const Framebuffer* fb : changed) {
            changedAddresses.push_back(fb->addressStart);
            if (discards) {
                discarded.push_back(fb->addressStart);
            } else {
                operations.push_back(FramebufferOperation::makeWriteChanges(fb->addressStart, 9));
            }
        }
    }
    int uploads = 0;
    bool writes = true;
    bool discards = false;
    std::vector<uint32_t> changedAddresses;
};

// The first tick uploads a CPU write and the second finds nothing new; when the uploader adds no
// operation, the change stays open and both ticks ask, giving 2.
TEST(FramebufferTracking, WhatTheCPUWroteIntoADrawnFramebufferIsUploadedOnce) {
    struct Case {
        const char* name;
        bool cpuWrites;
        uint32_t viWidth;
        bool uploaderWrites;
        int uploads;  // over two ticks
        bool written;
    };
    const Case cases[] = {
        {"untouched since the GPU drew it", false, 320, true, 0, false},
        {"a pixel written by the CPU", true, 320, true, 1, true},
        {"shown at another width", true, 640, true, 0, false},
        {"nothing could be converted: tried again", true, 320, false, 2, false},
    };
    for (const Case& c : cases) {
        Tracked t;
        RecordingUploader uploader;
        uploader.writes = c.uploaderWrites;
        // Registered in place of the fixture's own tracker, which has no uploader, and working on
        // the same manager.
        ManagedFramebufferTracker tracker{t.manager, t.h.state.emulatorConfig, t.h.ram.view(), &uploader};
        t.h.state.setFramebufferTracker(&tracker);
        PresentRing present;
        present.ring.start();
        t.h.state.setPresentRing(&present);
        ListWriter(t.h.ram, kList)
            .colorImage(kFramebuffer, 320)
            .scissor(0, 0, 1280, 960)
            .otherMode(0x300000, 0)
            .fillRect(0, 0, 319 * 4, 239 * 4)
            .fullSync()
            .end();
        t.h.run(kList);
        // What the GPU drew is now in RDRAM.
        t.manager.hashFramebufferRAM(t.h.ram.view().base(), t.h.ram.size());
        // The write comes after the hash was taken; before it, the new byte would be part of the
        // known state and go unnoticed.
        if (c.cpuWrites) t.h.ram.byte(kFramebuffer + 1000, 0x55);

        VI vi;
        vi.status = 2;
        // One row past the start, at 2 bytes for each pixel of the shown width.
        vi.origin = kFramebuffer + 2 * c.viWidth;
        vi.width = c.viWidth;
        vi.h_start = 0x006C02EC;
        vi.v_start = 0x002501FF;
        vi.x_scale = 0x200;
        vi.y_scale = 0x400;
        t.h.state.updateScreen(vi, false);
        // Read before the second tick, so it tells what the first one queued.
        const bool written = !present.requests[0].fbOperations.empty();
        t.h.state.updateScreen(vi, false);
        present.ring.stop();
        EXPECT_EQ(uploader.uploads, c.uploads) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// An upload needs the check flag as well as a changed byte, and the second list triggers the check
// by opening a pair.
TEST(FramebufferTracking, FramebuffersTheCPUChangedAfterARenderToRAMAreUploadedBeforeTheNextPair) {
    struct Case {
        const char* name;
        bool checkRAM;
        bool cpuWrites;
        bool discards;
        std::vector<uint32_t> uploaded;
        size_t writes;              // in the next pair's start operations
        bool discardedKeepsRecord;  // the record survives
    };
    const Case cases[] = {
        {"changed by the CPU", true, true, false, {kFramebuffer}, 1, true},
        {"unchanged", true, false, false, {}, 0, true},
        {"no render to RAM since", false, true, false, {}, 0, true},
        {"rewritten too much: dropped", true, true, true, {kFramebuffer}, 0, false},
    };
    for (const Case& c : cases) {
        Tracked t;
        RecordingUploader uploader;
        uploader.discards = c.discards;
        ManagedFramebufferTracker tracker{t.manager, t.h.state.emulatorConfig, t.h.ram.view(), &uploader};
        t.h.state.setFramebufferTracker(&tracker);
        t.drawn().fullSync().end();
        t.h.run(kList);
        t.manager.hashFramebufferRAM(t.h.ram.view().base(), t.h.ram.size());
        t.h.state.checkFramebufferRAM = c.checkRAM;  // as a render to RAM leaves it
        if (c.cpuWrites) t.h.ram.byte(kFramebuffer + 2, 0x77);
        // The list sits at another address and draws elsewhere, so the tracked framebuffer changes
        // only through the CPU's byte.
        ListWriter(t.h.ram, 0x400).colorImage(0xC0000, 320).fillRect(0, 0, 40, 40).fullSync().end();
        t.h.run(0x400);
        EXPECT_EQ(uploader.changedAddresses, c.uploaded) << c.name;
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        // The last workload is now the second list's, so this is the pair that follows the change.
        const FramebufferPair& pair = t.h.sink.last->fbPairs[0];
        EXPECT_EQ(pair.startOperations.size(), c.writes) << c.name;
        EXPECT_EQ(pair.discardedFramebuffers.size(), c.discards ? 1u : 0u) << c.name;
        EXPECT_EQ(t.manager.find(kFramebuffer) != nullptr, c.discardedKeepsRecord) << c.name;
        EXPECT_FALSE(t.h.state.checkFramebufferRAM) << c.name;
    }
}

}  // namespace
}  // namespace Lumo
