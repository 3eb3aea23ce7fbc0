// The model module's entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: model_functions.

#include <array>

#include "models/blend.hpp"

namespace game {

namespace {

constexpr std::array kModelFunctions = {
    FunctionListEntry{0x80079570, dl_max_vertex_extent, 0x180},
    FunctionListEntry{0x800796F0, dl_blend_copy, 0x278},
    FunctionListEntry{0x80079968, model_build_lists, 0x298},
};

}  // namespace

std::span<const FunctionListEntry> model_functions() { return kModelFunctions; }

}  // namespace game
