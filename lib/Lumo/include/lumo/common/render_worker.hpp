// A named GPU submission unit: one command queue, one command list and one fence. A worker belongs
// to one thread at a time; nothing here locks. RenderWorkerExecution records a scope's commands
// and submits and waits for them when the scope ends.
#pragma once

#include <memory>
#include <string>

#include "tessera/render_interface.hpp"

namespace Lumo {

class RenderWorker {
public:
    tessera::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<tessera::RenderCommandQueue> commandQueue;
    std::unique_ptr<tessera::RenderCommandList> commandList;
    std::unique_ptr<tessera::RenderCommandFence> commandFence;

    RenderWorker(tessera::RenderDevice* device, const std::string& name, tessera::RenderCommandListType type);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits the (ended) command list, signalling the fence.
    void execute();
    // Blocks until the last execute has finished on the GPU.
    void wait();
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
