// The effects' and weapons' entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: effect_functions.

#include <array>

#include "effects/bullet.hpp"
#include "effects/effect_spawn.hpp"
#include "effects/flashes.hpp"
#include "effects/laser.hpp"
#include "effects/missile.hpp"
#include "effects/particles.hpp"
#include "effects/pieces.hpp"
#include "effects/sequences.hpp"
#include "effects/shots.hpp"
#include "effects/stages.hpp"

namespace game {

namespace {

// Rows stand in ascending address order and their ranges do not overlap: an address plus its size
// reaches at most the next row's address, as in 0x800A2FBC + 0x3AC = 0x800A3368. Gaps do occur,
// for example 0x800DB4E8 + 0x200 ends at 0x800DB6E8, 8 bytes before class11_elev_max. The array's
// length is deduced from the list, so a new row needs no count to be updated, but each row must be
// a FunctionListEntry for the deduction to compile. The address matters as much as the symbol:
// class51_draw reaches class51_draw_layer through an address constant, not through its C++ name.
constexpr std::array kEffectFunctions = {
    FunctionListEntry{0x800A2FBC, class52_update, 0x3AC},
    FunctionListEntry{0x800A3368, class43_update, 0x1F8},
    FunctionListEntry{0x800A3560, class43_draw, 0x1F8},
    FunctionListEntry{0x800A3758, particles_spawn, 0x2A4},
    FunctionListEntry{0x800A39FC, class56_update, 0x69C},
    FunctionListEntry{0x800A4098, class51_update, 0x34},
    FunctionListEntry{0x800A40CC, class51_draw_layer, 0x39C},
    FunctionListEntry{0x800A4468, class51_draw, 0x314},
    FunctionListEntry{0x800A477C, class54_update, 0x1A8},
    FunctionListEntry{0x800A4924, class53_update, 0xAC},
    FunctionListEntry{0x800A49D0, class55_update, 0xAC},
    FunctionListEntry{0x800A4A7C, class53_draw, 0x308},
    FunctionListEntry{0x800A4D84, class55_draw, 0x2A8},
    FunctionListEntry{0x800A502C, class45_update, 0x5E8},
    FunctionListEntry{0x800A5614, class46_update, 0x130},
    FunctionListEntry{0x800A5744, class23_update, 0x114},
    FunctionListEntry{0x800A5858, class23_draw, 0x380},
    FunctionListEntry{0x800A5BD8, effect_spawn, 0x508},
    FunctionListEntry{0x800A60E0, effect_spawn_indexed, 0xC0},
    FunctionListEntry{0x800D5C80, class37_spawn, 0x1AC},
    FunctionListEntry{0x800D5E2C, class37_update, 0x6DC},
    FunctionListEntry{0x800D6508, class37_draw_model, 0x2E8},
    FunctionListEntry{0x800D67F0, class37_draw, 0x1F0},
    FunctionListEntry{0x800D9B50, vertex_bounds_grow, 0x200},
    FunctionListEntry{0x800D9D50, class64_spawn, 0x488},
    FunctionListEntry{0x800DA1D8, class64_update, 0x168},
    FunctionListEntry{0x800DA340, class64_draw, 0x1B0},
    FunctionListEntry{0x800DA4F0, class64_spawn_random_2, 0x16C},
    FunctionListEntry{0x800DA65C, class64_spawn_random_3, 0x174},
    FunctionListEntry{0x800DA7D0, class64_spawn_random, 0x310},
    FunctionListEntry{0x800DAAE0, class38_spawn, 0x154},
    FunctionListEntry{0x800DAC34, class38_update, 0x57C},
    FunctionListEntry{0x800DB1B0, class38_trail_segment, 0x338},
    FunctionListEntry{0x800DB4E8, class38_draw, 0x200},
    FunctionListEntry{0x800DB6F0, class11_elev_max, 0xB4},
    FunctionListEntry{0x800DB7A4, class11_elev_min, 0xAC},
    FunctionListEntry{0x800DB850, class11_update, 0x9C4},
    FunctionListEntry{0x800DC214, class11_draw, 0x194},
    FunctionListEntry{0x800DC3A8, class11_spawn, 0x344},
    FunctionListEntry{0x800DC6EC, class11_event, 0xB8},
    FunctionListEntry{0x800DC7B0, class50_update, 0x54},
    FunctionListEntry{0x800DC804, class50_draw, 0x164},
    FunctionListEntry{0x800DC968, weapon_fire, 0x770},
    FunctionListEntry{0x800DD0D8, class39_spawn, 0xE8},
    FunctionListEntry{0x800DD1C0, class39_update, 0xD0},
};

}  // namespace

// The span points straight into the constexpr array, which has static storage, so it stays valid
// for the whole run and may be kept by the caller without copying. Its elements are const, and its
// length follows the array when rows are added or removed.
std::span<const FunctionListEntry> effect_functions() { return kEffectFunctions; }

}  // namespace game
