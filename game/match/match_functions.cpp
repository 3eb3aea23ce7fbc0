// The match module's entries of the game's function table: the outcome rules. ROM sizes run from
// each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: match_functions.

#include <array>

#include "match/level_tables.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "match/message_sequence.hpp"
#include "match/outcome.hpp"
#include "match/progress_code.hpp"
#include "match/tank_messages.hpp"
#include "match/tank_queries.hpp"
#include "match/tank_views.hpp"
#include "match/vehicle_choice.hpp"
#include "match/vehicle_spawners.hpp"
#include "match/view_placeholder.hpp"

namespace game {

namespace {

// Each row ties a routine's address in the image to the C++ function that stands for it and to its
// size in bytes. For instance text_table_a at 0x800E8C88 plus 0x1AC gives 0x800E8E34, where
// text_table_b starts. The rows are not in strict address order: tank_count_class13 at 0x800A97FC
// comes after tank_vehicles_walk_filtered at 0x800A9928, and the class 6 and class 13 rows follow
// 0x800E98F8 with lower addresses. A binary search over the list as it stands would therefore miss
// entries. The array length is deduced, so a new row needs no count changed.
constexpr std::array kMatchFunctions = {
    FunctionListEntry{0x80099830, step_music_play, 0x78},
    FunctionListEntry{0x8009A4C8, slot_order_shuffle, 0x230},
    FunctionListEntry{0x8009A6F8, level_start_single, 0x264},
    FunctionListEntry{0x8009A95C, level_start_match, 0x380},
    FunctionListEntry{0x8009ACDC, slot_setting_level, 0x15C},
    FunctionListEntry{0x8009AE38, match_start, 0x2B8},
    FunctionListEntry{0x8009B35C, player_side_lose, 0x6C},
    FunctionListEntry{0x8009B3C8, player_side_win, 0x6C},
    FunctionListEntry{0x8009B694, func_8009B694, 0xA04},
    FunctionListEntry{0x8009C098, outcome_decide_late, 0x284},
    FunctionListEntry{0x8009C31C, mission_state_update, 0x208},
    FunctionListEntry{0x8009D144, game_type_in_7_14, 0x24},
    FunctionListEntry{0x8009D168, match_music_random, 0x64},
    FunctionListEntry{0x8009D1CC, setting_for_mode, 0xA4},
    FunctionListEntry{0x800A2E30, class0_spawn, 0x2C},
    FunctionListEntry{0x800A2E5C, class0_update, 0x90},
    FunctionListEntry{0x800A6B7C, class3_spawn, 0xA4},
    FunctionListEntry{0x800A6C20, class3_update, 0x40C},
    FunctionListEntry{0x800A702C, class3_event, 0x64},
    FunctionListEntry{0x800A77A8, tank_setup, 0x5C8},
    FunctionListEntry{0x800A7D70, match_setup_players, 0x33C},
    FunctionListEntry{0x800A80AC, single_setup_players, 0x5E4},
    FunctionListEntry{0x800A8690, pause_request_check, 0x12C},
    FunctionListEntry{0x800A87BC, tank_slots_reset, 0x1F4},
    FunctionListEntry{0x800A89B0, team_score_add, 0x164},
    FunctionListEntry{0x800A8B14, tank_camera_release, 0x24},
    FunctionListEntry{0x800A8B38, tank_view_refresh, 0x21C},
    FunctionListEntry{0x800A8D54, tank_follow_object, 0xE8},
    FunctionListEntry{0x800A8E3C, tank_camera_resume, 0x48},
    FunctionListEntry{0x800A8E84, tank_camera_toggle, 0xB0},
    FunctionListEntry{0x800A8F34, tank_choice_list_build, 0x120},
    FunctionListEntry{0x800A9054, tank_choice_clear, 0x2C},
    FunctionListEntry{0x800A9080, tank_spawn_vehicle, 0x21C},
    FunctionListEntry{0x800A929C, tank_vehicle_lost, 0x134},
    FunctionListEntry{0x800A93D0, tank_follow_second, 0x12C},
    FunctionListEntry{0x800A94FC, tank_follow_vehicle, 0x164},
    FunctionListEntry{0x800A9660, tank_toggle_follow, 0x58},
    FunctionListEntry{0x800A96B8, tank_flag_check, 0x94},
    FunctionListEntry{0x800A974C, tank_can_add_unit, 0x30},
    FunctionListEntry{0x800A977C, tank_vehicle_price_sum, 0x80},
    FunctionListEntry{0x800A98B8, tank_vehicles_walk, 0x70},
    FunctionListEntry{0x800A9928, tank_vehicles_walk_filtered, 0x11C},
    FunctionListEntry{0x800A97FC, tank_count_class13, 0xBC},
    FunctionListEntry{0x800A9A44, tank_slot_rotate, 0x54},
    FunctionListEntry{0x800A9A98, tank_score_add, 0xCC},
    FunctionListEntry{0x800A9B64, post_message_with_sfx, 0x84},
    FunctionListEntry{0x800E8C88, text_table_a, 0x1AC},
    FunctionListEntry{0x800E8E34, text_table_b, 0x15C},
    FunctionListEntry{0x800E8F90, text_table_c, 0xA0},
    FunctionListEntry{0x800E9030, text_table_d, 0x15C},
    FunctionListEntry{0x800E918C, level_param_by_index, 0x164},
    FunctionListEntry{0x800E92F0, objective_step, 0x134},
    FunctionListEntry{0x800E9424, current_step_entry, 0x28},
    FunctionListEntry{0x800E944C, progress_code_decode, 0x268},
    FunctionListEntry{0x800E96B4, progress_code_encode, 0x244},
    FunctionListEntry{0x800E98F8, time_left_hundredths, 0x98},
    FunctionListEntry{0x800D6E40, class6_spawn, 0xAC},
    FunctionListEntry{0x800D6EEC, class6_update, 0x74C},
    FunctionListEntry{0x800D7638, class6_draw, 0x728},
    FunctionListEntry{0x800D7D60, class6_event, 0x74},
    FunctionListEntry{0x800DE930, class13_spawn, 0x164},
    FunctionListEntry{0x800DEA94, class13_group_count_down, 0x2C},
    FunctionListEntry{0x800DEAC0, class13_group_unlink, 0x38},
    FunctionListEntry{0x800DEAF8, class13_blocked_for_tank, 0x24},
    FunctionListEntry{0x800DEB1C, class13_update, 0x290},
    FunctionListEntry{0x800DEDAC, class13_link_groups, 0x130},
    FunctionListEntry{0x800DEEDC, class13_ring_remove, 0x5C},
    FunctionListEntry{0x800DEF38, class13_draw, 0x18C},
};

}  // namespace

// Hands out a view and copies nothing. The array is a namespace-scope constant with static
// storage, so the span stays valid for the whole run and the caller has nothing to release. Its
// elements are const, so a reader that wants another order, such as one sorted by address, has to
// copy them first. The array sits in an unnamed namespace, which makes this function the way for
// other source files to reach it, and the length of the span follows the number of rows.
std::span<const FunctionListEntry> match_functions() { return kMatchFunctions; }

}  // namespace game
