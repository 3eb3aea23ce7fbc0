/*
 * Guest-callable bodies that work directly on emulated memory: arguments come from the register
 * context, and the queue, clock and address routines are reached by guest address. The lock is a
 * token passed through a queue, so acquire and release must pair up. The manager loop alone
 * updates the retrace countdown, retrace count and running time kept at fixed addresses, and takes
 * its settings from whichever context record is current.
 */
#include "scheduler/library_vi_lock.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/memory.hpp"

namespace game {

namespace {

// Pointer fields of an OSTask converted by the library: microcode, its data, DRAM stack, output
// buffer and its size pointer, data, yield data. The boot microcode (0x08) stays as it is.
constexpr uint32_t kPointerFields[] = {0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x38};
constexpr uint16_t kMsgRetrace = 13;
constexpr uint16_t kMsgCounter = 14;

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_access_acquire(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    if (kiln::read32(rdram, kAccessLockEnabled) == 0) hook_create_scheduler_queue(rdram, ctx);
    // The token's value is unused, so it lands in a scratch word of the frame. Flag 1 blocks the
    // caller until a token is in the queue.
    call_at(rdram, ctx, kOsRecvMesg, {kAccessLockQueue, frame.base() + 0x1C, 1});
}

[[gnu::noinline, gnu::noipa]] void lib_access_release(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kAccessLockQueue, 0, 0});
}

// The task is copied first and converted in the copy, so the caller's task keeps its virtual
// addresses. The copy has one fixed address, so the next call overwrites the previous result.
[[gnu::noinline, gnu::noipa]] void lib_task_to_physical(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = kiln::arg_u32(ctx, 0);
    call_at(rdram, ctx, kLibBlockCopy, {task, kTaskCopy, 64});
    for (uint32_t field : kPointerFields) {
        const uint32_t value = kiln::read32(rdram, kTaskCopy + field);
        if (value != 0) kiln::write32(rdram, kTaskCopy + field, call_at_u32(rdram, ctx, kOsVirtualToPhysical, {value}));
    }
    kiln::ret_u32(ctx, kTaskCopy);
}

[[gnu::noinline, gnu::noipa]] void lib_vi_manager_thread(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t manager = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t received = frame.base() + 0x24;
    const auto retrace_count = [&] { return kiln::read16(rdram, kiln::read32(rdram, kViCurrentContext) + 0x02); };
    const uint16_t first = retrace_count();
    // A count of 0 starts as 1, because decrementing 0 would wrap to 65535 and delay the first
    // event by 65536 retraces.
    kiln::write16(rdram, kViRetraceCountdown, first == 0 ? 1 : first);
    for (;;) {
        call_at(rdram, ctx, kOsRecvMesg, {kiln::read32(rdram, manager + 0x0C), received, 1});
        const uint16_t type = kiln::read16(rdram, kiln::read32(rdram, received));
        if (type == kMsgCounter) {
            hook_nop(rdram, ctx);
        } else if (type == kMsgRetrace) {
            hook_nop(rdram, ctx);
            const uint16_t countdown = kiln::read16(rdram, kViRetraceCountdown);
            kiln::write16(rdram, kViRetraceCountdown, static_cast<uint16_t>(countdown - 1));
            // The test uses the value before the decrement: with a count of 2, the first retrace
            // leaves 1 and the second sends the event and reloads.
            if (countdown == 1) {
                const uint32_t context = kiln::read32(rdram, kViCurrentContext);
                const uint32_t queue = kiln::read32(rdram, context + 0x10);
                if (queue != 0) call_at(rdram, ctx, kOsSendMesg, {queue, kiln::read32(rdram, context + 0x14), 0});
                kiln::write16(rdram, kViRetraceCountdown, kiln::read16(rdram, context + 0x02));
            }
            kiln::write32(rdram, kViRetraceCount, kiln::read32(rdram, kViRetraceCount) + 1);
            const uint32_t count = call_at_u32(rdram, ctx, kOsGetCount);
            // Unsigned subtraction stays right across one wrap of the 32-bit counter: 0x100 -
            // 0xFFFFFF00 gives 0x200.
            const uint32_t elapsed = count - kiln::read32(rdram, kViPreviousCount);
            kiln::write64(rdram, kViRunningTime, kiln::read64(rdram, kViRunningTime) + elapsed);
            kiln::write32(rdram, kViPreviousCount, count);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void lib_vi_current_context(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, kViCurrentContext));
}

}  // namespace game
