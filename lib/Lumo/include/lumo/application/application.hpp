// The renderer's top object. The render context makes one on the Gfx Thread, fills its settings and
// calls `setup` once; from then on every graphics task is one `processDisplayLists`, every video
// interrupt one `updateScreen`, settings arrive through the update operations, and `end` stops the
// renderer's threads and releases its GPU objects.
//
// `setup` chooses the graphics API and device (the choice and the per-vendor workarounds are pure
// functions below, so they can be tried against any device description), then creates the workers,
// swap chain, shader library, caches, the workload and present queues and the display-list State.
//
// Threads: everything on the Gfx Thread, except the window filter (the thread that pumps SDL events),
// which only flips debug flags. Settings reach the renderer's threads through the shared state under
// its config mutex.
// Failure: each failed step prints its line and returns its SetupResult; whatever was made stays
// owned and is released by `end` or the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/configuration/app_paths.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/presentation/application_window.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class BufferUploader;
class FramebufferManager;
class GameEditor;
class GPUTextureCache;
class GPUTexturePackControls;
class Interpreter;
class PresentGPU;
class PresentQueue;
class RasterShaderCache;
class RenderTargetManager;
class RendererSubmission;
class RenderWorker;
class ShaderLibrary;
class State;
class WorkloadGPU;
class WorkloadQueue;
struct SharedRenderState;

struct ApplicationCore {
    // The program's window; null makes the application create its own.
    SDL_Window* window = nullptr;
    uint8_t* header = nullptr;
    uint8_t* rdram = nullptr;
    // Bytes of RDRAM the renderer may address.
    uint32_t rdramSize = 0x800000;
    uint8_t* dmem = nullptr;
    uint8_t* imem = nullptr;
    uint32_t* miInterruptRegister = nullptr;
    uint32_t* dpcRegisters[8] = {};
    uint32_t* viRegisters[14] = {};
    void (*checkInterrupts)() = nullptr;
};

using GraphicsAPI = UserConfiguration::GraphicsAPI;

// The graphics back ends a build has; tests give fakes.
class GraphicsBackends {
public:
    virtual ~GraphicsBackends() = default;
    // Null when the API's interface cannot be made (or is not built).
    virtual std::unique_ptr<tessera::RenderInterface> createInterface(GraphicsAPI api);
    virtual bool runningUnderWine();
    // Whether the build has the API's back end at all (D3D12 is a Windows-only build option and is not
    // part of this library's default back ends).
    virtual bool hasBackend(GraphicsAPI api);
    // Whether the shader library carries the API's shader format (D3D12 needs DXIL, which this
    // build never embeds).
    virtual bool hasShadersFor(GraphicsAPI api);
    // The shader compiler's libraries, which set-up loads before anything else.
    virtual bool loadDynamicLibraries();
};

// A driver version as one number: four 16-bit fields, highest first.
constexpr uint64_t driverVersion(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}

struct DeviceChoice {
    std::unique_ptr<tessera::RenderInterface> renderInterface;
    std::unique_ptr<tessera::RenderDevice> device;
    GraphicsAPI chosen = GraphicsAPI::Vulkan;
};

// What the device's description asks of the renderer.
struct DeviceDecision {
    bool fallbackToVulkan = false;
    bool usesHardwareResolve = true;
    bool usesHDR = false;
};

class Application : public ApplicationWindow::Listener {
public:
    enum class SetupResult : uint32_t {
        Success = 0,
        DynamicLibrariesFailed = 1,
        GraphicsAPIUnsupported = 2,
        GraphicsAPIFailed = 3,
        GraphicsDeviceMissing = 4,
    };

    Application(const ApplicationCore& core, const ApplicationPaths& paths);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint32_t windowThreadId);
    void processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE);
    int updateScreen();
    void updateUserConfig(bool resetTargets);
    void updateEnhancementConfig();
    void updateMultisampling();
    void setFullScreen(bool fullScreen);
    // Window-mode switches go to this handler instead of SDL (set before `setup`).
    void setFullScreenHandler(std::function<void(bool)> handler) { fullScreenHandler_ = std::move(handler); }
    bool loadConfiguration();
    bool saveConfiguration();
    void toggleDebugFeature(uint32_t feature);
    void end();

    bool usesWindowMessageFilter() override { return userConfig.developerMode; }
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The choice of API and device of `setup` steps 5 to 7, with its lines on standard error.
    static SetupResult chooseDevice(GraphicsBackends& backends, GraphicsAPI configured, DeviceChoice& choice);
    static DeviceDecision decideForDevice(const tessera::RenderDeviceDescription& description,
                                          const tessera::RenderDeviceCapabilities& capabilities, GraphicsAPI chosen,
                                          GraphicsAPI configured, const UserConfiguration& config);
    // Two thirds of the dedicated video memory, at least 512 MiB.
    static uint64_t textureBudget(uint64_t dedicatedVideoMemory);
    // The sample count the antialiasing setting can keep, given the counts supported by the colour and
    // depth formats: its own when the two share it, else 1 (antialiasing off).
    static uint32_t supportedSampleCount(uint32_t wanted, uint32_t colorCounts, uint32_t depthCounts);

    ApplicationCore core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationPaths paths;
    GraphicsAPI chosenGraphicsAPI = GraphicsAPI::Vulkan;
    DataFolder dataFolder;
    // Tests replace the back ends before `setup`.
    std::unique_ptr<GraphicsBackends> backends;

    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    // The State's GPU work at each frame submission.
    std::unique_ptr<RendererSubmission> submission;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<tessera::RenderInterface> renderInterface;
    std::unique_ptr<tessera::RenderDevice> device;
    std::unique_ptr<tessera::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::vector<std::unique_ptr<BufferUploader>> bufferUploaders;
    std::unique_ptr<GPUTextureCache> textureCache;  // with its "Texture Direct" and "Texture Copy" workers
    std::unique_ptr<RenderWorker> workloadGraphicsWorker;
    std::unique_ptr<RenderWorker> presentGraphicsWorker;
    std::unique_ptr<RasterShaderCache> rasterShaderCache;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadGPU> workloadGPU;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentGPU> presentGPU;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedRenderState> sharedState;
    std::unique_ptr<RenderTargetManager> renderTargetManager;
    // The framebuffer records of the workload and present threads, beside their targets; the State
    // keeps its own on the Gfx Thread, as each is used by one thread at a time.
    std::unique_ptr<FramebufferManager> framebufferManager;
    // The State's targets for rendering to RAM at native size.
    std::unique_ptr<RenderTargetManager> submissionTargetManager;
    tessera::RenderMultisampling multisampling;
    uint64_t textureMemoryBudget = 0;
    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    // The developer window the State draws in developer mode, over the texture cache's packs.
    std::unique_ptr<GameEditor> gameEditor;
    std::unique_ptr<GPUTexturePackControls> texturePackControls;
    // Raised when F1 made an inspector; the game editor switches the free camera off and lowers it.
    std::atomic<bool> inspectorOpened{false};

private:
    SetupResult setupDevice();
    void setupGameEditor();
    // The editor's frame in developer mode.
    void drawGameEditor();
    // Saves the configuration the editor changed once the workload thread has taken it over.
    void saveAppliedConfiguration();
    void keepUIPresented();

    std::function<void(bool)> fullScreenHandler_;
    uint64_t lastPresentCounter_ = 0;
    uint32_t ticksWithoutPresent_ = 0;
};

}  // namespace Lumo
