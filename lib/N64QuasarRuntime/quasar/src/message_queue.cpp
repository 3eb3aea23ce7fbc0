#include "quasar/message_queue.hpp"

#include <atomic>
#include <deque>
#include <mutex>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "platform/log.hpp"
#include "quasar/services.hpp"
#include "quasar/shutdown.hpp"
#include "quasar/threads.hpp"

namespace quasar {

namespace {

struct HostMessages {
    moodycamel::BlockingConcurrentQueue<QueuedMessage> queue{192};
    std::atomic<uint32_t> retry_mask{0};

    // Messages that found their queue full, oldest first. They wait here rather than in the host
    // queue, so a waiting game thread sleeps until something new arrives instead of taking the same
    // message again and again; they are tried whenever a game thread drains or a receive makes room.
    std::mutex held_mutex;
    std::deque<QueuedMessage> held;
    std::atomic<size_t> held_count{0};
    // Set once the bound is reached and cleared only when the held messages have fallen to half of
    // it, so a backlog that hovers at the bound is reported once, not at every receive.
    std::atomic<bool> overflow_reported{false};
};

// Never destroyed: host threads may still post or wait when the process ends.
HostMessages& host() {
    static HostMessages* h = new HostMessages;
    return *h;
}

// (i mod capacity) in the queue's signed 32-bit arithmetic, kept inside the array even for a record
// the game left inconsistent.
int32_t slot_index(int64_t i, int32_t capacity) {
    if (capacity <= 0) return 0;
    int64_t r = i % capacity;
    return static_cast<int32_t>(r < 0 ? r + capacity : r);
}

// Once the program is quitting, host messages (video interrupts, audio and input events, timers,
// DMA) no longer reach the game: its threads are never joined and would otherwise keep running game
// code, and touching saves and RDRAM, while the runtime shuts down around them. Without messages they
// soon block for good.
bool host_messages_closed() { return kiln::exit_flag.load(std::memory_order_acquire); }

bool has_room(const OSMesgQueue& q) { return q.valid_count() < q.capacity(); }
bool is_empty(const OSMesgQueue& q) { return q.valid_count() <= 0; }

void write_slot(const OSMesgQueue& q, int32_t slot, uint32_t message) {
    kiln::write32(q.rdram, q.messages() + 4 * static_cast<uint32_t>(slot), message);
}
uint32_t read_slot(const OSMesgQueue& q, int32_t slot) {
    return kiln::read32(q.rdram, q.messages() + 4 * static_cast<uint32_t>(slot));
}

// Puts a message into a queue that has room and wakes one waiting receiver.
void place_message(const OSMesgQueue& q, uint32_t message, bool jam) {
    const int32_t capacity = q.capacity();
    const int32_t count = q.valid_count();
    if (jam) {
        const int32_t first = slot_index(int64_t{q.first()} + capacity - 1, capacity);
        q.set_first(first);
        write_slot(q, first, message);
    } else {
        write_slot(q, slot_index(int64_t{q.first()} + count, capacity), message);
    }
    q.set_valid_count(count + 1);
    if (!thread_queue_empty(q.rdram, q.receive_list())) {
        schedule_thread(q.rdram, thread_queue_pop(q.rdram, q.receive_list()));
    }
}

// The poster of a message that stands for a raised line may post the next one.
void taken(const QueuedMessage& m) {
    if (m.waiting != nullptr) m.waiting->store(false, std::memory_order_release);
}

void hold(const QueuedMessage& m) {
    auto& h = host();
    std::lock_guard lock(h.held_mutex);
    if (h.held.size() >= kMaxHeldMessages) {
        taken(m);
        if (!h.overflow_reported.exchange(true)) {
            platform::log::warn(platform::log::Channel::Os,
                                "Host messages are being dropped: {} already wait for full queues", h.held.size());
        }
        return;
    }
    h.held.push_back(m);
    h.held_count.store(h.held.size(), std::memory_order_release);
}

// Places every held message whose queue now has room, keeping the order of the rest. Messages for
// one queue stay in order: once one of them finds the queue full, so do the later ones.
void deliver_held(uint8_t* rdram) {
    auto& h = host();
    if (h.held_count.load(std::memory_order_acquire) == 0 || host_messages_closed()) return;
    std::lock_guard lock(h.held_mutex);
    for (auto it = h.held.begin(); it != h.held.end();) {
        const OSMesgQueue q{rdram, it->queue};
        if (has_room(q)) {
            place_message(q, it->message, it->jam);
            taken(*it);
            it = h.held.erase(it);
        } else {
            ++it;
        }
    }
    h.held_count.store(h.held.size(), std::memory_order_release);
    if (h.held.size() <= kMaxHeldMessages / 2) h.overflow_reported.store(false);
}

void deliver(uint8_t* rdram, const QueuedMessage& m) {
    if (host_messages_closed()) return;  // posted before the quit, taken after it
    const OSMesgQueue q{rdram, m.queue};
    if (has_room(q)) {
        place_message(q, m.message, m.jam);
    } else if (m.retry) {
        hold(m);
        return;
    }
    // A full queue and no retry: the message is dropped.
    taken(m);
}

// Puts the calling thread on a wait list and runs the next ready thread until this one is woken.
void block_on(uint8_t* rdram, uint32_t list) {
    const uint32_t self = get_current_thread();
    if (self == 0) {
        platform::log::error(platform::log::Channel::Os,
                             "A host thread without an emulated thread tried to block on the wait list 0x{:08X}", list);
        QUASAR_QUICK_EXIT(1);
    }
    thread_queue_insert(rdram, list, self);
    run_next_thread_and_wait(rdram);
}

int32_t send_or_jam(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag, bool jam) {
    if (!is_game_thread()) {
        if (!host_messages_closed()) host().queue.enqueue(QueuedMessage{queue, message, jam, false});
        return 0;
    }
    dequeue_external_messages(rdram);
    const OSMesgQueue q{rdram, queue};
    int32_t result = 0;
    while (!has_room(q)) {
        if (flag != kBlock) {
            result = -1;
            break;
        }
        block_on(rdram, q.send_list());
    }
    if (result == 0) place_message(q, message, jam);
    check_preemption(rdram);
    return result;
}

}  // namespace

void create_message_queue(uint8_t* rdram, uint32_t queue, uint32_t messages, int32_t capacity) {
    kiln::write32(rdram, queue + OSMesgQueue::kCapacity, static_cast<uint32_t>(capacity));
    kiln::write32(rdram, queue + OSMesgQueue::kMessages, messages);
    for (uint32_t off = 0; off < OSMesgQueue::kCapacity; off += 4) kiln::write32(rdram, queue + off, 0);
}

int32_t send_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag) {
    return send_or_jam(rdram, queue, message, flag, false);
}

int32_t jam_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag) {
    return send_or_jam(rdram, queue, message, flag, true);
}

int32_t recv_message(uint8_t* rdram, uint32_t queue, uint32_t message_out, int32_t flag) {
    dequeue_external_messages(rdram);
    const OSMesgQueue q{rdram, queue};
    int32_t result = 0;
    while (is_empty(q)) {
        if (flag != kBlock) {
            result = -1;
            break;
        }
        block_on(rdram, q.receive_list());
    }
    if (result == 0) {
        const int32_t first = slot_index(q.first(), q.capacity());
        if (message_out != 0) kiln::write32(rdram, message_out, read_slot(q, first));
        q.set_first(slot_index(int64_t{first} + 1, q.capacity()));
        q.set_valid_count(q.valid_count() - 1);
        if (!thread_queue_empty(rdram, q.send_list())) {
            schedule_thread(rdram, thread_queue_pop(rdram, q.send_list()));
        }
        // The room just made is where a held host message may go.
        deliver_held(rdram);
    }
    check_preemption(rdram);
    return result;
}

void enqueue_external_message(uint32_t queue, uint32_t message, bool jam, EventKind kind) {
    if (host_messages_closed()) return;
    host().queue.enqueue(QueuedMessage{queue, message, jam, event_retry_flag(kind)});
}

bool enqueue_external_message_once(uint32_t queue, uint32_t message, EventKind kind, std::atomic<bool>& waiting) {
    if (host_messages_closed() || waiting.exchange(true, std::memory_order_acq_rel)) return false;
    host().queue.enqueue(QueuedMessage{queue, message, false, event_retry_flag(kind), &waiting});
    return true;
}

void dequeue_external_messages(uint8_t* rdram) {
    deliver_held(rdram);
    QueuedMessage m;
    while (host().queue.try_dequeue(m)) deliver(rdram, m);
}

void wait_for_external_message(uint8_t* rdram) {
    deliver_held(rdram);
    QueuedMessage m;
    host().queue.wait_dequeue(m);
    deliver(rdram, m);
}

void wait_for_external_message_timed(uint8_t* rdram, uint32_t milliseconds) {
    deliver_held(rdram);
    QueuedMessage m;
    if (host().queue.wait_dequeue_timed(m, static_cast<int64_t>(milliseconds) * 1000)) deliver(rdram, m);
}

void set_event_retry_flags(bool timer, bool sp, bool si, bool ai, bool vi, bool pi, bool dp) {
    const uint32_t mask = uint32_t{timer} | uint32_t{sp} << 1 | uint32_t{si} << 2 | uint32_t{ai} << 3 |
                          uint32_t{vi} << 4 | uint32_t{pi} << 5 | uint32_t{dp} << 6;
    host().retry_mask.store(mask, std::memory_order_release);
}

bool event_retry_flag(EventKind kind) {
    return (host().retry_mask.load(std::memory_order_acquire) >> static_cast<uint32_t>(kind)) & 1u;
}

}  // namespace quasar
