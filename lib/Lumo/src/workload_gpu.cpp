/*
 * Owns the GPU helpers the workload thread draws with, and manages the render targets kept in the
 * shared state. The create methods drop the old object before building a new one, so they can be
 * called again, and leave null when the setup lacks what they need. Teardown clears cached
 * framebuffers before the targets they may refer to.
 */
#include "lumo/workload_gpu.hpp"

#include "lumo/framebuffer_manager.hpp"
#include "lumo/render_worker.hpp"
#include "lumo/shader_library.hpp"

namespace Lumo {

WorkloadGPU::WorkloadGPU(SharedRenderState& shared, const WorkloadQueueSetup& setup) : shared_(shared), setup_(setup) {}

WorkloadGPU::~WorkloadGPU() = default;

void WorkloadGPU::createFramebufferRenderer() {
    framebufferRenderer_.reset();
    if (setup_.device != nullptr && setup_.shaderLibrary != nullptr)
        framebufferRenderer_ = std::make_unique<FramebufferRenderer>(setup_.device, setup_.shaderLibrary);
}

// Without a device the cache stays null, so the teardown methods test it before use.
void WorkloadGPU::createFramebufferCache() {
    framebufferCache_.reset();
    if (setup_.device != nullptr) framebufferCache_ = std::make_unique<RenderFramebufferCache>(setup_.device);
}

void WorkloadGPU::createQueryPool() {
    queryPool_.reset();
    if (setup_.device != nullptr) queryPool_ = setup_.device->createQueryPool(2);
}

void WorkloadGPU::releaseMultisamplingResources() {
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
    dummyDepthTarget_.reset();
    if (framebufferRenderer_ != nullptr) framebufferRenderer_->destroyDummyTextures();
}

// An address with no known framebuffer counts as not presented, as does a missing manager.
bool WorkloadGPU::framebufferPresented(uint32_t address) {
    if (shared_.framebufferManager == nullptr) return false;
    const Framebuffer* framebuffer = shared_.framebufferManager->find(address);
    return framebuffer != nullptr && framebuffer->displayed;
}

// The list only grows: with one target present and a count of 2, one is added. Existing targets
// are kept as they are, and the key supplies nothing but the address of new ones.
void WorkloadGPU::ensureInterpolationTargets(uint32_t count, const RenderTargetKey& key) {
    const bool usesHDR = shared_.renderTargetManager != nullptr && shared_.renderTargetManager->usesHDR;
    tessera::RenderMultisampling single;
    single.sampleCount = 1;
    while (shared_.interpolationTargets.size() < count)
        shared_.interpolationTargets.push_back(std::make_unique<RenderTarget>(key.address, 1, single, usesHDR));
}

void WorkloadGPU::destroyTargets() {
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
    if (shared_.renderTargetManager != nullptr) shared_.renderTargetManager->destroyAll();
    if (shared_.framebufferManager != nullptr) shared_.framebufferManager->destroyTileCopies();
    shared_.interpolationTargets.clear();
}

void WorkloadGPU::processWorkloads(Workload& workload, const WorkloadFrame& frame) {
    (void)workload;
    (void)frame;
}

// Submits a single compute group and blocks until the GPU has finished it. The counter rises only
// after that wait, so it counts completed dispatches, and a call that returns early leaves it
// unchanged.
void WorkloadGPU::dispatchIdleWork() {
    RenderWorker* worker = setup_.worker;
    if (worker == nullptr || setup_.shaderLibrary == nullptr || !setup_.shaderLibrary->noOpCompute.valid()) return;
    const LibraryPipeline& idle = setup_.shaderLibrary->noOpCompute;
    tessera::RenderCommandList* list = worker->commandList.get();
    list->begin();
    list->setPipeline(idle.pipeline.get());
    list->setComputePipelineLayout(idle.pipelineLayout.get());
    list->dispatch(1, 1, 1);
    list->end();
    worker->execute();
    worker->wait();
    idleDispatches_.fetch_add(1);
}

}  // namespace Lumo
