// Game-facing entries of the RSP, event, video, audio and controller services: they stand at the
// addresses of the game's N64 OS routines (given with each), take the game's arguments from the
// register context and put results where the game expects them.
#pragma once

#include <cstdint>

#include "kiln/register_context.hpp"

namespace quasar {

// Asks osSpTaskStartGo_kiln to write the 8 MB of game memory, in the console's byte order, to
// "ramdump" + the task's data pointer in hex + ".bin" in the working folder before it submits the next
// task. A debugging aid: nothing in the program asks for it.
void request_ram_dump();

}  // namespace quasar

// ---- RSP and events -----------------------------------------------------------------------------------
// 0x8011038C. a0 task.
void osSpTaskStartGo_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x8010F820. a0 event number, a1 queue, a2 message.
void osSetEventMesg_kiln(uint8_t* rdram, RegisterContext* ctx);

// ---- Video -----------------------------------------------------------------------------------------------
// 0x80111330. a0 low byte: 1 blank, 0 show.
void osViBlack_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x801114E0. v0 = the framebuffer shown now.
void osViGetCurrentFramebuffer_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80111520. v0 = the framebuffer the next tick shows.
void osViGetNextFramebuffer_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80111A10. a0 queue, a1 message, a2 retrace count.
void osViSetEvent_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80111A80. a0 mode record.
void osViSetMode_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80111AF0. a0 feature bits.
void osViSetSpecialFeatures_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80111CB0. a0 framebuffer.
void osViSwapBuffer_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x801118D0. a0 address; v0 = its physical address, zero-extended.
void osVirtualToPhysical_kiln(uint8_t* rdram, RegisterContext* ctx);

// ---- Audio -------------------------------------------------------------------------------------------------
// 0x801029D0. v0 = bytes still to play, zero-extended.
void osAiGetLength_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x801029F0. a0 rate in Hz; v0 = a0, zero-extended.
void osAiSetFrequency_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80102B50. a0 buffer, a1 length in bytes; v0 = 0.
void osAiSetNextBuffer_kiln(uint8_t* rdram, RegisterContext* ctx);

// ---- Controllers and rumble ----------------------------------------------------------------------------
// 0x801030B0. a0 queue (unused); v0 = 0.
void osContStartQuery_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80103134. a0 status array.
void osContGetQuery_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80103190. a0 queue (unused); v0 = 0.
void osContStartReadData_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80103254. a0 pad array; only ports that delivered input are written.
void osContGetReadData_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x801033F0. a0 queue (unused), a1 bit-pattern byte, a2 status array; v0 = 0.
void osContInit_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80107F10. a0 pak record; v0 = result.
void osMotorStop_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80108078. a0 pak record; v0 = result.
void osMotorStart_kiln(uint8_t* rdram, RegisterContext* ctx);
// 0x80108360. a0 queue, a1 pak record, a2 channel; v0 = result.
void osMotorInit_kiln(uint8_t* rdram, RegisterContext* ctx);
