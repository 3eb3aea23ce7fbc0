// The workload queue's back end over the renderer's GPU objects: it makes the vertex processing and
// world passes, the framebuffer renderer, the framebuffer cache, the two-entry timestamp pool and
// the four interpolation processors at set-up, keeps the two match sets and the interpolation
// targets in the shared state, drops every target when the settings or the swap chain change,
// answers whether a framebuffer was shown by the VI, records every presented frame of a workload
// on the "Workload Graphics" worker (processors, target sizing, RDRAM contents, the pairs' draws
// between two timestamps) and submits and waits for it, and records the idle thread's one-group
// dispatch of the shader library's no-op compute pipeline.
//
// Set-up and teardown on the thread that owns the queue; the rest on the workload thread (the idle
// dispatch on the idle thread, with the queue's worker lock held, so the two never record at once).
// Every member that needs the device is skipped without one; without a device a frame still runs
// the matching and the processors' arithmetic and records nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/workload_thread/match_set.hpp"
#include "lumo/workload_thread/workload_processors.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

struct Framebuffer;

// What the targets of one framebuffer pair are for one presented frame.
struct PairTargets {
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    uint32_t framebufferWidth = 0;
    uint32_t framebufferHeight = 0;
    RenderFramebufferKey framebufferKey;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    float pairScale[2] = {1.0f, 1.0f};
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    int32_t misalignX = 0;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
};

// Resolves pair `pairIndex` of `workload` into its framebuffers and render targets (made when
// missing) and the scale it is drawn at; false, with only the scale set, when the pair drew nothing.
// `extraTarget` (may be null) carries `extraTargetId` in the pair's key when it stands in for the
// colour target.
bool setupFramebufferPair(const Workload& workload, uint32_t pairIndex, const WorkloadRenderParams& params,
                          FramebufferManager& framebuffers, RenderTargetManager& targets,
                          const RenderTarget* extraTarget, uint32_t extraTargetId, PairTargets& out);

class WorkloadGPU : public WorkloadBackend {
public:
    WorkloadGPU(SharedRenderState& shared, const WorkloadQueueSetup& setup);
    ~WorkloadGPU() override;
    WorkloadGPU(const WorkloadGPU&) = delete;
    WorkloadGPU& operator=(const WorkloadGPU&) = delete;

    void createProcessingPass() override;
    void createWorldPass() override;
    void createFramebufferRenderer() override;
    void createFramebufferCache() override;
    void createQueryPool() override;
    void setupProcessor(WorkloadProcessorKind kind) override;
    void releaseMultisamplingResources() override;

    void buildMatchSet(uint32_t set, int32_t slot, Workload& workload) override;
    MatchResult matchWith(uint32_t currentSet, uint32_t previousSet) override;

    bool framebufferPresented(uint32_t address) override;
    void ensureInterpolationTargets(uint32_t count, const RenderTargetKey& key) override;
    void destroyTargets() override;
    void processWorkloads(Workload& workload, const WorkloadFrame& frame) override;
    void dispatchIdleWork() override;

    FramebufferRenderer* framebufferRenderer() const { return framebufferRenderer_.get(); }
    RenderFramebufferCache* framebufferCache() const { return framebufferCache_.get(); }
    tessera::RenderQueryPool* queryPool() const { return queryPool_.get(); }
    // Dispatches the idle thread has submitted and waited for.
    uint64_t idleDispatches() const { return idleDispatches_.load(); }
    const MatchSet& matchSet(uint32_t set) const { return matchSets_[set & 1]; }
    // Frames recorded and submitted; the renderer's CPU and GPU time per frame (milliseconds).
    uint64_t framesRecorded() const { return framesRecorded_; }
    const ProfilingTimer& cpuTime() const { return cpuTimer_; }
    const ProfilingTimer& gpuTime() const { return gpuTimer_; }
    RenderTarget* dummyDepthTarget() const { return dummyDepthTarget_.get(); }

protected:
    SharedRenderState& shared_;
    WorkloadQueueSetup setup_;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer_;
    std::unique_ptr<RenderFramebufferCache> framebufferCache_;
    std::unique_ptr<tessera::RenderQueryPool> queryPool_;
    // Made by the frame recording when a pair has no depth image.
    std::unique_ptr<RenderTarget> dummyDepthTarget_;
    std::atomic<uint64_t> idleDispatches_{0};

private:
    // Records pair `k` of the workload being processed (its targets in `pair`).
    void recordPair(Workload& workload, uint32_t k, bool ok, uint32_t ordinal, const PairTargets& pair,
                    const WorkloadFrame& frame, RenderTarget* extraTarget);

    WorkloadSlots slots_;
    MatchSet matchSets_[2];
    std::unique_ptr<RendererDescriptorSets> processingPass_;
    std::unique_ptr<GPUProcessingPass> worldPass_;
    ViewTransformProcessor viewProcessor_;
    WorldTransformProcessor worldProcessor_;
    TileProcessor tileProcessor_;
    LookAtProcessor lookAtProcessor_;
    // Reused from frame to frame.
    std::vector<PairTargets> pairTargets_;
    std::unordered_set<RenderTarget*> resizedTargets_;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs_;
    std::vector<BufferUploader*> uploaders_;
    std::vector<BufferUploader::Upload> tileUploads_;
    std::vector<bool> pairDrawn_;
    ProfilingTimer cpuTimer_{120};
    ProfilingTimer gpuTimer_{120};
    uint64_t framesRecorded_ = 0;
};

}  // namespace Lumo
