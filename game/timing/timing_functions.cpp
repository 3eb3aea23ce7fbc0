// The timing module's entry of the game's function table. Its ROM size runs to the next known
// function of the image.
#include "function_table.hpp"
// Its part of that header: timing_functions.

#include <array>

#include "timing/frame_timing.hpp"

namespace game {

namespace {

constexpr std::array kTimingFunctions = {
    FunctionListEntry{0x80099FE8, frame_timing, 0x4E0},
};

}  // namespace

std::span<const FunctionListEntry> timing_functions() { return kTimingFunctions; }

}  // namespace game
