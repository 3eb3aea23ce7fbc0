/*
 * Turns one present request into a picture on the swap chain, recording on the one worker it was
 * set up with. chooseSource picks the render target for the VI's framebuffer and leaves it in
 * source_, which draw and drawFrameGenerationInput later read through preparePassInput. draw and
 * presentGeneratedFrame acquire an image and leave its index in imageIndex_, which present hands
 * back to the swap chain. Both wait for the GPU before they return, so the command list and the
 * acquire semaphore are free for the next frame. The framebuffers wrap swap chain images, so a
 * resize drops them and the next draw makes them again.
 */
#include "lumo/presentation/present_gpu.hpp"

#include <algorithm>

#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

using namespace tessera;

PresentGPU::PresentGPU(const Setup& setup) : setup_(setup) {}

PresentGPU::~PresentGPU() = default;

// One acquire semaphore is enough, since each submission that waits on it is finished before the
// next acquire. Release semaphores are one per image, because the presentation that waits on one
// can outlast the worker's fence. The list only grows: going from 3 images to 2 leaves the third
// semaphore idle.
void PresentGPU::ensureSemaphores() {
    if (acquireSemaphore_ == nullptr) acquireSemaphore_ = setup_.device->createCommandSemaphore();
    while (releaseSemaphores_.size() < setup_.swapChain->getTextureCount()) {
        releaseSemaphores_.push_back(setup_.device->createCommandSemaphore());
    }
}

void PresentGPU::begin() { ensureSemaphores(); }

void PresentGPU::end() {
    // The last images the swap chain handed out are left in a layout it can take back.
    if (!setup_.swapChain->isEmpty()) {
        uint32_t index = 0;
        // A failed acquire skips the transition, and the releases below still run.
        if (setup_.swapChain->acquireTexture(acquireSemaphore_.get(), &index)) {
            RenderCommandList* list = setup_.worker->commandList.get();
            list->begin();
            const RenderTextureBarrier barrier = {setup_.swapChain->getTexture(index),
                                                  RenderTextureLayout::COLOR_WRITE};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
            list->end();
            const RenderCommandList* lists[] = {list};
            RenderCommandSemaphore* waits[] = {acquireSemaphore_.get()};
            // Waiting on the acquire semaphore uses up its signal. Nothing is signalled in return,
            // because this image is not presented.
            setup_.worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0,
                                                             setup_.worker->commandFence.get());
            setup_.worker->wait();
        }
    }
    // Released after the wait above, when the list submitted there has finished.
    resources_.release();
    framebuffers_.clear();
    ramChangePool_.reset();
}

bool PresentGPU::needsResize() { return setup_.swapChain->needsResize(); }

// Writes width and height only on success; on false the caller keeps its old values. The
// framebuffers are gone either way, and ensureFramebuffers rebuilds them at the next draw.
bool PresentGPU::resize(uint32_t& width, uint32_t& height) {
    {
        // The GPU may still read the old images.
        RenderWorkerExecution idle(setup_.worker);
    }
    // These refer to the old images, so they go before the swap chain replaces them.
    framebuffers_.clear();
    const bool valid = setup_.swapChain->resize();
    if (valid) {
        width = setup_.swapChain->getWidth();
        height = setup_.swapChain->getHeight();
        // The new swap chain may have more images than there are release semaphores.
        ensureSemaphores();
    }
    return valid;
}

bool PresentGPU::isEmpty() { return setup_.swapChain->isEmpty(); }
bool PresentGPU::displayTiming() { return setup_.device->getCapabilities().displayTiming; }
uint32_t PresentGPU::swapChainRefreshRate() { return setup_.swapChain->getRefreshRate(); }
bool PresentGPU::presentWaitSupported() { return setup_.device->getCapabilities().presentWait; }

// Never below 1, also when there is no render target manager.
uint32_t PresentGPU::sampleCount() {
    if (setup_.renderTargetManager == nullptr) return 1;
    return std::max<uint32_t>(1, static_cast<uint32_t>(setup_.renderTargetManager->multisampling.sampleCount));
}

// Applies the framebuffer operations the request carries. Without both managers they are left
// undone.
void PresentGPU::performOperations(PresentRequest& request, FramebufferChangePool& pool,
                                   const PresentSettings& settings) {
    if (setup_.framebufferManager == nullptr || setup_.renderTargetManager == nullptr) return;
    std::unordered_set<RenderTarget*> resized;
    RenderWorkerExecution execution(setup_.worker);
    setup_.framebufferManager->setupAndPerformOperations(setup_.worker, pool, nullptr, setup_.shaderLibrary, nullptr,
                                                         request.fbOperations, *setup_.renderTargetManager,
                                                         settings.resolutionScale, 0, 0, resized);
}

// Makes a picture from the RAM bytes in the request, for an address no tracked framebuffer covers
// or when the caller forces it. ramFramebuffer_ is overwritten on each call. The returned target
// belongs to the render target manager; null means there is nothing to show.
RenderTarget* PresentGPU::buildFromRAM(const PresentRequest& request) {
    const VI::Size size = request.vi.fbSize();
    const uint8_t siz = request.vi.fbSiz();
    const uint32_t address = request.vi.fbAddress();
    ramFramebuffer_.addressStart = address;
    ramFramebuffer_.width = size.width;
    ramFramebuffer_.height = size.height;
    ramFramebuffer_.siz = siz;
    // The end is exclusive: a 320x240 16-bit picture has rows of 640 bytes, 153600 bytes in all,
    // so one at 0x100000 ends at 0x125800.
    ramFramebuffer_.addressEnd = address + ramFramebuffer_.widthToBytes(size.width) * size.height;
    const RenderTargetKey key = {address, size.width, siz, uint32_t(RenderTargetUsage::Color)};
    RenderTarget* target = setup_.renderTargetManager->get(key);
    if (target == nullptr) return nullptr;
    ramFramebuffer_.ramSync.resetBufferSets();
    // The request holds RDRAM's native words; the upload reads the console's byte order.
    const size_t bytes =
        std::min<size_t>(request.fbRAM.size(), size_t(ramFramebuffer_.widthToBytes(size.width)) * size.height);
    std::vector<uint8_t> n64Bytes(bytes);
    for (size_t i = 0; i < bytes; i++) {
        // Flipping the low two bits reverses the bytes within each 32-bit word: 0, 1, 2, 3 read
        // from 3, 2, 1, 0, and 4 reads from 7.
        const size_t from = i ^ 3u;
        // When the size is no multiple of 4, the flipped index can pass the end: with 6 bytes,
        // index 4 would read byte 7, so it becomes 0.
        n64Bytes[i] = from < request.fbRAM.size() ? request.fbRAM[from] : 0;
    }
    {
        RenderWorkerExecution execution(setup_.worker);
        target->resize(setup_.worker, size.width, size.height);
        // A RAM picture has the console's own resolution. With a multiplier of 1, preparePassInput
        // resolves it and leaves its size undivided.
        target->resolutionScale[0] = 1.0f;
        target->resolutionScale[1] = 1.0f;
        target->downsampleMultiplier = 1;
        // Cleared before the copy, so that a null change leaves a blank picture and not what the
        // target held before.
        target->clearColor(setup_.worker);
        FramebufferChange* change =
            ramFramebuffer_.copyRAMToChanges(setup_.worker, ramChangePool_, uint32_t(RenderTargetUsage::Color), 0,
                                             n64Bytes.data(), size.height, setup_.shaderLibrary);
        if (change != nullptr) {
            target->copyFromChanges(setup_.worker, change, size.width, size.height, 0, setup_.shaderLibrary);
        }
    }
    // The recorded copy reads its change from this pool, so the pool is reset only after the
    // execution's scope has closed.
    ramChangePool_.reset();
    return target->isEmpty() ? nullptr : target;
}

// Returns the framebuffer to show, which may replace `selected`. The caller holds
// renderTargetMutex. The walk clears the flag of each tracked framebuffer it passes and stops at
// the first match, so later entries and framebuffers not in the list keep theirs. With the list
// {A, B} and B selected, A loses its flag and B gets it.
Framebuffer* PresentGPU::markDisplayed(const PresentRequest& request, Framebuffer* selected,
                                       const PresentSettings& settings) {
    // Only here is it known which framebuffer reaches the screen; the workload thread draws the
    // in-between frames for the one flagged. A game that keeps a finished frame back for the VI to
    // show later has its newest redrawn framebuffer shown at once when the VI has shown it recently
    // at this size on the same screen area.
    const bool skipBuffering = settings.presentationMode == PresentationMode::SkipBuffering && !request.hasAlternative;
    for (uint32_t address : setup_.shared->fullyRedrawnAddresses) {
        Framebuffer* redrawn = setup_.framebufferManager->find(address);
        if (redrawn == nullptr) continue;
        redrawn->displayed = false;
        if (skipBuffering) {
            // The request's own VI is not in the history yet, as chooseSource calls rememberVI
            // only after this.
            for (int32_t i = 0; i < 3; i++) {
                const VIHistory::Entry& entry = viHistory_.entry(i);
                // Compares with the width recorded when that VI was shown. A framebuffer shown at
                // 320 and since remade at 256 no longer matches and is not shown early.
                if (redrawn->addressStart == entry.vi.fbAddress() && redrawn->width == entry.width &&
                    redrawn->siz == entry.vi.fbSiz() && entry.vi.sameScreen(request.vi)) {
                    redrawn->displayed = true;
                    return redrawn;
                }
            }
        }
        if (redrawn == selected) {
            redrawn->displayed = true;
            return selected;
        }
    }
    // Reached when the selected framebuffer was not redrawn; its flag stays as an earlier request
    // left it.
    return selected;
}

// Repeats and an unchanged VI are not pushed, so a picture held for many requests does not crowd
// the other buffers out of the history.
void PresentGPU::rememberVI(const PresentRequest& request, uint32_t width) {
    if (!request.repeat && !(viHistory_.current().vi == request.vi)) viHistory_.push(request.vi, width);
}

PresentBackend::Source PresentGPU::chooseSource(const PresentRequest& request, bool forceRAM,
                                                const PresentSettings& settings) {
    // Cleared first, so that an early return cannot leave the last request's target to be drawn
    // again.
    source_ = nullptr;
    Source source;
    const VI& vi = request.vi;
    const VI::Size size = vi.fbSize();
    if (!vi.visible() || size.width == 0 || size.height == 0 || setup_.renderTargetManager == nullptr) return source;
    Framebuffer* shown = nullptr;
    if (!forceRAM && setup_.framebufferManager != nullptr) {
        shown = setup_.framebufferManager->find(vi.fbAddress());
        if (shown != nullptr && request.hasAlternative) {
            // An alternative address that is not tracked is ignored and the VI's own framebuffer
            // stays. The alternative is looked up only when the VI's address is tracked itself.
            if (Framebuffer* alternative = setup_.framebufferManager->find(request.alternativeAddress)) {
                shown = alternative;
            }
        }
    }
    if (shown == nullptr) {
        source_ = buildFromRAM(request);
        source.hasImage = source_ != nullptr;
        rememberVI(request, size.width);
        return source;
    }
    {
        // The flag is set and read back under one lock, so no other holder of this mutex can
        // change it in between.
        std::lock_guard lock(setup_.shared->renderTargetMutex);
        shown = markDisplayed(request, shown, settings);
        source.presented = shown->displayed;
    }
    // Takes the width of the framebuffer really shown, after markDisplayed may have swapped it;
    // later calls compare against this width.
    rememberVI(request, shown->width);
    const RenderTargetKey key = {shown->addressStart, shown->width, shown->siz, uint32_t(RenderTargetUsage::Color)};
    RenderTarget* target = setup_.renderTargetManager->get(key);
    // Without a texture there is nothing to interpolate from, so `presented` is withdrawn. The
    // framebuffer's own `displayed` flag stays set.
    if (target == nullptr || target->isEmpty()) {
        source.presented = false;
        return source;
    }
    // A framebuffer last drawn as depth (a game showing its depth buffer) holds its picture in the
    // depth target; the colour target has what was there before.
    if (shown->lastWriteDiffers(uint32_t(RenderTargetUsage::Color))) {
        RenderWorkerExecution execution(setup_.worker);
        shown->copyLastWrite(setup_.worker, *setup_.renderTargetManager, uint32_t(RenderTargetUsage::Color), target,
                             setup_.shaderLibrary);
    }
    // Set only once the target is known to have a texture and to hold the last write.
    source_ = target;
    source.hasImage = true;
    return source;
}

FrameGenerationOutput PresentGPU::frameGenerationOutput() {
    FrameGenerationOutput output;
    if (setup_.swapChain == nullptr) return output;
    output.device = setup_.device;
    output.width = setup_.swapChain->getWidth();
    output.height = setup_.swapChain->getHeight();
    output.format = setup_.swapChainFormat;
    return output;
}

// Entry i wraps swap chain image i, so draw can index by imageIndex_. An empty list is the sign to
// rebuild, which is why resize and end clear it.
void PresentGPU::ensureFramebuffers() {
    if (!framebuffers_.empty()) return;
    for (uint32_t i = 0; i < setup_.swapChain->getTextureCount(); i++) {
        const RenderTexture* attachments[] = {setup_.swapChain->getTexture(i)};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffers_.push_back(setup_.device->createFramebuffer(desc));
    }
}

// Readies the image's texture for sampling and fills params. The worker's command list must be
// open, as barriers and passes are recorded here. Null means there is nothing to draw, and params
// may then be unfilled.
RenderTexture* PresentGPU::preparePassInput(const PresentRequest& request, const PresentImage& image,
                                            const PresentSettings& settings, PresentPassParams& params) {
    RenderWorker* worker = setup_.worker;
    RenderTarget* target = nullptr;
    if (image.kind == PresentImage::Kind::Source) {
        target = source_;
    } else if (image.kind == PresentImage::Kind::Interpolation) {
        std::lock_guard lock(setup_.shared->renderTargetMutex);
        // An index past the last target leaves `target` null, which ends in a black picture.
        if (image.index < setup_.shared->interpolationTargets.size()) {
            target = setup_.shared->interpolationTargets[image.index].get();
        }
    }
    if (target == nullptr || target->isEmpty()) return nullptr;
    RenderTexture* input = nullptr;
    uint32_t width = target->textureWidth;
    uint32_t height = target->textureHeight;
    if (target->downsampleMultiplier >= 2) {
        target->downsampleTarget(worker, setup_.shaderLibrary);
        input = target->downsampledTexture.get();
        // The downsampled texture is smaller by the multiplier: 1280x960 with a multiplier of 2
        // gives an input of 640x480. Multipliers 0 and 1 take the other branch at full size.
        width /= target->downsampleMultiplier;
        height /= target->downsampleMultiplier;
    } else {
        target->resolveTarget(worker, setup_.shaderLibrary);
        input = target->getResolvedTexture();
    }
    params.device = setup_.device;
    params.commandList = worker->commandList.get();
    params.inputTexture = input;
    params.swapChain = setup_.swapChain;
    params.shaderLibrary = setup_.shaderLibrary;
    params.resolutionScale = {target->resolutionScale[0], target->resolutionScale[1]};
    params.downsampleMultiplier = std::max<uint32_t>(1, target->downsampleMultiplier);
    params.inputWidth = width;
    params.inputHeight = height;
    params.filteringMode = settings.filtering;
    params.vi = &request.vi;
    if (input != nullptr) {
        // Both stages are named, and the barrier comes before the bloom and output passes that use
        // the input.
        const RenderTextureBarrier toRead = {input, RenderTextureLayout::SHADER_READ};
        params.commandList->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead,
                                     1);
        resources_.recordBloomPasses(params);
    }
    return input;
}

void PresentGPU::recordPicture(RenderCommandList* list, RenderTexture* target, RenderFramebuffer* framebuffer,
                               const PresentRequest& request, const PresentImage& image,
                               const PresentSettings& settings) {
    const RenderTextureBarrier toWrite = {target, RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
    PresentPassParams params;
    // Prepared before the framebuffer is bound, because this records passes of its own into the
    // same command list.
    RenderTexture* input = preparePassInput(request, image, settings, params);
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
    list->setFramebuffer(framebuffer);
    // Black stays wherever the output pass draws nothing, and fills the whole picture when there
    // is no input.
    list->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    if (input != nullptr) resources_.recordOutputPass(params);
}

// Draws one image and waits for the GPU, but does not present: a true result must be followed by
// present(). False means no image was acquired and nothing was submitted.
bool PresentGPU::draw(const PresentRequest& request, const PresentImage& image, const PresentSettings& settings) {
    ensureFramebuffers();
    ensureSemaphores();
    if (!setup_.swapChain->acquireTexture(acquireSemaphore_.get(), &imageIndex_)) return false;
    RenderTexture* swapImage = setup_.swapChain->getTexture(imageIndex_);
    RenderFramebuffer* framebuffer = framebuffers_[imageIndex_].get();
    RenderWorker* worker = setup_.worker;
    RenderCommandList* list = worker->commandList.get();

    list->begin();
    recordPicture(list, swapImage, framebuffer, request, image, settings);
    // The hook and the overlay draw over the picture, so they run while the image is still in its
    // colour layout.
    if (setup_.hooks.drawHook != nullptr) setup_.hooks.drawHook(list, framebuffer);
    if (setup_.overlay) setup_.overlay(list);
    const RenderTextureBarrier toPresent = {swapImage, RenderTextureLayout::PRESENT};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toPresent, 1);
    list->end();

    const RenderCommandList* lists[] = {list};
    RenderCommandSemaphore* waits[] = {acquireSemaphore_.get()};
    // Indexed by image, so that present() waits on the very semaphore this submission signals.
    RenderCommandSemaphore* signals[] = {releaseSemaphores_[imageIndex_].get()};
    worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
    worker->wait();
    return true;
}

// Draws the picture into the generator's input image and lets it generate from that. Gives -1 when
// there is no input image and nothing was drawn, otherwise the number of generated frames, which
// may be 0. The caller passes that number on to presentGeneratedFrame.
int32_t PresentGPU::drawFrameGenerationInput(const PresentRequest& request, const PresentImage& image,
                                             const PresentSettings& settings, FrameGenerationState& generation) {
    RenderTexture* target = generation.inputTexture();
    RenderFramebuffer* framebuffer = generation.inputFramebuffer();
    if (target == nullptr || framebuffer == nullptr) return -1;
    RenderWorker* worker = setup_.worker;
    RenderCommandList* list = worker->commandList.get();
    list->begin();
    recordPicture(list, target, framebuffer, request, image, settings);
    const RenderTextureBarrier toCopy = {target, RenderTextureLayout::COPY_SOURCE};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    const uint32_t generated = generation.dispatch(list);
    list->end();
    // No semaphores are needed, as this work touches no swap chain image.
    worker->execute();
    worker->wait();
    return int32_t(generated);
}

// Shows one frame of a generated series, the real one last: with `generated` at 2, frames 0 and 1
// are generated and frame 2 is the input picture; at 0, frame 0 is already the real one. It
// presents by itself, so no present() call follows.
bool PresentGPU::presentGeneratedFrame(FrameGenerationState& generation, uint32_t frame, uint32_t generated,
                                       bool waitForPrevious) {
    ensureFramebuffers();
    ensureSemaphores();
    if (!setup_.swapChain->acquireTexture(acquireSemaphore_.get(), &imageIndex_)) return false;
    RenderTexture* swapImage = setup_.swapChain->getTexture(imageIndex_);
    RenderFramebuffer* framebuffer = framebuffers_[imageIndex_].get();
    RenderWorker* worker = setup_.worker;
    RenderCommandList* list = worker->commandList.get();
    list->begin();
    const RenderTextureBarrier toCopy = {swapImage, RenderTextureLayout::COPY_DEST};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    if (frame < generated) {
        generation.copyGenerated(list, frame, swapImage);
    } else {
        // The input image is still in the copy-source layout its dispatch left.
        list->copyTexture(swapImage, generation.inputTexture());
    }
    // The copy has supplied the picture, so there is no clear; the image only changes layout for
    // the hook and overlay to draw on it.
    const RenderTextureBarrier toWrite = {swapImage, RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
    list->setFramebuffer(framebuffer);
    if (setup_.hooks.drawHook != nullptr) setup_.hooks.drawHook(list, framebuffer);
    if (setup_.overlay) setup_.overlay(list);
    const RenderTextureBarrier toPresent = {swapImage, RenderTextureLayout::PRESENT};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toPresent, 1);
    list->end();
    const RenderCommandList* lists[] = {list};
    RenderCommandSemaphore* waits[] = {acquireSemaphore_.get()};
    RenderCommandSemaphore* signals[] = {releaseSemaphores_[imageIndex_].get()};
    worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
    worker->wait();
    // Waits only once this frame is finished on the GPU, so that nothing but the present itself
    // remains afterwards.
    if (waitForPrevious) setup_.swapChain->waitForPresent();
    return present();
}

void PresentGPU::waitForPresent() { setup_.swapChain->waitForPresent(); }

// Must follow a successful acquire and submit, once for each: imageIndex_ names that image, and
// its release semaphore is signalled only by that submission.
bool PresentGPU::present() {
    RenderCommandSemaphore* waits[] = {releaseSemaphores_[imageIndex_].get()};
    return setup_.swapChain->present(imageIndex_, waits, 1);
}

}  // namespace Lumo
