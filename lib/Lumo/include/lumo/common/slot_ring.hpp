// The four-slot ring that hands frames from one producer thread to one consumer thread: the
// workload ring between the Gfx Thread and the workload thread, and the ring of present requests.
// The producer records into slot `writeIndex` and pushes it; the consumer takes slots in order,
// processes them and releases them; the slot released last stays untouched as the previous frame,
// so the producer never advances onto it. A counter published by the consumer lets other threads
// wait until a given frame has been processed.
//
// Any thread; every index is guarded by the ring's mutex. A push into a full ring spins briefly,
// then sleeps until the consumer releases a slot; once the ring is stopped, waits return (push and
// take report it) so that a producer blocked on a stopped consumer never hangs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Lumo {

class SlotRing {
public:
    static constexpr int32_t kSlots = 4;

    // Producer. False when the ring was stopped before the slot could be published.
    bool push();
    int32_t writeIndex() const;
    // The slot pushed last.
    int32_t previousSlot() const;
    // Queues the slot pushed last once more.
    void notifyPrevious();

    // Consumer: the next pushed slot, or nothing once the ring is stopped.
    std::optional<int32_t> take();
    // Frees the oldest processed slot for the producer.
    void release();
    // A pushed slot is waiting to be taken.
    bool pending() const;
    int32_t releasedIndex() const;

    // The id of the last processed frame; waiters return once it reaches their target or the ring
    // stops.
    void publishCounter(uint64_t id);
    void waitForCounter(uint64_t target);
    // The same, also ending once `keepWaiting` is cleared by a thread that then calls
    // `wakeCounterWaiters`: a waiter of another thread's ring stops with its own queue.
    void waitForCounter(uint64_t target, const std::atomic<bool>& keepWaiting);
    void wakeCounterWaiters();
    uint64_t counter() const;

    // Held by the consumer around each slot; `checkValid` returns once the consumer is between two.
    std::mutex& processingMutex() { return processingMutex_; }
    void checkValid();

    void start();
    void stop();
    bool running() const { return running_.load(); }

private:
    mutable std::mutex ringMutex_;
    std::condition_variable ringCondition_;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    int32_t releasedIndex_ = kSlots - 1;
    mutable std::mutex counterMutex_;
    std::condition_variable counterCondition_;
    uint64_t counter_ = 0;
    std::mutex processingMutex_;
    std::atomic<bool> running_{false};
};

}  // namespace Lumo
