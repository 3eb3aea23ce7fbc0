// The renderer application in developer mode on lavapipe under X: F1 makes the inspector with the
// running API and the game editor's frame is built in it; F1 again destroys it, after which the
// editor does nothing; the window layout is kept in the data folder. Without developer mode F1 only
// prints its line.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <imgui.h>
#include <imgui_internal.h>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "lumo/application/application.hpp"
#include "lumo/editor/game_editor.hpp"
#include "lumo/inspector/inspector.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "vulkan_test_env.hpp"

// After the project's headers: X11 (through SDL_syswm.h) defines macros that break the headers above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>
// X11's status macro would replace the application's result of that name.
#undef Success

namespace Lumo {
namespace {

// The application makes its own Vulkan instance: the driver and layers are kept loaded, so that their
// allocations that outlive the process are named by library in leak reports.
const bool librariesKept = (tessera::testing::keepVulkanLibrariesLoaded(), true);

class ApplicationInspector : public ::testing::Test {
protected:
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    uint32_t miInterrupt = 0;
    uint32_t vi[14] = {};
    std::unique_ptr<Application> app;
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("lumo_inspector_" + std::to_string(::getpid()));

    void SetUp() override {
        std::filesystem::remove_all(folder);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ApplicationCore core;
        core.rdram = rdram.data();
        core.rdramSize = uint32_t(rdram.size());
        core.miInterruptRegister = &miInterrupt;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[i];
        ApplicationPaths paths;
        paths.appDataPath = folder / "lumo";
        app = std::make_unique<Application>(core, paths);
        app->userConfig.developerMode = true;
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    }

    void TearDown() override {
        if (app != nullptr) {
            if (app->rasterShaderCache != nullptr && app->rasterShaderCache->getUber() != nullptr) {
                app->rasterShaderCache->getUber()->waitForPipelineCreation();
            }
            app->end();
            app.reset();
        }
        SDL_Quit();
        std::filesystem::remove_all(folder);
    }

    SDL_Event f1() {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = SDL_SCANCODE_F1;
        return event;
    }
};

TEST_F(ApplicationInspector, F1OpensTheInspectorTheEditorDrawsInAndF1ClosesIt) {
    ASSERT_NE(app->gameEditor, nullptr);
    EXPECT_EQ(app->state->gameEditor, app->gameEditor.get());
    SDL_Event event = f1();
    EXPECT_TRUE(app->sdlEventFilter(&event));
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    Inspector& inspector = *app->presentQueue->inspector;
    EXPECT_EQ(inspector.graphicsAPI, UserConfiguration::GraphicsAPI::Vulkan) << "the API that runs, not Automatic";
    EXPECT_TRUE(inspector.hasRenderBackend());
    EXPECT_TRUE(app->inspectorOpened.load());

    // The first editor frame switches the free camera off and lowers the flag.
    app->state->debugger.freeCamera.enabled = true;
    app->state->drawGameEditor();
    EXPECT_FALSE(app->inspectorOpened.load());
    EXPECT_FALSE(app->state->debugger.freeCamera.enabled);
    app->state->drawGameEditor();  // a new window is shown from its second frame
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        ImGui::SetCurrentContext(inspector.context());
        ASSERT_NE(ImGui::GetDrawData(), nullptr);
        EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
        EXPECT_NE(ImGui::FindWindowByName("Game editor"), nullptr);
        EXPECT_EQ(ImGui::GetIO().IniFilename, Inspector::iniPath.c_str());
        EXPECT_EQ(std::filesystem::path(Inspector::iniPath), app->dataFolder.inspectorIniPath);
    }

    EXPECT_TRUE(app->sdlEventFilter(&event));
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    std::ifstream ini(app->dataFolder.inspectorIniPath);
    std::stringstream layout;
    layout << ini.rdbuf();
    EXPECT_NE(layout.str().find("[Window][Game editor]"), std::string::npos) << "saved in the data folder";
    app->gameEditor->userConfigurationChanged = false;
    app->state->drawGameEditor();  // no inspector: nothing happens
    EXPECT_FALSE(app->gameEditor->userConfigurationChanged);

    // Opened again: a new context, and the editor draws in it.
    app->toggleDebugFeature(0);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    app->state->drawGameEditor();
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        ImGui::SetCurrentContext(app->presentQueue->inspector->context());
        EXPECT_EQ(ImGui::GetIO().IniFilename, Inspector::iniPath.c_str()) << "the same ini path";
        EXPECT_NE(ImGui::FindWindowByName("Game editor"), nullptr);
    }
    app->toggleDebugFeature(0);
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
}

// The present thread draws the inspector's last frame over the picture: with nothing drawn by the
// game the picture is black, and the editor's window shows over it.
TEST_F(ApplicationInspector, ThePresentThreadDrawsTheEditorOverThePicture) {
    app->toggleDebugFeature(0);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    app->state->drawGameEditor();
    app->state->drawGameEditor();
    // Screen updates without a new picture: after a few the last request is shown again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app->presentQueue->presents() < 2 && std::chrono::steady_clock::now() < deadline) {
        app->updateScreen();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(app->presentQueue->presents(), 2u);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(app->appWindow->sdlWindow(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // A new ImGui window opens at (60, 60); its title bar and body are not black, the corner is.
    const unsigned long title = XGetPixel(image, 100, 66) & 0xFFFFFF;
    const unsigned long body = XGetPixel(image, 100, 120) & 0xFFFFFF;
    const unsigned long corner = XGetPixel(image, 10, 10) & 0xFFFFFF;
    XDestroyImage(image);
    EXPECT_NE(title, 0u);
    EXPECT_NE(body, 0u);
    EXPECT_EQ(corner, 0u);
}

// While the debugger is paused a display list is not interpreted: the game sees it done (the DP bit,
// and the SP bit for a graphics task) and no frame is recorded. Resumed, the same list records one.
TEST_F(ApplicationInspector, APausedDebuggerSkipsDisplayListsButSignalsThemDone) {
    constexpr uint32_t kList = 0x1000;
    const uint32_t fullSync[2] = {0xE9000000, 0};
    std::memcpy(rdram.data() + kList, fullSync, sizeof(fullSync));
    const uint64_t recorded = app->state->workloadCounter;

    app->state->debugger.paused = true;
    app->processDisplayLists(rdram.data(), kList, kList + 8, false);
    EXPECT_EQ(miInterrupt, 0x20u);
    miInterrupt = 0;
    app->processDisplayLists(rdram.data(), kList, 0, true);
    EXPECT_EQ(miInterrupt, 0x21u);
    EXPECT_EQ(app->state->workloadCounter, recorded) << "nothing was interpreted";

    app->state->debugger.paused = false;
    miInterrupt = 0;
    app->processDisplayLists(rdram.data(), kList, kList + 8, false);
    EXPECT_EQ(app->state->workloadCounter, recorded + 1) << "the full sync submitted its frame";
    EXPECT_EQ(miInterrupt, 0x20u);
}

TEST_F(ApplicationInspector, WithoutDeveloperModeF1OnlyPrintsItsLine) {
    app->userConfig.developerMode = false;
    ::testing::internal::CaptureStdout();
    app->toggleDebugFeature(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
}

}  // namespace
}  // namespace Lumo
