// The computer driving's entries of the game's function table.
#include <array>

#include "function_table.hpp"
#include "objects/ai/ai.hpp"

namespace game {

namespace {

// Binds the computer driving's routines to their N64 addresses, so that code working with those
// addresses can be matched to the C++ functions in namespace ai. Each entry joins a start address,
// the function that stands for it and a length in bytes. The table is constant data, and the
// accessor at the end of the file hands it out as one read-only view. Nothing is registered or run
// here, so no call order has to be kept.
constexpr std::array kAiFunctions = {
    // Planner geometry
    FunctionListEntry{0x8007D470, ai::side_ref_clear, 0x14},
    FunctionListEntry{0x8007D484, ai::side_kind_is_box, 0x1C},
    FunctionListEntry{0x8007D4A0, ai::side_ref_copy, 0x60},
    FunctionListEntry{0x8007D500, ai::side_ref_copy_turned, 0x58},
    FunctionListEntry{0x8007D558, ai::side_ref_from_hit, 0x30},
    FunctionListEntry{0x8007D588, ai::side_ref_equal, 0x28},
    FunctionListEntry{0x8007D5B0, ai::side_ref_point, 0x78},
    FunctionListEntry{0x8007D628, ai::point_side_test, 0x6C},
    FunctionListEntry{0x8007D69C, ai::vehicle_clearance, 0x1E8},
    FunctionListEntry{0x8007E118, ai::path_node_side_ref, 0x58},
    FunctionListEntry{0x8007E210, ai::nav_goal_of_node, 0xC4},
    FunctionListEntry{0x8007ED68, ai::nav_follow_side, 0x3C0},
    FunctionListEntry{0x8007F774, ai::nav_path_cost, 0x99C},
    FunctionListEntry{0x80080110, ai::nav_fork_score, 0x708},
    // Path node pool
    FunctionListEntry{0x8007D884, ai::path_node_alloc, 0x114},
    FunctionListEntry{0x8007D998, ai::path_pool_init, 0xC4},
    FunctionListEntry{0x8007DA5C, ai::path_node_at, 0x30},
    FunctionListEntry{0x8007DA8C, ai::path_node_next, 0x40},
    FunctionListEntry{0x8007DACC, ai::path_first_waypoint, 0xB8},
    FunctionListEntry{0x8007DB84, ai::path_node_free, 0x5C},
    FunctionListEntry{0x8007DBE0, ai::path_tree_free, 0x25C},
    FunctionListEntry{0x8007DE3C, ai::path_forks_collapse, 0x164},
    FunctionListEntry{0x8007DFA0, ai::path_chain_truncate, 0x84},
    FunctionListEntry{0x8007E024, ai::path_chain_splice, 0xF4},
    // Search control and the move target
    FunctionListEntry{0x8007E170, ai::nav_state_reset, 0x8C},
    FunctionListEntry{0x8007E1FC, ai::nav_search_reset, 0x14},
    FunctionListEntry{0x8007E2D4, ai::nav_needs_replan, 0x378},
    FunctionListEntry{0x8007E64C, ai::nav_plan_update, 0x138},
    FunctionListEntry{0x8007E784, ai::nav_path_head, 0x24},
    FunctionListEntry{0x8007E7A8, ai::nav_path_advance, 0x120},
    FunctionListEntry{0x8007E8C8, ai::nav_path_trim, 0xC0},
    FunctionListEntry{0x8007E988, ai::nav_path_clear, 0x48},
    FunctionListEntry{0x8007E9D0, ai::nav_search_start, 0x398},
    FunctionListEntry{0x8007F128, ai::nav_pick_branch, 0x474},
    FunctionListEntry{0x8007F59C, ai::nav_search_step, 0x1D8},
    FunctionListEntry{0x80080818, ai::nav_fork_push, 0x9C},
    FunctionListEntry{0x800808B4, ai::nav_fork_pop, 0x6C},
    FunctionListEntry{0x80080920, ai::nav_search_finish, 0x2A0},
    FunctionListEntry{0x8008865C, ai::move_target_point, 0xC4},
    // Goals and weapon choice
    FunctionListEntry{0x80088F84, ai::target_is_valid, 0x50},
    FunctionListEntry{0x80088FD4, ai::goal_clear, 0x34},
    FunctionListEntry{0x80089008, ai::goal_clear_kind1, 0x38},
    FunctionListEntry{0x80089040, ai::goal_set_record, 0x54},
    FunctionListEntry{0x80089094, ai::goal_set_vehicle, 0x54},
    FunctionListEntry{0x800890E8, ai::goal_heading, 0x6C},
    FunctionListEntry{0x80089154, ai::goal_point, 0xAC},
    FunctionListEntry{0x80089200, ai::weapon_choose, 0x410},
    // Move target, driving and firing, control-kind helpers
    FunctionListEntry{0x80088720, ai::move_target_clear, 0x134},
    FunctionListEntry{0x80088000, ai::move_target_reset, 0x30},
    FunctionListEntry{0x80088B6C, ai::move_target_set_point, 0x104},
    FunctionListEntry{0x80088ABC, ai::move_target_set_vehicle, 0x5C},
    FunctionListEntry{0x80088B18, ai::move_target_set_object, 0x54},
    FunctionListEntry{0x80088030, ai::move_target_track, 0x62C},
    FunctionListEntry{0x80086190, ai::detour_start, 0x78},
    FunctionListEntry{0x800859A8, ai::detour_setup, 0x3C},
    FunctionListEntry{0x80088854, ai::enemy_target_choose, 0x268},
    FunctionListEntry{0x80087EF0, ai::steer_goal_heading, 0x3C},
    FunctionListEntry{0x80087DF4, ai::aim_ready_check, 0xFC},
    FunctionListEntry{0x80087DD4, ai::weapon_refire_short, 0x20},
    FunctionListEntry{0x800873FC, ai::fire_control, 0x174},
    FunctionListEntry{0x80085E4C, ai::ai_spin_steer, 0x64},
    FunctionListEntry{0x80087F2C, ai::vehicle_lookahead, 0xD4},
    FunctionListEntry{0x80089E84, ai::vehicles_collect, 0xBC},
    FunctionListEntry{0x80089C90, ai::vehicle_relations_drop, 0x108},
    FunctionListEntry{0x80089D98, ai::mask_lowest_slot, 0x24},
    FunctionListEntry{0x80089DBC, ai::mask_first_vehicle, 0x64},
    FunctionListEntry{0x80089E20, ai::word_clear, 0x64},
    FunctionListEntry{0x80080BC0, ai::nav_steer_reset, 0x44},
    FunctionListEntry{0x80081FD8, ai::nav_stuck_reset, 0x98},
    // Path following and the forward probe
    FunctionListEntry{0x80080C04, ai::nav_steer_update, 0xC4},
    FunctionListEntry{0x80080CC8, ai::nav_flank_target, 0xB1C},
    FunctionListEntry{0x800817E4, ai::nav_path_follow, 0x50},
    FunctionListEntry{0x80081834, ai::nav_path_shortcut, 0x444},
    FunctionListEntry{0x80081C78, ai::nav_detour_vehicle, 0x22C},
    FunctionListEntry{0x80081EA4, ai::nav_segment_check, 0x134},
    FunctionListEntry{0x80082070, ai::probe_attach, 0x128},
    FunctionListEntry{0x80082198, ai::probe_update, 0x3C8},
    FunctionListEntry{0x80082560, ai::probe_detach, 0x12C},
    FunctionListEntry{0x8008268C, ai::nav_target_update, 0x1A8},
    FunctionListEntry{0x80082834, ai::nav_next_point, 0x3C},
    FunctionListEntry{0x80082870, ai::nav_point_passed, 0x220},
    FunctionListEntry{0x80082A90, ai::ai_params_apply, 0xB0},
    FunctionListEntry{0x80082B40, ai::ai_timer_reset, 0x94},
    FunctionListEntry{0x80082BD4, ai::ai_timer_step, 0x13C},
    // The AI turn and the per-frame driving
    FunctionListEntry{0x80087C38, ai::ai_vehicle_turn, 0x54},
    FunctionListEntry{0x80087C8C, ai::vehicle_ai_drive, 0x148},
    FunctionListEntry{0x80087570, ai::steer_path_follow, 0x2B4},
    FunctionListEntry{0x80087A80, ai::steer_drive, 0x1B0},
    // Goal update
    FunctionListEntry{0x80088CA8, ai::func_80088CA8, 0x2DC},
    FunctionListEntry{0x80088C70, ai::goal_record_reset, 0x38},
    FunctionListEntry{0x80083FCC, ai::object_has_data, 0x18},
    FunctionListEntry{0x80083FE4, ai::object_state7_test, 0x14},
    // Control-kind changes
    FunctionListEntry{0x80089F40, ai::func_80089F40, 0x264},
    FunctionListEntry{0x80086160, ai::ai_state_clear, 0xC},
    FunctionListEntry{0x8008616C, ai::ai_enter_exit, 0x24},
    FunctionListEntry{0x80085C30, ai::ai_exit_setup, 0x94},
    // Tank commands
    FunctionListEntry{0x800866B0, ai::team_bit_of, 0x50},
    FunctionListEntry{0x80086700, ai::tank_command_init, 0x140},
    FunctionListEntry{0x80086840, ai::tank_command_choose, 0x1E0},
    FunctionListEntry{0x80086A20, ai::tank_command_update, 0x2CC},
    FunctionListEntry{0x80086CEC, ai::vehicle_command_score, 0x308},
    FunctionListEntry{0x80086FF4, ai::tank_command_dispatch, 0x248},
    FunctionListEntry{0x8008723C, ai::func_8008723C, 0x194},
    // States with their own movement
    FunctionListEntry{0x80083FF8, ai::raid_target_in_reach, 0x22C},
    FunctionListEntry{0x80084224, ai::ai_enter_raid, 0x54},
    FunctionListEntry{0x80084278, ai::ai_raid_update, 0x48C},
    FunctionListEntry{0x80085CC4, ai::ai_exit_steer, 0x94},
    FunctionListEntry{0x80085D58, ai::ai_exit_update, 0x50},
    FunctionListEntry{0x8008355C, ai::ai_enter_circle, 0x2B0},
    FunctionListEntry{0x80083A80, ai::ai_circle_update, 0x1F0},
    FunctionListEntry{0x800859E4, ai::ai_detour_update, 0x24C},
    FunctionListEntry{0x800857F0, ai::detour_point_pick, 0x1B8},
    // State machine
    FunctionListEntry{0x80086208, ai::func_80086208, 0x358},
    FunctionListEntry{0x80086560, ai::ai_state_update, 0x150},
    FunctionListEntry{0x80082D10, ai::ai_enter_hold, 0x88},
    FunctionListEntry{0x80082D98, ai::ai_enter_patrol, 0x184},
    FunctionListEntry{0x80082F1C, ai::ai_patrol_update, 0x7C},
    FunctionListEntry{0x80082F98, ai::ai_enter_search, 0x50},
    FunctionListEntry{0x80082FE8, ai::ai_enter_follow, 0x40},
    FunctionListEntry{0x80083028, ai::ai_follow_update, 0x8C},
    FunctionListEntry{0x800830B4, ai::ai_enter_hunt, 0x44},
    FunctionListEntry{0x800830F8, ai::ai_hunt_update, 0x90},
    FunctionListEntry{0x80083188, ai::ai_enter_wait, 0x48},
    FunctionListEntry{0x800831D0, ai::ai_wait_update, 0x60},
    FunctionListEntry{0x80083230, ai::nearest_object28, 0x1EC},
    FunctionListEntry{0x8008341C, ai::ai_enter_chase28, 0x48},
    FunctionListEntry{0x80083464, ai::ai_chase28_update, 0xF8},
    FunctionListEntry{0x80083C70, ai::ai_enter_seek7, 0x50},
    FunctionListEntry{0x80083CC0, ai::ai_seek7_update, 0xE8},
    FunctionListEntry{0x80083DA8, ai::ai_enter_escort, 0x48},
    FunctionListEntry{0x80083DF0, ai::ai_escort_update, 0x1DC},
    FunctionListEntry{0x80084704, ai::ai_enter_repair, 0x48},
    FunctionListEntry{0x8008474C, ai::ai_repair_update, 0x19C},
    FunctionListEntry{0x80085DA8, ai::actor_state_step, 0xA4},
    FunctionListEntry{0x80085EB0, ai::ai_spin_update, 0xCC},
    FunctionListEntry{0x80085F7C, ai::ai_enter_act, 0xB8},
    FunctionListEntry{0x80086034, ai::ai_act_update, 0x12C},
    // Reached through the state tables, not written yet: they stop the program naming their address.
    FunctionListEntry{0x800852F8, kiln::missing_function<0x800852F8>, 0x144},  // ai_enter_rail
    FunctionListEntry{0x800854C4, kiln::missing_function<0x800854C4>, 0x32C},  // ai_rail_update
    FunctionListEntry{0x8008380C, kiln::missing_function<0x8008380C>, 0x274},  // ai_circle_steer
    FunctionListEntry{0x8008543C, kiln::missing_function<0x8008543C>, 0x88},   // ai_rail_steer
    // Arc record, pair relations and type radii
    FunctionListEntry{0x800873D0, ai::arc_range_init, 0x2C},
    FunctionListEntry{0x80087824, ai::arc_sine_range, 0x25C},
    FunctionListEntry{0x80089610, ai::pair_table_init, 0x74},
    FunctionListEntry{0x80089684, ai::pair_relations_update, 0x60C},
    FunctionListEntry{0x8008A1A4, ai::actor_distance_update, 0x254},
    // Controller and turns
    FunctionListEntry{0x80087C30, ai::ai_turn_spare, 0x8},
    FunctionListEntry{0x8008A3F8, ai::turn_ring_refresh, 0x234},
    FunctionListEntry{0x8008A62C, ai::turn_ring_next, 0x298},
    FunctionListEntry{0x8008A8C4, ai::objlist_spawn, 0x284},
    FunctionListEntry{0x8008AB48, ai::ai_controller_update, 0x238},
};

}  // namespace

// The array converts to a span that holds a pointer and the element count, so nothing is copied
// and the length follows the table by itself. The view stays valid for the whole run because the
// array has static storage, and its const elements can't be changed through it. As a constexpr
// object the table is complete before any dynamic initialization, so even another file's static
// initializer may call this. The array has internal linkage, which leaves this function as the way
// for other files to reach it.
std::span<const FunctionListEntry> ai_functions() { return kAiFunctions; }

}  // namespace game
