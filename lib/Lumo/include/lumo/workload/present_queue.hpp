// What the Gfx Thread hands the present thread for each screen update: the VI registers, the bytes of
// the framebuffer the VI shows, the framebuffer operations that bring CPU writes onto the GPU, and
// the ids that tie the request to its workload. The requests live in a four-slot ring (the same
// ring as the workloads'); `forceRAMPresent` makes every present come from RDRAM, and the
// operations mutex guards the change pool that the Gfx Thread and the present thread share: the
// changes that the requests' operations draw.
//
// The Gfx Thread writes the slot at the ring's write index and pushes it; the present thread takes,
// shows and releases slots. Stopping the ring releases every wait.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "lumo/common/slot_ring.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/workload/framebuffer_change.hpp"
#include "lumo/workload/framebuffer_operation.hpp"

namespace Lumo {

struct PresentRequest {
    VI vi;
    std::vector<uint8_t> fbRAM;
    std::vector<FramebufferOperation> fbOperations;
    uint32_t alternativeAddress = 0;
    bool hasAlternative = false;
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

struct PresentRing {
    SlotRing ring;
    std::array<PresentRequest, SlotRing::kSlots> requests;
    std::atomic<bool> forceRAMPresent{false};
    std::mutex operationsMutex;
    FramebufferChangePool changePool;

    PresentRequest& writeSlot() { return requests[static_cast<size_t>(ring.writeIndex())]; }
    PresentRequest& previousRequest() { return requests[static_cast<size_t>(ring.previousSlot())]; }
};

}  // namespace Lumo
