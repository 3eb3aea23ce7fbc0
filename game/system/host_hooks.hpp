// The places where the host reaches into the game's frame: one slot per hook, filled by the host
// before the game starts, and one game-callable function per hook that the game's code calls where
// the console ran its own code (or nothing). Called on game threads only; the slots are read with
// acquire loads, so the host may fill them from any thread before a game starts.
//
// An empty slot does what the console did at that point: nothing, with these exceptions, whose own
// effect the game relies on: the busy-wait yield (deliver host messages, then let every ready thread
// run), the clock-rate scaling, the creation of the access lock's queue, the status-register read of
// the debugger stub (0), the pak library's transfers (-1: there is no pak hardware to reach), the main
// list's capacity (44512 bytes), the draw-queue flush's forgetting of its last matrix, and the OS
// library's thread lists and thread switch (done by the OS emulation, on the lists as the game names
// them), and the pak address check code (0: every pak transfer fails, so nothing compares it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "function_table.hpp"
#include "kiln/recomp.hpp"

namespace game {

enum class HostHook : uint32_t {
    YieldBusyLoop,              // every pass of a busy wait and of the main loop; RDRAM base only
    ScaleClockRate,             // at boot, in place of the OS initialisation's clock step
    RelocateDisplayListBuffer,  // video set-up: v1 in = a main list buffer, v1 out = where it lives
    WidenFillRect,              // frame set-up after the clear: write position at s8 + 0x24
    DisableFog,                 // frame set-up: v1 in = the fog word, v1 out = the word written
    PatchFrameDisplayList,      // at every buffer swap; RDRAM base only
    LogFramePacing,             // frame timing: f0 = the new frame step, read only
    ApplyCheats,                // controller thread, every tick; RDRAM base only
    RunUiCallbacks,             // at every buffer swap: mods' queued UI work, with the context
    CreateSchedulerQueue,       // the access lock's first use
    SoundChannels,              // audio start-up: the SndConfig being built at sp + 0x10
    SfxReverb,                  // a voice's effect-amount update: a0 = the update, s0 = the voice
    ZeroResult,                 // the debugger stub's status-register read: v0 out
    BeginObjectIdScope,         // draw pass, before each object's draw routine: a0 = the object
    UpdateLargeBuffersFlag,     // first in every draw-queue reset
    DisplayListSize,            // draw-queue flushes: v0 out = the main list's capacity in bytes
    DrawPoolCapacity,           // model enqueue: v0 in = 2288, v1 = entries used; v0 out = the capacity
    DrawPoolBase,               // model enqueue: v0 in = 0x80168090; v0 out = the entry table's base
    TagSpriteInterpolationId,   // model enqueue: s5 = the entry's matrix, s1 = the float record or 0
    ClearStackSlot,             // draw-queue flush: the last matrix at sp + 0x3C
    TagDrawInterpolationId,     // draw-queue flush: v0 = the entry's matrix
    PopMatrixGroup,             // end of a draw-queue flush
    ClearModelGroupId,          // sprite flush, at each change of view
    TagModelInterpolationId,    // sprite flush: a0 = the sprite's matrix, s0 = the entry, s1 = the view
    PopModelGroup,              // end of a sprite flush
    AlignTextureRect,           // first in every textured rectangle: a0 = the write-pointer address
    ScaleDrawDistance,          // match start: v0 in = the draw distance, v0 out = the one stored
    EndObjectIdScope,           // draw pass, after each object's draw routine
    PakIoFail,                  // the pak library's raw transfers: v0 out
    ThreadQueueInsert,          // OS library, a thread joins a list: a0 = the list, a1 = the thread
    ThreadQueueRemove,          // OS library, a thread leaves a list: a0 = the list, a1 = the thread
    ThreadQueuePop,             // OS library, a list's first thread: a0 = the list; v0 out = it, or 0
    YieldThread,                // OS library, the caller gives up the CPU; RDRAM base only
    InitExpansionHeap,          // heap set-up, after the base heap is cleared: moves the bump heap
    RoundFrameStep,             // UI step: f0 in = the step, f0 out = the step stored
    ScanHudList,                // first in a screen's draw: a0 = the screen
    AlignHudElement,            // before each element's draw: fp = the element; v0 kept
    ResetHudAlignment,          // end of a screen's draw
    RestoreAlignment,           // after a filled rectangle of a screen
    AlignByPosition,            // before a filled rectangle of a screen: s0 = its record, s1 = its x
    WidescreenFov,              // view records: f0 in = a view's lateral scale, s0 = its tank; f0 out
    BeginHudScreen,             // first in the radar's draw: a0 = the cursor word's address
    EndHudScreen,               // last in the radar's draw
    CaptureBegin,               // a marker's projection: a0 = the point, a1 = the output, a2 = area, s0 = view
    CaptureRecord,              // after a marker's entry is written: s0 = its byte offset in the lists
    EnsureMinimumStep,          // result counters: v1 in and out = the whole steps of this frame
    LoadFrameStep,              // hit marks' life count: f2 out = the frame step, unrounded
    ClampSmallLimit,            // sequence camera: v1 in = the chosen draw limit, v1 out = the one used
    RecordEdgeRect,             // an overlay's filled rectangle: s1 = its overlay record, read only
    AccumulateFrameSteps,       // AI stuck timer: s4 = the move target's address; v1 in and out = the frames
    ScaleByFrameStep,           // AI turret turn: a2 in and out = the turn step
    PakAddressCrc,              // pak command builders: a0 = the block address; v0 out = its check code
    FloorFrameStep,             // frame timing, after the pacing report: f0 in = the new step, f0 out = the step stored
    Count,
};

constexpr size_t kHostHookCount = static_cast<size_t>(HostHook::Count);

// Fills (or, with null, empties) one slot. The function receives the game's RDRAM and context as the
// hook point's registers hold them.
void set_host_hook(HostHook hook, TranslatedFunction* function);
TranslatedFunction* host_hook(HostHook hook);

// What each hook point calls.
void hook_yield_busy_loop(uint8_t* rdram, RegisterContext* ctx);
void hook_scale_clock_rate(uint8_t* rdram, RegisterContext* ctx);
void hook_relocate_display_list_buffer(uint8_t* rdram, RegisterContext* ctx);
void hook_widen_fill_rect(uint8_t* rdram, RegisterContext* ctx);
void hook_disable_fog(uint8_t* rdram, RegisterContext* ctx);
void hook_patch_frame_display_list(uint8_t* rdram, RegisterContext* ctx);
void hook_log_frame_pacing(uint8_t* rdram, RegisterContext* ctx);
void apply_cheats(uint8_t* rdram, RegisterContext* ctx);
void run_ui_callbacks(uint8_t* rdram, RegisterContext* ctx);
void hook_create_scheduler_queue(uint8_t* rdram, RegisterContext* ctx);
void hook_sound_channels(uint8_t* rdram, RegisterContext* ctx);
void hook_sfx_reverb(uint8_t* rdram, RegisterContext* ctx);
void hook_zero_result(uint8_t* rdram, RegisterContext* ctx);
void hook_begin_object_id_scope(uint8_t* rdram, RegisterContext* ctx);
void hook_update_large_buffers_flag(uint8_t* rdram, RegisterContext* ctx);
void hook_display_list_size(uint8_t* rdram, RegisterContext* ctx);
void hook_draw_pool_capacity(uint8_t* rdram, RegisterContext* ctx);
void hook_draw_pool_base(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_sprite_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_clear_stack_slot(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_draw_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_pop_matrix_group(uint8_t* rdram, RegisterContext* ctx);
void hook_clear_model_group_id(uint8_t* rdram, RegisterContext* ctx);
void hook_tag_model_interpolation_id(uint8_t* rdram, RegisterContext* ctx);
void hook_pop_model_group(uint8_t* rdram, RegisterContext* ctx);
void hook_align_texture_rect(uint8_t* rdram, RegisterContext* ctx);
void hook_scale_draw_distance(uint8_t* rdram, RegisterContext* ctx);
void hook_end_object_id_scope(uint8_t* rdram, RegisterContext* ctx);
void pak_io_fail_stub(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_insert(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_remove(uint8_t* rdram, RegisterContext* ctx);
void hook_thread_queue_pop(uint8_t* rdram, RegisterContext* ctx);
void hook_yield_thread(uint8_t* rdram, RegisterContext* ctx);
void hook_init_expansion_heap(uint8_t* rdram, RegisterContext* ctx);
void hook_widescreen_fov(uint8_t* rdram, RegisterContext* ctx);
void hook_round_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_scan_hud_list(uint8_t* rdram, RegisterContext* ctx);
void hook_align_hud_element(uint8_t* rdram, RegisterContext* ctx);
void hook_reset_hud_alignment(uint8_t* rdram, RegisterContext* ctx);
void hook_restore_alignment(uint8_t* rdram, RegisterContext* ctx);
void hook_align_by_position(uint8_t* rdram, RegisterContext* ctx);
void hook_begin_hud_screen(uint8_t* rdram, RegisterContext* ctx);
void hook_end_hud_screen(uint8_t* rdram, RegisterContext* ctx);
void hook_capture_begin(uint8_t* rdram, RegisterContext* ctx);
void hook_capture_record(uint8_t* rdram, RegisterContext* ctx);
void hook_ensure_minimum_step(uint8_t* rdram, RegisterContext* ctx);
void hook_load_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_clamp_small_limit(uint8_t* rdram, RegisterContext* ctx);
void hook_record_edge_rect(uint8_t* rdram, RegisterContext* ctx);
void hook_accumulate_frame_steps(uint8_t* rdram, RegisterContext* ctx);
void hook_scale_by_frame_step(uint8_t* rdram, RegisterContext* ctx);
void hook_pak_address_crc(uint8_t* rdram, RegisterContext* ctx);
void hook_floor_frame_step(uint8_t* rdram, RegisterContext* ctx);
// Called where the library's VI manager had hardware work; does nothing on a host.
void hook_nop(uint8_t* rdram, RegisterContext* ctx);

// Host functions that take the place of library routines in the game's function table (ROM size 0),
// such as the Controller Pak calls answered from the host's pak images. The host names them before the
// table is first built (when it registers the game's code section); the list must outlive the program.
void set_host_replacement_functions(std::span<const FunctionListEntry> list);
std::span<const FunctionListEntry> host_replacement_functions();

// The game's clock rate (u64, high word first), which the scaling hook rewrites.
constexpr uint32_t kClockRate = 0x80126E50;
// The access lock's queue and its one message slot.
constexpr uint32_t kAccessLockQueue = 0x803B04F8;
constexpr uint32_t kAccessLockSlot = 0x803B04F0;
// The main list's capacity as the image sized it, and the flush's stack slot of its last matrix.
constexpr uint32_t kMainListCapacity = 44512;
constexpr uint32_t kFlushLastMatrixSlot = 0x3C;

}  // namespace game
