#include "quasar/os_entries.hpp"

#include "kiln/gamecode.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"
#include "quasar/timers.hpp"

using kiln::arg_s32;
using kiln::arg_u32;
using kiln::stack_arg_u32;

namespace {

// A 64-bit argument in a register pair or two stack words, high word first.
uint64_t pair_u64(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

void osCreateThread_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t thread = arg_u32(ctx, 0);
    const int32_t id = arg_s32(ctx, 1);
    const uint32_t entry = arg_u32(ctx, 2);
    const uint32_t arg = arg_u32(ctx, 3);
    const uint32_t stack = stack_arg_u32(rdram, ctx, 4);
    const auto priority = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 5));
    quasar::create_thread(rdram, thread, id, entry, arg, stack, priority);
}

void osStartThread_kiln(uint8_t* rdram, RegisterContext* ctx) { quasar::start_thread(rdram, arg_u32(ctx, 0)); }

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

void osSendMesg_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = arg_u32(ctx, 0);
    const uint32_t message = arg_u32(ctx, 1);
    const int32_t flag = arg_s32(ctx, 2);
    kiln::ret_s32(ctx, quasar::send_message(rdram, queue, message, flag));
}

void jam_mesg_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = arg_u32(ctx, 0);
    const uint32_t message = arg_u32(ctx, 1);
    const int32_t flag = arg_s32(ctx, 2);
    kiln::ret_s32(ctx, quasar::jam_message(rdram, queue, message, flag));
}

void osRecvMesg_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = arg_u32(ctx, 0);
    const uint32_t message_out = arg_u32(ctx, 1);
    const int32_t flag = arg_s32(ctx, 2);
    kiln::ret_s32(ctx, quasar::recv_message(rdram, queue, message_out, flag));
}

void osSetTimer_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t timer = arg_u32(ctx, 0);
    const uint64_t countdown = pair_u64(arg_u32(ctx, 2), arg_u32(ctx, 3));
    const uint64_t interval = pair_u64(stack_arg_u32(rdram, ctx, 4), stack_arg_u32(rdram, ctx, 5));
    const uint32_t queue = stack_arg_u32(rdram, ctx, 6);
    const uint32_t message = stack_arg_u32(rdram, ctx, 7);
    kiln::ret_s32(ctx, quasar::set_timer(rdram, timer, countdown, interval, queue, message));
}

void osGetTime_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { kiln::ret_u64(ctx, quasar::get_time()); }

void osGetCount_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) { ctx->r2 = quasar::get_count(); }

void set_time_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    quasar::set_time(pair_u64(arg_u32(ctx, 0), arg_u32(ctx, 1)));
}
