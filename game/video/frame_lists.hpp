// Each frame's graphics task: the frame opens the main and second display lists of the current
// half, the game's drawing code appends to them through the small routines below, and the frame's
// end writes the top-level list (RDP set-up, then calls of the two lists) and announces the task to
// the game's scheduler. All of it runs on the main thread; the host hooks called from the set-up
// write into the same lists on that thread.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kClearColor = 0x801144F4;  // red, green, blue, fog alpha bytes
constexpr uint32_t kRenderModeLists[4] = {0x80114558, 0x801145B0, 0x80114520, 0x80114610};  // modes 1-4
constexpr uint32_t kMsgGfxReady = 669;
// Matrices of one half: 768 of 64 bytes, the first the identity.
constexpr uint32_t kMatrixBufferEnd = 0xC000;
// Where gfx_write_frame_setup keeps its write position for hook_widen_fill_rect: s8 + 0x24.
constexpr uint32_t kSetupPositionSlot = 0x24;

// a0 red, a1 green, a2 blue: the low bytes become the clear colour.
void gfx_set_color_bytes(uint8_t* rdram, RegisterContext* ctx);
// Waits until the scheduler has taken the previous frame's task, then opens the current half's lists.
void gfx_frame_begin(uint8_t* rdram, RegisterContext* ctx);
// Claims a framebuffer, closes the lists and submits the task; v0 = the frame's framebuffer.
void gfx_frame_end(uint8_t* rdram, RegisterContext* ctx);
// a0 buffer set, a1 write position: the RDP set-up commands; v0 = the position after them.
void gfx_write_frame_setup(uint8_t* rdram, RegisterContext* ctx);
// a0 buffer set, a1 write position: ends the top-level list, fills the task and sends 669; v0 = a1 + 16.
void gfx_submit_frame_task(uint8_t* rdram, RegisterContext* ctx);
// a0 float projection record (64-byte matrix, +0x40 its fixed-point copy or 0), a1 normalisation.
void dl_append_projection(uint8_t* rdram, RegisterContext* ctx);
// a0 fixed-point matrix, a1 parameter byte (its push bit inverted).
void dl_append_matrix(uint8_t* rdram, RegisterContext* ctx);
// a0 list address, called from the main list.
void dl_append_call_main(uint8_t* rdram, RegisterContext* ctx);
// a0 list address, called from the second list.
void dl_append_call_second(uint8_t* rdram, RegisterContext* ctx);
// a0 count, a1 source: copies that many 8-byte commands to the main list.
void dl_append_commands(uint8_t* rdram, RegisterContext* ctx);
// v0 = the current half's buffer set.
void gfx_current_buffer_set(uint8_t* rdram, RegisterContext* ctx);
// v0 = the address of the main list pointer; the second list and matrix pointers follow it.
void gfx_display_list_pointers(uint8_t* rdram, RegisterContext* ctx);
// a0 address of a list write pointer, a1 mode 1-4: dither off, then a call of the mode's list.
void dl_append_mode_setup(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
