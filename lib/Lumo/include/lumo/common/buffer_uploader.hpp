// Moves CPU arrays into GPU buffers without blocking the thread that recorded them. `submit` sizes
// the target buffers on the caller's thread and hands the copies into the mapped upload buffers
// to the uploader's own thread ("Lumo Buffer"); the caller records the buffer-to-buffer copies and
// barriers on its command list and calls `wait` before that list executes.
//
// Threads: one submitting thread at a time, plus the uploader's thread. The arrays named by the
// uploads must stay unchanged until `wait` returns. A target whose buffers could not be created is
// skipped (and reported in the log); the other uploads proceed. A `submit` while an earlier batch
// is still being copied waits for that batch first, so no recorded batch is ever dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "lumo/common/buffer_pair.hpp"
#include "lumo/common/render_worker.hpp"

namespace Lumo {

class BufferUploader {
public:
    struct Upload {
        const uint8_t* data = nullptr;  // element 0 of the array; null uploads nothing
        uint64_t begin = 0;
        uint64_t end = 0;  // also the element count the buffers must hold
        uint64_t stride = 0;
        tessera::RenderBufferFlags bufferFlags = 0;
        std::vector<tessera::RenderFormat> formats;
        BufferPair* target = nullptr;
    };

    explicit BufferUploader(tessera::RenderDevice* device);
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    void submit(RenderWorker* worker, const std::vector<Upload>& uploads);
    void commandListBeforeBarriers(RenderWorker* worker);
    void commandListCopyResources(RenderWorker* worker);
    void commandListAfterBarriers(RenderWorker* worker);
    void wait();

    // The buffer size a target gets for `needed` bytes: half again, in 256-byte steps.
    static uint64_t capacityFor(uint64_t needed);

private:
    // Uploads with something to copy into buffers that exist.
    bool qualifies(const Upload& upload) const;
    void run();

    std::thread thread_;
    std::atomic<bool> running_{true};
    bool pending_ = false;
    std::mutex queueMutex_;  // before doneMutex_
    std::mutex doneMutex_;
    std::condition_variable queueCondition_;
    std::condition_variable doneCondition_;
    tessera::RenderDevice* device_ = nullptr;
    std::vector<Upload> uploads_;
    std::vector<tessera::RenderBufferBarrier> barriers_;
};

}  // namespace Lumo
