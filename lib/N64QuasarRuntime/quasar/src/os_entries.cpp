/*
 * Adapts the game's register and stack calls to the runtime's typed functions for threads, message
 * queues, timers and time. Each entry decodes arguments 0 to 3 from registers and later ones from
 * stack words, calls one quasar function, and puts a result, if there is one, back in the return
 * registers. Nothing is kept here between calls.
 */
#include "quasar/os_entries.hpp"

#include "kiln/arguments.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"
#include "register_pairs.hpp"

using kiln::arg_s32;
using kiln::arg_u32;
using kiln::stack_arg_u32;
using quasar::pair_u64;

namespace {

// Send, jam and receive all take (queue, message or the address to store it at, flag) and return 0
// or -1.
using QueueOperation = int32_t (*)(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flag);

void queue_entry(uint8_t* rdram, RegisterContext* ctx, QueueOperation operation) {
    // The result is sign-extended, so a failing -1 fills all 64 bits of r2.
    kiln::ret_s32(ctx, operation(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2)));
}

}  // namespace

void osCreateThread_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t thread = arg_u32(ctx, 0);
    const int32_t id = arg_s32(ctx, 1);
    const uint32_t entry = arg_u32(ctx, 2);
    const uint32_t arg = arg_u32(ctx, 3);
    // Only four arguments fit in registers; the fifth and sixth lie at sp + 0x10 and sp + 0x14.
    const uint32_t stack = stack_arg_u32(rdram, ctx, 4);
    const auto priority = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 5));
    quasar::create_thread(rdram, thread, id, entry, arg, stack, priority);
}

void osStartThread_kiln(uint8_t* rdram, RegisterContext* ctx) { quasar::start_thread(rdram, arg_u32(ctx, 0)); }

// Does not return when a running emulated thread passes 0 or itself: destroy_thread throws, and
// the exception unwinds through the translated caller.
void osDestroyThread_kiln(uint8_t* rdram, RegisterContext* ctx) { quasar::destroy_thread(rdram, arg_u32(ctx, 0)); }

void osSetThreadPri_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t thread = arg_u32(ctx, 0);
    const int32_t priority = arg_s32(ctx, 1);
    quasar::set_thread_priority(rdram, thread, priority);
}

void osGetThreadPri_kiln(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_s32(ctx, quasar::get_thread_priority(rdram, arg_u32(ctx, 0)));
}

void osCreateMesgQueue_kiln(uint8_t* rdram, RegisterContext* ctx) {
    quasar::create_message_queue(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_s32(ctx, 2));
}

void osSendMesg_kiln(uint8_t* rdram, RegisterContext* ctx) { queue_entry(rdram, ctx, quasar::send_message); }

void jam_mesg_kiln(uint8_t* rdram, RegisterContext* ctx) { queue_entry(rdram, ctx, quasar::jam_message); }

void osRecvMesg_kiln(uint8_t* rdram, RegisterContext* ctx) { queue_entry(rdram, ctx, quasar::recv_message); }

void osSetTimer_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t timer = arg_u32(ctx, 0);
    const uint64_t countdown = quasar::arg_a2_a3(ctx);
    // High word first: stack words 3 and 4 make 0x0000000300000004.
    const uint64_t interval = pair_u64(stack_arg_u32(rdram, ctx, 4), stack_arg_u32(rdram, ctx, 5));
    const uint32_t queue = stack_arg_u32(rdram, ctx, 6);
    const uint32_t message = stack_arg_u32(rdram, ctx, 7);
    kiln::ret_s32(ctx, quasar::set_timer(rdram, timer, countdown, interval, queue, message));
}

void osGetTime_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { kiln::ret_u64(ctx, quasar::get_time()); }

// Assigned directly, so the count is zero-extended, unlike results that go through ret_s32.
void osGetCount_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { ctx->r2 = quasar::get_count(); }

void set_time_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { quasar::set_time(quasar::arg_a0_a1(ctx)); }
