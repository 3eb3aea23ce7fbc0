// The entries of the game's function table for the bases, carried objects, goal zones, destination
// boxes, jittering arcs, wrecks, pickup items and the particle texture (object classes 7 to 10 and 17
// to 20). ROM sizes run from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: objective_functions.

#include <array>

#include "objects/bases.hpp"
#include "objects/carried.hpp"
#include "objects/destination_box.hpp"
#include "objects/goal_zone.hpp"
#include "objects/jitter_arc.hpp"
#include "objects/particle_texture.hpp"
#include "objects/pickups.hpp"
#include "objects/vehicle_wreck.hpp"

namespace game {

namespace {

constexpr std::array kObjectiveFunctions = {
    // Class 10: wrecks, and the pickup weights' total
    FunctionListEntry{0x800D7DE0, spawn_with_cell_entity, 0x2A8},
    FunctionListEntry{0x800D8088, class10_draw, 0x2F8},
    FunctionListEntry{0x800D8380, class10_damage, 0x15C},
    FunctionListEntry{0x800D84DC, class10_contact, 0x27C},
    FunctionListEntry{0x800D8758, func_800D8758, 0x190},
    FunctionListEntry{0x800D88F0, class8_weight_total_init, 0x190},
    // Class 8: pickup items
    FunctionListEntry{0x800D8A80, class8_draw, 0x1E0},
    FunctionListEntry{0x800D8C60, class8_spawn, 0x2E8},
    FunctionListEntry{0x800D8F48, class8_update, 0x2FC},
    FunctionListEntry{0x800D9244, class8_event, 0x90},
    // Class 9: the particle texture
    FunctionListEntry{0x800D92E0, class9_particle_init, 0x14C},
    FunctionListEntry{0x800D942C, class9_particle_step, 0x3C0},
    FunctionListEntry{0x800D97EC, class9_update, 0x114},
    FunctionListEntry{0x800D9900, class9_spawn, 0x1E0},
    FunctionListEntry{0x800D9AE0, class9_spawn_level, 0x68},
    // Class 17: destination boxes
    FunctionListEntry{0x800E56D0, class17_spawn, 0x190},
    FunctionListEntry{0x800E5860, class17_event, 0x64},
    FunctionListEntry{0x800E58D0, lines_extrapolate_mean, 0x2E8},
    // Class 18: jittering arcs
    FunctionListEntry{0x800E5BB8, arc_subdivide, 0x630},
    FunctionListEntry{0x800E61E8, class18_update, 0x13C},
    FunctionListEntry{0x800E6324, class18_draw, 0x1C8},
    // Class 7: carried objects
    FunctionListEntry{0x800E64F0, class7_pick_alt_model, 0x50},
    FunctionListEntry{0x800E6540, class7_spawn_at_base, 0x168},
    FunctionListEntry{0x800E66A8, class7_return_home, 0x214},
    FunctionListEntry{0x800E68BC, class7_update, 0x248},
    FunctionListEntry{0x800E6B04, class7_draw, 0x358},
    FunctionListEntry{0x800E6E5C, class7_spawn, 0x2E0},
    FunctionListEntry{0x800E713C, class7_spawn_random, 0x274},
    FunctionListEntry{0x800E73B0, class7_pickup, 0x1EC},
    FunctionListEntry{0x800E759C, class7_deliver_all, 0x58},
    FunctionListEntry{0x800E75F4, class7_drop_all, 0x174},
    FunctionListEntry{0x800E7768, class7_draw_carried, 0x2A8},
    FunctionListEntry{0x800E7A10, class7_touch, 0x3E8},
    FunctionListEntry{0x800E7DF8, class7_event, 0x2C},
    // Class 20: bases and the level start's queries of the placed objects
    FunctionListEntry{0x800E7E24, bases_credit_placed, 0xBC},
    FunctionListEntry{0x800E7EE0, placed_class7_count, 0x7C},
    FunctionListEntry{0x800E7F60, base_free_slot, 0x130},
    FunctionListEntry{0x800E8090, placement_slot_active, 0x64},
    FunctionListEntry{0x800E80F4, class20_spawn, 0x1B8},
    FunctionListEntry{0x800E82AC, base_deliver_check, 0x6C},
    FunctionListEntry{0x800E8318, base_list_unlink, 0x40},
    FunctionListEntry{0x800E8358, base_list_count, 0x28},
    // Class 19: goal zones
    FunctionListEntry{0x800E9990, func_800E9990, 0x1C0},
    FunctionListEntry{0x800E9B50, func_800E9B50, 0x15C},
    FunctionListEntry{0x800E9CAC, func_800E9CAC, 0x1A0},
    FunctionListEntry{0x800E9E4C, class19_event, 0x2C},
};

}  // namespace

std::span<const FunctionListEntry> objective_functions() { return kObjectiveFunctions; }

}  // namespace game
