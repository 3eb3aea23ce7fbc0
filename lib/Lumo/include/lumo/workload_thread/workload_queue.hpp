// The hand-over from the display-list interpreter to the GPU: four workload slots in a ring. The
// State records a frame into the slot at the write index (the queue is its frame sink) and pushes
// it at the full sync; the queue's thread, "Lumo Workload", takes pushed slots in order and turns
// each into one frame, or into several in-between frames when the presentation rate is above the
// game's, pacing them against the game's frame period and handing them to the present side through
// two presentation slots. It publishes the push-time id (`frameNumber`) of each workload whose first
// frame is done. A second thread, "Lumo Idle", keeps a trivial dispatch in flight about once a
// millisecond while the setting asks for it, so the GPU does not lower its clocks between frames.
//
// Threads: the Gfx Thread sets up, pushes (and re-queues the previous slot); the workload thread
// processes; the present thread consumes presentation slots and waits on the counter; the idle
// thread only tries the worker's lock, so it never delays a frame. The GPU and matching work is
// behind `WorkloadBackend`, called on the workload thread (set-up and teardown on the caller's).
// Shared fields live in `SharedRenderState` under the mutexes named there. Stopping (the
// destructor) wakes every wait, including a producer blocked on a full ring, and joins both threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/slot_ring.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/workload/frame_sink.hpp"
#include "lumo/workload/workload.hpp"

namespace tessera {
class RenderDevice;
}

namespace Lumo {

class BufferUploader;
class FramebufferManager;
struct PresentRing;
class RasterShaderCache;
class RenderWorker;
class ShaderLibrary;
class TextureCache;

// One batch of frames of a workload for the present thread: it shows `produced` of `total` frames
// and counts them in `consumed`; `done` says no more will come. `workloadId` is the workload's
// `frameNumber`.
struct PresentationSlot {
    uint32_t consumed = 0;
    uint32_t produced = 0;
    uint32_t total = 0;
    bool done = false;
    uint64_t workloadId = 0;
};

// What the Application shares with the workload and present threads.
struct SharedRenderState {
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t targetRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainResized = false;
    bool configPending = false;
    bool resetTargets = false;
    bool configApplied = false;
    std::mutex configMutex;
    // The framebuffers and render targets of the workload thread; either may be null (no GPU).
    // Without a render-target manager `sampleCount` stands for its multisampling.
    FramebufferManager* framebufferManager = nullptr;
    RenderTargetManager* renderTargetManager = nullptr;
    uint32_t sampleCount = 1;
    std::mutex renderTargetMutex;
    uint32_t workloadRate = 0;
    std::vector<uint32_t> fullyRedrawnAddresses;
    // The in-between frames' targets, shown by the present thread; under `renderTargetMutex`.
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;
    PresentationSlot presentationSlots[2];
    uint32_t presentationSlotIndex = 0;
    // The workload of the newest request the present thread has taken, set before it waits for that
    // workload: no request shows the frames of an older one's slot any more.
    uint64_t presentingWorkload = 0;
    std::mutex presentationMutex;
    std::condition_variable presentationCondition;
    std::mutex workMutex;
};

// What the queue works with, referenced and not owned; the Application fills it once its device,
// workers, uploaders, caches and present queue exist. Any may be null in a renderer without a GPU.
struct WorkloadQueueSetup {
    tessera::RenderDevice* device = nullptr;
    // "Workload Graphics".
    RenderWorker* worker = nullptr;
    BufferUploader* matchUploader = nullptr;
    BufferUploader* tileUploader = nullptr;
    PresentRing* presentQueue = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
};

// The four interpolation processors, in the order the queue sets them up.
enum class WorkloadProcessorKind : uint32_t { ViewTransform, WorldTransform, Tile, LookAt };

struct WorkloadRenderParams {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    float nativeAspect = 1.0f;
    float targetAspect = 1.0f;
    float aspectScale = 1.0f;
    float extAspectPercentage = 1.0f;
    uint32_t targetRate = 0;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// One frame to draw from a workload.
struct WorkloadFrame {
    int32_t slot = 0;
    uint32_t currentMatchSet = 0;
    uint32_t previousMatchSet = 1;
    const WorkloadRenderParams* params = nullptr;
    float weight = 1.0f;
    float prevWeight = 0.0f;
    float timeStep = 0.0f;
    RenderTargetKey displayKey;
    int32_t displayPairIndex = -1;
    // The interpolation target drawn into, or -1 for the display framebuffer's own target.
    int32_t targetIndex = -1;
    uint32_t targetId = 0;
    bool matchUploaded = false;
    bool tileDeltas = false;
    bool lookAtDeltas = false;
    // The inspector's switches as they were when the frame began.
    bool ubershadersOnly = false;
    bool ubershadersVisible = false;
};

struct MatchResult {
    bool matchUploaded = false;
    bool tileDeltas = false;
    bool lookAtDeltas = false;
    bool cameraCut = false;
};

// The GPU and matching services the queue calls, in the order it calls them. `WorkloadGPU` is the
// renderer's own, over the GPU objects that exist; tests record the calls.
class WorkloadBackend {
public:
    virtual ~WorkloadBackend() = default;

    // Set-up, once, in this order: the vertex processing pass, the world pass, the framebuffer
    // renderer, the framebuffer cache, the timestamp pool, then the processors.
    virtual void createProcessingPass() {}
    virtual void createWorldPass() {}
    virtual void createFramebufferRenderer() {}
    virtual void createFramebufferCache() {}
    virtual void createQueryPool() {}
    virtual void setupProcessor(WorkloadProcessorKind kind) { (void)kind; }
    // The objects that depend on the sample count are dropped, to be made again with the new one.
    virtual void releaseMultisamplingResources() {}

    // Per workload, on the workload thread.
    virtual void buildMatchSet(uint32_t set, int32_t slot, Workload& workload) {
        (void)set;
        (void)slot;
        (void)workload;
    }
    // Whether the framebuffer at this address was found fully redrawn and shown by the VI; asked
    // under `renderTargetMutex`.
    virtual bool framebufferPresented(uint32_t address) {
        (void)address;
        return false;
    }
    virtual MatchResult matchWith(uint32_t currentSet, uint32_t previousSet) {
        (void)currentSet;
        (void)previousSet;
        return {};
    }
    // The interpolation targets grow to `count`; they never shrink here. Under `renderTargetMutex`.
    virtual void ensureInterpolationTargets(uint32_t count, const RenderTargetKey& key) {
        (void)count;
        (void)key;
    }
    // Every render target, cached framebuffer, tile copy and interpolation target, after a change of
    // settings or of the swap chain's size. Under `renderTargetMutex`.
    virtual void destroyTargets() {}
    // One frame of the workload; `workMutex` and the worker's lock are held.
    virtual void processWorkloads(Workload& workload, const WorkloadFrame& frame) = 0;

    // On the idle thread, with the worker's lock held: one trivial dispatch, submitted and waited for.
    virtual void dispatchIdleWork() {}
};

class WorkloadQueue : public FrameSink {
public:
    WorkloadQueue(SharedRenderState& shared, WorkloadBackend& backend);
    ~WorkloadQueue() override;
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Makes the back end's objects in their order and starts both threads; called once.
    void setup(const WorkloadQueueSetup& setup = {});
    // Ends every wait: a blocked push returns false, the threads end after their current pass.
    void stop();
    // After the queues were drained for a change of multisampling (see `checkValid`).
    void releaseMultisamplingResources() { backend_.releaseMultisamplingResources(); }

    // FrameSink: the slot at the write index, begun; the State's full sync pushes it.
    Workload& beginWorkload(uint64_t id) override;
    void submitWorkload(Workload& workload) override;
    uint32_t slotIndex(const Workload& workload) const override {
        return static_cast<uint32_t>(&workload - workloads_.data());
    }

    // False when the queue stopped while the ring was full.
    bool push() { return ring_.push(); }
    int32_t previousSlot() const { return ring_.previousSlot(); }
    void notifyPrevious() { ring_.notifyPrevious(); }
    void waitForCounter(uint64_t target) { ring_.waitForCounter(target); }
    void waitForCounter(uint64_t target, const std::atomic<bool>& keepWaiting) {
        ring_.waitForCounter(target, keepWaiting);
    }
    void wakeCounterWaiters() { ring_.wakeCounterWaiters(); }
    void checkValid() { ring_.checkValid(); }
    uint64_t processedWorkloadId() const { return ring_.counter(); }
    int32_t writeIndex() const { return ring_.writeIndex(); }
    int32_t releasedIndex() const { return ring_.releasedIndex(); }
    Workload& workload(int32_t slot) { return workloads_[static_cast<size_t>(slot & 3)]; }

    // The parameters of one workload from the configuration and the VI's framebuffer size (a height
    // of 0: unknown, taken as 320 × 240); applies pending settings, which may drop every target.
    void updateRenderParams(uint32_t viWidth, uint32_t viHeight, WorkloadRenderParams& params);
    // Whether the idle thread is asked to keep the GPU busy (set from the settings at a workload).
    bool idleActive();
    // Per workload: the whole of its processing, and its matching against the previous frame (only
    // when interpolating). Written by the workload thread; the editor's plots read them unlocked.
    const ProfilingTimer& workloadTime() const { return workloadTimer_; }
    const ProfilingTimer& matchingTime() const { return matchingTimer_; }

    // Switched in the inspector, read at each frame: draw everything with the ubershader, and show
    // which draws use it.
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    // Flipped by the developer's F2 key for experiments; nothing reads it.
    std::atomic<bool> debugFlag{false};

private:
    void threadLoop();
    void idleThreadLoop();
    void processSlot(int32_t slot);
    uint32_t sampleCount() const;

    SharedRenderState& shared_;
    WorkloadBackend& backend_;
    WorkloadQueueSetup setup_;
    SlotRing ring_;
    std::array<Workload, SlotRing::kSlots> workloads_;
    std::thread thread_;
    std::thread idleThread_;
    bool idleActive_ = false;
    std::mutex idleMutex_;
    std::condition_variable idleCondition_;
    // Recording on the worker's command list: the workload thread's frames or the idle dispatch.
    std::mutex workerMutex_;
    uint64_t lastPresentId_ = 0;
    uint32_t previousMatchSet_ = 1;
    uint32_t currentMatchSet_ = 0;
    int32_t matchSetSlot_[2] = {-1, -1};
    uint32_t interpolationTargets_ = 0;
    // Interpolation accumulators and the pair of rates they were counted for.
    uint64_t accumulatedTarget_ = 0;
    uint64_t accumulatedRate_ = 0;
    uint32_t lastRate_ = 0;
    uint32_t lastTarget_ = 0;
    bool latePresent_ = false;
    WorkloadRenderParams params_;
    ProfilingTimer matchingTimer_{120};
    ProfilingTimer workloadTimer_{120};
};

}  // namespace Lumo
