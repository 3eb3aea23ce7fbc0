// Test world for the game's system code: the program's RDRAM and a register context, the game's
// code section loaded into the address map, and recording stand-ins at the addresses of routines
// that later modules of the game own, each named as its owner names it and doing the least its
// callers rely on. A stand-in placed over a routine the game's table already holds fails the test:
// the module that writes a routine removes its stand-in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "system/host_hooks.hpp"
#include "world/bump_heap.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace game::testing {

// Routines of later modules that the system code calls, with their owners' names. A `written` one is in
// the game's table, but the worlds of other modules keep a recording stand-in over it, since running it
// needs a whole subsystem (the audio start-up creates the audio thread, the frame hand-shake blocks on
// its queues).
struct StandIn {
    uint32_t vram;
    const char* name;
    bool written = false;
};

inline constexpr StandIn kStandIns[] = {
    {0x80097560, "audio_init", true},
    {0x80097660, "audio_send_frame_msg", true},
    {0x800976AC, "audio_timing_update", true},
    {0x800C1BC8, "control_config_init", true},
    {0x800CD730, "pak_request", true},
    // Reached by the level start and the placement spawning (game world).
    {0x800A9BF0, "light_area_set_ambient", true},
    {0x800A9C24, "light_set_directional", true},
    {0x800D7DE0, "spawn_with_cell_entity", true},
    {0x800D8C60, "class8_spawn", true},
    {0x800D9AE0, "class9_spawn_level", true},
    {0x800DD3A0, "class12_spawn", true},
    {0x800DE930, "class13_spawn", true},
    {0x800E1540, "class14_spawn", true},
    {0x800E2308, "class15_spawn", true},
    {0x800E2AEC, "class16_spawn", true},
    {0x800E8090, "placement_slot_active", true},
    {0x800E9E80, "class21_spawn", true},
    {0x800EAC30, "class32_spawn", true},
    {0x800ED320, "class24_spawn", true},
    {0x800ED990, "class26_spawn", true},
    {0x800EF770, "func_800EF770", true},
    {0x800F1B30, "class34_spawn", true},
    {0x800F2BC0, "class27_spawn", true},
    {0x800F33C0, "class48_spawn", true},
    {0x800F5298, "class28_spawn", true},
    {0x800F7150, "class29_set_colors", true},
    {0x800F757C, "class29_spawn", true},
    {0x800F7C30, "class30_spawn", true},
    {0x800F7EC0, "class31_spawn", true},
    {0x800F80E8, "table12_lookup", true},
    {0x800F8208, "list_follow_803A578C", true},
    {0x800F85F0, "class33_spawn", true},
    // What the vehicles call of the computer driving, the entities, gameplay, screens and audio.
    {0x80085DA8, "actor_state_step", true},
    {0x80087C8C, "vehicle_ai_drive", true},
    {0x80087F2C, "vehicle_lookahead", true},
    {0x80089F40, "func_80089F40", true},
    // What the computer driving calls of the game entities.
    {0x800A9928, "tank_vehicles_walk_filtered", true},
    {0x800A98B8, "tank_vehicles_walk", true},
    {0x800E8358, "base_list_count", true},
    {0x800966D4, "tank_cleanup", true},
    {0x800A5BD8, "effect_spawn", true},
    {0x800A6ABC, "camera_set_followed", true},
    {0x800A6ADC, "camera_mount_glide", true},
    {0x800A6B08, "camera_mount_now", true},
    {0x800A89B0, "team_score_add", true},
    {0x800A8B14, "tank_camera_release", true},
    {0x800A929C, "tank_vehicle_lost", true},
    {0x800A9A44, "tank_slot_rotate", true},
    {0x800A9A98, "tank_score_add", true},
    {0x800A9B64, "post_message_with_sfx", true},
    {0x800AA058, "object_light_dl", true},
    {0x800ACF20, "views_visible_mask_shape", true},
    {0x800AD14C, "views_visible_mask", true},
    {0x800AD9A8, "model_build_view_lists", true},
    {0x800AE184, "object_draw_views_b", true},
    {0x800AE4D0, "object_draw_in_views", true},
    {0x800B5A10, "motion_init", true},
    {0x800B5B28, "motion_attach_rail", true},
    {0x800B5D1C, "motion_add_impulse", true},
    {0x800B5DA8, "motion_add_heading_impulse", true},
    {0x800B5F30, "motion_add_spin", true},
    {0x800B61B8, "motion_apply_hit", true},
    {0x800B62A4, "motion_ram_exchange", true},
    {0x800B6934, "spin_heading_step", true},
    {0x800B69F4, "motion_tilt_update", true},
    {0x800B74B4, "tank_move_update", true},
    {0x800B88DC, "ground_contact_update", true},
    {0x800B9094, "ground_contact_snap", true},
    {0x800B93A4, "surface_height_at", true},
    {0x800C8238, "radar_add_blip", true},
    {0x800C8B74, "hud_markers_collect", true},
    {0x800C8EDC, "hud_markers_clear", true},
    {0x800C8F00, "func_800C8F00", true},
    {0x800C924C, "func_800C924C", true},
    {0x800C95A0, "menu_player_table_c", true},
    {0x800C962C, "menu_set_player_value", true},
    {0x800CA1A8, "hud_player_values_clear", true},
    {0x800CA620, "player_message_post", true},
    {0x800D5C80, "class37_spawn", true},
    {0x800DA7D0, "class64_spawn_random", true},
    {0x800DAAE0, "class38_spawn", true},
    {0x800DC3A8, "class11_spawn", true},
    {0x800DC968, "weapon_fire", true},
    {0x800E4F00, "class16_kill_mounted", true},
    {0x800E4F3C, "class41_spawn", true},
    {0x800E75F4, "class7_drop_all", true},
    {0x800E7768, "class7_draw_carried", true},
    {0x800EB720, "class47_spawn_group", true},
    {0x800EC1F8, "radial_event_start", true},
    {0x800EC790, "launch_with_sound", true},
    {0x800EFC70, "class35_spawn", true},
    {0x800EFDC8, "record_init_from", true},
    {0x800F0ED0, "class57_spawn", true},
    {0x800F28AC, "class40_spawn", true},
    {0x800F4698, "ribbon_dl_build", true},
    {0x800F6650, "class49_spawn", true},
    {0x800F6ED0, "class60_spawn", true},
    {0x800F8264, "model_submit_near_views", true},
    {0x800F8660, "class44_spawn", true},
    // What the level objects call of the vehicles' debris and gameplay.
    {0x800DA4F0, "class64_spawn_random_2", true},
    {0x800E2810, "vehicle_nearest_target", true},
    // What the screens call of the game entities, gameplay and sequences.
    {0x800A9D50, "light_table_clear", true},
    {0x800E92F0, "objective_step", true},
    {0x800E944C, "progress_code_decode", true},
    // What the in-match screens call of the views, the campaign and the texts of the game entities.
    {0x800ACCB4, "view_project_point", true},
    {0x800E8C88, "text_table_a", true},
    {0x800E8E34, "text_table_b", true},
    {0x800E8F90, "text_table_c", true},
    {0x800E9030, "text_table_d", true},
    {0x800E918C, "level_param_by_index", true},
    {0x800E9424, "current_step_entry", true},
    {0x800E96B4, "progress_code_encode", true},
    // What the scripted sequences call of the gun emplacements.
    {0x800E4530, "class16_hit_damage", true},
    // What the tanks' views call of the wreck and the vehicle choice.
    {0x800D6E40, "class6_spawn", true},
    // What the tank set-up calls of the computer driving.
    {0x80086700, "tank_command_init", true},
    // What the turrets and structures call of the debris and the team bases.
    {0x800DA65C, "class64_spawn_random_3", true},
    {0x800E82AC, "base_deliver_check", true},
};

// The bump heap's reset without the clearing of its region, so that what a test planted there stays.
inline void bump_heap_init_stand_in(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, kBumpHeapNext, kBumpBaseRegion);
    kiln::write32(rdram, kBumpHeapFree, kBumpBaseSize);
}

// Whether the game's own table has a routine at the address.
inline bool game_table_has(uint32_t vram) {
    const CodeSectionEntry& section = code_section();
    for (uint64_t i = 0; i < section.function_count; ++i) {
        if (section.vram + section.functions[i].offset == vram) return true;
    }
    return false;
}

// Fills a host hook slot for the lifetime of the object and empties it again.
class ScopedHostHook {
public:
    ScopedHostHook(HostHook hook, TranslatedFunction* fn) : hook_(hook), previous_(host_hook(hook)) {
        set_host_hook(hook, fn);
    }
    ~ScopedHostHook() { set_host_hook(hook_, previous_); }
    ScopedHostHook(const ScopedHostHook&) = delete;
    ScopedHostHook& operator=(const ScopedHostHook&) = delete;

private:
    HostHook hook_;
    TranslatedFunction* previous_;
};

// Loads the game's section into the address map, as a game start does.
inline void load_game_section() {
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kCodeVram, kCodeSize);
}

// Adds every stand-in to the set (after a section load: the load clears the map). They only record
// their calls (with two stack words) until a test scripts them.
inline std::map<std::string, kiln::testing::FakeFunction*> add_stand_ins(kiln::testing::FakeFunctions& fakes) {
    std::map<std::string, kiln::testing::FakeFunction*> by_name;
    for (const StandIn& s : kStandIns) {
        if (!s.written) {
            EXPECT_FALSE(game_table_has(s.vram)) << s.name << " is written now; remove its stand-in";
        }
        by_name[s.name] = &fakes.add(s.vram, s.name).records_stack_args(2);
    }
    by_name["audio_send_frame_msg"]->returns(0);
    by_name["progress_code_decode"]->returns(0);
    by_name["view_project_point"]->returns(0);
    return by_name;
}

// Recording stand-ins over the game world's heap and level-graphics routines, for the front end's
// tests: the heap's reset keeps what a test planted in its region, its allocation is the real one, and
// the graphics load reports 0 bytes until a test scripts it.
inline void add_world_stand_ins(kiln::testing::FakeFunctions& fakes,
                                std::map<std::string, kiln::testing::FakeFunction*>& by_name) {
    by_name["bump_alloc8"] = &fakes.add(kBumpAlloc8, "bump_alloc8").records_stack_args(2).does(bump_alloc8);
    by_name["bump_heap_init"] =
        &fakes.add(kBumpHeapInit, "bump_heap_init").records_stack_args(2).does(bump_heap_init_stand_in);
    by_name["level_load_graphics"] =
        &fakes.add(kLevelLoadGraphics, "level_load_graphics").records_stack_args(2).returns(0);
}

struct GameWorld {
    GameWorld() {
        load_game_section();
        stand_ins = add_stand_ins(fakes);
    }

    kiln::testing::FakeFunction& stand_in(const std::string& name) { return *stand_ins.at(name); }

    // A recording fake over a routine of the game's table or a runtime replacement.
    kiln::testing::FakeFunction& fake(uint32_t vram, std::string name) { return fakes.add(vram, std::move(name)); }

    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    uint32_t u32(uint32_t addr) const { return kiln::read32(rdram, addr); }
    int16_t s16(uint32_t addr) const { return kiln::reads16(rdram, addr); }

    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    std::map<std::string, kiln::testing::FakeFunction*> stand_ins;
};

}  // namespace game::testing
