// Test world for the game's code: the program's RDRAM and a register context, and the game's code
// section loaded into the address map, so that every routine a test reaches runs for real. A test that
// cannot run a neighbour (the audio start-up creates the audio thread, the frame hand-shake blocks on
// its queues) puts a recording stand-in over it by name where it needs it, so a reader sees which
// neighbour is faked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "system/host_hooks.hpp"
#include "world/bump_heap.hpp"
#include "world/level_load.hpp"
#include "world/world_records.hpp"

namespace game::testing {

// The routines that tests fake by name, with the names their owners give them.
struct StandIn {
    uint32_t vram;
    const char* name;
};

inline constexpr StandIn kStandIns[] = {
    {0x80097560, "audio_init"},
    {0x80097660, "audio_send_frame_msg"},
    {0x800976AC, "audio_timing_update"},
    {0x800C1BC8, "control_config_init"},
    {0x800CD730, "pak_request"},
    // Reached by the level start and the placement spawning (game world).
    {0x800A9BF0, "light_area_set_ambient"},
    {0x800A9C24, "light_set_directional"},
    {0x800D7DE0, "spawn_with_cell_entity"},
    {0x800D8C60, "class8_spawn"},
    {0x800D9AE0, "class9_spawn_level"},
    {0x800DD3A0, "class12_spawn"},
    {0x800DE930, "class13_spawn"},
    {0x800E1540, "class14_spawn"},
    {0x800E2308, "class15_spawn"},
    {0x800E2AEC, "class16_spawn"},
    {0x800E8090, "placement_slot_active"},
    {0x800E9E80, "class21_spawn"},
    {0x800EAC30, "class22_spawn"},
    {0x800ED320, "class24_spawn"},
    {0x800ED990, "class26_spawn"},
    {0x800EF770, "func_800EF770"},
    {0x800F1B30, "class34_spawn"},
    {0x800F2BC0, "class27_spawn"},
    {0x800F33C0, "class48_spawn"},
    {0x800F5298, "class28_spawn"},
    {0x800F7150, "class29_set_colors"},
    {0x800F757C, "class29_spawn"},
    {0x800F7C30, "class30_spawn"},
    {0x800F7EC0, "class31_spawn"},
    {0x800F80E8, "table12_lookup"},
    {0x800F8208, "list_follow_803A578C"},
    {0x800F85F0, "class33_spawn"},
    // What the vehicles call of the computer driving, the entities, gameplay, screens and audio.
    {0x80085DA8, "actor_state_step"},
    {0x80087C8C, "vehicle_ai_drive"},
    {0x80087F2C, "vehicle_lookahead"},
    {0x80089F40, "func_80089F40"},
    // What the computer driving calls of the game entities.
    {0x800A9928, "tank_vehicles_walk_filtered"},
    {0x800A98B8, "tank_vehicles_walk"},
    {0x800E8358, "base_list_count"},
    {0x800966D4, "tank_cleanup"},
    {0x800A5BD8, "effect_spawn"},
    {0x800A6ABC, "camera_set_followed"},
    {0x800A6ADC, "camera_mount_glide"},
    {0x800A6B08, "camera_mount_now"},
    {0x800A89B0, "team_score_add"},
    {0x800A8B14, "tank_camera_release"},
    {0x800A929C, "tank_vehicle_lost"},
    {0x800A9A44, "tank_slot_rotate"},
    {0x800A9A98, "tank_score_add"},
    {0x800A9B64, "post_message_with_sfx"},
    {0x800AA058, "object_light_dl"},
    {0x800ACF20, "views_visible_mask_shape"},
    {0x800AD14C, "views_visible_mask"},
    {0x800AD9A8, "model_build_view_lists"},
    {0x800AE184, "object_draw_views_b"},
    {0x800AE4D0, "object_draw_in_views"},
    {0x800B5A10, "motion_init"},
    {0x800B5B28, "motion_attach_rail"},
    {0x800B5D1C, "motion_add_impulse"},
    {0x800B5DA8, "motion_add_heading_impulse"},
    {0x800B5F30, "motion_add_spin"},
    {0x800B61B8, "motion_apply_hit"},
    {0x800B62A4, "motion_ram_exchange"},
    {0x800B6934, "spin_heading_step"},
    {0x800B69F4, "motion_tilt_update"},
    {0x800B74B4, "tank_move_update"},
    {0x800B88DC, "ground_contact_update"},
    {0x800B9094, "ground_contact_snap"},
    {0x800B93A4, "surface_height_at"},
    {0x800C8238, "radar_add_blip"},
    {0x800C8B74, "hud_markers_collect"},
    {0x800C8EDC, "hud_markers_clear"},
    {0x800C8F00, "func_800C8F00"},
    {0x800C924C, "func_800C924C"},
    {0x800C95A0, "menu_player_table_c"},
    {0x800C962C, "menu_set_player_value"},
    {0x800CA1A8, "hud_player_values_clear"},
    {0x800CA620, "player_message_post"},
    {0x800D5C80, "class37_spawn"},
    {0x800DA7D0, "class64_spawn_random"},
    {0x800DAAE0, "class38_spawn"},
    {0x800DC3A8, "class11_spawn"},
    {0x800DC968, "weapon_fire"},
    {0x800E4F00, "class16_kill_mounted"},
    {0x800E4F3C, "class41_spawn"},
    {0x800E75F4, "class7_drop_all"},
    {0x800E7768, "class7_draw_carried"},
    {0x800EB720, "class47_spawn_group"},
    {0x800EC1F8, "radial_event_start"},
    {0x800EC790, "launch_with_sound"},
    {0x800EFC70, "class35_spawn"},
    {0x800EFDC8, "record_init_from"},
    {0x800F0ED0, "class57_spawn"},
    {0x800F28AC, "class40_spawn"},
    {0x800F4698, "ribbon_dl_build"},
    {0x800F6650, "class49_spawn"},
    {0x800F6ED0, "class60_spawn"},
    {0x800F8264, "model_submit_near_views"},
    {0x800F8660, "class44_spawn"},
    // What the level objects call of the vehicles' debris and gameplay.
    {0x800DA4F0, "class64_spawn_random_2"},
    {0x800E2810, "vehicle_nearest_target"},
    // What the screens call of the game entities, gameplay and sequences.
    {0x800A9D50, "light_table_clear"},
    {0x800E92F0, "objective_step"},
    {0x800E944C, "progress_code_decode"},
    // What the in-match screens call of the views, the campaign and the texts of the game entities.
    {0x800ACCB4, "view_project_point"},
    {0x800E8C88, "text_table_a"},
    {0x800E8E34, "text_table_b"},
    {0x800E8F90, "text_table_c"},
    {0x800E9030, "text_table_d"},
    {0x800E918C, "level_param_by_index"},
    {0x800E9424, "current_step_entry"},
    {0x800E96B4, "progress_code_encode"},
    // What the scripted sequences call of the gun emplacements.
    {0x800E4530, "class16_hit_damage"},
    // What the tanks' views call of the wreck and the vehicle choice.
    {0x800D6E40, "class6_spawn"},
    // What the tank set-up calls of the computer driving.
    {0x80086700, "tank_command_init"},
    // What the turrets and structures call of the debris and the team bases.
    {0x800DA65C, "class64_spawn_random_3"},
    {0x800E82AC, "base_deliver_check"},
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
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
}

// A recording stand-in (two stack words logged) over the named routine, added after a section load
// since the load clears the map. The few whose callers read a result answer 0 until a test scripts
// them; the rest only record.
inline kiln::testing::FakeFunction& add_stand_in(kiln::testing::FakeFunctions& fakes, const std::string& name) {
    for (const StandIn& s : kStandIns) {
        if (name != s.name) continue;
        EXPECT_TRUE(game_table_has(s.vram)) << name << " is not in the game's table; fake it by address";
        auto& fake = fakes.add(s.vram, s.name).records_stack_args(2);
        if (name == "audio_send_frame_msg" || name == "progress_code_decode" || name == "view_project_point") {
            fake.returns(0);
        }
        return fake;
    }
    ADD_FAILURE() << "no stand-in is named " << name;
    return fakes.add_unregistered(0, name);
}

// The named stand-ins, by name.
inline std::map<std::string, kiln::testing::FakeFunction*> add_stand_ins(kiln::testing::FakeFunctions& fakes,
                                                                         std::initializer_list<const char*> names) {
    std::map<std::string, kiln::testing::FakeFunction*> by_name;
    for (const char* name : names) by_name[name] = &add_stand_in(fakes, name);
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
    GameWorld() { load_game_section(); }

    // The named stand-in, put in on first use. One first named after the world's last call could only
    // look back at a run it did not see (a check for "not called" would pass over the real routine),
    // so the world fails the test when it ends that way.
    kiln::testing::FakeFunction& stand_in(const std::string& name) {
        auto found = stand_ins.find(name);
        if (found != stand_ins.end()) return *found->second;
        put_in_at[name] = calls_made;
        return *(stand_ins[name] = &add_stand_in(fakes, name));
    }
    ~GameWorld() {
        for (const auto& [name, at] : put_in_at) {
            EXPECT_FALSE(at > 0 && at == calls_made) << "stand-in " << name << " was put in after the world ran";
        }
    }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;
    // Several stand-ins at once, for a world that fakes a subsystem.
    void stand_ins_over(std::initializer_list<const char*> names) {
        for (const char* name : names) stand_in(name);
    }

    // A recording fake over a routine of the game's table or a runtime replacement.
    kiln::testing::FakeFunction& fake(uint32_t vram, std::string name) { return fakes.add(vram, std::move(name)); }

    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        ++calls_made;
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    uint32_t u32(uint32_t addr) const { return kiln::read32(rdram, addr); }
    int16_t s16(uint32_t addr) const { return kiln::reads16(rdram, addr); }

    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    std::map<std::string, kiln::testing::FakeFunction*> stand_ins;
    std::map<std::string, size_t> put_in_at;  // the calls made before each stand-in was put in
    size_t calls_made = 0;
};

}  // namespace game::testing
