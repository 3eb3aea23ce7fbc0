#include "lumo/common/render_worker.hpp"

#include "platform/log.hpp"

namespace Lumo {

RenderWorker::RenderWorker(tessera::RenderDevice* device_, const std::string& name_,
                           tessera::RenderCommandListType type)
    : device(device_), name(name_) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    // A list the GPU may still read is given one more timeout to finish before it goes.
    for (Stalled& s : stalled_) commandQueue->waitForCommandFenceFor(s.fence.get(), waitTimeoutNanoseconds);
    stalled_.clear();
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

bool RenderWorker::stalled() {
    if (stalled_.empty()) return false;
    // One queue runs its submissions in order: once the last one given up on is done, all are.
    if (!commandQueue->waitForCommandFenceFor(stalled_.back().fence.get(), 0)) return true;
    stalled_.clear();
    platform::log::warn(platform::log::Channel::Render,
                        "{}: the GPU finished the late submission; {} submission(s) were dropped meanwhile", name,
                        dropped_);
    dropped_ = 0;
    return false;
}

void RenderWorker::execute() {
    droppedLast_ = stalled();
    if (droppedLast_) {
        dropped_++;
        return;
    }
    const tessera::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

bool RenderWorker::wait() {
    if (droppedLast_) {
        droppedLast_ = false;
        return false;
    }
    if (commandQueue->waitForCommandFenceFor(commandFence.get(), waitTimeoutNanoseconds)) return true;
    platform::log::error(platform::log::Channel::Render,
                         "{}: the GPU did not finish a submission within {} ms; this worker's work is dropped until "
                         "it does",
                         name, waitTimeoutNanoseconds.load() / 1000000);
    // The list may still be executing: recording into it again is not allowed, so its owner records
    // into a fresh one from here on.
    stalled_.push_back({std::move(commandList), std::move(commandFence)});
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
    return false;
}

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker_(worker) { worker_->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    worker_->commandList->end();
    worker_->execute();
    worker_->wait();
}

}  // namespace Lumo
