// The renderer's own GPU work of a frame submission, over the State's three uploaders (draw data,
// transforms, tile bindings) and the "Framebuffer Graphics" worker: the draw data and transforms
// handed to their uploaders, the texture pass that replays each draw's TMEM loads and asks the
// texture cache for the textures its tiles sample, the uploads recorded and run, and, when the
// frame renders to RAM, every framebuffer pair drawn at native size in batches that are read back
// into RDRAM before the next pair's textures are looked at, since those may read what was drawn.
//
// Gfx Thread only, from the State's submission; each call returns once its GPU work is recorded or,
// where it says so, done and waited for. A GPU that does not finish a batch within the worker's
// timeout does not hold the game: the rest of that render to RAM is dropped, nothing is read back,
// and later frames draw nothing on the GPU until it has finished (the worker logs both). The framebuffer and render-target managers are shared with
// the workload thread, which only works on a workload after the State pushed it. Nothing fails:
// missing objects skip the work they are needed for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/textures/texture_upload_tracker.hpp"
#include "lumo/workload/submission_gpu.hpp"

namespace Lumo {

class GPUTextureCache;
class RasterShaderCache;
class ShaderLibrary;
class State;
struct Framebuffer;

// The input as the interpreter's State holds it: its RDP's TMEM and load records and its RDRAM.
TextureTrackerInput textureTrackerInput(const State& state, const std::filesystem::path& dumpTexturesPath);

struct RendererSubmissionSetup {
    tessera::RenderDevice* device = nullptr;
    // "Framebuffer Graphics".
    RenderWorker* worker = nullptr;
    BufferUploader* drawUploader = nullptr;
    BufferUploader* transformUploader = nullptr;
    BufferUploader* tileUploader = nullptr;
    State* state = nullptr;
    GPUTextureCache* textureCache = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    // The State's own targets (native size), apart from the workload thread's scaled ones.
    RenderTargetManager* renderTargetManager = nullptr;
};

class RendererSubmission : public SubmissionGPU {
public:
    explicit RendererSubmission(const RendererSubmissionSetup& setup);
    ~RendererSubmission() override;
    RendererSubmission(const RendererSubmission&) = delete;
    RendererSubmission& operator=(const RendererSubmission&) = delete;

    void uploadDrawData(Workload& workload) override;
    void uploadTransforms(Workload& workload) override;
    void setupProcessingPass(Workload& workload) override;
    void updateOffsets(Workload& workload) override;
    void waitForUbershader() override;
    void renderToRAM(Workload& workload) override;
    void texturePass(Workload& workload, uint32_t pairIndex) override;
    void executeUploads() override;
    void forgetEvictedTextures(uint64_t submissionFrame) override;
    void finishRenderToRAM(const RDRAMView& rdram) override;

    // Drops what was made for the old sample count: the cached framebuffers, the dummy depth target
    // and the renderer's dummy textures. The caller empties the target manager.
    void releaseMultisamplingResources();

    // The renderer of the render to RAM, for what tests check of its prepared draws.
    FramebufferRenderer* framebufferRenderer() const { return renderer_.get(); }
    // Batches rendered and read back by the last render to RAM.
    uint32_t batches() const { return batches_; }
    // Whether the last render to RAM was given up (or not begun) for a GPU that did not answer.
    bool droppedRenderToRAM() const { return dropped_; }
    TextureUploadTracker& uploadTracker() { return tracker_; }

private:
    // The framebuffers and targets of one pair at native size, for the render to RAM.
    struct RAMPair {
        Framebuffer* color = nullptr;
        Framebuffer* depth = nullptr;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        RenderFramebufferKey key;
        uint32_t height = 0;
        uint32_t usedWidth = 0;
        uint32_t top = 0;
        uint32_t bottom = 0;
        uint32_t depthUsedWidth = 0;
        uint32_t depthTop = 0;
        uint32_t depthBottom = 0;
    };
    bool pairTargets(Workload& workload, uint32_t pairIndex, RAMPair& out);
    void destroyResizedFramebuffers();
    void beginBatch(Workload& workload);
    // False when the GPU did not finish the batch in time: nothing of it was read back.
    bool renderPairs(Workload& workload, uint32_t last);

    RendererSubmissionSetup setup_;
    TextureUploadTracker tracker_;
    std::unique_ptr<FramebufferRenderer> renderer_;
    std::unique_ptr<RendererDescriptorSets> processingPass_;
    std::unique_ptr<RenderFramebufferCache> framebufferCache_;
    std::unique_ptr<RenderTarget> dummyDepthTarget_;
    size_t loadCursor_ = 0;
    size_t tileCursor_ = 0;
    // The render to RAM's state within one submission.
    std::vector<RAMPair> ramPairs_;
    std::vector<bool> ramPairDrawn_;
    std::unordered_set<RenderTarget*> resizedTargets_;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs_;
    std::vector<BufferUploader*> uploaders_;
    std::vector<BufferUploader::Upload> tileUploads_;
    std::vector<uint64_t> evicted_;
    uint32_t nextPair_ = 0;
    uint32_t uploadedTiles_ = 0;
    int32_t pairCounter_ = 0;
    int32_t readbackCounter_ = 0;
    uint32_t batches_ = 0;
    bool dropped_ = false;
    bool uploaded_ = false;
    bool lockHeld_ = false;
};

}  // namespace Lumo
