#include "lumo/presentation/present_thread.hpp"

#include <algorithm>
#include <cmath>

#include "lumo/common/threads.hpp"
#include "lumo/common/timing.hpp"
#include "lumo/inspector/inspector.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

PresentQueue::PresentQueue() = default;

PresentQueue::~PresentQueue() {
    stop();
    std::lock_guard lock(inspectorMutex_);
    inspector.reset();
}

void PresentQueue::drawInspector(tessera::RenderCommandList* commandList) {
    std::lock_guard lock(inspectorMutex_);
    if (inspector != nullptr) inspector->draw(commandList);
}

void PresentQueue::setup(const Setup& setup) {
    setup_ = setup;
    running_.store(true);
    ring_.ring.start();
    thread_ = std::thread([this] { threadLoop(); });
}

void PresentQueue::stop() {
    running_.store(false);
    ring_.ring.stop();
    // The thread may wait on the workload queue's counter or for in-between frames: both waits test
    // `running_`, so waking them lets it leave.
    if (setup_.workloadQueue != nullptr) setup_.workloadQueue->wakeCounterWaiters();
    if (setup_.shared != nullptr) {
        { std::lock_guard lock(setup_.shared->presentationMutex); }
        setup_.shared->presentationCondition.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    // Stopped for good: what the thread waited on may be gone before this queue is.
    setup_.workloadQueue = nullptr;
    setup_.shared = nullptr;
}

void PresentQueue::updateRefreshRate(uint32_t lastSwapChainRate) {
    const uint32_t windowRate = setup_.detectRefreshRate ? setup_.detectRefreshRate() : 0;
    std::lock_guard lock(setup_.shared->configMutex);
    setup_.shared->displayRefreshRate = std::min(windowRate, lastSwapChainRate);
}

void PresentQueue::threadLoop() {
    Thread::setCurrentThreadName("Lumo Present");
    PresentBackend& backend = *setup_.backend;
    backend.begin();
    swapChainValid_ = !backend.needsResize();
    while (running_.load()) {
        const std::optional<int32_t> slot = ring_.ring.take();
        if (!slot) break;
        const bool moreQueued = ring_.ring.pending();
        handleRequest(*slot, moreQueued);
    }
    backend.end();
    frameGeneration_.releaseGPUObjects();
}

void PresentQueue::skipRequest(const PresentRequest& request) {
    SharedRenderState& shared = *setup_.shared;
    {
        std::lock_guard lock(shared.presentationMutex);
        PresentationSlot& slot = shared.presentationSlots[shared.presentationSlotIndex];
        slot.consumed = slot.total;
    }
    shared.presentationCondition.notify_all();
    ring_.ring.publishCounter(request.presentId);
}

void PresentQueue::handleRequest(int32_t slot, bool moreQueued) {
    PresentBackend& backend = *setup_.backend;
    SharedRenderState& shared = *setup_.shared;
    PresentRequest& request = ring_.requests[static_cast<size_t>(slot)];
    std::lock_guard present(presentMutex_);

    if (backend.needsResize() || !swapChainValid_) {
        uint32_t width = 0;
        uint32_t height = 0;
        swapChainValid_ = backend.resize(width, height);
        if (swapChainValid_) {
            std::lock_guard lock(shared.configMutex);
            if (width != shared.swapChainWidth || height != shared.swapChainHeight) {
                shared.swapChainWidth = width;
                shared.swapChainHeight = height;
                shared.swapChainResized = true;
            }
        }
        updateRefreshRate(lastSwapChainRate_);
    } else if (setup_.windowMoved && setup_.windowMoved()) {
        updateRefreshRate(lastSwapChainRate_);
    }
    if (backend.displayTiming()) {
        uint32_t rate = backend.swapChainRefreshRate();
        if (rate == 0) rate = 0xFFFFFFFF;
        if (rate != lastSwapChainRate_) {
            lastSwapChainRate_ = rate;
            updateRefreshRate(rate);
        }
    }

    // From here on no request shows the frames of an older workload: a workload that waits for the
    // present side to finish with its slots must not wait for those (this one waits for it).
    {
        std::lock_guard lock(shared.presentationMutex);
        shared.presentingWorkload = std::max(shared.presentingWorkload, request.workloadId);
    }
    shared.presentationCondition.notify_all();
    if (setup_.workloadQueue != nullptr) setup_.workloadQueue->waitForCounter(request.workloadId, running_);
    if (running_.load()) {
        if (moreQueued || backend.isEmpty()) {
            skipRequest(request);
        } else {
            presentRequest(request);
        }
    }

    if (!request.repeat) {
        if (!request.fbOperations.empty()) {
            std::lock_guard lock(ring_.operationsMutex);
            const FramebufferOperation& first = request.fbOperations.front();
            if (first.type == FramebufferOperationType::WriteChanges) {
                ring_.changePool.release(first.writeChanges.changeId);
            }
            request.fbOperations.clear();
        }
        ring_.ring.release();
    }
}

void PresentQueue::presentRequest(PresentRequest& request) {
    PresentBackend& backend = *setup_.backend;
    SharedRenderState& shared = *setup_.shared;

    PresentSettings settings;
    settings.sampleCount = backend.sampleCount();
    {
        std::lock_guard lock(shared.configMutex);
        settings.resolutionScale[0] = shared.resolutionScale[0];
        settings.resolutionScale[1] = shared.resolutionScale[1];
        settings.presentationMode = shared.enhancementConfig.presentationMode;
        settings.removeBlackBorders = shared.enhancementConfig.removeBlackBorders != 0;
        settings.filtering = static_cast<uint32_t>(shared.userConfig.filtering);
        settings.workloadRate = shared.workloadRate;
        settings.targetRate = shared.targetRate;
    }
    PresentationSlot* slot = nullptr;
    {
        std::lock_guard lock(shared.presentationMutex);
        slot = &shared.presentationSlots[shared.presentationSlotIndex];
    }

    // The render targets and their framebuffer records are the workload thread's: they are written
    // and read with the work mutex held, until the first image is drawn unless in-between frames
    // follow (which the workload thread still makes).
    std::unique_lock work(shared.workMutex);
    if (!request.fbOperations.empty()) {
        std::lock_guard lock(ring_.operationsMutex);
        backend.performOperations(request, ring_.changePool, settings);
    }
    const PresentBackend::Source source = backend.chooseSource(request, ring_.forceRAMPresent.load(), settings);
    uint32_t count = 1;
    if (source.presented) {
        std::lock_guard lock(shared.presentationMutex);
        count = std::max<uint32_t>(slot->total, 1);
    }
    if (count > 1) work.unlock();

    const bool multisampled = settings.sampleCount >= 2;
    for (uint32_t i = 0; i < count; i++) {
        PresentImage image;
        bool skipDraw = false;
        if (source.hasImage) image.kind = PresentImage::Kind::Source;
        uint32_t newConsumed = 0;
        if (count >= 2 && (multisampled || i > 0)) {
            const uint32_t t = multisampled ? i : i - 1;
            std::unique_lock lock(shared.presentationMutex);
            shared.presentationCondition.wait(
                lock, [&] { return slot->produced > t || (slot->produced == t && slot->done) || !running_.load(); });
            if (!running_.load()) break;
            if (slot->produced > t) {
                image = {PresentImage::Kind::Interpolation, t};
                newConsumed = slot->consumed + 1;
            } else {
                // The workload thread ended the batch early: this is the last image, if any.
                count = std::min(i + 1, t);
                newConsumed = slot->total;
                if (i < count) {
                    image = {PresentImage::Kind::Interpolation, t};
                } else {
                    skipDraw = true;
                }
            }
        } else if (count == 1) {
            std::lock_guard lock(shared.presentationMutex);
            newConsumed = slot->total;
        }

        // Frame generation is asked first for a single new image; it tells once why it cannot run,
        // and the image is then presented as usual.
        bool generated = false;
        if (count == 1 && swapChainValid_ && source.hasImage && !request.repeat &&
            request.presentId != lastFrameGenerationId_ &&
            backend.prepareFrameGeneration(frameGeneration_, setup_.graphicsAPIIsVulkan)) {
            generated = presentWithFrameGeneration(request, image, settings, work);
            if (generated) lastFrameGenerationId_ = request.presentId;
        }
        bool drawn = false;
        if (!generated && !skipDraw && swapChainValid_) {
            // The inspector's buffers are in use until the image's commands finish, which the
            // backend waits for: it may not be destroyed meanwhile.
            std::lock_guard inspectorLock(inspectorMutex_);
            drawn = backend.draw(request, image, settings);
            if (!drawn) swapChainValid_ = false;
        }

        if (work.owns_lock()) work.unlock();
        if (newConsumed != 0) {
            {
                std::lock_guard lock(shared.presentationMutex);
                slot->consumed = newConsumed;
            }
            shared.presentationCondition.notify_all();
        }
        if (i == 0) ring_.ring.publishCounter(request.presentId);

        if (generated) break;
        if (!drawn) continue;
        if (lastPresentTime_ != 0 && settings.targetRate != 0 && settings.workloadRate < settings.targetRate) {
            preciseSleep(lastPresentTime_ + 1000000000ull / settings.targetRate);
        }
        if (backend.presentWaitSupported()) backend.waitForPresent();
        lastPresentTime_ = currentTimeNs();
        swapChainValid_ = backend.present();
        presents_.fetch_add(1);
        presentTimer_.logAndRestart();
    }
}

bool PresentQueue::presentWithFrameGeneration(const PresentRequest& request, const PresentImage& image,
                                              const PresentSettings& settings, std::unique_lock<std::mutex>& work) {
    PresentBackend& backend = *setup_.backend;
    const int32_t made = backend.drawFrameGenerationInput(request, image, settings, frameGeneration_);
    if (made < 0) return false;
    // Frames generated across a scene change would blend two scenes: only the real one is shown.
    const uint32_t generated = frameGeneration_.sceneCut() ? 0 : uint32_t(made);
    const uint32_t frames = generated + 1;
    if (work.owns_lock()) work.unlock();
    ring_.ring.publishCounter(request.presentId);

    const uint64_t interval = frameGeneration_.frameInterval(frames, currentTimeNs());
    uint32_t rate = 0;
    {
        std::lock_guard lock(setup_.shared->configMutex);
        rate = setup_.shared->displayRefreshRate;
    }
    // With present wait the frames are spread over whole refreshes of the display instead of slept for.
    uint64_t refreshes = 0;
    if (backend.presentWaitSupported() && rate >= 1 && rate <= 999 && interval >= 1) {
        const uint64_t t = uint64_t(std::llround(double(rate) * frames * double(interval) / 1e9));
        refreshes = t >= frames ? t : 0;
    }
    uint64_t base = 0;
    for (uint32_t o = 0; o < frames && swapChainValid_; o++) {
        const uint64_t shows = refreshes != 0 ? refreshes * (o + 1) / frames - refreshes * o / frames : 1;
        for (uint64_t p = 0; p < shows && swapChainValid_; p++) {
            if (refreshes == 0 && o > 0 && interval > 0) preciseSleep(base + interval * o);
            // The real frame is repeated only until the next request arrives.
            if (refreshes != 0 && o == generated && p > 0 && ring_.ring.pending()) break;
            bool shown = false;
            {
                std::lock_guard inspectorLock(inspectorMutex_);
                shown = backend.presentGeneratedFrame(frameGeneration_, o, generated, refreshes != 0);
            }
            if (!shown) {
                swapChainValid_ = false;
                break;
            }
            lastPresentTime_ = currentTimeNs();
            if (base == 0) base = lastPresentTime_;
            presents_.fetch_add(1);
            presentTimer_.logAndRestart();
        }
    }
    return true;
}

}  // namespace Lumo
