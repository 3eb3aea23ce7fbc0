// The image module's entries of the game's function table. ROM sizes run from each routine's address
// to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: sprite_functions.

#include <array>

#include "sprites/sprites.hpp"

namespace game {

namespace {

constexpr std::array kSpriteFunctions = {
    FunctionListEntry{0x8007BCF0, asset_stream_load, 0x10C},
    FunctionListEntry{0x8007BEF0, sprite_load_texture_block, 0x474},
    FunctionListEntry{0x8007C364, sprite_draw_texrect, 0x654},
    FunctionListEntry{0x8007C9B8, sprite_draw_paletted, 0x4AC},
    FunctionListEntry{0x8007CE64, sprite_draw_paletted_2, 0x4D8},
};

}  // namespace

std::span<const FunctionListEntry> sprite_functions() { return kSpriteFunctions; }

}  // namespace game
