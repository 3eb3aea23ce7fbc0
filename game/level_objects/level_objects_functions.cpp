// The level objects' and the radial broadcast's entries of the game's function table. ROM sizes run
// from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: level_object_functions.

#include <array>

#include "level_objects/barrage.hpp"
#include "level_objects/billboards.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/burn_mark.hpp"
#include "level_objects/class21.hpp"
#include "level_objects/class22.hpp"
#include "level_objects/class24.hpp"
#include "level_objects/class26.hpp"
#include "level_objects/class29.hpp"
#include "level_objects/drop.hpp"
#include "level_objects/flame.hpp"
#include "level_objects/flash.hpp"
#include "level_objects/hidden_gun.hpp"
#include "level_objects/hit_marks.hpp"
#include "level_objects/level_models.hpp"
#include "level_objects/lobbed.hpp"
#include "level_objects/mines.hpp"
#include "level_objects/near_views.hpp"
#include "level_objects/popup.hpp"
#include "level_objects/ribbons.hpp"
#include "level_objects/seeker.hpp"
#include "level_objects/sparks.hpp"
#include "level_objects/wave.hpp"
#include "level_objects/wreck.hpp"

namespace game {

namespace {

// Ties addresses in the game image to the native routines that stand for them, with the size in
// bytes as the third value. Entries are in ascending address order, so a new one belongs at its
// sorted place. A size can be checked against its neighbour: class36_update starts at 0x800EC8E8
// and spans 0x5D4 bytes, which gives 0x800ECEBC, the address of class36_draw. Some neighbours are
// further apart: class29_spawn ends at 0x800F7650, while class30_spawn starts at 0x800F7C30. The
// array's length is deduced from the list, so there is no count to keep in step.
constexpr std::array kLevelObjectFunctions = {
    FunctionListEntry{0x800E9E80, class21_spawn, 0x2CC},
    FunctionListEntry{0x800EA14C, class21_notify_contacts, 0xD8},
    FunctionListEntry{0x800EA224, class21_update, 0x4F0},
    FunctionListEntry{0x800EA714, class21_draw, 0x1E0},
    FunctionListEntry{0x800EA8F4, class21_contact, 0x70},
    FunctionListEntry{0x800EA964, class21_query, 0x5C},
    FunctionListEntry{0x800EA9C0, class21_blast_hit, 0xA8},
    FunctionListEntry{0x800EAA68, class21_damage, 0x14},
    FunctionListEntry{0x800EAA7C, class21_event, 0x1B4},
    FunctionListEntry{0x800EAC30, class22_spawn, 0x228},
    FunctionListEntry{0x800EAE58, class32_draw, 0x114},
    FunctionListEntry{0x800EAF6C, class22_destroy, 0x590},
    FunctionListEntry{0x800EB4FC, class22_event, 0x2C0},
    FunctionListEntry{0x800EB720, class47_spawn_group, 0x9C},
    FunctionListEntry{0x800EB7BC, class61_update, 0x7C},
    FunctionListEntry{0x800EB838, class47_spawn, 0xFC},
    FunctionListEntry{0x800EB934, class47_update, 0x164},
    FunctionListEntry{0x800EBA98, billboard_jitter_copy, 0x308},
    FunctionListEntry{0x800EBDA0, class47_draw, 0x1E0},
    FunctionListEntry{0x800EBF80, radial_entries_sort, 0x240},
    FunctionListEntry{0x800EC1C0, radial_event_end, 0x38},
    FunctionListEntry{0x800EC1F8, radial_event_start, 0x2B0},
    FunctionListEntry{0x800EC4A8, radial_event_step, 0x284},
    FunctionListEntry{0x800EC72C, ramp_value, 0x4C},
    FunctionListEntry{0x800EC778, radial_event_reset, 0x18},
    FunctionListEntry{0x800EC790, launch_with_sound, 0x158},
    FunctionListEntry{0x800EC8E8, class36_update, 0x5D4},
    FunctionListEntry{0x800ECEBC, class36_draw, 0x154},
    FunctionListEntry{0x800ED010, class42_spawn, 0x9C},
    FunctionListEntry{0x800ED0AC, class42_update, 0x104},
    FunctionListEntry{0x800ED1B0, class42_draw, 0x170},
    FunctionListEntry{0x800ED320, class24_spawn, 0x1D4},
    FunctionListEntry{0x800ED4F4, class24_break, 0x148},
    FunctionListEntry{0x800ED63C, class25_draw, 0x1C8},
    FunctionListEntry{0x800ED804, class24_event, 0x18C},
    FunctionListEntry{0x800ED990, class26_spawn, 0x35C},
    FunctionListEntry{0x800EDCEC, class26_update, 0xE0},
    FunctionListEntry{0x800EDDCC, class26_draw, 0x148},
    FunctionListEntry{0x800EDF14, class26_contact, 0x374},
    FunctionListEntry{0x800EE288, class26_event, 0xB08},
    FunctionListEntry{0x800EFC70, class35_spawn, 0x104},
    FunctionListEntry{0x800EFD74, class35_update, 0x34},
    FunctionListEntry{0x800EFDA8, class35_draw, 0x20},
    FunctionListEntry{0x800EFDC8, record_init_from, 0x48},
    FunctionListEntry{0x800EFE10, class35_pool_init, 0xB4},
    FunctionListEntry{0x800EFEC4, class35_first_puff, 0x1A0},
    FunctionListEntry{0x800F0064, class35_step, 0x18C},
    FunctionListEntry{0x800F01F0, class35_draw_puffs, 0x428},
    FunctionListEntry{0x800F0618, puff_pool_take, 0x2C},
    FunctionListEntry{0x800F0644, puff_list_push, 0x14},
    FunctionListEntry{0x800F0658, class35_node_update, 0x2D8},
    FunctionListEntry{0x800F0930, puff_list_insert, 0x48},
    FunctionListEntry{0x800F0978, puff_list_remove, 0x48},
    FunctionListEntry{0x800F09C0, class35_load_data, 0x148},
    FunctionListEntry{0x800F0B08, class35_node_collide, 0x3C8},
    FunctionListEntry{0x800F0ED0, class57_spawn, 0x300},
    FunctionListEntry{0x800F11D0, class57_update, 0xA8},
    FunctionListEntry{0x800F1278, class57_draw, 0x4F8},
    FunctionListEntry{0x800F1770, class29_start, 0x40},
    FunctionListEntry{0x800F17B0, wave_displace_vertices, 0x150},
    FunctionListEntry{0x800F1900, wave_copy_display_list, 0x230},
    FunctionListEntry{0x800F1B30, class34_spawn, 0x198},
    FunctionListEntry{0x800F1CC8, class34_spawn_burst, 0xCC},
    FunctionListEntry{0x800F1D94, class34_update, 0x2BC},
    FunctionListEntry{0x800F2050, class34_draw, 0x238},
    FunctionListEntry{0x800F2288, class34_touch, 0x3D4},
    FunctionListEntry{0x800F265C, class34_event, 0x1B4},
    FunctionListEntry{0x800F2810, class34_reclaim_cell, 0x9C},
    FunctionListEntry{0x800F28AC, class40_spawn, 0xD4},
    FunctionListEntry{0x800F2980, class40_update, 0x240},
    FunctionListEntry{0x800F2BC0, class27_spawn, 0x1F4},
    FunctionListEntry{0x800F2DB4, class27_update, 0x2E4},
    FunctionListEntry{0x800F3098, class27_draw, 0x254},
    FunctionListEntry{0x800F32EC, class27_event, 0xD4},
    FunctionListEntry{0x800F33C0, class48_spawn, 0x16C},
    FunctionListEntry{0x800F352C, class48_draw, 0x1A4},
    FunctionListEntry{0x800F36D0, class48_update, 0x130},
    FunctionListEntry{0x800F3800, class48_event, 0xC0},
    FunctionListEntry{0x800F38C0, class63_spawn, 0x108},
    FunctionListEntry{0x800F39C8, class63_draw, 0x18C},
    FunctionListEntry{0x800F3B54, class63_update, 0x2C},
    FunctionListEntry{0x800F3B80, color_lerp4, 0x184},
    FunctionListEntry{0x800F3D04, ribbon_ring_vertices, 0x154},
    FunctionListEntry{0x800F3E58, ribbon_ring_vertices_offset, 0x840},
    FunctionListEntry{0x800F4698, ribbon_dl_build, 0x6E8},
    FunctionListEntry{0x800F4D80, class62_update, 0x270},
    FunctionListEntry{0x800F4FF0, class62_spawn, 0xC8},
    FunctionListEntry{0x800F50B8, class62_spawn_burst, 0x1B8},
    FunctionListEntry{0x800F6650, class49_spawn, 0x178},
    FunctionListEntry{0x800F67C8, class49_update, 0x28},
    FunctionListEntry{0x800F67F0, class49_draw, 0x480},
    FunctionListEntry{0x800F6C70, class60_draw, 0x260},
    FunctionListEntry{0x800F6ED0, class60_spawn, 0x1BC},
    FunctionListEntry{0x800F708C, class60_update, 0xC4},
    FunctionListEntry{0x800F7150, class29_set_colors, 0xE0},
    FunctionListEntry{0x800F7230, class29_update, 0x33C},
    FunctionListEntry{0x800F756C, clear_word_80125AC0, 0x10},
    FunctionListEntry{0x800F757C, class29_spawn, 0xD4},
    FunctionListEntry{0x800F7C30, class30_spawn, 0xF4},
    FunctionListEntry{0x800F7D24, class30_draw, 0x140},
    FunctionListEntry{0x800F7E64, class30_event, 0x5C},
    FunctionListEntry{0x800F7EC0, class31_spawn, 0xAC},
    FunctionListEntry{0x800F7F6C, class31_update, 0x18},
    FunctionListEntry{0x800F7F84, class31_draw, 0x11C},
    FunctionListEntry{0x800F80A0, point_in_view_radius, 0x48},
    FunctionListEntry{0x800F80E8, table12_lookup, 0x120},
    FunctionListEntry{0x800F8208, list_follow_803A578C, 0x5C},
    FunctionListEntry{0x800F8264, model_submit_near_views, 0x15C},
    FunctionListEntry{0x800F83C0, class33_update, 0x218},
    FunctionListEntry{0x800F85D8, class33_event, 0x18},
    FunctionListEntry{0x800F85F0, class33_spawn, 0x70},
    FunctionListEntry{0x800F8660, class44_spawn, 0xCC},
    FunctionListEntry{0x800F872C, class44_update, 0x380},
    FunctionListEntry{0x800F8AAC, class44_draw, 0x304},
};

}  // namespace

// Returns a read-only view of the table without copying it. The array has static storage, so the
// span stays valid for the whole run and callers may keep it. The length travels with the span, so
// an added entry reaches callers without a change here.
std::span<const FunctionListEntry> level_object_functions() { return kLevelObjectFunctions; }

}  // namespace game
