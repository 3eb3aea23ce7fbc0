/*
 * Hands slots of a fixed ring from a producer to a consumer, and separately lets threads wait for
 * a counter to reach a value. A slot passes through push(), take() and release(), which advance
 * the write, read and released indices under ringMutex_. The counter has its own mutex and
 * condition, so its waiters do not contend with the ring. Clearing running_ in stop() ends the
 * waits on both sides.
 */
#include "lumo/common/slot_ring.hpp"

#include <thread>

namespace Lumo {

bool SlotRing::push() {
    std::unique_lock lock(ringMutex_);
    // The mask wraps the index only while kSlots is a power of two. One slot stays unused so that
    // equal indices mean empty: with 4 slots, at most 3 can be unreleased.
    const int32_t next = (writeIndex_ + 1) & (kSlots - 1);
    // A full ring usually frees within microseconds: spin a little before sleeping on the release.
    for (int spins = 0; releasedIndex_ == next && running_.load() && spins < 64; spins++) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    ringCondition_.wait(lock, [&] { return releasedIndex_ != next || !running_.load(); });
    // Stopping does not refuse a push by itself: false comes back only when the ring is still
    // full.
    if (releasedIndex_ == next) return false;
    writeIndex_ = next;
    lock.unlock();
    ringCondition_.notify_all();
    return true;
}

int32_t SlotRing::writeIndex() const {
    std::lock_guard lock(ringMutex_);
    return writeIndex_;
}

int32_t SlotRing::previousSlot() const {
    std::lock_guard lock(ringMutex_);
    return (writeIndex_ + kSlots - 1) & (kSlots - 1);
}

void SlotRing::notifyPrevious() {
    {
        std::lock_guard lock(ringMutex_);
        // Moves reading to the slot just before the write index, so take() hands out the newest
        // pushed slot, even a second time: with the write index at 3 it returns 2.
        readIndex_ = (writeIndex_ + kSlots - 1) & (kSlots - 1);
    }
    ringCondition_.notify_all();
}

std::optional<int32_t> SlotRing::take() {
    std::unique_lock lock(ringMutex_);
    ringCondition_.wait(lock, [&] { return writeIndex_ != readIndex_ || !running_.load(); });
    if (!running_.load()) return std::nullopt;
    const int32_t slot = readIndex_;
    readIndex_ = (slot + 1) & (kSlots - 1);
    return slot;
}

void SlotRing::release() {
    {
        std::lock_guard lock(ringMutex_);
        releasedIndex_ = (releasedIndex_ + 1) & (kSlots - 1);
    }
    ringCondition_.notify_all();
}

bool SlotRing::pending() const {
    std::lock_guard lock(ringMutex_);
    return writeIndex_ != readIndex_;
}

int32_t SlotRing::releasedIndex() const {
    std::lock_guard lock(ringMutex_);
    return releasedIndex_;
}

void SlotRing::publishCounter(uint64_t id) {
    {
        std::lock_guard lock(counterMutex_);
        counter_ = id;
    }
    counterCondition_.notify_all();
}

void SlotRing::waitForCounter(uint64_t target) {
    std::unique_lock lock(counterMutex_);
    counterCondition_.wait(lock, [&] { return counter_ >= target || !running_.load(); });
}

void SlotRing::waitForCounter(uint64_t target, const std::atomic<bool>& keepWaiting) {
    std::unique_lock lock(counterMutex_);
    counterCondition_.wait(lock, [&] { return counter_ >= target || !running_.load() || !keepWaiting.load(); });
}

// The caller clears its keepWaiting flag first. Passing through the mutex then means a waiter has
// either not tested the flag yet or is already asleep and gets the notification.
void SlotRing::wakeCounterWaiters() {
    { std::lock_guard lock(counterMutex_); }
    counterCondition_.notify_all();
}

uint64_t SlotRing::counter() const {
    std::lock_guard lock(counterMutex_);
    return counter_;
}

void SlotRing::checkValid() { std::lock_guard lock(processingMutex_); }

void SlotRing::start() { running_.store(true); }

void SlotRing::stop() {
    // Under each mutex so that no waiter can miss the change between its test and its sleep.
    {
        std::lock_guard lock(ringMutex_);
        running_.store(false);
    }
    ringCondition_.notify_all();
    { std::lock_guard lock(counterMutex_); }
    counterCondition_.notify_all();
}

}  // namespace Lumo
