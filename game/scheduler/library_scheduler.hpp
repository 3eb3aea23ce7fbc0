// The OS library's task scheduler that the game image carries: a thread that owns the RSP and RDP,
// takes audio and graphics tasks from a command queue, starts them when the processors are free,
// tells their submitters when they are done and paces everything on the retrace. The game runs its
// own scheduler instead and nothing creates this one; it stays in the function table so a lookup by
// address finds it, and behaves as the library did when reached. Its thread is an emulated thread,
// so the record needs no lock; the interrupt-mask calls around the client list do nothing here.
// There are no error paths: a full client queue loses the message, a full done queue blocks.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// Scheduler record fields.
namespace lib_sched {
constexpr uint32_t kRetraceMsg = 0x000;
constexpr uint32_t kPreNmiMsg = 0x020;
constexpr uint32_t kInterruptQueue = 0x040;
constexpr uint32_t kInterruptMessages = 0x058;
constexpr uint32_t kCommandQueue = 0x078;
constexpr uint32_t kCommandMessages = 0x090;
constexpr uint32_t kThread = 0x0B0;
constexpr uint32_t kClients = 0x260;
constexpr uint32_t kAudioHead = 0x264;
constexpr uint32_t kGfxHead = 0x268;
constexpr uint32_t kAudioTail = 0x26C;
constexpr uint32_t kGfxTail = 0x270;
constexpr uint32_t kCurrentRsp = 0x274;
constexpr uint32_t kCurrentRdp = 0x278;
constexpr uint32_t kFrameCount = 0x27C;
constexpr uint32_t kAudioPending = 0x280;
}  // namespace lib_sched

// Task record fields and bits.
namespace lib_task {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kState = 0x04;
constexpr uint32_t kFlags = 0x08;
constexpr uint32_t kFramebuffer = 0x0C;
constexpr uint32_t kTask = 0x10;  // the OSTask; its type word first
constexpr uint32_t kOutputBuffer = 0x38;
constexpr uint32_t kOutputSizePointer = 0x3C;
constexpr uint32_t kDoneQueue = 0x50;
constexpr uint32_t kDoneMessage = 0x54;

constexpr uint32_t kRdpPending = 0x01;
constexpr uint32_t kRspPending = 0x02;
constexpr uint32_t kYieldRequested = 0x10;
constexpr uint32_t kYielded = 0x20;
constexpr uint32_t kTypeMask = 0x07;
constexpr uint32_t kParallel = 0x10;
constexpr uint32_t kLastTask = 0x20;
constexpr uint32_t kSwap = 0x40;
}  // namespace lib_task

// Messages of the interrupt queue.
constexpr uint32_t kLibMsgRetrace = 666;
constexpr uint32_t kLibMsgRspDone = 667;
constexpr uint32_t kLibMsgRdpDone = 668;
constexpr uint32_t kLibMsgPreNmi = 669;

// Globals of the image: while non-zero, the next swap un-blanks first; the RDP start marks.
constexpr uint32_t kLibFirstSwap = 0x80126EB8;
constexpr uint32_t kLibRdpStarted = 0x80126EB0;
constexpr uint32_t kLibRdpStartedLow = 0x80126EB4;

// a0 record, a1 stack top, a2 priority, a3 VI mode index, sp+0x10 retrace interval in fields.
void lib_sched_create(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 client, a2 the client's queue.
void lib_sched_add_client(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 client; a client not in the list changes nothing.
void lib_sched_remove_client(uint8_t* rdram, RegisterContext* ctx);
// v0 = a0 + 0x78, the command queue.
void lib_ptr_plus_120(uint8_t* rdram, RegisterContext* ctx);
// Thread entry, a0 record; never returns.
void lib_sched_thread(uint8_t* rdram, RegisterContext* ctx);
// a0 record.
void lib_sched_retrace(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 word for the RSP task, a2 word for the RDP task, a3 free processors; v0 = those left.
void lib_sched_schedule(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 RSP task or 0, a2 RDP task or 0.
void lib_sched_exec(uint8_t* rdram, RegisterContext* ctx);
// a0 task or 0; v0 = the task when no framebuffer swap is pending, else 0.
void lib_sched_task_ready(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 task; v0 = 1 when the task was complete and its submitter was told.
void lib_sched_task_complete(uint8_t* rdram, RegisterContext* ctx);
void lib_sched_nop(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
