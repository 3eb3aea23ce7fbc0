// The vehicle code's entries of the game's function table, with the sprite helpers that lie among it
// in the game image. ROM sizes run from each routine's address to the next known function of the
// image.
#include "function_table.hpp"
// Its part of that header: vehicle_functions.

#include <array>

#include "vehicles/vehicles.hpp"

namespace game {

namespace {

// Element type and count are deduced from the list, so a new routine needs only its own line.
// Entries run in ascending address order, and an address plus its size gives the next entry where
// the routines adjoin: 0x8008AD80 + 0x84 = 0x8008AE04, where class4_spawn starts. From there the
// run has no gap up to 0x80095C50, the end of object_stop_sound. The sprite helpers before it and
// random_scatter after it stand apart. A changed address or size therefore has to be checked
// against its neighbours.
constexpr std::array kVehicleFunctions = {
    // Sprite helpers of the game screens
    FunctionListEntry{0x8007D33C, anim_timer_step, 0x60},
    FunctionListEntry{0x8007D39C, sprite_draw_composite, 0x2F8},
    FunctionListEntry{0x8007D694, nop_callback, 0x8},
    // Records, creation and release
    FunctionListEntry{0x8008AD80, clear_block_801AD128, 0x84},
    FunctionListEntry{0x8008AE04, class4_spawn, 0x8CC},
    FunctionListEntry{0x8008B6D0, vehicle_release, 0x15C},
    FunctionListEntry{0x8008B82C, object_destroy_effects, 0x530},
    FunctionListEntry{0x8008BD5C, object_hit_notify, 0x200},
    FunctionListEntry{0x8008BF5C, vehicle_hit_response, 0x458},
    FunctionListEntry{0x8008C3B4, weapon_muzzle_point, 0x224},
    FunctionListEntry{0x8008C5D8, func_8008C5D8, 0x2048},
    FunctionListEntry{0x8008E620, weapon_refire_interval, 0x160},
    FunctionListEntry{0x8008E780, player_action_update, 0x534},
    FunctionListEntry{0x8008ECB4, func_8008ECB4, 0x748},
    FunctionListEntry{0x8008F3FC, cell_spot_blocked, 0xB0},
    FunctionListEntry{0x8008F4AC, vehicle_spot_test, 0x3C8},
    FunctionListEntry{0x8008F874, vehicle_teleport_step, 0x7CC},
    FunctionListEntry{0x80090040, vehicle_reentry_step, 0x280},
    FunctionListEntry{0x800902C0, tread_scroll_update, 0x34C},
    FunctionListEntry{0x8009060C, vehicle_collision_response, 0x3C0},
    FunctionListEntry{0x800909CC, vehicle_move, 0x280},
    FunctionListEntry{0x80090C4C, vehicle_touch_objects, 0x180},
    FunctionListEntry{0x80090DCC, vehicle_type_controls, 0x99C},
    FunctionListEntry{0x80091768, vehicle_update, 0xFE0},
    FunctionListEntry{0x80092748, class4_update, 0x34},
    FunctionListEntry{0x8009277C, vehicle_squash_matrix, 0x220},
    FunctionListEntry{0x8009299C, vehicle_glow_draw, 0x29C},
    FunctionListEntry{0x80092C38, vehicle_build_dl, 0x1B0C},
    FunctionListEntry{0x80094744, class4_draw, 0x80},
    FunctionListEntry{0x800947C4, class4_prim_color, 0xBC},
    FunctionListEntry{0x80094880, vehicle_damage_apply, 0x2C0},
    FunctionListEntry{0x80094B40, part_matrix_build, 0x1A4},
    FunctionListEntry{0x80094CE4, vehicle_contact_event, 0x2D8},
    FunctionListEntry{0x80094FBC, vehicle_change_side, 0x1AC},
    FunctionListEntry{0x80095168, vehicle_blast_convert, 0x27C},
    FunctionListEntry{0x800953E4, vehicle_blast_event, 0x590},
    FunctionListEntry{0x80095974, class4_event, 0x1DC},
    FunctionListEntry{0x80095B50, is_pair_2_and_1, 0x18},
    FunctionListEntry{0x80095B68, object_flag_test, 0x28},
    FunctionListEntry{0x80095B90, sfx_play_auto, 0x54},
    FunctionListEntry{0x80095BE4, object_stop_sound, 0x6C},
    FunctionListEntry{0x80096294, random_scatter, 0x190},
};

}  // namespace

// The span only points at the array and copies nothing. That is sound because a constexpr array at
// namespace scope has static storage and lives as long as the program, so a caller may keep the
// span. The entries are const and cannot be altered through it.
std::span<const FunctionListEntry> vehicle_functions() { return kVehicleFunctions; }

}  // namespace game
