#include "system/host_hooks.hpp"

#include <array>
#include <atomic>

#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace game {

namespace {

std::array<std::atomic<TranslatedFunction*>, kHostHookCount> slots{};
std::span<const FunctionListEntry> replacement_functions;

// Runs the host's function when its slot is filled; tells the caller whether it did.
bool run_slot(HostHook hook, uint8_t* rdram, RegisterContext* ctx) {
    TranslatedFunction* fn = slots[static_cast<size_t>(hook)].load(std::memory_order_acquire);
    if (fn == nullptr) return false;
    fn(rdram, ctx);
    return true;
}

}  // namespace

void set_host_hook(HostHook hook, TranslatedFunction* function) {
    slots[static_cast<size_t>(hook)].store(function, std::memory_order_release);
}

TranslatedFunction* host_hook(HostHook hook) {
    return slots[static_cast<size_t>(hook)].load(std::memory_order_acquire);
}

void set_host_replacement_functions(std::span<const FunctionListEntry> list) { replacement_functions = list; }

std::span<const FunctionListEntry> host_replacement_functions() { return replacement_functions; }

// A busy-waiting game thread must let the thread it waits for run: emulated threads switch only in
// OS calls, so without this the waiter would spin for ever holding the baton.
[[gnu::noinline, gnu::noipa]] void hook_yield_busy_loop(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::YieldBusyLoop, rdram, ctx)) return;
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

// The OS initialisation that the runtime leaves out set the clock to three quarters of the
// image's value; the game's time conversions depend on it.
[[gnu::noinline, gnu::noipa]] void hook_scale_clock_rate(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ScaleClockRate, rdram, ctx)) return;
    kiln::write64(rdram, kClockRate, (kiln::read64(rdram, kClockRate) * 3u) >> 2);
}

[[gnu::noinline, gnu::noipa]] void hook_relocate_display_list_buffer(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::RelocateDisplayListBuffer, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_widen_fill_rect(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::WidenFillRect, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_disable_fog(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::DisableFog, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_patch_frame_display_list(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::PatchFrameDisplayList, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_log_frame_pacing(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::LogFramePacing, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void apply_cheats(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ApplyCheats, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void run_ui_callbacks(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::RunUiCallbacks, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_sound_channels(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::SoundChannels, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_sfx_reverb(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::SfxReverb, rdram, ctx);
}

// The lock's token: a fresh one-slot queue holding one message, so the next receive takes the lock.
[[gnu::noinline, gnu::noipa]] void hook_create_scheduler_queue(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::CreateSchedulerQueue, rdram, ctx)) return;
    quasar::create_message_queue(rdram, kAccessLockQueue, kAccessLockSlot, 1);
    quasar::send_message(rdram, kAccessLockQueue, 0, 0);
}

[[gnu::noinline, gnu::noipa]] void hook_begin_object_id_scope(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::BeginObjectIdScope, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_update_large_buffers_flag(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::UpdateLargeBuffersFlag, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_display_list_size(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::DisplayListSize, rdram, ctx)) return;
    kiln::ret_u32(ctx, kMainListCapacity);
}

[[gnu::noinline, gnu::noipa]] void hook_draw_pool_capacity(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::DrawPoolCapacity, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_draw_pool_base(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::DrawPoolBase, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_tag_sprite_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::TagSpriteInterpolationId, rdram, ctx);
}

// The flush forgets its last matrix at each view, so the next entry's matrix is always loaded.
[[gnu::noinline, gnu::noipa]] void hook_clear_stack_slot(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ClearStackSlot, rdram, ctx)) return;
    kiln::write32(rdram, static_cast<uint32_t>(ctx->r29) + kFlushLastMatrixSlot, 0);
}

[[gnu::noinline, gnu::noipa]] void hook_tag_draw_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::TagDrawInterpolationId, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_pop_matrix_group(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::PopMatrixGroup, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_clear_model_group_id(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ClearModelGroupId, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_tag_model_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::TagModelInterpolationId, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_pop_model_group(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::PopModelGroup, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_align_texture_rect(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::AlignTextureRect, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_scale_draw_distance(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ScaleDrawDistance, rdram, ctx);
}

// An empty slot leaves the heap in the base region, as the console without expansion memory had it.
[[gnu::noinline, gnu::noipa]] void hook_init_expansion_heap(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::InitExpansionHeap, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_end_object_id_scope(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::EndObjectIdScope, rdram, ctx);
}

// The debugger stub read the status register to mask interrupts; a host has none, and 0 restores
// nothing.
[[gnu::noinline, gnu::noipa]] void hook_zero_result(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ZeroResult, rdram, ctx)) return;
    kiln::ret_u32(ctx, 0);
}

// No pak hardware answers on a host: the library's raw transfers fail, and its callers give up.
[[gnu::noinline, gnu::noipa]] void pak_io_fail_stub(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::PakIoFail, rdram, ctx)) return;
    kiln::ret_s32(ctx, -1);
}

[[gnu::noinline, gnu::noipa]] void hook_pak_address_crc(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::PakAddressCrc, rdram, ctx)) return;
    kiln::ret_u32(ctx, 0);
}

// The OS library's own list code kept the waiting and ready threads; the emulation's lists stand in
// for it, so a thread the library moves is seen by the scheduler.
[[gnu::noinline, gnu::noipa]] void hook_thread_queue_insert(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ThreadQueueInsert, rdram, ctx)) return;
    quasar::thread_queue_insert(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
}

[[gnu::noinline, gnu::noipa]] void hook_thread_queue_remove(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ThreadQueueRemove, rdram, ctx)) return;
    quasar::thread_queue_remove(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
}

// The library's pop of an empty list gives 0; the emulation's own pop requires a thread.
[[gnu::noinline, gnu::noipa]] void hook_thread_queue_pop(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::ThreadQueuePop, rdram, ctx)) return;
    const uint32_t list = kiln::arg_u32(ctx, 0);
    kiln::ret_u32(ctx, quasar::thread_queue_empty(rdram, list) ? 0 : quasar::thread_queue_pop(rdram, list));
}

[[gnu::noinline, gnu::noipa]] void hook_yield_thread(uint8_t* rdram, RegisterContext* ctx) {
    if (run_slot(HostHook::YieldThread, rdram, ctx)) return;
    quasar::run_next_thread_and_wait(rdram);
}

// The screens' hook points: the host rounds the UI step and re-anchors 2D elements to the screen's
// edges; without a host the console's step and centred layout stand.
[[gnu::noinline, gnu::noipa]] void hook_widescreen_fov(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::WidescreenFov, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_round_frame_step(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::RoundFrameStep, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_scan_hud_list(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ScanHudList, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_align_hud_element(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::AlignHudElement, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_reset_hud_alignment(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ResetHudAlignment, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_restore_alignment(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::RestoreAlignment, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_align_by_position(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::AlignByPosition, rdram, ctx);
}

// The in-match screens' hook points: the host anchors the radar, re-runs marker projections for
// interpolation and keeps the result counters moving below one step a frame.
[[gnu::noinline, gnu::noipa]] void hook_begin_hud_screen(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::BeginHudScreen, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_end_hud_screen(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::EndHudScreen, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_capture_begin(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::CaptureBegin, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_capture_record(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::CaptureRecord, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_ensure_minimum_step(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::EnsureMinimumStep, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_load_frame_step(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::LoadFrameStep, rdram, ctx);
}

// The computer driving's frame-step sites: the host carries fractions of a frame over per vehicle and
// scales the turret's turn by the step; without a host the game's whole-number steps stand.
[[gnu::noinline, gnu::noipa]] void hook_accumulate_frame_steps(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::AccumulateFrameSteps, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_scale_by_frame_step(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ScaleByFrameStep, rdram, ctx);
}

// A host whose frames can be far shorter than the console's gives the game no step below what its
// frames could take; without a host the measured step stands.
[[gnu::noinline, gnu::noipa]] void hook_floor_frame_step(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::FloorFrameStep, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_nop(uint8_t*, RegisterContext*) {}

[[gnu::noinline, gnu::noipa]] void hook_clamp_small_limit(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::ClampSmallLimit, rdram, ctx);
}

[[gnu::noinline, gnu::noipa]] void hook_record_edge_rect(uint8_t* rdram, RegisterContext* ctx) {
    run_slot(HostHook::RecordEdgeRect, rdram, ctx);
}

}  // namespace game
