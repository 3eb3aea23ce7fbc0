// A swap chain on an SDL window under X: the test picture goes through the output pass, with bloom
// off and on, across a resize and a change of vertical sync, and what the X server shows of the
// window is compared with the expected picture; and the renderer's first picture, shown as drawn.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "first_picture.hpp"
#include "lumo/presentation/present_resources.hpp"
#include "lumo_gpu_test.hpp"
#include "present_test_frame.hpp"
#include "window_gpu_test.hpp"

// After the project's headers: SDL_vulkan.h declares Vulkan's handle types its own way unless
// Vulkan's header came first.
#include <SDL2/SDL_vulkan.h>

using namespace tessera;
using namespace tessera::testing;
using Lumo::testing::recordPresentFrame;
using Lumo::testing::viShowing;

namespace {

class PresentWindowTest : public Lumo::testing::WindowGpuTest {
protected:
    std::unique_ptr<RenderTexture> input;
    // What the output pass shows: the test picture unless a test points elsewhere.
    RenderTexture* shown = nullptr;
    uint32_t shownWidth = 320;
    uint32_t shownHeight = 240;
    float shownScale = 1.0f;
    Lumo::PresentResources resources;
    Lumo::VI vi;

    void SetUp() override {
        openWindow("tessera window test", 320, 240, SDL_WINDOW_RESIZABLE);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        vi = viShowing(320, 240);
        makeInput();
    }

    void TearDown() override {
        if (window == nullptr) {
            return;
        }
        resources.release();
        input.reset();
        closeWindow();
    }

    // Reddish left half, bluish right half (too grey to glow), a glowing green square in the middle.
    void makeInput() {
        std::vector<uint32_t> texels(320 * 240);
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const bool square = x >= 150 && x < 170 && y >= 110 && y < 130;
                texels[y * 320 + x] = square ? rgba(0, 255, 0) : (x < 160 ? rgba(150, 90, 90) : rgba(90, 90, 150));
            }
        }
        input = makeTexture2D(320, 240, RenderFormat::R8G8B8A8_UNORM, 0);
        upload(input.get(), 320, 240, texels);
    }

    void presentFrame(uint32_t bloomLevel) {
        resizeIfNeeded();
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        RenderTexture* image = swapChain->getTexture(index);

        Lumo::PresentPassParams params;
        params.device = device.get();
        params.commandList = commandList.get();
        params.inputTexture = shown != nullptr ? shown : input.get();
        params.swapChain = swapChain.get();
        params.shaderLibrary = library.get();
        params.resolutionScale = {shownScale, shownScale};
        params.inputWidth = shownWidth;
        params.inputHeight = shownHeight;
        params.filteringMode = 0;
        params.vi = &vi;
        params.bloomLevel = bloomLevel;

        recordPresentFrame(resources, params, image, framebuffers[index].get());
        submitAndPresent(index);
    }

    // Presents frames until the window shows what check accepts, for at most two seconds.
    template <typename Check>
    void presentUntilShown(uint32_t bloomLevel, Check check) {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::string failure;
        do {
            pumpEvents();
            presentFrame(bloomLevel);
            ASSERT_TRUE(readWindow(pixels, width, height));
            failure = check(pixels, width, height);
            if (failure.empty()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << failure;
    }

    void resizeWindow(int width, int height) {
        SDL_SetWindowSize(window, width, height);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int w = 0;
        int h = 0;
        do {
            pumpEvents();
            SDL_Vulkan_GetDrawableSize(window, &w, &h);
        } while ((w != width || h != height) && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
    }
};

std::string expectColor(const std::vector<uint32_t>& pixels, int width, int x, int y, uint32_t rgb, int tolerance = 3) {
    const uint32_t actual = pixels[size_t(y) * width + x];
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) {
            char text[128];
            snprintf(text, sizeof(text), "pixel %d,%d is %06X, expected %06X", x, y, actual, rgb);
            return text;
        }
    }
    return "";
}

TEST_F(PresentWindowTest, PresentsThePictureAcrossResizeVsyncAndBloom) {
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isEmpty());

    // Same aspect ratio as the picture: it fills the window.
    presentUntilShown(0, [](const std::vector<uint32_t>& pixels, int width, int height) {
        std::string failure = expectColor(pixels, width, 20, height / 2, 0x965A5A);
        if (failure.empty()) failure = expectColor(pixels, width, width - 20, height / 2, 0x5A5A96);
        if (failure.empty()) failure = expectColor(pixels, width, width / 2, height / 2, 0x00FF00);
        return failure;
    });
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_TRUE(swapChain->isVsyncEnabled());

    // Bloom on: green light spills out of the square.
    presentUntilShown(2, [](const std::vector<uint32_t>& pixels, int width, int height) {
        const uint32_t outside = pixels[size_t(height / 2) * width + width / 2 + 12];
        if (((outside >> 8) & 0xFF) < 0x5A + 8) {
            char text[96];
            snprintf(text, sizeof(text), "no bloom beside the square: %06X", outside);
            return std::string(text);
        }
        return expectColor(pixels, width, 10, 10, 0x965A5A, 6);
    });

    // A wider window: the picture is pillarboxed with black bars on both sides.
    resizeWindow(480, 240);
    EXPECT_TRUE(swapChain->needsResize());
    presentUntilShown(0, [](const std::vector<uint32_t>& pixels, int width, int height) {
        if (width != 480) return std::string("window width did not change");
        std::string failure = expectColor(pixels, width, 40, height / 2, 0x000000, 0);
        if (failure.empty()) failure = expectColor(pixels, width, 440, height / 2, 0x000000, 0);
        if (failure.empty()) failure = expectColor(pixels, width, 100, height / 2, 0x965A5A);
        if (failure.empty()) failure = expectColor(pixels, width, 380, height / 2, 0x5A5A96);
        return failure;
    });
    EXPECT_EQ(swapChain->getWidth(), 480u);

    // Vertical sync off takes effect at the next resize, which the swap chain asks for.
    swapChain->setVsyncEnabled(false);
    const bool immediate = static_cast<VulkanSwapChain*>(swapChain.get())->immediatePresentModeSupported;
    EXPECT_EQ(swapChain->needsResize(), immediate);
    presentUntilShown(2, [](const std::vector<uint32_t>& pixels, int width, int height) {
        return expectColor(pixels, width, 40, height / 2, 0x000000, 0);
    });
    EXPECT_EQ(swapChain->isVsyncEnabled(), !immediate);
    swapChain->setVsyncEnabled(true);
    presentUntilShown(0, [](const std::vector<uint32_t>& pixels, int width, int height) {
        return expectColor(pixels, width, 100, height / 2, 0x965A5A);
    });
    EXPECT_TRUE(swapChain->isVsyncEnabled());
}

TEST_F(PresentWindowTest, WindowWithoutAreaKeepsTheImagesAndReadsAsEmpty) {
    auto showsThePicture = [](const std::vector<uint32_t>& pixels, int width, int height) {
        return expectColor(pixels, width, 20, height / 2, 0x965A5A);
    };
    presentUntilShown(0, showsThePicture);
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    const VkSwapchainKHR images = vulkanSwapChain->vk;
    const uint32_t textureCount = swapChain->getTextureCount();

    // A swap chain without a window sees a drawable area of 0 x 0, as that of a minimised window.
    vulkanSwapChain->window = nullptr;
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize()) << "the size stays 0 x 0 and the present mode is unchanged";
    EXPECT_EQ(vulkanSwapChain->vk, images);
    EXPECT_EQ(swapChain->getTextureCount(), textureCount);
    EXPECT_NE(static_cast<VulkanTexture*>(swapChain->getTexture(0))->imageView, VK_NULL_HANDLE)
        << "the images keep their views";

    // The window back: the swap chain asks for its size again and presents.
    vulkanSwapChain->window = window;
    EXPECT_TRUE(swapChain->needsResize());
    presentUntilShown(0, showsThePicture);
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
}

TEST_F(PresentWindowTest, ShowsTheFirstPictureAsTheRendererDrewIt) {
    Lumo::testing::Picture reviewed;
    ASSERT_TRUE(Lumo::testing::readPicture(LUMO_TESTDATA "/first-picture-2x.png", reviewed));
    Lumo::RenderWorker worker(device.get(), "First Picture", RenderCommandListType::DIRECT);
    Lumo::testing::FirstPictureFrame frame(renderInterface.get(), library.get(), &worker);
    frame.render(2.0f, 1);
    ASSERT_NE(frame.picture(), nullptr);
    ASSERT_EQ(frame.width, reviewed.width);
    ASSERT_EQ(frame.height, reviewed.height);
    shown = frame.picture();
    shownWidth = frame.width;
    shownHeight = frame.height;
    shownScale = 2.0f;

    // A window the picture's size shows it pixel for pixel.
    resizeWindow(int(reviewed.width), int(reviewed.height));
    presentUntilShown(0, [&](const std::vector<uint32_t>& pixels, int width, int height) {
        if (width != int(reviewed.width) || height != int(reviewed.height)) return std::string("window size");
        size_t off = 0;
        for (size_t p = 0; p < pixels.size(); p++) {
            const uint8_t* want = &reviewed.rgba[p * 4];
            const uint32_t got = pixels[p];
            const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
            for (int c = 0; c < 3; c++) {
                if (std::abs(channels[c] - int(want[c])) > 2) {
                    off++;
                    break;
                }
            }
        }
        if (off * 50 > pixels.size()) {
            return std::to_string(off) + " of " + std::to_string(pixels.size()) + " pixels differ from the picture";
        }
        return std::string();
    });
    shown = nullptr;
    expectNoValidationMessages();
}

}  // namespace
