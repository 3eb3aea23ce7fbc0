// The test tool end to end: an RDRAM image on disk, the tool's printed counts and its picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "first_picture.hpp"
#include "lumo/textures/load_operation.hpp"
#include "moving_quad.hpp"
#include "tmem_reference.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::ListWriter;

// What one run of the tool leaves behind: everything it printed, and the wait status that pclose
// gives back. The status stays at -1 when no process could be started, so a check for 0 also
// catches that.
struct ToolRun {
    std::string output;
    int status = -1;
};

// The arguments go through a shell, which splits them at spaces. Because of `2>&1`, stderr lands
// in the same string as stdout, so a test that compares the whole output also fails on an
// unexpected diagnostic.
ToolRun runTool(const std::string& arguments) {
    ToolRun run;
    FILE* pipe = popen((std::string(DLRUN_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    // fgets hands over at most 511 characters at a time; longer lines arrive in pieces and are
    // joined again by the append.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    // pclose waits for the tool to exit, so the pictures and dumps it writes are complete when the
    // caller opens them. The value is a wait status, not an exit code: 0 means a normal exit with
    // code 0, while exit code 3 shows up as 768 on Linux and a crash as the signal's number.
    run.status = pclose(pipe);
    return run;
}

// The console's view of RDRAM: each stored word's bytes in big-endian order.
std::string writeImage(FakeRDRAM& ram, const std::string& name) {
    // The process id keeps test processes that share a temporary directory apart. Within one
    // process the name alone tells images apart, so a loop that reuses a name overwrites the
    // previous image.
    const std::string path = ::testing::TempDir() + name + std::to_string(getpid());
    std::ofstream out(path, std::ios::binary);
    for (uint32_t a = 0; a < ram.size(); a += 4) {
        // Shifting the word's value makes the file independent of the host's byte order:
        // 0x12345678 is written as 12 34 56 78.
        const uint32_t w = ram.readWord(a);
        const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
        out.write(bytes, 4);
    }
    // The stream is flushed and closed as the function returns, before the caller can start the
    // tool on the path.
    return path;
}

// Compares the printed line as a whole and then samples the picture, so both the recorded counts
// and the placement on screen are pinned.
TEST(Dlrun, PrintsTheFrameAndPaintsEachShapeWhereTheViewportPutsIt) {
    FakeRDRAM ram;
    const uint32_t dl = testing::sample::writeSampleFrame(ram);
    const std::string image = writeImage(ram, "frame");
    const std::string png = image + ".png";
    const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(dl) + " --gbi f3dex2 --png " + png);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "frame 0 pairs=1 projections=2 drawcalls=2 triangles=5 vertices=7 loads=0 rate=0 copies=0\n");

    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb expand the picture to RGBA whatever the PNG stores, which
    // the stride of 4 in `rgb` relies on.
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    const auto rgb = [&](int x, int y) {
        const stbi_uc* p = pixels + 4 * (y * width + x);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // Fill colour 0x0001 in RGBA 5551 is black with coverage; the quad (red) covers pixels 10..50 ×
    // 20..50, the triangle (green) the corner at 200..250 × 100..150.
    EXPECT_EQ(rgb(5, 5), 0x000000u);
    // (30, 35) lies inside the quad, and (55, 35) is five pixels past its right edge on the same
    // row.
    EXPECT_EQ(rgb(30, 35), 0xFF0000u);
    EXPECT_EQ(rgb(55, 35), 0x000000u);
    // The triangle's right angle is at (200, 100) with legs of 50, so a point is inside while its
    // two offsets add up to less than 50: (210, 110) gives 20, (245, 145) gives 90.
    EXPECT_EQ(rgb(210, 110), 0x00FF00u);
    EXPECT_EQ(rgb(245, 145), 0x000000u);  // beyond the triangle's long edge
    stbi_image_free(pixels);
    std::remove(png.c_str());
    std::remove(image.c_str());
}

// The extended command's low 24 bits are 9, the table index of the refresh-rate operation, and its
// second word carries the 60. Each full sync closes a frame, so the two of them yield two printed
// lines, and the second must have fallen back to 0.
TEST(Dlrun, ARateSetByTheFrameHoldsForThatFrameOnly) {
    FakeRDRAM ram;
    // Two frames in one task: the first says it runs at 60, the second says nothing, and the tool has
    // no VI ticks to count.
    ListWriter(ram, 0x100).magic(1, 0x64).cmd(0x64000009, 60).fullSync().fullSync().end();
    const std::string image = writeImage(ram, "rate");
    const ToolRun run = runTool("--rdram " + image + " --dl 0x100 --gbi f3dex2");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "frame 0 pairs=0 projections=0 drawcalls=0 triangles=0 vertices=0 loads=0 rate=60 copies=0\n"
              "frame 1 pairs=0 projections=0 drawcalls=0 triangles=0 vertices=0 loads=0 rate=0 copies=0\n");
    std::remove(image.c_str());
}

// Both cases build the same list and differ only in the format of the tile that is drawn from,
// which decides whether the copied texels need converting.
TEST(Dlrun, LoadsFromAFramebufferTheFrameDrewBecomeTileCopies) {
    // Rows 5 to 8 of a cleared image loaded into TMEM, then drawn as IA16 into another image: one copy
    // of the rectangle, one conversion of it. Read as it was drawn, only the copy.
    struct Case {
        // `fmt` is the RDP's format number for the drawing tile: 0 is RGBA, as the image was
        // drawn, and 3 is IA.
        const char* name;
        uint32_t fmt;
        const char* copies;
    };
    const Case cases[] = {{"read as drawn", 0, "copies=1"}, {"read as IA16", 3, "copies=2"}};
    for (const Case& c : cases) {
        FakeRDRAM ram;
        ListWriter dl(ram, 0x100);
        // Mode 0x300000 selects the fill cycle. The scissor is in quarter pixels, so 1280 × 960 is
        // the full 320 × 240.
        dl.colorImage(0x80000, 320).scissor(0, 0, 1280, 960).otherMode(0x300000, 0).fillRect(0, 0, 400, 40);
        // A row is 320 texels of 2 bytes, so 640 * 5 moves the texture image to row 5. The tile's
        // corners are inclusive and in quarter texels: 0 to 15 across and 0 to 3 down, 16 × 4
        // texels. A line of 4 words of 8 bytes holds exactly those 16 texels.
        dl.textureImage(0, 2, 320, 0x80000 + 640 * 5).tile(7, 0, 2, 4, 0).loadTile(7, 0, 0, 15 * 4, 3 * 4);
        // Drawing moves to a second colour image, which is what makes the frame report two pairs,
        // and leaves fill mode for one-cycle mode.
        dl.colorImage(0xC0000, 320).otherMode(0, 0).cmd(0xFCFFFFFFu, 0xFFFCF279u);
        dl.tile(0, c.fmt, 2, 4, 0).tileSize(0, 0, 0, 15 * 4, 3 * 4);
        // The texture rectangle runs from (100, 20) to (116, 24), 16 × 4 pixels. The two commands
        // after it complete it: texture coordinates of 0, then steps of 0x0400, which is 1.0 with
        // ten fraction bits, so each pixel takes one texel.
        dl.cmd(0xE4000000u | 116 * 4 << 12 | 24 * 4, 100 * 4 << 12 | 20 * 4).cmd(0xE1000000u, 0);
        dl.cmd(0xF1000000u, 0x04000400u).fullSync().end();
        const std::string image = writeImage(ram, "copies");
        const ToolRun run = runTool("--rdram " + image + " --dl 256 --gbi f3dex2");
        EXPECT_EQ(run.status, 0) << c.name;
        // The trailing space keeps a count such as 20 from matching.
        EXPECT_NE(run.output.find(std::string("pairs=2 ")), std::string::npos) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.copies), std::string::npos) << c.name << ": " << run.output;
        std::remove(image.c_str());
    }
}

// The list's loads in order, each as a record the reference applies.
struct ListedLoad {
    LoadOperationType type;
    // These describe the tile that receives the load. `line` and `tmem` count 64-bit TMEM words,
    // so a line of 8 is 64 bytes, or 32 texels of 16 bits.
    uint8_t fmt, siz;
    uint16_t line, tmem, width;
    // The texel size of the image in RDRAM is kept apart from the tile's `siz`; the palette load
    // uses 2 here with a tile size of 0.
    uint8_t imageSiz;
    uint32_t address;
    // The corners mean different things per type. Tile and TLUT loads give them in quarter texels,
    // so 15 * 4 is texel 15. A block load gives the last texel's index in `lrs` (127 for 128
    // texels) and its dxt in `lrt`.
    uint16_t uls, ult, lrs, lrt;
};

// Each record is applied twice, once as commands in the list and once through the reference, and
// the two TMEM images must agree byte for byte. Loads overlap, since the first fills words 0 to
// 255 and the second starts at word 128, so both sides must apply them in the same order.
TEST(Dlrun, TMEMAfterTheFramesLoadsMatchesTheReference) {
    const ListedLoad loads[] = {
        {LoadOperationType::Tile, 0, 2, 8, 0, 64, 2, 0x10000, 0, 0, 31 * 4, 31 * 4},           // 16-bit, 32 rows
        {LoadOperationType::Tile, 0, 3, 8, 128, 32, 3, 0x12000, 0, 0, 15 * 4, 6 * 4},          // 32-bit split, 7 rows
        {LoadOperationType::Tile, 2, 1, 3, 300, 48, 1, 0x13000, 8, 4, 8 + 23 * 4, 4 + 4 * 4},  // odd rows
        {LoadOperationType::Block, 0, 2, 0, 40, 64, 2, 0x14000, 0, 0, 127, 0},                 // dxt 0
        {LoadOperationType::Block, 0, 2, 2, 80, 64, 2, 0x15000, 0, 0, 127, 2048},              // dxt 2048
        {LoadOperationType::Block, 0, 2, 4, 200, 64, 2, 0x16000, 0, 0, 255, 0x2AB},            // other dxt
        {LoadOperationType::TLUT, 0, 0, 0, 256, 16, 2, 0x17000, 0, 0, 15 * 4, 0},              // 16 palette entries
    };
    FakeRDRAM ram(1u << 18);
    // The product alone would repeat every 256 bytes; mixing in `a >> 7` changes the pattern every
    // 128 bytes, so a row read from the wrong address shows up. For example, byte 0x10000 is 0 and
    // byte 0x10100 is 2.
    for (uint32_t a = 0x10000; a < 0x18000; a++) ram.byte(a, static_cast<uint8_t>((a * 13u) ^ (a >> 7)));
    ListWriter dl(ram, 0x100);
    testing::ReferenceTMEM expected{};
    for (const ListedLoad& l : loads) {
        // The image and tile 7 have to be set before the load command, which takes its source and
        // destination from them.
        dl.textureImage(l.fmt, l.imageSiz, l.width, l.address).tile(7, l.fmt, l.siz, l.line, l.tmem);
        const uint32_t opcode = l.type == LoadOperationType::Tile    ? 0xF4
                                : l.type == LoadOperationType::Block ? 0xF3
                                                                     : 0xF0;
        // The load command has one layout for all three types; for a block the last field carries
        // dxt instead of a coordinate.
        dl.tileCommand(opcode, 7, l.uls, l.ult, l.lrs, l.lrt);
        LoadOperation op;
        op.type = l.type;
        op.tile.fmt = l.fmt;
        op.tile.siz = l.siz;
        op.tile.line = l.line;
        op.tile.tmem = l.tmem;
        op.tile.uls = l.uls;
        op.tile.ult = l.ult;
        op.tile.lrs = l.lrs;
        op.tile.lrt = l.lrt;
        // The reference gets the same address, format, size and width that the list's texture
        // image command was given.
        op.texture = {l.address, l.fmt, l.imageSiz, l.width};
        testing::referenceLoad(expected, ram.view(), op);
    }
    dl.fullSync().end();
    const std::string image = writeImage(ram, "tmem");
    const std::string tmem = image + ".tmem";
    const ToolRun run = runTool("--rdram " + image + " --dl 256 --gbi f3dex2 --tmem " + tmem);
    EXPECT_EQ(run.status, 0);
    // Checked separately from the contents, so that a load that was dropped is told apart from one
    // that went wrong.
    EXPECT_NE(run.output.find("loads=7"), std::string::npos) << run.output;
    std::ifstream in(tmem, std::ios::binary);
    testing::ReferenceTMEM actual{};
    in.read(reinterpret_cast<char*>(actual.data()), static_cast<std::streamsize>(actual.size()));
    // TMEM is 4096 bytes; a missing or short dump fails here.
    EXPECT_EQ(in.gcount(), 4096);
    EXPECT_EQ(actual, expected);
    std::remove(tmem.c_str());
    std::remove(image.c_str());
}

// An S2DEX2 background record, console offsets.
void writeBackground(FakeRDRAM& ram, uint32_t at, uint16_t imageW, uint16_t imageH, uint32_t image, uint8_t fmt,
                     uint8_t siz, uint16_t tmemH) {
    // Sizes are in quarter texels, and the frame is made as large as the image. The offsets not
    // written here, among them the scroll positions at 0 and 8, keep what the RDRAM already holds.
    ram.half(at + 2, imageW);
    ram.half(at + 6, imageW);  // frameW
    ram.half(at + 10, imageH);
    ram.half(at + 14, imageH);  // frameH
    ram.word(at + 16, image);
    ram.byte(at + 22, fmt);
    ram.byte(at + 23, siz);
    // The half at 30 has two uses in these tests: the strip height for a copy-mode background, the
    // vertical scale for a one-cycle one. The caller's `record` step overwrites it.
    ram.half(at + 30, tmemH);
}

// Red follows the column and green the row, each repeating after 32, while blue steps with every 8
// of x + y and tells those repeats apart. Texel (33, 2) has red 1, green 2 and blue 4, giving
// 0x0889. The lowest bit is the alpha and is set throughout.
uint16_t backgroundTexel(uint32_t x, uint32_t y) {
    return static_cast<uint16_t>((x & 31) << 11 | (y & 31) << 6 | ((x + y) >> 3 & 31) << 1 | 1);
}

// Runs one background command over a 320 × 240 RGBA16 image and counts the pixels of the picture
// that differ from the image inside width × height.
struct BackgroundRun {
    ToolRun run;
    // Set to ~0u when there is no 320 × 240 picture to compare, so a check for 0 wrong pixels
    // cannot pass without one.
    uint32_t wrong = 0;
};

// Pixel (x, y) should show the image's texel `shift` texels further on, wrapping at its end.
BackgroundRun runBackground(const char* gbi, uint32_t command, uint32_t otherModeH,
                            void (*record)(FakeRDRAM&, uint32_t), int width, int height, uint32_t shift = 0) {
    // The image takes 0x25800 bytes and ends at 0x45800, below the colour image at 0x80000. The
    // list at 0x100 and the record at 0x1000 lie under both, so drawing overwrites none of its
    // inputs.
    constexpr uint32_t kImageAddress = 0x20000, kRecord = 0x1000;
    FakeRDRAM ram(1u << 20);
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 320; x++) ram.half(kImageAddress + 2 * (320 * y + x), backgroundTexel(x, y));
    // The common record comes first and `record` second, since the latter replaces single fields
    // of it.
    writeBackground(ram, kRecord, 320 * 4, 240 * 4, kImageAddress, 0, 2, 0);
    record(ram, kRecord);
    // The list ends with the dialect's own end command, 0xB8 for S2DEX and 0xDF for S2DEX2. The
    // background command's second word is the record's address.
    ListWriter(ram, 0x100)
        .colorImage(0x80000, 320)
        .scissor(0, 0, 1280, 960)
        .otherMode(otherModeH, 0)
        .cmd(0xFCFFFFFFu, 0xFFFCF279u)  // the texel as it is
        .cmd(command, kRecord)
        .fullSync()
        .cmd(std::string(gbi) == "s2dex" ? 0xB8000000u : 0xDF000000u, 0);
    const std::string image = writeImage(ram, "background");
    const std::string png = image + ".png";
    BackgroundRun result;
    result.run = runTool("--rdram " + image + " --dl 256 --gbi " + gbi + " --png " + png);
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &channels, 4);
    if (pixels == nullptr || w != 320 || h != 240) {
        result.wrong = ~0u;
    } else {
        // Repeating the top three bits below the five spreads the range over a full byte: 31
        // becomes 255 and 16 becomes 132.
        const auto widen = [](uint32_t c) { return static_cast<stbi_uc>((c << 3) | (c >> 2)); };
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const stbi_uc* p = pixels + 4 * (y * 320 + x);
                // Texels are counted through the image row by row, so running off the right edge
                // continues on the next line. With a shift of 50, pixel (300, 0) is texel 350,
                // that is (30, 1); past the last texel the remainder starts again at (0, 0).
                const uint32_t at = (static_cast<uint32_t>(y * 320 + x) + shift) % (320 * 240);
                const uint16_t t = backgroundTexel(at % 320, at / 320);
                if (p[0] != widen(t >> 11 & 31) || p[1] != widen(t >> 6 & 31) || p[2] != widen(t >> 1 & 31))
                    result.wrong++;
            }
        }
    }
    stbi_image_free(pixels);
    // After a mismatch the picture and the RDRAM image stay on disk for inspection.
    if (result.wrong == 0) {
        std::remove(png.c_str());
        std::remove(image.c_str());
    }
    return result;
}

TEST(Dlrun, ACopyModeBackgroundDrawnInStripsIsTheImage) {
    // Six lines of 640 bytes fit TMEM: strips of 24 quarter lines, 40 of them.
    const BackgroundRun result = runBackground(
        "s2dex2", 0x0A000000u, 0x200000, [](FakeRDRAM& ram, uint32_t at) { ram.half(at + 30, 24); }, 320, 240);
    EXPECT_EQ(result.run.status, 0);
    // Each strip is one load and one rectangle of two triangles, and rectangles add no vertices. A
    // seventh line would need 4480 bytes, more than TMEM's 4096, hence 240 / 6 = 40 strips.
    EXPECT_NE(result.run.output.find("drawcalls=40 triangles=80 vertices=0 loads=40"), std::string::npos)
        << result.run.output;
    EXPECT_EQ(result.wrong, 0u);
}

TEST(Dlrun, AnUnscaledOneCycleBackgroundIsTheImage) {
    // Scale 1.0 both ways; the frame ends a pixel short of the image's right and bottom edges.
    const BackgroundRun result = runBackground(
        "s2dex", 0x01000000u, 0,
        [](FakeRDRAM& ram, uint32_t at) {
            // Both scales have ten fraction bits, so 1024 is 1.0. The second one replaces the
            // strip height at offset 30.
            ram.half(at + 28, 1024);
            ram.half(at + 30, 1024);
        },
        319, 239);
    EXPECT_EQ(result.run.status, 0);
    EXPECT_EQ(result.wrong, 0u) << result.run.output;
}

TEST(Dlrun, AScrolledOneCycleBackgroundWrapsAroundTheImage) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (*record)(FakeRDRAM&, uint32_t);
        uint32_t shift;
    };
    const Case cases[] = {
        {"100 lines down: strips cross the last line",
         [](FakeRDRAM& ram, uint32_t at) {
             ram.half(at + 8, 100 * 32);
             ram.half(at + 28, 1024);
             ram.half(at + 30, 1024);
         },
         100 * 320},
        {"50 texels right: lines straddle the right edge",
         [](FakeRDRAM& ram, uint32_t at) {
             // From pixel 270 on, each picture line shows the start of the image's next line.
             ram.half(at + 0, 50 * 32);
             ram.half(at + 28, 1024);
             ram.half(at + 30, 1024);
         },
         50},
        {"both",
         [](FakeRDRAM& ram, uint32_t at) {
             // Both wraps meet here: pixel (313, 6) shows the image's very first texel.
             ram.half(at + 0, 7 * 32);
             ram.half(at + 8, 233 * 32);
             ram.half(at + 28, 1024);
             ram.half(at + 30, 1024);
         },
         233 * 320 + 7},
    };
    for (const Case& c : cases) {
        const BackgroundRun result = runBackground("s2dex", 0x01000000u, 0, c.record, 319, 239, c.shift);
        EXPECT_EQ(result.run.status, 0) << c.name;
        EXPECT_EQ(result.wrong, 0u) << c.name << "\n" << result.run.output;
    }
}

// None of these lists reaches a full sync, so the tool has no frame to report. It must still exit
// normally: a crash would show in the status, and an endless loop would keep the test from
// finishing.
TEST(Dlrun, RunawayListsAndBadAddressesEndCleanly) {
    struct Case {
        const char* name;
        // The last case starts at 0x3FFFFF8, far beyond the 64 KiB image, so it needs no list. The
        // far branch first points segment 5 at 0x7FFFFF00 and then branches through that segment.
        uint32_t listAddress;
        void (*write)(FakeRDRAM&);
    };
    const Case cases[] = {
        {"a list that branches to itself", 0x100, [](FakeRDRAM& ram) { ListWriter(ram, 0x100).branch(0x100); }},
        {"a list that calls itself", 0x100, [](FakeRDRAM& ram) { ListWriter(ram, 0x100).call(0x100); }},
        {"a branch far past RDRAM", 0x100,
         [](FakeRDRAM& ram) { ListWriter(ram, 0x100).cmd(0xDB060000u | 5 << 2, 0x7FFFFF00).branch(0x05000000); }},
        {"a list address past RDRAM", 0x3FFFFF8, [](FakeRDRAM&) {}},
    };
    for (const Case& c : cases) {
        FakeRDRAM ram(1u << 16);
        c.write(ram);
        const std::string image = writeImage(ram, "runaway");
        const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(c.listAddress) + " --gbi f3dex2");
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("submitted no frame"), std::string::npos) << c.name;
        std::remove(image.c_str());
    }
}

// The single-sample pictures at both scales must match the stored ones exactly; multisampling is
// then held to a range instead, because it is meant to change edge pixels.
TEST(Dlrun, OnTheGPUTheFirstPicturesFrameIsTheReviewedPicture) {
    FakeRDRAM ram;
    const uint32_t dl = testing::writeFirstPictureFrame(ram);
    const std::string image = writeImage(ram, "first-picture");
    struct Row {
        const char* name;
        const char* options;
    };
    const Row rows[] = {{"first-picture-1x", "--scale 1"}, {"first-picture-2x", "--scale 2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string png = image + "-" + row.name + ".png";
        const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(dl) + " --gbi f3dex2 --gpu " +
                                    row.options + " --png " + png);
        ASSERT_EQ(run.status, 0) << run.output;
        testing::Picture drawn, reviewed;
        ASSERT_TRUE(testing::readPicture(png, drawn)) << run.output;
        ASSERT_TRUE(testing::readPicture(std::string(LUMO_TESTDATA) + "/" + row.name + ".png", reviewed));
        // Counts the differing pixels and keeps the largest channel difference, which only serves
        // the failure message.
        const testing::PictureDifference difference = testing::comparePictures(drawn, reviewed);
        EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest << "; see " << png;
        std::remove(png.c_str());
    }
    // Four samples smooth only the edges.
    const std::string png = image + "-4x.png";
    const ToolRun run =
        runTool("--rdram " + image + " --dl " + std::to_string(dl) + " --gbi f3dex2 --gpu --samples 4 --png " + png);
    ASSERT_EQ(run.status, 0) << run.output;
    testing::Picture drawn, reviewed;
    ASSERT_TRUE(testing::readPicture(png, drawn)) << run.output;
    ASSERT_TRUE(testing::readPicture(std::string(LUMO_TESTDATA) + "/first-picture-1x.png", reviewed));
    const testing::PictureDifference difference = testing::comparePictures(drawn, reviewed);
    // No difference at all would mean the samples had no effect. The upper bound is 3 percent of
    // the picture, 2304 pixels, so a change reaching beyond the edges fails.
    EXPECT_GT(difference.pixels, 0u);
    EXPECT_LT(difference.pixels, 320u * 240u * 3u / 100u);
    std::remove(png.c_str());
    std::remove(image.c_str());
}

TEST(Dlrun, OnTheGPUTheRDRAMWrittenOutHoldsWhatTheFrameDrew) {
    FakeRDRAM ram;
    const uint32_t dl = testing::writeFirstPictureFrame(ram);
    const std::string image = writeImage(ram, "first-picture-ram");
    const std::string out = image + ".out";
    const ToolRun run =
        runTool("--rdram " + image + " --dl " + std::to_string(dl) + " --gbi f3dex2 --gpu --rdram-out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream file(out, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The tool writes back the whole RDRAM, so offsets into the file are RDRAM addresses.
    ASSERT_EQ(bytes.size(), ram.size());
    // Big-endian RGBA16 at the colour image: the fill colour in the corner and at the right edge, the
    // triangle over it, all read back from what the GPU drew.
    const auto pixel = [&](uint32_t x, uint32_t y) {
        const size_t at = testing::kFirstPictureColorImage + (y * 320 + x) * 2;
        return uint16_t(bytes[at] << 8 | bytes[at + 1]);
    };
    // The read-back dithers each channel by at most one step of 5 bits. (The frame's depth image
    // begins at row 204 of its colour image, so rows past it hold depth.)
    const auto nearFill = [&](uint16_t value) {
        // The fill holds red 3, green 5, blue 8 and a set alpha bit. Red 2 to 4, green 4 to 6 and
        // blue 7 to 9 therefore pass, while the alpha bit must be exact.
        constexpr uint16_t kFill = 0x1951;
        for (int shift : {11, 6, 1})
            if (std::abs(int(value >> shift & 31) - int(kFill >> shift & 31)) > 1) return false;
        return (value & 1) == 1;
    };
    EXPECT_TRUE(nearFill(pixel(0, 0))) << std::hex << pixel(0, 0);
    EXPECT_TRUE(nearFill(pixel(319, 100))) << std::hex << pixel(319, 100);
    EXPECT_FALSE(nearFill(pixel(60, 200))) << "the triangle drew over the fill: " << std::hex << pixel(60, 200);
    EXPECT_EQ(pixel(60, 200) & 1, 1) << "opaque";
    std::remove(out.c_str());
    std::remove(image.c_str());
}

// Pixels whose colour channels differ by more than 2.
uint32_t pixelsApart(const testing::Picture& a, const testing::Picture& b) {
    // Walks four bytes at a time over the pixels both pictures hold and leaves alpha out of the
    // comparison.
    uint32_t apart = 0;
    for (size_t p = 0; p + 3 < a.rgba.size() && p + 3 < b.rgba.size(); p += 4)
        for (size_t c = 0; c < 3; c++)
            if (std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c])) > 2) {
                // One channel is enough; leaving the loop counts the pixel once however many
                // channels differ.
                apart++;
                break;
            }
    return apart;
}

// With two presented frames per game frame, the first must show the quad halfway between its last
// two positions, 1.0 and 2.0, and the second the last position itself. A frame drawn directly at
// 1.5 serves as the reference.
TEST(Dlrun, OnTheGPUTheLastTwoFramesArePresentedAsNFrames) {
    FakeRDRAM frames(1u << 21);
    // Written last to first, because each frame takes the address of the list that follows it; the
    // 0 ends the chain.
    const uint32_t third = testing::writeMovingQuadFrame(frames, 2.0f, 0x30000, 0);
    const uint32_t second = testing::writeMovingQuadFrame(frames, 1.0f, 0x20000, third);
    const uint32_t first = testing::writeMovingQuadFrame(frames, 0.0f, 0x10000, second);
    const std::string image = writeImage(frames, "moving");
    const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(first) +
                                " --gbi f3dex2 --gpu --interp 2 --png " + image + ".png");
    ASSERT_EQ(run.status, 0) << run.output;
    FakeRDRAM midpoint(1u << 21);
    const uint32_t list = testing::writeMovingQuadFrame(midpoint, 1.5f);
    const std::string midpointImage = writeImage(midpoint, "midpoint");
    const ToolRun direct = runTool("--rdram " + midpointImage + " --dl " + std::to_string(list) +
                                   " --gbi f3dex2 --gpu --png " + midpointImage + ".png");
    ASSERT_EQ(direct.status, 0) << direct.output;
    testing::Picture between, last, reference;
    // Given `image.png`, the tool numbers the presented frames and writes `image-1.png` and
    // `image-2.png`.
    ASSERT_TRUE(testing::readPicture(image + "-1.png", between)) << run.output;
    ASSERT_TRUE(testing::readPicture(image + "-2.png", last)) << run.output;
    ASSERT_TRUE(testing::readPicture(midpointImage + ".png", reference)) << direct.output;
    ASSERT_EQ(between.width, 320u);
    // Up to 384 pixels may differ from the midpoint. The last frame must differ by more than 1536,
    // which shows that the two presented pictures are not the same one.
    EXPECT_LE(pixelsApart(between, reference), 320u * 240u / 200u) << "frame 1 of 2 is the midpoint";
    EXPECT_GT(pixelsApart(last, reference), 320u * 240u / 50u) << "frame 2 of 2 is the last game frame";
    for (const std::string& file : {image, image + "-1.png", image + "-2.png", midpointImage, midpointImage + ".png"})
        std::remove(file.c_str());
}

}  // namespace
}  // namespace Lumo
