// The test tool end to end: an RDRAM image on disk, the tool's printed counts and its picture.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::ListWriter;

// The status is the raw value from pclose, so comparing it with 0 accepts only a normal exit with
// code 0. It stays -1 when the pipe cannot be opened, which makes such a comparison fail.
struct ToolRun {
    std::string output;
    int status = -1;
};

ToolRun runTool(const std::string& arguments) {
    ToolRun run;
    // The shell splits the arguments and merges the error stream into the output, so an unexpected
    // error line also breaks an exact comparison of the text.
    FILE* pipe = popen((std::string(DLRUN_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    // Closing comes after the loop has read to the end of the output, so the tool is never left
    // blocked on a full pipe.
    run.status = pclose(pipe);
    return run;
}

// The console's view of RDRAM: each stored word's bytes in big-endian order.
std::string writeImage(FakeRDRAM& ram, const std::string& name) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // images.
    const std::string path = ::testing::TempDir() + name + std::to_string(getpid());
    std::ofstream out(path, std::ios::binary);
    for (uint32_t a = 0; a < ram.size(); a += 4) {
        const uint32_t w = ram.readWord(a);
        const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
        out.write(bytes, 4);
    }
    return path;
}

TEST(Dlrun, PrintsTheFrameAndPaintsEachShapeWhereTheViewportPutsIt) {
    FakeRDRAM ram;
    const uint32_t dl = testing::sample::writeSampleFrame(ram);
    const std::string image = writeImage(ram, "frame");
    const std::string png = image + ".png";
    const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(dl) + " --gbi f3dex2 --png " + png);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "frame 0 pairs=1 projections=2 drawcalls=2 triangles=5 vertices=7\n");

    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels fixes the pixel stride that the lambda below relies on: pixel (30, 35)
    // starts at byte 4 * (35 * 320 + 30) = 44920.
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
    EXPECT_EQ(rgb(30, 35), 0xFF0000u);
    EXPECT_EQ(rgb(55, 35), 0x000000u);
    EXPECT_EQ(rgb(210, 110), 0x00FF00u);
    EXPECT_EQ(rgb(245, 145), 0x000000u);  // beyond the triangle's long edge
    stbi_image_free(pixels);
    std::remove(png.c_str());
    std::remove(image.c_str());
}

TEST(Dlrun, RunawayListsAndBadAddressesEndCleanly) {
    struct Case {
        const char* name;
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
    // There is no time limit here: the read loop in runTool waits until the tool closes its
    // output, so a list that never ended would hang the test instead of failing it.
    for (const Case& c : cases) {
        // A fresh 65536-byte memory per case keeps one case's commands out of the next. The list
        // address 0x100 lies inside it, 0x3FFFFF8 far outside.
        FakeRDRAM ram(1u << 16);
        c.write(ram);
        const std::string image = writeImage(ram, "runaway");
        const ToolRun run = runTool("--rdram " + image + " --dl " + std::to_string(c.listAddress) + " --gbi f3dex2");
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("submitted no frame"), std::string::npos) << c.name;
        std::remove(image.c_str());
    }
}

}  // namespace
}  // namespace Lumo
