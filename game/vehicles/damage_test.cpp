#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "system/host_cheats.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

// The event and contact tests reuse this address for their own records, so the words at +0xC and
// +0x10 there are damage data and not coordinates.
constexpr uint32_t kPoint = 0x9FE00100;  // impact point of the hit tests
// Where the event and contact routines leave their answer: class4_event's is read as a byte,
// vehicle_contact_event's as a word.
constexpr uint32_t kResult = 0x9FE00200;

// A world with one computer vehicle of tank 1 (team B) with 100 hit points at (100, 200), heading 0.
struct DamageWorld : VehicleWorld {
    // The sound and random fakes are in place before the vehicle is spawned, and the log is
    // cleared last, so a test does not count the calls made by spawning.
    DamageWorld() {
        fake(kSfxPlay, "sfx_play");
        sfx_at = &fake(kSfxPlayAt, "sfx_play_at").records_stack_args(1);
        // Kicks: strength = 1 x d / 1 x (1 + 0) = d.
        fake(kRandomFloat, "random_float").returns_f32(0.0f);
        kiln::writef32(rdram, 0x8007191C, 1.0f);
        kiln::writef32(rdram, 0x80071920, 1.0f);
        kiln::writef32(rdram, 0x80071928, 1.0f);
        v = spawn_vehicle(1, 1);
        vehicle(v).set_s32(veh::kHp, 100);
        vehicle(v).set_u16(veh::kHeading, 0);
        fakes.clear_log();
    }
    // Writes x and y of the impact point, then passes eight words in the order the routine takes
    // them. 0x77 is a marker without further use here: the shield test finds it again as the last
    // argument of class57_spawn.
    void hit(int32_t damage, float px, float py, uint32_t angle, uint32_t skip = 0, uint32_t attacker = 0) {
        kiln::writef32(rdram, kPoint, px);
        kiln::writef32(rdram, kPoint + 4, py);
        call(vehicle_hit_response, {v, static_cast<uint32_t>(damage), attacker, 0, kPoint, angle, 0x77, skip});
    }
    int32_t hp() { return vehicle(v).s32(veh::kHp); }
    uint32_t v = 0;
    // Points at the fake for positioned sounds, kept so that tests can read its count and
    // arguments without registering it again.
    kiln::testing::FakeFunction* sfx_at = nullptr;
};

// The bound is exclusive: 600 destroys with mode 2, 500 with mode 0. The destruction itself is
// faked, so the hit points stay at the value the notification set before calling it, which is 1.
// An attacker of 0 reaches the destruction as kNoTank.
TEST(VehicleDamage, HitsAboveFiveHundredDestroyWithDebris) {
    struct Case {
        int32_t damage;
        uint32_t mode;
    };
    for (const Case& c : {Case{600, 2}, Case{500, 0}}) {
        DamageWorld w;
        auto& destroy = w.fake(kObjectDestroyEffects, "object_destroy_effects");
        w.call(object_hit_notify, {w.v, static_cast<uint32_t>(c.damage), 0, 0});
        ASSERT_EQ(destroy.call_count(), 1u) << c.damage;
        EXPECT_EQ(destroy.calls()[0].args[2], c.mode) << c.damage;
        EXPECT_EQ(destroy.calls()[0].args[1], kNoTank);
        EXPECT_EQ(w.hp(), 1) << "kept until the destruction ran";
    }
}

// The shield takes the full hit and may go negative: 30 - 100 = -70. The vehicle loses the 30 the
// shield had, not the 70 beyond it, so 100 - 30 = 70; the second hit then costs its whole 20.
TEST(VehicleDamage, AShieldAbsorbsUntilItBreaksAndPassesOnWhatItHeld) {
    DamageWorld w;
    w.vehicle(w.v).set_s32(veh::kShield, 30);
    w.hit(100, 100.0f, 150.0f, 0);
    EXPECT_EQ(w.vehicle(w.v).s32(veh::kShield), -70);
    EXPECT_EQ(w.hp(), 70) << "the 30 points the shield held are carried on";
    w.hit(20, 100.0f, 150.0f, 0);
    EXPECT_EQ(w.hp(), 50) << "the next hit finds no shield";
    // One spawn for two hits: the second finds the shield already below zero. The damage handed
    // over is the full 100, not the 30 absorbed.
    const auto shield = w.stand_in("class57_spawn").calls();
    ASSERT_EQ(shield.size(), 1u);
    EXPECT_EQ(shield[0].args, (Args{w.vehicle(w.v).object(), kPoint, 100, 0x77}));
}

TEST(VehicleDamage, AnArmouredFrontTakesAnEighthFromAheadWithoutKick) {
    DamageWorld w;
    // The flag sits in the type record, so it applies to every vehicle of this type in the world.
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + vtype::kFlags, vtype::kFlagArmour);
    w.hit(100, 100.0f, 260.0f, 0);  // heading 0 looks along +y
    EXPECT_EQ(w.hp(), 88) << "100 / 8 = 12";
    EXPECT_EQ(w.vehicle(w.v).f32(veh::kSpring1), 0.0f);
    EXPECT_EQ(w.stand_in("motion_apply_hit").call_count(), 0u);
    // The vehicle stands at y = 200 and looks along +y, so y = 140 is behind it. The hit comes off
    // the 88 left by the first: 88 - 50 = 38.
    w.hit(50, 100.0f, 140.0f, 0);
    EXPECT_EQ(w.hp(), 38) << "from behind the whole hit";
    EXPECT_EQ(w.vehicle(w.v).f32(veh::kSpring1), 50.0f) << "kicked by 50 x cos 0";
    // Entry 0 belongs to the rear hit, because the frontal one was just shown to cause no call.
    EXPECT_EQ(w.stand_in("motion_apply_hit").calls()[0].args[2], kiln::f32_bits(4000.0f)) << "jolt of 50 x 80";
}

// The mover's jolt takes the point of impact as its fifth word; without it the mover would read a
// stale stack word as a pointer.
TEST(VehicleDamage, TheJoltHandsTheMoverItsPositionAndThePointOfImpact) {
    DamageWorld w;
    auto& jolt = w.stand_in("motion_apply_hit");
    w.hit(50, 100.0f, 140.0f, 0x1234);
    ASSERT_EQ(jolt.call_count(), 1u);
    EXPECT_EQ(jolt.calls()[0].args, (Args{w.v + veh::kMover, w.v + veh::kX, kiln::f32_bits(4000.0f), 0x1234}));
    // Four words travel in registers; the fifth goes over the stack and is therefore recorded
    // apart from args.
    EXPECT_EQ(jolt.calls()[0].stack_args[0], kPoint);
}

TEST(VehicleDamage, InvincibilitySparesPlayersButStillReportsFriendlyFire) {
    DamageWorld w;
    const uint32_t p = w.spawn_vehicle(0, 0, vflag::kPad);
    w.vehicle(p).set_s32(veh::kHp, 100);
    kiln::write8(w.rdram, kCheatInvincibility, 1);
    // Tanks 0 and 2 share a team. The attacker is passed here as the address of its tank record,
    // whereas object_destroy_effects takes a tank index.
    const uint32_t same_team = vehicle_tank_at(2);
    w.call(object_hit_notify, {p, 40, same_team, 0});
    EXPECT_EQ(w.vehicle(p).s32(veh::kHp), 100);
    ASSERT_EQ(w.stand_in("post_message_with_sfx").call_count(), 1u);
    EXPECT_EQ(w.stand_in("post_message_with_sfx").calls()[0].args[1], 7u);
    // With this flag set the cheat no longer protects: 100 - 40 = 60.
    kiln::write16(w.rdram, kSelfHitFlag, 1);
    w.call(object_hit_notify, {p, 40, 0, 0});
    EXPECT_EQ(w.vehicle(p).s32(veh::kHp), 60) << "not while the player hits himself";
}

// One point of damage is enough to replace the old stamp 5 with the current frame 321. Drawing
// measures the cloak fade from this stamp, so a new one starts the fade again.
TEST(VehicleDamage, AHitRevealsACloakedVehicle) {
    DamageWorld w;
    kiln::write32(w.rdram, kFrameCounter, 321);
    w.vehicle(w.v).set_s32(veh::kReveal, 5);
    w.call(object_hit_notify, {w.v, 1, 0, 0});
    EXPECT_EQ(w.vehicle(w.v).s32(veh::kReveal), 321);
}

TEST(VehicleDestruction, AHeavyDestructionLeavesDebrisFreesTheFootprintAndReleases) {
    DamageWorld w;
    const uint32_t v = w.spawn_vehicle(0, 0);
    const kiln::RecordView tank{w.rdram, vehicle_tank_at(0)};
    for (uint32_t i = 0; i < 3; ++i) tank.set_u8(vtank::kColour + i, static_cast<uint8_t>(10 + i));
    kiln::write32(w.rdram, vehicle_type_at(testing::kTestType) + vtype::kDebris, 5);
    // Entry 5 of a table of words: the type's debris number selects it, and its content must
    // arrive as the first argument of the debris spawn.
    kiln::write32(w.rdram, 0x803A53A0 + 4 * 5, 0x80480000);
    // Entity and object are read before the call, because the destruction releases the vehicle
    // they are read from.
    const uint16_t entity = w.vehicle(v).u16(veh::kEntity);
    const uint32_t object = w.vehicle(v).object();
    w.stand_in("class64_spawn_random").records_stack_args(5);
    w.fakes.clear_log();
    w.call(object_destroy_effects, {v, 1, 2});

    EXPECT_FALSE(w.vehicle(v).has(vflag::kInUse));
    // The object's link to its vehicle is cleared; class4_draw and class4_event treat 0 there as
    // no vehicle.
    EXPECT_EQ(w.u32(object + 0xC), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, 0x803978E0 + 40 * entity + 0x26), 0xFFFF) << "the footprint is free";
    EXPECT_EQ(kiln::read16(w.rdram, vehicle_tank_at(0) + vtank::kLosses), 1);
    EXPECT_EQ(kiln::read16(w.rdram, kTeamTable + vteam::kLosses), 1);
    ASSERT_EQ(w.stand_in("class64_spawn_random").call_count(), 1u);
    const auto call = w.stand_in("class64_spawn_random").calls()[0];
    EXPECT_EQ(call.args[0], 0x80480000u);
    EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{0, 0, 10, 11, 12})) << "in the tank's colour";
    EXPECT_EQ(w.stand_in("team_score_add").calls()[0].args[0], 1u) << "tank 1 is on the other team";
    EXPECT_EQ(w.stand_in("tank_vehicle_lost").call_count(), 1u);
    EXPECT_EQ(w.stand_in("class8_spawn").call_count(), 1u);
    EXPECT_EQ(w.stand_in("spawn_with_cell_entity").call_count(), 0u) << "no wreck in mode 2";
    ASSERT_EQ(w.sfx_at->call_count(), 1u);
    EXPECT_EQ(w.sfx_at->calls()[0].args[0], 0x20u) << "the sound of a heavy destruction";
}

TEST(VehicleDestruction, DestroyingTwiceIsHarmless) {
    DamageWorld w;
    w.call(object_destroy_effects, {w.v, kNoTank, 0});
    // Drops the calls of the first destruction, so an empty log proves that the second one did
    // nothing.
    w.fakes.clear_log();
    w.call(object_destroy_effects, {w.v, kNoTank, 0});
    EXPECT_TRUE(w.fakes.calls().empty());
}

TEST(VehicleDestruction, AKillByTheOwnTeamScoresNothing) {
    DamageWorld w;
    const uint32_t v = w.spawn_vehicle(0, 1);
    // Tank 2 is on the team of tank 0, the owner, so neither team nor tank scores, yet the wreck
    // still appears.
    w.call(object_destroy_effects, {v, 2, 0});
    EXPECT_EQ(w.stand_in("team_score_add").call_count(), 0u);
    EXPECT_EQ(w.stand_in("tank_score_add").call_count(), 0u);
    EXPECT_EQ(w.stand_in("spawn_with_cell_entity").call_count(), 1u) << "mode 0 leaves a wreck";
}

TEST(VehicleDestruction, ModeFFRemovesWithoutEffects) {
    DamageWorld w;
    const uint16_t entity = w.vehicle(w.v).u16(veh::kEntity);
    w.call(object_destroy_effects, {w.v, kNoTank, 0xFF});
    EXPECT_EQ(w.stand_in("effect_spawn").call_count(), 0u);
    EXPECT_EQ(w.sfx_at->call_count(), 0u);
    EXPECT_EQ(w.stand_in("spawn_with_cell_entity").call_count(), 0u);
    // Without effects the bookkeeping still happens: the footprint is freed and the slot released.
    EXPECT_EQ(kiln::read16(w.rdram, 0x803978E0 + 40 * entity + 0x26), 0xFFFF);
    EXPECT_FALSE(w.vehicle(w.v).has(vflag::kInUse));
}

TEST(VehicleEvents, ABlastStartClearsTheCornerMarksOnlyInTheVehiclesArea) {
    DamageWorld w;
    const uint32_t object = w.vehicle(w.v).object();
    w.vehicle(w.v).set_u16(veh::kContactBits, 0xF00F);
    // Area 1 must come first: the event in area 0, the vehicle's own, clears the upper four bits,
    // and the other case needs them still set. The low four bits survive both.
    for (uint8_t area : {1, 0}) {
        kiln::write8(w.rdram, kPoint, area);
        kiln::write8(w.rdram, kResult, 0);
        w.call(class4_event, {object, 0, 4, kPoint, kResult});
        EXPECT_EQ(kiln::read8(w.rdram, kResult), area == 0 ? 2 : 0) << int(area);
        EXPECT_EQ(w.vehicle(w.v).u16(veh::kContactBits), area == 0 ? 0x000F : 0xF00F) << int(area);
    }
}

TEST(VehicleEvents, AnEventToAnObjectWithoutVehicleIsIgnored) {
    DamageWorld w;
    const uint32_t object = w.vehicle(w.v).object();
    kiln::write32(w.rdram, object + 0xC, 0);
    w.call(class4_event, {object, 0, 2, kPoint, kResult});
    EXPECT_TRUE(w.fakes.calls().empty());
}

TEST(VehicleEvents, EventThreeDamagesFromItsRecord) {
    DamageWorld w;
    kiln::write32(w.rdram, kPoint + 0xC, 30);
    // The record carries the damage at +0xC and the attacking tank at +0x10.
    kiln::write32(w.rdram, kPoint + 0x10, kNoTank);
    w.call(class4_event, {w.vehicle(w.v).object(), 0, 3, kPoint, kResult});
    EXPECT_EQ(w.hp(), 70);
}

TEST(VehicleContacts, AReentryContactIsTakenOnlyWhenNotAlreadyReentering) {
    DamageWorld w;
    // Word 0 is the contact kind, 8 for a reentry, and word 2 the list that the vehicle stores
    // when it accepts the contact.
    kiln::testing::plant_words(w.rdram, kPoint, {8, 0, 0x80470000});
    w.vehicle(w.v).set_flags(w.vehicle(w.v).flags() | vflag::kReentered);
    w.call(vehicle_collision_response, {w.v, kPoint});
    EXPECT_FALSE(w.vehicle(w.v).has(vflag::kWaiting));
    w.vehicle(w.v).set_flags(w.vehicle(w.v).flags() & ~vflag::kReentered);
    w.call(vehicle_collision_response, {w.v, kPoint});
    EXPECT_TRUE(w.vehicle(w.v).has(vflag::kWaiting));
    EXPECT_EQ(w.vehicle(w.v).u32(veh::kReentryList), 0x80470000u);
}

TEST(VehicleContacts, ANormalVehicleCrushesASmallOne) {
    DamageWorld w;
    kiln::writef32(w.rdram, 0x80072224, 1.0f);
    auto& destroy = w.fake(kObjectDestroyEffects, "object_destroy_effects");
    const uint32_t big = w.spawn_vehicle(0, 1);
    w.vehicle(w.v).set_f32(veh::kSize, 0.5f);
    kiln::write32(w.rdram, kResult, 0);
    w.call(vehicle_contact_event, {w.v, w.vehicle(big).object(), kPoint, kResult});
    EXPECT_EQ(w.u32(kResult), 1u);
    ASSERT_EQ(destroy.call_count(), 1u);
    // The fourth argument is compared with itself, so the check covers the vehicle, the tank and
    // the mode.
    EXPECT_EQ(destroy.calls()[0].args, (Args{w.v, 0, 1, destroy.calls()[0].args[3]})) << "by tank 0, mode 1";
}

TEST(VehicleContacts, ShotsAnswerFiveWhileTheShieldHolds) {
    DamageWorld w;
    w.vehicle(w.v).set_s32(veh::kShield, 100);
    // Object records are 68 bytes long with the class at +4; the contact record gives the shot's
    // damage at +0x10, so the shield goes from 100 to 90.
    kiln::write32(w.rdram, 0x80224EF0 + 68 * 900 + 4, 37);  // a class-37 shot
    kiln::write32(w.rdram, kPoint + 0x10, 10);
    w.call(vehicle_contact_event, {w.v, 0x80224EF0 + 68 * 900, kPoint, kResult});
    EXPECT_EQ(w.u32(kResult), 5u);
    EXPECT_EQ(w.vehicle(w.v).s32(veh::kShield), 90);
}

uint32_t stinger_on(uint32_t slot) { return slot == 5 ? 1 : 0; }

TEST(VehicleDamage, StingerWeaponsLeaveTheImpactPointInS3) {
    DamageWorld w;
    // r19 is S3, a register a callee normally preserves, hence the marker value first.
    w.ctx->r19 = 0x1234;
    w.hit(10, 0.0f, 0.0f, 0);
    EXPECT_EQ(w.ctx->r19, 0x1234) << "preserved without the cheat";
    set_cheat_value_query(stinger_on);
    w.hit(10, 0.0f, 0.0f, 0);
    // The query is installed without naming a world, so it is removed before the last check and
    // does not reach later tests.
    set_cheat_value_query(nullptr);
    EXPECT_EQ(static_cast<uint32_t>(w.ctx->r19), kPoint);
}

}  // namespace
}  // namespace game
