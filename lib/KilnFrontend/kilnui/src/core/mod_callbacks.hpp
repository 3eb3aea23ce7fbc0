// Carries UI events from elements to mods' functions: dispatching an element's event queues one entry per
// UI callback registered on it; once per game frame the game thread writes each event as a 16-byte record
// on the emulated stack and calls the mod function with the element's id, the record and the user data,
// with the callback's UI context open.
//
// Callers: Element::dispatch_event (any thread that dispatches), the game's buffer-swap step
// (run_ui_callbacks on the game thread). The queue is lock-free, multi-producer, one consumer.
// Failures: an entry that cannot be queued (no memory) is dropped; a callback whose context is gone or
// whose address has no function ends the program through the context error or the function lookup.
#pragma once

#include <cstdint>

#include <kiln/register_context.hpp>

#include "core/element.hpp"

namespace kilnui {

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback);
// Writes the record (type, then the payload words); false for the types mods do not receive (Text,
// Navigate, MouseButton), whose record then holds only the type and zeroed payload words.
bool write_event_record(const Event& event, uint8_t* rdram, uint32_t address);
// Has the shape of a translated function: runs every queued callback with the record at the stack pointer.
void run_ui_callbacks(uint8_t* rdram, RegisterContext* ctx);

}  // namespace kilnui
