// The motion routines' entries of the game's function table.
#include "function_table.hpp"
// Its part of that header: motion_functions.

#include <array>

#include "motion/motion.hpp"

namespace game {

namespace {

// Each entry holds the routine's address in the game, its function here and its size in bytes. The
// entries are in address order and adjoin: 0x800B5728 + 0x2E8 gives 0x800B5A10, the next address.
// A wrong size or a swapped line breaks that chain, which makes it a handy check after an edit.
// The array takes its length from the list.
constexpr std::array kMotionFunctions = {
    FunctionListEntry{0x800B5728, footprint_side_segment, 0x2E8},
    FunctionListEntry{0x800B5A10, motion_init, 0x118},
    FunctionListEntry{0x800B5B28, motion_attach_rail, 0x1F4},
    FunctionListEntry{0x800B5D1C, motion_add_impulse, 0x8C},
    FunctionListEntry{0x800B5DA8, motion_add_heading_impulse, 0x188},
    FunctionListEntry{0x800B5F30, motion_add_spin, 0x40},
    FunctionListEntry{0x800B5F70, motion_apply_impact, 0x248},
    FunctionListEntry{0x800B61B8, motion_apply_hit, 0xEC},
    FunctionListEntry{0x800B62A4, motion_ram_exchange, 0x43C},
    FunctionListEntry{0x800B66E0, motion_advance, 0x254},
    FunctionListEntry{0x800B6934, spin_heading_step, 0xC0},
    FunctionListEntry{0x800B69F4, motion_tilt_update, 0x2D0},
    FunctionListEntry{0x800B6CC4, penetration_depth, 0x27C},
    FunctionListEntry{0x800B6F40, collision_resolve, 0x574},
    FunctionListEntry{0x800B74B4, tank_move_update, 0xEF4},
    FunctionListEntry{0x800B83A8, sloped_box_height, 0x534},
    FunctionListEntry{0x800B88DC, ground_contact_update, 0x7B8},
    FunctionListEntry{0x800B9094, ground_contact_snap, 0x310},
    FunctionListEntry{0x800B93A4, surface_height_at, 0x224},
    FunctionListEntry{0x800B95C8, ground_pose_at_entity, 0x3DC},
};

}  // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run.
std::span<const FunctionListEntry> motion_functions() { return kMotionFunctions; }

}  // namespace game
