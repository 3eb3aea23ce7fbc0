// The motion routines' entries of the game's function table.
#include "function_table.hpp"
// Its part of that header: motion_functions.

#include <array>

#include "motion/motion.hpp"

namespace game {

namespace {

constexpr std::array kMotionFunctions = {
    FunctionListEntry{kFootprintSideSegment, footprint_side_segment, 0x2E8},
    FunctionListEntry{kMotionInit, motion_init, 0x118},
    FunctionListEntry{kMotionAttachRail, motion_attach_rail, 0x1F4},
    FunctionListEntry{0x800B5D1C, motion_add_impulse, 0x8C},
    FunctionListEntry{0x800B5DA8, motion_add_heading_impulse, 0x188},
    FunctionListEntry{0x800B5F30, motion_add_spin, 0x40},
    FunctionListEntry{0x800B5F70, motion_apply_impact, 0x248},
    FunctionListEntry{0x800B61B8, motion_apply_hit, 0xEC},
    FunctionListEntry{0x800B62A4, motion_ram_exchange, 0x43C},
    FunctionListEntry{kMotionAdvance, motion_advance, 0x254},
    FunctionListEntry{0x800B6934, spin_heading_step, 0xC0},
    FunctionListEntry{0x800B69F4, motion_tilt_update, 0x2D0},
    FunctionListEntry{kPenetrationDepth, penetration_depth, 0x27C},
    FunctionListEntry{kCollisionResolve, collision_resolve, 0x574},
    FunctionListEntry{kTankMoveUpdate, tank_move_update, 0xEF4},
    FunctionListEntry{kSlopedBoxHeight, sloped_box_height, 0x534},
    FunctionListEntry{kGroundContactUpdate, ground_contact_update, 0x7B8},
    FunctionListEntry{kGroundContactSnap, ground_contact_snap, 0x310},
    FunctionListEntry{kSurfaceHeightAt, surface_height_at, 0x224},
    FunctionListEntry{kGroundPoseAtEntity, ground_pose_at_entity, 0x3DC},
};

}  // namespace

std::span<const FunctionListEntry> motion_functions() { return kMotionFunctions; }

}  // namespace game
