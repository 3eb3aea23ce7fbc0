// Frames as the renderer runs them: the State records a frame, its submission uploads the draw data
// and asks for the textures (or renders the frame to RAM), and the workload thread records the
// frame's pairs into the framebuffer's render target.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "first_picture.hpp"
#include "interpreter/display_list_fixture.hpp"
#include "lumo/application/offline_renderer.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "moving_quad.hpp"
#include "platform/testing/log_capture.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::Picture;

// The renderer as the application makes it, over RDRAM of its own, at one sample per pixel unless
// asked for more.
class Renderer {
public:
    Renderer(tessera::RenderInterface* renderInterface, tessera::RenderDevice* device, ShaderLibrary* library,
             float scale, bool threaded = true, uint32_t samples = 1)
        : offline_(renderInterface, device, library, ram.view(), {scale, samples, threaded}) {}

    // Runs one F3DEX2 task and, threaded, waits until the workload thread drew its frame.
    void runFrame(uint32_t list) {
        offline_.interpreter().startTaskWithDialect(GBIType::F3DEX2);
        offline_.runFrame(list);
    }
    Workload& recordFrame(uint32_t list) {
        offline_.interpreter().startTaskWithDialect(GBIType::F3DEX2);
        Workload* w = offline_.recordFrame(list);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    void present(Workload& workload, uint32_t set, float weight) { offline_.present(workload, set, weight); }
    State& state() { return offline_.state(); }
    WorkloadGPU& gpu() { return offline_.gpu(); }
    RendererSubmission& submission() { return offline_.submission(); }
    OfflineRenderer& offline() { return offline_; }
    RenderTarget* target(uint32_t address, uint32_t width) { return offline_.resolvedTarget(address, width, 2); }
    void setMatching(bool matching) { offline_.matching = matching; }
    // Presentation at `rate` frames a second, as the refresh-rate setting asks for it.
    void presentAt(uint32_t rate) {
        SharedRenderState& shared = offline_.shared();
        std::lock_guard lock(shared.configMutex);
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = rate;
        shared.configPending = true;
    }
    // The present thread's part: the framebuffer it showed, fully redrawn, is marked as presented.
    void markPresented(uint32_t address) {
        std::lock_guard work(offline_.shared().workMutex);
        Framebuffer* framebuffer = offline_.framebuffers().find(address);
        ASSERT_NE(framebuffer, nullptr);
        framebuffer->displayed = true;
    }
    SharedRenderState& shared() { return offline_.shared(); }

    FakeRDRAM ram{1u << 21};

private:
    OfflineRenderer offline_;
};

class WorkloadQueueFrame : public testing::LumoWorkerTest {
protected:
    Picture readTarget(RenderTarget* target, uint32_t width, uint32_t height) {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgba = readBackBytes(target->getResolvedTexture(), width, height, 4);
        for (size_t p = 3; p < picture.rgba.size(); p += 4) picture.rgba[p] = 255;
        return picture;
    }
};

TEST_F(WorkloadQueueFrame, TheStatesFrameDrawsThroughTheWorkloadThreadAsTheReviewedPicture) {
    for (const auto& [name, scale] : {std::pair{"first-picture-1x", 1.0f}, std::pair{"first-picture-2x", 2.0f}}) {
        SCOPED_TRACE(name);
        Renderer renderer(renderInterface.get(), device.get(), library.get(), scale);
        renderer.runFrame(testing::writeFirstPictureFrame(renderer.ram));
        EXPECT_GE(renderer.gpu().framesRecorded(), 1u);
        RenderTarget* target = renderer.target(testing::kFirstPictureColorImage, 320);
        ASSERT_NE(target, nullptr);
        ASSERT_FALSE(target->isEmpty());
        const auto width = uint32_t(320 * scale), height = uint32_t(240 * scale);
        const Picture picture = readTarget(target, width, height);
        const std::string file = std::string("workload-") + name + ".png";
        ASSERT_TRUE(testing::writePicture(file, picture));
        Picture reviewed;
        ASSERT_TRUE(testing::readPicture(std::string(LUMO_TESTDATA) + "/" + name + ".png", reviewed));
        const testing::PictureDifference difference = testing::comparePictures(picture, reviewed);
        EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest << "; see "
                                         << std::filesystem::absolute(file);
    }
    expectNoValidationMessages();
}

TEST_F(WorkloadQueueFrame, EightBitTilesOverTheSameTexelsDrawInTheirOwnPalettesColours) {
    constexpr uint32_t kImage = 0x100000, kTexels = 0x3000, kPalette = 0x3200, kList = 0x4000;
    constexpr uint32_t kTLUTRGBA16 = 2u << 14;
    Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f);
    // 16 x 16 texels, every one naming entry 5.
    for (uint32_t i = 0; i < 256; i += 4) renderer.ram.word(kTexels + i, 0x05050505u);
    struct Frame {
        uint16_t entry;
        uint8_t red, green, blue;
    };
    const Frame frames[] = {{0xF801, 255, 0, 0}, {0x003F, 0, 0, 255}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(::testing::Message() << "entry " << f.entry);
        for (uint32_t e = 0; e < 256; e++) renderer.ram.half(kPalette + e * 2, e == 5 ? f.entry : 0x0001);
        testing::ListWriter dl(renderer.ram, kList);
        dl.colorImage(kImage, 320)
            .scissor(0, 0, 320 * 4, 240 * 4)
            .otherMode(3u << 20, 0)
            .fillColor(0x00010001u)
            .fillRect(0, 0, 319 * 4, 239 * 4)
            .textureImage(0, 2, 1, kPalette)
            .tile(7, 0, 0, 0, 256)
            .loadTLUT(7, 0, 0, 255 * 4, 0)
            .textureImage(2, 1, 16, kTexels)
            .tile(7, 2, 1, 2, 0)
            .loadTile(7, 0, 0, 15 * 4, 15 * 4)
            .tile(0, 2, 1, 2, 0, 0)
            .tileSize(0, 0, 0, 15 * 4, 15 * 4)
            .otherMode(6u << 9 | kTLUTRGBA16, 0)
            .cmd(0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 15u << 5 | 31u,
                 15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 1u << 15 | 7u << 12 | 1u << 9 | 1u << 6 | 7u << 3 | 1u)
            .cmd(0xE4000000u | (40 * 4) << 12 | (40 * 4), (24 * 4) << 12 | (24 * 4))
            .cmd(0xE1000000u, 0)
            .cmd(0xF1000000u, 0x400u << 16 | 0x400u)
            .fullSync()
            .end();
        renderer.runFrame(kList);
        RenderTarget* target = renderer.target(kImage, 320);
        ASSERT_NE(target, nullptr);
        const Picture picture = readTarget(target, 320, 240);
        const uint8_t* inside = &picture.rgba[(32 * 320 + 32) * 4];
        EXPECT_EQ(inside[0], f.red);
        EXPECT_EQ(inside[1], f.green);
        EXPECT_EQ(inside[2], f.blue);
    }
    expectNoValidationMessages();
}

// A font strip of three 8 × 8 glyph cells in RGBA16 whose every texel differs from its neighbours:
// red is its column (0-23), green its row, blue full. The frame draws the middle six columns of each
// cell as a glyph, the way the game draws text: each glyph loaded into a tile of its own that clamps,
// then a texture rectangle one texel per pixel, point-sampled, over a black background. The cells'
// outer columns are the neighbouring texels a glyph must never show.
constexpr uint32_t kGlyphImage = 0x100000, kGlyphStrip = 0x3000, kGlyphList = 0x4000;
constexpr uint32_t kStripColumns = 24, kGlyphWidth = 6, kGlyphHeight = 8;

uint32_t writeGlyphFrame(FakeRDRAM& ram) {
    for (uint32_t row = 0; row < kGlyphHeight; row++) {
        for (uint32_t column = 0; column < kStripColumns; column++)
            ram.half(kGlyphStrip + (row * kStripColumns + column) * 2,
                     uint16_t(column << 11 | row << 6 | 31u << 1 | 1));
    }
    testing::ListWriter dl(ram, kGlyphList);
    dl.colorImage(kGlyphImage, 320)
        .scissor(0, 0, 320 * 4, 240 * 4)
        .otherMode(3u << 20, 0)
        .fillColor(0x00010001u)
        .fillRect(0, 0, 319 * 4, 239 * 4)
        .otherMode(6u << 9, 0)
        .cmd(0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 15u << 5 | 31u,
             15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 1u << 15 | 7u << 12 | 1u << 9 | 1u << 6 | 7u << 3 | 1u);
    constexpr uint32_t kClampST = 2u << 18 | 2u << 8;
    for (uint32_t g = 0; g < 3; g++) {
        const uint32_t s0 = 8 * g + 1, s1 = s0 + kGlyphWidth - 1, x = 40 + 20 * g, y = 100;
        dl.textureImage(0, 2, kStripColumns, kGlyphStrip)
            .tile(7, 0, 2, 2, 0)
            .cmd(0xE6000000u, 0)
            .loadTile(7, s0 * 4, 0, s1 * 4, (kGlyphHeight - 1) * 4)
            .cmd(0xE7000000u, 0)
            .cmd(0xF5000000u | 2u << 19 | 2u << 9, kClampST)
            .tileSize(0, s0 * 4, 0, s1 * 4, (kGlyphHeight - 1) * 4)
            .cmd(0xE4000000u | (x + kGlyphWidth) * 4 << 12 | (y + kGlyphHeight) * 4, x * 4 << 12 | y * 4)
            .cmd(0xE1000000u, s0 * 32 << 16)
            .cmd(0xF1000000u, 0x400u << 16 | 0x400u);
    }
    dl.fullSync().end();
    return kGlyphList;
}

// Runs of equal values along a line, as (value, length).
std::vector<std::pair<int, int>> runsOf(const std::vector<int>& line) {
    std::vector<std::pair<int, int>> runs;
    for (int v : line) {
        if (runs.empty() || runs.back().first != v) runs.push_back({v, 0});
        runs.back().second++;
    }
    return runs;
}

TEST_F(WorkloadQueueFrame, TextAtEveryScaleShowsEachGlyphsOwnTexelsOnePerConsolePixel) {
    struct Row {
        const char* name;
        float scale;
        UserConfiguration::AspectRatio aspect;
    };
    // The program's default window is 1280 × 720: "Expand" widens the picture to 16:9 and draws 2D
    // rectangles narrower than the target's scale, at their 4:3 width.
    using Aspect = UserConfiguration::AspectRatio;
    const Row rows[] = {{"1x", 1.0f, Aspect::Original},
                        {"2x", 2.0f, Aspect::Original},
                        {"3x", 3.0f, Aspect::Original},
                        {"4x", 4.0f, Aspect::Original},
                        {"1x, expanded to 16:9", 1.0f, Aspect::Expand},
                        {"2x, expanded to 16:9", 2.0f, Aspect::Expand},
                        {"3x, expanded to 16:9", 3.0f, Aspect::Expand},
                        {"4x, expanded to 16:9", 4.0f, Aspect::Expand}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Renderer renderer(renderInterface.get(), device.get(), library.get(), row.scale);
        {
            SharedRenderState& shared = renderer.shared();
            std::lock_guard lock(shared.configMutex);
            shared.userConfig.aspectRatio = row.aspect;
            shared.swapChainWidth = 1280;
            shared.swapChainHeight = 720;
            shared.configPending = true;
        }
        renderer.runFrame(writeGlyphFrame(renderer.ram));
        RenderTarget* target = renderer.target(kGlyphImage, 320);
        ASSERT_NE(target, nullptr);
        const uint32_t width = target->textureWidth, height = target->textureHeight;
        const Picture picture = readTarget(target, width, height);
        const std::string file = std::string("workload-glyphs-") + row.name + ".png";
        ASSERT_TRUE(testing::writePicture(file, picture));
        SCOPED_TRACE("see " + std::filesystem::absolute(file).string());
        // A texel's column and row from its colour, -1 for the background.
        const auto texel = [&](uint32_t x, uint32_t y, int channel) {
            const uint8_t* p = &picture.rgba[(size_t(y) * width + x) * 4];
            return p[2] < 128 ? -1 : int(std::lround(p[channel] * 31.0 / 255.0));
        };
        // The glyphs' boxes, left to right: columns that hold any texel, between empty ones.
        std::vector<std::array<uint32_t, 4>> boxes;
        for (uint32_t x = 0; x < width; x++) {
            uint32_t top = height, bottom = 0;
            for (uint32_t y = 0; y < height; y++) {
                if (texel(x, y, 0) < 0) continue;
                top = std::min(top, y);
                bottom = y + 1;
            }
            if (top == height) continue;
            if (boxes.empty() || boxes.back()[2] != x) boxes.push_back({x, top, x, bottom});
            std::array<uint32_t, 4>& box = boxes.back();
            box = {box[0], std::min(box[1], top), x + 1, std::max(box[3], bottom)};
        }
        ASSERT_EQ(boxes.size(), 3u);
        // Rows are never corrected: each console pixel is `scale` rows high.
        const auto pitch = uint32_t(row.scale);
        for (uint32_t g = 0; g < 3; g++) {
            SCOPED_TRACE("glyph " + std::to_string(g));
            const auto& [left, top, right, bottom] = boxes[g];
            EXPECT_EQ(bottom - top, kGlyphHeight * pitch);
            // A glyph's columns share its box evenly, to a pixel where the correction leaves a fraction.
            const uint32_t shortest = (right - left) / kGlyphWidth,
                           longest = (right - left + kGlyphWidth - 1) / kGlyphWidth;
            bool rowsRight = true, columnsRight = true;
            for (uint32_t y = top; y < bottom && rowsRight; y++) {
                std::vector<int> line;
                for (uint32_t x = left; x < right; x++) line.push_back(texel(x, y, 0));
                const auto runs = runsOf(line);
                rowsRight = runs.size() == kGlyphWidth;
                for (uint32_t i = 0; i < runs.size() && rowsRight; i++) {
                    rowsRight = runs[i].first == int(8 * g + 1 + i) && uint32_t(runs[i].second) >= shortest &&
                                uint32_t(runs[i].second) <= longest;
                }
                EXPECT_TRUE(rowsRight) << "row " << y - top << " of the box samples other columns";
            }
            for (uint32_t x = left; x < right && columnsRight; x++) {
                std::vector<int> line;
                for (uint32_t y = top; y < bottom; y++) line.push_back(texel(x, y, 1));
                const auto runs = runsOf(line);
                columnsRight = runs.size() == kGlyphHeight;
                for (uint32_t i = 0; i < runs.size() && columnsRight; i++)
                    columnsRight = runs[i].first == int(i) && uint32_t(runs[i].second) == pitch;
                EXPECT_TRUE(columnsRight) << "column " << x - left << " of the box samples other rows";
            }
        }
    }
    expectNoValidationMessages();
}

TEST_F(WorkloadQueueFrame, AnInBetweenFrameEqualsTheFrameDrawnWithTheMidpointTransforms) {
    constexpr uint32_t kColor = testing::kMovingQuadColorImage;
    Picture between;
    {
        Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f, false);
        // Three game frames: the second gives the third's interpolators their history.
        for (uint32_t k = 0; k < 3; k++) {
            Workload& w = renderer.recordFrame(testing::writeMovingQuadFrame(renderer.ram, float(k)));
            renderer.present(w, k & 1, k < 2 ? 1.0f : 0.5f);
        }
        between = readTarget(renderer.target(kColor, 320), 320, 240);
    }
    Picture direct;
    {
        Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f, false);
        renderer.setMatching(false);
        Workload& w = renderer.recordFrame(testing::writeMovingQuadFrame(renderer.ram, 1.5f));
        renderer.present(w, 0, 1.0f);
        direct = readTarget(renderer.target(kColor, 320), 320, 240);
    }
    Picture last;
    {
        Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f, false);
        renderer.setMatching(false);
        Workload& w = renderer.recordFrame(testing::writeMovingQuadFrame(renderer.ram, 2.0f));
        renderer.present(w, 0, 1.0f);
        last = readTarget(renderer.target(kColor, 320), 320, 240);
    }
    ASSERT_TRUE(testing::writePicture("interpolated-between.png", between));
    ASSERT_TRUE(testing::writePicture("interpolated-direct.png", direct));
    uint32_t off = 0, offFromLast = 0;
    for (size_t p = 0; p + 3 < between.rgba.size(); p += 4) {
        for (size_t c = 0; c < 3; c++) {
            if (std::abs(between.rgba[p + c] - direct.rgba[p + c]) > 2) {
                off++;
                break;
            }
        }
        for (size_t c = 0; c < 3; c++) {
            if (std::abs(last.rgba[p + c] - direct.rgba[p + c]) > 2) {
                offFromLast++;
                break;
            }
        }
    }
    EXPECT_LE(off, 320u * 240u / 200u) << "pixels more than 2/255 apart: at most 0.5%";
    EXPECT_GT(offFromLast, 320u * 240u / 50u) << "the last game frame itself is far from the midpoint";
    expectNoValidationMessages();
}

// The same in-between frame, made by the workload thread itself: at 60 frames a second over a game
// at 30 it draws each workload twice, the first time halfway from the previous one; with several
// samples that first frame is resolved into the first interpolation target, which the present
// thread shows before the game's own frame.
TEST_F(WorkloadQueueFrame, AtTwiceTheGamesRateTheQueueResolvesTheMidpointFrameIntoTheFirstInterpolationTarget) {
    constexpr uint32_t kColor = testing::kMovingQuadColorImage;
    constexpr uint32_t kSamples = 4;
    Picture between;
    {
        Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f, true, kSamples);
        renderer.presentAt(60);
        for (uint32_t k = 0; k < 3; k++) {
            SCOPED_TRACE(::testing::Message() << "game frame " << k);
            renderer.state().setRefreshRate(30);
            renderer.runFrame(testing::writeMovingQuadFrame(renderer.ram, float(k)));
            SharedRenderState& shared = renderer.shared();
            {
                std::lock_guard lock(shared.presentationMutex);
                const PresentationSlot& slot = shared.presentationSlots[shared.presentationSlotIndex];
                // The first frame has no shown framebuffer to interpolate into yet.
                EXPECT_EQ(slot.total, k == 0 ? 1u : 2u);
                if (k != 0) {
                    EXPECT_GE(slot.produced, 1u);
                }
            }
            renderer.markPresented(kColor);
        }
        std::lock_guard lock(renderer.shared().renderTargetMutex);
        ASSERT_GE(renderer.shared().interpolationTargets.size(), 1u);
        RenderTarget* target = renderer.shared().interpolationTargets[0].get();
        ASSERT_FALSE(target->isEmpty());
        between = readTarget(target, 320, 240);
    }
    const auto drawDirectly = [&](float k) {
        Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f, false, kSamples);
        renderer.setMatching(false);
        Workload& w = renderer.recordFrame(testing::writeMovingQuadFrame(renderer.ram, k));
        renderer.present(w, 0, 1.0f);
        return readTarget(renderer.target(kColor, 320), 320, 240);
    };
    const Picture direct = drawDirectly(1.5f);
    const Picture last = drawDirectly(2.0f);
    ASSERT_TRUE(testing::writePicture("queue-interpolated-between.png", between));
    ASSERT_TRUE(testing::writePicture("queue-interpolated-direct.png", direct));
    uint32_t off = 0, offFromLast = 0;
    for (size_t p = 0; p + 3 < between.rgba.size(); p += 4) {
        for (size_t c = 0; c < 3; c++) {
            if (std::abs(between.rgba[p + c] - direct.rgba[p + c]) > 2) {
                off++;
                break;
            }
        }
        for (size_t c = 0; c < 3; c++) {
            if (std::abs(last.rgba[p + c] - direct.rgba[p + c]) > 2) {
                offFromLast++;
                break;
            }
        }
    }
    EXPECT_LE(off, 320u * 240u / 200u) << "pixels more than 2/255 apart: at most 0.5%";
    EXPECT_GT(offFromLast, 320u * 240u / 50u) << "the last game frame itself is far from the midpoint";
    expectNoValidationMessages();
}

// Console halfwords and words of RDRAM, which holds native 32-bit words.
uint32_t ramWord(const FakeRDRAM& ram, uint32_t address) { return ram.readWord(address & ~3u); }
uint16_t ramHalf(const FakeRDRAM& ram, uint32_t address) {
    const uint32_t word = ramWord(ram, address);
    return uint16_t((address & 2) != 0 ? word & 0xFFFF : word >> 16);
}

TEST_F(WorkloadQueueFrame, RenderingToRAMDrawsPairByPairSoThatLaterPairsReadWhatEarlierOnesDrew) {
    constexpr uint32_t kA = 0x100000, kB = 0x140000, kC = 0x180000;
    constexpr uint32_t kWidth = 33;  // odd rows of both pixel sizes
    constexpr uint16_t kX = 0xF83F;  // RGBA16: red 31, green 0, blue 31, alpha 1
    constexpr uint32_t kY = 0x20C0E0FF;
    constexpr uint32_t kFill = 3u << 20;
    Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f);
    renderer.state().emulatorConfig.renderToRAM = true;
    renderer.state().emulatorConfig.copyWithGPU = false;
    testing::ListWriter dl(renderer.ram, 0x4000);
    dl.colorImage(kA, kWidth)
        .scissor(0, 0, kWidth * 4, 8 * 4)
        .otherMode(kFill, 0)
        .fillColor(uint32_t(kX) << 16 | kX)
        .fillRect(0, 0, (kWidth - 1) * 4, 7 * 4);
    // Pair 2 copies 16 x 4 texels of what pair 1 drew, at one texel per pixel, point sampled.
    dl.colorImage(kB, kWidth)
        .textureImage(0, 2, kWidth, kA)
        .tile(7, 0, 2, 4, 0)
        .loadTile(7, 0, 0, 15 * 4, 3 * 4)
        .tile(0, 0, 2, 4, 0)
        .tileSize(0, 0, 0, 15 * 4, 3 * 4)
        .otherMode(6u << 9, 0)
        // The texel, in both combiner cycles: (0 - 0) x 0 + texel 0 for colour and alpha.
        .cmd(0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 15u << 5 | 31u,
             15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 1u << 15 | 7u << 12 | 1u << 9 | 1u << 6 | 7u << 3 | 1u)
        .cmd(0xE4000000u | (16 * 4) << 12 | (4 * 4), 0)
        .cmd(0xE1000000u, 0)
        .cmd(0xF1000000u, 0x400u << 16 | 0x400u);
    dl.cmd(0xFF180000u | (kWidth - 1), kC).otherMode(kFill, 0).fillColor(kY).fillRect(0, 0, (kWidth - 1) * 4, 7 * 4);
    dl.fullSync().end();
    renderer.runFrame(0x4000);
    EXPECT_EQ(renderer.submission().batches(), 3u) << "every pair boundary syncs without GPU copies";
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
            ASSERT_EQ(ramHalf(renderer.ram, kA + (y * kWidth + x) * 2), kX);
            const uint16_t copied = x < 16 && y < 4 ? kX : 0;
            ASSERT_EQ(ramHalf(renderer.ram, kB + (y * kWidth + x) * 2), copied);
            ASSERT_EQ(ramWord(renderer.ram, kC + (y * kWidth + x) * 4), kY);
        }
    }
    expectNoValidationMessages();
}

// A GPU that does not answer: a submission on the device's one queue that waits for an event only
// the host sets, so that everything submitted after it waits too. A watchdog lets it go after a
// minute, so that a renderer that waits for it without end still ends the test, which then fails.
class HeldGPU {
public:
    HeldGPU(tessera::RenderDevice* device, RenderWorker& worker)
        : device_(static_cast<tessera::VulkanDevice*>(device)->vk), worker_(worker) {
        const VkEventCreateInfo info = {VK_STRUCTURE_TYPE_EVENT_CREATE_INFO, nullptr, 0};
        EXPECT_EQ(vkCreateEvent(device_, &info, nullptr, &event_), VK_SUCCESS);
        worker_.commandList->begin();
        vkCmdWaitEvents(static_cast<tessera::VulkanCommandList*>(worker_.commandList.get())->vk, 1, &event_,
                        VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, nullptr, 0, nullptr, 0,
                        nullptr);
        worker_.commandList->end();
        worker_.execute();
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!condition_.wait_for(lock, std::chrono::minutes(1), [this] { return released_.load(); })) {
                timedOut_ = true;
                vkSetEvent(device_, event_);
            }
        });
    }
    ~HeldGPU() {
        release();
        worker_.wait();
        vkDestroyEvent(device_, event_, nullptr);
    }
    // The GPU answers again.
    void release() {
        {
            std::lock_guard lock(mutex_);
            if (!released_) vkSetEvent(device_, event_);
            released_ = true;
        }
        condition_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }
    // Whether the watchdog had to let the GPU go: something waited for it with no end.
    bool timedOut() {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    VkDevice device_;
    RenderWorker& worker_;
    VkEvent event_ = VK_NULL_HANDLE;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::atomic<bool> released_{false};
    bool timedOut_ = false;
    std::thread watchdog_;
};

TEST_F(WorkloadQueueFrame, AGPUThatDoesNotAnswerDropsTheRenderToRAMInsteadOfHoldingTheGamesFrame) {
    constexpr uint32_t kA = 0x100000, kWidth = 16;
    constexpr uint16_t kX = 0xF83F;
    Renderer renderer(renderInterface.get(), device.get(), library.get(), 1.0f);
    renderer.state().emulatorConfig.renderToRAM = true;
    renderer.state().emulatorConfig.copyWithGPU = false;
    // Short waits, so that the test does not sit through the ten seconds a real frame is given.
    renderer.offline().framebufferWorker().waitTimeoutNanoseconds = 200'000'000;
    renderer.offline().worker().waitTimeoutNanoseconds = 200'000'000;
    testing::ListWriter dl(renderer.ram, 0x4000);
    dl.colorImage(kA, kWidth)
        .scissor(0, 0, kWidth * 4, 4 * 4)
        .otherMode(3u << 20, 0)
        .fillColor(uint32_t(kX) << 16 | kX)
        .fillRect(0, 0, (kWidth - 1) * 4, 3 * 4)
        .fullSync()
        .end();
    platform::testing::LogCapture log;
    {
        HeldGPU held(device.get(), *worker);
        renderer.runFrame(0x4000);
        EXPECT_FALSE(held.timedOut()) << "the frame waited for the GPU until it was let go";
        EXPECT_TRUE(renderer.submission().droppedRenderToRAM());
        EXPECT_EQ(renderer.submission().batches(), 0u);
        EXPECT_EQ(ramHalf(renderer.ram, kA), 0u) << "nothing the GPU did not finish is read back";
        EXPECT_TRUE(log.contains("Framebuffer Graphics: the GPU did not finish a submission within 200 ms"));
        // Until the GPU answers, later frames are dropped at once rather than queued behind the first.
        renderer.runFrame(0x4000);
        EXPECT_FALSE(held.timedOut());
        EXPECT_TRUE(renderer.submission().droppedRenderToRAM());
    }
    // The GPU has answered; once it has also run what was queued behind the held submission, the
    // next frame renders and is read back.
    for (int i = 0; i < 60000 && renderer.offline().framebufferWorker().stalled(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A frame of a working GPU is given the usual time: a loaded machine's CPU renderer can take
    // longer than the short wait for its first real one.
    renderer.offline().framebufferWorker().waitTimeoutNanoseconds = RenderWorker::kDefaultWaitTimeoutNanoseconds;
    renderer.offline().worker().waitTimeoutNanoseconds = RenderWorker::kDefaultWaitTimeoutNanoseconds;
    renderer.runFrame(0x4000);
    EXPECT_FALSE(renderer.submission().droppedRenderToRAM());
    EXPECT_EQ(renderer.submission().batches(), 1u);
    for (uint32_t x = 0; x < kWidth; x++) ASSERT_EQ(ramHalf(renderer.ram, kA + 2 * x), kX) << "pixel " << x;
    EXPECT_TRUE(log.contains("Framebuffer Graphics: the GPU finished the late submission"));
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
