#include "synth/os_routines.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "quasar/os_replacements.hpp"
#include "quasar/threads.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace g = os_globals;

[[gnu::noinline, gnu::noipa]] void lib_os_exception_entry(uint8_t* rdram, RegisterContext* ctx) {
    ctx->r26 = kiln::sext32(kLibOsExceptionHandler);
    call_at(rdram, ctx, kLibOsExceptionHandler);
}

[[gnu::noinline, gnu::noipa]] void lib_os_exception_handler(uint8_t*, RegisterContext*) {}

[[gnu::noinline, gnu::noipa]] void lib_os_thread_exit(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibOsDestroyThread, {0});
}

[[gnu::noinline, gnu::noipa]] void lib_os_destroy_thread(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t given = kiln::arg_u32(ctx, 0);
    call_at(rdram, ctx, kInterruptsDisable);
    const uint32_t saved = static_cast<uint32_t>(ctx->r2);

    const uint32_t running = kiln::read32(rdram, g::kRunningThread);
    const uint32_t thread = given != 0 ? given : running;
    if (given != 0 && kiln::read16(rdram, given + os_thread::kState) != os_thread::kStateStopped) {
        kiln::call(rdram, ctx, hook_thread_queue_remove, {kiln::read32(rdram, given + os_thread::kQueue), given});
    }
    // With no thread at all (no running one and none given) the library would read through address 0;
    // there is nothing to unlink.
    if (thread != 0) {
        const uint32_t next = kiln::read32(rdram, thread + os_thread::kActiveNext);
        uint32_t pred = kiln::read32(rdram, g::kActiveThreads);
        if (pred == thread) {
            kiln::write32(rdram, g::kActiveThreads, next);
        } else {
            // An empty live list has no predecessor to read.
            while (pred != 0) {
                const uint32_t succ = kiln::read32(rdram, pred + os_thread::kActiveNext);
                if (succ == thread) {
                    kiln::write32(rdram, pred + os_thread::kActiveNext, next);
                    break;
                }
                pred = succ;
            }
        }
        if (thread == running) kiln::call(rdram, ctx, hook_yield_thread);
    }

    call_at(rdram, ctx, kInterruptsRestore, {saved});
}

[[gnu::noinline, gnu::noipa]] void lib_os_get_status(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = cop0_status_read(ctx);
}

// The drive's buffer-manager handshake and the PI acknowledgement are register traffic with no hardware
// behind it here; what the game can observe is the posted event and the mask.
[[gnu::noinline, gnu::noipa]] void lib_os_disk_interrupt(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibOsPostPiEvent);
    kiln::write32(rdram, g::kInterruptMask, kiln::read32(rdram, g::kInterruptMask) | g::kDiskInterruptMaskBits);
}

[[gnu::noinline, gnu::noipa]] void lib_os_post_pi_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = kiln::read32(rdram, g::kPiEvent);
    if (queue == 0) return;
    const int32_t valid = kiln::reads32(rdram, queue + os_queue::kValid);
    const int32_t capacity = kiln::reads32(rdram, queue + os_queue::kCapacity);
    // A queue without capacity counts as full: the library's index would divide by zero.
    if (capacity <= 0 || valid >= capacity) return;
    const uint32_t sum = kiln::read32(rdram, queue + os_queue::kFirst) + static_cast<uint32_t>(valid);
    const int32_t index = static_cast<int32_t>(sum) % capacity;
    const uint32_t slot = kiln::read32(rdram, queue + os_queue::kMessages) + 4u * static_cast<uint32_t>(index);
    kiln::write32(rdram, slot, kiln::read32(rdram, g::kPiEvent + 4));
    kiln::write32(rdram, queue + os_queue::kValid, static_cast<uint32_t>(valid + 1));
    if (kiln::read32(rdram, queue + os_queue::kReceivers) != 0) {
        const uint32_t thread = kiln::call_u32(rdram, ctx, hook_thread_queue_pop, {queue + os_queue::kReceivers});
        // The library's run queue is a list the emulated OS never runs from: the woken receiver is made
        // ready in the emulation's own, as its message send does, and runs at once when it outranks the
        // caller, as it would once the console's interrupt returned.
        if (thread != 0) {
            quasar::schedule_thread(rdram, thread);
            quasar::check_preemption(rdram);
        }
    }
}

}  // namespace game
