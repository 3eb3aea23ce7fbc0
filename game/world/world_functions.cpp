// The game world's entries of the game's function table: the bump heap, the spatial cells, the
// footprint geometry and the collision queries, the level loaders and the placement code.
#include <array>

#include "function_table.hpp"
#include "world/bump_heap.hpp"
#include "world/cells.hpp"
#include "world/collision.hpp"
#include "world/footprint.hpp"

namespace game {

namespace {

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
};

}  // namespace

std::span<const FunctionListEntry> world_functions() { return kWorldFunctions; }

}  // namespace game
