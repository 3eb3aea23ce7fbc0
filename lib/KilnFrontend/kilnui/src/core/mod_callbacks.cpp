/*
 * Moves UI events from the dispatching thread to mod functions through one process-wide queue.
 * Entries are stored by queue_ui_callback, and run_ui_callbacks later empties the queue, turning
 * each entry into a record in emulated memory and a call with three register arguments.
 */
#include "core/mod_callbacks.hpp"

#include <bit>

#include <concurrentqueue/concurrentqueue.h>
#include <kiln/rdram.hpp>
#include <kiln/recomp.hpp>

#include "core/ui_context.hpp"

namespace kilnui {
namespace {

// Holds its own Event and UICallback, because the entry is used after the dispatch that queued it
// has returned.
struct QueuedCallback {
    ResourceId element;
    Event event;
    UICallback callback;
};

// Built on first use. 1024 is the initial capacity and not a limit, since enqueue allocates more
// blocks when needed.
moodycamel::ConcurrentQueue<QueuedCallback>& callback_queue() {
    static moodycamel::ConcurrentQueue<QueuedCallback> queue(1024);
    return queue;
}

}  // namespace

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    callback_queue().enqueue(QueuedCallback{element, event, callback});
}

// Writes the first three words for every type, even when it returns false. The fourth word is
// written for Drag alone; for other types it keeps whatever the memory held.
bool write_event_record(const Event& event, uint8_t* rdram, uint32_t address) {
    kiln::write32(rdram, address, static_cast<uint32_t>(event.type));
    kiln::write32(rdram, address + 4, 0);
    kiln::write32(rdram, address + 8, 0);
    switch (event.type) {
        case EventType::Click: {
            const auto& click = std::get<EventClick>(event.variant);
            kiln::writef32(rdram, address + 4, click.x);
            kiln::writef32(rdram, address + 8, click.y);
            return true;
        }
        case EventType::Focus:
            kiln::write32(rdram, address + 4, std::get<EventFocus>(event.variant).active ? 1 : 0);
            return true;
        case EventType::Hover:
            kiln::write32(rdram, address + 4, std::get<EventHover>(event.variant).active ? 1 : 0);
            return true;
        case EventType::Enable:
            kiln::write32(rdram, address + 4, std::get<EventEnable>(event.variant).active ? 1 : 0);
            return true;
        case EventType::Drag: {
            const auto& drag = std::get<EventDrag>(event.variant);
            kiln::writef32(rdram, address + 4, drag.x);
            kiln::writef32(rdram, address + 8, drag.y);
            kiln::write32(rdram, address + 12, static_cast<uint32_t>(drag.phase));
            return true;
        }
        case EventType::Update:
            return true;
        case EventType::MenuAction:
            kiln::write32(rdram, address + 4, static_cast<uint32_t>(std::get<EventMenuAction>(event.variant).action));
            return true;
        default:
            return false;
    }
}

void run_ui_callbacks(uint8_t* rdram, RegisterContext* ctx) {
    // The record sits in the 16 bytes the caller left free at its stack pointer; lowering the pointer
    // keeps the mod function's own frame off them.
    const auto record = static_cast<uint32_t>(ctx->r29);
    // Under the MIPS o32 convention a callee may spill r4 to r7 into the 16 bytes at its incoming
    // stack pointer; these now lie directly below the record.
    ctx->r29 -= 16;
    QueuedCallback entry;
    // Runs until the queue is empty, so an event that a mod function queues is handled in the same
    // pass. All entries reuse the one record address.
    while (callback_queue().try_dequeue(entry)) {
        if (!write_event_record(entry.event, rdram, record)) continue;
        ContextId context{entry.callback.context};
        context.open();
        // Arguments are sign-extended from 32 bits, as a MIPS register holds them: 0x80400100
        // becomes 0xFFFFFFFF80400100.
        ctx->r4 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(entry.element.value)));
        ctx->r5 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(record)));
        ctx->r6 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(entry.callback.user_data)));
        get_function(static_cast<int32_t>(entry.callback.callback_address))(rdram, ctx);
        context.close();
    }
    // Adds the 16 back instead of restoring a saved value, so each mod function must leave r29 as
    // it found it.
    ctx->r29 += 16;
}

}  // namespace kilnui
