/*
 * Keeps one table, indexed by event, of the mod functions to call when an event is triggered. The
 * table is sized first, then filled, then sorted by the mods' load order, and a trigger walks the
 * listeners as they stand. It is file-wide state that lasts until it is cleared.
 */
#include "kiln/mods/mod_events.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kiln/mods/mod_context.hpp"
#include "quasar/services.hpp"

namespace kiln::mods {
namespace {

std::vector<std::vector<ModCallback>> events;

}  // namespace

void resize_events(size_t count) { events.resize(count); }

void add_event_callback(size_t event, size_t mod_index, TranslatedFunction* callable) {
    // at() throws std::out_of_range for an event the table was not sized for.
    events.at(event).push_back({mod_index, callable});
}

void sort_event_callbacks(ModContext& context) {
    for (std::vector<ModCallback>& listeners : events) {
        std::sort(listeners.begin(), listeners.end(), [&](const ModCallback& a, const ModCallback& b) {
            return context.get_load_order(a.mod_index) < context.get_load_order(b.mod_index);
        });
    }
}

void clear_events() { events.clear(); }

size_t event_count() { return events.size(); }

const std::vector<ModCallback>& event_callbacks(size_t event) { return events.at(event); }

void kiln_trigger_event(uint8_t* rdram, RegisterContext* ctx, uint32_t event) {
    if (event >= events.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event, events.size());
        std::fflush(stdout);
        quasar::report_error("Encountered an error with loaded mods: event index out of bounds");
        quasar::quick_exit("mod_events", 30, "kiln_trigger_event", 1);
    }
    // Restored after each listener, so neither the next one nor the raiser sees its register
    // changes.
    RegisterContext raiser;
    std::memcpy(&raiser, ctx, sizeof(RegisterContext));
    for (const ModCallback& listener : events[event]) {
        listener.callable(rdram, ctx);
        std::memcpy(ctx, &raiser, sizeof(RegisterContext));
    }
}

}  // namespace kiln::mods
