// Game-facing entries of the thread, message-queue and timer services: they stand at the addresses
// of the game's N64 OS routines, take the game's arguments from the register context (a0-a3, then
// the emulated stack from sp + 0x10) and put results where the game expects them.
#pragma once

#include <cstdint>

#include "kiln/register_context.hpp"

// a0 thread, a1 id, a2 entry, a3 argument, sp+0x10 stack top, sp+0x14 priority.
void osCreateThread_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 thread.
void osStartThread_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 thread, 0 = the caller (then it does not return).
void osDestroyThread_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 thread (0 = the caller), a1 priority.
void osSetThreadPri_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 thread (0 = the caller); v0 = its priority.
void osGetThreadPri_kiln(uint8_t* rdram, RegisterContext* ctx);

// a0 queue, a1 message array, a2 capacity.
void osCreateMesgQueue_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 queue, a1 message, a2 flag (1 = block); v0 = 0, or -1 when the queue was full.
void osSendMesg_kiln(uint8_t* rdram, RegisterContext* ctx);
// As osSendMesg_kiln, the message going in front.
void jam_mesg_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 queue, a1 address for the message (0 = discard), a2 flag; v0 = 0, or -1 when the queue was empty.
void osRecvMesg_kiln(uint8_t* rdram, RegisterContext* ctx);

// a0 timer, a2:a3 countdown, sp+0x10:sp+0x14 interval, sp+0x18 queue, sp+0x1C message; v0 = 0.
void osSetTimer_kiln(uint8_t* rdram, RegisterContext* ctx);
// v0:v1 = OS time, high word in v0.
void osGetTime_kiln(uint8_t* rdram, RegisterContext* ctx);
// v0 = the count's low 32 bits, zero-extended.
void osGetCount_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0:a1 = the OS time to continue from.
void set_time_kiln(uint8_t* rdram, RegisterContext* ctx);
