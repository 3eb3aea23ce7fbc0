// A synthetic level of three vehicles run by the object framework's real update and draw passes for
// 300 frames: two pad-driven vehicles of players 0 and 1 and one computer vehicle. The pads drive and
// fire on a script, a shot hits the computer vehicle at frame 150 and player 1 destroys his own
// vehicle at frame 250. The neighbours' calls of chosen frames are compared with the trace the
// vehicle code gives, and the run's outcome is checked in the records.
#include <bit>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/object_pool.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Names = std::vector<std::string>;

constexpr uint32_t kPadState = 0x80216DB0;
constexpr uint32_t kShot = 0x80224EF0 + 68 * 1000;
constexpr uint32_t kHit = 0x9FE00D00;
constexpr uint32_t kResultByte = 0x9FE00E00;

struct MatchRun : VehicleWorld {
    MatchRun() {
        fake(vcall::kSfxPlay, "sfx_play");
        fake(vcall::kSfxPlayAt, "sfx_play_at");
        fake(vcall::kLoopingSfxUpdate, "looping_sfx_update");
        fake(vcall::kRumbleRequest, "rumble_request");
        fake(vcall::kInputReadPlayerMerged, "input_read_player_merged").does([this](uint8_t* r, RegisterContext* c) {
            script_pad(r, kiln::arg_u32(c, 0));
            c->r2 = kiln::sext32(kPadState);
        });
        fake(vcall::kInputAllCButtonsHeld, "input_all_c_buttons_held").does([this](uint8_t*, RegisterContext* c) {
            c->r2 = kiln::arg_u32(c, 0) == 1 && frame == 250 ? 0xF : 0;
        });
        stand_in("spin_heading_step").returns(0);
        stand_in("tank_move_update").returns(0).does([](uint8_t* r, RegisterContext* c) {
            // One unit forward per unit of throttle along the direction's sign of y.
            const float throttle = std::bit_cast<float>(kiln::arg_u32(c, 1));
            const uint32_t position = kiln::arg_u32(c, 3);
            kiln::writef32(r, position + 4, kiln::readf32(r, position + 4) + throttle);
        });
        stand_in("views_visible_mask_shape").returns(0xF);
        for (uint32_t t = 0; t < 3; ++t) {
            const kiln::RecordView tank{rdram, vehicle_tank_at(t)};
            tank.set_u32(vtank::kPrimaryMask, 0x8000);
        }
        kiln::writef32(rdram, 0x80071F18, 80.0f);  // stick y 80 is full throttle
        kiln::writef32(rdram, 0x80071F2C, 80.0f);
        kiln::writef32(rdram, 0x80071F84, 2.0f);
        kiln::write32(rdram, vehicle_type_at(testing::kTestType) + vtype::kDamage, 40);
        kiln::writef32(rdram, 0x80071A0C, 2147483648.0f);
        kiln::write32(rdram, vehicle_type_at(testing::kTestType) + vtype::kGunSound, 7);
        // Class 4 runs in the update pass and the draw pass.
        kiln::write8(rdram, kObjPhaseEnable + 4, 1);
        p0 = spawn_vehicle(0, 0, vflag::kPad);
        p1 = spawn_vehicle(1, 0, vflag::kPad);
        ai = spawn_vehicle(2, 1);
        kiln::write32(rdram, kShot + 4, 37);
        fakes.clear_log();
    }
    // Player 0 drives forward all the time and fires every 40 frames; player 1 stands still.
    void script_pad(uint8_t* r, uint32_t player) {
        const bool driving = player == 0;
        const bool firing = player == 0 && frame % 40 == 0;
        kiln::write8(r, kPadState, 0);
        kiln::write8(r, kPadState + 1, driving ? 80 : 0);
        kiln::write32(r, kPadState + 4, firing ? 0x8000 : 0);
        kiln::write32(r, kPadState + 8, firing ? 0x8000 : 0);
    }
    void run_frame() {
        kiln::write32(rdram, kVehicleFrameCounter, static_cast<uint32_t>(frame));
        if (frame == 150) {
            // A class-37 shot of tank 1 (the other team) hits the computer vehicle for 60 points.
            kiln::write32(rdram, kHit + 0x10, 60);
            kiln::write32(rdram, kHit + 0x14, vehicle_tank_at(1));
            kiln::write32(rdram, w_sp() + 0x10, kResultByte);
            call(class4_event, {vehicle(ai).object(), kShot, 0, kHit, kResultByte});
        }
        call(objpool_run_all, {0});
        call(objpool_draw_all);
    }
    uint32_t w_sp() { return static_cast<uint32_t>(ctx->r29); }
    Names frame_trace() {
        Names out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }
    int frame = 0;
    uint32_t p0 = 0;
    uint32_t p1 = 0;
    uint32_t ai = 0;
};

TEST(VehicleMatchRun, ThreeHundredFramesOfTwoPlayersAndTheComputer) {
    MatchRun w;
    std::map<int, Names> traces;
    const int kept[] = {1, 40, 150, 250};
    for (w.frame = 1; w.frame <= 300; ++w.frame) {
        w.fakes.clear_log();
        w.run_frame();
        for (int k : kept) {
            if (k == w.frame) traces[k] = w.frame_trace();
        }
    }
    // The frame's trace of each vehicle: player 0, player 1, the computer, then the three drawn.
    const Names frame1 = traces[1];
    const Names expected1 = {// player 0: pad, steering spin, move, tilt, ground, contacts, look-ahead, radar, HUD, tail
                             "input_read_player_merged", "spin_heading_step", "tank_move_update", "motion_tilt_update",
                             "ground_contact_update", "input_all_c_buttons_held", "vehicle_lookahead", "radar_add_blip",
                             "hud_markers_clear", "looping_sfx_update",
                             // player 1
                             "input_read_player_merged", "spin_heading_step", "tank_move_update", "motion_tilt_update",
                             "ground_contact_update", "input_all_c_buttons_held", "vehicle_lookahead", "radar_add_blip",
                             "hud_markers_clear", "looping_sfx_update",
                             // the computer
                             "vehicle_ai_drive", "radar_add_blip", "looping_sfx_update",
                             // drawing, once per vehicle: visibility, lights, part, shadow
                             "views_visible_mask_shape", "object_light_dl", "model_build_view_lists",
                             "views_visible_mask_shape", "object_light_dl", "model_build_view_lists",
                             "views_visible_mask_shape", "object_light_dl", "model_build_view_lists"};
    EXPECT_EQ(frame1, expected1);

    // Frame 40: player 0 also fires its main gun (muzzle, sound, shot, kick, rumble).
    Names fired;
    for (const auto& n : traces[40]) {
        if (n == "sfx_play" || n == "class37_spawn" || n == "motion_add_heading_impulse" || n == "rumble_request") {
            fired.push_back(n);
        }
    }
    EXPECT_EQ(fired, (Names{"sfx_play", "class37_spawn", "motion_add_heading_impulse", "rumble_request"}));

    // Frame 150: the shot's damage jolts the computer vehicle before the passes run.
    ASSERT_FALSE(traces[150].empty());
    EXPECT_EQ(traces[150][0], "motion_apply_hit");
    EXPECT_EQ(w.vehicle(w.ai).s32(veh::kHp), 300 - 60);

    // Frame 250: player 1 destroys his own vehicle; it is released and its object freed next pass.
    Names destruction;
    for (const auto& n : traces[250]) {
        if (n == "class7_drop_all" || n == "spawn_with_cell_entity" || n == "hud_player_values_clear" ||
            n == "tank_vehicle_lost" || n == "class8_spawn" || n == "func_80089F40") {
            destruction.push_back(n);
        }
    }
    // 10000 points destroy in mode 2: debris (none listed for the type) instead of a wreck.
    EXPECT_EQ(destruction, (Names{"class7_drop_all", "hud_player_values_clear", "tank_vehicle_lost", "class8_spawn",
                                  "func_80089F40"}));
    EXPECT_FALSE(w.vehicle(w.p1).has(vflag::kInUse));
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 2);
    EXPECT_EQ(kiln::read16(w.rdram, vehicle_tank_at(1) + vtank::kLosses), 1);
    // Player 0 drove 300 frames at full throttle and fired 7 times (frames 40 to 280).
    EXPECT_EQ(w.vehicle(w.p0).f32(veh::kY), 200.0f + 300.0f);
    EXPECT_EQ(w.vehicle(w.p0).u16(veh::kAmmo + 2), testing::kTestGunAmmo - 7);
}

}  // namespace
}  // namespace game
