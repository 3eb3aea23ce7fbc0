/*
 * Moves CPU arrays into GPU buffers in two halves that run side by side: a thread copies the data
 * into mapped upload buffers, while the caller records the GPU copy from those into the default
 * buffers. Call submit first, since it creates the buffers, then record the barriers and copies,
 * and call wait before the command list executes, or the GPU may read bytes not yet written. One
 * batch is held at a time. The queue mutex guards the batch and the running flag, the done mutex
 * guards the pending flag, and where both are held the queue mutex is taken first.
 */
#include "lumo/common/buffer_uploader.hpp"

#include <cstring>

#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace Lumo {

using namespace tessera;

uint64_t BufferUploader::capacityFor(uint64_t needed) {
    // Half again what is needed, rounded up to blocks of 256: 1000 bytes become 1500, then 1536.
    // Small sizes, zero included, get one block, so no buffer is ever created empty.
    if (3 * needed < 514) return 256;
    return ((3 * needed) / 2 + 255) / 256 * 256;
}

BufferUploader::BufferUploader(RenderDevice* device) : device_(device) {
    // `running_` is true before the thread starts, so a destructor that runs at once still stops it.
    thread_ = std::thread([this] { run(); });
}

BufferUploader::~BufferUploader() {
    {
        // Taking the mutex means the thread is either asleep or has yet to test the flag, so the
        // wake-up cannot be lost. A copy in progress finishes first; a batch not yet started is
        // dropped.
        std::lock_guard lock(queueMutex_);
        running_ = false;
    }
    queueCondition_.notify_all();
    thread_.join();
}

void BufferUploader::submit(RenderWorker* worker, const std::vector<Upload>& uploads) {
    // A batch still being copied would otherwise be replaced before its copies happened.
    wait();
    {
        std::lock_guard lock(queueMutex_);
        if (&uploads != &uploads_) {
            uploads_ = uploads;
        }
        RenderDevice* device = worker != nullptr ? worker->device : device_;
        for (Upload& upload : uploads_) {
            BufferPair* target = upload.target;
            if (target == nullptr) continue;
            const uint64_t needed = upload.end * upload.stride;
            const bool hasData = upload.data != nullptr && upload.begin < upload.end;
            // Existing buffers stay unless there is data that does not fit. A target without
            // buffers gets them even when its range is empty.
            if (target->defaultBuffer != nullptr && !(hasData && target->allocatedSize < needed)) continue;

            // The views refer to the buffer about to be replaced, so they go first. The GPU must
            // have finished with the old buffers by now.
            target->formattedViews.clear();
            const uint64_t capacity = capacityFor(needed);
            RenderBufferDesc desc;
            desc.size = capacity;
            desc.heapType = RenderHeapType::UPLOAD;
            target->uploadBuffer = device->createBuffer(desc);
            desc.heapType = RenderHeapType::DEFAULT;
            desc.flags = upload.bufferFlags;
            target->defaultBuffer = device->createBuffer(desc);
            if (target->uploadBuffer == nullptr || target->defaultBuffer == nullptr) {
                platform::log::error(platform::log::Channel::Render,
                                     "buffer uploader: no buffers of {} bytes; that upload is skipped", capacity);
                // Dropping both makes every later step pass over this upload, and the missing
                // buffer makes the next submit try again.
                target->uploadBuffer.reset();
                target->defaultBuffer.reset();
                target->allocatedSize = 0;
                continue;
            }
            target->allocatedSize = capacity;
            for (RenderFormat format : upload.formats) {
                target->formattedViews.push_back(target->defaultBuffer->createBufferFormattedView(format));
            }
            // The new buffer holds nothing yet, so the copy starts at element 0 whatever range was
            // asked for. The data pointer must therefore cover the whole array, not just its new
            // part.
            upload.begin = 0;
        }
        std::lock_guard done(doneMutex_);
        pending_ = true;
    }
    queueCondition_.notify_one();
}

// The barriers, the recorded copies and the thread all ask this same question, so they agree on
// which uploads of a batch take part.
bool BufferUploader::qualifies(const Upload& upload) const {
    return upload.data != nullptr && upload.begin < upload.end && upload.target != nullptr &&
           upload.target->defaultBuffer != nullptr && upload.target->uploadBuffer != nullptr &&
           upload.end * upload.stride <= upload.target->allocatedSize;
}

void BufferUploader::commandListBeforeBarriers(RenderWorker* worker) {
    barriers_.clear();
    for (const Upload& upload : uploads_) {
        if (qualifies(upload)) barriers_.push_back({upload.target->defaultBuffer.get(), RenderBufferAccessBit::WRITE});
    }
    if (!barriers_.empty()) {
        worker->commandList->barriers(RenderBarrierStage::COPY, barriers_.data(), uint32_t(barriers_.size()), nullptr,
                                      0);
    }
}

void BufferUploader::commandListCopyResources(RenderWorker* worker) {
    for (const Upload& upload : uploads_) {
        if (!qualifies(upload)) continue;
        const uint64_t offset = upload.begin * upload.stride;
        worker->commandList->copyBufferRegion({upload.target->defaultBuffer.get(), offset},
                                              {upload.target->uploadBuffer.get(), offset},
                                              (upload.end - upload.begin) * upload.stride);
    }
}

void BufferUploader::commandListAfterBarriers(RenderWorker* worker) {
    barriers_.clear();
    for (const Upload& upload : uploads_) {
        if (qualifies(upload)) barriers_.push_back({upload.target->defaultBuffer.get(), RenderBufferAccessBit::READ});
    }
    if (!barriers_.empty()) {
        worker->commandList->barriers(
            RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, barriers_.data(),
            uint32_t(barriers_.size()), nullptr, 0);
    }
}

// Returns at once when no batch is pending.
void BufferUploader::wait() {
    std::unique_lock lock(doneMutex_);
    doneCondition_.wait(lock, [this] { return !pending_; });
}

void BufferUploader::run() {
    platform::set_current_thread_name("Lumo Buffer");
    // Held throughout except while sleeping, so submit and the destructor cannot touch the batch
    // during the copies.
    std::unique_lock lock(queueMutex_);
    while (running_) {
        queueCondition_.wait(lock, [this] {
            std::lock_guard done(doneMutex_);
            return !running_ || pending_;
        });
        if (!running_) break;
        for (const Upload& upload : uploads_) {
            if (!qualifies(upload)) continue;
            const uint64_t first = upload.begin * upload.stride;
            const uint64_t last = upload.end * upload.stride;
            uint8_t* mapped = static_cast<uint8_t*>(upload.target->uploadBuffer->map(0, nullptr));
            if (mapped == nullptr) {
                platform::log::error(platform::log::Channel::Render, "buffer uploader: an upload buffer did not map");
                // Only this upload is given up; the batch still completes, so wait does not hang.
                continue;
            }
            // Source and destination use the same offset, as the data pointer stands for element 0
            // and not for the first new element.
            std::memcpy(mapped + first, upload.data + first, last - first);
            const RenderRange written = {first, last};
            upload.target->uploadBuffer->unmap(0, &written);
        }
        {
            // Cleared only after the last copy, since this is what lets wait return and the next
            // submit replace the batch.
            std::lock_guard done(doneMutex_);
            pending_ = false;
        }
        doneCondition_.notify_all();
    }
}

}  // namespace Lumo
