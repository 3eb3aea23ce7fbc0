/*
 * Takes a recorded workload to pixels in RDRAM: it uploads the draw data, replays texture loads
 * into TMEM, draws the framebuffer pairs on the GPU and copies the results back. renderToRAM sizes
 * the targets and walks the pairs in batches; a pair marked syncRequired makes renderPairs finish
 * the earlier ones first, because its texture loads may read what they drew. Cursors for pairs,
 * loads and tiles carry the position from batch to batch, so pairs must be visited in order.
 * finishRenderToRAM has to follow, as it releases the texture cache lock.
 */
#include "lumo/interpreter/renderer_submission.hpp"

#include <algorithm>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"

namespace Lumo {

namespace {

// The usage is part of a render target's key and is also noted as a framebuffer's last kind of
// write, so colour and depth at one address have separate targets.
constexpr uint32_t kColorUsage = 1;
constexpr uint32_t kDepthUsage = 2;
constexpr uint8_t kDepthFormat = 5;

}  // namespace

// tmem and the load table are passed as pointers to the live state. texturePass builds the input
// once and goes on replaying loads, and the tracker sees each of them through these pointers.
TextureTrackerInput textureTrackerInput(const State& state, const std::filesystem::path& dumpTexturesPath) {
    TextureTrackerInput input;
    input.tmem = state.rdp->tmem.data();
    input.tmemLoadOperations = state.rdp->lastLoads.data();
    input.rdram = state.rdram;
    input.dumpTexturesPath = dumpTexturesPath;
    return input;
}

RendererSubmission::RendererSubmission(const RendererSubmissionSetup& setup) : setup_(setup) {
    // Without a device or a shader library the three members stay null, and the methods that use
    // them test for that or return earlier.
    if (setup_.device != nullptr && setup_.shaderLibrary != nullptr) {
        renderer_ = std::make_unique<FramebufferRenderer>(setup_.device, setup_.shaderLibrary);
        processingPass_ = std::make_unique<RendererDescriptorSets>(setup_.device);
        framebufferCache_ = std::make_unique<RenderFramebufferCache>(setup_.device);
    }
}

RendererSubmission::~RendererSubmission() {
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
}

// The cached framebuffers go first because they may refer to the dummy depth target. That target
// is built again by renderToRAM, with the multisampling in force by then, when a pair without
// depth needs it.
void RendererSubmission::releaseMultisamplingResources() {
    if (framebufferCache_ != nullptr) framebufferCache_->destroyAll();
    dummyDepthTarget_.reset();
    if (renderer_ != nullptr) renderer_->destroyDummyTextures();
}

// The counts are refreshed even when there is nothing to upload with, and ahead of the uploads
// that follow.
void RendererSubmission::uploadDrawData(Workload& workload) {
    DrawData& data = workload.drawData;
    data.updateCounts();
    if (setup_.worker == nullptr || setup_.drawUploader == nullptr) return;
    data.uploadBuffers(setup_.worker, setup_.drawUploader);
    data.updateOutputBuffers(setup_.device, workload.testZIndexCount);
}

void RendererSubmission::uploadTransforms(Workload& workload) {
    if (setup_.worker == nullptr || setup_.transformUploader == nullptr) return;
    workload.drawData.uploadTransforms(setup_.worker, setup_.transformUploader);
}

void RendererSubmission::setupProcessingPass(Workload& workload) {
    if (processingPass_ == nullptr) return;
    workload.resetFirstPassOffsets();
    processingPass_->setup(workload.drawData, 0.0f, 1.0f);
}

void RendererSubmission::updateOffsets(Workload& workload) { workload.drawData.updateOffsets(); }

void RendererSubmission::waitForUbershader() {
    if (setup_.rasterShaderCache != nullptr && setup_.rasterShaderCache->getUber() != nullptr)
        setup_.rasterShaderCache->getUber()->waitForPipelineCreation();
}

// Brings TMEM to the state each draw saw and asks for its textures at that moment. Loads are
// replayed in step with the draws because a later load may overwrite the bytes an earlier draw
// sampled.
void RendererSubmission::texturePass(Workload& workload, uint32_t pairIndex) {
    if (setup_.state == nullptr || pairIndex >= workload.fbPairCount) return;
    State& state = *setup_.state;
    // The cursors run through the whole workload and restart at its first pair, so calling this
    // out of order would skip loads or leave TMEM with the wrong contents.
    if (pairIndex == 0) loadCursor_ = tileCursor_ = 0;
    DrawData& data = workload.drawData;
    const TextureTrackerInput input = textureTrackerInput(state, {});
    const FramebufferPair& pair = workload.fbPairs[pairIndex];
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        const Projection& projection = pair.projections[j];
        for (uint32_t d = 0; d < projection.drawCallCount; d++) {
            const DrawCall& draw = projection.drawCalls[d];
            // Capped by the list's length. A draw with loadIndex 4 and loadCount 2 replays up to
            // 6; a following draw with the same range finds the cursor there and replays nothing
            // twice.
            const size_t loadsEnd =
                std::min<size_t>(data.loadOperations.size(), size_t(draw.loadIndex) + draw.loadCount);
            for (; loadCursor_ < loadsEnd; loadCursor_++) state.rdp->replayLoad(data.loadOperations[loadCursor_]);
            const size_t tilesEnd = std::min<size_t>(data.callTiles.size(), size_t(draw.tileIndex) + draw.tileCount);
            // Jumps forward over tiles that belong to no draw, but never back to ones already
            // handled.
            for (tileCursor_ = std::max<size_t>(tileCursor_, draw.tileIndex); tileCursor_ < tilesEnd; tileCursor_++) {
                DrawCallTile& tile = data.callTiles[tileCursor_];
                // The cursor still moves past a skipped tile, so renderPairs counts it as
                // requested.
                if (tile.valid != 1 || setup_.textureCache == nullptr) continue;
                GPUTextureCache& cache = *setup_.textureCache;
                if (tile.usesTileCopy == 0) {
                    // A hash known beforehand is requested as it is. Otherwise the tracker works
                    // it out from TMEM, over all 4096 bytes for a raw tile or from the tile's
                    // description, and the result is kept in the tile for the binding step.
                    if (tile.textureHash != 0) {
                        tracker_.requestByHash(input, cache, workload.id, tile.sampleWidth, tile.sampleHeight,
                                               tile.textureHash);
                    } else if (tile.rawTMEM != 0) {
                        tile.textureHash = tracker_.requestFromTMEM(input, tile.tile, cache, workload.id, 0, 4096,
                                                                    tile.sampleWidth, tile.sampleHeight, tile.tlutMode);
                    } else {
                        tile.textureHash = tracker_.requestFromTile(input, tile.tile, cache, workload.id,
                                                                    tile.sampleWidth, tile.sampleHeight, tile.tlutMode);
                    }
                } else if (tile.reinterpret != 0 && tile.tlutMode != 0) {
                    // The palette of a reinterpreted copy, under the hash its operation looks it up by.
                    const uint64_t hash = State::paletteHash(state.rdp->tmem, tile.tile.siz, tile.tile.palette);
                    // Insertion succeeds the first time alone, so a palette shared by several
                    // tiles is uploaded once.
                    if (tracker_.requestedHashes.insert(hash).second) {
                        // Palettes fill the upper half of TMEM. For 4-bit texels each of the 16
                        // has 128 bytes, so palette 3 starts at 2048 + 384 = 2432; 8-bit texels
                        // use the whole half.
                        const uint16_t start =
                            tile.tile.siz == 0 ? uint16_t(2048 + 128 * (tile.tile.palette & 15)) : uint16_t(2048);
                        // The cap keeps the last palette inside TMEM: palette 15 starts at 3968
                        // and leaves 128 bytes, palette 14 still gets 256.
                        const uint16_t size =
                            tile.tile.siz == 0 ? uint16_t(std::min(256, 4096 - int(start))) : uint16_t(2048);
                        LoadTile palette = tile.tile;
                        // Descriptors count in 8-byte words: 2432 becomes 304. The upload is then
                        // one row of 16-bit entries, which is why its width is size / 2.
                        palette.tmem = start / 8;
                        cache.queueGPUUploadTMEM(hash, workload.id, state.rdp->tmem.data(), 4096, size / 2, 1,
                                                 tile.tlutMode, palette, false);
                    }
                }
            }
        }
    }
}

// Sends the buffer uploads as a submission of their own and returns when the GPU is done with
// them.
void RendererSubmission::executeUploads() {
    RenderWorker* worker = setup_.worker;
    if (worker == nullptr) return;
    tessera::RenderCommandList* list = worker->commandList.get();
    list->begin();
    // Three passes over the uploaders, so the barriers of both come before either copy and the
    // closing barriers after both.
    for (BufferUploader* uploader : {setup_.drawUploader, setup_.transformUploader})
        if (uploader != nullptr) uploader->commandListBeforeBarriers(worker);
    for (BufferUploader* uploader : {setup_.drawUploader, setup_.transformUploader})
        if (uploader != nullptr) uploader->commandListCopyResources(worker);
    for (BufferUploader* uploader : {setup_.drawUploader, setup_.transformUploader})
        if (uploader != nullptr) uploader->commandListAfterBarriers(worker);
    list->end();
    // Waits for the uploaders' own work before the list runs, since the recorded copies read what
    // they prepare.
    for (BufferUploader* uploader : {setup_.drawUploader, setup_.transformUploader})
        if (uploader != nullptr) uploader->wait();
    worker->execute();
    worker->wait();
    // The textures this frame asked for are in the cache before the workload thread binds them.
    if (setup_.textureCache != nullptr) setup_.textureCache->waitForGPUUploads();
}

void RendererSubmission::forgetEvictedTextures(uint64_t submissionFrame) {
    if (setup_.textureCache == nullptr) return;
    // Evicted hashes must leave the tracker too. A hash it still held as requested would not be
    // uploaded again, and a tile using it would find no texture.
    if (setup_.textureCache->evict(submissionFrame, evicted_)) tracker_.forgetHashes(evicted_);
}

// Closes a frame, including one that renderToRAM gave up early.
void RendererSubmission::finishRenderToRAM(const RDRAMView& rdram) {
    // The flag tells whether renderToRAM got as far as taking the lock; on its early returns there
    // is none to give back.
    if (lockHeld_ && setup_.textureCache != nullptr) setup_.textureCache->decrementLock();
    lockHeld_ = false;
    // Hashed after the write-back, so the hashes describe RDRAM with the rendered pixels in it.
    if (setup_.state != nullptr) setup_.state->framebufferManager().hashFramebufferRAM(rdram.base(), rdram.size());
    if (renderer_ != nullptr) renderer_->incrementFrameCount();
}

// Finds the framebuffers and render targets of pair k and the rows to read back. Returns false
// when the pair drew no colour, and the caller then leaves that pair out of drawing and
// write-back.
bool RendererSubmission::pairTargets(Workload& workload, uint32_t k, RAMPair& out) {
    const FramebufferPair& pair = workload.fbPairs[k];
    // The entries of ramPairs_ are reused between frames, so depth pointers of an earlier one must
    // not survive.
    out = RAMPair{};
    if (pair.drawColorArea.isNull() || pair.drawColorArea.isEmpty()) return false;
    FramebufferManager& framebuffers = setup_.state->framebufferManager();
    RenderTargetManager& targets = *setup_.renderTargetManager;
    const FixedPointRect& area = pair.drawColorArea;
    // The bottom edge of what was drawn, not the full height of the image, which the commands do
    // not state.
    out.height = uint32_t(std::max(area.bottom(true), 0));
    // The address is kept in ramPairs_ until the write-back, so this framebuffer must stay in
    // place while later pairs look up theirs.
    out.color = &framebuffers.get(pair.colorAddress, pair.colorSiz, pair.colorWidth, out.height);
    // Drawing confined to the first row is read back just as far as its right edge: at width 320
    // and right edge 64, one row gives 64 and two rows give 320.
    out.usedWidth = out.height <= 1 ? std::min<uint32_t>(uint32_t(std::max(area.right(true), 0)), pair.colorWidth)
                                    : pair.colorWidth;
    out.top = uint32_t(std::max(area.top(false), 0));
    out.bottom = out.height;
    // Reading depth is enough to need a depth target, even when the pair writes none.
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        out.depth = &framebuffers.get(pair.depthAddress, 2, pair.colorWidth, out.height);
        out.depth->usedAsDepth = true;
        const FixedPointRect& depthArea = pair.drawDepthArea;
        // With no depth drawn, depthUsedWidth stays 0, and renderPairs takes that as the sign to
        // skip the depth readback.
        if (!depthArea.isNull() && !depthArea.isEmpty()) {
            const uint32_t depthHeight = uint32_t(std::max(depthArea.bottom(true), 0));
            out.depthUsedWidth = depthHeight <= 1
                                     ? std::min<uint32_t>(uint32_t(std::max(depthArea.right(true), 0)), pair.colorWidth)
                                     : pair.colorWidth;
            out.depthTop = uint32_t(std::max(depthArea.top(false), 0));
            out.depthBottom = depthHeight;
        }
    }
    out.key.color = {out.color->addressStart, out.color->width, out.color->siz, kColorUsage};
    out.colorTarget = targets.get(out.key.color);
    if (out.depth != nullptr) {
        out.key.depth = {out.depth->addressStart, out.depth->width, out.depth->siz, kDepthUsage};
        out.depthTarget = targets.get(out.key.depth);
    }
    return true;
}

// Gives each depth target the size of the colour target it is paired with, then drops the cached
// framebuffers built on any target that changed, since they refer to its former texture.
void RendererSubmission::destroyResizedFramebuffers() {
    for (const auto& [color, depth] : targetPairs_)
        if (depth->resize(setup_.worker, color->textureWidth, color->textureHeight)) resizedTargets_.insert(depth);
    for (RenderTarget* target : resizedTargets_) framebufferCache_->destroyAllWithTarget(target);
    // Emptied so that renderPairs can tell whether its own operations resize something further.
    resizedTargets_.clear();
}

// Opens the command list that renderPairs will close and execute, so the two calls must alternate.
void RendererSubmission::beginBatch(Workload& workload) {
    workload.fbChangePool.reset();
    setup_.worker->commandList->begin();
    setup_.state->framebufferManager().resetReinterpretDescriptorSets();
    renderer_->resetFramebuffers(setup_.worker, false, workload.ditherNoiseStrength,
                                 setup_.renderTargetManager->multisampling);
    // Pairs are numbered from zero within a batch when they are recorded.
    pairCounter_ = 0;
}

// Leaves dropped_ set when the GPU did not finish in time, and batches_ with the number of
// submissions that were read back.
void RendererSubmission::renderToRAM(Workload& workload) {
    batches_ = 0;
    dropped_ = false;
    if (setup_.state == nullptr || setup_.worker == nullptr || renderer_ == nullptr ||
        setup_.renderTargetManager == nullptr) {
        // Without a renderer the texture passes still run, which keeps TMEM and the texture
        // requests in step with the workload.
        for (uint32_t p = 0; p < workload.fbPairCount; p++) texturePass(workload, p);
        return;
    }
    RenderWorker* worker = setup_.worker;
    // Its list is still with a GPU that has not finished an earlier frame: this one is dropped
    // rather than queued behind it, so that the game's frames go on.
    if (worker->stalled()) {
        dropped_ = true;
        return;
    }
    RenderTargetManager& targets = *setup_.renderTargetManager;
    State& state = *setup_.state;
    const uint32_t pairCount = workload.fbPairCount;
    resizedTargets_.clear();
    targetPairs_.clear();
    // Grows but never shrinks. Entries beyond this frame's pairs are stale; ramPairDrawn_ says
    // which ones hold something.
    ramPairs_.resize(std::max<size_t>(ramPairs_.size(), pairCount));
    ramPairDrawn_.assign(pairCount, false);
    uint32_t largestWidth = 0, largestHeight = 0;
    for (uint32_t k = 0; k < pairCount; k++) {
        ramPairDrawn_[k] = pairTargets(workload, k, ramPairs_[k]);
        if (!ramPairDrawn_[k]) continue;
        const RAMPair& p = ramPairs_[k];
        // One size is worked out for all targets. Because it includes their present sizes, a
        // resize never shrinks one and throws its contents away for nothing.
        largestWidth = std::max({largestWidth, p.color->width, p.colorTarget->textureWidth});
        largestHeight = std::max({largestHeight, p.height, p.colorTarget->textureHeight});
        if (p.depthTarget != nullptr) {
            largestWidth = std::max(largestWidth, p.depthTarget->textureWidth);
            largestHeight = std::max(largestHeight, p.depthTarget->textureHeight);
        }
    }
    // A second loop, because the common size is known only after every pair has been looked at.
    for (uint32_t k = 0; k < pairCount; k++) {
        if (!ramPairDrawn_[k]) continue;
        RAMPair& p = ramPairs_[k];
        p.color->ramSync.resetBufferSets();
        if (p.depth != nullptr) p.depth->ramSync.resetBufferSets();
        if (p.colorTarget->resize(worker, largestWidth, largestHeight)) {
            resizedTargets_.insert(p.colorTarget);
            // A resized target has lost its rows, so they are marked as not loaded and come from
            // RDRAM again.
            p.color->loadedRows = 0;
        }
        // A pair without depth still needs a depth attachment for its framebuffer. One dummy
        // target, made on first need, serves all such pairs.
        if (p.depth == nullptr) {
            if (dummyDepthTarget_ == nullptr) {
                dummyDepthTarget_ =
                    std::make_unique<RenderTarget>(0, kDepthUsage, targets.multisampling, targets.usesHDR);
                dummyDepthTarget_->setupDepth(worker, largestWidth, largestHeight);
            } else if (dummyDepthTarget_->resize(worker, largestWidth, largestHeight)) {
                resizedTargets_.insert(dummyDepthTarget_.get());
            }
            targetPairs_.push_back({p.colorTarget, dummyDepthTarget_.get()});
        } else {
            targetPairs_.push_back({p.colorTarget, p.depthTarget});
            if (p.depthTarget->resize(worker, largestWidth, largestHeight)) {
                resizedTargets_.insert(p.depthTarget);
                p.depth->loadedRows = 0;
            }
        }
    }
    destroyResizedFramebuffers();

    if (setup_.textureCache != nullptr) {
        // Held from before the first texture request until finishRenderToRAM, across the batches.
        setup_.textureCache->incrementLock();
        lockHeld_ = true;
    }
    nextPair_ = 0;
    uploadedTiles_ = 0;
    uploaded_ = false;
    beginBatch(workload);
    const bool copyWithGPU = state.emulatorConfig.copyWithGPU;
    for (uint32_t k = 0; k < pairCount; k++) {
        FramebufferPair& pair = workload.fbPairs[k];
        // Without GPU copies a pair can see earlier results through RDRAM alone, so every pair
        // after the first waits for the write-back of the one before.
        if (!copyWithGPU) pair.syncRequired = k != 0 ? 1 : 0;
        if (pair.syncRequired != 0) {
            // The pairs before k are drawn and written back first; the texture pass below then
            // reads their pixels from RDRAM. A failed wait ends the frame.
            if (!renderPairs(workload, k)) return;
            beginBatch(workload);
        }
        texturePass(workload, k);
    }
    // Draws what remains after the last synchronisation, or the whole workload if there was none.
    renderPairs(workload, pairCount);
}

// Draws the pairs from nextPair_ up to but excluding last as one submission and writes them back.
// The texture passes of these pairs must have run. Returns false when the GPU did not finish.
bool RendererSubmission::renderPairs(Workload& workload, uint32_t last) {
    RenderWorker* worker = setup_.worker;
    State& state = *setup_.state;
    FramebufferManager& framebuffers = state.framebufferManager();
    RenderTargetManager& targets = *setup_.renderTargetManager;
    const ShaderLibrary* library = setup_.shaderLibrary;
    DrawData& data = workload.drawData;
    const float native[2] = {1.0f, 1.0f};
    // Set up for all pairs before any is prepared: the operations may resize targets, and
    // framebuffers fetched before that would be out of date.
    for (uint32_t k = nextPair_; k < last; k++) {
        framebuffers.setupOperations(worker, workload.fbPairs[k].startOperations, native, targets, resizedTargets_);
        framebuffers.setupOperations(worker, workload.fbPairs[k].endOperations, native, targets, resizedTargets_);
    }
    if (!resizedTargets_.empty()) destroyResizedFramebuffers();
    // The textures the texture passes asked for are in the cache before the pairs are prepared.
    if (setup_.textureCache != nullptr) {
        setup_.textureCache->waitForGPUUploads();
        renderer_->copyTextureCacheState(*setup_.textureCache);
    }
    for (uint32_t k = nextPair_; k < last; k++) {
        if (!ramPairDrawn_[k]) continue;
        const RAMPair& p = ramPairs_[k];
        // The same choice renderToRAM made when it sized the targets, so the dummy exists whenever
        // it is needed here.
        RenderTarget* depth = p.depthTarget != nullptr ? p.depthTarget : dummyDepthTarget_.get();
        const RenderFramebufferCache::Entry& entry = framebufferCache_->get(p.key, p.colorTarget, depth);
        PairSetup setup;
        setup.worker = worker;
        setup.workload = &workload;
        setup.pairIndex = k;
        setup.targets = &entry;
        setup.shaderCache = setup_.rasterShaderCache;
        setup.nativeWidth = int32_t(workload.fbPairs[k].colorWidth);
        setup.targetWidth = workload.fbPairs[k].colorWidth;
        setup.targetHeight = p.height;
        setup.nativeAspect = setup.targetAspect = 1.0f;
        setup.extendFactor = 0.0f;
        setup.misalignment = 0.0f;
        setup.ditherPassEnabled = state.emulatorConfig.postBlendNoise ? 1 : 0;
        setup.ditherPassVariant = state.emulatorConfig.postBlendNoiseNegative ? 1 : 0;
        setup.maxDraws = -1;
        renderer_->prepareFramebufferPairs(setup);
    }
    uploaders_.clear();
    // Every tile is recorded before the submission, but a tile's texture is asked for only by its
    // pair's texture pass: the bindings are collected again whenever a texture pass went further.
    const auto tileCount = uint32_t(data.callTiles.size());
    // The tile cursor shows how far the texture passes have come. If it passed 40 of 100 tiles,
    // all 100 are collected now and again once a later batch has moved it on.
    const auto requested = uint32_t(std::min<size_t>(tileCursor_, tileCount));
    if (requested > uploadedTiles_ && setup_.tileUploader != nullptr) {
        if (data.gpuTiles.size() < tileCount) data.gpuTiles.resize(tileCount);
        renderer_->collectTextures(data.callTiles.data(), tileCount, data.gpuTiles.data(), framebuffers,
                                   setup_.textureCache, workload.id);
        BufferUploader::Upload tiles;
        tiles.data = reinterpret_cast<const uint8_t*>(data.gpuTiles.data());
        tiles.begin = 0;
        tiles.end = tileCount;
        tiles.stride = sizeof(GPUTile);
        tiles.bufferFlags = tessera::RenderBufferFlag::STORAGE;
        tiles.target = &data.bufferPairs[DrawBufferPair::GpuTiles];
        tileUploads_.assign(1, tiles);
        setup_.tileUploader->submit(worker, tileUploads_);
        uploadedTiles_ = requested;
        uploaders_.push_back(setup_.tileUploader);
    }
    RendererDescriptorSets* pass = nullptr;
    // Draw data and transforms cover the whole workload, so they and the processing pass go with
    // the first batch alone.
    if (!uploaded_) {
        for (BufferUploader* uploader : {setup_.drawUploader, setup_.transformUploader})
            if (uploader != nullptr) uploaders_.push_back(uploader);
        pass = processingPass_.get();
        uploaded_ = true;
    }
    // Recorded ahead of the pairs, which draw from these buffers.
    renderer_->uploadBuffers(worker, data);
    renderer_->recordSetup(worker, uploaders_, pass, data.outputBuffers);

    for (uint32_t k = nextPair_; k < last; k++) {
        FramebufferPair& pair = workload.fbPairs[k];
        framebuffers.performOperations(worker, workload.fbChangePool, &workload.ramSnapshots, library,
                                       setup_.textureCache, pair.startOperations, targets, native, k, workload.id);
        if (ramPairDrawn_[k]) {
            const RAMPair& p = ramPairs_[k];
            // Makes a target hold what its framebuffer should contain before drawing: take over
            // the last write if it went to another target, clear if there is nothing to build on,
            // then load the rows still missing. Returns whether rows came from RDRAM.
            const auto load = [&](Framebuffer& f, RenderTarget* target, bool changed, uint32_t usage, uint8_t fmt,
                                  uint32_t address) {
                bool copied = false;
                // The image was changed from outside the renderer's own drawing, so earlier GPU
                // contents no longer count and all rows are loaded afresh.
                if (changed) {
                    f.clearLastWrite();
                } else {
                    copied = f.copyLastWrite(worker, targets, usage, target, library);
                }
                if ((!copied && f.loadedRows == 0) || changed) {
                    if (usage == kColorUsage) {
                        target->clearColor(worker);
                    } else {
                        target->clearDepth(worker);
                    }
                    f.loadedRows = 0;
                }
                bool loaded = false;
                // Loads the missing rows alone. With 100 of 240 rows present it reads 140,
                // starting 100 * rowBytes after the address.
                if (f.loadedRows < f.height) {
                    const uint32_t rowBytes = f.widthToBytes(f.width);
                    const uint32_t rows = f.height - f.loadedRows;
                    const uint32_t first = address + f.loadedRows * rowBytes;
                    if (const uint8_t* bytes = state.rdram.bytes(first, rows * rowBytes)) {
                        // The bytes are copied aside and loaded from that copy, so a later change
                        // to RDRAM does not alter what this batch uploads.
                        workload.ramSnapshots.store(last, first, bytes, rows * rowBytes);
                        loaded = f.loadRows(worker, workload.ramSnapshots, workload.fbChangePool, usage, fmt, last,
                                            target, library);
                    }
                    // Also set when the range lies outside RDRAM; the rows then keep what the
                    // target has, and the attempt is not repeated for each pair.
                    f.loadedRows = f.height;
                }
                return loaded;
            };
            load(*p.color, p.colorTarget, pair.colorChanged != 0, kColorUsage, pair.colorFmt, pair.colorAddress);
            bool depthLoaded = false, depthWasColor = false;
            if (p.depth != nullptr) {
                // Read before the load, which may clear the record of the last write.
                depthWasColor = p.depth->lastWriteUsage == kColorUsage;
                depthLoaded =
                    load(*p.depth, p.depthTarget, pair.depthChanged != 0, kDepthUsage, kDepthFormat, pair.depthAddress);
            }
            renderer_->recordFramebufferPair(worker, uint32_t(pairCounter_));
            pairCounter_++;
            // Colour and depth of one pair share a stamp, and later pairs get later ones.
            const uint64_t stamp = framebuffers.nextWriteTimestamp();
            p.color->modifiedRect.merge(pair.drawColorArea);
            p.color->lastWriteUsage = kColorUsage;
            p.color->lastWriteTimestamp = stamp;
            // Depth that was merely tested keeps its old stamp, unless its contents arrived just
            // now from RDRAM or from a colour target.
            if (p.depth != nullptr && p.depthUsedWidth != 0 && (depthLoaded || depthWasColor || pair.depthWrite != 0)) {
                p.depth->modifiedRect.merge(pair.drawDepthArea);
                p.depth->lastWriteUsage = kDepthUsage;
                p.depth->lastWriteTimestamp = stamp;
            }
            // The readback is recorded right after the pair, before a later pair can draw over the
            // same target. The counter gives each copy its own number.
            p.color->copyTargetToReadback(worker, p.colorTarget, p.usedWidth, p.top, p.bottom, pair.colorFmt,
                                          uint32_t(readbackCounter_++), library);
            if (p.depth != nullptr && p.depthUsedWidth != 0)
                p.depth->copyTargetToReadback(worker, p.depthTarget, p.depthUsedWidth, p.depthTop, p.depthBottom,
                                              kDepthFormat, uint32_t(readbackCounter_++), library);
        }
        // Comes after the drawing and its readback, as these operations work on the finished pair.
        framebuffers.performOperations(worker, workload.fbChangePool, &workload.ramSnapshots, library,
                                       setup_.textureCache, pair.endOperations, targets, native, k, workload.id);
    }
    worker->commandList->end();
    // The uploaders must have filled their buffers before the list that copies from them is
    // executed.
    renderer_->waitForUploaders();
    for (BufferUploader* uploader : uploaders_) uploader->wait();
    worker->execute();
    if (!worker->wait()) {
        // What the GPU has not finished is not read back: the readback buffers are not yet written.
        dropped_ = true;
        // Counted as handled even so, which keeps a later call from drawing these pairs again.
        nextPair_ = last;
        return false;
    }
    batches_++;

    uint8_t* rdram = state.rdram.base();
    // Only rows that lie inside RDRAM are written back: the game's addresses are outside input.
    const auto writeBack = [&](Framebuffer& f, uint32_t width, uint32_t top, uint32_t bottom) {
        bottom = std::min(f.height, bottom);
        if (bottom <= top || rdram == nullptr) return;
        // Measured from the first row although the copy starts at top, and decided for the buffer
        // as a whole: 240 rows of 640 bytes need 153600 bytes inside RDRAM, otherwise none of them
        // is written.
        if (!state.rdram.contains(f.addressStart, bottom * f.widthToBytes(f.width))) return;
        f.copyReadbackToRAM(rdram, width, top, bottom);
    };
    // In drawing order, so where two pairs share memory the later one's pixels remain.
    for (uint32_t k = nextPair_; k < last; k++) {
        if (!ramPairDrawn_[k]) continue;
        const RAMPair& p = ramPairs_[k];
        writeBack(*p.color, p.usedWidth, p.top, p.bottom);
        if (p.depth != nullptr && p.depthUsedWidth != 0)
            writeBack(*p.depth, p.depthUsedWidth, p.depthTop, p.depthBottom);
    }
    // The next batch starts where this one ended.
    nextPair_ = last;
    return true;
}

}  // namespace Lumo
