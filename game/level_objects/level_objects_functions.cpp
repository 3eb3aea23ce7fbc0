// The level objects' and the radial broadcast's entries of the game's function table. ROM sizes run
// from each routine's address to the next known function of the image.
#include <array>

#include "function_table.hpp"
#include "level_objects/billboards.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "level_objects/class22.hpp"
#include "level_objects/class24.hpp"
#include "level_objects/class26.hpp"
#include "level_objects/lobbed.hpp"

namespace game {

namespace {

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
};

}  // namespace

std::span<const FunctionListEntry> level_object_functions() { return kLevelObjectFunctions; }

}  // namespace game
