// The object framework's entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include <array>

#include "function_table.hpp"
#include "objects/object_pool.hpp"

namespace game {

namespace {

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
};

}  // namespace

std::span<const FunctionListEntry> object_functions() { return kObjectFunctions; }

}  // namespace game
