/*
 * Runs mod callbacks attached to numbered hook slots and gives them access to the hooked
 * function's return registers. Slots are sized first, then marked as entry or return and filled
 * with callbacks, and then sorted by load order. run_hook saves the registers on its stack and
 * publishes them through a thread-local pointer, which the kilnhook_get_return functions read
 * while a callback runs.
 */
#include "kiln/mods/mod_hooks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "quasar/services.hpp"

namespace kiln::mods {
namespace {

// Indexed by slot number. run_hook holds a reference into this vector while callbacks run, so it
// must not be resized or cleared during a hook.
std::vector<HookSlot> hook_slots;

// A register context copied as 34 16-byte moves: for this size a block move (what the compiler makes
// of one memcpy) starts slowly, and every hooked call pays for three copies.
[[gnu::always_inline]] inline void copy_context(RegisterContext* to, const RegisterContext* from) {
    // The loop steps by 16 bytes, so a size that is not a multiple of 16 would make its last move
    // run past the end of the context.
    static_assert(sizeof(RegisterContext) % 16 == 0);
    auto* out = reinterpret_cast<unsigned char*>(to);
    const auto* in = reinterpret_cast<const unsigned char*>(from);
#pragma GCC unroll 34
    for (size_t i = 0; i < sizeof(RegisterContext); i += 16) {
        unsigned char chunk[16];
        std::memcpy(chunk, in + i, 16);
        std::memcpy(out + i, chunk, 16);
    }
}

// The registers saved by the innermost hook running on this thread, kept on that run_hook's own stack
// frame; null outside any hook, where the getters read a zero context.
thread_local const RegisterContext* tl_saved_context = nullptr;

// Built once, on first use. It lets a getter called outside a hook return 0 instead of following a
// null pointer.
const RegisterContext& zero_context() {
    static const RegisterContext zero = [] {
        RegisterContext context;
        std::memset(&context, 0, sizeof(context));
        return context;
    }();
    return zero;
}

const RegisterContext& saved_context() {
    const RegisterContext* saved = tl_saved_context;
    return saved != nullptr ? *saved : zero_context();
}

// Puts the outer hook's saved registers back however the inner run ends (an emulated thread may be
// ended below a hook by an exception).
class SavedContextScope {
public:
    // Scopes nest like the hooks: when a callback triggers another hook, the getters read the
    // inner registers until that run ends, then the outer ones again.
    explicit SavedContextScope(const RegisterContext* saved) : outer_(tl_saved_context) { tl_saved_context = saved; }
    ~SavedContextScope() { tl_saved_context = outer_; }
    SavedContextScope(const SavedContextScope&) = delete;
    SavedContextScope& operator=(const SavedContextScope&) = delete;

private:
    const RegisterContext* outer_;
};

// Keeps the low word and copies its bit 31 upward: 0x80000000 becomes 0xFFFFFFFF80000000.
int64_t sign_extend32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

// Growing keeps the callbacks already in existing slots; shrinking drops those past the new count.
void resize_hook_slots(size_t count) { hook_slots.resize(count); }

// Must be set before sort_hook_callbacks, which takes the direction from this flag. A slot out of
// range throws.
void set_hook_slot_return(size_t slot, bool is_return) { hook_slots.at(slot).is_return = is_return; }

void add_hook_callback(size_t slot, size_t mod_index, TranslatedFunction* callable) {
    hook_slots.at(slot).callbacks.push_back({mod_index, callable});
}

// Return slots run in reverse, so mods nest around the function: positions 0, 1, 2 run in that
// order at entry and as 2, 1, 0 at return. Callbacks added later stay at the end until the next
// sort.
void sort_hook_callbacks(ModContext& context) {
    for (HookSlot& slot : hook_slots) {
        const bool descending = slot.is_return;
        std::sort(slot.callbacks.begin(), slot.callbacks.end(), [&](const ModCallback& a, const ModCallback& b) {
            const size_t order_a = context.get_load_order(a.mod_index);
            const size_t order_b = context.get_load_order(b.mod_index);
            return descending ? order_a > order_b : order_a < order_b;
        });
    }
}

void clear_hook_slots() { hook_slots.clear(); }

size_t hook_slot_count() { return hook_slots.size(); }

const HookSlot& hook_slot(size_t slot) { return hook_slots.at(slot); }

void run_hook(uint8_t* rdram, RegisterContext* ctx, uint64_t slot) {
    // The index below is unchecked, so this branch must end the process rather than fall through.
    if (slot >= hook_slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<size_t>(slot), hook_slots.size());
        std::fflush(stdout);
        quasar::report_error("Encountered an error with loaded mods: hook slot out of bounds");
        quasar::quick_exit("mod_hooks", 34, "run_hook", 1);
    }
    const std::vector<ModCallback>& callbacks = hook_slots[slot].callbacks;
    // An empty slot costs no register copy and leaves the saved context as it was.
    if (callbacks.empty()) return;
    RegisterContext saved;
    copy_context(&saved, ctx);
    const SavedContextScope scope(&saved);
    for (const ModCallback& callback : callbacks) {
        callback.callable(rdram, ctx);
        // Restored after every callback, the last included, so each one starts from the same
        // registers and the hooked code sees no register changes. This also undoes the r2 a getter
        // wrote; what a callback stores in rdram remains.
        copy_context(ctx, &saved);
    }
}

// Unsigned values and pointers are sign-extended as well, because MIPS keeps 32-bit values that
// way in 64-bit registers.
void kilnhook_get_return_s32(uint8_t*, RegisterContext* ctx) { ctx->r2 = sign_extend32(saved_context().r2); }
void kilnhook_get_return_u32(uint8_t*, RegisterContext* ctx) { ctx->r2 = sign_extend32(saved_context().r2); }
void kilnhook_get_return_ptr(uint8_t*, RegisterContext* ctx) { ctx->r2 = sign_extend32(saved_context().r2); }
void kilnhook_get_return_s16(uint8_t*, RegisterContext* ctx) {
    // Only the low 16 bits count: 0x18000 gives 0xFFFFFFFFFFFF8000 here, and 0x8000 from the
    // unsigned getter.
    ctx->r2 = static_cast<int64_t>(static_cast<int16_t>(saved_context().r2));
}
void kilnhook_get_return_u16(uint8_t*, RegisterContext* ctx) { ctx->r2 = static_cast<uint16_t>(saved_context().r2); }
void kilnhook_get_return_s8(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<int64_t>(static_cast<int8_t>(saved_context().r2));
}
void kilnhook_get_return_u8(uint8_t*, RegisterContext* ctx) { ctx->r2 = static_cast<uint8_t>(saved_context().r2); }
// A 64-bit result spans two registers, r2 and r3, each holding a sign-extended 32-bit half.
void kilnhook_get_return_s64(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = sign_extend32(saved_context().r2);
    ctx->r3 = sign_extend32(saved_context().r3);
}
void kilnhook_get_return_u64(uint8_t* rdram, RegisterContext* ctx) { kilnhook_get_return_s64(rdram, ctx); }
// Writes just the low word of f0, whereas the double getter replaces all 64 bits.
void kilnhook_get_return_float(uint8_t*, RegisterContext* ctx) { ctx->f0.u32l = saved_context().f0.u32l; }
void kilnhook_get_return_double(uint8_t*, RegisterContext* ctx) { ctx->f0.u64 = saved_context().f0.u64; }

void register_hook_exports() {
    register_base_export("kilnhook_get_return_s32", kilnhook_get_return_s32);
    register_base_export("kilnhook_get_return_u32", kilnhook_get_return_u32);
    register_base_export("kilnhook_get_return_ptr", kilnhook_get_return_ptr);
    register_base_export("kilnhook_get_return_s16", kilnhook_get_return_s16);
    register_base_export("kilnhook_get_return_u16", kilnhook_get_return_u16);
    register_base_export("kilnhook_get_return_s8", kilnhook_get_return_s8);
    register_base_export("kilnhook_get_return_u8", kilnhook_get_return_u8);
    register_base_export("kilnhook_get_return_s64", kilnhook_get_return_s64);
    register_base_export("kilnhook_get_return_u64", kilnhook_get_return_u64);
    register_base_export("kilnhook_get_return_float", kilnhook_get_return_float);
    register_base_export("kilnhook_get_return_double", kilnhook_get_return_double);
}

}  // namespace kiln::mods
