/*
 * These tests call the ram handler and the matrix query directly on vehicles in emulated memory.
 * RamWorld spawns the two vehicles and plants a message; damages() scripts what the ram exchange
 * answers and has to come before ram(), after which hit points, result word and logged calls are
 * compared. The matrix test borrows the same world for its vehicle B.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

constexpr uint32_t kMessage = 0x9FE00500;
constexpr uint32_t kOtherMover = 0x9FE00600;
constexpr uint32_t kResult = 0x9FE00700;
constexpr uint32_t kReply = 0x9FE00800;

// Vehicle A (tank 0, pad) is rammed by vehicle B; the ram exchange answers with scripted damages.
struct RamWorld : VehicleWorld {
    RamWorld() {
        fake(kRandomFloat, "random_float").returns_f32(0.0f);
        destroy = &fake(kObjectDestroyEffects, "object_destroy_effects");
        a = spawn_vehicle(0, 0, vflag::kPad);
        b = spawn_vehicle(1, 1);
        kiln::write32(rdram, kMessage + 0x20, kOtherMover);
        // Drops the calls made by spawning, so a test can demand an empty log.
        fakes.clear_log();
    }
    void damages(uint16_t to_a, uint16_t to_b) {
        stand_in("motion_ram_exchange").does([to_a, to_b](uint8_t* r, RegisterContext* c) {
            // Stack arguments 5 and 6 are the addresses of the two damage slots, A's first and B's
            // second.
            kiln::write16(r, kiln::stack_arg_u32(r, c, 5), to_a);
            kiln::write16(r, kiln::stack_arg_u32(r, c, 6), to_b);
        });
    }
    void ram() { call(vehicle_damage_apply, {a, b, kMessage, kResult}); }
    uint32_t a = 0;
    uint32_t b = 0;
    kiln::testing::FakeFunction* destroy = nullptr;
};

TEST(VehicleImpact, AMessageWithoutMoverChangesNothing) {
    RamWorld w;
    kiln::write32(w.rdram, kMessage + 0x20, 0);
    // An arbitrary marker, neither 9 nor 10, that shows whether the result was written.
    kiln::write32(w.rdram, kResult, 0x55);
    w.ram();
    EXPECT_EQ(w.u32(kResult), 0x55u);
    EXPECT_TRUE(w.fakes.calls().empty());
}

TEST(VehicleImpact, BothSidesTakeTheirDamageAndTheSenderLearnsItWasHurt) {
    RamWorld w;
    w.damages(30, 40);
    w.ram();
    // Both vehicles start with 300 points: 300 - 30 = 270 and 300 - 40 = 260.
    EXPECT_EQ(w.vehicle(w.a).s32(veh::kHp), 270);
    EXPECT_EQ(w.vehicle(w.b).s32(veh::kHp), 260);
    EXPECT_EQ(w.u32(kResult), 10u);
    EXPECT_EQ(w.stand_in("post_message_with_sfx").call_count(), 0u) << "different teams";
}

TEST(VehicleImpact, TheSlowestImpactGivesTheStrongestRumble) {
    RamWorld w;
    w.damages(0, 0);
    w.fake(kRumbleRequest, "rumble_request");
    kiln::writef32(w.rdram, kOtherMover + 8, 0.5f);
    kiln::write16(w.rdram, kOtherMover + 0x18, 100);  // r = 50: (r >> 8) & 0xFF = 0
    w.ram();
    const auto rumble = w.fakes.calls();
    bool found = false;
    for (const auto& c : rumble) {
        // The exchange and the collision response may be logged too, so the rumble call is picked
        // out by its address.
        if (c.vram != kRumbleRequest) continue;
        found = true;
        // 0 - 1 wraps to 0xFFFF and is capped at 10, which leaves 10 - 10 = 0 for the last
        // argument.
        EXPECT_EQ(c.args, (Args{0, 10, 10, 0}));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(w.u32(kResult), 9u);
}

TEST(VehicleImpact, InvincibilitySparesThePlayerButNotTheComputer) {
    RamWorld w;
    kiln::write8(w.rdram, kCheatInvincibility, 1);
    w.damages(30, 40);
    w.ram();
    EXPECT_EQ(w.vehicle(w.a).s32(veh::kHp), 300);
    EXPECT_EQ(w.vehicle(w.b).s32(veh::kHp), 260);
    EXPECT_EQ(w.u32(kResult), 10u) << "10 also when the cheat spared A";
}

TEST(VehicleImpact, ARamWithinOneSidePostsFriendlyFireOncePerHurtVehicle) {
    RamWorld w;
    const uint32_t c = w.spawn_vehicle(2, 1);  // tank 2 is on tank 0's team
    w.damages(30, 40);
    w.call(vehicle_damage_apply, {w.a, c, kMessage, kResult});
    const auto posts = w.stand_in("post_message_with_sfx").calls();
    ASSERT_EQ(posts.size(), 2u);
    // B's damage is handled first, so the first message goes to A's tank and the second to the
    // tank of c.
    EXPECT_EQ(posts[0].args[0], vehicle_tank_at(0));
    EXPECT_EQ(posts[1].args[0], vehicle_tank_at(2));
}

TEST(VehicleImpact, AVehicleRammedToZeroKeepsOnePointUntilDestroyed) {
    RamWorld w;
    // Exactly the starting 300 points, so the subtraction reaches 0.
    w.damages(0, 300);
    w.ram();
    EXPECT_EQ(w.vehicle(w.b).s32(veh::kHp), 1);
    ASSERT_EQ(w.destroy->call_count(), 1u);
    // The routine is given three arguments, so the fourth register is compared with itself. The 0
    // is the index of A's tank, the destroyer.
    EXPECT_EQ(w.destroy->calls()[0].args, (Args{w.b, 0, 1, w.destroy->calls()[0].args[3]}));
}

TEST(VehicleMatrixQuery, AGunWithoutOffsetPivotSitsAtThePosition) {
    RamWorld w;
    const Vehicle v = w.vehicle(w.b);
    v.set_u16(veh::kHeading, 0);
    // A nonzero view mode selects the vehicle's own Z instead of the scaled previous one.
    kiln::write32(w.rdram, vehicle_tank_at(1) + vtank::kViewMode, 1);
    kiln::write32(w.rdram, kReply, 1);
    w.call(part_matrix_build, {w.b, 0, kReply, kReply});
    // The translation lies at +0x30 in the order X, height, Y.
    EXPECT_EQ(kiln::readf32(w.rdram, kReply + 0x30), 100.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, kReply + 0x34), 5.0f) << "the true height";
    EXPECT_EQ(kiln::readf32(w.rdram, kReply + 0x38), 200.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kReply + 0x40), 0);
}

}  // namespace
}  // namespace game
