// A change of antialiasing on a device with programmable sample locations rebuilds the renderer's
// multisampled state while its threads are stopped. Lavapipe has no sample locations, so the
// application is set up over lavapipe's device with that one capability forced on, and the order of
// the rebuild is watched from the device (the shaders it is asked to make) and from the lock the
// render targets are rebuilt under, which the test holds. The interpreter's draws reach the raster
// shader cache, whose specialised shaders a rebuild drops and makes again for the new count. The
// device can also hold back the graphics pipelines asked for off the rebuilding thread, which shows
// what the rebuild waits on at its end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "forced_capabilities_device.hpp"
#include "lumo/application/application.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/interpreter/rdp.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/shaders/shader_description.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/workload/draw_finalization.hpp"
#include "lumo/workload/workload.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "vulkan_test_env.hpp"

namespace Lumo {
namespace {

using namespace std::chrono_literals;
using namespace tessera;

// The application releases its Vulkan instance at its end, and the loader then unloads the driver
// and layers; kept loaded, their allocations that outlive the process are named by library.
const bool librariesKept = (tessera::testing::keepVulkanLibrariesLoaded(), true);

// Set on the thread that runs the rebuild: only its requests to the device are watched.
thread_local bool tl_rebuilding = false;

class ForcedCapabilitiesInterface : public RenderInterface {
public:
    ForcedCapabilitiesInterface(std::unique_ptr<RenderInterface> inner, std::function<void()> onShader,
                                std::function<void()> onPipeline)
        : inner_(std::move(inner)), onShader_(std::move(onShader)), onPipeline_(std::move(onPipeline)) {}
    std::unique_ptr<RenderDevice> createDevice(const std::string& name) override {
        std::unique_ptr<RenderDevice> device = inner_->createDevice(name);
        if (device == nullptr) return nullptr;
        const auto sampleLocations = [](RenderDeviceCapabilities& capabilities) {
            capabilities.sampleLocations = true;
        };
        return std::make_unique<testing::ForcedCapabilitiesDevice>(
            std::move(device), sampleLocations,
            [this] {
                if (tl_rebuilding) onShader_();
            },
            onPipeline_);
    }
    const std::vector<std::string>& getDeviceNames() const override { return inner_->getDeviceNames(); }
    const RenderInterfaceCapabilities& getCapabilities() const override { return inner_->getCapabilities(); }
    RenderInterface* inner() const { return inner_.get(); }

private:
    std::unique_ptr<RenderInterface> inner_;
    std::function<void()> onShader_;
    std::function<void()> onPipeline_;
};

struct ForcedCapabilitiesBackends : GraphicsBackends {
    std::function<void()> onShader;
    std::function<void()> onPipeline;
    ForcedCapabilitiesBackends(std::function<void()> shaderHook, std::function<void()> pipelineHook)
        : onShader(std::move(shaderHook)), onPipeline(std::move(pipelineHook)) {}
    std::unique_ptr<RenderInterface> createInterface(GraphicsAPI api) override {
        std::unique_ptr<RenderInterface> inner = GraphicsBackends::createInterface(api);
        if (inner == nullptr) return nullptr;
        return std::make_unique<ForcedCapabilitiesInterface>(std::move(inner), onShader, onPipeline);
    }
};

// What the application showed at one shader request of the rebuild.
struct Seen {
    bool workloadsDone = false;
    bool presentsDone = false;
    bool libraryRebuilt = false;
    bool rasterCacheRebuilt = false;
};

// The first shader request of the rebuild hands the render-target lock to the test thread.
struct LockHandOver {
    std::mutex mutex;
    std::condition_variable condition;
    bool asked = false;
    bool held = false;
};

// Once armed, holds back every graphics pipeline asked for off the rebuilding thread (during a
// rebuild with both queues idle, those are the new ubershader's) until the test opens it.
struct PipelineGate {
    std::mutex mutex;
    std::condition_variable condition;
    bool armed = false;
    bool open = false;
    int held = 0;

    void pass() {
        if (tl_rebuilding) return;
        std::unique_lock lock(mutex);
        if (!armed || open) return;
        held++;
        condition.notify_all();
        condition.wait_for(lock, 120s, [this] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        condition.notify_all();
    }
};

class ApplicationMultisampling : public ::testing::Test {
protected:
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    uint32_t vi[14] = {};
    uint32_t miInterrupt = 0;
    std::unique_ptr<Application> app;
    // Read and written on the rebuild thread only, until it is joined.
    std::vector<Seen> seen;
    const void* oldLibraryPipeline = nullptr;
    const RasterShaderUber* oldUber = nullptr;
    LockHandOver handOver;
    PipelineGate gate;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ApplicationCore core;
        core.rdram = rdram.data();
        core.rdramSize = uint32_t(rdram.size());
        core.miInterruptRegister = &miInterrupt;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[i];
        // Every message of the layer fails the test: a draw whose pipeline and pass disagree on the
        // sample count is caught here, not on the user's GPU.
        tessera::testing::takeValidationMessages();
        tessera::testing::enableValidation();
        app = std::make_unique<Application>(core, ApplicationPaths{});
        app->backends = std::make_unique<ForcedCapabilitiesBackends>([this] { onShader(); }, [this] { gate.pass(); });
        app->userConfig.antialiasing = UserConfiguration::Antialiasing::None;
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
        ASSERT_TRUE(app->device->getCapabilities().sampleLocations);
        const auto* vulkan = static_cast<VulkanInterface*>(
            static_cast<ForcedCapabilitiesInterface*>(app->renderInterface.get())->inner());
        ASSERT_NE(vulkan->debugMessenger, VK_NULL_HANDLE) << "the validation layer is not active";
    }

    void TearDown() override {
        gate.release();
        if (app != nullptr) {
            // The ubershader's pipelines are still being made on a CPU device; `end` would let them go
            // unreleased, which the leak checker reports.
            if (app->rasterShaderCache != nullptr && app->rasterShaderCache->getUber() != nullptr) {
                app->rasterShaderCache->getUber()->waitForPipelineCreation();
            }
            app->end();
            app.reset();
        }
        for (const std::string& message : tessera::testing::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
        SDL_Quit();
    }

    void onShader() {
        Seen now;
        now.workloadsDone = app->workloadQueue->processedWorkloadId() >= app->state->workloadCounter;
        now.presentsDone = app->presentQueue->presentedId() >= app->state->presentCounter;
        now.libraryRebuilt = app->shaderLibrary->textureResolve.pipeline.get() != oldLibraryPipeline;
        now.rasterCacheRebuilt = app->rasterShaderCache->getUber() != oldUber;
        seen.push_back(now);
        if (seen.size() > 1) return;
        // The queues are stopped from here on: the in-between slots are marked unfinished, as a
        // frame cut short leaves them, and the test thread takes the render-target lock.
        {
            std::lock_guard lock(app->sharedState->presentationMutex);
            app->sharedState->presentationSlots[0].done = false;
            app->sharedState->presentationSlots[1].done = false;
        }
        std::unique_lock lock(handOver.mutex);
        handOver.asked = true;
        handOver.condition.notify_all();
        handOver.condition.wait_for(lock, 30s, [this] { return handOver.held; });
    }

    // A frame as the placeholder workload draws it: a fill of 320 x 240 pixels at 0x100000, shown by
    // the VI.
    void drawFrame() {
        State& state = *app->state;
        state.displayListCPUTimer.start();
        state.rdp->setColorImage(0, 2, 320, 0x100000);
        state.rdp->setOtherMode(0x00382C30, 0);
        state.rdp->fillRect(0, 0, 1280, 960);
        state.submitFrame();
        state.displayListCPUTimer.end();
        vi[0] = 0x3202;
        vi[1] = 0x100000 + 640;
        vi[2] = 320;
        vi[9] = (0x6C << 16) | (0x6C + 640);
        vi[10] = (0x25 << 16) | (0x25 + 474);
        vi[12] = 0x200;
        vi[13] = 0x400;
        app->updateScreen();
    }

    // A frame of one draw the raster shaders handle (a one-cycle rectangle in the primitive colour);
    // returns the descriptions the State gave its draws.
    std::vector<ShaderDescription> drawShadedFrame() {
        State& state = *app->state;
        state.displayListCPUTimer.start();
        state.rdp->setColorImage(0, 2, 320, 0x100000);
        state.rdp->setOtherMode(0x00082C30, 0);
        state.rdp->setCombine(0xFCFFFFFFFFFDF6FBull);
        state.rdp->setPrimColor(0, 0, 0x20C040FF);
        state.rdp->fillRect(40, 40, 640, 480);
        state.submitFrame();
        state.displayListCPUTimer.end();
        app->updateScreen();
        app->workloadQueue->waitForCounter(state.workloadCounter);
        std::vector<ShaderDescription> descriptions;
        Workload& workload = app->workloadQueue->workload(static_cast<int32_t>(state.workloadIndex));
        for (uint32_t p = 0; p < workload.fbPairCount; p++) {
            const FramebufferPair& pair = workload.fbPairs[p];
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                const Projection& projection = pair.projections[j];
                for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                    descriptions.push_back(projection.drawCalls[d].shaderDescription);
                }
            }
        }
        return descriptions;
    }

    // Whether every description has a specialised pipeline within the time a CPU driver needs.
    bool waitForSpecializedShaders(const std::vector<ShaderDescription>& descriptions) {
        const auto deadline = std::chrono::steady_clock::now() + 240s;
        const auto built = [&] {
            for (const ShaderDescription& description : descriptions) {
                const RasterShader* shader = app->rasterShaderCache->getSpecializedShader(description);
                if (shader == nullptr || shader->pipeline == nullptr) return false;
            }
            return true;
        };
        while (!built()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    bool bothSlotsDone() {
        std::lock_guard lock(app->sharedState->presentationMutex);
        return app->sharedState->presentationSlots[0].done && app->sharedState->presentationSlots[1].done;
    }
};

TEST_F(ApplicationMultisampling, ARebuildStopsBothQueuesThenRebuildsShadersCacheAndTargetsInOrder) {
    // A frame drawn and shown before: the workload thread holds its dummy depth target and the
    // render-target manager a target, all made for one sample.
    drawFrame();
    app->workloadQueue->waitForCounter(app->state->workloadCounter);
    app->presentQueue->waitForCounter(app->state->presentCounter);
    ASSERT_NE(app->workloadGPU->dummyDepthTarget(), nullptr);
    {
        std::lock_guard lock(app->sharedState->renderTargetMutex);
        RenderTargetKey key;
        key.address = 0x300000;
        key.width = 320;
        key.usage = 1;
        app->renderTargetManager->get(key);
        ASSERT_FALSE(app->renderTargetManager->targets.empty());
    }
    EXPECT_EQ(app->state->msaaLog2, 0u);
    oldLibraryPipeline = app->shaderLibrary->textureResolve.pipeline.get();
    oldUber = app->rasterShaderCache->getUber();

    // Another frame still on its way through both queues when the setting changes.
    drawFrame();
    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    std::thread rebuild([this] {
        tl_rebuilding = true;
        app->updateMultisampling();
    });
    std::unique_lock targets(app->sharedState->renderTargetMutex, std::defer_lock);
    {
        std::unique_lock lock(handOver.mutex);
        const bool asked = handOver.condition.wait_for(lock, 120s, [this] { return handOver.asked; });
        EXPECT_TRUE(asked) << "the rebuild asked the device for no shader";
        if (asked) targets.lock();
        handOver.held = true;
        handOver.condition.notify_all();
    }
    if (targets.owns_lock()) {
        // The rebuild runs on until it needs the lock: the slots end just before. Pipelines are made
        // on the CPU here, so that may take a while.
        const auto deadline = std::chrono::steady_clock::now() + 150s;
        while (!bothSlotsDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(bothSlotsDone()) << "the in-between slots were not ended before the targets";
        std::this_thread::sleep_for(200ms);
        // Held off by the lock: the shaders and the cache are new, the targets and everything after
        // them are not.
        EXPECT_NE(app->shaderLibrary->textureResolve.pipeline.get(), oldLibraryPipeline);
        EXPECT_NE(app->rasterShaderCache->getUber(), oldUber);
        EXPECT_FALSE(app->renderTargetManager->targets.empty()) << "the targets were dropped outside their lock";
        EXPECT_EQ(app->renderTargetManager->multisampling.sampleCount, 1u);
        EXPECT_EQ(app->sharedState->sampleCount, 1u);
        EXPECT_NE(app->workloadGPU->dummyDepthTarget(), nullptr)
            << "the workload thread's resources went before the targets";
        EXPECT_EQ(app->state->msaaLog2, 0u);
        targets.unlock();
    }
    rebuild.join();

    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0].workloadsDone) << "shaders were made while a workload was still processed";
    EXPECT_TRUE(seen[0].presentsDone) << "shaders were made while a present was still pending";
    // The shader library's requests come first, then the raster cache's, which sees the library done;
    // none of the library's comes once the cache's began or the cache was replaced.
    size_t libraryRequests = 0;
    size_t cacheRequests = 0;
    size_t libraryRequestsOutOfOrder = 0;
    for (const Seen& request : seen) {
        if (!request.libraryRebuilt) {
            libraryRequests++;
            if (cacheRequests != 0 || request.rasterCacheRebuilt) libraryRequestsOutOfOrder++;
        } else if (!request.rasterCacheRebuilt) {
            cacheRequests++;
        }
    }
    EXPECT_GT(libraryRequests, 0u);
    EXPECT_GT(cacheRequests, 0u) << "the raster cache was not rebuilt after the shader library";
    EXPECT_EQ(libraryRequestsOutOfOrder, 0u) << "shader library requests after the raster cache's";

    // After it: targets dropped and made again for four samples, the workload thread's multisampled
    // resources gone, and the State's log2 of the count: 4 = 1 << 2.
    EXPECT_TRUE(app->renderTargetManager->targets.empty());
    EXPECT_EQ(app->renderTargetManager->multisampling.sampleCount, 4u);
    EXPECT_TRUE(app->renderTargetManager->multisampling.sampleLocationsEnabled);
    EXPECT_EQ(app->sharedState->sampleCount, 4u);
    EXPECT_EQ(app->workloadGPU->dummyDepthTarget(), nullptr);
    EXPECT_EQ(app->workloadGPU->framebufferCache()->size(), 0u);
    EXPECT_EQ(app->state->msaaLog2, 2u);
}

TEST_F(ApplicationMultisampling, ARebuildReturnsOnlyOnceTheNewUbershadersPipelinesExistWithTheTargetLockFree) {
    drawFrame();
    app->workloadQueue->waitForCounter(app->state->workloadCounter);
    app->presentQueue->waitForCounter(app->state->presentCounter);
    // The ubershader of set-up is done, so whatever reaches the gate is the rebuild's.
    oldUber = app->rasterShaderCache->getUber();
    app->rasterShaderCache->getUber()->waitForPipelineCreation();
    {
        std::lock_guard lock(gate.mutex);
        gate.armed = true;
    }

    // The rebuild's first shader request does not wait for the target lock here.
    handOver.held = true;
    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    std::atomic<bool> returned{false};
    std::thread rebuild([&] {
        tl_rebuilding = true;
        app->updateMultisampling();
        returned = true;
    });
    bool held = false;
    {
        std::unique_lock lock(gate.mutex);
        held = gate.condition.wait_for(lock, 120s, [this] { return gate.held > 0; });
    }
    EXPECT_TRUE(held) << "the rebuild made no ubershader pipeline";
    if (held) {
        // Every other step is done and the caller still waits; the lock the workload and present
        // threads take for their targets is not held meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        bool rebuiltTargets = false;
        while (!rebuiltTargets && !returned && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock targets(app->sharedState->renderTargetMutex, std::try_to_lock);
            rebuiltTargets = targets.owns_lock() && app->renderTargetManager->multisampling.sampleCount == 4u;
            if (!rebuiltTargets) std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(returned) << "the rebuild returned before the new ubershader's pipelines exist";
        std::unique_lock targets(app->sharedState->renderTargetMutex, std::try_to_lock);
        EXPECT_TRUE(targets.owns_lock()) << "the target lock is held while the pipelines are made";
        if (targets.owns_lock()) {
            EXPECT_EQ(app->renderTargetManager->multisampling.sampleCount, 4u);
        }
    }
    gate.release();
    rebuild.join();

    const RasterShaderUber* uber = app->rasterShaderCache->getUber();
    ASSERT_NE(uber, oldUber);
    EXPECT_TRUE(uber->pipelineCreationFinished());
    for (uint32_t index = 0; index < RasterShaderUber::kPipelineCount; index++) {
        EXPECT_NE(uber->pipelines[index], nullptr) << "pipeline " << index;
    }
    // A frame at the new count draws with them; the layer sees no pass and pipeline disagree.
    drawFrame();
    app->workloadQueue->waitForCounter(app->state->workloadCounter);
    app->presentQueue->waitForCounter(app->state->presentCounter);
}

TEST_F(ApplicationMultisampling, DrawsGetSpecializedShadersThatASampleCountChangeMakesAgainForTheNewCount) {
    const std::vector<ShaderDescription> single = drawShadedFrame();
    ASSERT_FALSE(single.empty()) << "the frame recorded no draw";
    EXPECT_TRUE(waitForSpecializedShaders(single)) << "the frame's draws never got a specialised shader";
    EXPECT_GE(app->rasterShaderCache->specializedShaderCount(), single.size());

    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    app->updateMultisampling();
    // The one-sample pipelines are gone, and none of them is built again later.
    EXPECT_EQ(app->rasterShaderCache->multisampling().sampleCount, 4u);
    EXPECT_EQ(app->rasterShaderCache->specializedShaderCount(), 0u);
    for (const ShaderDescription& description : single) {
        EXPECT_EQ(app->rasterShaderCache->getSpecializedShader(description), nullptr);
    }

    const std::vector<ShaderDescription> four = drawShadedFrame();
    ASSERT_FALSE(four.empty());
    // The draws' flags carry the new count, so they are new descriptions, built for four samples.
    for (const ShaderDescription& description : four) {
        EXPECT_EQ((description.flags >> DrawFlag::MSAALog2Shift) & 3, 2u);
    }
    EXPECT_TRUE(waitForSpecializedShaders(four)) << "no specialised shader after the sample count changed";
    for (const ShaderDescription& description : single) {
        EXPECT_EQ(app->rasterShaderCache->getSpecializedShader(description), nullptr);
    }
}

}  // namespace
}  // namespace Lumo
