// The views' entries of the game's function table.
#include "function_table.hpp"
// Its part of that header: view_functions.

#include <array>

#include "views/cameras.hpp"
#include "views/drawing.hpp"
#include "views/layout.hpp"
#include "views/level_pieces.hpp"
#include "views/lights.hpp"
#include "views/occlusion.hpp"
#include "views/views.hpp"

namespace game {

namespace {

// Each entry pairs an address in the game with the routine that stands for it here and the length
// of its code in bytes. The length can be checked against neighbours: 0x800A61A0 + 0x180 =
// 0x800A6320, where the next entry starts. Some entries have gaps after them, and the order is not
// strictly by address: view_point_visible and view_quad_visible follow occlusion_rect_visible
// although their addresses are lower. A search that needs sorted input must therefore sort first.
// The array takes its size from the list, so a new entry needs no count to be changed.
constexpr std::array kViewFunctions = {
    FunctionListEntry{0x800A61A0, camera_init_view, 0x180},
    FunctionListEntry{0x800A6320, camera_clip_eye, 0x268},
    FunctionListEntry{0x800A6588, camera_update, 0x534},
    FunctionListEntry{0x800A6ABC, camera_set_followed, 0x20},
    FunctionListEntry{0x800A6ADC, camera_mount_glide, 0x2C},
    FunctionListEntry{0x800A6B08, camera_mount_now, 0x30},
    FunctionListEntry{0x800A6B38, camera_glide_from, 0x24},
    FunctionListEntry{0x800A6B5C, camera_set_attachment, 0x20},
    FunctionListEntry{0x800A7090, camera_shake_at, 0x1FC},
    FunctionListEntry{0x800A7290, record_fields_init, 0x30},
    FunctionListEntry{0x800A72C0, view_layout_setup, 0x3A4},
    FunctionListEntry{0x800A7664, views_projection_update, 0x144},
    FunctionListEntry{0x800A9BF0, light_area_set_ambient, 0x34},
    FunctionListEntry{0x800A9C24, light_set_directional, 0xA8},
    FunctionListEntry{0x800A9CCC, light_area_add_point, 0x84},
    FunctionListEntry{0x800A9D50, light_table_clear, 0x28},
    FunctionListEntry{0x800A9D78, light_global_dl, 0x148},
    FunctionListEntry{0x800A9EC0, light_area_reset_points, 0x50},
    FunctionListEntry{0x800A9F10, light_area_lists_build, 0x148},
    FunctionListEntry{0x800AA058, object_light_dl, 0x540},
    FunctionListEntry{0x800AA598, light_entry_word, 0x2C},
    FunctionListEntry{0x800AA5D0, view_point_in_wedge, 0x94},
    FunctionListEntry{0x800AAAE0, occlusion_columns_clear, 0x134},
    FunctionListEntry{0x800AAC14, occlusion_span_insert, 0x28C},
    FunctionListEntry{0x800AAEA0, occlusion_segment_project, 0xAE0},
    FunctionListEntry{0x800AB980, occluder_rect_insert, 0x4EC},
    FunctionListEntry{0x800ABE6C, occlusion_collect_ids, 0xCC},
    FunctionListEntry{0x800ABF38, occlusion_span_visible, 0x600},
    FunctionListEntry{0x800AC538, occlusion_rect_visible, 0x4B0},
    FunctionListEntry{0x800AA664, view_point_visible, 0x244},
    FunctionListEntry{0x800AA8A8, view_quad_visible, 0x238},
    FunctionListEntry{0x800AC9E8, view_records_build, 0x2CC},
    FunctionListEntry{0x800ACCB4, view_project_point, 0x1BC},
    FunctionListEntry{0x800ACF20, views_visible_mask_shape, 0xC0},
    FunctionListEntry{0x800ACFE0, views_visible_mask_b, 0xA8},
    FunctionListEntry{0x800AD088, views_visible_mask_rect, 0xC4},
    FunctionListEntry{0x800AD14C, views_visible_mask, 0x55C},
    FunctionListEntry{0x800AD6A8, object_draw_textured_views, 0x300},
    FunctionListEntry{0x800AD9A8, model_build_view_lists, 0x2F8},
    FunctionListEntry{0x800ADCA0, model_draw_views_prefix_first, 0x4E4},
    FunctionListEntry{0x800AE184, object_draw_views_b, 0x34C},
    FunctionListEntry{0x800AE4D0, object_draw_in_views, 0x240},
    FunctionListEntry{0x800AE710, part_draw_in_views, 0xE0},
    FunctionListEntry{0x800AE7F0, part_draw_in_views_prefixed, 0x500},
    FunctionListEntry{0x800AECF0, beam_draw_views, 0x44C},
    FunctionListEntry{0x800AF13C, model_draw_facing_views, 0x300},
    FunctionListEntry{0x800AF978, level_pieces_draw_view, 0x8F0},
    FunctionListEntry{0x800B0268, level_draw_views, 0x6C},
};

}  // namespace

// Hands out a window onto the constant array without copying it. The array has static storage, so
// the span stays valid for the whole run, and its length follows the list. Because the array is a
// compile-time constant, it is complete before any dynamic initialiser runs, and code that
// collects the tables during start-up can already read it.
std::span<const FunctionListEntry> view_functions() { return kViewFunctions; }

}  // namespace game
