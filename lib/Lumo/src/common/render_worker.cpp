#include "lumo/common/render_worker.hpp"

namespace Lumo {

RenderWorker::RenderWorker(tessera::RenderDevice* device_, const std::string& name_,
                           tessera::RenderCommandListType type)
    : device(device_), name(name_) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

void RenderWorker::execute() {
    const tessera::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker_(worker) { worker_->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    worker_->commandList->end();
    worker_->execute();
    worker_->wait();
}

}  // namespace Lumo
