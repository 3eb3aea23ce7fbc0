/*
 * Turns each workload of the current match set into one command list, submits it and waits for the
 * GPU. Match sets are built and compared first; processWorkloads then runs the processors that
 * update the transforms, sizes every target, prepares the draws and records the framebuffer pairs
 * one by one through recordPair. Framebuffers, render targets and interpolation targets are
 * reached through the shared state, while the renderer, the framebuffer cache and the processing
 * pass are members that have to be created before anything is recorded. Slots wrap at 4 and match
 * sets at 2.
 */
#include "lumo/workload_thread/workload_gpu.hpp"

#include <algorithm>
#include <cmath>

#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/texture_cache.hpp"

namespace Lumo {

namespace {

// The usage is part of a render target's key, so colour and depth at one address have different
// keys. Framebuffers keep the same values in lastWriteUsage, which tells recordPair how an image
// was last drawn.
constexpr uint32_t kColorUsage = 1;
constexpr uint32_t kDepthUsage = 2;
// The depth image's format in the framebuffer conversions.
constexpr uint8_t kDepthFormat = 5;

}  // namespace

// Finds the framebuffers, targets, scale and sizes of pair k, but resizes no texture and records
// no command. It returns false for a pair without a drawn area, and then only pairScale has been
// written, so the caller has to reset the rest of out beforehand.
bool setupFramebufferPair(const Workload& workload, uint32_t k, const WorkloadRenderParams& params,
                          FramebufferManager& framebuffers, RenderTargetManager& targets,
                          const RenderTarget* extraTarget, uint32_t extraTargetId, PairTargets& out) {
    const FramebufferPair& pair = workload.fbPairs[k];
    out.pairScale[0] = params.resolutionScale[0];
    out.pairScale[1] = params.resolutionScale[1];
    if (pair.drawColorArea.isNull() || pair.drawColorArea.isEmpty()) return false;
    out.colorFramebuffer = out.depthFramebuffer = nullptr;
    out.colorTarget = out.depthTarget = nullptr;
    out.framebufferKey = {};
    out.framebufferWidth = pair.colorWidth;
    // The height is how far down the drawing reaches. A negative bottom becomes 0 first, since it
    // would turn into a huge value as unsigned.
    out.framebufferHeight = uint32_t(std::max(pair.drawColorArea.bottom(true), 0));

    // A framebuffer much taller than the VI shows (interlaced or oversized) is drawn at half scale.
    const uint32_t viHeight = workload.viHeight();
    // A VI height of 240 gives a limit of 360, the same as an unknown height. A framebuffer of 480
    // rows at scale 4 is then drawn at 2, and a downsample multiplier of 4 becomes 2 along with
    // it. After the halving neither the scales nor the multiplier are below 1.
    const uint32_t tall = viHeight != 0 ? (3 * viHeight) / 2 : 360;
    uint32_t multiplier = params.downsampleMultiplier;
    if (out.framebufferHeight >= tall && out.pairScale[1] >= 2.0f) {
        out.pairScale[0] = std::max(out.pairScale[0] / 2.0f, 1.0f);
        out.pairScale[1] = std::max(out.pairScale[1] / 2.0f, 1.0f);
        multiplier = multiplier < 2 ? 1 : multiplier / 2;
    }
    const bool depthOnly = (pair.flags & FramebufferPair::kDepthOnly) != 0;
    if (pair.depthRead != 0 || pair.depthWrite != 0 || depthOnly) {
        // A depth-only pair draws depth into the image set as its colour image, so its framebuffer
        // is looked up by the colour address.
        out.depthFramebuffer = &framebuffers.get(depthOnly ? pair.colorAddress : pair.depthAddress, 2,
                                                 out.framebufferWidth, out.framebufferHeight);
        out.depthFramebuffer->usedAsDepth = true;
    }
    if (!depthOnly) {
        out.colorFramebuffer =
            &framebuffers.get(pair.colorAddress, pair.colorSiz, out.framebufferWidth, out.framebufferHeight);
        const Framebuffer& f = *out.colorFramebuffer;
        out.framebufferKey.color = {f.addressStart, f.width, f.siz, kColorUsage};
        out.colorTarget = targets.get(out.framebufferKey.color);
        // The interpolation target can take the place of the usual target under the same key. The
        // id keeps the two apart in the framebuffer cache, which would otherwise return a
        // framebuffer made for the other texture.
        if (out.colorTarget != nullptr && out.colorTarget == extraTarget)
            out.framebufferKey.extraTargetId = extraTargetId;
    }
    // The request is copied because pairScale, where it comes from, is also where the aligned
    // scale is written.
    const float requested[2] = {out.pairScale[0], out.pairScale[1]};
    RenderTarget::alignResolutionScale(pair.colorWidth, requested, out.pairScale);
    const ScaledSize size = RenderTarget::computeScaledSize(out.framebufferWidth, out.framebufferHeight, out.pairScale);
    out.scaledWidth = out.targetWidth = size.width;
    out.scaledHeight = out.targetHeight = size.height;
    out.misalignX = size.misalignment;
    if (out.depthFramebuffer != nullptr) {
        const Framebuffer& f = *out.depthFramebuffer;
        out.framebufferKey.depth = {f.addressStart, f.width, f.siz, kDepthUsage};
        out.depthTarget = targets.get(out.framebufferKey.depth);
        out.depthTarget->resolutionScale[0] = out.pairScale[0];
        out.depthTarget->resolutionScale[1] = out.pairScale[1];
        // A target may already be larger than this pair needs. The maximum gives colour and depth
        // one common size that does not shrink, while scaledWidth and scaledHeight keep the pair's
        // own size: with a need of 640 and a depth texture of 1280, targetWidth is 1280 and
        // scaledWidth 640.
        out.targetWidth = std::max(out.targetWidth, out.depthTarget->textureWidth);
        out.targetHeight = std::max(out.targetHeight, out.depthTarget->textureHeight);
    }
    if (out.colorTarget != nullptr) {
        out.targetWidth = std::max(out.targetWidth, out.colorTarget->textureWidth);
        out.targetHeight = std::max(out.targetHeight, out.colorTarget->textureHeight);
    }
    // The colour target carries the pair's sampling values, and a depth-only pair keeps them in
    // its depth target. processWorkloads makes the same choice when it reads the misalignment
    // back.
    RenderTarget* main = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (main != nullptr) {
        main->resolutionScale[0] = out.pairScale[0];
        main->resolutionScale[1] = out.pairScale[1];
        main->downsampleMultiplier = multiplier;
        main->misalignment = out.misalignX;
        // A scale of 4 with a misalignment of 1 gives 3. An aligned target gets 0, not the whole
        // scale.
        main->downsampleMisalignment = out.misalignX != 0 ? int32_t(std::lroundf(out.pairScale[1])) - out.misalignX : 0;
    }
    return true;
}

WorkloadGPU::WorkloadGPU(SharedRenderState& shared, const WorkloadQueueSetup& setup) : shared_(shared), setup_(setup) {}

WorkloadGPU::~WorkloadGPU() = default;

// Without a device the pass stays null, and processWorkloads then stops after the processors. The
// framebuffer renderer and the framebuffer cache follow the same rule.
void WorkloadGPU::createProcessingPass() {
    processingPass_.reset();
    if (setup_.device != nullptr) processingPass_ = std::make_unique<RendererDescriptorSets>(setup_.device);
}

void WorkloadGPU::createWorldPass() { worldPass_ = std::make_unique<GPUProcessingPass>(setup_.device); }

void WorkloadGPU::setupProcessor(WorkloadProcessorKind kind) {
    // The number behind kind is the index here, so the order has to agree with the enum.
    // processWorkloads relies on this order too, for its ran flags.
    WorkloadProcessor* processors[] = {&viewProcessor_, &worldProcessor_, &tileProcessor_, &lookAtProcessor_};
    processors[uint32_t(kind) & 3]->setup(setup_.worker);
}

void WorkloadGPU::buildMatchSet(uint32_t set, int32_t slot, Workload& workload) {
    // Every workload passes through here before anything reads it, so the slots are known by then.
    const auto index = uint32_t(slot) & 3;
    slots_.slots[index] = &workload;
    // The set is built from this one workload. Only the lowest bit of a set's number counts, so
    // the current and the previous set have to differ in it.
    matchSets_[set & 1].build(slots_, &index, 1);
}

// Both sets have to be built before this call. Of the results, the tile and look-at deltas have
// counterparts in WorkloadFrame, where they decide whether those two processors run.
MatchResult WorkloadGPU::matchWith(uint32_t currentSet, uint32_t previousSet) {
    const MatchOutcome outcome =
        matchSets_[currentSet & 1].matchWith(setup_.worker, slots_, matchSets_[previousSet & 1], setup_.matchUploader);
    return {outcome.uploaded, outcome.tileDeltas, outcome.lookAtDeltas, outcome.cameraCut};
}

void WorkloadGPU::createFramebufferRenderer() {
    framebufferRenderer_.reset();
    if (setup_.device != nullptr && setup_.shaderLibrary != nullptr)
        framebufferRenderer_ = std::make_unique<FramebufferRenderer>(setup_.device, setup_.shaderLibrary);
}

void WorkloadGPU::createFramebufferCache() {
    framebufferCache_.reset();
    if (setup_.device != nullptr) framebufferCache_ = std::make_unique<RenderFramebufferCache>(setup_.device);
}

void WorkloadGPU::createQueryPool() {
    queryPool_.reset();
    // One query for the start of the command list and one for its end.
    if (setup_.device != nullptr) queryPool_ = setup_.device->createQueryPool(2);
}

// The cached framebuffers go first because they can refer to the dummy depth target.
// processWorkloads makes a new dummy, with the sample count then in force, when a pair without
// depth next needs one.
void WorkloadGPU::releaseMultisamplingResources() {
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
    dummyDepthTarget_.reset();
    if (framebufferRenderer_ != nullptr) framebufferRenderer_->destroyDummyTextures();
}

bool WorkloadGPU::framebufferPresented(uint32_t address) {
    if (shared_.framebufferManager == nullptr) return false;
    // An address at which no framebuffer is found counts as not presented.
    const Framebuffer* framebuffer = shared_.framebufferManager->find(address);
    return framebuffer != nullptr && framebuffer->displayed;
}

// Only adds targets: existing ones keep the address they were made with, and a smaller count
// removes none. They have a single sample even when the scene has more, since recordPair then
// resolves the scene into them.
void WorkloadGPU::ensureInterpolationTargets(uint32_t count, const RenderTargetKey& key) {
    const bool usesHDR = shared_.renderTargetManager != nullptr && shared_.renderTargetManager->usesHDR;
    tessera::RenderMultisampling single;
    single.sampleCount = 1;
    while (shared_.interpolationTargets.size() < count)
        shared_.interpolationTargets.push_back(std::make_unique<RenderTarget>(key.address, 1, single, usesHDR));
}

void WorkloadGPU::destroyTargets() {
    // Framebuffers go before the targets they were built from. The interpolation targets are owned
    // by their list, so clearing it destroys them.
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
    if (shared_.renderTargetManager != nullptr) shared_.renderTargetManager->destroyAll();
    if (shared_.framebufferManager != nullptr) shared_.framebufferManager->destroyTileCopies();
    shared_.interpolationTargets.clear();
}

// After the processors, each workload passes through fixed stages: size the targets, prepare the
// draws, start the uploads, record, submit and wait. Sizing has to be finished for all pairs
// before the first draw is prepared, because pairs can share a target and a resize makes
// framebuffers built earlier unusable.
void WorkloadGPU::processWorkloads(Workload& workload, const WorkloadFrame& frame) {
    // While the GPU has not finished an earlier frame that outlasted its wait, this one is dropped
    // before anything is recorded: a list recorded and never submitted would leave the targets'
    // layouts as it recorded them, not as the GPU has them.
    if (setup_.worker != nullptr && setup_.worker->stalled()) return;
    cpuTimer_.start();
    const uint32_t slot = uint32_t(frame.slot) & 3;
    slots_.slots[slot] = &workload;
    static const WorkloadRenderParams kDefaultParams;
    const WorkloadRenderParams& params = frame.params != nullptr ? *frame.params : kDefaultParams;
    MatchSet& current = matchSets_[frame.currentMatchSet & 1];
    const MatchSet& previous = matchSets_[frame.previousMatchSet & 1];
    const bool previousMatched = previous.matched;

    // The processors, once for every workload of the frame.
    WorkloadProcessorParams processorParams;
    processorParams.worker = setup_.worker;
    processorParams.slots = &slots_;
    processorParams.currentSet = &current;
    processorParams.previousSet = &previous;
    processorParams.curFrameWeight = frame.weight;
    processorParams.prevFrameWeight = frame.prevWeight;
    processorParams.aspectScale = params.aspectScale;
    bool ran[4] = {};
    // The view transforms need work for a changed aspect, for interpolation or for a free camera.
    // The tolerance keeps an aspectScale that differs from 1 by rounding alone from counting as a
    // change.
    ran[0] = std::fabs(params.aspectScale - 1.0f) > 0.000001f || previousMatched || current.usesFreeCamera(slots_);
    ran[1] = previousMatched;
    ran[2] = frame.tileDeltas;
    ran[3] = frame.lookAtDeltas;
    if (ran[0]) {
        viewProcessor_.process(processorParams);
        viewProcessor_.upload(processorParams);
    }
    if (ran[1]) {
        worldProcessor_.process(processorParams);
        worldProcessor_.upload(processorParams);
    }
    if (ran[2]) {
        tileProcessor_.process(processorParams);
        tileProcessor_.upload(processorParams);
    }
    if (ran[3]) {
        lookAtProcessor_.process(processorParams);
        lookAtProcessor_.upload(processorParams);
    }

    FramebufferManager* framebuffers = shared_.framebufferManager;
    RenderTargetManager* targets = shared_.renderTargetManager;
    RenderWorker* worker = setup_.worker;
    const bool recording = setup_.device != nullptr && worker != nullptr && framebuffers != nullptr &&
                           targets != nullptr && framebufferRenderer_ != nullptr && framebufferCache_ != nullptr &&
                           processingPass_ != nullptr;
    // Without a device or one of the objects that recording needs, the work ends here, with the
    // processors' results already in the workloads. The timer is closed on this path too.
    if (!recording) {
        cpuTimer_.end();
        cpuTimer_.logValue();
        cpuTimer_.clear();
        return;
    }
    const uint32_t samples = targets->multisampling.sampleCount;
    RenderTarget* extraTarget = nullptr;
    if (frame.targetIndex >= 0 && size_t(frame.targetIndex) < shared_.interpolationTargets.size())
        extraTarget = shared_.interpolationTargets[size_t(frame.targetIndex)].get();
    // The heights seen start over with every frame, so a framebuffer's rows are those this frame draws.
    framebuffers->resetTracking();
    // With a single sample the displayed image is drawn straight into the interpolation target,
    // because lookups of displayKey now find it. With more samples recordPair resolves into it
    // instead.
    if (samples < 2 && extraTarget != nullptr) targets->insert(frame.displayKey, extraTarget);

    for (uint32_t w : current.workloadIndices) {
        Workload& W = slots_[w];
        DrawData& data = W.drawData;
        W.resetFirstPassOffsets();
        processingPass_->setup(data, frame.prevWeight, frame.weight);
        if (previousMatched && worldPass_ != nullptr) {
            W.resetSecondPassOffsets();
            worldPass_->prepare(data, frame.weight, frame.prevWeight);
        }
        resizedTargets_.clear();
        targetPairs_.clear();
        // A negative lastPairIndex stands for the whole workload. An index of 2 out of 5 pairs
        // gives 3, and an index past the end is cut to fbPairCount.
        const uint32_t pairCount =
            W.lastPairIndex >= 0 ? std::min<uint32_t>(uint32_t(W.lastPairIndex) + 1, W.fbPairCount) : W.fbPairCount;
        // The vector only grows. Its first pairCount entries are reset one by one below, and
        // whatever a larger workload left behind them is not read.
        pairTargets_.resize(std::max<size_t>(pairTargets_.size(), pairCount));
        std::vector<bool>& ok = pairDrawn_;
        ok.assign(pairCount, false);
        for (uint32_t k = 0; k < pairCount; k++) {
            PairTargets& p = pairTargets_[k];
            p = PairTargets{};
            ok[k] = setupFramebufferPair(W, k, params, *framebuffers, *targets, extraTarget, frame.targetId, p);
            if (ok[k]) {
                if (p.colorFramebuffer != nullptr) p.colorFramebuffer->ramSync.resetBufferSets();
                if (p.depthFramebuffer != nullptr) p.depthFramebuffer->ramSync.resetBufferSets();
                // After a resize the rows loaded earlier no longer count, so loadedRows returns to
                // 0 and loadRows in recordPair brings them in again.
                if (p.colorTarget != nullptr && p.colorTarget->resize(worker, p.targetWidth, p.targetHeight)) {
                    resizedTargets_.insert(p.colorTarget);
                    if (p.colorFramebuffer != nullptr) p.colorFramebuffer->loadedRows = 0;
                }
                if (p.depthFramebuffer != nullptr) {
                    if (p.colorTarget != nullptr) targetPairs_.push_back({p.colorTarget, p.depthTarget});
                    if (p.depthTarget->resize(worker, p.targetWidth, p.targetHeight)) {
                        resizedTargets_.insert(p.depthTarget);
                        p.depthFramebuffer->loadedRows = 0;
                    }
                } else {
                    // The framebuffer cache is given a depth target for every drawn pair, so pairs
                    // without depth share this dummy. It has the same sample count as the other
                    // targets, as the attachments of one framebuffer must.
                    if (dummyDepthTarget_ == nullptr) {
                        dummyDepthTarget_ =
                            std::make_unique<RenderTarget>(0, kDepthUsage, targets->multisampling, targets->usesHDR);
                        dummyDepthTarget_->setupDepth(worker, p.targetWidth, p.targetHeight);
                    }
                    if (dummyDepthTarget_->resize(worker, p.targetWidth, p.targetHeight))
                        resizedTargets_.insert(dummyDepthTarget_.get());
                    if (p.colorTarget != nullptr) targetPairs_.push_back({p.colorTarget, dummyDepthTarget_.get()});
                }
            }
            const FramebufferPair& pair = W.fbPairs[k];
            // A pair that drew nothing still has the frame's scale, and its operations work at it.
            framebuffers->setupOperations(worker, pair.startOperations, p.pairScale, *targets, resizedTargets_);
            framebuffers->setupOperations(worker, pair.endOperations, p.pairScale, *targets, resizedTargets_);
        }
        // A later pair can enlarge a colour target after an earlier pair has sized its depth
        // partner. If pair 0 sizes both to 640 and pair 1 takes the same colour target to 1280
        // with another depth target, pair 0's depth is brought up to 1280 here.
        for (const auto& [color, depth] : targetPairs_)
            if (depth->resize(worker, color->textureWidth, color->textureHeight)) resizedTargets_.insert(depth);
        // Framebuffers cached for these targets still refer to the textures from before the
        // resize, so they have to go before the cache is asked again below.
        for (RenderTarget* target : resizedTargets_) framebufferCache_->destroyAllWithTarget(target);

        // A lastDrawIndex of 9 allows 10 draws, and a negative one allows them all. The type is
        // signed and wide because the remainder computed from it can fall below zero.
        const int64_t drawLimit = W.lastDrawIndex >= 0 ? int64_t(W.lastDrawIndex) + 1 : int64_t(W.drawCallCount);
        uploaders_.clear();
        if (setup_.textureCache != nullptr) {
            // The lock is held until the wait for the GPU is over, since the draws use textures
            // from the state copied here. A return added between the two would leave the lock
            // count raised.
            setup_.textureCache->incrementLock();
            framebufferRenderer_->copyTextureCacheState(*setup_.textureCache);
        }
        for (uint32_t k = 0; k < pairCount; k++) framebuffers->destroyFramebuffers(W.fbPairs[k].discardedFramebuffers);
        W.fbChangePool.reset();
        framebuffers->resetReinterpretDescriptorSets();
        framebufferRenderer_->resetFramebuffers(worker, frame.ubershadersVisible, W.ditherNoiseStrength,
                                                targets->multisampling);

        int64_t drawsBefore = 0;
        for (uint32_t k = 0; k < pairCount; k++) {
            const FramebufferPair& pair = W.fbPairs[k];
            if (ok[k]) {
                const PairTargets& p = pairTargets_[k];
                RenderTarget* depth = p.depthTarget != nullptr ? p.depthTarget : dummyDepthTarget_.get();
                const RenderFramebufferCache::Entry& entry =
                    framebufferCache_->get(p.framebufferKey, p.colorTarget, depth);
                PairSetup setup;
                setup.worker = worker;
                setup.workload = &W;
                setup.pairIndex = k;
                setup.targets = &entry;
                setup.shaderCache = setup_.rasterShaderCache;
                setup.nativeWidth = int32_t(p.framebufferWidth);
                setup.targetWidth = p.scaledWidth;
                setup.targetHeight = p.scaledHeight;
                setup.scale[0] = p.pairScale[0];
                setup.scale[1] = p.pairScale[1];
                setup.nativeAspect = params.nativeAspect;
                setup.targetAspect = params.targetAspect;
                setup.extendFactor = params.extAspectPercentage;
                const RenderTarget* aligned = p.colorTarget != nullptr ? p.colorTarget : p.depthTarget;
                setup.misalignment = aligned != nullptr ? float(aligned->misalignment) : 0.0f;
                setup.hasColorTarget = p.colorTarget != nullptr;
                setup.ubershadersOnly = frame.ubershadersOnly ? 1 : 0;
                setup.ditherPassEnabled = params.postBlendNoise ? 1 : 0;
                setup.ditherPassVariant = params.postBlendNoiseNegative ? 1 : 0;
                // With a limit of 10 and pairs of 6 and 7 draws, the first gets 6 and the second
                // 4; a third finds 10 − 13 = −3 left and gets 0. Pairs that are not drawn count as
                // well, because the limit is an index into the whole workload's draws.
                const int64_t remaining = drawLimit - drawsBefore;
                setup.maxDraws = remaining <= 0 ? 0 : int32_t(std::min<int64_t>(pair.drawCount, remaining));
                framebufferRenderer_->prepareFramebufferPairs(setup);
            }
            drawsBefore += pair.drawCount;
        }

        const auto tileCount = uint32_t(data.callTiles.size());
        if (tileCount != 0 && setup_.tileUploader != nullptr) {
            // The array is only enlarged, and the upload ends at tileCount, so older entries
            // behind it are not sent. The upload holds a pointer into the array, which therefore
            // must not be resized again until the uploaders have been waited for.
            if (data.gpuTiles.size() < tileCount) data.gpuTiles.resize(tileCount);
            framebufferRenderer_->collectTextures(data.callTiles.data(), tileCount, data.gpuTiles.data(), *framebuffers,
                                                  setup_.textureCache, W.id);
            BufferUploader::Upload tiles;
            tiles.data = reinterpret_cast<const uint8_t*>(data.gpuTiles.data());
            tiles.end = tileCount;
            tiles.stride = sizeof(GPUTile);
            tiles.bufferFlags = tessera::RenderBufferFlag::STORAGE;
            tiles.target = &data.bufferPairs[DrawBufferPair::GpuTiles];
            tileUploads_.assign(1, tiles);
            setup_.tileUploader->submit(worker, tileUploads_);
            uploaders_.push_back(setup_.tileUploader);
        }
        if (frame.matchUploaded && setup_.matchUploader != nullptr) uploaders_.push_back(setup_.matchUploader);
        WorkloadProcessor* processors[] = {&viewProcessor_, &worldProcessor_, &tileProcessor_, &lookAtProcessor_};
        for (int i = 0; i < 4; i++)
            if (ran[i] && processors[i]->uploader != nullptr) uploaders_.push_back(processors[i]->uploader.get());

        tessera::RenderCommandList* list = worker->commandList.get();
        list->begin();
        if (queryPool_ != nullptr) {
            // A query has to be reset before it can be written again, and the list is recorded
            // anew for each workload.
            list->resetQueryPool(queryPool_.get(), 0, 2);
            list->writeTimestamp(queryPool_.get(), 0);
        }
        framebufferRenderer_->uploadBuffers(worker, data);
        framebufferRenderer_->recordSetup(worker, uploaders_, processingPass_.get(), data.outputBuffers);
        if (previousMatched && worldPass_ != nullptr && setup_.shaderLibrary != nullptr)
            worldPass_->dispatch(worker, *setup_.shaderLibrary, data.outputBuffers);
        // Only drawn pairs were handed to prepareFramebufferPairs, so the renderer's numbering
        // skips the others: if pair 1 of three was not drawn, pair 2 has ordinal 1. recordPair is
        // still called for such a pair, because its start and end operations apply all the same.
        uint32_t ordinal = 0;
        for (uint32_t k = 0; k < pairCount; k++) {
            recordPair(W, k, ok[k], ordinal, pairTargets_[k], frame, extraTarget);
            if (ok[k]) ordinal++;
        }
        if (queryPool_ != nullptr) list->writeTimestamp(queryPool_.get(), 1);
        list->end();
        // Uploads may still be running while the list is recorded, but they have to be complete
        // before the list that uses their data is submitted.
        framebufferRenderer_->waitForUploaders();
        worker->execute();
        // A GPU that did not finish in time has written no timestamps: reading them would wait for it.
        const bool finished = worker->wait();

        if (queryPool_ != nullptr && finished) {
            queryPool_->queryResults();
            const uint64_t* stamps = queryPool_->getResults();
            // The difference of the two stamps is divided by a million, so 16600000 is logged as
            // 16.6.
            if (stamps != nullptr) gpuTimer_.logSample(double(stamps[1] - stamps[0]) / 1000000.0);
        }
        if (setup_.textureCache != nullptr) setup_.textureCache->decrementLock();
        // Only the first workload waits for the matching's and the processors' uploads.
        for (bool& r : ran) r = false;
        framesRecorded_++;
    }
    // Takes back the insert made before the loop, under the same condition. The target belongs to
    // shared_.interpolationTargets, and a pointer left in the manager would be returned for
    // displayKey even after that list has destroyed it.
    if (samples < 2 && extraTarget != nullptr) targets->remove(frame.displayKey);
    framebufferRenderer_->incrementFrameCount();
    cpuTimer_.end();
    cpuTimer_.logValue();
    cpuTimer_.clear();
}

// Records in the order in which the contents depend on each other: start operations, bringing the
// targets up to date, the draws, the note of what was written, and the end operations. With ok
// false only the two rounds of operations are recorded.
void WorkloadGPU::recordPair(Workload& W, uint32_t k, bool ok, uint32_t ordinal, const PairTargets& p,
                             const WorkloadFrame& frame, RenderTarget* extraTarget) {
    RenderWorker* worker = setup_.worker;
    FramebufferManager& framebuffers = *shared_.framebufferManager;
    RenderTargetManager& targets = *shared_.renderTargetManager;
    const ShaderLibrary* library = setup_.shaderLibrary;
    const FramebufferPair& pair = W.fbPairs[k];
    const float* scale = p.pairScale;
    framebuffers.performOperations(worker, W.fbChangePool, &W.ramSnapshots, library, setup_.textureCache,
                                   pair.startOperations, targets, scale, k, W.id);
    if (ok) {
        if (Framebuffer* f = p.colorFramebuffer; f != nullptr && p.colorTarget != nullptr) {
            // A changed image drops what was drawn before: the last write is forgotten, the target
            // cleared, and loadRows starts over because loadedRows is 0. Otherwise the last write
            // is first copied into this target, and loadRows continues from the rows already
            // counted.
            if (pair.colorChanged != 0) {
                f->clearLastWrite();
                p.colorTarget->clearColor(worker);
                f->loadedRows = 0;
            } else {
                f->copyLastWrite(worker, targets, kColorUsage, p.colorTarget, library);
            }
            f->loadRows(worker, W.ramSnapshots, W.fbChangePool, kColorUsage, pair.colorFmt, k, p.colorTarget, library);
        }
        bool depthLoaded = false;
        bool depthWasColor = false;
        if (Framebuffer* f = p.depthFramebuffer; f != nullptr && p.depthTarget != nullptr) {
            // Read before the last write is cleared or copied below, because the decision about
            // updateDepth needs the usage from before this pair.
            depthWasColor = f->lastWriteUsage == kColorUsage;
            // The depth image of a depth-only pair lies at the colour address, so colorChanged is
            // the flag that speaks for it.
            const bool changed = p.colorFramebuffer != nullptr ? pair.depthChanged != 0 : pair.colorChanged != 0;
            if (changed) {
                f->clearLastWrite();
                p.depthTarget->clearDepth(worker);
                f->loadedRows = 0;
            } else {
                f->copyLastWrite(worker, targets, kDepthUsage, p.depthTarget, library);
            }
            depthLoaded = f->loadRows(worker, W.ramSnapshots, W.fbChangePool, kDepthUsage, kDepthFormat, k,
                                      p.depthTarget, library);
        }
        framebufferRenderer_->recordFramebufferPair(worker, ordinal);
        tessera::RenderTextureBarrier toRead[2];
        uint32_t barrierCount = 0;
        // A missing target or texture takes no entry, so the count can be 0, 1 or 2. The change to
        // a readable layout comes before the resolve below, which reads the colour target.
        for (RenderTarget* t : {p.colorTarget, p.depthTarget})
            if (t != nullptr && t->texture != nullptr)
                toRead[barrierCount++] = {t->texture.get(), tessera::RenderTextureLayout::SHADER_READ};
        if (barrierCount != 0)
            worker->commandList->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, barrierCount);
        // Only multisampled frames resolve here, and only after the pair that draws the displayed
        // image. The interpolation target first takes the colour texture's size, so the two match.
        if (int32_t(k) == frame.displayPairIndex && targets.multisampling.sampleCount >= 2 && extraTarget != nullptr &&
            p.colorTarget != nullptr) {
            extraTarget->resize(worker, p.colorTarget->textureWidth, p.colorTarget->textureHeight);
            extraTarget->resolveFromTarget(worker, p.colorTarget, library);
        }

        // Colour and depth get the same stamp, so neither counts as newer than the other.
        const uint64_t stamp = framebuffers.nextWriteTimestamp();
        FixedPointRect depthArea = pair.drawColorArea;
        bool updateDepth = true;
        if (Framebuffer* f = p.colorFramebuffer; f != nullptr) {
            f->modifiedRect.merge(pair.drawColorArea.scaled(p.pairScale[0], p.pairScale[1]));
            f->lastWriteUsage = kColorUsage;
            f->fmt = pair.colorFmt;
            f->lastWriteTimestamp = stamp;
            depthArea = pair.drawDepthArea;
            // Depth counts as written when the pair wrote it, when rows were loaded into it or
            // when the image was last drawn as colour. A pair that merely tested against depth
            // leaves the record alone, so its depth does not pass for a newer write. A depth-only
            // pair keeps updateDepth true and uses its colour area.
            updateDepth = depthLoaded || depthWasColor || pair.depthWrite != 0;
        }
        if (Framebuffer* f = p.depthFramebuffer; f != nullptr && updateDepth && !depthArea.isNull()) {
            // The drawn area is in native pixels, while modifiedRect is kept in the scaled pixels
            // of the target.
            f->modifiedRect.merge(depthArea.scaled(p.pairScale[0], p.pairScale[1]));
            f->lastWriteUsage = kDepthUsage;
            f->fmt = kDepthFormat;
            f->lastWriteTimestamp = stamp;
        }
    }
    framebuffers.performOperations(worker, W.fbChangePool, &W.ramSnapshots, library, setup_.textureCache,
                                   pair.endOperations, targets, scale, k, W.id);
}

// Submits a single dispatch of the no-op compute pipeline and waits for it; without a worker or a
// valid pipeline it does nothing. It records into the worker's command list, the same one
// processWorkloads uses, so the two must not overlap. The counter rises once the wait has
// returned, whatever its result.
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
