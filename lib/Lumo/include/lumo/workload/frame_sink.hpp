// Where the State's recorded frames go: the workload ring on the renderer, a recording sink in tests.
// Declared beside the workload rather than with the State, so that the ring can take frames without
// knowing the interpreter that records them. Gfx Thread only, like the State that calls it.
#pragma once

#include <cstdint>

#include "lumo/workload/workload.hpp"

namespace Lumo {

// Where recorded frames go.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The workload to record the next frame into, begun with `id`; it belongs to the State until it is
    // submitted.
    virtual Workload& beginWorkload(uint64_t id) = 0;
    virtual void submitWorkload(Workload& workload) = 0;
    // The ring index of a workload this sink handed out, by which the editors find it again.
    virtual uint32_t slotIndex(const Workload& workload) const {
        (void)workload;
        return 0;
    }
};

}  // namespace Lumo
