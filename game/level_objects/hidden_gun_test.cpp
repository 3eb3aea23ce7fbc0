/*
 * The fixture builds two vehicles in the gun's area, replaces the called routines with fakes and
 * spawns the gun in its constructor, so a test begins with a live record waiting on frame 40.
 * Tests then move the frame counter through the update helper and look at the calls the fakes
 * recorded, at the timer in the record and at the random seed. The vehicle that was chosen is read
 * from the argument of the recently-hit query, which is made before the area check.
 */
#include "level_objects/hidden_gun.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace hidden_gun;
using testing::kObjectRecord;

constexpr uint32_t kPosition = 0x80400000;
constexpr uint32_t kVehicleA = 0x80410000;
constexpr uint32_t kVehicleB = 0x80420000;
constexpr uint8_t kAreaByte = 3;

struct GunWorld : testing::ObjectsWorld {
    GunWorld() {
        // The gun stands at height 40 and the aim height below is 5, so the direction's third
        // component comes out as -35 whatever the scatter draws.
        points(kPosition, {0.0f, 0.0f, 40.0f});
        for (uint32_t v : {kVehicleA, kVehicleB}) {
            kiln::write8(rdram, v + 0x94, kAreaByte);
            set_f(v + 0x30, 2.0f);
            set_f(v + 0x34, 4.0f);
            set_f(v + 0x150, 100.0f);
            set_f(v + 0x154, 0.0f);
        }
        kiln::write32(rdram, tank_at(0) + kTankVehicle, kVehicleA);
        kiln::write32(rdram, tank_at(1) + kTankVehicle, kVehicleB);
        set_f(kScatterScale, 2.0f);  // s = 2 x 2 / 4 = 1
        set_f(kScatterBase, 0.0f);   // range -1 .. +1
        set_f(kAimHeight, 5.0f);
        kiln::write8(rdram, kPlayerCount, 1);
        hit = &fake(0x80096250, "object_recently_hit").returns(1);
        fire = &fake(0x800DC968, "weapon_fire").records_stack_args(6);
        fake(0x8009E9C8, "point_heading").returns(0x4000);
        // The position is the third argument and the area the fifth; class33_spawn does not read
        // the others.
        call(class33_spawn, {0, 0, kPosition, 0, kAreaByte, 0});
    }
    uint32_t update(uint32_t frame) {
        set_frame(frame);
        // Cleared before the call because the update writes this word just when the gun is to be
        // removed; a returned 1 therefore belongs to this update.
        kiln::write32(rdram, 0x80430000, 0);
        call(class33_update, {kObjectRecord, 0x80430000});
        return u32(0x80430000);
    }
    kiln::testing::FakeFunction* hit;
    kiln::testing::FakeFunction* fire;
};

TEST(HiddenGun, AfterFrame40ItFiresAtTheOnlyPlayersScatteredPositionAndWaits40To44) {
    GunWorld w;
    EXPECT_EQ(w.u32(kObjectRecord + kNextShot), 40u);
    // Frame 40 equals the stored value and is still too early.
    w.update(40);
    EXPECT_EQ(w.fire->call_count(), 0u);
    w.update(41);
    ASSERT_EQ(w.fire->call_count(), 1u);
    const auto c = w.fire->calls()[0];
    EXPECT_EQ(c.args[0], kObjectRecord + kX);
    EXPECT_EQ(c.args[1], kAreaByte);
    EXPECT_EQ(c.args[3], 0x4000u);
    EXPECT_EQ(c.stack_args, (std::vector<uint32_t>{2, kShot, 30, 0, 0, 7}));
    // The third argument is an address inside the update's own stack frame, whose contents can
    // still be read here after it returned.
    const float dx = w.f(c.args[2]);
    EXPECT_GE(dx, 99.0f);
    EXPECT_LE(dx, 101.0f);
    EXPECT_EQ(w.f(c.args[2] + 8), 5.0f - 40.0f);
    const uint32_t next = w.u32(kObjectRecord + kNextShot);
    EXPECT_GE(next, 41u + 40);
    EXPECT_LE(next, 41u + 44);
    EXPECT_EQ(w.hit->calls()[0].args[0], kVehicleA);
    // Two scatter draws and the wait; one player draws no choice of tank.
    EXPECT_EQ(w.u32(kRandomSeed), w.seed_after(3));
}

TEST(HiddenGun, VehiclesElsewhereOrInactiveAreNotFiredAtAndTheTimerStays) {
    GunWorld w;
    kiln::write8(w.rdram, kVehicleA + 0x94, kAreaByte + 1);
    w.update(41);
    // The vehicle is put back in the gun's area next, so the recently-hit answer alone stops the
    // second attempt.
    w.hit->returns(0);
    kiln::write8(w.rdram, kVehicleA + 0x94, kAreaByte);
    w.update(42);
    EXPECT_EQ(w.fire->call_count(), 0u);
    EXPECT_EQ(w.u32(kObjectRecord + kNextShot), 40u);
}

TEST(HiddenGun, TwoPlayersAreChosenAtRandomAndEventTwoRemovesItFirst) {
    GunWorld w;
    kiln::write8(w.rdram, kPlayerCount, 2);
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < 40; ++i) {
        // Winding the timer back to 0 lets frames 1 to 40 all pass it, so every round queries one
        // of the two vehicles.
        kiln::write32(w.rdram, kObjectRecord + kNextShot, 0);
        w.update(1 + i);
    }
    for (const auto& c : w.hit->calls()) seen.push_back(c.args[0]);
    EXPECT_NE(std::find(seen.begin(), seen.end(), kVehicleA), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), kVehicleB), seen.end());
    // With the timer open again, frame 100 would allow a shot; the unchanged count shows that
    // removal is tested first.
    kiln::write32(w.rdram, kObjectRecord + kNextShot, 0);
    w.call(class33_event, {kObjectRecord, 0, 1});
    w.call(class33_event, {kObjectRecord, 0, 2});
    const size_t fired = w.fire->call_count();
    EXPECT_EQ(w.update(100), 1u);
    EXPECT_EQ(w.fire->call_count(), fired);
}

}  // namespace
}  // namespace game
