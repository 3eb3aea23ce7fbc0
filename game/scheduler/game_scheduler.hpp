// The game's own scheduler of RSP tasks: one emulated thread (priority 30) that receives the video
// interrupt, SP and DP completions, the frame builder's "graphics task ready" and the pre-NMI message,
// starts audio and graphics tasks so that at most one task is on the RSP and at most one graphics task
// is in flight, swaps framebuffers at most every frame_vis interrupts and ticks the controller thread.
// Only the scheduler thread writes its record; gfx_wait_tasks_idle reads it from another game thread
// by copying it field by field, which is safe because emulated threads run one at a time.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kGameSched = 0x80222930;  // 520 bytes
constexpr uint32_t kGameSchedSize = 520;
constexpr uint32_t kGameSchedStackTop = 0x80224B40;
constexpr uint32_t kPrenmiCount = kGameSchedStackTop;  // s32, right above the scheduler's stack
constexpr uint32_t kViModeTable = 0x80127090;          // 80-byte OSViMode records
constexpr uint32_t kViModeSize = 80;

// Messages of the scheduler's queue.
constexpr uint32_t kMsgVi = 666;
constexpr uint32_t kMsgSpDone = 667;
constexpr uint32_t kMsgDpDone = 668;
constexpr uint32_t kMsgPreNmi = 670;  // 669 is the frame builder's, kMsgGfxReady

namespace sched {
constexpr uint32_t kQueue = 0x000;
constexpr uint32_t kMessages = 0x018;
constexpr uint32_t kThread = 0x038;
constexpr uint32_t kViCount = 0x1E8;
constexpr uint32_t kFrameVis = 0x1EC;  // u16
constexpr uint32_t kAudioVis = 0x1EE;  // u16
constexpr uint32_t kSwapVis = 0x1F0;   // u16
constexpr uint32_t kBlanked = 0x1F2;   // u16
constexpr uint32_t kRspFlags = 0x1F4;  // u16
constexpr uint32_t kFrameHeld = 0x1F8;
constexpr uint32_t kGfxReady = 0x1FC;
constexpr uint32_t kAudioTask = 0x200;
constexpr uint32_t kGfxTask = 0x204;
}  // namespace sched

// rsp_flags bits.
constexpr uint16_t kRspBusy = 1;
constexpr uint16_t kAudioWaiting = 2;
constexpr uint16_t kGfxYielded = 4;
constexpr uint16_t kYieldedDpDone = 8;

// a0 thread id, a1 priority, a2 VI mode index, a3 retrace count, sp+0x10 least VIs between swaps.
void game_scheduler_create(uint8_t* rdram, RegisterContext* ctx);
// a0 record: the counters and task fields back to their start values.
void game_scheduler_reset(uint8_t* rdram, RegisterContext* ctx);
// v0 = the record, whose queue receives the frame builder's message.
void game_scheduler_get(uint8_t* rdram, RegisterContext* ctx);
// Thread entry, a0 record; never returns.
void game_scheduler_thread(uint8_t* rdram, RegisterContext* ctx);
// Returns once no task runs or waits, the last graphics task's RDP is done and five interrupts passed
// without a swap.
void gfx_wait_tasks_idle(uint8_t* rdram, RegisterContext* ctx);
// The handlers and steps, each with a0 = the record.
void sched_on_vi(uint8_t* rdram, RegisterContext* ctx);
void sched_on_sp_done(uint8_t* rdram, RegisterContext* ctx);
void sched_on_dp_done(uint8_t* rdram, RegisterContext* ctx);
void sched_on_gfx_ready(uint8_t* rdram, RegisterContext* ctx);
void sched_on_pre_nmi(uint8_t* rdram, RegisterContext* ctx);
void sched_start_gfx_task(uint8_t* rdram, RegisterContext* ctx);
void sched_swap_buffers(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
