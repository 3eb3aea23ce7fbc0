/*
 * Gives items to one vehicle through func_8008ECB4 and checks its counters, hit points, flags and
 * messages. Item numbers start at 1, so item 7 is case 6 of the routine's switch, and the counter
 * of weapon w lies at kAmmo + 2 * w. The repair constants are set to round values before spawning
 * and the call log is cleared afterwards, so an empty log means that the item itself called
 * nothing.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "system/host_cheats.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

// A pad-driven vehicle of tank 0 with 300 of 300 hit points; repairs are worth F x 1 = 50.
struct PickupWorld : VehicleWorld {
    PickupWorld() {
        fake(kSfxPlay, "sfx_play");
        for (uint32_t c : {0x80071D84u, 0x80071D88u, 0x80071D8Cu, 0x80071D94u, 0x80071D98u, 0x80071D9Cu}) {
            kiln::writef32(rdram, c, 50.0f);
        }
        kiln::writef32(rdram, 0x80071D90, 1.0f);
        kiln::writef32(rdram, 0x80071DA0, 1.0f);
        v = spawn_vehicle(0, 0, vflag::kPad);
        fakes.clear_log();
        messages = &stand_in("player_message_post");
    }
    void give(uint32_t item, uint32_t announce = 1) { call(func_8008ECB4, {v, item, announce}); }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    kiln::testing::FakeFunction* messages = nullptr;
};

TEST(VehiclePickups, HealthAtFullHealthGivesARepairKitWithTheSameMessage) {
    PickupWorld w;
    w.give(7);
    // Offset 22 is weapon 11. Hit points are at the maximum, so item 7 gives a unit instead of a
    // repair.
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 22), 1);
    EXPECT_EQ(w.veh().u32(veh::kSecondary), 11u) << "selected when none was";
    const auto hud = w.stand_in("func_800C924C").calls().back().args;
    EXPECT_EQ((std::vector<uint32_t>{hud[0], hud[1], hud[2]}), (std::vector<uint32_t>{w.v + veh::kAmmo + 22, 0, 11}));
    ASSERT_EQ(w.messages->call_count(), 1u);
    const auto message = w.messages->calls()[0].args;
    EXPECT_EQ((std::vector<uint32_t>{message[0], message[1], message[2]}), (std::vector<uint32_t>{0, 0x80071CBC, 45}));
}

TEST(VehiclePickups, AHealStopsAtTheMaximum) {
    PickupWorld w;
    w.veh().set_s32(veh::kHp, 280);
    // 280 + 50 is cut to 300; below, 200 + 50 stays 250.
    w.give(7);
    EXPECT_EQ(w.veh().s32(veh::kHp), 300);
    w.veh().set_s32(veh::kHp, 200);
    w.give(7);
    EXPECT_EQ(w.veh().s32(veh::kHp), 250);
}

TEST(VehiclePickups, ItemsAtCreationAreQuietAndSmaller) {
    PickupWorld w;
    w.give(4, 0);
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 32), 1) << "one unit of weapon 16 instead of two";
    w.give(4, 1);
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 32), 3);
    EXPECT_EQ(w.messages->call_count(), 1u);
}

TEST(VehiclePickups, TheTouchOnlySceneShowsNoMessage) {
    PickupWorld w;
    kiln::write32(w.rdram, kGameModeSetting, kTouchOnlyMode);
    w.give(1);
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 4), 5);
    EXPECT_EQ(w.messages->call_count(), 0u);
}

TEST(VehiclePickups, TheMainGunShareComesFromTheStartingAmmunition) {
    PickupWorld w;
    // The 7 units already there show that the share is added to the stock and does not replace it.
    w.veh().set_u16(veh::kAmmo + 2, 7);
    w.give(11);
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 2), 7 + testing::kTestGunAmmo / 3);
}

TEST(VehiclePickups, ShieldRadarAndTeamPoints) {
    PickupWorld w;
    w.give(13);
    EXPECT_EQ(w.veh().s32(veh::kShield), 100);
    w.give(19);
    EXPECT_TRUE(w.veh().has(vflag::kRadar));
    EXPECT_EQ(kiln::read16(w.rdram, kRadarFlags), 1);
    w.give(18);
    EXPECT_EQ(w.u32(kTeamTable + 0xC), 5u);
    EXPECT_EQ(w.u32(kTeamTable + 0x14), 5u);
}

TEST(VehiclePickups, ItemTypesOutsideTheTableGiveNothing) {
    PickupWorld w;
    const auto before = w.snapshot(w.v, kVehicleSize);
    // 0 and 20 are the nearest numbers outside 1 to 19.
    w.give(0);
    w.give(20);
    EXPECT_EQ(w.snapshot(w.v, kVehicleSize), before);
    EXPECT_TRUE(w.fakes.calls().empty());
}

uint32_t mines_to_flamethrower(uint32_t index) { return index == 5 ? 14 : index; }

TEST(VehiclePickups, TheHostsReplacementIsAppliedFirst) {
    PickupWorld w;
    set_pickup_remap_query(mines_to_flamethrower);
    w.give(6);
    // The query is shared state outside PickupWorld, so it is reset before the checks and later
    // tests get their items unreplaced.
    set_pickup_remap_query(nullptr);
    // Item 6 is index 5, replaced by 14: weapon 12 at offset 24 gets 100, and weapon 6 at offset
    // 12 gets nothing.
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 24), 100);
    EXPECT_EQ(w.veh().u16(veh::kAmmo + 12), 0);
}

}  // namespace
}  // namespace game
