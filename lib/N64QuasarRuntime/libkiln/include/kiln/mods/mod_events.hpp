// Mod events: numbered points that one party raises and any number of mods listen to. The host's own
// events come first in the one global index space, then each loaded mod's events in a block from its
// base event index.
//
// The mod loader fills the table on the thread that loads mods, before any game thread runs; afterwards
// it only is read, so it takes no lock. An event index the table does not have is a broken invariant of
// the loaded code: the program reports it and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kiln/mods/mod_hooks.hpp"
#include "kiln/register_context.hpp"

namespace kiln::mods {

class ModContext;

// ---- Loader side (the mod-loading thread) -------------------------------------------------
// New events have no listeners; surplus events are destroyed.
void resize_events(size_t count);
void add_event_callback(size_t event, size_t mod_index, TranslatedFunction* callable);
// Orders each event's listeners by the load order of their mods, earliest first; listeners of one mod
// on one event keep no defined order among themselves.
void sort_event_callbacks(ModContext& context);
void clear_events();
size_t event_count();
const std::vector<ModCallback>& event_callbacks(size_t event);

// ---- Run-time side ------------------------------------------------------------------------
// Runs every listener of the global event index in order, each on the raiser's registers, which are
// restored after each; only memory changes persist. Ends the program for an index past the table.
void kiln_trigger_event(uint8_t* rdram, RegisterContext* ctx, uint32_t event);

}  // namespace kiln::mods
