// The GPU side of CPU writes into framebuffers the GPU drew, on the framebuffer worker: the image's
// RDRAM is uploaded and compared with what was uploaded or read back last, and the pixels that
// differ become a change that a WriteChanges operation draws into the image's target.
//
// Two callers, both on the Gfx Thread through the State's framebuffer tracker: a screen update
// whose shown image the CPU changed (changes taken from the present queue's pool, which the caller
// guards with the queue's operations mutex; the operations are performed at once on the State's
// targets at scale 1 and stay with the present request), and the start of a display list after a
// frame rendered to RAM (changes taken from the workload's pool, a quarter or more rewritten image
// listed to be dropped; the operations run later, before the frame's next pair). Each call records,
// submits and waits for its own command list on the worker, so the worker must have no list open.
// Only the rows of an image that lie inside RDRAM are read; an image whose change textures cannot be
// made gets no operation (the back end reports the failure). Every link not marked optional must
// be set, and the linked objects must outlive the uploader.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "lumo/common/rdram_view.hpp"
#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/framebuffer_change.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

// The framebuffer worker's side of a CPU write (GPUFramebufferChangeUploader on the GPU; tests
// record the calls).
class FramebufferChangeUploader {
public:
    virtual ~FramebufferChangeUploader() = default;
    // The image the VI shows: converts its RDRAM into changes, appends the operations that write them
    // onto its targets, and performs them before returning.
    virtual void uploadAndPerform(Framebuffer& framebuffer, std::vector<FramebufferOperation>& operations) = 0;
    // Converts the RDRAM of framebuffers the CPU changed into changes of the workload being recorded and
    // appends the operations that write them; framebuffers rewritten too much to patch are listed in
    // `discarded` instead, to be dropped.
    virtual void uploadChanges(Workload& workload, const std::vector<Framebuffer*>& changed,
                               std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded) = 0;
};

class GPUFramebufferChangeUploader : public FramebufferChangeUploader {
public:
    struct Links {
        FramebufferManager* manager = nullptr;
        RenderWorker* worker = nullptr;
        const ShaderLibrary* library = nullptr;
        RenderTargetManager* targets = nullptr;
        // Framebuffers built on a target that set-up resized are dropped from it; may be null.
        RenderFramebufferCache* framebufferCache = nullptr;
        // Palettes of reinterpretations; may be null.
        TextureCache* textureCache = nullptr;
        // The present queue's pool: the changes of screen updates.
        FramebufferChangePool* presentPool = nullptr;
        RDRAMView rdram;
        // The State's submission frame, the texture cache's frame of what the operations use.
        const uint64_t* frame = nullptr;
    };

    explicit GPUFramebufferChangeUploader(const Links& links) : links_(links) {}

    void uploadAndPerform(Framebuffer& framebuffer, std::vector<FramebufferOperation>& operations) override;
    void uploadChanges(Workload& workload, const std::vector<Framebuffer*>& changed,
                       std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded) override;

private:
    Links links_;
    std::vector<Framebuffer*> one_;
    std::vector<FramebufferOperation> made_;
    std::vector<uint32_t> discarded_;
    std::unordered_set<RenderTarget*> resized_;
};

}  // namespace Lumo
