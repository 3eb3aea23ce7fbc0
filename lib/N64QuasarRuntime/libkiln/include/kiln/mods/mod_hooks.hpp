// Hook slots: the points of hooked functions where mods' hooks run, and the exports through which a
// return hook reads the hooked function's result.
//
// The mod loader fills the slot table on the thread that loads mods, before any game thread runs;
// afterwards the table only is read, so it takes no lock. run_hook may run on any emulated game
// thread: each thread keeps its own stack of saved register contexts, so hooks on different threads
// never see each other's registers. A slot number the table does not have is a broken invariant of the
// loaded code: the program reports it and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kiln/register_context.hpp"

namespace kiln::mods {

class ModContext;

// One hook or event listener: the mod that owns it (its index in the mod context, the key for ordering)
// and the host function to call.
struct ModCallback {
    uint64_t mod_index = 0;
    TranslatedFunction* callable = nullptr;
};

struct HookSlot {
    std::vector<ModCallback> callbacks;
    bool is_return = false;  // the slot serves return hooks
};

// ---- Loader side (the mod-loading thread) -------------------------------------------------
// New slots are empty entry slots; surplus slots are destroyed.
void resize_hook_slots(size_t count);
void set_hook_slot_return(size_t slot, bool is_return);
void add_hook_callback(size_t slot, size_t mod_index, TranslatedFunction* callable);
// Orders each slot's callbacks by the load order of their mods: earliest first at entry, latest
// first at return, so the first-loaded mod's hooks wrap the later ones'. Hooks of one mod on one slot
// keep no defined order among themselves.
void sort_hook_callbacks(ModContext& context);
void clear_hook_slots();
size_t hook_slot_count();
const HookSlot& hook_slot(size_t slot);
// Registers the eleven kilnhook_get_return_* getters as base exports. Called once at start-up.
void register_hook_exports();

// ---- Run-time side ------------------------------------------------------------------------
// Runs the slot's callbacks in order, each on the registers `ctx` holds now; after each one `ctx` is
// restored whole, so only memory changes of a hook persist. Ends the program for a slot past the table.
void run_hook(uint8_t* rdram, RegisterContext* ctx, uint64_t slot);

// The getters: each writes the saved result of the innermost hook running on the calling thread into
// the caller's context (v0, the v0/v1 pair, or f0); outside any hook the result is 0.
void kilnhook_get_return_s32(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_u32(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_ptr(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_s16(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_u16(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_s8(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_u8(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_s64(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_u64(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_float(uint8_t* rdram, RegisterContext* ctx);
void kilnhook_get_return_double(uint8_t* rdram, RegisterContext* ctx);

}  // namespace kiln::mods
