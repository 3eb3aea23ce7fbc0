// The math module's entries of the game's function table. ROM sizes run from each function's
// address to the next function of the image.
#include "function_table.hpp"
// Its part of that header: system_math_functions.

#include <array>

#include "system/angle.hpp"
#include "system/libm.hpp"
#include "system/matrix.hpp"
#include "system/random.hpp"
#include "system/trig.hpp"
#include "system/vector.hpp"

namespace game {

namespace {

// The table is grouped by subject, not sorted by address: vec2_rotate at 0x8009FF1C stands before
// mtx4_identity at 0x8009EEE0, so code that needs address order must sort a copy. A size is the
// distance to the next start: 0x8009D4B0 + 0x60 = 0x8009D510, where cos_lookup begins. One pair
// nests: mtx4_rotation_axis_b covers 0x8009EFD4 to 0x8009F090, and its tail entry starts inside at
// 0x8009F02C and ends at the same address. The array type takes its length from the entries, but
// the table's test pins the count, so adding a routine means changing both.
constexpr std::array kMathFunctions = {
    // Angle table and trigonometry
    FunctionListEntry{0x8009D4B0, sin_lookup, 0x60},
    FunctionListEntry{0x8009D510, cos_lookup, 0x68},
    FunctionListEntry{0x8009D578, asin_angle, 0x3C},
    FunctionListEntry{0x8009D5B4, acos_angle, 0x128},
    FunctionListEntry{0x8009D6DC, angle_sub, 0x1C},
    // Angles
    FunctionListEntry{0x8009D6F8, angle_add_dir, 0x34},
    FunctionListEntry{0x8009D72C, angle_in_arc, 0x30},
    FunctionListEntry{0x8009D75C, angle_turn_toward, 0xC0},
    FunctionListEntry{0x8009D81C, angle_abs_diff, 0x34},
    FunctionListEntry{0x8009D850, angle_diff_dir, 0x50},
    // Random numbers
    FunctionListEntry{0x8009D8A0, random_float, 0x74},
    FunctionListEntry{0x8009D914, random_u32, 0x120},
    FunctionListEntry{0x8009DA34, random_set_seed, 0x10},
    // Vectors
    FunctionListEntry{0x8009DA44, vec2_sub, 0x6C},
    FunctionListEntry{0x8009DAB0, vec2_from_angle, 0x5C},
    FunctionListEntry{0x8009DB0C, vec2_scale, 0x20},
    FunctionListEntry{0x8009DB2C, vec2_set_length_approx, 0x2C4},
    FunctionListEntry{0x8009DDF0, vec2_heading_approx, 0x1BC},
    FunctionListEntry{0x8009DFAC, vec2_heading, 0x98},
    FunctionListEntry{0x8009E044, vec2_add, 0x24},
    FunctionListEntry{0x8009E068, vec2_move_toward, 0x1E8},
    FunctionListEntry{0x8009E948, vec2_normalize, 0x80},
    FunctionListEntry{0x8009E9C8, point_heading, 0x1A0},
    FunctionListEntry{0x8009EB68, segment_plane_intersect, 0xA4},
    FunctionListEntry{0x8009EC0C, vec3_normalize, 0xF4},
    FunctionListEntry{0x8009FF1C, vec2_rotate, 0x9C},
    // Float matrices
    FunctionListEntry{0x8009EEE0, mtx4_identity, 0x50},
    FunctionListEntry{0x8009EF30, mtx4_set_translation, 0x1C},
    FunctionListEntry{0x8009EF4C, mtx4_rotation_axis_a, 0x88},
    FunctionListEntry{0x8009EFD4, mtx4_rotation_axis_b, 0xBC},
    FunctionListEntry{0x8009F02C, mtx4_rotation_axis_b_tail, 0x64},
    FunctionListEntry{0x8009F090, mtx3_from_angles, 0x164},
    FunctionListEntry{0x8009F1F4, mtx4_rotate_vec3, 0x94},
    FunctionListEntry{0x8009F288, mtx4_transform_point, 0xAC},
    FunctionListEntry{0x8009F334, mtx4_transform_point_div, 0x110},
    FunctionListEntry{0x8009F444, mtx4_copy_rows, 0x70},
    FunctionListEntry{0x8009F4B4, mtx4_multiply, 0x84},
    FunctionListEntry{0x8009F538, mtx3_multiply, 0x230},
    FunctionListEntry{0x8009F768, mtx3_transpose_copy, 0xBC},
    FunctionListEntry{0x8009F824, mtx4_scale, 0x7C},
    FunctionListEntry{0x8009F8A0, mtx4_rotate_xy, 0x164},
    FunctionListEntry{0x8009FA04, mtx4_rotate_xz, 0x164},
    FunctionListEntry{0x8009FB68, mtx4_rotate_yz, 0x164},
    FunctionListEntry{0x8009FCCC, mtx4_from_object, 0x250},
    FunctionListEntry{0x8009FFB8, mtx4_segment_strip, 0x798},
    // N64 library float routines
    FunctionListEntry{0x80107A30, lib_mtx_look_at_f, 0x2B8},
    FunctionListEntry{0x80107CE8, lib_mtx_look_at, 0x78},
    FunctionListEntry{0x80108DC0, lib_mtx_float_to_fixed, 0x100},
    FunctionListEntry{0x80108EC0, lib_mtx_identity_f, 0x88},
    FunctionListEntry{0x80108F48, lib_mtx_identity, 0x30},
    FunctionListEntry{0x80108F78, lib_mtx_fixed_to_float, 0x118},
    FunctionListEntry{0x80109090, lib_mtx_perspective_f, 0x230},
    FunctionListEntry{0x801092C0, lib_mtx_perspective, 0x60},
    FunctionListEntry{0x80109320, lib_cosf, 0x170},
    FunctionListEntry{0x8010E970, lib_mtx_rotate_f, 0x194},
    FunctionListEntry{0x8010EB04, lib_mtx_rotate, 0x5C},
    FunctionListEntry{0x8010EB60, lib_vec3_normalize_f, 0x90},
    FunctionListEntry{0x8010FC20, lib_float_poly, 0x340},
    FunctionListEntry{0x80110550, lib_sqrtf, 0x10},
};

}  // namespace

// The span points straight into kMathFunctions, which has static storage, so it stays valid for
// the whole run and nothing is copied or freed. Repeated calls view the same array, which is why a
// begin() from one call may be paired with an end() from another, as the overlap test does. The
// elements are const: a caller that wants another order or other functions has to work on its own
// copy. The length travels with the span, so no count is declared in this file.
std::span<const FunctionListEntry> system_math_functions() { return kMathFunctions; }

}  // namespace game
