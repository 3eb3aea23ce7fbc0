/*
 * Turns display lists into workloads on the CPU and has them processed on the GPU, in one of two
 * ways fixed at construction. Threaded, finished workloads go to a queue and runFrame blocks until
 * the queue has caught up. Otherwise they land in a small ring of slots, recordFrame hands back
 * the last one, and present processes it on the caller's thread. Both ways share one set of render
 * targets, from which resolvedTarget fetches the picture afterwards.
 */
#include "lumo/application/offline_renderer.hpp"

#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/shaders/shader_library.hpp"

namespace Lumo {

SlotSink::SlotSink() {
    for (auto& slot : slots_) slot = std::make_unique<Workload>();
}

Workload& SlotSink::beginWorkload(uint64_t id) {
    // The low two bits of the count pick the slot, so the fifth call reuses the first slot's
    // workload. A pointer handed out here is good only until four more workloads have begun.
    Workload& w = *slots_[next_++ & 3];
    w.begin(id);
    return w;
}

uint32_t SlotSink::slotIndex(const Workload& workload) const {
    for (uint32_t i = 0; i < 4; i++)
        if (slots_[i].get() == &workload) return i;
    // A workload from elsewhere also yields 0, the same as the first slot, so callers must pass
    // one that came from this sink.
    return 0;
}

OfflineRenderer::OfflineRenderer(tessera::RenderInterface* renderInterface, tessera::RenderDevice* device,
                                 ShaderLibrary* library, RDRAMView rdram, const OfflineRendererSettings& settings)
    : library_(library),
      framebufferWorker_(device, "Framebuffer Graphics", tessera::RenderCommandListType::DIRECT),
      workloadWorker_(device, "Workload Graphics", tessera::RenderCommandListType::DIRECT),
      shaders_(1, 2) {
    tessera::RenderMultisampling multisampling;
    multisampling.sampleCount = settings.sampleCount;
    if (settings.sampleCount > 1) library->setupMultisamplingShaders(renderInterface, device, multisampling);
    targets_.setMultisampling(multisampling);
    submissionTargets_.setMultisampling(multisampling);
    for (auto& uploader : uploaders_) uploader = std::make_unique<BufferUploader>(device);
    textureCache_ = GPUTextureCache::create(device, library);
    shaders_.setup(device, tessera::RenderShaderFormat::SPIRV, *library, multisampling);
    // Blocks until the ubershader's pipelines are built, so no frame starts while they are still
    // being created.
    if (shaders_.getUber() != nullptr) shaders_.getUber()->waitForPipelineCreation();
    state_ = std::make_unique<State>(rdram, &miInterrupt_, [] {});
    interpreter_.setState(state_.get());
    // Finds the smallest power of two that reaches the sample count: 1 sample gives 0, 4 samples
    // give 2.
    uint32_t log2 = 0;
    while ((1u << log2) < settings.sampleCount) log2++;
    state_->msaaLog2 = log2;
    shared_.framebufferManager = &framebuffers_;
    shared_.renderTargetManager = &targets_;
    shared_.sampleCount = settings.sampleCount;
    shared_.userConfig.resolution = UserConfiguration::Resolution::Manual;
    shared_.userConfig.resolutionMultiplier = settings.scale;
    shared_.configPending = true;
    params.resolutionScale[0] = params.resolutionScale[1] = settings.scale;
    WorkloadQueueSetup setup;
    setup.device = device;
    setup.worker = &workloadWorker_;
    // The workload side gets uploaders 3 and 4 and the submission below gets 0 to 2. An uploader
    // holds one batch at a time, so sharing one would make each side wait for the other's copies.
    setup.matchUploader = uploaders_[3].get();
    setup.tileUploader = uploaders_[4].get();
    setup.rasterShaderCache = &shaders_;
    setup.textureCache = textureCache_.get();
    setup.shaderLibrary = library;
    gpu_ = std::make_unique<WorkloadGPU>(shared_, setup);
    if (settings.threaded) {
        queue_ = std::make_unique<WorkloadQueue>(shared_, *gpu_);
        queue_->setup(setup);
    } else {
        // With no queue to run the GPU work, the passes and processors are created here, before
        // the first call to present.
        gpu_->createProcessingPass();
        gpu_->createWorldPass();
        gpu_->createFramebufferRenderer();
        gpu_->createFramebufferCache();
        gpu_->createQueryPool();
        for (WorkloadProcessorKind kind : {WorkloadProcessorKind::ViewTransform, WorkloadProcessorKind::WorldTransform,
                                           WorkloadProcessorKind::Tile, WorkloadProcessorKind::LookAt})
            gpu_->setupProcessor(kind);
    }
    RendererSubmissionSetup submission;
    submission.device = device;
    submission.worker = &framebufferWorker_;
    submission.drawUploader = uploaders_[0].get();
    submission.transformUploader = uploaders_[1].get();
    submission.tileUploader = uploaders_[2].get();
    submission.state = state_.get();
    submission.textureCache = textureCache_.get();
    submission.rasterShaderCache = &shaders_;
    submission.shaderLibrary = library;
    submission.renderTargetManager = &submissionTargets_;
    submission_ = std::make_unique<RendererSubmission>(submission);
    state_->setSubmissionGPU(submission_.get());
    if (settings.threaded) {
        // From here on the sink receives nothing in threaded mode, so recordFrame and
        // recordRDPFrame return null there; runFrame is the call to use.
        state_->setFrameSink(queue_.get());
    } else {
        state_->setFrameSink(&sink_);
    }
    state_->rsp->reset();
}

OfflineRenderer::~OfflineRenderer() {
    // The order follows who points at whom: the queue uses the GPU object, and the state holds a
    // pointer to the submission, so each user goes before what it uses. The targets are destroyed
    // last, when nothing is left to draw into them.
    queue_.reset();
    gpu_.reset();
    state_.reset();
    submission_.reset();
    targets_.destroyAll();
    submissionTargets_.destroyAll();
}

void OfflineRenderer::runFrame(uint32_t list) {
    const uint64_t before = state_->workloadCounter;
    interpreter_.processDisplayLists(list);
    // A list may complete no workload or several, so the counter's growth is added: from 5 to 7
    // adds 2, and the wait below covers both.
    frames_ += state_->workloadCounter - before;
    if (queue_ != nullptr) {
        queue_->waitForCounter(frames_);
        // The counter tells the first frame of a workload; the in-between frames follow it.
        queue_->checkValid();
    }
}

Workload* OfflineRenderer::recordFrame(uint32_t list) {
    // Cleared first so that a list which submits no workload returns null instead of the previous
    // call's workload.
    sink_.last = nullptr;
    sink_.submitted.clear();
    interpreter_.processDisplayLists(list);
    return sink_.last;
}

Workload* OfflineRenderer::recordRDPFrame(uint32_t begin, uint32_t end) {
    sink_.last = nullptr;
    sink_.submitted.clear();
    interpreter_.processRDPLists(begin, end);
    return sink_.last;
}

void OfflineRenderer::present(Workload& workload, uint32_t set, float weight) {
    const auto slot = int32_t(sink_.slotIndex(workload));
    gpu_->buildMatchSet(set, slot, workload);
    MatchResult match;
    // The other set is the one paired by the lowest bit, 0 with 1. A caller that alternates the
    // two matches each frame against the one before it. With matching off, the result keeps its
    // default values.
    if (matching) match = gpu_->matchWith(set, set ^ 1);
    WorkloadFrame frame;
    frame.slot = slot;
    frame.currentMatchSet = set;
    frame.previousMatchSet = set ^ 1;
    frame.params = &params;
    frame.weight = weight;
    frame.prevWeight = weight - 0.5f;
    frame.matchUploaded = match.matchUploaded;
    frame.tileDeltas = match.tileDeltas;
    frame.lookAtDeltas = match.lookAtDeltas;
    gpu_->processWorkloads(workload, frame);
}

// Returns null when nothing was drawn at this address, width and size. A multisampled target is
// resolved first, with a wait, so the caller can read it at once. The resolve records on the
// workload worker's command list, so it must not run while the queue is processing a frame.
RenderTarget* OfflineRenderer::resolvedTarget(uint32_t address, uint32_t width, uint32_t siz) {
    RenderTarget* target = targets_.get({address, width, siz, 1});
    if (target == nullptr || target->isEmpty()) return nullptr;
    if (target->multisampling.sampleCount > 1) {
        tessera::RenderCommandList* list = workloadWorker_.commandList.get();
        list->begin();
        target->resolveTarget(&workloadWorker_, library_);
        list->end();
        workloadWorker_.execute();
        workloadWorker_.wait();
    }
    return target;
}

}  // namespace Lumo
