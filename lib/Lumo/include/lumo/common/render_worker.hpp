// A named GPU submission unit: one command queue, one command list and one fence. A worker belongs
// to one thread at a time; nothing here locks. RenderWorkerExecution records a scope's commands
// and submits and waits for them when the scope ends.
//
// A wait gives up after `waitTimeoutNanoseconds`: a GPU that hangs, loses its device or never runs a
// submission must not hold the game's frames for good. The worker then keeps the unfinished
// submission's list and fence aside and hands its owner a fresh pair; while the GPU has not finished
// the old one, `execute` submits nothing (the frame's work is dropped) and the `wait` after it returns
// false at once. The first `execute` after the GPU has finished it submits again. Owners that submit
// the list themselves (with semaphores) and then `wait` get the bounded wait alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tessera/render_interface.hpp"

namespace Lumo {

class RenderWorker {
public:
    // Far longer than any frame takes on a working GPU: a CPU renderer on a loaded machine builds its
    // shader variants while it draws, and a first frame there has taken more than ten seconds. Past
    // this the GPU counts as not answering.
    static constexpr uint64_t kDefaultWaitTimeoutNanoseconds = 120'000'000'000ull;

    tessera::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<tessera::RenderCommandQueue> commandQueue;
    std::unique_ptr<tessera::RenderCommandList> commandList;
    std::unique_ptr<tessera::RenderCommandFence> commandFence;
    // The one field another thread may change while the worker's thread waits with it.
    std::atomic<uint64_t> waitTimeoutNanoseconds = kDefaultWaitTimeoutNanoseconds;

    RenderWorker(tessera::RenderDevice* device, const std::string& name, tessera::RenderCommandListType type);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits the (ended) command list, signalling the fence; drops it while an earlier submission
    // the GPU has not finished is outstanding.
    void execute();
    // Blocks until the last submission has finished on the GPU, for at most the timeout; false when it
    // did not (or `execute` dropped it): what it was to produce is not there.
    bool wait();
    // Whether a submission that outlasted its wait is still unfinished on the GPU.
    bool stalled();

private:
    struct Stalled {
        std::unique_ptr<tessera::RenderCommandList> list;
        std::unique_ptr<tessera::RenderCommandFence> fence;
    };
    // The submissions waits gave up on, kept until the GPU has finished with them.
    std::vector<Stalled> stalled_;
    bool droppedLast_ = false;
    uint64_t dropped_ = 0;
};

class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

private:
    RenderWorker* worker_;
};

}  // namespace Lumo
