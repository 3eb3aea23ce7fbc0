// State: screen updates, the VI history and present requests.
#include <algorithm>
#include <cstring>
#include <xxhash.h>

#include "lumo/interpreter/state.hpp"
#include "lumo/workload/present_queue.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

// Handles one VI tick, or with earlyPresent a frame to be shown at submission. A tick first
// updates the VI history. Both then fill the ring's write slot and push it if something changed.
void State::updateScreen(const VI& vi, bool earlyPresent) {
    if (debugger.paused && !earlyPresent && presentRing_ != nullptr && workloadQueue_ != nullptr) {
        // Draw and show the paused frame again, with the debugger's current selection.
        workloadQueue_->waitForCounter(workloadCounter);
        // Both threads must be done with their previous slots before these are rewritten in place
        // below.
        presentRing_->ring.waitForCounter(presentCounter);
        workloadQueue_->checkValid();
        presentRing_->ring.checkValid();
        Workload& previous = workloadQueue_->workload(workloadQueue_->previousSlot());
        // The new numbers let waiters tell the repeat from the first showing: after frame 1 and
        // present 1, the workload becomes frame 2 and the request becomes present 2 of workload 2.
        workloadCounter++;
        previous.frameNumber = workloadCounter;
        previous.presentId = presentCounter;
        copyDebuggerInto(previous);
        previous.rerun = true;
        presentCounter++;
        PresentRequest& request = presentRing_->previousRequest();
        request.presentId = presentCounter;
        request.workloadId = workloadCounter;
        request.repeat = true;
        request.alternativeAddress = debugger.viewedImageAddress;
        request.hasAlternative = debugger.viewFramebuffer >= 0;
        // The notifications come last, because they hand the rewritten slots back to the threads.
        workloadQueue_->notifyPrevious();
        presentRing_->ring.notifyPrevious();
        if (debugger.paused) return;
    }

    PresentRequest* request = presentRing_ != nullptr ? &presentRing_->writeSlot() : nullptr;
    // Slots are reused, so data of an older present is dropped first.
    if (request != nullptr) {
        request->fbRAM.clear();
        request->fbOperations.clear();
    }
    const bool earlyMode = presentRing_ != nullptr && !presentRing_->forceRAMPresent.load() &&
                           enhancementConfig.presentationMode == PresentationMode::PresentEarly;
    const uint32_t address = vi.fbAddress();
    const VI::Size size = vi.fbSize();
    const uint8_t siz = vi.fbSiz();
    const bool visible = vi.visible();

    bool viChanged = false;
    if (!earlyPresent) {
        viChanged = !(vi == lastVI);
        lastVI = vi;
        if (visible && viChanged) {
            viChangeTimer.logAndRestart();
            viHistory.push(vi, size.width);
            // The replaced picture was shown for its first tick plus the unchanged ones. One
            // unchanged tick gives 2, a rate of 30.
            viHistory.pushCount(unchangedVICount + 1);
            unchangedVICount = 0;
        } else if (visible) {
            unchangedVICount++;
        }
        // In early mode only frame submission presents.
        if (earlyMode) return;
    }
    // Tested after the history update, so the rate is known even without a present ring.
    if (request == nullptr) return;

    screenUpdateCPUTimer.start();
    bool gpuWrite = false;
    if (visible) {
        std::lock_guard operations(presentRing_->operationsMutex);
        gpuWrite = framebufferTracker_->uploadCPUChanges(address, size.width, siz, request->fbOperations);
        if (!gpuWrite) request->fbOperations.clear();
    }

    const bool changed = viChanged || gpuWrite || earlyPresent;
    bool present = changed;
    bool ramChanged = false;
    if (!visible) {
        present = viChanged || earlyPresent;
    } else if (siz >= 2) {
        // Size 2 is two bytes a pixel and size 3 is four: 320 × 240 at size 2 is 153600 bytes.
        const uint64_t bytes = (static_cast<uint64_t>(size.width) * size.height) << (siz - 1);
        // A framebuffer reaching past RDRAM shows what RDRAM holds of it.
        request->fbRAM.assign(bytes, 0);
        // The address is compared first because the unsigned subtraction would wrap. With 0x200000
        // bytes of RDRAM and a framebuffer at 0x1F0000, 65536 bytes are copied and the other 88064
        // stay 0.
        const uint64_t inside = address < rdram.size() ? std::min<uint64_t>(bytes, rdram.size() - address) : 0;
        if (inside > 0) std::memcpy(request->fbRAM.data(), rdram.bytes(address, static_cast<uint32_t>(inside)), inside);
        const uint64_t hash = XXH3_64bits(request->fbRAM.data(), request->fbRAM.size());
        ramChanged = hash != lastFramebufferHash;
        // Stored even if the frame is presented for another reason, so the next tick compares with
        // the latest pixels.
        lastFramebufferHash = hash;
        present = changed || ramChanged;
    }
    if (!present) {
        screenUpdateCPUTimer.end();
        return;
    }
    request->vi = vi;
    presentCounter++;
    request->presentId = presentCounter;
    request->workloadId = workloadCounter;
    request->repeat = false;
    request->alternativeAddress = debugger.viewedImageAddress;
    request->hasAlternative = debugger.viewFramebuffer >= 0;
    presentRing_->ring.push();
    // A frame the CPU drew: count the ticks it was shown for.
    if (ramChanged && !changed) {
        // No 1 is added here, since this tick was already counted above.
        viHistory.pushCount(unchangedVICount);
        unchangedVICount = 0;
    }
    screenUpdateCPUTimer.end();
}

}  // namespace Lumo
