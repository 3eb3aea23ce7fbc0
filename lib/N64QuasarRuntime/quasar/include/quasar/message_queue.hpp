// N64 OS message queues and the messages that host threads post to them.
//
// The game keeps its queues (OSMesgQueue) and their message arrays in RDRAM; only the game thread that
// runs touches them. Every other host thread (event threads, timers, the host) posts a QueuedMessage
// to the one host-message queue, and game threads deliver those messages into their target queues
// whenever they enter a queue operation, or in the idle loop when nothing else is ready. Once
// kiln::exit_flag is set, host messages are neither taken nor delivered: the game's threads, which
// outlive the runtime's shutdown, are no longer woken by anything from outside.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kiln/rdram.hpp"

// A view of one OSMesgQueue record in RDRAM (24 bytes in the console's layout).
struct OSMesgQueue {
    static constexpr uint32_t kReceiveWaiters = 0x00;  // list head: threads waiting for a message
    static constexpr uint32_t kSendWaiters = 0x04;     // list head: threads waiting for room
    static constexpr uint32_t kValidCount = 0x08;      // s32: messages held
    static constexpr uint32_t kFirst = 0x0C;           // s32: slot of the oldest message
    static constexpr uint32_t kCapacity = 0x10;        // s32: slots of the message array
    static constexpr uint32_t kMessages = 0x14;        // u32: N64 address of the array of u32 messages
    static constexpr uint32_t kSize = 0x18;

    uint8_t* rdram;
    uint32_t address;

    // The list handles of the two wait lists.
    uint32_t receive_list() const { return address + kReceiveWaiters; }
    uint32_t send_list() const { return address + kSendWaiters; }

    int32_t valid_count() const { return kiln::reads32(rdram, address + kValidCount); }
    int32_t first() const { return kiln::reads32(rdram, address + kFirst); }
    int32_t capacity() const { return kiln::reads32(rdram, address + kCapacity); }
    uint32_t messages() const { return kiln::read32(rdram, address + kMessages); }
    void set_valid_count(int32_t v) const { kiln::write32(rdram, address + kValidCount, static_cast<uint32_t>(v)); }
    void set_first(int32_t v) const { kiln::write32(rdram, address + kFirst, static_cast<uint32_t>(v)); }
};

namespace quasar {

// Kinds of host events; each has its own retry flag.
enum class EventKind : uint32_t { timer = 0, sp = 1, si = 2, ai = 3, vi = 4, pi = 5, dp = 6 };

// One message posted by a host thread for delivery on a game thread.
struct QueuedMessage {
    uint32_t queue;  // N64 address of the target OSMesgQueue
    uint32_t message;
    bool jam;    // put in front of the queue
    bool retry;  // hold it while the queue is full instead of dropping it
    // Set by enqueue_external_message_once; cleared once a game thread has placed or dropped the message.
    std::atomic<bool>* waiting = nullptr;
};

// Messages that found their queue full and wait for room. At most this many are held at once: past
// it a message with the retry flag is dropped like one without, and a warning on the developer log
// says so (once, until the held messages have fallen to half the bound).
constexpr size_t kMaxHeldMessages = 256;

// Flag value of the queue operations that blocks; any other value does not.
constexpr int32_t kBlock = 1;

// ---- Queue operations (game threads) ------------------------------------------------------------
// Writes capacity and array and clears both wait lists, the valid count and the first index.
void create_message_queue(uint8_t* rdram, uint32_t queue, uint32_t messages, int32_t capacity);
// 0 when the message was queued, -1 when the queue was full and the flag does not block. Called from
// a host thread that is not a game thread, it posts the message (jam as given, no retry) and returns 0.
int32_t send_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag);
// As send_message, but the message goes in front and is the next one received.
int32_t jam_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag);
// 0 when a message was taken (stored at message_out unless it is 0), -1 when the queue was empty and
// the flag does not block.
int32_t recv_message(uint8_t* rdram, uint32_t queue, uint32_t message_out, int32_t flag);

// ---- Host messages ----------------------------------------------------------------------------------
// Posts a message from any host thread; its retry flag is the one of the event kind.
void enqueue_external_message(uint32_t queue, uint32_t message, bool jam, EventKind kind);
// Posts a message that stands for a raised line rather than for one event, as the console's interrupts
// do: while the last message posted with this `waiting` flag has not yet been placed in its queue (or
// dropped there) by a game thread, nothing more is posted and the call returns false. The flag must
// outlive the messages posted with it.
bool enqueue_external_message_once(uint32_t queue, uint32_t message, EventKind kind, std::atomic<bool>& waiting);
// Delivers every pending host message, and held messages whose queue has room (game threads only).
void dequeue_external_messages(uint8_t* rdram);
// Blocks until a host message is pending, then delivers it. Held messages whose queue has room are
// delivered first; held messages whose queue is still full do not wake the caller.
void wait_for_external_message(uint8_t* rdram);
// As wait_for_external_message, but gives up after that many milliseconds.
void wait_for_external_message_timed(uint8_t* rdram, uint32_t milliseconds);
// Sets the retry flag of each event kind; called once at start, before any event thread runs.
void set_event_retry_flags(bool timer, bool sp, bool si, bool ai, bool vi, bool pi, bool dp);
// The retry flag of one kind.
bool event_retry_flag(EventKind kind);

}  // namespace quasar
