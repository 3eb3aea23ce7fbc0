// The effects' and weapons' entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include <array>

#include "effects/effect_spawn.hpp"
#include "effects/flashes.hpp"
#include "effects/particles.hpp"
#include "effects/sequences.hpp"
#include "effects/stages.hpp"
#include "function_table.hpp"

namespace game {

namespace {

constexpr std::array kEffectFunctions = {
    FunctionListEntry{0x800A2FBC, class52_update, 0x3AC},      FunctionListEntry{0x800A3368, class43_update, 0x1F8},
    FunctionListEntry{0x800A3560, class43_draw, 0x1F8},        FunctionListEntry{0x800A3758, particles_spawn, 0x2A4},
    FunctionListEntry{0x800A39FC, class56_update, 0x69C},      FunctionListEntry{0x800A4098, class51_update, 0x34},
    FunctionListEntry{0x800A40CC, class51_draw_layer, 0x39C},  FunctionListEntry{0x800A4468, class51_draw, 0x314},
    FunctionListEntry{0x800A477C, class54_update, 0x1A8},      FunctionListEntry{0x800A4924, class53_update, 0xAC},
    FunctionListEntry{0x800A49D0, class55_update, 0xAC},       FunctionListEntry{0x800A4A7C, class53_draw, 0x308},
    FunctionListEntry{0x800A4D84, class55_draw, 0x2A8},        FunctionListEntry{0x800A502C, class45_update, 0x5E8},
    FunctionListEntry{0x800A5614, class46_update, 0x130},      FunctionListEntry{0x800A5744, class23_update, 0x114},
    FunctionListEntry{0x800A5858, class23_draw, 0x380},        FunctionListEntry{0x800A5BD8, effect_spawn, 0x508},
    FunctionListEntry{0x800A60E0, effect_spawn_indexed, 0xC0},
};

}  // namespace

std::span<const FunctionListEntry> effect_functions() { return kEffectFunctions; }

}  // namespace game
