/*
 * Runs class4_update and vehicle_update one frame at a time on a world with one pad-driven
 * vehicle, and checks the record and the calls that leave the update. UpdateWorld replaces the
 * movement, weapon and sound routines with recorders and plants the float constants that the
 * update reads. A test sets up fields and input, calls frame, and then looks at the result; time
 * stands at frame 1000 until the test writes another value.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

constexpr uint32_t kPadState = 0x80216DB0;
constexpr uint32_t kResultWord = 0x9FE00300;
constexpr uint32_t kSteps = 0x9FE00400;  // a step sequence of the tests
constexpr float kSchemeDivisor = 80.0f;

// One pad-driven vehicle of tank 0 and the routines of the movement and weapons recorded.
struct UpdateWorld : VehicleWorld {
    // The fakes come before the spawn, and the log is cleared after it, so the log holds only what
    // a test causes.
    UpdateWorld() {
        fake(kInputReadPlayerMerged, "input_read_player_merged").returns(kPadState);
        c_buttons = &fake(kInputAllCButtonsHeld, "input_all_c_buttons_held").returns(0);
        move = &fake(kVehicleMove, "vehicle_move");
        fake(kVehicleTypeControls, "vehicle_type_controls");
        tread = &fake(kTreadScrollUpdate, "tread_scroll_update");
        actions = &fake(kPlayerActionUpdate, "player_action_update");
        fake(kObjectDestroyEffects, "object_destroy_effects");
        fake(kLoopingSfxUpdate, "looping_sfx_update");
        stand_in("spin_heading_step").returns(0);
        // Throttle and steering divide the stick by this, so a stick of 80 is exactly full
        // throttle, 1.0.
        kiln::writef32(rdram, 0x80071F18, kSchemeDivisor);
        kiln::writef32(rdram, 0x80071F2C, kSchemeDivisor);
        kiln::writef32(rdram, 0x80071EF8, kSchemeDivisor);
        // With the vehicle type's turn rate of 0x200 and a frame step of 1, this limits the hull
        // to 64 units a frame.
        kiln::writef32(rdram, 0x80071F10, 0.125f);
        kiln::writef32(rdram, 0x80071F04, 65536.0f);
        kiln::writef32(rdram, kSchemeTwoGain, 1.0f / 65536.0f);
        kiln::writef32(rdram, 0x80071F74, 1.0f);
        kiln::writef32(rdram, 0x80071F84, 2.0f);
        kiln::write32(rdram, kFrameCounter, 1000);
        v = spawn_vehicle(0, 0, vflag::kPad);
        vehicle(v).set_u16(veh::kHeading, 0);
        fakes.clear_log();
    }
    // Writes the block that vehicle_update reads: two signed bytes, then the held and pressed
    // words at 4 and 8. The two words are independent, so a fresh press has to be given in both.
    void pad(int8_t x, int8_t y, uint32_t held = 0, uint32_t pressed = 0) {
        kiln::write8(rdram, kPadState, static_cast<uint8_t>(x));
        kiln::write8(rdram, kPadState + 1, static_cast<uint8_t>(y));
        kiln::write32(rdram, kPadState + 4, held);
        kiln::write32(rdram, kPadState + 8, pressed);
    }
    void frame() { call(vehicle_update, {v}); }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    kiln::testing::FakeFunction* move = nullptr;
    kiln::testing::FakeFunction* c_buttons = nullptr;
    kiln::testing::FakeFunction* tread = nullptr;
    kiln::testing::FakeFunction* actions = nullptr;
};

TEST(VehicleUpdate, AnObjectWithoutVehicleIsFreedAndRunsNoVehicleCode) {
    UpdateWorld w;
    const uint32_t object = w.veh().object();
    kiln::write32(w.rdram, object + 0xC, 0);
    kiln::write32(w.rdram, kResultWord, 0);
    w.call(class4_update, {object, kResultWord});
    EXPECT_EQ(w.u32(kResultWord), 1u);
    EXPECT_TRUE(w.fakes.calls().empty());
}

TEST(VehicleUpdate, AllFourCButtonsSelfDestructAtMostOncePerSixtyFrames) {
    UpdateWorld w;
    w.c_buttons->returns(0xF);
    w.pad(0, 0);
    w.frame();
    auto destroyed = w.fakes.calls();
    int destroys = 0;
    for (const auto& c : destroyed) destroys += c.name == "object_destroy_effects";
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(kiln::read16(w.rdram, kSelfHitFlag), 0) << "set only around the hit";
    EXPECT_EQ(w.u32(vehicle_tank_at(0) + vtank::kSelfDestruct), 1000u);
    EXPECT_EQ(w.tread->call_count(), 0u) << "no tail that frame";

    // Restored after the first hit, so that the next two frames show clearly whether another one
    // lands.
    w.veh().set_s32(veh::kHp, 100);
    w.fakes.clear_log();
    // The first hit was stamped at 1000: frame 1060 is 60 later and must not fire, while 1061 is
    // 61 later and must.
    kiln::write32(w.rdram, kFrameCounter, 1060);
    w.frame();
    EXPECT_EQ(w.veh().s32(veh::kHp), 100) << "60 frames are not more than 60";
    kiln::write32(w.rdram, kFrameCounter, 1061);
    w.frame();
    EXPECT_EQ(w.veh().s32(veh::kHp), 1);
}

TEST(VehicleUpdate, ABlankedPadMovesWithZeroThrottle) {
    UpdateWorld w;
    kiln::write8(w.rdram, vehicle_tank_at(0) + vtank::kInputEnabled, 0);
    kiln::write32(w.rdram, vehicle_tank_at(0) + vtank::kPrimaryMask, 0x8000);
    // Stick and fire button are both in use, so zero throttle and no action can only come from the
    // blanked state.
    w.pad(40, 80, 0x8000, 0x8000);
    w.frame();
    ASSERT_EQ(w.move->call_count(), 1u);
    EXPECT_EQ(w.move->calls()[0].args, (Args{w.v, kiln::f32_bits(0.0f), 0, 0}));
    EXPECT_EQ(w.actions->call_count(), 0u);
}

TEST(VehicleUpdate, SchemeTwoTurnsTheHullTowardTheTurretOnlyUnderThrottle) {
    UpdateWorld w;
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + vtype::kFlags, vtype::kFlagTurret);
    kiln::write32(w.rdram, kControlSchemes, 2);
    w.veh().set_u16(veh::kTurret, 0x2000);
    // Without throttle the wanted turn is 0, so the hull stays although the turret points well
    // away from it.
    w.pad(0, 0);
    w.frame();
    EXPECT_EQ(w.veh().heading(), 0);
    EXPECT_EQ(w.veh().u16(veh::kTurret), 0x2000);
    w.pad(0, 80);  // full throttle: the want 0x2000^2 / 65536 = 1024, the limit 0.125 x 0x200 = 64
    w.frame();
    EXPECT_EQ(w.veh().heading(), 64);
    EXPECT_EQ(w.veh().u16(veh::kTurret), 0x2000 - 64) << "the turret keeps its direction in the world";
    EXPECT_EQ(w.move->calls().back().args[1], kiln::f32_bits(1.0f));
}

TEST(VehicleUpdate, SwitchingWithNoOtherWeaponLoadedKeepsTheSelectionButStampsAndTellsTheHud) {
    UpdateWorld w;
    const kiln::RecordView tank{w.rdram, vehicle_tank_at(0)};
    tank.set_u32(vtank::kSwitchMask, 0x20);
    // Weapons 3 and 4 point at each other, and 4 has no ammunition, so the walk comes straight
    // back to 3.
    tank.set_u8(vtank::kCycle + 3, 4);
    tank.set_u8(vtank::kCycle + 4, 3);
    w.veh().set_u32(veh::kSecondary, 3);
    // Ammunition takes two bytes per weapon, which puts weapon 3 at offset 6.
    w.veh().set_u16(veh::kAmmo + 6, 5);
    w.veh().set_s32(veh::kLastSwitch, 950);
    w.pad(0, 0, 0x20, 0x20);
    w.frame();
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 3u);
    EXPECT_EQ(w.veh().s32(veh::kLastSwitch), 1000);
    EXPECT_EQ(w.stand_in("tank_slot_rotate").call_count(), 0u) << "only 50 frames since the last switch";
    // This recorder keeps its own list, which the log clearing in UpdateWorld does not empty, so
    // the call made at the spawn still counts.
    const size_t at_creation = 1;
    const auto hud = w.stand_in("func_800C924C").calls();
    ASSERT_EQ(hud.size(), at_creation + 1);
    // The update passes three arguments. The fourth register holds whatever was left in it, so it
    // is compared with itself.
    EXPECT_EQ(hud.back().args, (Args{w.v + veh::kAmmo + 6, 0, 3, hud.back().args[3]}));
}

TEST(VehicleUpdate, AChargedSecondaryNeedsItsThreshold) {
    struct Case {
        uint16_t ammo;
        uint32_t mode;
    };
    // Weapon 3 needs 15 rounds, so these are the last count that fires plainly and the first that
    // fires charged.
    for (const Case& c : {Case{14, 0}, Case{15, 3}}) {
        UpdateWorld w;
        const kiln::RecordView tank{w.rdram, vehicle_tank_at(0)};
        tank.set_u32(vtank::kSecondaryMask, 0x10);
        tank.set_u32(vtank::kSwitchMask, 0x20);
        w.veh().set_u32(veh::kSecondary, 3);
        w.veh().set_u16(veh::kAmmo + 6, c.ammo);
        // The charge button 0x20 is held but not newly pressed, so it charges the shot without
        // also switching weapons.
        w.pad(0, 0, 0x30, 0x10);
        w.frame();
        const auto fire = w.actions->calls();
        ASSERT_EQ(fire.size(), 1u) << c.ammo;
        EXPECT_EQ(fire[0].args, (Args{w.v, 1, 0x10, c.mode})) << c.ammo;
    }
}

TEST(VehicleUpdate, AStepSequenceEndsAtAStepOfDurationZero) {
    UpdateWorld w;
    // Two records of three words. The first has duration 5, which is up at 995 + 5 = 1000, and the
    // second has the duration 0 that stops the track.
    kiln::testing::plant_words(w.rdram, kSteps, {0, 0, 5, 0, 0, 0});
    w.veh().set_s32(veh::kSeqStart, 995);
    w.veh().set_u32(veh::kSeqStep, kSteps);
    w.pad(0, 0);
    w.frame();
    EXPECT_EQ(w.veh().u32(veh::kSeqStep), kSteps + 12);
    EXPECT_EQ(w.veh().s32(veh::kSeqStart), -1000);
    // A thousand frames later any running step would be over, so standing still shows that the
    // negative start is skipped.
    kiln::write32(w.rdram, kFrameCounter, 2000);
    w.frame();
    EXPECT_EQ(w.veh().u32(veh::kSeqStep), kSteps + 12) << "never advanced again";
}

TEST(VehicleUpdate, TheSecondImageGrowsToItsLimit) {
    UpdateWorld w;
    kiln::writef32(w.rdram, 0x80071F88, 10.0f);
    kiln::writef32(w.rdram, 0x80071F8C, 25.0f);
    w.veh().set_flags(w.veh().flags() | vflag::kSecondImage);
    // Must lie ahead of frame 1000; otherwise the update would drop the second image before tail
    // could grow it.
    w.veh().set_s32(veh::kCloakEnd, 5000);
    w.veh().set_f32(veh::kImageDist, 0.0f);
    w.veh().set_u16(veh::kImageDir, 0);
    w.pad(0, 0);
    // Grows by 10 a frame; the third step would reach 30 and is cut to 25.
    for (float expected : {10.0f, 20.0f, 25.0f}) {
        w.frame();
        EXPECT_EQ(w.veh().f32(veh::kImageDist), expected);
        EXPECT_EQ(w.veh().f32(veh::kLookY), 200.0f + expected) << "straight ahead of the vehicle";
        EXPECT_EQ(w.veh().f32(veh::kLookX), 100.0f);
    }
}

TEST(VehicleUpdate, AFailedTeleportDestroysTheVehicleAndEndsItsFrame) {
    UpdateWorld w;
    // The update reads the return value as signed, and anything below 0 counts as failure.
    w.fake(kVehicleTeleportStep, "vehicle_teleport_step").returns(static_cast<uint32_t>(-1));
    w.veh().set_flags(w.veh().flags() | vflag::kSequence);
    w.frame();
    const auto log = w.fakes.call_names();
    // The exact list also shows that neither the input nor any routine of tail was reached.
    EXPECT_EQ(log, (std::vector<std::string>{"vehicle_teleport_step", "object_destroy_effects"}));
    EXPECT_EQ(w.fakes.calls()[1].args, (Args{w.v, kNoTank, 2, w.fakes.calls()[1].args[3]}));
}

TEST(VehicleUpdate, AComputerVehicleDrivesByTheAiAndShowsOnTheRadar) {
    UpdateWorld w;
    // Spawned without the pad flag, which is what sends the update down the computer's branch.
    const uint32_t c = w.spawn_vehicle(1, 1);
    w.vehicle(c).set_u16(veh::kHeading, 0x40);
    w.fakes.clear_log();
    w.call(vehicle_update, {c});
    EXPECT_EQ(w.stand_in("vehicle_ai_drive").calls()[0].args[0], c);
    const auto blips = w.stand_in("radar_add_blip").calls();
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_EQ(blips[0].args, (Args{100, 200, 0x40, 0}));
    EXPECT_EQ(blips[0].stack_args, (std::vector<uint32_t>{1, 0})) << "tank 1, marker flags 0";
}

TEST(VehicleUpdate, TheTouchOnlySceneOnlyTouchesAndKeepsThePreviousPosition) {
    UpdateWorld w;
    auto& touch = w.fake(kVehicleTouchObjects, "vehicle_touch_objects");
    kiln::write32(w.rdram, kGameModeSetting, kTouchOnlyMode);
    // The spawn put the vehicle at x 100. The previous x has to stay there, because this mode
    // skips the copy at the start of the frame.
    w.veh().set_f32(veh::kX, 150.0f);
    w.frame();
    EXPECT_EQ(touch.call_count(), 1u);
    EXPECT_EQ(w.move->call_count(), 0u);
    EXPECT_EQ(w.veh().f32(veh::kPrevX), 100.0f);
}

TEST(VehicleUpdate, TheSpringsSettleByStiffnessAndDamping) {
    UpdateWorld w;
    kiln::writef32(w.rdram, 0x80071F7C, -0.5f);
    kiln::writef32(w.rdram, 0x80071F80, 0.5f);
    // Only the first spring is deflected, and the new rate acts in the same frame, so one frame
    // takes it from 8 to 6.
    w.veh().set_f32(veh::kSpring1, 8.0f);
    w.pad(0, 0);
    w.frame();
    EXPECT_EQ(w.veh().f32(veh::kSpring1Rate), -2.0f) << "(8 x -0.5 + 0) x 0.5";
    EXPECT_EQ(w.veh().f32(veh::kSpring1), 6.0f);
}

}  // namespace
}  // namespace game
