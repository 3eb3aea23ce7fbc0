// Game hooks: host functions the translated game calls at fixed instructions, with the contract of
// translated code. Each reads the calling routine's registers and RDRAM at that point and writes its
// results back in place (32-bit results sign-extended), acting like a few MIPS instructions inserted
// there. These enlarge the game's buffers into memory above the console's 8 MB, make its whole-frame
// timing work at high frame rates, report frame pacing, keep the frame step from falling below one
// video interrupt, fix a few words of the frame's display list and forward the OS library's
// thread-queue operations to the OS emulation.
//
// Threads: the game's threads, one at a time (the OS emulation runs one emulated thread), so the hook
// state needs no lock. Failure: none; a value outside what a hook expects leaves registers and RDRAM as
// they were.
#pragma once

#include <cstdint>
#include <functional>

#include "kiln/recomp.hpp"

namespace hmcf::hooks {

// Expansion areas above the console's 8 MB.
constexpr uint32_t kExpansionHeap = 0x80400000;
constexpr uint32_t kExpansionHeapSize = 0x003E0000;
constexpr uint32_t kLargeDrawPool = 0x80C00000;
constexpr uint32_t kLargeDisplayLists = 0x80C40000;

// The exact frame step the game's timing computes (a float, in units of two video interrupts), and the
// front-end's step.
constexpr uint32_t kFrameStep = 0x80219488;
constexpr uint32_t kFrontEndStep = 0x803A5948;
// The shortest frame step the game is given: one video interrupt, the shortest frame of the console,
// whose frames wait for them.
constexpr float kShortestFrameStep = 0.5f;

bool large_buffers();

namespace game_hooks_testing {
// Forgets the large-buffers flag, the step accumulators and the pacing statistics.
void reset();
// The pacing log switched on or off regardless of the environment, and the clock it reads.
void set_pacing_log(bool on);
void set_clock(std::function<int64_t()> now_ns);
}  // namespace game_hooks_testing

}  // namespace hmcf::hooks

// Memory and buffers.
void hook_update_large_buffers_flag(uint8_t* rdram, RegisterContext* ctx);
void hook_relocate_display_list_buffer(uint8_t* rdram, RegisterContext* ctx);
void hook_display_list_size(uint8_t* rdram, RegisterContext* ctx);
void hook_draw_pool_capacity(uint8_t* rdram, RegisterContext* ctx);
void hook_draw_pool_base(uint8_t* rdram, RegisterContext* ctx);
void hook_init_expansion_heap(uint8_t* rdram, RegisterContext* ctx);
void hook_clamp_small_limit(uint8_t* rdram, RegisterContext* ctx);
void hook_patch_frame_display_list(uint8_t* rdram, RegisterContext* ctx);
// Frame rate.
void hook_round_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_log_frame_pacing(uint8_t* rdram, RegisterContext* ctx);
void hook_floor_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_load_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_scale_by_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_accumulate_frame_steps(uint8_t* rdram, RegisterContext* ctx);
void hook_ensure_minimum_step(uint8_t* rdram, RegisterContext* ctx);
// Start-up and the OS library.
void hook_zero_result(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_insert(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_remove(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_pop(uint8_t* rdram, RegisterContext* ctx);
void hook_yield_thread(uint8_t* rdram, RegisterContext* ctx);
