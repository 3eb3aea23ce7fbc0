// Frames through the whole renderer: the real application on the CPU driver, its State recording
// RDP commands, the workload thread drawing them, the render to RAM, and the present thread showing
// what the VI points at, under the validation layer, whose every message fails the test.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "lumo/application/application.hpp"
#include "lumo/editor/game_editor.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/interpreter/rdp.hpp"
#include "lumo/interpreter/renderer_submission.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "vulkan_test_env.hpp"

namespace Lumo {
namespace {

using namespace tessera;

const bool librariesKept = (tessera::testing::keepVulkanLibrariesLoaded(), true);

constexpr uint32_t kColorImage = 0x100000;
constexpr uint32_t kDepthImage = 0x200000;
// Other mode H of a one-cycle draw without dither, and with the RGB dither on noise.
constexpr uint32_t kOneCycle = 0x00082C30;
constexpr uint32_t kOneCycleNoise = kOneCycle | 0x80;
constexpr uint32_t kFill = 0x00382C30;
// Other mode L: depth compare and update, depth from the primitive depth.
constexpr uint32_t kDepthFromPrimitive = 0x34;

class ApplicationFrames : public ::testing::Test {
protected:
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    uint32_t vi[14] = {};
    uint32_t miInterrupt = 0;
    std::unique_ptr<Application> app;
    ApplicationPaths paths;
    std::filesystem::path folder;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("lumo_frames_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
    }

    // Makes and sets up the application; `configure` may change its settings first.
    void start(const std::function<void(Application&)>& configure = {}) {
        tessera::testing::takeValidationMessages();
        tessera::testing::enableValidation();
        ApplicationCore core;
        core.rdram = rdram.data();
        core.rdramSize = uint32_t(rdram.size());
        core.miInterruptRegister = &miInterrupt;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[i];
        app = std::make_unique<Application>(core, paths);
        if (configure) configure(*app);
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
        const auto* vulkan = static_cast<VulkanInterface*>(app->renderInterface.get());
        ASSERT_NE(vulkan->debugMessenger, VK_NULL_HANDLE) << "the validation layer is not active";
    }

    void TearDown() override {
        if (app != nullptr) {
            if (app->rasterShaderCache != nullptr && app->rasterShaderCache->getUber() != nullptr) {
                app->rasterShaderCache->getUber()->waitForPipelineCreation();
            }
            app->end();
            app.reset();
        }
        for (const std::string& message : tessera::testing::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
        if (!folder.empty()) std::filesystem::remove_all(folder);
        SDL_Quit();
    }

    // One frame: `draw` records RDP commands, the VI shows the 16-bit image of 320 pixels a row at
    // `shown`, and the call returns once the workload thread and the present thread are done with it.
    void frame(const std::function<void(RDP&)>& draw, uint32_t shown = kColorImage) {
        State& state = *app->state;
        state.displayListCPUTimer.start();
        draw(*state.rdp);
        state.submitFrame();
        state.displayListCPUTimer.end();
        vi[0] = 0x3202;
        vi[1] = shown + 640;
        vi[2] = 320;
        vi[9] = (0x6C << 16) | (0x6C + 640);
        vi[10] = (0x25 << 16) | (0x25 + 474);
        vi[12] = 0x200;
        vi[13] = 0x400;
        app->updateScreen();
        app->workloadQueue->waitForCounter(state.workloadCounter);
        app->presentQueue->waitForCounter(state.presentCounter);
    }

    // A one-cycle rectangle in the primitive colour over (10, 10) to (160, 120).
    static void primitiveRectangle(RDP& rdp, uint32_t otherModeH, uint32_t otherModeL = 0) {
        rdp.setColorImage(0, 2, 320, kColorImage);
        rdp.setOtherMode(otherModeH, otherModeL);
        rdp.setCombine(0xFCFFFFFFFFFDF6FBull);
        rdp.setPrimColor(0, 0, 0x20C040FF);
        rdp.fillRect(40, 40, 640, 480);
    }

    // The flags of the rectangle draws a renderer prepared last.
    static std::vector<uint8_t> rectangleFlags(const FramebufferRenderer* renderer) {
        std::vector<uint8_t> flags;
        if (renderer == nullptr) return flags;
        for (const Instruction& instruction : renderer->instructions) {
            if (instruction.kind == InstructionKind::Rectangle) flags.push_back(instruction.flags & 6);
        }
        return flags;
    }

    // The texels of a texture of the application's device as bytes, rows of `width`.
    std::vector<uint8_t> readBack(RenderTexture* texture, uint32_t width, uint32_t height, uint32_t texelBytes) {
        RenderDevice* device = app->device.get();
        std::unique_ptr<RenderCommandQueue> queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        std::unique_ptr<RenderCommandList> list = queue->createCommandList();
        std::unique_ptr<RenderCommandFence> fence = device->createCommandFence();
        RenderBufferDesc desc;
        desc.size = uint64_t(width) * height * texelBytes;
        desc.heapType = RenderHeapType::READBACK;
        std::unique_ptr<RenderBuffer> readback = device->createBuffer(desc);
        list->begin();
        const RenderTextureBarrier toSource = {texture, RenderTextureLayout::COPY_SOURCE};
        const RenderBufferBarrier toDestination = {readback.get(), RenderBufferAccessBit::WRITE};
        list->barriers(RenderBarrierStage::COPY, &toDestination, 1, &toSource, 1);
        auto* vkTexture = static_cast<VulkanTexture*>(texture);
        VkBufferImageCopy region = {};
        region.bufferRowLength = width;
        region.bufferImageHeight = height;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(static_cast<VulkanCommandList*>(list.get())->vk, vkTexture->vk,
                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, static_cast<VulkanBuffer*>(readback.get())->vk, 1,
                               &region);
        const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
        list->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
        std::vector<uint8_t> texels(size_t(width) * height * texelBytes);
        if (const void* mapped = readback->map()) {
            std::memcpy(texels.data(), mapped, texels.size());
            readback->unmap();
        }
        return texels;
    }
};

TEST_F(ApplicationFrames, PostBlendNoiseReachesTheDrawsOfBothTheWorkloadAndTheRenderToRAM) {
    start();
    struct Case {
        const char* name;
        bool noise;
        bool negative;
        uint8_t flags;  // bit 1: noise passes follow; bit 2: the subtracting one only
    };
    const Case cases[] = {
        {"noise off", false, false, 0},
        {"noise on", true, false, 2},
        {"negative noise", true, true, 6},
    };
    for (const Case& c : cases) {
        // As the editor's checkboxes change them.
        app->state->emulatorConfig.postBlendNoise = c.noise;
        app->state->emulatorConfig.postBlendNoiseNegative = c.negative;
        {
            std::lock_guard lock(app->sharedState->configMutex);
            app->sharedState->emulatorConfig = app->state->emulatorConfig;
        }
        frame([](RDP& rdp) { primitiveRectangle(rdp, kOneCycleNoise); });
        const std::vector<uint8_t> expected = {c.flags};
        EXPECT_EQ(rectangleFlags(app->workloadGPU->framebufferRenderer()), expected) << c.name << ": workload";
        EXPECT_EQ(rectangleFlags(app->submission->framebufferRenderer()), expected) << c.name << ": render to RAM";
    }
    // Without noise dither the draw has no extra passes whatever the setting.
    frame([](RDP& rdp) { primitiveRectangle(rdp, kOneCycle); });
    EXPECT_EQ(rectangleFlags(app->workloadGPU->framebufferRenderer()), std::vector<uint8_t>{0});
}

TEST_F(ApplicationFrames, AFramebufferLastDrawnAsDepthIsShownFromItsDepth) {
    // The VI's own framebuffer is shown, not the last one fully redrawn.
    start([](Application& a) { a.enhancementConfig.presentationMode = PresentationMode::Console; });
    // The first presents size the swap chain, which drops every target once.
    frame([](RDP& rdp) { primitiveRectangle(rdp, kOneCycle); });
    frame([](RDP& rdp) { primitiveRectangle(rdp, kOneCycle); });
    // An image drawn as colour in one frame, drawn into as the depth buffer in the next, and shown.
    frame([](RDP& rdp) {
        rdp.setColorImage(0, 2, 320, kDepthImage);
        rdp.setOtherMode(kFill, 0);
        rdp.setFillColor(0x00010001);
        rdp.fillRect(0, 0, 1280, 960);
    });
    frame(
        [](RDP& rdp) {
            rdp.setDepthImage(kDepthImage);
            rdp.setPrimDepth(0x4000, 0);
            primitiveRectangle(rdp, kOneCycle, kDepthFromPrimitive);
        },
        kDepthImage);
    std::lock_guard lock(app->sharedState->renderTargetMutex);
    const Framebuffer* depth = app->framebufferManager->find(kDepthImage);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->lastWriteUsage, 0u) << "the depth drawn last was not taken into the colour target";
    RenderTarget* shown = app->renderTargetManager->get({kDepthImage, 320, 2, uint32_t(RenderTargetUsage::Color)});
    ASSERT_FALSE(shown->isEmpty());
    const uint32_t width = shown->textureWidth, height = shown->textureHeight;
    const uint32_t texelBytes = shown->format == RenderFormat::R16G16B16A16_UNORM ? 8 : 4;
    const std::vector<uint8_t> texels = readBack(shown->getResolvedTexture(), width, height, texelBytes);
    ASSERT_EQ(texels.size(), size_t(width) * height * texelBytes);
    // The bytes of N64 pixel (x, y).
    const auto at = [&](uint32_t x, uint32_t y) {
        const size_t texel = size_t(y * height / 240) * width + x * width / 320;
        return std::vector<uint8_t>(texels.begin() + long(texel * texelBytes),
                                    texels.begin() + long((texel + 1) * texelBytes));
    };
    // Outside the drawn depth the colour clear stays: black with the coverage bit.
    const std::vector<uint8_t> outside = at(5, 5);
    EXPECT_EQ(std::count(outside.begin(), outside.end(), 0), long(texelBytes * 3 / 4));
    EXPECT_NE(at(80, 60), outside) << "inside, the depth words are shown, not the colour drawn before";
}

TEST_F(ApplicationFrames, F2AndF4FlipTheWorkloadQueuesAndTheTextureCachesFlags) {
    start();
    const auto press = [this](SDL_Scancode key) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        return app->sdlEventFilter(&event);
    };
    struct Case {
        const char* name;
        SDL_Scancode key;
        std::function<bool()> flag;
        bool initial;
    };
    const Case cases[] = {
        {"F2", SDL_SCANCODE_F2, [this] { return app->workloadQueue->debugFlag.load(); }, false},
        {"F3", SDL_SCANCODE_F3, [this] { return app->presentQueue->ring().forceRAMPresent.load(); }, false},
        {"F4", SDL_SCANCODE_F4, [this] { return app->textureCache->replacementMapEnabled(); }, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flag(), c.initial) << c.name;
        EXPECT_TRUE(press(c.key)) << c.name;
        EXPECT_EQ(c.flag(), !c.initial) << c.name;
        EXPECT_TRUE(press(c.key)) << c.name;
        EXPECT_EQ(c.flag(), c.initial) << c.name;
    }
}

TEST_F(ApplicationFrames, AConfigurationEditedInTheEditorIsSavedOnceTheWorkloadThreadAppliedIt) {
    paths.appDataPath = folder / "lumo";
    paths.useConfigurationFile = true;
    start([](Application& a) { a.userConfig.developerMode = true; });
    const std::filesystem::path file = folder / "lumo" / "lumo.json";
    const auto saved = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(saved().find("\"refreshRateTarget\": 77"), std::string::npos);
    // As the editor changes a setting: published, not yet taken over.
    app->userConfig.refreshRateTarget = 77;
    app->updateUserConfig(false);
    app->gameEditor->userConfigurationChanged = true;
    app->processDisplayLists(rdram.data(), 0x100, 0x100, false);
    EXPECT_EQ(saved().find("\"refreshRateTarget\": 77"), std::string::npos) << "saved before it was applied";
    frame([](RDP& rdp) { primitiveRectangle(rdp, kOneCycle); });
    app->processDisplayLists(rdram.data(), 0x100, 0x100, false);
    EXPECT_NE(saved().find("\"refreshRateTarget\": 77"), std::string::npos) << saved();
    EXPECT_FALSE(app->gameEditor->userConfigurationChanged);
}

}  // namespace
}  // namespace Lumo
