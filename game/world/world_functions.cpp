// The game world's entries of the game's function table: the bump heap, the spatial cells, the
// footprint geometry and the collision queries, the level loaders and the placement code.
#include "function_table.hpp"
// Its part of that header: world_functions.

#include <array>

#include "world/bump_heap.hpp"
#include "world/cells.hpp"
#include "world/collision.hpp"
#include "world/footprint.hpp"
#include "world/level_load.hpp"
#include "world/placement.hpp"

namespace game {

namespace {

// Ties fixed N64 addresses to the C++ functions that stand for the code there, and hands the whole
// list out through one accessor. Each row holds an address, a function and a length in bytes:
// 0x800ACE70 plus 0x44 gives 0x800ACEB4, the address of the next row. A changed address or length
// should therefore still fit its neighbours, though gaps occur, as between 0x800B06A8 plus 0x30
// and 0x800B06E0. Rows are grouped by subject, so addresses do not rise through the table. The
// array takes its length from the rows, which works because each one spells out the same entry
// type.
constexpr std::array kWorldFunctions = {
    // Bump heap
    FunctionListEntry{0x800ACE70, bump_heap_init, 0x44},
    FunctionListEntry{0x800ACEB4, bump_alloc8, 0x6C},
    // Spatial cells
    FunctionListEntry{0x800B06E0, cell_grid_init, 0xF4},
    FunctionListEntry{0x800B07D4, cell_record_init, 0x59C},
    FunctionListEntry{0x800B0D70, cell_list_remove, 0xC8},
    FunctionListEntry{0x800B0E38, cell_entity_link, 0x114},
    FunctionListEntry{0x800B0F4C, cell_entity_unlink, 0x150},
    FunctionListEntry{0x800B109C, cell_entity_set_shape, 0x200},
    FunctionListEntry{0x800B129C, cell_entity_move_to, 0x20C},
    FunctionListEntry{0x800B14A8, cell_entity_move_clamped, 0x168},
    FunctionListEntry{0x800B1610, cell_entity_set_cell, 0x58},
    FunctionListEntry{0x800B1668, cell_entity_set_pos_cell, 0x230},
    FunctionListEntry{0x800B1898, cell_entity_place, 0x7C4},
    FunctionListEntry{0x800B205C, cell_entity_probe, 0x29C},
    FunctionListEntry{0x800B22F8, cell_entity_free, 0x6C},
    // Footprint geometry
    FunctionListEntry{0x800B2364, vec2_rotate_exact, 0x124},
    FunctionListEntry{0x800B2488, entity_box_push_dir, 0x408},
    FunctionListEntry{0x800B2890, entity_box_contains_point, 0x354},
    FunctionListEntry{0x800B2BE4, shape_corners_rotate, 0x210},
    FunctionListEntry{0x800B2DF4, entity_box_separated, 0x224},
    FunctionListEntry{0x800B3018, entity_box_contact, 0x3E4},
    FunctionListEntry{0x800B3B60, segment_box_entry, 0x734},
    FunctionListEntry{0x800B4294, segment_box_entry_3d, 0x3F0},
    // Collision queries
    FunctionListEntry{0x800B33FC, cell_entity_pair_test, 0x108},
    FunctionListEntry{0x800B3504, cell_list_collect, 0x244},
    FunctionListEntry{0x800B3748, cell_collide_query, 0x418},
    FunctionListEntry{0x800B4684, cell_list_segment, 0x35C},
    FunctionListEntry{0x800B49E0, cell_segment_query, 0x750},
    FunctionListEntry{0x800B5130, cell_point_query, 0x5F8},
    // Level start, areas and environment
    FunctionListEntry{0x800AF43C, level_load_init, 0x53C},
    FunctionListEntry{0x800B02D4, area_contains_point, 0x90},
    FunctionListEntry{0x800B0364, area_inner_contains_point, 0x90},
    FunctionListEntry{0x800B03F4, start_entry_set, 0x50},
    FunctionListEntry{0x800B0444, return_one, 0x8},
    FunctionListEntry{0x800B044C, env_record_apply, 0x94},
    FunctionListEntry{0x800B04E0, node_color_apply, 0x114},
    FunctionListEntry{0x800B05F4, level_env_store, 0xB4},
    FunctionListEntry{0x800B06A8, node_color_set, 0x30},
    // Model banks and level data
    FunctionListEntry{0x800B99AC, shared_materials_reset, 0x104},
    FunctionListEntry{0x800B9AB0, model_tank_colour_apply, 0xDC},
    FunctionListEntry{0x800B9B8C, dl_patch_modes, 0xDC},
    FunctionListEntry{0x800B9C68, material_texture_count, 0x36C},
    FunctionListEntry{0x800B9FD4, subpart_require, 0x35C},
    FunctionListEntry{0x800BA330, level_requirements_scan, 0x390},
    FunctionListEntry{0x800BA6C0, level_load_data, 0xBE0},
    FunctionListEntry{0x800BB2A0, common_requirements_scan, 0x29C},
    FunctionListEntry{0x800BB53C, level_load_graphics, 0x880},
    // Placement
    FunctionListEntry{0x800DF0D0, piece_transform_build, 0x2E8},
    FunctionListEntry{0x800DF3B8, placement_needs_piece, 0x1A0},
    FunctionListEntry{0x800DF558, level_piece_add, 0xE4},
    FunctionListEntry{0x800DF63C, piece_size_class, 0x11C},
    FunctionListEntry{0x800DF758, bank_model_record, 0x48},
    FunctionListEntry{0x800DF7A0, placement_instances_find, 0xFC},
    FunctionListEntry{0x800DF89C, cell_entity_place_model, 0x1C0},
    FunctionListEntry{0x800DFA5C, placement_spawn, 0x1AE4},
    FunctionListEntry{0x800E8380, level_bank_ranges, 0x908},
};

}  // namespace

// Returns a read-only view of the table, copying nothing and calling none of the listed functions.
// The array is a constant with static storage, so the view stays valid for the whole run and may
// be requested even while other files' globals are still being initialised. The span takes its
// length from the array, so an added row reaches callers with no count to update here. Callers
// receive the rows in table order: segment_box_entry at 0x800B3B60 comes before
// cell_entity_pair_test at 0x800B33FC, so a binary search by address would need a sorted copy
// first.
std::span<const FunctionListEntry> world_functions() { return kWorldFunctions; }

}  // namespace game
