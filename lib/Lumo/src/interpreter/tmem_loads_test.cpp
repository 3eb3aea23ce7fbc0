/*
 * Checks the TMEM load writers from two sides. The first tests hand ready-made load operations to
 * replayLoadToTMEM over a patterned RDRAM and compare all of TMEM with a reference writer, then
 * check chosen bytes at positions worked out by hand. The LoadCommands tests go through the RDP
 * instead: they set a texture image and a tile, issue a load, and look at what the workload
 * recorded, which warnings it gathered and whether a framebuffer pair was closed. The last test
 * joins the two, as recorded loads reach TMEM only once a full sync has run.
 */
#include "lumo/interpreter/tmem_loads.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "tmem_reference.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::InterpreterHarness;

// Leaves 0x30000 bytes above it in the patterned RDRAM. The longest source below, 601 rows of 128
// bytes (76928 bytes), fits in that.
constexpr uint32_t kImage = 0x10000;

// RDRAM whose console byte at address x is a scrambled function of x, so every misplaced byte shows.
FakeRDRAM patternRDRAM() {
    FakeRDRAM ram(1u << 18);
    // The `a >> 8` term matters: `a * 7` alone repeats every 256 bytes, so a row fetched 256 bytes
    // off would look right.
    for (uint32_t a = 0; a < ram.size(); a++) ram.byte(a, static_cast<uint8_t>((a * 7u) ^ (a >> 8) ^ 0x5A));
    return ram;
}

// Coordinates are passed on as they are, so their unit depends on the type. Tile and TLUT loads
// drop two fraction bits, hence the `31 * 4` for texel 31; block loads take whole texels, and
// their `lrt` is the dxt step. `siz` is the tile's pixel size, while `imageSiz` and `width` set
// the length of a source row.
LoadOperation makeLoad(LoadOperationType type, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint16_t width,
                       uint8_t imageSiz, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadOperation load;
    load.type = type;
    load.tile.fmt = fmt;
    load.tile.siz = siz;
    load.tile.line = line;
    load.tile.tmem = tmem;
    // The TMEM writers read the tile's coordinates; the load's own copies are kept equal to them.
    load.tile.uls = load.uls = uls;
    load.tile.ult = load.ult = ult;
    load.tile.lrs = load.lrs = lrs;
    load.tile.lrt = load.lrt = lrt;
    load.texture = {kImage, fmt, imageSiz, width};
    return load;
}

TEST(TMEMLoads, EveryKindOfLoadFillsTMEMAsTheReferenceDoes) {
    using T = LoadOperationType;
    struct Case {
        const char* name;
        LoadOperation load;
    };
    const Case cases[] = {
        {"16-bit tile, 32 x 32, line 8", makeLoad(T::Tile, 0, 2, 8, 0, 64, 2, 0, 0, 31 * 4, 31 * 4)},
        {"16-bit tile at an offset", makeLoad(T::Tile, 0, 2, 4, 100, 64, 2, 8 * 4, 3 * 4, 23 * 4, 9 * 4)},
        {"32-bit RGBA tile, split", makeLoad(T::Tile, 0, 3, 8, 0, 32, 3, 0, 0, 15 * 4, 15 * 4)},
        {"32-bit RGBA tile, split, tmem past the half", makeLoad(T::Tile, 0, 3, 4, 300, 16, 3, 0, 0, 7 * 4, 5 * 4)},
        {"odd row count, 8-bit", makeLoad(T::Tile, 2, 1, 2, 7, 40, 1, 0, 0, 15 * 4, 6 * 4)},
        {"4-bit tile", makeLoad(T::Tile, 2, 0, 1, 0, 64, 0, 0, 0, 31 * 4, 2 * 4)},
        {"taller than TMEM: rows skipped", makeLoad(T::Tile, 0, 2, 16, 16, 64, 2, 0, 0, 63 * 4, 63 * 4)},
        {"line 0: every row on the same words", makeLoad(T::Tile, 0, 2, 0, 0, 64, 2, 0, 0, 15 * 4, 9 * 4)},
        {"rows wider than the line", makeLoad(T::Tile, 0, 2, 2, 0, 64, 2, 0, 0, 31 * 4, 40 * 4)},
        {"rows wider than the line, many", makeLoad(T::Tile, 0, 2, 3, 5, 64, 2, 0, 0, 63 * 4, 600 * 4)},
        {"rows wider than TMEM", makeLoad(T::Tile, 0, 3, 1, 0, 2048, 3, 0, 0, 2047 * 4, 3 * 4)},
        {"split rows wider than a half", makeLoad(T::Tile, 0, 3, 2, 9, 1600, 3, 0, 0, 1500 * 4, 5 * 4)},
        {"TLUT rows wider than the line", makeLoad(T::TLUT, 0, 0, 1, 0, 64, 2, 0, 0, 40 * 4, 9 * 4)},
        {"block, dxt 0", makeLoad(T::Block, 0, 2, 0, 0, 64, 2, 0, 0, 255, 0)},
        {"block, dxt 2048", makeLoad(T::Block, 0, 2, 1, 0, 64, 2, 0, 0, 255, 2048)},
        {"block, dxt 0x555 with line 3", makeLoad(T::Block, 0, 2, 3, 40, 64, 2, 0, 0, 511, 0x555)},
        {"block, split 32-bit", makeLoad(T::Block, 0, 3, 2, 0, 32, 3, 0, 0, 255, 1024)},
        {"block, 2047 texels wraps TMEM", makeLoad(T::Block, 0, 2, 0, 200, 64, 2, 0, 0, 2047, 0)},
        {"block, dxt 0x100 from an odd word wraps TMEM", makeLoad(T::Block, 0, 2, 1, 201, 64, 2, 0, 0, 2047, 0x100)},
        {"TLUT, 256 entries at 256", makeLoad(T::TLUT, 0, 0, 0, 256, 256, 2, 0, 0, 255 * 4, 0)},
        {"TLUT, two rows", makeLoad(T::TLUT, 0, 0, 1, 256, 16, 2, 0, 0, 15 * 4, 4)},
        {"TLUT, split tile", makeLoad(T::TLUT, 0, 3, 0, 0, 16, 2, 0, 0, 15 * 4, 0)},
    };
    FakeRDRAM ram = patternRDRAM();
    for (const Case& c : cases) {
        // Both sides start from zeros, so a byte that one of them writes and the other leaves
        // alone also counts as a difference.
        TMEMBytes actual{};
        testing::ReferenceTMEM expected{};
        replayLoadToTMEM(actual, ram.view(), c.load);
        testing::referenceLoad(expected, ram.view(), c.load);
        EXPECT_EQ(actual, expected) << c.name;
        // Without this, a case in which both sides wrote nothing would pass.
        EXPECT_NE(actual, TMEMBytes{}) << c.name;
    }
}

// The expected positions here are written out by hand, so a mistake shared by the writers and the
// reference would still show.
TEST(TMEMLoads, WorkedExamples) {
    FakeRDRAM ram = patternRDRAM();
    const RDRAMView view = ram.view();
    // Second row of a 32 × 32 16-bit load with line 8: TMEM byte 64, its halves swapped.
    {
        TMEMBytes tmem{};
        replayLoadToTMEM(tmem, view, makeLoad(LoadOperationType::Tile, 0, 2, 8, 0, 32, 2, 0, 0, 31 * 4, 31 * 4));
        const uint32_t row1 = kImage + 64;
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(tmem[64 + i], view.consoleByte(row1 + 4 + i));
            EXPECT_EQ(tmem[68 + i], view.consoleByte(row1 + i));
        }
        EXPECT_EQ(tmem[0], view.consoleByte(kImage));
    }
    // 32-bit RGBA: red and green low, blue and alpha at the same offset in the high half.
    {
        TMEMBytes tmem{};
        // Eight texels are four RDRAM words, and each gives four bytes to either half of TMEM.
        replayLoadToTMEM(tmem, view, makeLoad(LoadOperationType::Tile, 0, 3, 8, 0, 32, 3, 0, 0, 7 * 4, 0));
        EXPECT_EQ(tmem[0], view.consoleByte(kImage));
        EXPECT_EQ(tmem[1], view.consoleByte(kImage + 1));
        EXPECT_EQ(tmem[0x800], view.consoleByte(kImage + 2));
        EXPECT_EQ(tmem[0x801], view.consoleByte(kImage + 3));
    }
    // Block loads: dxt 2048 swaps the halves of every second word, dxt 0 never.
    {
        TMEMBytes toggled{}, straight{};
        // Texels 0 to 15 make four words. A dxt of 2048 completes a row after every word, so word
        // 1 moves on by its own 8 bytes and by a line of 8, to byte 16.
        replayLoadToTMEM(toggled, view, makeLoad(LoadOperationType::Block, 0, 2, 1, 0, 64, 2, 0, 0, 15, 2048));
        replayLoadToTMEM(straight, view, makeLoad(LoadOperationType::Block, 0, 2, 0, 0, 64, 2, 0, 0, 15, 0));
        EXPECT_EQ(toggled[16], view.consoleByte(kImage + 8 + 4));  // word 1, one line down (8), swapped
        for (uint32_t b = 0; b < 32; b++) EXPECT_EQ(straight[b], view.consoleByte(kImage + b)) << b;
    }
    // A palette entry 0x1234 fills its TMEM word four times.
    {
        FakeRDRAM small(1u << 16);
        small.byte(0x100, 0x12);
        small.byte(0x101, 0x34);
        LoadOperation load = makeLoad(LoadOperationType::TLUT, 0, 0, 0, 0, 16, 2, 0, 0, 0, 0);
        // This RDRAM ends exactly where kImage begins, so the source has to be moved inside it.
        load.texture.address = 0x100;
        TMEMBytes tmem{};
        replayLoadToTMEM(tmem, small.view(), load);
        const uint8_t word[8] = {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34};
        EXPECT_EQ(std::memcmp(tmem.data(), word, 8), 0);
    }
    // 64 rows of 128 bytes at tmem 16: the first written row is row 32, landing at byte 128, unswapped.
    {
        TMEMBytes tmem{};
        // Row 32 comes to 128 + 32 × 128 = 4224, which wraps to byte 128, the place of row 0. An
        // even number of rows is skipped, so the swap is off again.
        replayLoadToTMEM(tmem, view, makeLoad(LoadOperationType::Tile, 0, 2, 16, 16, 64, 2, 0, 0, 63 * 4, 63 * 4));
        EXPECT_EQ(tmem[128], view.consoleByte(kImage + 32 * 128));
        EXPECT_EQ(tmem[128 + 4], view.consoleByte(kImage + 32 * 128 + 4));
    }
}

TEST(TMEMLoads, ReversedCoordinatesLoadNothing) {
    FakeRDRAM ram = patternRDRAM();
    struct Case {
        const char* name;
        LoadOperation load;
    };
    using T = LoadOperationType;
    // Each case trips a different early return. With ult 8 and lrt 0 the row count is 0 - 2 + 1 =
    // -1, and the TLUT entry count goes negative in the same way. For blocks 2047 is the last
    // accepted lrs, which the reference test covers.
    const Case cases[] = {
        {"tile with lrt above ult", makeLoad(T::Tile, 0, 2, 8, 0, 64, 2, 0, 8, 31 * 4, 0)},
        {"TLUT with lrs below uls", makeLoad(T::TLUT, 0, 0, 0, 0, 64, 2, 8, 0, 0, 0)},
        {"TLUT with lrt above ult", makeLoad(T::TLUT, 0, 0, 0, 0, 64, 2, 0, 8, 15 * 4, 0)},
        {"block with lrs 2048", makeLoad(T::Block, 0, 2, 0, 0, 64, 2, 0, 0, 2048, 0)},
    };
    for (const Case& c : cases) {
        TMEMBytes tmem{};
        replayLoadToTMEM(tmem, ram.view(), c.load);
        EXPECT_EQ(tmem, TMEMBytes{}) << c.name;
    }
}

// Commands: what a load records at command time.
struct LoadCommands : ::testing::Test {
    InterpreterHarness h;
    RDP& rdp() { return *h.state.rdp; }
    Workload& workload() { return h.state.workload(); }
};

TEST_F(LoadCommands, ARefusedLoadStoresItsSizeAndRecordsNothing) {
    rdp().setTextureImage(0, 2, 64, kImage);
    rdp().setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    // Setting the image and the tile may mark attributes of its own; clearing them ties the check
    // below to the load alone.
    h.state.drawAttributes.clear();
    rdp().loadTile(0, 40, 0, 20, 60);
    EXPECT_TRUE(workload().drawData.loadOperations.empty());
    EXPECT_FALSE(h.state.drawAttributes.any());
    // The tile takes the new coordinates even though the load is refused.
    EXPECT_EQ(rdp().tiles[0].uls, 40);
    EXPECT_EQ(rdp().tiles[0].lrt, 60);

    rdp().loadBlock(0, 0, 0, 2048, 0);
    EXPECT_TRUE(workload().drawData.loadOperations.empty());
    EXPECT_EQ(rdp().tiles[0].lrs, 2048);

    rdp().loadTile(0, 0, 0, 31 * 4, 31 * 4);
    // A count of exactly one also shows that the two refused loads left nothing behind.
    ASSERT_EQ(workload().drawData.loadOperations.size(), 1u);
    const LoadOperation& load = workload().drawData.loadOperations[0];
    EXPECT_EQ(load.type, LoadOperationType::Tile);
    EXPECT_EQ(load.tile.lrs, 31 * 4);
    EXPECT_EQ(load.texture.address, kImage);
    EXPECT_TRUE(h.state.drawAttributes.isSet(DrawAttribute::Texture));
}

TEST_F(LoadCommands, DeveloperModeWarnsOfMismatchedSizes) {
    struct Case {
        const char* name;
        bool developer;
        void (*run)(RDP&);
        // The complete list in order; an empty one means that no warning may appear.
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"TLUT from a 32-bit image into an 8-bit tile",
         true,
         [](RDP& r) {
             r.setTextureImage(0, 3, 16, kImage);
             r.setTile(1, 0, 1, 0, 256, 0, 0, 0, 0, 0, 0, 0);
             r.loadTLUT(1, 0, 0, 15 * 4, 0);
         },
         {"Load Operation #0: RDP::loadTLUT called with incorrect texture image siz 3. Loading TLUTs that don't use "
          "16-bit formats might not work correctly.",
          "Load Operation #0: RDP::loadTLUT called with incorrect tile descriptor #1 with siz 1. Loading TLUTs that "
          "don't use 4-bit formats as their tile size might not work correctly."}},
        {"the same without developer mode",
         false,
         [](RDP& r) {
             r.setTextureImage(0, 3, 16, kImage);
             r.setTile(1, 0, 1, 0, 256, 0, 0, 0, 0, 0, 0, 0);
             r.loadTLUT(1, 0, 0, 15 * 4, 0);
         },
         {}},
        {"tile load, second in the list",
         true,
         [](RDP& r) {
             r.setTextureImage(0, 2, 16, kImage);
             r.setTile(2, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);
             // This block load matches its image's size and so warns of nothing; it is there to
             // make the tile load number 1 in the message.
             r.loadBlock(2, 0, 0, 63, 2048);
             r.setTile(3, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0);
             r.loadTile(3, 0, 0, 15 * 4, 3 * 4);
         },
         {"Load Operation #1: RDP::loadTile called with texture image siz 2 and tile descriptor #3 with siz 1. "
          "Pixel size mismatch might not work correctly."}},
    };
    for (const Case& c : cases) {
        // A new harness for each case restarts the load numbering at 0 and empties the warnings.
        InterpreterHarness harness;
        harness.state.userConfig.developerMode = c.developer;
        c.run(*harness.state.rdp);
        const std::vector<Warning>& warnings = harness.state.workload().warnings;
        // Has to be an assertion that stops the test, as the loop below indexes `messages` by the
        // number of warnings.
        ASSERT_EQ(warnings.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < warnings.size(); i++) {
            EXPECT_EQ(warnings[i].message, c.messages[i]) << c.name;
            EXPECT_EQ(warnings[i].type, 0u) << c.name;
        }
    }
}

TEST_F(LoadCommands, ReplacementCheckRefusesReversedAreasWithoutTouchingTheHash) {
    rdp().setTextureImage(0, 2, 64, kImage);
    rdp().setTile(7, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    uint64_t hash = 0x1234;
    EXPECT_FALSE(rdp().checkLoadReplacement(7, 40, 0, 20, 60, 0, 2, 0, 0, &hash));
    EXPECT_FALSE(rdp().checkLoadReplacement(7, 0, 400, 20, 0, 0, 2, 0, 0, &hash));
    EXPECT_EQ(hash, 0x1234u);

    // Says yes to every hash and remembers the last one asked about, so the hash handed back can
    // be compared with the one looked up.
    struct Replacements : TextureReplacements {
        uint64_t asked = 0;
        bool hasReplacement(uint64_t h) override {
            asked = h;
            return true;
        }
    } replacements;
    h.state.setTextureReplacements(&replacements);
    EXPECT_TRUE(rdp().checkLoadReplacement(7, 0, 0, 63 * 4, 3 * 4, 0, 2, 1, 2, &hash));
    EXPECT_EQ(hash, replacements.asked);
    uint64_t other = 0;
    rdp().checkLoadReplacement(7, 0, 0, 63 * 4, 3 * 4, 0, 2, 1, 3, &other);
    EXPECT_NE(other, hash);  // the palette takes part in the hash
}

TEST_F(LoadCommands, ALoadFromWhatThePairDrewClosesThePair) {
    testing::ListWriter(h.ram, 0x100)
        .colorImage(0x80000, 320)
        .scissor(0, 0, 1280, 960)
        .otherMode(0x300000, 0)
        .fillRect(0, 0, 100 * 4, 10 * 4)
        .end();
    // The list has to run first, so that a pair with a drawn area exists for the loads to be
    // checked against.
    h.run(0x100);
    ASSERT_EQ(workload().fbPairCount, 1u);
    rdp().setTextureImage(0, 2, 320, 0x80000 + 640 * 20);  // below what was drawn
    rdp().setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 15 * 4, 3 * 4);
    EXPECT_EQ(workload().fbPairsFlushed, 0u);
    rdp().setTextureImage(0, 2, 320, 0x80000 + 640 * 5);  // rows 5 to 8: drawn
    rdp().loadTile(0, 0, 0, 15 * 4, 3 * 4);
    EXPECT_EQ(workload().fbPairsFlushed, 1u);
    EXPECT_EQ(workload().fbPairs[0].flushReason, static_cast<uint32_t>(FlushReason::SamplesColor));
}

TEST_F(LoadCommands, SubmissionReplaysTheFrameLoadsIntoTMEMInOrder) {
    FakeRDRAM& ram = h.ram;
    for (uint32_t a = 0; a < 0x800; a++) ram.byte(kImage + a, static_cast<uint8_t>(a * 3));
    rdp().setTextureImage(0, 2, 64, kImage);
    rdp().setTile(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadBlock(0, 0, 0, 63, 0);
    rdp().setTextureImage(0, 2, 64, kImage + 0x400);
    rdp().setTile(1, 0, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadBlock(1, 0, 0, 3, 0);      // overwrites TMEM words 4
    // Recording a load leaves TMEM alone; the bytes arrive when the list with the full sync runs.
    EXPECT_EQ(rdp().tmem, TMEMBytes{});  // nothing before the full sync
    testing::ListWriter(ram, 0x100).fullSync().end();
    h.run(0x100);
    EXPECT_EQ(rdp().tmem[0], ram.view().consoleByte(kImage));
    // The first load puts 32 × 3 = 96 at this byte and the second one 0, so replaying them in the
    // wrong order would leave 96. The second load is a single word, bytes 32 to 39, so byte 40
    // still comes from the first.
    EXPECT_EQ(rdp().tmem[32], ram.view().consoleByte(kImage + 0x400));
    EXPECT_EQ(rdp().tmem[40], ram.view().consoleByte(kImage + 40));
    // The index is the TMEM word a load starts at: the second load went to word 4, the first to
    // word 0.
    EXPECT_EQ(rdp().lastLoads[4].texture.address, kImage + 0x400);
    EXPECT_EQ(rdp().lastLoads[0].texture.address, kImage);
}

}  // namespace
}  // namespace Lumo
