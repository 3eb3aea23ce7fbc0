// The entries of the game's function table for the turrets (classes 16 and 41), the destructible
// structures (class 12), the toppling objects (class 15) and the breakable objects (class 14). ROM
// sizes run from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: turret_structure_functions.

#include <array>

#include "objects/fallers.hpp"
#include "objects/structure.hpp"
#include "objects/turret.hpp"

namespace game {

namespace {

constexpr std::array kTurretStructureFunctions = {
    FunctionListEntry{0x800DD290, model_subparts_partition, 0x110},
    FunctionListEntry{0x800DD3A0, class12_spawn, 0x3BC},
    FunctionListEntry{0x800DD75C, class12_notify_contacts, 0xD0},
    FunctionListEntry{0x800DD82C, class12_update, 0x6D8},
    FunctionListEntry{0x800DDF04, class12_draw, 0x3F8},
    FunctionListEntry{0x800DE2FC, class12_owner_alert, 0x78},
    FunctionListEntry{0x800DE374, class12_contact, 0x1B8},
    FunctionListEntry{0x800DE52C, class12_area_event, 0x2BC},
    FunctionListEntry{0x800DE7E8, class12_event, 0x148},
    FunctionListEntry{0x800E1540, class14_spawn, 0x198},
    FunctionListEntry{0x800E16D8, class14_break, 0x374},
    FunctionListEntry{0x800E1A4C, class14_event, 0x158},
    FunctionListEntry{0x800E1BB0, class15_update, 0x468},
    FunctionListEntry{0x800E2018, class15_topple, 0x188},
    FunctionListEntry{0x800E21A0, class15_draw, 0x168},
    FunctionListEntry{0x800E2308, class15_spawn, 0x3A0},
    FunctionListEntry{0x800E26A8, class15_event, 0x168},
    FunctionListEntry{0x800E2810, vehicle_nearest_target, 0x194},
    FunctionListEntry{0x800E29A4, class16_spot_free, 0x148},
    FunctionListEntry{0x800E2AEC, class16_spawn, 0x320},
    FunctionListEntry{0x800E2E0C, class16_world_pose, 0x190},
    FunctionListEntry{0x800E2F9C, class16_fire, 0x4C4},
    FunctionListEntry{0x800E3460, class16_update, 0xB7C},
    FunctionListEntry{0x800E3FDC, class16_draw, 0x554},
    FunctionListEntry{0x800E4530, class16_hit_damage, 0xFC},
    FunctionListEntry{0x800E462C, class16_capture, 0x2B4},
    FunctionListEntry{0x800E48E0, class16_area_event, 0x2A4},
    FunctionListEntry{0x800E4B84, class16_blast_damage, 0x21C},
    FunctionListEntry{0x800E4DA0, class16_event, 0x12C},
    FunctionListEntry{0x800E4ECC, record_is_class16_child, 0x34},
    FunctionListEntry{0x800E4F00, class16_kill_mounted, 0x3C},
    FunctionListEntry{0x800E4F3C, class41_spawn, 0x228},
    FunctionListEntry{0x800E5164, class41_update, 0x84},
    FunctionListEntry{0x800E51E8, class41_draw, 0x444},
    FunctionListEntry{0x800E562C, turret_cell_release, 0xA4},
};

}  // namespace

std::span<const FunctionListEntry> turret_structure_functions() { return kTurretStructureFunctions; }

}  // namespace game
