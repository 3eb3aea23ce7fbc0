// The object framework's entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: object_functions.

#include <array>

#include "objects/class28.hpp"
#include "objects/object_pool.hpp"
#include "objects/smoke.hpp"
#include "objects/trains.hpp"

namespace game {

namespace {

// Each entry gives a routine's address in the game image, the C++ function that stands for it and
// the routine's length in bytes. Entries rise by address, so a length can be checked against the
// next entry: 0x800A18D0 + 0x10C = 0x800A19DC, where objpool_take_free begins. A gap is possible
// where the next known function is not listed here: object_pair_notify ends at 0x800A2E30, while
// the following entry starts at 0x800A2EF0. The array takes its element count from this list, and
// every element must spell out FunctionListEntry for that deduction to work.
constexpr std::array kObjectFunctions = {
    FunctionListEntry{0x800A18D0, objpool_alloc, 0x10C},
    FunctionListEntry{0x800A19DC, objpool_take_free, 0x4C},
    FunctionListEntry{0x800A1A28, objpool_list_first, 0x58},
    FunctionListEntry{0x800A1A80, objpool_find_new_of_class, 0x7C},
    FunctionListEntry{0x800A1AFC, objpool_release, 0xE4},
    FunctionListEntry{0x800A1BE0, objpool_free, 0x144},
    FunctionListEntry{0x800A1D24, objpool_run_all, 0x2B8},
    FunctionListEntry{0x800A1FDC, objpool_draw_all, 0x2F0},
    FunctionListEntry{0x800A22CC, objclass_register_all, 0x8A8},
    FunctionListEntry{0x800A2B74, objpool_contains, 0x28},
    FunctionListEntry{0x800A2B9C, object_collide_notify, 0xD0},
    FunctionListEntry{0x800A2C6C, object_collide_notify_2, 0x190},
    FunctionListEntry{0x800A2DFC, object_pair_notify, 0x34},
    FunctionListEntry{0x800A2EF0, obj_sign_toggle, 0x30},
    // Track trains (classes 1 and 2).
    FunctionListEntry{0x800EE490, class1_speed_step, 0x1F8},
    FunctionListEntry{0x800EE688, class2_cell_enter, 0x238},
    FunctionListEntry{0x800EE8C0, class1_move_cars, 0x21C},
    FunctionListEntry{0x800EEADC, class2_burn, 0x150},
    FunctionListEntry{0x800EEC2C, class2_wreck, 0x164},
    FunctionListEntry{0x800EED90, class1_update, 0x7E8},
    FunctionListEntry{0x800EF578, class1_draw, 0x1F8},
    FunctionListEntry{0x800EF770, func_800EF770, 0x420},
    FunctionListEntry{0x800EFB90, class2_event, 0x6C},
    FunctionListEntry{0x800EFBFC, class1_event, 0x2C},
    FunctionListEntry{0x800EFC28, class1_leading_car, 0x48},
    // Team vehicles (class 28).
    FunctionListEntry{0x800F5270, class28_init, 0x28},
    FunctionListEntry{0x800F5298, class28_spawn, 0x1D8},
    FunctionListEntry{0x800F5470, class28_contacts, 0xD8},
    FunctionListEntry{0x800F5548, class28_probe, 0x234},
    FunctionListEntry{0x800F577C, class28_update, 0x3C0},
    FunctionListEntry{0x800F5B3C, class28_draw, 0x2DC},
    FunctionListEntry{0x800F5E18, class28_damage, 0xF8},
    FunctionListEntry{0x800F5F10, class28_shot_hit, 0x234},
    FunctionListEntry{0x800F6144, class28_blast_hit, 0x200},
    FunctionListEntry{0x800F6344, class28_damage_event, 0x174},
    FunctionListEntry{0x800F64B8, class28_event, 0xC0},
    FunctionListEntry{0x800F6578, class28_match_bonus, 0xD8},
    // Smoke (classes 58 and 59).
    FunctionListEntry{0x800F7650, class58_update, 0x220},
    FunctionListEntry{0x800F7870, class58_draw, 0x210},
    FunctionListEntry{0x800F7A80, class59_update, 0x124},
    FunctionListEntry{0x800F7BA4, class59_spawn, 0x8C},
};

}  // namespace

// Hands out a view, not a copy. The array is a namespace-scope constant with static storage, so
// the span stays valid for the whole run, and it needs no start-up code of its own before the
// first call. An added entry changes the span's length without an edit here.
std::span<const FunctionListEntry> object_functions() { return kObjectFunctions; }

}  // namespace game
