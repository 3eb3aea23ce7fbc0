// The workload queue's back end over the renderer's GPU objects: it makes the framebuffer renderer,
// the framebuffer cache and the two-entry timestamp pool at set-up, keeps the interpolation targets
// in the shared state, drops every target when the settings or the swap chain change, answers
// whether a framebuffer was shown by the VI, and records the idle thread's one-group dispatch of
// the shader library's no-op compute pipeline on the "Workload Graphics" worker.
//
// The matching, the processors, the vertex and world passes and the per-frame recording are not
// here yet: those calls do nothing, so a workload draws nothing. Set-up and teardown on the thread
// that owns the queue; the rest on the workload thread (the idle dispatch on the idle thread, with
// the queue's worker lock held, so the two never record at once). Every member that needs the
// device is skipped without one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "lumo/framebuffer_renderer.hpp"
#include "lumo/render_target_manager.hpp"
#include "lumo/workload_queue.hpp"

namespace Lumo {

class WorkloadGPU : public WorkloadBackend {
public:
    WorkloadGPU(SharedRenderState& shared, const WorkloadQueueSetup& setup);
    ~WorkloadGPU() override;
    WorkloadGPU(const WorkloadGPU&) = delete;
    WorkloadGPU& operator=(const WorkloadGPU&) = delete;

    void createFramebufferRenderer() override;
    void createFramebufferCache() override;
    void createQueryPool() override;
    void releaseMultisamplingResources() override;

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

protected:
    SharedRenderState& shared_;
    WorkloadQueueSetup setup_;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer_;
    std::unique_ptr<RenderFramebufferCache> framebufferCache_;
    std::unique_ptr<tessera::RenderQueryPool> queryPool_;
    // Made by the frame recording when a pair has no depth image.
    std::unique_ptr<RenderTarget> dummyDepthTarget_;
    std::atomic<uint64_t> idleDispatches_{0};
};

}  // namespace Lumo
