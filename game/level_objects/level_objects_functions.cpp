// The level objects' and the radial broadcast's entries of the game's function table. ROM sizes run
// from each routine's address to the next known function of the image.
#include <array>

#include "function_table.hpp"
#include "level_objects/broadcast.hpp"

namespace game {

namespace {

constexpr std::array kLevelObjectFunctions = {
    FunctionListEntry{0x800EBF80, radial_entries_sort, 0x240}, FunctionListEntry{0x800EC1C0, radial_event_end, 0x38},
    FunctionListEntry{0x800EC1F8, radial_event_start, 0x2B0},  FunctionListEntry{0x800EC4A8, radial_event_step, 0x284},
    FunctionListEntry{0x800EC72C, ramp_value, 0x4C},           FunctionListEntry{0x800EC778, radial_event_reset, 0x10},
};

}  // namespace

std::span<const FunctionListEntry> level_object_functions() { return kLevelObjectFunctions; }

}  // namespace game
