// Three vehicles in a match run by the real main loop: the front end's stand-in starts a match whose
// set-up places two pad-driven vehicles (players 0 and 1) and one computer vehicle; the real object
// passes run the vehicle code in every frame of play, the pads drive and fire on a script, a shot
// hits the computer vehicle and player 1 destroys his own vehicle. The vehicle neighbours' calls of a
// play frame are compared with the trace the game's code gives.
#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "mainloop/main_loop.hpp"
#include "match/match_start.hpp"
#include "match/match_state.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "vehicles/vehicle_world.hpp"
#include "video/video_state.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Names = std::vector<std::string>;

struct LeaveLoop {};

constexpr std::pair<uint32_t, const char*> kNeighbours[] = {
    {0x8009D270, "game_init"},
    {0x80079FF0, "gfx_frame_begin"},
    {0x8007A0A0, "gfx_frame_end"},
    {0x80098B40, "controller_wait_read"},
    {0x80098B2C, "controller_request_read"},
    {0x80098250, "input_read_player_merged"},
    {0x80098F24, "rumble_check_lost"},
    {0x80098BF8, "rumble_stop_all"},
    {0x800A1384, "gfx_wait_tasks_idle"},
    {0x800C180C, "match_settings_prepare"},
    {0x8008A1A4, "actor_distance_update"},
    {0x8008A8C4, "objlist_spawn"},
    {0x800A9D50, "light_table_clear"},
    {0x800B04E0, "node_color_apply"},
    {0x800F1770, "class29_start"},
    {0x800A87BC, "tank_slots_reset"},
    {0x800AF43C, "level_load_init"},
    {0x800A7D70, "match_setup_players"},
    {0x80097D14, "music_play"},
    {0x80097B20, "snd_stop_all_flags"},
    {0x800BFCA4, "ui_timer_init"},
    {0x800C6D68, "play_ui_setup"},
    {0x800A9EC0, "light_flags_clear"},
    {0x800A8690, "pause_request_check"},
    {0x800AC9E8, "views_camera_update"},
    {0x800B0268, "views_prepare"},
    {0x800A9F10, "light_lists_rebuild"},
    {0x800BFAEC, "ui_play_frame"},
    {0x800E918C, "level_param_by_index"},
    {0x800BF798, "ui_clock_start"},
    {0x800CEA50, "results_tank_line"},
    {0x800E8C88, "text_table_a"},
    {0x800E8F90, "text_table_c"},
    {0x800F6578, "class28_match_bonus"},
    {0x800D88F0, "class8_weight_total_init"},
    {0x800F5270, "class28_init"},
    {0x800F756C, "clear_word_80125AC0"},
    {0x800EC778, "class_reset_e"},
    {0x800E7E24, "bases_credit_placed"},
    {0x800E7EE0, "placed_class7_count"},
    {0x800E713C, "class7_spawn_random"},
    {0x800A9A98, "tank_score_add"},
};

struct FlowWorld : GameWorld {
    FlowWorld() : yield(HostHook::YieldBusyLoop, [](uint8_t*, RegisterContext*) {}) {
        // Not yet run for real: every neighbour still answers as a recording stand-in.
        for (const testing::StandIn& s : testing::kStandIns) stand_in(s.name);
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        fake(0x80111AF0, "osViSetSpecialFeatures");
        call(video_init);
        for (auto [vram, name] : kNeighbours) fake(vram, name);
        fake(0x801059D0, "os_get_time").does([this](uint8_t*, RegisterContext* c) {
            now += 1562500;  // a thirtieth of a second of 46.875 MHz counts
            kiln::ret_u64(c, now);
        });
        // The frame's lists go to scratch buffers; the video path itself is tested on its own.
        fake(0x80079FF0, "gfx_frame_begin").does([](uint8_t* r, RegisterContext*) {
            kiln::write32(r, kVideoState + vs::kMainPointer, 0x80600000);
            kiln::write32(r, kVideoState + vs::kSecondPointer, 0x80610000);
            kiln::write32(r, kVideoState + vs::kMatrixPointer, kiln::read32(r, kVideoState + 0x90 + 0xC) + 64);
        });
        fake(0x80098F24, "rumble_check_lost").returns(1);
        fake(0x800E8C88, "text_table_a").returns(0);
        fake(0x800E8F90, "text_table_c").returns(0);
        kiln::write64(rdram, kClockRate, 46875000);
        kiln::writef32(rdram, 0x800724C8, 1.0f);
        kiln::writef32(rdram, 0x800724CC, 1.0f);
        // The level: three tanks on three teams with no goal reached; tanks 0 and 1 are players with
        // a pad-driven vehicle each, tank 2 has one computer vehicle.
        const kiln::RecordView type{rdram, vehicle_type_at(2)};
        type.set_u16(vtype::kBaseHp, 200);
        type.set_u32(vtype::kGunAmmo, 40);
        type.set_u32(vtype::kRefire, 30);
        type.set_u32(vtype::kDamage, 40);
        type.set_u32(vtype::kGunSound, 7);
        kiln::writef32(rdram, 0x80071A0C, 2147483648.0f);
        kiln::writef32(rdram, 0x80071F18, 80.0f);
        kiln::writef32(rdram, 0x80071F2C, 80.0f);
        kiln::writef32(rdram, 0x80071F84, 2.0f);
        for (uint32_t phase = 0; phase < 5; ++phase) kiln::write8(rdram, kObjPhaseEnable + kObjClasses * phase + 4, 1);
        fake(0x800A7D70, "match_setup_players").does([this](uint8_t* r, RegisterContext* c) {
            kiln::write8(r, kTankCount, 3);
            for (uint32_t t = 0; t < 3; ++t) {
                const kiln::RecordView tank{r, tank_at(t)};
                tank.set_u32(tank::kTeam, team_at(t));
                tank.set_u8(vtank::kIndex, static_cast<uint8_t>(t));
                tank.set_f32(vtank::kHpFactor, 1.0f);
                tank.set_f32(vtank::kSpeedFactor, 1.0f);
                tank.set_f32(vtank::kDamageFactor, 1.0f);
                tank.set_f32(vtank::kRefireFactor, 1.0f);
                tank.set_u8(vtank::kInputEnabled, 1);
                tank.set_u32(vtank::kPrimaryMask, 0x8000);
            }
            const uint32_t request = 0x9FE00000;
            for (uint32_t t = 0; t < 3; ++t) {
                for (uint32_t off = 0; off < spawn::kSize; off += 4) kiln::write32(r, request + off, 0);
                kiln::writef32(r, request + spawn::kPosition, 1000.0f * static_cast<float>(t));
                kiln::write8(r, request + spawn::kTank, static_cast<uint8_t>(t));
                kiln::write32(r, request + spawn::kType, 2);
                kiln::write32(r, request + spawn::kKind, t < 2 ? 0 : 1);
                kiln::write32(r, request + spawn::kFlags, t < 2 ? vflag::kPad : 0);
                vehicles.push_back(kiln::call_u32(r, c, class4_spawn, {request}));
            }
        });
        // The cells and the movement answer as stand-ins: a move goes one unit per unit of throttle.
        fake(vcall::kCellEntityPlace, "cell_entity_place").returns(0);
        fake(vcall::kCellEntityMoveTo, "cell_entity_move_to");
        fake(vcall::kCellCollideQuery, "cell_collide_query").returns(0);
        fake(vcall::kCellEntityFree, "cell_entity_free");
        fake(vcall::kLoopingSfxUpdate, "looping_sfx_update");
        fake(vcall::kRumbleRequest, "rumble_request");
        fake(vcall::kSfxPlayAt, "sfx_play_at");
        stand_in("spin_heading_step").returns(0);
        stand_in("views_visible_mask_shape").returns(0xF);
        stand_in("tank_move_update").returns(0).does([](uint8_t* r, RegisterContext* c) {
            const uint32_t position = kiln::arg_u32(c, 3);
            kiln::writef32(r, position + 4, kiln::readf32(r, position + 4) + std::bit_cast<float>(kiln::arg_u32(c, 1)));
        });
        // Player 0 drives at full throttle and fires every 40 frames of play; player 1 destroys his
        // own vehicle on play frame 250.
        fake(0x80098250, "input_read_player_merged").does([this](uint8_t* r, RegisterContext* c) {
            const bool driving = kiln::arg_u32(c, 0) == 0;
            const bool firing = driving && play_frames % 40 == 0;
            kiln::write8(r, 0x80216DB0, 0);
            kiln::write8(r, 0x80216DB1, driving ? 80 : 0);
            kiln::write32(r, 0x80216DB4, firing ? 0x8000 : 0);
            kiln::write32(r, 0x80216DB8, firing ? 0x8000 : 0);
            c->r2 = kiln::sext32(0x80216DB0);
        });
        fake(vcall::kInputAllCButtonsHeld, "input_all_c_buttons_held").does([this](uint8_t*, RegisterContext* c) {
            c->r2 = kiln::arg_u32(c, 0) == 1 && play_frames == 250 ? 0xF : 0;
        });
        fake(0x800BF80C, "frontend_frame").does([this](uint8_t* r, RegisterContext*) {
            if (++frontend_frames == 2) throw LeaveLoop{};
            kiln::write32(r, kGameModeSetting, 2);
            kiln::write8(r, kPlayerCountSetting, 1);
            kiln::write32(r, kTopModeState + mode::kRequested, 1);
            kiln::write32(r, kSubModeState + mode::kRequested, 7);
        });
        fake(0x800BFAEC, "ui_play_frame").does([](uint8_t* r, RegisterContext*) {
            if (kiln::read16(r, kResultsShown) == 1) {
                kiln::write32(r, kTopModeState + mode::kRequested, 0);
                kiln::write32(r, kSubModeState + mode::kRequested, 0);
            }
        });
        // Play frames are counted; a shot hits the computer vehicle between frames 149 and 150, and
        // the run leaves the loop after 300 frames of play.
        fake(0x8007A0A0, "gfx_frame_end").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t top = kiln::read32(r, kTopModeState + mode::kCurrent);
            const uint32_t sub = kiln::read32(r, kSubModeState + mode::kCurrent);
            Names names = fakes.call_names();
            const Names frame(names.begin() + static_cast<long>(logged), names.end());
            logged = names.size();
            if (top != 1 || sub != 3) return;
            ++play_frames;
            play[play_frames] = frame;
            if (play_frames == 149) {
                const uint32_t shot = 0x80224EF0 + 68 * 1000;
                const uint32_t hit = 0x9FE00200;
                kiln::write32(r, shot + 4, 37);
                kiln::write32(r, hit + 0x10, 60);
                kiln::write32(r, hit + 0x14, tank_at(0));
                kiln::write32(r, static_cast<uint32_t>(c->r29) + 0x10, 0x9FE00300);
                kiln::call(r, c, class4_event, {kiln::read32(r, vehicles[2]), shot, 0, hit, 0x9FE00300});
            }
            if (play_frames == 300) throw LeaveLoop{};
        });
    }
    testing::ScopedHostHook yield;
    uint64_t now = 0;
    int frontend_frames = 0;
    size_t logged = 0;
    int play_frames = 0;
    std::vector<uint32_t> vehicles;
    std::map<int, Names> play;
};

// The vehicle code's neighbours in a frame's trace, in call order.
Names vehicle_calls(const Names& frame) {
    static const Names kVehicleNeighbours = {"input_read_player_merged",
                                             "spin_heading_step",
                                             "tank_move_update",
                                             "motion_tilt_update",
                                             "ground_contact_update",
                                             "input_all_c_buttons_held",
                                             "vehicle_lookahead",
                                             "radar_add_blip",
                                             "hud_markers_clear",
                                             "looping_sfx_update",
                                             "vehicle_ai_drive",
                                             "views_visible_mask_shape",
                                             "object_light_dl",
                                             "model_build_view_lists",
                                             "sfx_play",
                                             "class37_spawn",
                                             "motion_add_heading_impulse",
                                             "rumble_request",
                                             "motion_apply_hit",
                                             "class7_drop_all",
                                             "hud_player_values_clear",
                                             "tank_vehicle_lost",
                                             "class8_spawn",
                                             "func_80089F40"};
    Names out;
    for (const auto& n : frame) {
        if (std::find(kVehicleNeighbours.begin(), kVehicleNeighbours.end(), n) != kVehicleNeighbours.end()) {
            out.push_back(n);
        }
    }
    return out;
}

TEST(VehicleMainLoop, ThreeVehiclesPlayThreeHundredFramesThroughTheRealLoop) {
    FlowWorld w;
    EXPECT_THROW(w.call(game_main_loop), LeaveLoop);
    ASSERT_EQ(w.play_frames, 300);
    const Names pad = {"input_read_player_merged", "spin_heading_step",     "tank_move_update",
                       "motion_tilt_update",       "ground_contact_update", "input_all_c_buttons_held",
                       "vehicle_lookahead",        "radar_add_blip",        "hud_markers_clear",
                       "looping_sfx_update"};
    const Names computer = {"vehicle_ai_drive", "radar_add_blip", "looping_sfx_update"};
    const Names drawn = {"views_visible_mask_shape", "object_light_dl", "model_build_view_lists"};
    Names plain;
    for (const Names* part : {&pad, &pad, &computer, &drawn, &drawn, &drawn}) {
        plain.insert(plain.end(), part->begin(), part->end());
    }
    EXPECT_EQ(vehicle_calls(w.play[1]), plain);

    // Frame k of play runs with k - 1 frames counted: player 0 fires in frame 41, player 1 destroys his
    // vehicle in frame 251.
    Names fired = vehicle_calls(w.play[41]);
    fired.erase(std::remove_if(fired.begin(), fired.end(),
                               [](const std::string& n) {
                                   return n != "sfx_play" && n != "class37_spawn" &&
                                          n != "motion_add_heading_impulse" && n != "rumble_request";
                               }),
                fired.end());
    // The gun's sound goes to the real sound layer, which records no start without a loaded effect set.
    EXPECT_EQ(fired, (Names{"class37_spawn", "motion_add_heading_impulse", "rumble_request"}));

    const Vehicle computer_vehicle{{w.rdram, w.vehicles[2]}};
    EXPECT_EQ(computer_vehicle.s32(veh::kHp), 200 - 60) << "the shot between frames 149 and 150";

    Names destruction;
    for (const auto& n : vehicle_calls(w.play[251])) {
        if (n == "class7_drop_all" || n == "hud_player_values_clear" || n == "tank_vehicle_lost" ||
            n == "class8_spawn" || n == "func_80089F40") {
            destruction.push_back(n);
        }
    }
    EXPECT_EQ(destruction, (Names{"class7_drop_all", "hud_player_values_clear", "tank_vehicle_lost", "class8_spawn",
                                  "func_80089F40"}));
    const Vehicle player1{{w.rdram, w.vehicles[1]}};
    EXPECT_FALSE(player1.has(vflag::kInUse));
    // After the destruction only two vehicles update and draw.
    EXPECT_EQ(std::count(w.play[260].begin(), w.play[260].end(), "views_visible_mask_shape"), 2);
    const Vehicle player0{{w.rdram, w.vehicles[0]}};
    EXPECT_EQ(player0.u16(veh::kAmmo + 2), 40 - 7) << "fired in play frames 41 to 281";
}

}  // namespace
}  // namespace game
