// The GPU work of a frame submission, in the order the State asks for it: the draw data's upload
// (recorded, run later), the processing pass for a frame rendered to RAM, the offsets and the
// ubershader, then either the synchronous render-to-RAM pass or each pair's texture pass and the
// uploads run on the framebuffer worker, the texture cache's evictions, and the end of a render to
// RAM. Implemented by the renderer core over its uploaders, worker, caches and passes; tests record
// the calls. Gfx Thread only; every call returns once its GPU work is recorded or done.
#pragma once

#include <cstdint>

#include "lumo/common/rdram_view.hpp"

namespace Lumo {

class Workload;

class SubmissionGPU {
public:
    virtual ~SubmissionGPU() = default;
    // Counts, the draw data's buffers and the output buffers (first uploader).
    virtual void uploadDrawData(Workload& workload) = 0;
    // The view-projection and world transforms (second uploader).
    virtual void uploadTransforms(Workload& workload) = 0;
    virtual void setupProcessingPass(Workload& workload) = 0;
    virtual void updateOffsets(Workload& workload) = 0;
    virtual void waitForUbershader() = 0;
    // Every pair rendered and copied back into RDRAM, its texture pass and the uploads included.
    virtual void renderToRAM(Workload& workload) = 0;
    virtual void texturePass(Workload& workload, uint32_t pairIndex) = 0;
    virtual void executeUploads() = 0;
    // Textures the cache evicted for this frame, forgotten by the upload tracker.
    virtual void forgetEvictedTextures(uint64_t submissionFrame) = 0;
    // The texture lock released, the drawn framebuffers' RDRAM hashed, the frame counted.
    virtual void finishRenderToRAM(const RDRAMView& rdram) = 0;
};

}  // namespace Lumo
