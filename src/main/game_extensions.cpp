/*
 * Joins the host's functions to the game side through three kinds of connection: replacements for
 * library routines, hook slots, and queries that the game's code calls for an answer. Hook slots
 * are filled by two routes, a table and single calls in install_game_extensions, and no slot
 * appears in both. The installed functions keep their state in their own modules, which
 * reset_hook_state clears without touching the connections.
 */
#include "game_extensions.hpp"

#include "busy_wait.hpp"
#include "cheat_engine.hpp"
#include "core/mod_callbacks.hpp"
#include "game_hooks.hpp"
#include "general_settings.hpp"
#include "interpolation_ids.hpp"
#include "pak/pak_file_system.hpp"
#include "pak/pak_image.hpp"
#include "settings_hooks.hpp"
#include "sprite_quads.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"
#include "widescreen_hooks.hpp"

namespace hmcf {

// The span views a static array, so it stays valid for the whole run. It leaves out the slots that
// install_game_extensions sets one by one, so walking it does not show every installed hook.
std::span<const std::pair<game::HostHook, TranslatedFunction*>> host_hook_functions() {
    using game::HostHook;
    static constexpr std::pair<HostHook, TranslatedFunction*> kSlots[] = {
        {HostHook::SoundChannels, &::hook_sound_channels},
        {HostHook::SfxReverb, &::hook_sfx_reverb},
        {HostHook::ZeroResult, &::hook_zero_result},
        {HostHook::BeginObjectIdScope, &::hook_begin_object_id_scope},
        {HostHook::EndObjectIdScope, &::hook_end_object_id_scope},
        {HostHook::UpdateLargeBuffersFlag, &::hook_update_large_buffers_flag},
        {HostHook::DisplayListSize, &::hook_display_list_size},
        {HostHook::DrawPoolCapacity, &::hook_draw_pool_capacity},
        {HostHook::DrawPoolBase, &::hook_draw_pool_base},
        {HostHook::TagSpriteInterpolationId, &::hook_tag_sprite_interpolation_id},
        {HostHook::ClearStackSlot, &::hook_clear_stack_slot},
        {HostHook::TagDrawInterpolationId, &::hook_tag_draw_interpolation_id},
        {HostHook::PopMatrixGroup, &::hook_pop_matrix_group},
        {HostHook::ClearModelGroupId, &::hook_clear_model_group_id},
        {HostHook::TagModelInterpolationId, &::hook_tag_model_interpolation_id},
        {HostHook::PopModelGroup, &::hook_pop_model_group},
        {HostHook::AlignTextureRect, &::hook_align_texture_rect},
        {HostHook::ScaleDrawDistance, &::hook_scale_draw_distance},
        {HostHook::PakIoFail, &::pak_io_fail_stub},
        {HostHook::PakAddressCrc, &::pak_address_crc},
        {HostHook::ThreadQueueInsert, &::hook_thread_queue_insert},
        {HostHook::ThreadQueueRemove, &::hook_thread_queue_remove},
        {HostHook::ThreadQueuePop, &::hook_thread_queue_pop},
        {HostHook::YieldThread, &::hook_yield_thread},
        {HostHook::InitExpansionHeap, &::hook_init_expansion_heap},
        {HostHook::RoundFrameStep, &::hook_round_frame_step},
        {HostHook::ScanHudList, &::hook_scan_hud_list},
        {HostHook::AlignHudElement, &::hook_align_hud_element},
        {HostHook::ResetHudAlignment, &::hook_reset_hud_alignment},
        {HostHook::RestoreAlignment, &::hook_restore_alignment},
        {HostHook::AlignByPosition, &::hook_align_by_position},
        {HostHook::WidescreenFov, &::hook_widescreen_fov},
        {HostHook::BeginHudScreen, &::hook_begin_hud_screen},
        {HostHook::EndHudScreen, &::hook_end_hud_screen},
        {HostHook::CaptureBegin, &::hook_capture_begin},
        {HostHook::CaptureRecord, &::hook_capture_record},
        {HostHook::EnsureMinimumStep, &::hook_ensure_minimum_step},
        {HostHook::LoadFrameStep, &::hook_load_frame_step},
        {HostHook::ClampSmallLimit, &::hook_clamp_small_limit},
        {HostHook::RecordEdgeRect, &::hook_record_edge_rect},
        {HostHook::AccumulateFrameSteps, &::hook_accumulate_frame_steps},
        {HostHook::ScaleByFrameStep, &::hook_scale_by_frame_step},
        {HostHook::FloorFrameStep, &::hook_floor_frame_step},
    };
    return kSlots;
}

void install_game_extensions() {
    game::set_host_replacement_functions(pak_replacements());
    pak::set_accessory_query(&get_pak_accessory);
    game::set_host_hook(game::HostHook::ApplyCheats, &cheats::apply_cheats_hook);
    // The queries are installed as functions, not as answers, so a cheat switched on after
    // start-up is seen the next time the game asks.
    game::set_cheat_value_query(&cheats::get_cheat_value);
    game::set_pickup_remap_query(&cheats::remap_pickup_type);
    // The clock-rate scaling and the scheduler queue's creation are the game side's own defaults.
    game::set_host_hook(game::HostHook::YieldBusyLoop, &::hook_yield_busy_loop);
    // This belongs with the DisplayListSize hook in the table. With large buffers that hook
    // reports 0x30000 bytes, more than the 44768 between the game's own two buffers, so the first
    // list could run into the second; the relocated ones lie 0x40000 apart.
    game::set_host_hook(game::HostHook::RelocateDisplayListBuffer, &::hook_relocate_display_list_buffer);
    // Besides patching the list, this hook passes the RDRAM base to set_rdram_base each time it
    // runs, so taking it out would lose that too.
    game::set_host_hook(game::HostHook::PatchFrameDisplayList, &::hook_patch_frame_display_list);
    // Installed in every run; the hook itself returns at once while the pacing log is off.
    game::set_host_hook(game::HostHook::LogFramePacing, &::hook_log_frame_pacing);
    game::set_host_hook(game::HostHook::WidenFillRect, &::hook_widen_fill_rect);
    // Mods' UI event callbacks run on the game thread at each buffer swap, where mod code may run.
    game::set_host_hook(game::HostHook::RunUiCallbacks, &kilnui::run_ui_callbacks);
    for (const auto& [hook, function] : host_hook_functions()) game::set_host_hook(hook, function);
}

namespace game_extensions_testing {
// Tests share one process, so state left by one would reach the next: step fractions kept per
// object, the large-buffers flag, cheat states. A hook module that gains state of its own needs
// its reset called here. The frame-generation options have a separate reset in
// frame_generation_testing.
void reset_hook_state() {
    hooks::game_hooks_testing::reset();
    interpolation::interpolation_testing::reset();
    sprites::sprite_quads_testing::reset();
    widescreen::widescreen_testing::reset();
    cheats::cheat_engine_testing::reset();
    pak::pak_testing::reset();
}
}  // namespace game_extensions_testing

}  // namespace hmcf
