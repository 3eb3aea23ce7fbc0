#include "lumo/interpreter/framebuffer_tracking.hpp"

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/workload/present_queue.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::ListWriter;

constexpr uint32_t kFramebuffer = 0x80000;
constexpr uint32_t kRowBytes = 640;  // 320 pixels of 16 bits
constexpr uint32_t kList = 0x100;

// The tracker is built from the manager and the harness's configuration and RAM, so it is declared
// after them. The state in turn gets the tracker's address, so a Tracked has to stay where it was
// built.
struct Tracked {
    InterpreterHarness h;
    FramebufferManager manager;
    ManagedFramebufferTracker tracker{manager, h.state.emulatorConfig, h.ram.view()};

    Tracked() { h.state.setFramebufferTracker(&tracker); }
    // A 320-wide 16-bit image whose rows 0 to 10 are filled, the pair still open.
    ListWriter drawn() {
        ListWriter dl(h.ram, kList);
        // Coordinates are in quarter pixels: the scissor is 320 by 240, and the fill's 40 is row
        // 10, which a fill rectangle includes. The caller adds the rest of the list and its end.
        dl.colorImage(kFramebuffer, 320).scissor(0, 0, 1280, 960).otherMode(0x300000, 0).fillRect(0, 0, 400, 40);
        return dl;
    }
    const TMEMRegion* regionAt(uint32_t start) const {
        for (const TMEMRegion& r : manager.tmemRegions)
            if (r.start == start) return &r;
        return nullptr;
    }
};

// Each case loads from the filled image in a fixture of its own and looks at the region at TMEM
// word 0. Rows 0 to 10 are drawn, so a load at row 5 hits and one at row 20 finds nothing.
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
    rows5to8.right = 16;
    rows5to8.bottom = 9;
    rows5to8.lineWidth = 16;
    // A block of texels 0 to 319 is exactly one row of the image, so its tile is 320 wide and ends
    // at row 6.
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
        dl.textureImage(0, 2, 320, c.address).tile(7, 0, 2, 4, 0);
        // Tile and palette loads take quarter texels with inclusive ends, so 15 * 4 means 16
        // texels; the block load counts whole texels.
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
        // The load closes the drawing pair and no full sync follows, so a requested copy is still
        // waiting here. A palette load queues none.
        EXPECT_EQ(t.tracker.pendingOperations.size(), c.tileId != 0 ? 1u : 0u) << c.name;
    }
}

TEST(FramebufferTracking, TheSameRectangleIsCopiedOnceAndTheCopyRunsBeforeTheNextPair) {
    Tracked t;
    ListWriter dl = t.drawn();
    // Two tiles read the same pixels into TMEM words 0 and 64. The first load fills 4 lines of 4
    // words, so the second leaves its region alone.
    dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0).tile(6, 0, 2, 4, 64);
    dl.loadTile(7, 0, 0, 15 * 4, 3 * 4).loadTile(6, 0, 0, 15 * 4, 3 * 4);
    // Drawing into a second colour image makes the pair that must carry the copy.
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
    // The first pair was closed before the copy was asked for. Run at its start, the copy would
    // read the image before it was drawn.
    EXPECT_TRUE(t.h.sink.last->fbPairs[0].startOperations.empty());
}

// The load goes through tile 7 and the draw through tile 0, both at TMEM word 0, so the copy has
// to be found by TMEM address, not by tile number. In the last case the plain load clears the
// region, and the draw must not report a copy.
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
        if (c.secondLoad != 0) dl.textureImage(0, 2, 320, c.secondLoad).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        dl.tile(0, 0, 2, 4, 0).tileSize(0, 0, 0, 15 * 4, 3 * 4);
        dl.otherMode(0, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);  // one cycle, the texel as it is
        // A rectangle from (100, 20) to (116, 24) in quarter pixels, 16 by 4 like the loaded tile.
        // The last word of the next line steps one texel per pixel on both axes.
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
            // For a tile copy the hash field carries the copy's id, and the first id is 1.
            EXPECT_EQ(sampled.textureHash, 1u) << c.name;
            EXPECT_EQ(sampled.tileCopyWidth, 16u) << c.name;
            EXPECT_EQ(sampled.tileCopyHeight, 4u) << c.name;
            EXPECT_EQ(sampled.reinterpret, 0u) << c.name;
        }
    }
}

// The full sync closes the pair, and pairClosed must leave a record of the drawn size. Eleven rows
// of 640 bytes end 7040 bytes after the start.
TEST(FramebufferTracking, ClosedPairsRegisterWhatTheyDrew) {
    Tracked t;
    t.drawn().fullSync().end();
    t.h.run(kList);
    const Framebuffer* fb = t.manager.find(kFramebuffer);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->width, 320u);
    EXPECT_EQ(fb->height, 11u);  // a fill rectangle covers its lower edge
    EXPECT_EQ(fb->addressEnd, kFramebuffer + kRowBytes * 11);
    EXPECT_NE(fb->lastWriteTimestamp, 0u);
}

// The RDP is asked after the frame has ended, so the record has to outlive the submission. The
// load covers four rows from the given address: rows 2 to 5 lie within the 11 drawn, row 40 does
// not, and an odd byte address cannot start a 16-bit pixel.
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
        rdp.setTextureImage(0, 2, 320, c.address);
        rdp.setTile(7, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(rdp.canLoadFromFramebuffer(7, 0, 0, 15 * 4, 3 * 4), c.expected) << c.name;
    }
}

// Stands in for a frame rendered to RAM: what the GPU drew is in RDRAM and hashed as the frame ends.
struct WrittenBackGPU : SubmissionGPU {
    FramebufferManager& manager;
    explicit WrittenBackGPU(FramebufferManager& m) : manager(m) {}
    void uploadDrawData(Workload&) override {}
    void uploadTransforms(Workload&) override {}
    void setupProcessingPass(Workload&) override {}
    void updateOffsets(Workload&) override {}
    void waitForUbershader() override {}
    void renderToRAM(Workload&) override {}
    void texturePass(Workload&, uint32_t) override {}
    void executeUploads() override {}
    void forgetEvictedTextures(uint64_t) override {}
    // Sets the hash that later ones are compared with, so a byte changed after the frame counts as
    // written by the CPU.
    void finishRenderToRAM(const RDRAMView& rdram) override { manager.hashFramebufferRAM(rdram.base(), rdram.size()); }
};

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
        for (const Framebuffer* fb : changed) {
            changedAddresses.push_back(fb->addressStart);
            // A discard reports the address instead of queueing a write, and the tracker then
            // destroys that record.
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

// Each case shows the same image on two screen updates. A successful upload stores the new hash,
// so the second tick uploads nothing. A failed one leaves the old hash and is tried again, which
// gives the count of 2.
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
        // Takes the place of the fixture's tracker, which was given no uploader, and works on the
        // same manager.
        ManagedFramebufferTracker tracker{t.manager, t.h.state.emulatorConfig, t.h.ram.view(), &uploader};
        t.h.state.setFramebufferTracker(&tracker);
        PresentRing present;
        present.ring.start();
        t.h.state.setPresentRing(&present);
        WrittenBackGPU gpu(t.manager);
        t.h.state.setSubmissionGPU(&gpu);
        ListWriter(t.h.ram, kList)
            .colorImage(kFramebuffer, 320)
            .scissor(0, 0, 1280, 960)
            .otherMode(0x300000, 0)
            .fillRect(0, 0, 319 * 4, 239 * 4)
            .fullSync()
            .end();
        t.h.run(kList);
        // Byte 1000 lies in row 1, at pixel 180, and changes after the frame was hashed.
        if (c.cpuWrites) t.h.ram.byte(kFramebuffer + 1000, 0x55);

        VI vi;
        vi.status = 2;
        // The origin is one 16-bit row into the image, 640 bytes at width 320, so the screen
        // update has to step back a row to reach the record's address.
        vi.origin = kFramebuffer + 2 * c.viWidth;
        vi.width = c.viWidth;
        vi.h_start = 0x006C02EC;
        vi.v_start = 0x002501FF;
        vi.x_scale = 0x200;
        vi.y_scale = 0x400;
        t.h.state.updateScreen(vi, false);
        // Read between the ticks, because the first one has to carry the write.
        const bool written = !present.requests[0].fbOperations.empty();
        t.h.state.updateScreen(vi, false);
        present.ring.stop();
        EXPECT_EQ(uploader.uploads, c.uploads) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// The first frame draws and hashes the image, the CPU may then change it, and the second frame
// draws elsewhere. The upload or discard must land in the second frame's pair, ahead of its
// drawing.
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
        WrittenBackGPU gpu(t.manager);
        t.h.state.setSubmissionGPU(&gpu);
        t.drawn().fullSync().end();
        t.h.run(kList);
        t.h.state.setSubmissionGPU(nullptr);
        t.h.state.checkFramebufferRAM = c.checkRAM;  // as a render to RAM leaves it
        if (c.cpuWrites) t.h.ram.byte(kFramebuffer + 2, 0x77);
        ListWriter(t.h.ram, 0x400).colorImage(0xC0000, 320).fillRect(0, 0, 40, 40).fullSync().end();
        t.h.run(0x400);
        EXPECT_EQ(uploader.changedAddresses, c.uploaded) << c.name;
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        const FramebufferPair& pair = t.h.sink.last->fbPairs[0];
        EXPECT_EQ(pair.startOperations.size(), c.writes) << c.name;
        EXPECT_EQ(pair.discardedFramebuffers.size(), c.discards ? 1u : 0u) << c.name;
        EXPECT_EQ(t.manager.find(kFramebuffer) != nullptr, c.discardedKeepsRecord) << c.name;
        // The request to check is used up by the frame, whether or not an image had changed.
        EXPECT_FALSE(t.h.state.checkFramebufferRAM) << c.name;
    }
}

// A one-cycle texture rectangle of tile 0, w × h pixels at (x, y), stepping `dsdx` texels (s5.10)
// per pixel from the tile's upper-left corner.
void textureRect(ListWriter& dl, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t dsdx = 0x400) {
    // Multiplication binds before the shift, so each coordinate becomes quarter pixels in its own
    // 12-bit field. A 16 by 16 rectangle at (10, 10) gives 104 for the lower right and 40 for the
    // upper left.
    dl.cmd(0xE4000000u | (x + w) * 4 << 12 | (y + h) * 4, x * 4 << 12 | y * 4);
    // The starting texel is zero on both axes. The last word holds dsdx above a fixed step of one
    // texel per line; a dsdx of 0x1000 is 4 texels.
    dl.cmd(0xE1000000u, 0).cmd(0xF1000000u, dsdx << 16 | 0x400);
}

// The clear can be recognised only when the next pair closes, since pairClosed then compares that
// pair's depth address with the previous pair's colour address. The earlier pair must also hold
// nothing but fill rectangles and have 16-bit pixels.
TEST(FramebufferTracking, FillRectanglesIntoTheNextPairsDepthImageMarkTheirPairAsADepthClear) {
    constexpr uint32_t kDepth = 0xA0000;
    struct Case {
        const char* name;
        uint32_t colorImageCommand;  // of the clearing pair
        bool alsoTextured;           // the clearing pair draws more than fill rectangles
        uint32_t depthImage;         // of the next pair
        uint32_t depthBits;          // other-mode L of the next pair's draw
        bool marked;
    };
    // The second case shows that comparing alone is enough: pairClosed looks at the depth image
    // when the pair reads or writes it. With neither bit set it never gets to the previous pair.
    const Case cases[] = {
        {"fills of the image the next pair writes and compares depth in", 0xFF100000u, false, kDepth, 0x30, true},
        {"the next pair only compares", 0xFF100000u, false, kDepth, 0x10, true},
        {"the clearing pair also drew a texture", 0xFF100000u, true, kDepth, 0x30, false},
        {"another image is the next depth image", 0xFF100000u, false, 0xB0000, 0x30, false},
        {"a 32-bit image was filled", 0xFF180000u, false, kDepth, 0x30, false},
        {"the next pair uses no depth", 0xFF100000u, false, kDepth, 0, false},
    };
    for (const Case& c : cases) {
        Tracked t;
        ListWriter dl(t.h.ram, kList);
        // Written as a raw command because each case chooses the pixel size; the low bits hold the
        // width less one.
        dl.cmd(c.colorImageCommand | (320 - 1), kDepth).scissor(0, 0, 1280, 960).otherMode(0x300000, 0);
        dl.fillColor(0xFFFCFFFC).fillRect(0, 0, 319 * 4, 239 * 4);
        if (c.alsoTextured) {
            // One textured rectangle means the pair no longer consists of fill rectangles alone,
            // so it must stay a colour pair.
            dl.otherMode(0, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);
            textureRect(dl, 0, 0, 8, 8);
        }
        dl.colorImage(kFramebuffer, 320).depthImage(c.depthImage).otherMode(0, c.depthBits);
        dl.cmd(0xFCFFFFFFu, 0xFFFCF279u);
        textureRect(dl, 10, 10, 16, 16);
        dl.fullSync().end();
        t.h.run(kList);
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        ASSERT_EQ(t.h.sink.last->fbPairCount, 2u) << c.name;
        EXPECT_EQ((t.h.sink.last->fbPairs[0].flags & FramebufferPair::kDepthOnly) != 0, c.marked) << c.name;
        EXPECT_EQ(t.h.sink.last->fbPairs[1].flags, 0) << c.name;
    }
}

// The copy holds 16-bit pixels of format 0, and a tile of another size or format has to sample a
// second copy made from it. Both operations go to the pair that draws, the copy first, since the
// conversion reads copy 1 to make copy 2.
TEST(FramebufferTracking, DrawsReadingATileCopyInAnotherFormatGetAConvertedCopy) {
    constexpr uint32_t kPalette = 0x30000;
    struct Case {
        const char* name;
        uint32_t fmt, siz;  // of the draw's tile
        uint32_t tlut;      // other-mode H TLUT bits
        uint32_t uls;       // whole texels
        uint32_t dsdx;      // s5.10
        uint32_t fixULS;
        bool converted;
        int32_t texelShift;
        uint32_t texelMask;
        uint8_t ulScaleS;
    };
    // A dsdx of 0x1000 is 4 texels, a power of two, so the palette case from texel 6 expects shift
    // 2 and a mask that drops two bits. 0xC00 is 3 texels and leaves shift 0 and a full mask. The
    // two cases from texel 1 differ in the ULS fix alone: ulScaleS is 0 with it and 1 without.
    const Case cases[] = {
        {"read as it was drawn", 0, 2, 0, 0, 0x400, 1, false, 0, 0xFFFFFFFFu, 1},
        {"read as IA16", 3, 2, 0, 0, 0x1000, 1, true, 0, 0xFFFFFFFFu, 1},
        {"read as CI8 through a palette", 2, 1, 0x8000, 0, 0x400, 1, true, 0, 0xFFFFFFFFu, 1},
        {"CI8, every 4th texel from texel 6", 2, 1, 0x8000, 6, 0x1000, 1, true, 2, ~3u, 1},
        {"CI8, every 2nd texel from texel 1", 2, 1, 0x8000, 1, 0x800, 1, true, 1, ~1u, 0},
        {"the same without the ULS fix", 2, 1, 0x8000, 1, 0x800, 0, true, 1, ~1u, 1},
        {"a step of 3 texels is no power of two", 2, 1, 0x8000, 6, 0xC00, 1, true, 0, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        Tracked t;
        t.h.state.enhancementConfig.reinterpretationFixULS = c.fixULS;
        for (uint32_t i = 0; i < 256; i++) t.h.ram.half(kPalette + 2 * i, static_cast<uint16_t>(i * 3 + 1));
        ListWriter dl = t.drawn();
        // Rows 5 to 8 of the image into TMEM: a tile copy 16 wide, 16 texels to a line.
        dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        // Word 256 is byte 2048, the start of TMEM's upper half, where palettes are read from; the
        // texels loaded at word 0 stay as they are.
        dl.textureImage(0, 2, 1, kPalette).tile(6, 0, 0, 0, 256).loadTLUT(6, 0, 0, 255 * 4, 0);
        dl.colorImage(0xC0000, 320).otherMode(c.tlut, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);
        // The copy's four lines: 16 texels of 16 bits or 32 of 8 bits each.
        const uint32_t texels = c.siz == 1 ? 32 : 16;
        // The window keeps its width and moves by uls: from texel 6 the CI8 tile spans texels 6 to
        // 37.
        dl.tile(0, c.fmt, c.siz, 4, 0).tileSize(0, c.uls * 4, 0, (c.uls + texels - 1) * 4, 3 * 4);
        textureRect(dl, 100, 20, 16, 4, c.dsdx);
        dl.fullSync().end();
        t.h.run(kList);
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        const Workload& w = *t.h.sink.last;
        ASSERT_EQ(w.fbPairCount, 2u) << c.name;
        const std::vector<FramebufferOperation>& operations = w.fbPairs[1].startOperations;
        ASSERT_EQ(operations.size(), c.converted ? 2u : 1u) << c.name;
        EXPECT_EQ(operations[0].type, FramebufferOperationType::CreateTileCopy) << c.name;
        const DrawCallTile& sampled = w.drawData.callTiles.back();
        EXPECT_EQ(sampled.usesTileCopy, 1) << c.name;
        if (!c.converted) {
            EXPECT_EQ(sampled.textureHash, 1u) << c.name;
            continue;
        }
        const FramebufferOperation::ReinterpretTile& op = operations[1].reinterpretTile;
        EXPECT_EQ(operations[1].type, FramebufferOperationType::ReinterpretTile) << c.name;
        EXPECT_EQ(op.srcTileId, 1u) << c.name;
        EXPECT_EQ(op.srcSiz, 2) << c.name;
        EXPECT_EQ(op.srcFmt, 0) << c.name;
        EXPECT_EQ(op.dstTileId, 2u) << c.name;
        EXPECT_EQ(op.dstSiz, c.siz) << c.name;
        EXPECT_EQ(op.dstFmt, c.fmt) << c.name;
        EXPECT_EQ(op.ulScaleS, c.ulScaleS) << c.name;
        EXPECT_EQ(op.ulScaleT, 1) << c.name;
        EXPECT_EQ(op.texelShift[0], c.texelShift) << c.name;
        EXPECT_EQ(op.texelMask[0], c.texelMask) << c.name;
        EXPECT_EQ(op.texelShift[1], 0) << c.name;
        EXPECT_EQ(op.texelMask[1], 0xFFFFFFFFu) << c.name;
        // The palette as TMEM held it when the draw ran (no load follows the draw).
        EXPECT_EQ(op.tlutHash, c.tlut != 0 ? State::paletteHash(t.h.state.rdp->tmem, uint8_t(c.siz), 0) : 0u) << c.name;
        EXPECT_EQ(op.tlutType, int32_t(c.tlut)) << c.name;
        EXPECT_EQ(sampled.textureHash, 2u) << "the draw samples the converted copy: " << c.name;
    }
}

// Id 1 is the copy of the framebuffer, 2 the IA16 conversion shared by the first two draws, and 3
// the IA8 one. The second draw must not queue a conversion of its own.
TEST(FramebufferTracking, EqualConversionsInOneFrameShareOneCopy) {
    Tracked t;
    ListWriter dl = t.drawn();
    dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0).loadTile(7, 0, 0, 15 * 4, 3 * 4);
    dl.colorImage(0xC0000, 320).otherMode(0, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);
    dl.tile(0, 3, 2, 4, 0).tileSize(0, 0, 0, 15 * 4, 3 * 4);
    textureRect(dl, 0, 0, 16, 4);
    // The tile set again: a new tile record with the same request.
    dl.tileSize(0, 0, 0, 15 * 4, 3 * 4);
    textureRect(dl, 40, 0, 16, 4);
    // Read as IA8: another conversion.
    dl.tile(0, 3, 1, 4, 0).tileSize(0, 0, 0, 31 * 4, 3 * 4);
    textureRect(dl, 80, 0, 16, 4);
    dl.fullSync().end();
    t.h.run(kList);
    ASSERT_NE(t.h.sink.last, nullptr);
    const Workload& w = *t.h.sink.last;
    std::vector<uint64_t> converted;
    for (const FramebufferOperation& op : w.fbPairs[1].startOperations)
        if (op.type == FramebufferOperationType::ReinterpretTile) converted.push_back(op.reinterpretTile.dstTileId);
    EXPECT_EQ(converted, (std::vector<uint64_t>{2, 3}));
    std::vector<uint64_t> sampled;
    for (const DrawCallTile& tile : w.drawData.callTiles)
        if (tile.usesTileCopy == 1) sampled.push_back(tile.textureHash);
    EXPECT_EQ(sampled, (std::vector<uint64_t>{2, 2, 3}));
}

// A 4-bit palette takes 128 bytes from 2048 + 128 * palette: number 3 covers bytes 2432 to 2559,
// and number 15 ends at 4095. An 8-bit tile reads the whole upper half, 2048 to 4095.
TEST(FramebufferTracking, PaletteHashesCoverThePaletteATileReads) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint8_t palette;
        uint32_t changedByte;
        bool differs;
    };
    const Case cases[] = {
        {"4-bit palette 3: one of its entries", 0, 3, 2048 + 128 * 3 + 5, true},
        {"4-bit palette 3: palette 9", 0, 3, 2048 + 128 * 9, false},
        {"4-bit palette 3: the lower half", 0, 3, 100, false},
        {"4-bit palette 15: the last byte of TMEM", 0, 15, 4095, true},
        {"8-bit: the last entry", 1, 0, 4095, true},
        {"8-bit: the first entry", 1, 0, 2048, true},
        {"8-bit: the lower half", 1, 0, 2047, false},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4096> tmem = {};
        for (uint32_t i = 0; i < tmem.size(); i++) tmem[i] = static_cast<uint8_t>(i * 7);
        const uint64_t before = State::paletteHash(tmem, c.siz, c.palette);
        // The exclusive or with a nonzero value is certain to change the byte, so an equal hash
        // means the byte was not covered.
        tmem[c.changedByte] ^= 0x5A;
        EXPECT_EQ(State::paletteHash(tmem, c.siz, c.palette) != before, c.differs) << c.name;
    }
}

// A load after the frame's last drawing has no later pair to carry its copy. The work must then go
// into the pair that is there, or into the single pair of a frame that draws nothing, and not run
// over into the next frame.
TEST(FramebufferTracking, CopiesAskedForAfterTheLastPairGoToIt) {
    struct Case {
        const char* name;
        bool drawFirst;  // in the same frame, before the load
    };
    const Case cases[] = {
        {"the load closed the frame's last pair", true},
        {"a frame that draws nothing", false},
    };
    for (const Case& c : cases) {
        Tracked t;
        // An earlier frame supplies the framebuffer record, so the second frame can hold the load
        // alone.
        if (!c.drawFirst) {
            t.drawn().fullSync().end();
            t.h.run(kList);
        }
        ListWriter dl = c.drawFirst ? t.drawn() : ListWriter(t.h.ram, 0x400);
        dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        dl.fullSync().end();
        t.h.run(c.drawFirst ? kList : 0x400);
        ASSERT_NE(t.h.sink.last, nullptr) << c.name;
        const Workload& w = *t.h.sink.last;
        ASSERT_EQ(w.fbPairCount, 1u) << c.name;
        ASSERT_EQ(w.fbPairs[0].startOperations.size(), 1u) << c.name;
        EXPECT_EQ(w.fbPairs[0].startOperations[0].type, FramebufferOperationType::CreateTileCopy) << c.name;
        EXPECT_FALSE(t.tracker.hasPendingWork()) << "nothing is left for the next frame: " << c.name;
    }
}

// Each frame draws the image again and asks for the same rectangle. The earlier copy is out of
// date, so one operation is expected every time, yet with id 1 again, and the pool stays at one
// entry instead of growing with the frames.
TEST(FramebufferTracking, EachFrameCopiesAgainIntoTheEntriesOfEarlierFrames) {
    Tracked t;
    for (int frame = 0; frame < 4; frame++) {
        ListWriter dl = t.drawn();
        dl.textureImage(0, 2, 320, kFramebuffer + kRowBytes * 5).tile(7, 0, 2, 4, 0);
        dl.loadTile(7, 0, 0, 15 * 4, 3 * 4).fullSync().end();
        t.h.run(kList);
        ASSERT_NE(t.h.sink.last, nullptr);
        const auto& operations = t.h.sink.last->fbPairs[0].startOperations;
        ASSERT_EQ(operations.size(), 1u) << "frame " << frame;
        EXPECT_EQ(operations[0].createTileCopy.tileId, 1u) << "frame " << frame;
    }
    EXPECT_EQ(t.manager.tileCopies.size(), 1u);
}

}  // namespace
}  // namespace Lumo
