#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

constexpr uint32_t kBlast = 0x9FE00A00;
constexpr uint32_t kOut = 0x9FE00B00;

// A computer vehicle of tank 1 at (100, 200); blasts centred on it with a large radius.
struct BlastWorld : VehicleWorld {
    // The ones planted over the whole constant range, with a distance of 0, give a falloff of 1 -
    // 1 x 0 / 1 = 1, so the full damage arrives. The log is cleared after the spawn so that the
    // counts start at the blast.
    BlastWorld() {
        fake(kSfxPlay, "sfx_play");
        fake(kSfxPlayAt, "sfx_play_at");
        fake(kRandomFloat, "random_float").returns_f32(0.0f);
        hits = &fake(kObjectHitNotify, "object_hit_notify");
        for (uint32_t c = 0x80072228; c <= 0x8007224C; c += 4) kiln::writef32(rdram, c, 1.0f);
        v = spawn_vehicle(1, 1);
        fakes.clear_log();
    }
    // The centre is the vehicle's own position and the squared radius 1,000,000, a radius of 1000,
    // so all four corners lie inside.
    void blast(int32_t kind, uint32_t origin, int32_t damage = 100) {
        kiln::testing::plant_floats(rdram, kBlast, {100.0f, 200.0f});
        kiln::testing::plant_words(rdram, kBlast + 8,
                                   {1000000, origin, static_cast<uint32_t>(kind), static_cast<uint32_t>(damage)});
        call(vehicle_blast_event, {v, 0, kBlast, kOut});
    }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    kiln::testing::FakeFunction* hits = nullptr;
};

TEST(VehicleBlast, ABlastReachesAVehicleOnceAndLaterCornersOnlyGetLift) {
    BlastWorld w;
    w.veh().set_u16(veh::kContactBits, 0xF);
    w.blast(0, 0);
    EXPECT_EQ(w.hits->call_count(), 1u);
    // All four corners are now marked in the high bits, while the low four stay as they were set.
    EXPECT_EQ(w.veh().u16(veh::kContactBits), 0xF00F);
    EXPECT_EQ(w.stand_in("motion_add_impulse").call_count(), 1u);
    w.blast(0, 0);
    EXPECT_EQ(w.hits->call_count(), 1u) << "the same blast again reaches no corner";
    // Code 4 clears the high four bits when the area byte matches the vehicle's; without this call
    // the next blast would skip all corners.
    w.call(class4_event, {w.veh().object(), 0, 4, kBlast + 0x20, kOut});  // area byte 0: a new blast
    w.blast(0, 0);
    EXPECT_EQ(w.hits->call_count(), 2u);
}

TEST(VehicleBlast, AConvertingBlastSparesItsOwnTeamPlayersAndBlastsWithoutOrigin) {
    BlastWorld w;
    auto& convert = w.stand_in("class47_spawn_group");
    w.blast(1, 1);  // tank 1 is the vehicle's own tank
    w.blast(1, kNoTank);
    EXPECT_EQ(convert.call_count(), 0u);
    // The blast helper is tied to the vehicle of the fixture, so this one goes straight to the
    // conversion. Origin 0 gets it past the team check, which leaves the pad flag as the reason
    // for the refusal.
    const uint32_t p = w.spawn_vehicle(1, 0, vflag::kPad);
    w.call(vehicle_blast_convert, {p, 10, 0, 5, 1000});
    EXPECT_EQ(convert.call_count(), 0u) << "a player-driven vehicle is never converted";
}

TEST(VehicleBlast, AFailedRollMovesTheVehicleToTheBlastersSide) {
    BlastWorld w;
    kiln::write32(w.rdram, 0x8021958C, 0x9FE00C00);
    // A 1 is the failed roll: no stun follows, and the frame count is not read.
    w.fake(kRandomScatter, "random_scatter").returns(1);
    kiln::write8(w.rdram, vehicle_tank_at(0) + vtank::kFlags, vtank::kFlagKindTwo);
    w.blast(1, 0);
    EXPECT_EQ(w.stand_in("class60_spawn").call_count(), 3u);
    EXPECT_EQ(w.veh().tank(), vehicle_tank_at(0));
    EXPECT_EQ(w.veh().kind(), 2) << "the new tank converts to kind 2";
    EXPECT_EQ(w.veh().u8(veh::kTankIndex), 0);
    // The list heads are four bytes apart by kind, so + 8 is the list of kind 2 and + 4 the old
    // list of kind 1.
    EXPECT_EQ(w.u32(vehicle_tank_at(0) + vtank::kLists + 8), w.v);
    EXPECT_EQ(w.u32(vehicle_tank_at(1) + vtank::kLists + 4), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, vehicle_tank_at(1) + vtank::kCounts + 1), 0);
    const auto transitions = w.stand_in("func_80089F40").calls();
    ASSERT_GE(transitions.size(), 2u);
    // The vehicle passes through kind 4 between the lists: 1 to 4 on leaving, 4 to 2 on arrival.
    EXPECT_EQ(transitions[transitions.size() - 2].args, (Args{w.v, 1, 4, 0}));
    EXPECT_EQ(transitions.back().args, (Args{w.v, 4, 2, 0}));
}

TEST(VehicleBlast, ACountedVehicleIsStunnedForSixtyFramesInstead) {
    BlastWorld w;
    w.veh().set_flags(w.veh().flags() | vflag::kCounted);
    w.call(vehicle_change_side, {w.v, vehicle_tank_at(0)});
    EXPECT_EQ(w.veh().tank(), vehicle_tank_at(1));
    ASSERT_EQ(w.stand_in("actor_state_step").call_count(), 1u);
    const auto args = w.stand_in("actor_state_step").calls()[0].args;
    // Three arguments are compared because the stun passes just three; the fourth is not set by
    // it.
    EXPECT_EQ((std::vector<uint32_t>{args[0], args[1], args[2]}), (std::vector<uint32_t>{w.v, 60, 0}));
}

TEST(VehicleBlast, TheScatterRollWidensWithDistance) {
    struct Case {
        const char* name;
        int32_t d2;
        uint32_t roll;
        uint32_t result;
    };
    // base chance 20; within r2 x 0.5 the chance stays 20, at d2 = r2 it is 20 + 80 x 1 = 100.
    for (const Case& c : {Case{"near, roll 19", 100, 19, 0}, Case{"near, roll 20", 100, 20, 1},
                          Case{"at the rim, roll 99", 1000, 99, 0}}) {
        BlastWorld w;
        kiln::writef32(w.rdram, 0x80072280, 0.5f);
        // At the rim t = (1000 - 500) / 1000 x 2 = 1, which lifts the chance to 100, so even a
        // roll of 99 succeeds.
        kiln::writef32(w.rdram, 0x80072284, 2.0f);
        kiln::writef32(w.rdram, 0x80072288, 2147483648.0f);
        w.fake(kRandomU32, "random_u32").returns(c.roll);
        // The fifth argument, the address for the frame count, is passed on the stack at offset
        // 0x10; the four before it go in registers.
        kiln::write32(w.rdram, w.ctx->r29 + 0x10, kOut);
        EXPECT_EQ(w.call(random_scatter, {20, 2, static_cast<uint32_t>(c.d2), 1000}), c.result) << c.name;
    }
}

}  // namespace
}  // namespace game
