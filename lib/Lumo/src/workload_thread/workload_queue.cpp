/*
 * Takes recorded workloads from a ring and renders each one as one or more frames, to fill the gap
 * between the game's rate and the target rate. The recorder fills a slot and pushes it, the
 * workload thread takes it out, and processSlot() settles the parameters, matching, frame count,
 * weights and pacing. A second thread dispatches idle work in the gaps and is kept apart from
 * rendering by workerMutex_. Produced frames are announced to the present side through two
 * presentation slots and a condition. setup() has to run before workloads are submitted, and
 * stop() before the threads can be joined.
 */
#include "lumo/workload_thread/workload_queue.hpp"

#include <algorithm>
#include <unordered_set>

#include "lumo/common/threads.hpp"
#include "lumo/common/timing.hpp"
#include "lumo/workload/present_queue.hpp"

namespace Lumo {

namespace {

// Whether the present side is still to show frames of the slot (under `presentationMutex`): once it
// has taken a request for a later workload, no request shows an older one's frames.
bool framesToShow(const SharedRenderState& shared, const PresentationSlot& slot) {
    // With consumed 1, produced 3 and workload 7, frames are left to show only while the
    // presenting workload is 7 or lower.
    return slot.consumed < slot.produced && slot.workloadId >= shared.presentingWorkload;
}

}  // namespace

WorkloadQueue::WorkloadQueue(SharedRenderState& shared, WorkloadBackend& backend) : shared_(shared), backend_(backend) {
    for (Workload& w : workloads_) w.reset();
}

WorkloadQueue::~WorkloadQueue() {
    // Both loops run until the ring stops, so this has to come before the joins. The joinable
    // checks cover a queue that was never set up.
    stop();
    if (thread_.joinable()) thread_.join();
    if (idleThread_.joinable()) idleThread_.join();
}

void WorkloadQueue::stop() {
    // The ring stops before the notifications, since the waiting predicates test ring_.running().
    // Taking and dropping each mutex closes the gap in which a waiter has tested its predicate but
    // is not yet asleep; without it that waiter could miss the notification and sleep on.
    ring_.stop();
    { std::lock_guard lock(shared_.presentationMutex); }
    shared_.presentationCondition.notify_all();
    { std::lock_guard lock(idleMutex_); }
    idleCondition_.notify_all();
}

void WorkloadQueue::setup(const WorkloadQueueSetup& setup) {
    setup_ = setup;
    backend_.createProcessingPass();
    backend_.createWorldPass();
    backend_.createFramebufferRenderer();
    backend_.createFramebufferCache();
    backend_.createQueryPool();
    for (WorkloadProcessorKind kind : {WorkloadProcessorKind::ViewTransform, WorkloadProcessorKind::WorldTransform,
                                       WorkloadProcessorKind::Tile, WorkloadProcessorKind::LookAt})
        backend_.setupProcessor(kind);
    // The ring must be running before the threads start, as their loops would otherwise end at
    // once; the backend objects come earlier still because the first workload may need them.
    ring_.start();
    thread_ = std::thread([this] { threadLoop(); });
    idleThread_ = std::thread([this] { idleThreadLoop(); });
}

bool WorkloadQueue::idleActive() {
    std::lock_guard lock(idleMutex_);
    return idleActive_;
}

uint32_t WorkloadQueue::sampleCount() const {
    return shared_.renderTargetManager != nullptr ? shared_.renderTargetManager->multisampling.sampleCount
                                                  : shared_.sampleCount;
}

Workload& WorkloadQueue::beginWorkload(uint64_t id) {
    // The slot is filled in place. Only the push in submitWorkload() hands it to the workload
    // thread, which is why the argument there goes unused.
    Workload& w = workloads_[static_cast<size_t>(ring_.writeIndex())];
    w.begin(id);
    return w;
}

void WorkloadQueue::submitWorkload(Workload& workload) {
    (void)workload;
    ring_.push();
}

void WorkloadQueue::threadLoop() {
    Thread::setCurrentThreadName("Lumo Workload");
    while (ring_.running()) {
        const std::optional<int32_t> slot = ring_.take();
        if (!slot) continue;
        processSlot(*slot);
    }
}

void WorkloadQueue::idleThreadLoop() {
    Thread::setCurrentThreadName("Lumo Idle");
    while (ring_.running()) {
        {
            std::unique_lock lock(idleMutex_);
            // With idle work off the thread sleeps here, until updateRenderParams() applies a new
            // configuration or stop() wakes it.
            idleCondition_.wait(lock, [&] { return idleActive_ || !ring_.running(); });
        }
        if (!ring_.running()) break;
        // Never waits for a frame being recorded: the dispatch only fills the gaps between them.
        if (std::unique_lock worker(workerMutex_, std::try_to_lock); worker.owns_lock()) backend_.dispatchIdleWork();
        // The worker lock ended with the if statement, so the workload thread can take it during
        // the pause.
        sleepMilliseconds(1);
    }
}

// Turns the user's settings and the window size into the numbers for one workload. configMutex is
// held throughout, also during the wait for the present side further down.
void WorkloadQueue::updateRenderParams(uint32_t viWidth, uint32_t viHeight, WorkloadRenderParams& params) {
    std::lock_guard config(shared_.configMutex);
    const bool resized = shared_.swapChainResized;
    // Read and cleared under the lock, so that one resize resets the targets once.
    shared_.swapChainResized = false;
    const UserConfiguration& user = shared_.userConfig;
    uint32_t reference = 240;
    params.nativeAspect = 1.3333334f;
    if (viHeight != 0) {
        params.nativeAspect = static_cast<float>(viWidth) / static_cast<float>(viHeight);
        // This height is the divisor of the window scale below; the floor of 60 keeps a tiny VI
        // height from producing a huge scale.
        reference = std::max<uint32_t>(viHeight, 60);
    }
    const uint32_t width = shared_.swapChainWidth, height = shared_.swapChainHeight;
    switch (user.aspectRatio) {
        case UserConfiguration::AspectRatio::Manual:
            params.targetAspect = static_cast<float>(user.aspectTarget);
            break;
        case UserConfiguration::AspectRatio::Expand:
            params.targetAspect = (width != 0 && height != 0)
                                      ? std::max(params.nativeAspect, static_cast<float>(width) / height)
                                      : params.nativeAspect;
            break;
        default:
            params.targetAspect = params.nativeAspect;
            break;
    }
    params.extAspectPercentage = 0.0f;
    if (user.extAspectRatio == UserConfiguration::AspectRatio::Expand) {
        params.extAspectPercentage = 1.0f;
    } else if (user.extAspectRatio == UserConfiguration::AspectRatio::Manual && width != 0 && height != 0) {
        // The wanted widening as a share of what the target offers: native 1.333, target 2.333 and
        // wanted 1.778 give 0.445 / 1.0, about 0.44. If either side has no widening, the share
        // stays 0.
        const float wanted = static_cast<float>(user.extAspectTarget) - params.nativeAspect;
        const float available = params.targetAspect - params.nativeAspect;
        if (wanted > 0.0f && available > 0.0f) params.extAspectPercentage = std::clamp(wanted / available, 0.0f, 1.0f);
    }
    float scale = 1.0f;
    // The window scale rounds up to a whole multiple: height 1080 over reference 240 gives (1080 +
    // 239) / 240 = 5, and height 960 gives exactly 4.
    if (user.resolution == UserConfiguration::Resolution::Manual)
        scale = static_cast<float>(user.resolutionMultiplier);
    else if (user.resolution == UserConfiguration::Resolution::WindowIntegerScale && height != 0)
        scale = static_cast<float>(std::max<uint32_t>(1, (height + reference - 1) / reference));
    // Only the horizontal scale carries the widening: native 4:3 with target 16:9 gives 1.333, so
    // a scale of 2 becomes 2.667 by 2.
    params.aspectScale = params.targetAspect / params.nativeAspect;
    params.resolutionScale[0] = params.aspectScale * scale;
    params.resolutionScale[1] = scale;
    shared_.resolutionScale[0] = params.resolutionScale[0];
    shared_.resolutionScale[1] = params.resolutionScale[1];
    params.downsampleMultiplier = static_cast<uint32_t>(std::max(user.downsampleMultiplier, 1));
    // A target rate of 0 switches in-between frames off in processSlot(). A manual rate is capped
    // by the display's if that is known, so 120 on a 60 Hz display becomes 60.
    const auto manualRate = static_cast<uint32_t>(std::max(user.refreshRateTarget, 0));
    switch (user.refreshRate) {
        case UserConfiguration::RefreshRate::Display:
            params.targetRate = shared_.displayRefreshRate;
            break;
        case UserConfiguration::RefreshRate::Manual:
            params.targetRate =
                shared_.displayRefreshRate != 0 ? std::min(manualRate, shared_.displayRefreshRate) : manualRate;
            break;
        default:
            params.targetRate = 0;
            break;
    }
    shared_.targetRate = params.targetRate;
    params.postBlendNoise = shared_.emulatorConfig.postBlendNoise;
    params.postBlendNoiseNegative = shared_.emulatorConfig.postBlendNoiseNegative;
    if (shared_.resetTargets || resized) {
        {
            // The present side may still read the frames of the slot before the current one.
            std::unique_lock lock(shared_.presentationMutex);
            shared_.presentationCondition.wait(lock, [&] {
                return (!framesToShow(shared_, shared_.presentationSlots[0]) &&
                        !framesToShow(shared_, shared_.presentationSlots[1])) ||
                       !ring_.running();
            });
        }
        std::lock_guard targets(shared_.renderTargetMutex);
        backend_.destroyTargets();
        shared_.resetTargets = false;
        // The count has to follow the destroyed targets, or processSlot() would take them as still
        // there and not create them again.
        interpolationTargets_ = 0;
    }
    if (shared_.configPending) {
        {
            std::lock_guard idle(idleMutex_);
            idleActive_ = shared_.userConfig.idleWorkActive;
        }
        idleCondition_.notify_all();
    }
}

void WorkloadQueue::processSlot(int32_t slot) {
    Workload& w = workloads_[static_cast<size_t>(slot)];
    std::unique_lock processing(ring_.processingMutex());
    // The present thread first shows what was queued before this workload.
    if (setup_.presentQueue != nullptr) setup_.presentQueue->ring.waitForCounter(w.presentId);
    // The queue may have been stopped during the wait above.
    if (!ring_.running()) return;
    const Timestamp start = Timestamp::now();
    workloadTimer_.start();
    updateRenderParams(w.viWidth(), w.viHeight(), params_);

    // A re-run of the slot the current set already holds keeps both sets.
    if (!w.rerun || (matchSetSlot_[currentMatchSet_] >= 0 && matchSetSlot_[currentMatchSet_] != slot)) {
        // The two sets swap roles, so the last workload's set becomes the previous side without a
        // copy.
        previousMatchSet_ = currentMatchSet_;
        currentMatchSet_ = 1 - currentMatchSet_;
    }
    matchSetSlot_[currentMatchSet_] = slot;
    backend_.buildMatchSet(currentMatchSet_, slot, w);

    // The displayed framebuffer: the last fully redrawn pair whose framebuffer the VI showed.
    RenderTargetKey displayKey;
    int32_t displayPairIndex = -1;
    {
        std::lock_guard targets(shared_.renderTargetMutex);
        shared_.fullyRedrawnAddresses.clear();
        std::unordered_set<uint32_t> seen;
        // Runs from last to first, and seen lets the latest drawn pair decide for its address. If
        // a framebuffer is fully redrawn and later drawn on only in part, the later pair marks it
        // as seen and the earlier redraw no longer counts.
        for (int32_t p = static_cast<int32_t>(w.fbPairCount) - 1; p >= 0; p--) {
            const FramebufferPair& pair = w.fbPairs[static_cast<size_t>(p)];
            if (pair.drawColorArea.isEmpty() || seen.count(pair.colorAddress) != 0) continue;
            const bool redrawn = pair.rectsIgnoreMemory();
            if (redrawn) shared_.fullyRedrawnAddresses.push_back(pair.colorAddress);
            seen.insert(pair.colorAddress);
            if (redrawn && displayKey.isEmpty() && backend_.framebufferPresented(pair.colorAddress)) {
                displayKey = {pair.colorAddress, pair.colorWidth, pair.colorSiz, 1};
                displayPairIndex = p;
            }
        }
    }

    // How many frames: target / rate per workload on average, spread by two accumulators.
    const uint32_t rate = w.gameFrameRate;
    const uint32_t target = params_.targetRate;
    bool interpolating = false;
    uint64_t frames = 1;
    // Without in-between frames a step lasts one game frame; an unknown rate is taken as 30.
    float timeStep = rate != 0 ? 1.0f / static_cast<float>(rate) : 0.033333335f;
    MatchResult match;
    if (target != 0) {
        matchingTimer_.clear();
        matchingTimer_.start();
        match = backend_.matchWith(currentMatchSet_, previousMatchSet_);
        matchingTimer_.end();
        matchingTimer_.logValue();
        // Across a camera cut every in-between frame would blend two shots: the new frame is shown
        // whole instead.
        const bool off = w.rerun || rate == 0 || target <= rate || displayKey.isEmpty() || match.cameraCut;
        // The accumulators are sums for one pair of rates, so they restart at zero when either
        // rate changes or blending is off.
        if (off || rate != lastRate_ || target != lastTarget_) {
            accumulatedTarget_ = accumulatedRate_ = 0;
            lastRate_ = rate;
            lastTarget_ = target;
        }
        if (!off) {
            interpolating = true;
            accumulatedTarget_ += target;
            // Whole frames owed so far, with the remainder carried over. At rate 20 and target 50
            // the first workload gets 50 / 20 = 2 frames and the second (100 - 40) / 20 = 3, five
            // for two workloads.
            frames = (accumulatedTarget_ - accumulatedRate_) / rate;
            timeStep = 1.0f / static_cast<float>(target);
            // After a late present one frame is left out but booked as shown, so the remaining
            // weights still reach their end. Asking for two or more keeps at least one frame.
            if (frames >= 2 && latePresent_) {
                accumulatedRate_ += rate;
                frames--;
                latePresent_ = false;
            }
        }
    }
    const auto n = static_cast<uint32_t>(frames);
    {
        std::lock_guard lock(shared_.presentationMutex);
        shared_.workloadRate = rate;
    }

    // The presentation slot of this workload; the previous one may still be on screen.
    const bool presentChanged = w.presentId != lastPresentId_;
    PresentationSlot* previous = nullptr;
    PresentationSlot* current = nullptr;
    {
        std::unique_lock lock(shared_.presentationMutex);
        // Read before the index flips: previous is the older slot when the present id has changed,
        // and the same slot as current when it has not.
        previous = &shared_.presentationSlots[shared_.presentationSlotIndex];
        if (presentChanged) {
            shared_.presentationSlotIndex ^= 1;
            lastPresentId_ = w.presentId;
        } else if (interpolating) {
            // The same slot is about to be reset, so a run of frames that is partly shown has to
            // finish first. One not yet begun, or shown in full, may be overwritten.
            shared_.presentationCondition.wait(lock, [&] {
                return !(previous->consumed != 0 && previous->consumed < previous->produced) || !ring_.running();
            });
        }
        current = &shared_.presentationSlots[shared_.presentationSlotIndex];
        *current = PresentationSlot{0, 0, n, false, w.frameNumber};
    }
    const bool multisampled = sampleCount() >= 2;
    // Without multisampling the first frame takes no interpolation target, hence n - 1.
    const uint32_t needed = interpolating ? (multisampled ? n : n - 1) : 0;
    if (needed > interpolationTargets_) {
        std::lock_guard targets(shared_.renderTargetMutex);
        backend_.ensureInterpolationTargets(needed, displayKey);
        interpolationTargets_ = needed;
    }

    // The frames, paced against the game's frame period.
    const int64_t period = rate != 0 ? 1000000 / rate : 0;
    // What the preparation has cost. At rate 30 the period is 33333 microseconds; with 3333 spent
    // and two frames to draw, 30000 remain and each frame has a budget of 15000.
    const int64_t e0 = Timer::elapsed(start);
    const int64_t remaining = period - e0;
    const int64_t budget = remaining / static_cast<int64_t>(std::max<uint32_t>(n, 1));
    uint32_t nextTarget = 0;
    bool skipped = false;
    bool stopEarly = false;
    int64_t processingSum = 0;
    int64_t processingCount = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (stopEarly) break;
        if (period != 0 && i > 0) {
            const int64_t now = Timer::elapsed(start) - e0;
            // The first frame is never skipped, which also keeps processingCount above zero here.
            // A later one is skipped if it starts behind schedule, as frame 1 does at 16000 with a
            // budget of 15000, or if the average cost so far would overrun the period.
            if (now > static_cast<int64_t>(i) * budget || processingSum / processingCount + now > remaining) {
                // A skipped frame still books its share, so the next one drawn gets its own weight
                // and not the skipped one's.
                accumulatedRate_ += rate;
                skipped = true;
                continue;
            }
        }
        WorkloadFrame frame;
        frame.slot = slot;
        frame.currentMatchSet = currentMatchSet_;
        frame.previousMatchSet = previousMatchSet_;
        frame.params = &params_;
        frame.timeStep = timeStep;
        frame.displayKey = displayKey;
        frame.displayPairIndex = displayPairIndex;
        frame.matchUploaded = match.matchUploaded;
        frame.tileDeltas = match.tileDeltas;
        frame.lookAtDeltas = match.lookAtDeltas;
        frame.ubershadersOnly = ubershadersOnly.load();
        frame.ubershadersVisible = ubershadersVisible.load();
        uint64_t nextRate = accumulatedRate_;
        if (interpolating) {
            const double a = static_cast<double>(accumulatedTarget_), b = static_cast<double>(accumulatedRate_);
            // Position of the frame between the two workloads. At rate 30 and target 60, frame 0
            // has a = 60 and b = 0, giving 0 and 0.5; frame 1 has b = 30, giving 0.5 and 1. The
            // clamp catches a previous frame from before this interval: at rate 20 and target 50
            // the second workload starts with (40 - 100 + 50) / 50 = -0.2, which becomes 0.
            frame.prevWeight = static_cast<float>(std::clamp((b - a + target) / target, 0.0, 1.0));
            frame.weight = static_cast<float>(std::clamp((b + rate - a + target) / target, 0.0, 1.0));
            nextRate = accumulatedRate_ + rate;
            if (i > 0 || multisampled) {
                const uint32_t into = nextTarget;
                frame.targetIndex = static_cast<int32_t>(into);
                frame.targetId = into + 1;
                nextTarget++;
                // The previous workload's frame in this target is on screen once the present side has
                // taken more images than the target's index; overwritten before, the screen would show
                // this newer frame ahead of the older ones still to come. Its last target counts too.
                if (presentChanged) {
                    std::unique_lock lock(shared_.presentationMutex);
                    // A target the previous workload did not produce into needs no wait.
                    if (into < previous->produced && previous->consumed <= into) {
                        shared_.presentationCondition.wait(
                            lock, [&] { return previous->consumed > into || !ring_.running(); });
                        // Makes a following workload with two or more frames leave one out to
                        // catch up.
                        latePresent_ = true;
                    }
                }
            }
        } else if (w.rerun) {
            // A rerun does not interpolate by the accumulators, so its weights come from the
            // debugger's value.
            frame.weight = w.debuggerWeight;
            frame.prevWeight = 1.0f - w.debuggerWeight;
        }
        const int64_t before = Timer::elapsed(start);
        {
            // workMutex is taken before workerMutex_, and holding the second keeps idle dispatches
            // out while the workload is processed.
            std::lock_guard work(shared_.workMutex);
            std::lock_guard worker(workerMutex_);
            backend_.processWorkloads(w, frame);
        }
        processingSum += Timer::elapsed(start) - before;
        processingCount++;
        // Published after the first frame, so that whoever waits for this workload need not wait
        // for its in-between frames too.
        if (i == 0) ring_.publishCounter(w.frameNumber);
        if (interpolating && frame.targetIndex >= 0) {
            const bool framesRemain = n - (i + 1) > 0;
            const bool newer = ring_.pending();
            {
                std::lock_guard lock(shared_.presentationMutex);
                // A newer workload in the ring ends this run early, and done records that the
                // planned number of frames will not be reached. At rate 20, stopping after the
                // second of three frames books one more share of 20 below.
                stopEarly = framesRemain && newer;
                current->done = stopEarly;
                current->produced++;
            }
            shared_.presentationCondition.notify_all();
            // Frames not produced still count as shown, so the accumulators stay in step.
            accumulatedRate_ = nextRate + (stopEarly ? static_cast<uint64_t>(n - (i + 1)) * rate : 0);
        } else {
            accumulatedRate_ = nextRate;
        }
    }
    // Skipped frames leave produced short of the planned count, so the slot is marked done here;
    // after an early stop it already is.
    if (skipped && !stopEarly) {
        {
            std::lock_guard lock(shared_.presentationMutex);
            current->done = true;
        }
        shared_.presentationCondition.notify_all();
    }

    {
        std::lock_guard config(shared_.configMutex);
        if (shared_.configPending) {
            shared_.configApplied = true;
            shared_.configPending = false;
        }
    }
    // The workload is read up to its last frame, so the slot is given back only now.
    if (!w.rerun) ring_.release();
    workloadTimer_.end();
    workloadTimer_.logValue();
    workloadTimer_.clear();
}

}  // namespace Lumo
