// Test world of the vehicle code: the cell world (one open area) with a registered object framework (the vehicle
// table's reset runs for real, the other class resets are recorded), one invented vehicle type, two
// tanks on different teams and a third on tank 0's team, and builders of creation requests. The
// invented values are named here; the tests state what they expect from them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "objects/object_pool.hpp"
#include "testing/game_world.hpp"
#include "testing/world_builders.hpp"
#include "vehicles/vehicle_records.hpp"
#include "vehicles/vehicles.hpp"

namespace game::testing {

// Index 2 puts the type record two strides past the start of the table, so code that ignored the
// requested type would read a different record.
constexpr uint32_t kTestType = 2;
constexpr uint16_t kTestBaseHp = 200;
constexpr float kTestHpFactor = 1.5f;  // 300 hit points
constexpr float kTestSpeedFactor = 2.0f;
constexpr int32_t kTestGunAmmo = 40;
constexpr float kTestNormalSize = 1.0f;
// Like the normal size, 0.5 is exact in binary floating point, so a test can compare it without a
// tolerance.
constexpr float kTestSmallSize = 0.5f;
constexpr uint32_t kRequest = 0x9FE00000;  // clear of the level block and the heaps
constexpr uint32_t kTeamB = 0x80236AAC;

// The vehicle code's neighbours in the computer driving, the entities, gameplay, screens, audio and
// effects. The vehicles' own tests put recording stand-ins over them, so that each test checks what the
// vehicle hands over; a run of the whole match keeps them real.
inline constexpr const char* kVehicleNeighbours[] = {"actor_state_step",
                                                     "vehicle_ai_drive",
                                                     "vehicle_lookahead",
                                                     "func_80089F40",
                                                     "tank_vehicles_walk_filtered",
                                                     "tank_vehicles_walk",
                                                     "base_list_count",
                                                     "tank_cleanup",
                                                     "effect_spawn",
                                                     "camera_set_followed",
                                                     "camera_mount_glide",
                                                     "camera_mount_now",
                                                     "team_score_add",
                                                     "tank_camera_release",
                                                     "tank_vehicle_lost",
                                                     "tank_slot_rotate",
                                                     "tank_score_add",
                                                     "post_message_with_sfx",
                                                     "object_light_dl",
                                                     "views_visible_mask_shape",
                                                     "views_visible_mask",
                                                     "model_build_view_lists",
                                                     "object_draw_views_b",
                                                     "object_draw_in_views",
                                                     "motion_attach_rail",
                                                     "motion_add_impulse",
                                                     "motion_add_heading_impulse",
                                                     "motion_add_spin",
                                                     "motion_apply_hit",
                                                     "motion_ram_exchange",
                                                     "spin_heading_step",
                                                     "motion_tilt_update",
                                                     "tank_move_update",
                                                     "ground_contact_update",
                                                     "ground_contact_snap",
                                                     "surface_height_at",
                                                     "radar_add_blip",
                                                     "hud_markers_collect",
                                                     "hud_markers_clear",
                                                     "func_800C8F00",
                                                     "func_800C924C",
                                                     "menu_player_table_c",
                                                     "menu_set_player_value",
                                                     "hud_player_values_clear",
                                                     "player_message_post",
                                                     "class37_spawn",
                                                     "class64_spawn_random",
                                                     "class38_spawn",
                                                     "class11_spawn",
                                                     "weapon_fire",
                                                     "class16_kill_mounted",
                                                     "class41_spawn",
                                                     "class7_drop_all",
                                                     "class7_draw_carried",
                                                     "class47_spawn_group",
                                                     "radial_event_start",
                                                     "launch_with_sound",
                                                     "class35_spawn",
                                                     "record_init_from",
                                                     "class57_spawn",
                                                     "class40_spawn",
                                                     "ribbon_dl_build",
                                                     "class49_spawn",
                                                     "class60_spawn",
                                                     "model_submit_near_views",
                                                     "class44_spawn",
                                                     "spawn_with_cell_entity",
                                                     "class8_spawn",
                                                     "class34_spawn",
                                                     "class6_spawn"};

// Chosen once, when the world is built. It decides which routines are replaced, while the planted
// type, tanks and constants are the same either way.
enum class Neighbours {
    StandIns,  // recording stand-ins over kVehicleNeighbours
    Real,      // every neighbour the game has runs
};

// The constructor works in a fixed order: replace routines, register the object classes, plant the
// data, then empty the call log. A test then builds a request, spawns from it and looks at the
// record through a view or a byte copy. All of them work on this world's own memory, so addresses
// mean nothing in another world.
struct VehicleWorld : CellWorld {
    explicit VehicleWorld(Neighbours neighbours = Neighbours::StandIns) {
        // The replacements have to be in place before registration below, because registering the
        // classes already runs their resets.
        if (neighbours == Neighbours::StandIns) {
            for (const char* name : kVehicleNeighbours) stand_in(name);
        }
        if (neighbours == Neighbours::StandIns) {
            // These resets are replaced by address, and all four share one label, so an entry
            // under that label does not tell which of them ran. The vehicle table's own reset is
            // not in the list and therefore runs.
            for (uint32_t reset : {kClass8WeightTotalInit, kClass28Init, kClearWord80125AC0, kRadialEventReset})
                fake(reset, "class_reset");
        }
        // Comes before the planting below, so nothing that registration clears or sets up can undo
        // the planted values.
        call(objclass_register_all);
        kiln::writef32(rdram, kNormalSize, kTestNormalSize);
        kiln::writef32(rdram, kSmallSize, kTestSmallSize);
        kiln::writef32(rdram, kProfileStart, 7.0f);
        // A step of 1 makes a rate per frame equal to the change in one update, so expected values
        // need no scaling.
        kiln::writef32(rdram, kFrameStep, 1.0f);
        // The view only holds an address into emulated memory: each setter writes straight through
        // to the type record, and nothing has to be stored back.
        const kiln::RecordView type{rdram, vehicle_type_at(kTestType)};
        type.set_u16(vtype::kBaseHp, kTestBaseHp);
        type.set_u32(vtype::kGunAmmo, static_cast<uint32_t>(kTestGunAmmo));
        type.set_u32(vtype::kRefire, 30);
        type.set_u16(vtype::kTurnRate, 0x200);
        // Footprint extents -40, 40, -60, 60, 0, 30.
        const int16_t extents[] = {-40, 40, -60, 60, 0, 30};
        // Six halfwords fill +0x14 to +0x1E, and the cast keeps the bit pattern of negative
        // values: -40 is stored as 0xFFD8. The same halfwords are also read under other names, so
        // this sets kHalfWidth (+0x16) to 40, kLength (+0x18) to -60, kWidthMin (+0x1A) to 60 and
        // kGunHeight (+0x1E) to 30. Changing an extent changes those too.
        for (uint32_t i = 0; i < 6; ++i) type.set_u16(vtype::kExtents + 2 * i, static_cast<uint16_t>(extents[i]));
        for (uint32_t t = 0; t < 3; ++t) {
            const kiln::RecordView tank{rdram, vehicle_tank_at(t)};
            tank.set_u8(vtank::kIndex, static_cast<uint8_t>(t));
            // Tank 1 alone gets the second team, so 0 against 1 is a pair of enemies and 0 with 2
            // a pair of allies.
            tank.set_u32(vtank::kTeam, t == 1 ? kTeamB : kTeamTable);
            tank.set_f32(vtank::kHpFactor, kTestHpFactor);
            tank.set_f32(vtank::kSpeedFactor, kTestSpeedFactor);
            // Damage and refire factors of 1 leave those values unscaled, unlike the hit point and
            // speed factors above, so a test that wants scaling has to set its own.
            tank.set_f32(vtank::kDamageFactor, 1.0f);
            tank.set_f32(vtank::kRefireFactor, 1.0f);
            tank.set_u8(vtank::kInputEnabled, 1);
        }
        // The mover's top speed that the tank's factor scales.
        if (neighbours == Neighbours::StandIns) {
            // The first argument is the mover's address. With the mover at +0x28 of the vehicle
            // record, +0xC lands on kTopSpeed at +0x34. Without this write the replaced routine
            // would leave no speed there to scale, and a missing factor could not be noticed.
            stand_in("motion_init").does([](uint8_t* r, RegisterContext* c) {
                kiln::writef32(r, kiln::arg_u32(c, 0) + 0xC, 10.0f);
            });
        }
        if (neighbours == Neighbours::StandIns) fake(kFunc8008ECB4, "func_8008ECB4");
        // Registration may already have logged calls, so the log is emptied last and a test sees
        // only what it causes itself.
        fakes.clear_log();
    }

    // A creation request for tank t of control kind `kind` at (100, 200, 5).
    uint32_t request(uint32_t t, int32_t kind, uint32_t flags = 0) {
        // Clears all 0x2C bytes, eleven words, so that fields not set below, such as the items,
        // the requester and the AI state, are zero and nothing remains from an earlier request.
        // Every request is built at the same address, so a second one overwrites the first: use a
        // request before building the next.
        for (uint32_t off = 0; off < spawn::kSize; off += 4) kiln::write32(rdram, kRequest + off, 0);
        const kiln::RecordView r{rdram, kRequest};
        r.set_f32(spawn::kPosition, 100.0f);
        r.set_f32(spawn::kPosition + 4, 200.0f);
        r.set_f32(spawn::kPosition + 8, 5.0f);
        // The two bytes differ, so a heading stored with its bytes swapped would show as 0x3412.
        r.set_u16(spawn::kHeading, 0x1234);
        r.set_u8(spawn::kArea, 0);
        // Only the low byte of t is kept. Passing 0x7F makes a request without a tank.
        r.set_u8(spawn::kTank, static_cast<uint8_t>(t));
        r.set_u32(spawn::kType, kTestType);
        r.set_u32(spawn::kKind, static_cast<uint32_t>(kind));
        r.set_u32(spawn::kFlags, flags);
        return kRequest;
    }
    // Builds the request and passes its address to the creation routine, whose result comes back
    // unchanged. Nothing is checked here, so a test that expects a refusal can look at that result
    // directly.
    uint32_t spawn_vehicle(uint32_t t, int32_t kind, uint32_t flags = 0) {
        return call(class4_spawn, {request(t, kind, flags)});
    }
    // The outer braces build the Vehicle and the inner ones its RecordView base. The view copies
    // nothing: it shows later changes to the record, writes through to it, and must not outlive
    // this world.
    Vehicle vehicle(uint32_t addr) { return Vehicle{{rdram, addr}}; }
    // Returns a copy of the bytes, unlike the view above, so one taken before a call can be
    // compared with one taken after it to show that a record, or the whole table, was left
    // untouched.
    std::vector<uint8_t> snapshot(uint32_t addr, size_t size) const {
        return kiln::testing::read_bytes(rdram, addr, size);
    }
};

}  // namespace game::testing
