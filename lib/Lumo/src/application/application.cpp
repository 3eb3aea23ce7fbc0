/*
 * Builds the renderer around one window and graphics device, feeds it the game's display lists and
 * screen updates, and takes it down again. setup loads libraries and configuration, opens the
 * window and hands over to setupDevice, which creates the device, the workers and caches, the
 * State, and the workload and present queues. After that processDisplayLists and updateScreen
 * carry the game's work, while configuration changes reach other threads as copies in
 * SharedRenderState, under its mutex. The parts hold bare pointers to one another, so the order of
 * creation matters and end releases them in an order of its own.
 */
#include "lumo/application/application.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <SDL2/SDL.h>

#include "kiln/safe_file.hpp"
#include "lumo/common/buffer_uploader.hpp"
#include "lumo/common/render_worker.hpp"
#include "lumo/editor/game_editor.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/inspector/inspector.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/renderer_submission.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_gpu.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/presentation/render_hooks.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/shaders/shader_compiler.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

using namespace tessera;

namespace {

constexpr uint32_t kNvidia = 0x10DE;
constexpr uint32_t kAMD = 0x1002;
constexpr uint32_t kIntel = 0x8086;
// SDL scancodes of F1 to F4.
constexpr int kFirstDebugKey = 58;
constexpr int kLastDebugKey = 61;

// The event thread flips these while renderer threads read them.
void invert(std::atomic<bool>& flag) {
    // A failed exchange reloads value, so the loop flips whatever is there now. With a plain load
    // and store, two flips at the same moment could count as one.
    bool value = flag.load();
    while (!flag.compare_exchange_weak(value, !value)) {}
}

const char* fallbackLine(GraphicsAPI from) {
    return from == GraphicsAPI::D3D12 ? "Unable to initialize a D3D12 device. Falling back to Vulkan.\n"
                                      : "Unable to initialize a Vulkan device. Falling back to D3D12.\n";
}

}  // namespace

// A null result is an ordinary answer: chooseDevice takes it as a failed attempt and tries the
// other API when the configuration is Automatic.
std::unique_ptr<RenderInterface> GraphicsBackends::createInterface(GraphicsAPI api) {
    if (api == GraphicsAPI::Vulkan) return createVulkanInterface();
    return nullptr;
}

// With this false and hasBackend true for Vulkan alone, an Automatic configuration starts with
// Vulkan.
bool GraphicsBackends::runningUnderWine() { return false; }

bool GraphicsBackends::hasBackend(GraphicsAPI api) { return api == GraphicsAPI::Vulkan; }

bool GraphicsBackends::hasShadersFor(GraphicsAPI api) { return api == GraphicsAPI::Vulkan; }

bool GraphicsBackends::loadDynamicLibraries() { return Lumo::loadDynamicLibraries(); }

Application::Application(const ApplicationCore& core_, const ApplicationPaths& paths_)
    : core(core_), paths(paths_), backends(std::make_unique<GraphicsBackends>()) {
    const unsigned concurrency = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown. The shader cache's thread counts
    // are derived from this value, so it is kept at 1 or more.
    threadsAvailable = concurrency == 0 ? 1 : concurrency;
    // Detection replaces the path the caller gave, and has to happen before dataFolder takes it
    // over.
    if (paths.detectDataPath) paths.appDataPath = localAppDataFolder(paths.appId);
    dataFolder.setPath(paths.appDataPath);
    if (!dataFolder.isEmpty()) {
        try {
            ensureDirectory(dataFolder.path);
        } catch (const std::filesystem::filesystem_error&) {
            // Nothing the renderer needs lives there unless the configuration file is used.
        }
    }
}

Application::~Application() { end(); }

// The texture cache sets its own budget from the device; the application reports the same figure.
uint64_t Application::textureBudget(uint64_t dedicatedVideoMemory) {
    return GPUTextureCache::replacementMemoryBudget(dedicatedVideoMemory);
}

// The counts are bit masks in which a sample count is its own bit. With wanted 4, color 7 (1, 2
// and 4) and depth 3 (1 and 2), 7 & 3 & 4 is 0 and the answer is 1.
uint32_t Application::supportedSampleCount(uint32_t wanted, uint32_t colorCounts, uint32_t depthCounts) {
    return ((colorCounts & depthCounts) & wanted) != 0 ? wanted : 1;
}

// Leaves the API, interface and device of the last attempt in choice. A configured API gets one
// attempt; Automatic gets a second one with the other API. A missing interface and a missing
// device are reported as different errors, and in the second case choice still holds the
// interface.
Application::SetupResult Application::chooseDevice(GraphicsBackends& backends, GraphicsAPI configured,
                                                   DeviceChoice& choice) {
    GraphicsAPI api = configured;
    if (api == GraphicsAPI::Automatic) {
        // A build without the D3D12 back end has nothing to fall back from. One that has the back end
        // but no DXIL in its shader library tries D3D12 first and falls back below, as from a
        // device that cannot be made.
        const bool d3d12Built = backends.hasBackend(GraphicsAPI::D3D12);
        api = backends.runningUnderWine() || !d3d12Built ? GraphicsAPI::Vulkan : GraphicsAPI::D3D12;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        if (api == GraphicsAPI::Metal) {
            std::fputs("Metal is not supported on this platform. Please select a different Graphics API.\n", stderr);
            return SetupResult::GraphicsAPIUnsupported;
        }
        if (api != GraphicsAPI::D3D12 && api != GraphicsAPI::Vulkan) {
            std::fputs("Unknown Graphics API specified in configuration.\n", stderr);
            return SetupResult::GraphicsAPIUnsupported;
        }
        choice.chosen = api;
        // The device goes before the interface that made it, and a second attempt starts without
        // leftovers of the first.
        choice.device.reset();
        choice.renderInterface.reset();
        if (backends.hasShadersFor(api)) choice.renderInterface = backends.createInterface(api);
        if (choice.renderInterface != nullptr) choice.device = choice.renderInterface->createDevice("");
        if (choice.device != nullptr || configured != GraphicsAPI::Automatic || attempt == 1) break;
        std::fputs(fallbackLine(api), stderr);
        api = api == GraphicsAPI::D3D12 ? GraphicsAPI::Vulkan : GraphicsAPI::D3D12;
    }
    if (choice.renderInterface == nullptr) {
        std::fputs("Unable to initialize graphics API.\n", stderr);
        return SetupResult::GraphicsAPIFailed;
    }
    if (choice.device == nullptr) {
        std::fputs("Unable to find compatible graphics device.\n", stderr);
        return SetupResult::GraphicsDeviceMissing;
    }
    return SetupResult::Success;
}

// Works from its arguments alone and changes nothing, so it can be asked again for another device.
// The Vulkan fallback is considered only when D3D12 is the chosen API.
DeviceDecision Application::decideForDevice(const RenderDeviceDescription& description,
                                            const RenderDeviceCapabilities& capabilities, GraphicsAPI chosen,
                                            GraphicsAPI configured, const UserConfiguration& config) {
    DeviceDecision decision;
    const bool automatic = configured == GraphicsAPI::Automatic;
    decision.usesHardwareResolve = config.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    if (description.vendor == kNvidia && chosen == GraphicsAPI::D3D12 &&
        config.hardwareResolve == UserConfiguration::HardwareResolve::Automatic) {
        // On NVIDIA with D3D12 and the Automatic setting, hardware resolve stays on only for
        // drivers older than 32.0.15.6590. An explicit setting skips this test.
        decision.usesHardwareResolve = description.driverVersion < driverVersion(32, 0, 15, 6590);
    }
    if (chosen == GraphicsAPI::D3D12) {
        const std::string& name = description.name;
        const uint64_t driver = description.driverVersion;
        if (description.vendor == kAMD) {
            if (name.find("AMD Radeon RX 90") != std::string::npos) {
                // Automatic leaves D3D12 on these cards whatever the driver. A configuration that
                // names D3D12 keeps it from driver 32.0.31041.1005 on.
                decision.fallbackToVulkan = automatic || driver < driverVersion(32, 0, 31041, 1005);
            } else {
                // This minimum holds for an explicit D3D12 choice too: on an older driver the
                // configured API is given up. The RX 7 rule below applies to Automatic alone and
                // can only add a fallback, so it does not undo this one.
                decision.fallbackToVulkan = driver < driverVersion(24, 20, 11016, 5);
                const bool rx7 = name.find("AMD Radeon RX 7") != std::string::npos ||
                                 name.find("AMD Radeon(TM) RX 7") != std::string::npos;
                if (automatic && rx7 &&
                    config.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic &&
                    capabilities.preferHDR) {
                    decision.fallbackToVulkan = true;
                }
            }
        } else if (description.vendor == kIntel) {
            decision.fallbackToVulkan = driver < driverVersion(31, 0, 101, 2116);
        } else if (description.vendor == kNvidia) {
            decision.fallbackToVulkan = automatic && driver < driverVersion(30, 0, 14, 7515);
        }
    }
    switch (config.internalColorFormat) {
        case UserConfiguration::InternalColorFormat::High:
            decision.usesHDR = true;
            break;
        case UserConfiguration::InternalColorFormat::Automatic:
            decision.usesHDR = capabilities.preferHDR;
            break;
        default:
            decision.usesHDR = false;
            break;
    }
    return decision;
}

// Needs userConfig loaded and appWindow open. On an early return the members made so far stay set,
// and end can take down such a partial renderer because it copes with null members.
Application::SetupResult Application::setupDevice() {
    DeviceChoice choice;
    const SetupResult chosen = chooseDevice(*backends, userConfig.graphicsAPI, choice);
    renderInterface = std::move(choice.renderInterface);
    device = std::move(choice.device);
    chosenGraphicsAPI = choice.chosen;
    if (chosen != SetupResult::Success) return chosen;
    const auto describe = [this] {
        const RenderDeviceDescription& d = device->getDescription();
        std::printf("Device Name: %s\n", d.name.c_str());
        std::printf("Device Vendor: 0x%X\n", d.vendor);
        std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(d.driverVersion));
        std::fflush(stdout);
    };
    describe();
    DeviceDecision decision = decideForDevice(device->getDescription(), device->getCapabilities(), chosenGraphicsAPI,
                                              userConfig.graphicsAPI, userConfig);
    if (decision.fallbackToVulkan) {
        // Only usesHDR is taken from the second decision, as it can depend on what the new device
        // prefers. The hardware resolve answer given for the first device is carried across.
        const bool hardwareResolve = decision.usesHardwareResolve;
        std::fputs("Falling back to Vulkan due to device workaround.\n", stdout);
        // The device must be gone before the next assignment destroys the interface that made it.
        device.reset();
        renderInterface = backends->createInterface(GraphicsAPI::Vulkan);
        if (renderInterface == nullptr) {
            std::fputs("Unable to initialize graphics API.\n", stderr);
            return SetupResult::GraphicsAPIFailed;
        }
        chosenGraphicsAPI = GraphicsAPI::Vulkan;
        device = renderInterface->createDevice("");
        if (device == nullptr) {
            std::fputs("Unable to find compatible graphics device.\n", stderr);
            return SetupResult::GraphicsDeviceMissing;
        }
        describe();
        decision = decideForDevice(device->getDescription(), device->getCapabilities(), chosenGraphicsAPI,
                                   userConfig.graphicsAPI, userConfig);
        decision.usesHardwareResolve = hardwareResolve;
    }
    textureMemoryBudget = textureBudget(device->getDescription().dedicatedVideoMemory);

    // Runs after any fallback, so the hook sees the device that stays and not one that is dropped.
    const RenderHooks hooks = getRenderHooks();
    if (hooks.initHook != nullptr) hooks.initHook(renderInterface.get(), device.get());

    // Uploaders are told apart by index: 0 to 2 go to the submission for draws, transforms and
    // tiles, 3 and 4 to the workload queue for matching and tiles. The two sides thus do not share
    // an uploader.
    for (int i = 0; i < 6; i++) bufferUploaders.push_back(std::make_unique<BufferUploader>(device.get()));
    framebufferGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    workloadGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    presentGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);

    RenderSwapChainDesc swapChainDesc;
    swapChainDesc.window = appWindow->sdlWindow();
    swapChainDesc.format = RenderFormat::B8G8R8A8_UNORM;
    swapChainDesc.textureCount = userConfig.displayBuffering == UserConfiguration::DisplayBuffering::Triple ? 3 : 2;
    if (device->getCapabilities().presentWait) {
        swapChainDesc.presentWaitEnabled = true;
        swapChainDesc.maxFrameLatency = chosenGraphicsAPI == GraphicsAPI::Vulkan ? 2 : 1;
    }
    // The swap chain comes from the present worker's command queue, which is why the workers are
    // made first and why end drops the swap chain before that worker.
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(swapChainDesc);
    if (swapChain == nullptr) {
        std::fputs("Unable to initialize graphics API.\n", stderr);
        return SetupResult::GraphicsAPIFailed;
    }

    const RenderFormat colorFormat = decision.usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    const uint32_t counts = device->getSampleCountsSupported(colorFormat);
    const uint32_t depthCounts = device->getSampleCountsSupported(RenderFormat::D32_FLOAT);
    // An unsupported count turns antialiasing off in userConfig itself. This happens before
    // userConfig is copied to the shared state and the State, so those copies agree with the
    // pipelines and targets made here.
    if (supportedSampleCount(userConfig.msaaSampleCount(), counts, depthCounts) != userConfig.msaaSampleCount()) {
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    const bool sampleLocations = device->getCapabilities().sampleLocations;
    multisampling = RenderMultisampling(userConfig.msaaSampleCount(), sampleLocations);

    shaderLibrary = std::make_unique<ShaderLibrary>(decision.usesHDR, decision.usesHardwareResolve);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    textureCache = GPUTextureCache::create(device.get(), shaderLibrary.get());
    rasterShaderCache =
        std::make_unique<RasterShaderCache>(RasterShaderCache::compileThreadCount(threadsAvailable),
                                            RasterShaderCache::pipelineThreadCountFor(threadsAvailable));
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                             multisampling);

    sharedState = std::make_unique<SharedRenderState>();
    renderTargetManager = std::make_unique<RenderTargetManager>();
    framebufferManager = std::make_unique<FramebufferManager>();
    presentQueue = std::make_unique<PresentQueue>();
    WorkloadQueueSetup workloadSetup;
    workloadSetup.device = device.get();
    workloadSetup.worker = workloadGraphicsWorker.get();
    workloadSetup.matchUploader = bufferUploaders[3].get();
    workloadSetup.tileUploader = bufferUploaders[4].get();
    workloadSetup.presentQueue = &presentQueue->ring();
    workloadSetup.rasterShaderCache = rasterShaderCache.get();
    workloadSetup.textureCache = textureCache.get();
    workloadSetup.shaderLibrary = shaderLibrary.get();
    workloadGPU = std::make_unique<WorkloadGPU>(*sharedState, workloadSetup);
    workloadQueue = std::make_unique<WorkloadQueue>(*sharedState, *workloadGPU);

    {
        std::lock_guard lock(sharedState->configMutex);
        sharedState->userConfig = userConfig;
        // Marks the values as new for their reader. configApplied starts false, and
        // saveAppliedConfiguration checks it before it writes settings to disk.
        sharedState->configPending = true;
        sharedState->resetTargets = false;
        sharedState->configApplied = false;
        sharedState->emulatorConfig = emulatorConfig;
        sharedState->enhancementConfig = enhancementConfig;
        if (sharedState->swapChainWidth != swapChain->getWidth() ||
            sharedState->swapChainHeight != swapChain->getHeight()) {
            sharedState->swapChainWidth = swapChain->getWidth();
            sharedState->swapChainHeight = swapChain->getHeight();
            sharedState->swapChainResized = true;
        }
        sharedState->displayRefreshRate = appWindow->getRefreshRate();
    }
    renderTargetManager->setMultisampling(multisampling);
    renderTargetManager->setUsesHDR(decision.usesHDR);
    sharedState->renderTargetManager = renderTargetManager.get();
    sharedState->framebufferManager = framebufferManager.get();
    sharedState->sampleCount = multisampling.sampleCount;

    // The State works on the game's own RDRAM through a view, so core.rdram must stay valid for as
    // long as the State lives. The interrupt callback is copied out of core and may be null.
    state = std::make_unique<State>(RDRAMView(core.rdram, core.rdramSize), core.miInterruptRegister,
                                    [check = core.checkInterrupts] {
                                        if (check != nullptr) check();
                                    });
    // The interpreter and the State point at each other, and both links are needed before the
    // first display list.
    interpreter->setState(state.get());
    state->setInterpreter(interpreter.get());
    state->setTextureReplacements(textureCache.get());
    state->setRasterShaderSubmitter(rasterShaderCache.get());
    RendererSubmissionSetup submissionSetup;
    submissionSetup.device = device.get();
    submissionSetup.worker = framebufferGraphicsWorker.get();
    submissionSetup.drawUploader = bufferUploaders[0].get();
    submissionSetup.transformUploader = bufferUploaders[1].get();
    submissionSetup.tileUploader = bufferUploaders[2].get();
    submissionSetup.state = state.get();
    submissionSetup.textureCache = textureCache.get();
    submissionSetup.rasterShaderCache = rasterShaderCache.get();
    submissionSetup.shaderLibrary = shaderLibrary.get();
    // The submission has targets of its own, apart from the workload queue's. They take the same
    // sample count and HDR setting because both sides draw with pipelines from the one
    // rasterShaderCache.
    submissionTargetManager = std::make_unique<RenderTargetManager>();
    submissionTargetManager->setMultisampling(multisampling);
    submissionTargetManager->setUsesHDR(decision.usesHDR);
    submissionSetup.renderTargetManager = submissionTargetManager.get();
    submission = std::make_unique<RendererSubmission>(submissionSetup);
    state->setSubmissionGPU(submission.get());

    workloadQueue->setup(workloadSetup);

    PresentGPU::Setup presentSetup;
    presentSetup.device = device.get();
    presentSetup.swapChain = swapChain.get();
    presentSetup.swapChainFormat = swapChainDesc.format;
    presentSetup.worker = presentGraphicsWorker.get();
    presentSetup.shaderLibrary = shaderLibrary.get();
    presentSetup.shared = sharedState.get();
    presentSetup.framebufferManager = framebufferManager.get();
    presentSetup.renderTargetManager = renderTargetManager.get();
    presentSetup.hooks = hooks;
    // The overlay keeps a bare pointer to the present queue, so it must not run once the queue is
    // destroyed. end stops the queue before releasing it.
    presentSetup.overlay = [queue = presentQueue.get()](RenderCommandList* list) { queue->drawInspector(list); };
    presentGPU = std::make_unique<PresentGPU>(presentSetup);
    PresentQueue::Setup queueSetup;
    queueSetup.shared = sharedState.get();
    queueSetup.backend = presentGPU.get();
    queueSetup.workloadQueue = workloadQueue.get();
    ApplicationWindow* window = appWindow.get();
    queueSetup.detectRefreshRate = [window] {
        window->detectRefreshRate();
        return window->getRefreshRate();
    };
    queueSetup.windowMoved = [window] { return window->detectWindowMoved(); };
    queueSetup.graphicsAPIIsVulkan = chosenGraphicsAPI == GraphicsAPI::Vulkan;
    presentQueue->setup(queueSetup);

    state->emulatorConfig = emulatorConfig;
    state->enhancementConfig = enhancementConfig;
    state->userConfig = userConfig;
    state->usesHDR = decision.usesHDR;
    // Finds the exponent: a sample count of 4 passes 1 and 2 and stops at log2 = 2, and a count of
    // 1 gives 0.
    uint32_t log2 = 0;
    while ((1u << log2) < multisampling.sampleCount) log2++;
    state->msaaLog2 = log2;
    // The State is connected to the queues last, after both have been set up, since a recorded
    // frame goes on to them.
    state->setFrameSink(workloadQueue.get());
    state->setWorkloadQueue(workloadQueue.get());
    state->setPresentRing(&presentQueue->ring());
    setupGameEditor();
    return SetupResult::Success;
}

// Wires the editor mainly with pointers, so its edits act directly: user settings change in the
// Application, emulator and enhancement settings in the State's copies. The device description and
// sample counts are copied once. The State, both queues and the caches must exist before this
// runs.
void Application::setupGameEditor() {
    gameEditor = std::make_unique<GameEditor>();
    texturePackControls = std::make_unique<GPUTexturePackControls>(*textureCache);
    GameEditor& editor = *gameEditor;
    editor.userConfig = &userConfig;
    editor.emulatorConfig = &state->emulatorConfig;
    editor.enhancementConfig = &state->enhancementConfig;
    editor.shared = sharedState.get();
    editor.presentQueue = presentQueue.get();
    editor.texturePacks = texturePackControls.get();
    editor.textureCache = textureCache.get();
    editor.rasterShaderCache = rasterShaderCache.get();
    editor.workloadQueue = workloadQueue.get();
    editor.window = appWindow.get();
    editor.swapChain = swapChain.get();
    editor.hardwareResolve = &shaderLibrary->usesHardwareResolve;
    editor.inspectorOpened = &inspectorOpened;
    editor.updateMultisampling = [this] { updateMultisampling(); };
    // The renderer's CPU and GPU times per frame are not measured by this renderer: their series stay empty.
    const ProfilingTimer* timers[GameEditor::kTimerCount] = {&presentQueue->presentTime(),
                                                             nullptr,
                                                             nullptr,
                                                             &workloadQueue->matchingTime(),
                                                             &workloadQueue->workloadTime(),
                                                             &displayListTimer,
                                                             &state->displayListCPUTimer,
                                                             &screenUpdateTimer,
                                                             &state->viChangeTimer,
                                                             &state->screenUpdateCPUTimer};
    // The position in the array decides which series a timer feeds, so the order must match the
    // editor's.
    std::copy(std::begin(timers), std::end(timers), editor.timers);
    editor.device.capabilities = device->getCapabilities();
    editor.device.description = device->getDescription();
    editor.device.colorSampleCounts = device->getSampleCountsSupported(colorBufferFormat(shaderLibrary->usesHDR));
    editor.device.depthSampleCounts = device->getSampleCountsSupported(depthBufferFormat());
    editor.inspectorGraphicsAPI = chosenGraphicsAPI;
    state->gameEditor = gameEditor.get();
}

void Application::drawGameEditor() {
    if (!userConfig.developerMode || state == nullptr || gameEditor == nullptr) return;
    state->drawGameEditor();
    // The editor writes to the Application's userConfig through its pointer. The State has a copy
    // of its own, which must be renewed before it sees the change.
    if (gameEditor->userConfigurationChanged) state->userConfig = userConfig;
}

void Application::saveAppliedConfiguration() {
    // The changed flag stays set while the settings have not been applied, so later display lists
    // ask again until they can be saved.
    if (gameEditor == nullptr || !gameEditor->userConfigurationChanged || sharedState == nullptr) return;
    // Saved only once the workload thread drew with it: a setting that cannot run is not kept.
    bool applied = false;
    {
        // The lock covers reading the flag alone. The file is written after it is released, so
        // disk access does not hold up threads that need the configuration.
        std::lock_guard lock(sharedState->configMutex);
        applied = sharedState->configApplied;
    }
    if (!applied) return;
    saveConfiguration();
    gameEditor->userConfigurationChanged = false;
}

// The order matters: the configuration is read before the window and device exist because
// setupDevice picks the API, buffering and sample count from it, and the swap chain needs the
// window. A failure returns at once and leaves what was made for end to release.
Application::SetupResult Application::setup(uint32_t windowThreadId) {
    if (!backends->loadDynamicLibraries()) {
        std::fputs("Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n",
                   stderr);
        return SetupResult::DynamicLibrariesFailed;
    }
    if (!loadConfiguration()) saveConfiguration();
    interpreter = std::make_unique<Interpreter>();
    appWindow = std::make_unique<ApplicationWindow>();
    if (core.window != nullptr) {
        appWindow->setupFromHandle(core.window, this, windowThreadId);
    } else if (!appWindow->setupWithSDL("Lumo", this)) {
        std::fputs("Unable to initialize graphics API.\n", stderr);
        return SetupResult::GraphicsAPIFailed;
    }
    if (fullScreenHandler_) appWindow->setFullScreenHandler(fullScreenHandler_);
    // setupDevice publishes this rate to the shared state, so it has to be known first.
    appWindow->detectRefreshRate();
    return setupDevice();
}

void Application::processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE) {
    (void)rdram;
    if (state == nullptr) return;
    if (state->debugger.paused) {
        // The game goes on as if its list had been drawn, while the last recorded frame stays in the
        // debugger and on screen.
        state->raiseDPInterrupt();
        if (isHLE) state->raiseSPInterrupt();
        saveAppliedConfiguration();
        return;
    }
    // An HLE list is given by its start address, and the SP interrupt is raised once it has been
    // processed. A raw RDP range also needs an end address, with 0 taken as the end of RDRAM.
    if (isHLE) {
        displayListTimer.logAndRestart();
        interpreter->processDisplayLists(dlStartAddress);
        state->raiseSPInterrupt();
    } else {
        interpreter->processRDPLists(dlStartAddress, dlEndAddress == 0 ? core.rdramSize : dlEndAddress);
    }
    drawGameEditor();
    saveAppliedConfiguration();
}

int Application::updateScreen() {
    if (state == nullptr) return 0;
    appWindow->installSDLEventFilter();
    screenUpdateTimer.logAndRestart();
    // A register the embedding program does not supply reads as 0. The masks cut off the upper
    // bits: a width register of 0x1140 gives 0x1140 & 0xFFF = 0x140, or 320.
    const auto read = [this](int i, uint32_t mask) {
        return core.viRegisters[i] != nullptr ? *core.viRegisters[i] & mask : 0u;
    };
    VI vi;
    vi.status = read(0, 0xFFFFFFFF);
    vi.origin = read(1, 0xFFFFFF);
    vi.width = read(2, 0xFFF);
    vi.v_intr = read(3, 0x3FF);
    vi.v_current = read(4, 0x3FF);
    vi.burst = read(5, 0xFFFFFFFF);
    vi.v_sync = read(6, 0x3FF);
    vi.h_sync = read(7, 0xFFFFFFFF);
    vi.leap = read(8, 0xFFFFFFFF);
    vi.h_start = read(9, 0xFFFFFFFF);
    vi.v_start = read(10, 0xFFFFFFFF);
    vi.v_burst = read(11, 0xFFFFFFFF);
    vi.x_scale = read(12, 0xFFFFFFFF);
    vi.y_scale = read(13, 0xFFFFFFFF);
    state->updateScreen(vi, false);
    // A paused debugger's frame gets no new display lists: the editor is drawn with the screen updates.
    if (state->debugger.paused) drawGameEditor();
    keepUIPresented();
    return 0;
}

void Application::keepUIPresented() {
    // The UI runs in the present thread's frames. A game that shows nothing new (loading, or waiting
    // in a menu of its own) pushes no request, and the UI over it would stop; so after a few such
    // ticks the last request is shown again, as the paused debugger does, once the present thread
    // has nothing else to do.
    // A game at 20 frames a second presents every third tick: four ticks leave such games alone.
    constexpr uint32_t kTicksWithoutPresent = 4;
    // A changed counter means something was presented since the last tick. If that was seen at
    // tick 0, ticks 1 to 3 raise the count to 1, 2 and 3 and return, and tick 4 goes on to the
    // repeat.
    if (state->presentCounter != lastPresentCounter_) {
        lastPresentCounter_ = state->presentCounter;
        ticksWithoutPresent_ = 0;
        return;
    }
    if (++ticksWithoutPresent_ < kTicksWithoutPresent) return;
    PresentRing& ring = presentQueue->ring();
    // The count is not reset on this way out, so a busy present thread only delays the repeat to
    // the next tick that finds it idle.
    if (ring.ring.pending() || presentQueue->presentedId() != state->presentCounter) return;
    // The present thread is between two requests before the previous one is touched.
    presentQueue->checkValid();
    ticksWithoutPresent_ = 0;
    state->presentCounter++;
    // Recording this increment keeps the next tick from taking the repeat for a new frame of the
    // game.
    lastPresentCounter_ = state->presentCounter;
    PresentRequest& request = ring.previousRequest();
    request.presentId = state->presentCounter;
    request.workloadId = state->workloadCounter;
    request.repeat = true;
    // The request is the last one reused, so operations still listed in it would be handed over a
    // second time.
    request.fbOperations.clear();
    ring.ring.notifyPrevious();
}

// The change goes to two places: the State's copy is replaced at once on the calling thread, and
// the shared copy is marked pending for the workload side. Clearing configApplied holds back
// saving until the new values have been drawn with.
void Application::updateUserConfig(bool resetTargets) {
    if (sharedState == nullptr) return;
    if (state != nullptr) state->userConfig = userConfig;
    std::lock_guard lock(sharedState->configMutex);
    sharedState->userConfig = userConfig;
    sharedState->configPending = true;
    sharedState->resetTargets = resetTargets;
    sharedState->configApplied = false;
}

void Application::updateEnhancementConfig() {
    if (sharedState == nullptr) return;
    if (state != nullptr) state->enhancementConfig = enhancementConfig;
    std::lock_guard lock(sharedState->configMutex);
    sharedState->enhancementConfig = enhancementConfig;
}

// Changes the sample count of a running renderer. Both queues first finish their work, then
// pipelines and targets are replaced wherever they are held: in the shader cache, on the workload
// side and in the submission. Without sample location support it does nothing.
void Application::updateMultisampling() {
    if (device == nullptr || !device->getCapabilities().sampleLocations || state == nullptr) return;
    // Work up to the current counters must be finished, since it uses the pipelines and targets
    // that are destroyed below.
    workloadQueue->waitForCounter(state->workloadCounter);
    presentQueue->waitForCounter(state->presentCounter);
    workloadQueue->checkValid();
    presentQueue->checkValid();
    const RenderMultisampling next(userConfig.msaaSampleCount(), true);
    if (next.sampleCount != multisampling.sampleCount) {
        // Specialised pipelines are made for one sample count and cannot draw into the new targets;
        // nothing still queued is worth building.
        rasterShaderCache->discardQueueAndWait();
        rasterShaderCache->destroySpecializedShaders();
    }
    multisampling = next;
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                             multisampling);
    {
        std::lock_guard lock(sharedState->presentationMutex);
        // Both slots are marked done and the waiters woken, so no thread goes on waiting for a
        // presentation whose targets are destroyed next.
        sharedState->presentationSlots[0].done = true;
        sharedState->presentationSlots[1].done = true;
    }
    sharedState->presentationCondition.notify_all();
    {
        // Targets and sampleCount change under one lock, so a thread that takes it does not meet
        // old targets together with the new count.
        std::lock_guard lock(sharedState->renderTargetMutex);
        renderTargetManager->destroyAll();
        renderTargetManager->setMultisampling(multisampling);
        sharedState->sampleCount = multisampling.sampleCount;
    }
    workloadQueue->releaseMultisamplingResources();
    // The render to RAM draws with the same pipelines: its targets go too, or its next frame binds
    // pipelines of the new count in passes of the old.
    if (submission != nullptr) submission->releaseMultisamplingResources();
    if (submissionTargetManager != nullptr) {
        submissionTargetManager->destroyAll();
        submissionTargetManager->setMultisampling(multisampling);
    }
    uint32_t log2 = 0;
    while ((1u << log2) < multisampling.sampleCount) log2++;
    state->msaaLog2 = log2;
    // The next frame draws with the new ubershader, so the change ends only once its pipelines exist.
    // Waiting last leaves the target lock free and the other renderer threads running meanwhile.
    rasterShaderCache->getUber()->waitForPipelineCreation();
}

void Application::setFullScreen(bool fullScreen) {
    if (appWindow != nullptr) appWindow->setFullScreen(fullScreen);
}

// True means the settings stand, whether read from the file, read from its backup, or kept because
// no file is in use. False makes setup write a file with the current values.
bool Application::loadConfiguration() {
    // Without the file the values the embedding program wrote stay in force.
    if (!paths.useConfigurationFile || dataFolder.isEmpty()) return true;
    const std::filesystem::path& path = dataFolder.userConfigurationPath;
    std::ifstream file(path, std::ios::binary);
    bool read = file.is_open() && UserConfiguration::load(userConfig, file);
    if (!read) {
        // A save cut short leaves the previous file as the backup.
        std::ifstream backup;
        kiln::open_backup_input_file(backup, path, std::ios::in | std::ios::binary);
        if (backup.is_open()) {
            std::fprintf(stderr, "%s could not be read; reading its backup instead.\n", path.string().c_str());
            read = UserConfiguration::load(userConfig, backup);
        }
    }
    // With no file and no readable backup nothing was loaded, so the values are left as they are.
    // A file that opens but does not load goes on to validate, since a failed load could have
    // changed some values, and still reports false.
    if (!read && !file.is_open()) return false;
    userConfig.validate();
    return read;
}

bool Application::saveConfiguration() {
    if (!paths.useConfigurationFile || dataFolder.isEmpty()) return false;
    try {
        ensureDirectory(dataFolder.path);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    // The text is built in memory first, so a failure to serialise leaves the file on disk
    // untouched.
    std::ostringstream text;
    if (!UserConfiguration::save(userConfig, text)) return false;
    // Never truncated in place: a process killed while writing keeps the previous settings.
    return kiln::write_file_safely(dataFolder.userConfigurationPath, text.str());
}

void Application::toggleDebugFeature(uint32_t feature) {
    switch (feature) {
        case 0:
            if (!userConfig.developerMode) {
                std::fputs("Inspector is not available: developer mode is not enabled in the configuration.\n", stdout);
                break;
            }
            if (presentQueue != nullptr) {
                // The event filter uses the inspector under the same mutex, so it is not replaced
                // while handling an event. The device and swap chain exist whenever presentQueue
                // does, because setupDevice makes them earlier.
                std::lock_guard lock(presentQueue->inspectorMutex());
                if (presentQueue->inspector != nullptr) {
                    presentQueue->inspector.reset();
                } else {
                    // The inspector draws with the API that is running, which Automatic is not.
                    presentQueue->inspector = std::make_unique<Inspector>(device.get(), swapChain.get(),
                                                                          chosenGraphicsAPI, appWindow->sdlWindow());
                    if (!dataFolder.inspectorIniPath.empty()) {
                        presentQueue->inspector->setIniPath(dataFolder.inspectorIniPath);
                    }
                    inspectorOpened.store(true);
                }
            }
            break;
        case 1:
            if (workloadQueue != nullptr) invert(workloadQueue->debugFlag);
            break;
        case 2:
            if (presentQueue != nullptr) invert(presentQueue->ring().forceRAMPresent);
            break;
        case 3:
            // Shows the game's own textures in place of the packs' replacements, and back.
            if (textureCache != nullptr) textureCache->toggleReplacementMapEnabled();
            break;
        default:
            break;
    }
}

bool Application::sdlEventFilter(SDL_Event* event) {
    // The inspector is offered the event first and may keep it, in which case the debug keys below
    // do not see it. While a native dialog is open it gets none.
    if (userConfig.developerMode && presentQueue != nullptr && state != nullptr && !NativeDialogs::isOpen.load()) {
        // The lock ends with this block, because toggleDebugFeature takes the same mutex for
        // feature 0 further down.
        std::lock_guard lock(presentQueue->inspectorMutex());
        if (presentQueue->inspector != nullptr && presentQueue->inspector->handleEvent(event)) return true;
    }
    if (event->type != SDL_KEYDOWN) return false;
    const int scancode = event->key.keysym.scancode;
    if (scancode < kFirstDebugKey || scancode > kLastDebugKey) return false;
    // Scancodes 58 to 61 become features 0 to 3: F3 is 60, and 60 - 58 = 2 flips forceRAMPresent.
    toggleDebugFeature(static_cast<uint32_t>(scancode - kFirstDebugKey));
    return true;
}

bool Application::windowMessageFilter(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
    return false;
}

// Can run more than once, from a caller and again from the destructor, since its steps skip or
// reset null members. It also fits a setup that stopped halfway.
void Application::end() {
    // The event thread's filter reads the State, the present queue and its inspector: it goes
    // before any of them.
    if (appWindow != nullptr) appWindow->removeSDLEventFilter();
    // The present thread may wait on the workload queue: it stops first.
    if (presentQueue != nullptr) presentQueue->stop();
    if (workloadQueue != nullptr) workloadQueue->stop();
    // With both queues stopped, the objects that point at others go first: the State, the editor
    // and the submission, and only then the queues they pointed to.
    state.reset();
    gameEditor.reset();
    texturePackControls.reset();
    submission.reset();
    workloadQueue.reset();
    workloadGPU.reset();
    presentQueue.reset();
    if (presentGPU != nullptr || device != nullptr) {
        const RenderHooks hooks = getRenderHooks();
        // The hook runs while the device still exists and after the queues are gone, so the
        // renderer's own threads no longer present through it.
        if (hooks.deinitHook != nullptr && device != nullptr) hooks.deinitHook();
    }
    presentGPU.reset();
    textureCache.reset();
    bufferUploaders.clear();
    // Targets are freed here, while the device that made them still exists.
    if (renderTargetManager != nullptr) renderTargetManager->destroyAll();
    if (submissionTargetManager != nullptr) submissionTargetManager->destroyAll();
    sharedState.reset();
    renderTargetManager.reset();
    framebufferManager.reset();
    submissionTargetManager.reset();
    // A driver may still be creating the ubershader's pipelines, which no one can cancel (on a CPU
    // device that takes minutes). The renderer ends only when the process does, so the cache and the
    // device its threads use are let go unreleased rather than holding the program's end.
    const bool creating = rasterShaderCache != nullptr && rasterShaderCache->getUber() != nullptr &&
                          !rasterShaderCache->getUber()->pipelineCreationFinished();
    // release gives up ownership without running the destructor, which would have to wait for the
    // threads still creating pipelines.
    if (creating) {
        (void)rasterShaderCache.release();
    } else {
        rasterShaderCache.reset();
    }
    framebufferGraphicsWorker.reset();
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    // Those threads still use the device, and the device its interface, so both stay alive with
    // the cache. The resets below then find null and do nothing.
    if (creating) {
        (void)device.release();
        (void)renderInterface.release();
    }
    device.reset();
    renderInterface.reset();
    interpreter.reset();
    // The window goes after the swap chain, which was created on it.
    appWindow.reset();
}

}  // namespace Lumo
