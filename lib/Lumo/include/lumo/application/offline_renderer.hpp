// The renderer without a window or present thread: the State with its interpreter, the renderer's
// submission, the workload back end and, when threaded, the workload queue, made over one device
// the way the application makes them. Frames drawn land in the render targets of their
// framebuffers. Used by the display-list tool and by tests that look at what frames draw.
//
// One thread drives it (the Gfx Thread's part); threaded, the queue's thread draws. Without
// `threaded` the caller plays the workload thread: `present` draws one presented frame of a
// recorded workload, matched with the one before it for frames in between. The RDRAM it
// interprets is the caller's and must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/renderer_submission.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"

namespace Lumo {

// Hands the State the four slots in turn and keeps the last frame submitted.
class SlotSink : public FrameSink {
public:
    SlotSink();
    Workload& beginWorkload(uint64_t id) override;
    void submitWorkload(Workload& workload) override {
        last = &workload;
        submitted.push_back(&workload);
    }
    uint32_t slotIndex(const Workload& workload) const override;
    Workload* last = nullptr;
    // In order since the last `recordFrame`; only the last four are still whole.
    std::vector<Workload*> submitted;

private:
    std::unique_ptr<Workload> slots_[4];
    uint32_t next_ = 0;
};

struct OfflineRendererSettings {
    // Target pixels per N64 pixel, and samples per pixel.
    float scale = 1.0f;
    uint32_t sampleCount = 1;
    bool threaded = true;
};

class OfflineRenderer {
public:
    // `library` has its common shaders set up; the multisampling ones are set up here.
    OfflineRenderer(tessera::RenderInterface* renderInterface, tessera::RenderDevice* device, ShaderLibrary* library,
                    RDRAMView rdram, const OfflineRendererSettings& settings);
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // Threaded: runs the started task's display list and waits until the workload thread drew every
    // frame of the workloads it submitted, in-between frames included.
    void runFrame(uint32_t list);
    // Without the queue: runs the started task's display list; the last frame it submitted, or null.
    Workload* recordFrame(uint32_t list);
    // The same for a raw RDP stream.
    Workload* recordRDPFrame(uint32_t begin, uint32_t end);
    // Every frame the last `recordFrame` submitted, in order.
    const std::vector<Workload*>& recordedFrames() const { return sink_.submitted; }
    // One presented frame of `workload` as the workload thread draws it: its match set built into
    // set `set` and, when `matching`, matched with the other set; drawn at `weight` (below 1: between
    // the previous game frame and this one).
    void present(Workload& workload, uint32_t set, float weight);
    // The colour target of a framebuffer, resolved to one sample; null when nothing drew it.
    RenderTarget* resolvedTarget(uint32_t address, uint32_t width, uint32_t siz);

    // Starts the tasks the frames run in.
    Interpreter& interpreter() { return interpreter_; }
    State& state() { return *state_; }
    WorkloadGPU& gpu() { return *gpu_; }
    RendererSubmission& submission() { return *submission_; }
    RenderWorker& worker() { return workloadWorker_; }
    // The submission's worker, which renders to RAM on the caller's thread.
    RenderWorker& framebufferWorker() { return framebufferWorker_; }
    // The workload thread's framebuffer records and what it shares with the present side; touched
    // between frames, under the mutexes `SharedRenderState` names.
    FramebufferManager& framebuffers() { return framebuffers_; }
    SharedRenderState& shared() { return shared_; }
    WorkloadRenderParams params;
    bool matching = true;

private:
    const ShaderLibrary* library_;
    RenderWorker framebufferWorker_;
    RenderWorker workloadWorker_;
    std::unique_ptr<BufferUploader> uploaders_[5];
    std::unique_ptr<GPUTextureCache> textureCache_;
    RasterShaderCache shaders_;
    // The workload thread's framebuffer records and targets, and the State's own targets for
    // rendering to RAM at native size (its records are the State's).
    FramebufferManager framebuffers_;
    RenderTargetManager targets_;
    RenderTargetManager submissionTargets_;
    SharedRenderState shared_;
    uint32_t miInterrupt_ = 0;
    std::unique_ptr<State> state_;
    Interpreter interpreter_;
    std::unique_ptr<WorkloadGPU> gpu_;
    std::unique_ptr<WorkloadQueue> queue_;
    std::unique_ptr<RendererSubmission> submission_;
    SlotSink sink_;
    uint64_t frames_ = 0;
};

}  // namespace Lumo
