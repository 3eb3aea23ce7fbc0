#include "lumo/framebuffers/framebuffer_change_uploader.hpp"

namespace Lumo {

void GPUFramebufferChangeUploader::uploadAndPerform(Framebuffer& framebuffer,
                                                    std::vector<FramebufferOperation>& operations) {
    // The newest contents become the comparison base; without this every screen update of an image
    // the CPU keeps rewriting would add a buffer set until the next frame rendered to RAM.
    framebuffer.ramSync.resetBufferSets();
    one_.assign(1, &framebuffer);
    discarded_.clear();
    const float scale[2] = {1.0f, 1.0f};
    RenderWorkerExecution execution(links_.worker);
    links_.manager->uploadRAMChanges(links_.worker, one_, *links_.presentPool, links_.rdram.base(), links_.rdram.size(),
                                     false, made_, discarded_, links_.library);
    links_.manager->setupAndPerformOperations(links_.worker, *links_.presentPool, nullptr, links_.library,
                                              links_.textureCache, made_, *links_.targets, scale, 0,
                                              links_.frame != nullptr ? *links_.frame : 0, resized_);
    if (links_.framebufferCache != nullptr) {
        for (RenderTarget* target : resized_) links_.framebufferCache->destroyAllWithTarget(target);
    }
    resized_.clear();
    operations.insert(operations.end(), made_.begin(), made_.end());
}

void GPUFramebufferChangeUploader::uploadChanges(Workload& workload, const std::vector<Framebuffer*>& changed,
                                                 std::vector<FramebufferOperation>& operations,
                                                 std::vector<uint32_t>& discarded) {
    for (Framebuffer* framebuffer : changed) framebuffer->ramSync.resetBufferSets();
    {
        RenderWorkerExecution execution(links_.worker);
        // Operations already queued for the next pair stay; the new ones follow them.
        links_.manager->uploadRAMChanges(links_.worker, changed, workload.fbChangePool, links_.rdram.base(),
                                         links_.rdram.size(), true, made_, discarded, links_.library);
    }
    operations.insert(operations.end(), made_.begin(), made_.end());
}

}  // namespace Lumo
