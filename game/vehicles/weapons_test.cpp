#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "system/host_cheats.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

uint32_t cheat_slot_on = 0;
uint32_t one_cheat(uint32_t slot) { return slot == cheat_slot_on ? 1 : 0; }

// Turns one cheat slot on for a test's lifetime.
struct CheatOn {
    explicit CheatOn(uint32_t slot) {
        cheat_slot_on = slot;
        set_cheat_value_query(one_cheat);
    }
    ~CheatOn() {
        set_cheat_value_query(nullptr);
        cheat_slot_on = 0;
    }
};

// A pad-driven vehicle of tank 0 (damage factor 1.0) whose type has a main gun of base damage 40.
struct WeaponWorld : VehicleWorld {
    WeaponWorld() {
        fake(vcall::kSfxPlay, "sfx_play");
        fake(vcall::kSfxPlayAt, "sfx_play_at");
        fake(vcall::kRandomFloat, "random_float").returns_f32(0.0f);
        const kiln::RecordView type{rdram, vehicle_type_at(testing::kTestType)};
        type.set_u32(vtype::kDamage, 40);
        type.set_u32(vtype::kGunSound, static_cast<uint32_t>(-1));
        type.set_f32(vtype::kMuzzle, 10.0f);
        kiln::writef32(rdram, 0x80071A0C, 2147483648.0f);
        kiln::writef32(rdram, 0x80071AB8, 2147483648.0f);
        kiln::writef32(rdram, 0x80071970, 1.0f);
        v = spawn_vehicle(0, 0, vflag::kPad);
        vehicle(v).set_u16(veh::kHeading, 0);
        shots = &stand_in("class37_spawn").records_stack_args(8);
        fakes.clear_log();
    }
    void fire(uint32_t weapon, uint32_t mode = 0) { call(func_8008C5D8, {v, weapon, mode}); }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    kiln::testing::FakeFunction* shots = nullptr;
};

TEST(VehicleWeapons, AChargedWeapon3LeavesFourteenFewerOrOne) {
    struct Case {
        uint16_t before;
        uint16_t after;
    };
    for (const Case& c : {Case{10, 1}, Case{20, 6}}) {
        WeaponWorld w;
        w.veh().set_u16(veh::kAmmo + 6, c.before);
        w.fire(3, 3);
        EXPECT_EQ(w.veh().u16(veh::kAmmo + 6), c.after) << c.before;
        const auto fired = w.stand_in("weapon_fire").records_stack_args(6).calls();
        ASSERT_EQ(fired.size(), 1u);
    }
}

TEST(VehicleWeapons, AllWeaponTypesChangeMakesMinesFireTheNukeAndWeapon17Nothing) {
    WeaponWorld w;
    CheatOn cheat(1);
    w.fire(6);
    EXPECT_EQ(w.stand_in("launch_with_sound").call_count(), 1u);
    EXPECT_EQ(w.stand_in("class34_spawn").call_count(), 0u);
    w.fakes.clear_log();
    w.fire(17);
    EXPECT_TRUE(w.fakes.calls().empty());
}

TEST(VehicleWeapons, WeakShellsAtFactorOneMakeTheMainGunsDamageZero) {
    {
        WeaponWorld w;
        w.fire(1);
        ASSERT_EQ(w.shots->call_count(), 1u);
        EXPECT_EQ(w.shots->calls()[0].stack_args[1], 40u);
    }
    {
        WeaponWorld w;
        CheatOn cheat(2);
        w.fire(1);
        ASSERT_EQ(w.shots->call_count(), 1u);
        EXPECT_EQ(w.shots->calls()[0].stack_args[1], 0u) << "40 at the threshold 40 keeps only bit 31";
    }
}

TEST(VehicleWeapons, TwinGunsAlternateTheirBarrels) {
    WeaponWorld w;
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + vtype::kFlags, vtype::kFlagTwin);
    std::vector<float> xs;
    w.shots->does([&xs](uint8_t* r, RegisterContext* c) { xs.push_back(kiln::readf32(r, kiln::arg_u32(c, 0))); });
    for (int i = 0; i < 3; ++i) w.fire(1);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_EQ(xs[0], 110.0f);
    EXPECT_EQ(xs[1], 90.0f);
    EXPECT_EQ(xs[2], 110.0f);
}

TEST(VehicleWeapons, ABoostUsedAgainExtendsItsTimerWithoutASecondSound) {
    WeaponWorld w;
    kiln::write32(w.rdram, kVehicleFrameCounter, 100);
    w.fire(10);
    EXPECT_EQ(w.veh().s32(veh::kBoostEnd), 205);
    w.fire(10);
    EXPECT_EQ(w.veh().s32(veh::kBoostEnd), 310);
    int sounds = 0;
    for (const auto& c : w.fakes.calls()) sounds += c.name == "sfx_play";
    EXPECT_EQ(sounds, 1);
}

TEST(VehicleWeapons, TheLastSecondaryUnitMovesAlongTheCycleOrClearsTheSelection) {
    WeaponWorld w;
    auto& dispatch = w.fake(vfn::kWeaponDispatch, "func_8008C5D8");
    const kiln::RecordView tank{w.rdram, vehicle_tank_at(0)};
    tank.set_u8(vtank::kCycle + 2, 3);
    tank.set_u8(vtank::kCycle + 3, 4);
    tank.set_u8(vtank::kCycle + 4, 2);
    w.veh().set_u32(veh::kSecondary, 2);
    w.veh().set_u16(veh::kAmmo + 4, 1);
    w.veh().set_u16(veh::kAmmo + 8, 7);
    kiln::write32(w.rdram, kVehicleFrameCounter, 1000);
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(dispatch.call_count(), 1u);
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 4u) << "weapon 3 is empty, 4 has ammunition";
    w.veh().set_u16(veh::kAmmo + 8, 1);
    kiln::write32(w.rdram, kVehicleFrameCounter, 2000);
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 0u);
    const auto hud = w.stand_in("func_800C924C").calls().back().args;
    EXPECT_EQ(hud[0], 0u) << "the HUD gets a null ammunition address";
    EXPECT_EQ(hud[2], 0u);
}

TEST(VehicleWeapons, AHeldSlowWeaponFiresOnlyOncePerPress) {
    WeaponWorld w;
    auto& dispatch = w.fake(vfn::kWeaponDispatch, "func_8008C5D8");
    kiln::write8(w.rdram, kRefireBytes + 7, 11);
    w.veh().set_u32(veh::kSecondary, 7);
    w.veh().set_u16(veh::kAmmo + 14, 5);
    kiln::write32(w.rdram, kVehicleFrameCounter, 1000);
    w.call(player_action_update, {w.v, 1, 1, 0});
    kiln::write32(w.rdram, kVehicleFrameCounter, 2000);
    w.call(player_action_update, {w.v, 1, 0, 0});
    EXPECT_EQ(dispatch.call_count(), 1u);
    w.call(player_action_update, {w.v, 1, 1, 0});
    EXPECT_EQ(dispatch.call_count(), 2u);
}

TEST(VehicleWeapons, TheMainGunKicksTheVehicleBackByItsType) {
    WeaponWorld w;
    w.fake(vfn::kWeaponDispatch, "func_8008C5D8");
    w.veh().set_u16(veh::kSpeedScale, 3);
    w.veh().set_u16(veh::kTurret, 0x100);
    kiln::write32(w.rdram, kVehicleFrameCounter, 1000);
    w.call(player_action_update, {w.v, 0, 1, 0});
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 2), testing::kTestGunAmmo - 1);
    const auto kick = w.stand_in("motion_add_heading_impulse").calls();
    ASSERT_EQ(kick.size(), 1u);
    EXPECT_EQ(kick[0].args[1], kiln::f32_bits(-30.0f)) << "3 x -10";
    EXPECT_EQ(kick[0].args[2], 0x100u);
}

}  // namespace
}  // namespace game
