// The renderer ends while the event thread keeps feeding its window filter: in developer mode the
// filter reads the State and the present queue and takes the inspector's lock, all of which the end
// of the renderer destroys. Run under ThreadSanitizer too.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "lumo/application/application.hpp"
#include "lumo/presentation/application_window.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "vulkan_test_env.hpp"

namespace Lumo {
namespace {

const bool librariesKept = (tessera::testing::keepVulkanLibrariesLoaded(), true);

TEST(ApplicationEvents, TheRendererEndsInDeveloperModeWhileEventsFlow) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<uint8_t> rdram(0x800000);
    uint32_t vi[14] = {};
    uint32_t miInterrupt = 0;
    ApplicationCore core;
    core.rdram = rdram.data();
    core.rdramSize = uint32_t(rdram.size());
    core.miInterruptRegister = &miInterrupt;
    for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[i];
    auto app = std::make_unique<Application>(core, ApplicationPaths{});
    app->userConfig.developerMode = true;
    ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    // The first screen update installs the filter.
    app->updateScreen();
    ASSERT_NE(app->appWindow, nullptr);
    ASSERT_TRUE(app->appWindow->sdlEventFilterInstalled());

    std::atomic<bool> running{true};
    std::atomic<uint32_t> pushed{0};
    std::thread events([&] {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = SDL_SCANCODE_F5;
        while (running.load()) {
            SDL_PushEvent(&event);
            pushed.fetch_add(1);
            SDL_FlushEvent(SDL_KEYDOWN);
        }
    });
    while (pushed.load() < 100) std::this_thread::yield();
    if (app->rasterShaderCache != nullptr && app->rasterShaderCache->getUber() != nullptr) {
        app->rasterShaderCache->getUber()->waitForPipelineCreation();
    }
    app->end();
    const uint32_t pushedBeforeEnd = pushed.load();
    while (pushed.load() < pushedBeforeEnd + 100) std::this_thread::yield();
    running.store(false);
    events.join();
    EXPECT_FALSE(app->appWindow != nullptr && app->appWindow->sdlEventFilterInstalled());
    app.reset();
    SDL_Quit();
}

}  // namespace
}  // namespace Lumo
