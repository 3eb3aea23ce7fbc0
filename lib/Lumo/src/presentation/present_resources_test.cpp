// The output pass and bloom drawn offscreen: viewport fitting, bloom sizes and the pictures they
// produce, under validation with synchronisation checks.
#include "lumo/presentation/present_resources.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"
#include "present_test_frame.hpp"

using namespace tessera;
using namespace tessera::testing;
using Lumo::testing::recordPresentFrame;
using Lumo::testing::viShowing;

namespace {

// Only the size of the target is read from a swap chain by the output pass.
class SizedSwapChain : public RenderSwapChain {
public:
    uint32_t width;
    uint32_t height;
    SizedSwapChain(uint32_t width, uint32_t height) : width(width), height(height) {}
    // The remaining overrides are stubs that report failure or nothing. No image can be acquired
    // or presented through this class, so the tests draw to a texture of their own.
    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override { return false; }
    void waitForPresent() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return true; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(RenderCommandSemaphore*, uint32_t*) override { return false; }
    RenderWindow getWindow() const override { return nullptr; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 0; }
};

// The VI is 320 x 240 at scale 4, a picture of 1280 x 960 in a window that is wider in proportion.
TEST(PresentViewport, FourThreePictureInAWideWindowIsPillarboxed) {
    SizedSwapChain swapChain(1920, 1080);
    const Lumo::VI vi = viShowing(320, 240);
    RenderViewport viewport;
    RenderRect scissor;
    Lumo::PresentResources::computeOutputViewport(swapChain, vi, {4.0f, 4.0f}, 1, true, viewport, scissor);
    // m = 1080 / 960: the picture fills the height, with equal bars left and right.
    EXPECT_FLOAT_EQ(viewport.height, 1080.0f);
    EXPECT_FLOAT_EQ(viewport.width, 1440.0f);
    EXPECT_FLOAT_EQ(viewport.x, 240.0f);
    EXPECT_FLOAT_EQ(viewport.y, 0.0f);
    EXPECT_FLOAT_EQ(viewport.maxDepth, 1.0f);
    // The scissor stores edges, so the right one is 240 + 1440 = 1680, not the width.
    EXPECT_EQ(scissor.left, 240);
    EXPECT_EQ(scissor.top, 0);
    EXPECT_EQ(scissor.right, 1680);
    EXPECT_EQ(scissor.bottom, 1080);
}

// The VI is 640 wide on purpose. With useVISize false it must not count: 320 x 240 gives m = 400 /
// 320 = 1.25, a height of 300 and bars of (600 - 300) / 2 = 150. Using the VI would give a height
// of only 150.
TEST(PresentViewport, TallWindowLetterboxesAndFixedSizeIgnoresTheVI) {
    SizedSwapChain swapChain(400, 600);
    const Lumo::VI vi = viShowing(640, 240);
    RenderViewport viewport;
    RenderRect scissor;
    Lumo::PresentResources::computeOutputViewport(swapChain, vi, {1.0f, 1.0f}, 1, false, viewport, scissor);
    // Fitted as a 320 x 240 picture: the width fills, bars above and below.
    EXPECT_FLOAT_EQ(viewport.width, 400.0f);
    EXPECT_FLOAT_EQ(viewport.height, 300.0f);
    EXPECT_FLOAT_EQ(viewport.y, 150.0f);
    EXPECT_EQ(scissor.top, 150);
    EXPECT_EQ(scissor.bottom, 450);
}

// Covers both ways of getting an empty picture, a framebuffer size of 0 and a scale of 0, beside
// two cases that must still draw. The fixed size takes no notice of the VI, so a blanked one still
// gives a picture there.
TEST(PresentViewport, APictureWithoutAreaGivesNoViewport) {
    SizedSwapChain swapChain(640, 480);
    struct Case {
        const char* name;
        uint32_t fbWidth, fbHeight;
        bool useVISize;
        Lumo::Float2 scale;
        bool picture;
    };
    const Case cases[] = {
        {"blanked VI", 0, 0, true, {1, 1}, false},
        {"blanked VI, fixed size", 0, 0, false, {1, 1}, true},
        {"resolution scale 0", 320, 240, true, {0, 0}, false},
        {"ordinary picture", 320, 240, true, {1, 1}, true},
    };
    for (const Case& c : cases) {
        const Lumo::VI vi = viShowing(c.fbWidth, c.fbHeight);
        RenderViewport viewport;
        RenderRect scissor;
        EXPECT_EQ(
            Lumo::PresentResources::computeOutputViewport(swapChain, vi, c.scale, 1, c.useVISize, viewport, scissor),
            c.picture)
            << c.name;
        // Checked in the failing cases too: the outputs must be finite numbers even when the
        // function returns false.
        for (const float f : {viewport.x, viewport.y, viewport.width, viewport.height}) {
            EXPECT_TRUE(std::isfinite(f)) << c.name;
        }
        EXPECT_EQ(viewport.width > 0.0f, c.picture) << c.name;
        EXPECT_EQ(scissor.right > scissor.left, c.picture) << c.name;
    }
}

TEST(PresentBloom, StrengthFollowsTheLevel) {
    EXPECT_FLOAT_EQ(Lumo::PresentResources::bloomStrengthForLevel(0), 0.0f);
    EXPECT_FLOAT_EQ(Lumo::PresentResources::bloomStrengthForLevel(1), 0.6f);
    EXPECT_FLOAT_EQ(Lumo::PresentResources::bloomStrengthForLevel(2), 1.2f);
    // A level past the last known one turns bloom off instead of using the strongest setting.
    EXPECT_FLOAT_EQ(Lumo::PresentResources::bloomStrengthForLevel(3), 0.0f);
}

// Draws whole frames into an offscreen target and reads them back. The resources member lives
// through all draws of one test, which lets tests check what is kept or remade from one frame to
// the next.
class PresentPassTest : public Lumo::testing::LumoGpuTest {
protected:
    std::unique_ptr<RenderTexture> input;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    Lumo::PresentResources resources;
    Lumo::VI vi;

    void SetUp() override {
        LumoGpuTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // looked for here before going on.
        if (HasFatalFailure()) {
            return;
        }
        vi = viShowing(320, 240);
    }

    void TearDown() override {
        // Members are destroyed only after TearDown has finished. The GPU objects are therefore
        // freed by hand before the base class cleans up, with the framebuffer going before the
        // texture it was made from.
        resources.release();
        framebuffer.reset();
        target.reset();
        input.reset();
        LumoGpuTest::TearDown();
    }

    // A picture of width x height: reddish left half, bluish right half (too grey to glow), a pure
    // green square in the middle, which glows.
    void makeInput(uint32_t width, uint32_t height) {
        std::vector<uint32_t> texels(size_t(width) * height);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                // The square is 16 pixels wide and high: in a 320 x 240 input it covers columns
                // 152 to 167 and rows 112 to 127. The subtraction is unsigned, so width and height
                // must be at least 16.
                const bool square =
                    x >= width / 2 - 8 && x < width / 2 + 8 && y >= height / 2 - 8 && y < height / 2 + 8;
                texels[y * width + x] =
                    square ? rgba(0, 255, 0) : (x < width / 2 ? rgba(150, 90, 90) : rgba(90, 90, 150));
            }
        }
        input = makeTexture2D(width, height, RenderFormat::R8G8B8A8_UNORM, 0);
        upload(input.get(), width, height, texels);
    }

    // Records one frame, waits for it and returns its pixels row by row, so column x of row y is
    // at y * targetWidth + x. Parameters not set here keep the defaults of PresentPassParams.
    std::vector<uint32_t> draw(uint32_t targetWidth, uint32_t targetHeight, uint32_t bloomLevel, uint32_t filteringMode,
                               Lumo::Float2 scale = {1, 1}) {
        // The target is made by the first draw and then reused, so all draws within one test must
        // ask for the same size.
        if (target == nullptr) {
            target = makeTexture2D(targetWidth, targetHeight, RenderFormat::B8G8R8A8_UNORM,
                                   RenderTextureFlag::RENDER_TARGET);
            framebuffer = makeFramebuffer(target.get());
        }
        // Lives only for this call, which is enough because params is used only while the frame is
        // recorded.
        SizedSwapChain swapChain(targetWidth, targetHeight);
        Lumo::PresentPassParams params;
        params.device = device.get();
        params.commandList = commandList.get();
        params.inputTexture = input.get();
        params.swapChain = &swapChain;
        params.shaderLibrary = library.get();
        params.resolutionScale = scale;
        // The input size is read from the texture itself, so it cannot disagree with what
        // makeInput created.
        params.inputWidth = static_cast<const VulkanTexture*>(input.get())->desc.width;
        params.inputHeight = static_cast<const VulkanTexture*>(input.get())->desc.height;
        params.filteringMode = filteringMode;
        params.vi = &vi;
        params.bloomLevel = bloomLevel;

        recordPresentFrame(resources, params, target.get(), framebuffer.get());
        submitAndWait();
        // The output pass draws in the swap chain's blue-first order; the checks below read red first.
        std::vector<uint32_t> texels = readBack(target.get(), targetWidth, targetHeight, RenderFormat::B8G8R8A8_UNORM);
        for (uint32_t& texel : texels) {
            // Swaps the lowest byte with the third and keeps green and alpha in place: 0xFF112233
            // becomes 0xFF332211.
            texel = (texel & 0xFF00FF00u) | ((texel >> 16) & 0xFFu) | ((texel & 0xFFu) << 16);
        }
        return texels;
    }
};

TEST_F(PresentPassTest, BloomOffKeepsOnePixelTexturesAndDrawsThePicture) {
    makeInput(320, 240);
    const std::vector<uint32_t> pixels = draw(160, 120, 0, 0);
    EXPECT_EQ(resources.bloomWidth, 1u);
    EXPECT_EQ(resources.bloomHeight, 1u);
    EXPECT_EQ(resources.halfBloomWidth, 1u);
    EXPECT_FLOAT_EQ(resources.bloomStrength, 0.0f);
    // The pass sets are created only once bloom is really drawn, so a frame without bloom leaves
    // them null.
    EXPECT_EQ(resources.bloomPassSets[0], nullptr);
    // All three samples lie on row 60. The target is half the input's size, so columns 20, 140 and
    // 80 show input columns near 40, 280 and 160: the left half, the right half and the square.
    EXPECT_TRUE(nearColor(pixels[60 * 160 + 20], rgba(150, 90, 90))) << describeColor(pixels[60 * 160 + 20]);
    EXPECT_TRUE(nearColor(pixels[60 * 160 + 140], rgba(90, 90, 150))) << describeColor(pixels[60 * 160 + 140]);
    EXPECT_TRUE(nearColor(pixels[60 * 160 + 80], rgba(0, 255, 0))) << describeColor(pixels[60 * 160 + 80]);
}

TEST_F(PresentPassTest, PictureAtResolutionScaleFourGetsBloomOfThreeTwentyByTwoForty) {
    makeInput(1280, 960);
    // The small target shows that the bloom size follows the picture and not the window: 320 x 240
    // at scale 4 is 1280 x 960, which is brought down to 240 lines.
    draw(64, 48, 1, 1, {4.0f, 4.0f});
    EXPECT_EQ(resources.bloomWidth, 320u);
    EXPECT_EQ(resources.bloomHeight, 240u);
    EXPECT_EQ(resources.halfBloomWidth, 160u);
    EXPECT_EQ(resources.halfBloomHeight, 120u);
    EXPECT_FLOAT_EQ(resources.bloomStrength, 0.6f);
}

// Here the 480 lines come from the VI itself at scale 1, and the width is halved with them: 640 *
// 240 / 480 = 320.
TEST_F(PresentPassTest, InterlacedPictureGetsBloomOfTwoFortyLines) {
    vi = viShowing(640, 480);
    makeInput(640, 480);
    draw(64, 48, 2, 1);
    EXPECT_EQ(resources.bloomHeight, 240u);
    EXPECT_EQ(resources.bloomWidth, 320u);
}

// The target has the input's size, so target and input pixels line up and the two draws differ
// only in their bloom level.
TEST_F(PresentPassTest, BloomBrightensAroundTheBrightSquare) {
    makeInput(320, 240);
    const std::vector<uint32_t> without = draw(320, 240, 0, 0);
    const std::vector<uint32_t> with = draw(320, 240, 2, 0);
    // Just outside the green square, on the blue side: bloom adds its light.
    const uint32_t at = 120 * 320 + 172;
    // Green is the channel to watch, as the glow comes from a pure green square and the blue side
    // has a green of only 90. Column 172 is five pixels past the square's last column, 167.
    const int greenWithout = (without[at] >> 8) & 0xFF;
    const int greenWith = (with[at] >> 8) & 0xFF;
    EXPECT_GT(greenWith, greenWithout + 10) << describeColor(without[at]) << " vs " << describeColor(with[at]);
    // Far from it the picture is unchanged.
    EXPECT_TRUE(nearColor(with[20 * 320 + 20], without[20 * 320 + 20], 3));
    // Turning bloom off again shrinks the textures and keeps the pass sets.
    draw(320, 240, 0, 0);
    // The wanted size of 1 x 1 no longer matches 320 x 240, so the textures were remade. The last
    // of the six sets stands for them all, as they are created in one loop.
    EXPECT_EQ(resources.bloomWidth, 1u);
    EXPECT_NE(resources.bloomPassSets[5], nullptr);
}

TEST_F(PresentPassTest, FilteringModesShareOrRemakeTheVISet) {
    makeInput(320, 240);
    draw(160, 120, 0, 1);
    const RenderSampler* linear = resources.viSetSampler;
    // Kept only to compare addresses. The draw in mode 0 below replaces the set, after which this
    // pointer must not be followed.
    VideoInterfaceDescriptorSet* set = resources.viSet.get();
    draw(160, 120, 0, 2);
    EXPECT_EQ(resources.viSet.get(), set) << "linear and anti-aliased scaling share the linear sampler";
    EXPECT_EQ(resources.viSetSampler, linear);
    // Mode 0 needs the nearest sampler. Samplers are fixed when a set is made, so the set cannot
    // simply be updated.
    draw(160, 120, 0, 0);
    EXPECT_NE(resources.viSetSampler, linear);
}

TEST_F(PresentPassTest, BlankedVIPresentsOnlyTheClearedFrame) {
    makeInput(320, 240);
    vi = viShowing(0, 0);
    // Level 2 matters as well: the picture size is then held at 1 x 1, so the bloom passes still
    // run without dividing by zero, and only the output draw is left out.
    for (const uint32_t bloomLevel : {0u, 2u}) {
        const std::vector<uint32_t> pixels = draw(160, 120, bloomLevel, 1);
        // The first, a central and the last pixel must all keep the clear colour.
        for (const uint32_t at : {0u, 60u * 160u + 80u, 119u * 160u + 159u}) {
            EXPECT_EQ(pixels[at], rgba(0, 0, 0)) << "bloom level " << bloomLevel << ", pixel " << at;
        }
    }
}

// The picture is scaled by 100 / 240 and spans columns 33.3 to 166.7. Columns 10 and 190 fall in
// the bars, 40 and 160 just inside the picture. The bars must match exactly because nothing is
// drawn over the clear colour there.
TEST_F(PresentPassTest, WideTargetShowsBlackBarsBesideThePicture) {
    makeInput(320, 240);
    const std::vector<uint32_t> pixels = draw(200, 100, 0, 0);
    // 4:3 in 2:1: the picture is 133 wide, centred, with 33 columns of black on each side.
    EXPECT_EQ(pixels[50 * 200 + 10], rgba(0, 0, 0));
    EXPECT_EQ(pixels[50 * 200 + 190], rgba(0, 0, 0));
    EXPECT_TRUE(nearColor(pixels[50 * 200 + 40], rgba(150, 90, 90))) << describeColor(pixels[50 * 200 + 40]);
    EXPECT_TRUE(nearColor(pixels[50 * 200 + 160], rgba(90, 90, 150))) << describeColor(pixels[50 * 200 + 160]);
}

}  // namespace
