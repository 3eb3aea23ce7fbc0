// The main loop's entries of the game's function table. ROM sizes run from each routine's address to
// the next known function of the image.
#include "function_table.hpp"
// Its part of that header: mainloop_functions.

#include <array>

#include "mainloop/main_loop.hpp"

namespace game {

namespace {

constexpr std::array kMainLoopFunctions = {
    FunctionListEntry{0x800998A8, func_800998A8, 0x40},     FunctionListEntry{0x800998E8, view_overlays_draw, 0x700},
    FunctionListEntry{0x8009B0F0, render_all_views, 0x26C}, FunctionListEntry{0x8009C524, play_frame, 0xC20},
    FunctionListEntry{0x8009D3A4, game_main_loop, 0x10C},
};

}  // namespace

std::span<const FunctionListEntry> mainloop_functions() { return kMainLoopFunctions; }

}  // namespace game
