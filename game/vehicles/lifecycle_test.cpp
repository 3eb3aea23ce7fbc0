/*
 * Runs the creation, release and helper routines on an emulated memory and checks the records,
 * tank lists, counters and calls they leave behind. Every test builds a fresh VehicleWorld, so no
 * state passes from one to the next, and spawn_vehicle plants a request from a tank number, a
 * control kind and optional flags before creating the vehicle. Refusals are checked by comparing
 * whole memory ranges before and after, which also catches a partly filled record. Where order
 * matters, a routine is replaced by a fake whose log shows whether and with what it was called.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::kRequest;
using testing::VehicleWorld;
using Args = std::array<uint32_t, 4>;

// Works on a released record too, because the release leaves kObject in place.
uint32_t object_of(VehicleWorld& w, uint32_t record) { return w.u32(record + veh::kObject); }

TEST(VehicleRecords, TheTableResetClearsEveryRecordAndWritesEachSlotBit) {
    VehicleWorld w;
    // Flags and total start dirty; on memory that is zero already, a reset that did nothing would
    // pass these checks.
    kiln::write32(w.rdram, vehicle_at(5) + veh::kFlags, 0xFFFF);
    kiln::write16(w.rdram, kVehicleInUse, 9);
    w.call(clear_block_801AD128);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 0);
    for (uint32_t i = 0; i < kVehicleRecords; ++i) {
        EXPECT_EQ(w.u32(vehicle_at(i) + veh::kSlotBit), 1u << i) << "record " << i;
        EXPECT_EQ(w.u32(vehicle_at(i) + veh::kFlags), 0u) << "record " << i;
    }
}

TEST(VehicleCreation, ANewVehicleIsFilledFromItsRequestTypeAndTank) {
    VehicleWorld w;
    // A value other than 0 shows that kLastUse is taken from the frame counter and not merely
    // cleared.
    kiln::write32(w.rdram, kFrameCounter, 77);
    // Tank 1, kind 1, flags 0x40. Kind 1 is not a player's, so the cloak does not apply and
    // kReveal keeps its -1 although the frame counter is 77.
    const uint32_t v = w.spawn_vehicle(1, 1, 0x40);
    ASSERT_EQ(v, vehicle_at(0));
    const Vehicle r = w.vehicle(v);
    const uint32_t object = object_of(w, v);
    EXPECT_EQ(w.u32(object + 0xC), v);
    EXPECT_EQ(w.u32(object + 4), 4u) << "a class-4 pool object";
    EXPECT_EQ(r.f32(veh::kX), 100.0f);
    EXPECT_EQ(r.f32(veh::kPrevY), 200.0f);
    EXPECT_EQ(r.heading(), 0x1234);
    EXPECT_EQ(r.area(), 0);
    EXPECT_EQ(r.s32(veh::kMaxHp), 300) << "200 x 1.5";
    EXPECT_EQ(r.s32(veh::kHp), 300);
    EXPECT_EQ(r.flags(), 0x41u) << "request flags with the in-use bit";
    EXPECT_EQ(r.tank(), vehicle_tank_at(1));
    EXPECT_EQ(r.f32(veh::kSize), testing::kTestNormalSize);
    EXPECT_EQ(r.f32(veh::kTopSpeed), 20.0f) << "the mover's 10 x the tank's 2.0";
    EXPECT_EQ(r.u16(veh::kAmmo + 2), testing::kTestGunAmmo);
    EXPECT_EQ(r.u32(veh::kPrimary), 1u);
    EXPECT_EQ(r.s32(veh::kSeqStart), -1000);
    EXPECT_EQ(r.s32(veh::kLastUse + 4), 77);
    EXPECT_EQ(r.s32(veh::kReveal), -1);
    EXPECT_EQ(r.s32(veh::kShadowStamp), -1000);
    EXPECT_EQ(r.f32(veh::kProfileH), 7.0f);
    // Kind 1 uses the second list head, 4 bytes into kLists, and the second count byte.
    EXPECT_EQ(w.u32(vehicle_tank_at(1) + vtank::kLists + 4), v);
    EXPECT_EQ(kiln::read8(w.rdram, vehicle_tank_at(1) + vtank::kCounts + 1), 1);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 1);
    EXPECT_EQ(w.u32(kMatchLimit), 1u) << "flag 0x40 is counted";
    // The real cell code placed the footprint for the pool object.
    const uint16_t entity = r.u16(veh::kEntity);
    ASSERT_NE(entity, 0xFFFF);
    // Entities are 40 bytes each, and the word at +4 names the owner: the pool object and not the
    // vehicle record.
    EXPECT_EQ(w.u32(0x803978E0 + 40 * entity + 4), object);

    const auto transition = w.stand_in("func_80089F40").calls();
    ASSERT_EQ(transition.size(), 1u);
    // The change runs from 4 to kind 1, with the request's address as the last argument.
    EXPECT_EQ(transition[0].args, (Args{v, 4, 1, kRequest}));
    const auto items = w.fakes.calls();
    std::vector<uint32_t> given;
    for (const auto& c : items) {
        // The third argument of each item call is kept; the size of the list then proves that both
        // item slots were handed over.
        if (c.name == "func_8008ECB4") given.push_back(c.args[2]);
    }
    EXPECT_EQ(given, (std::vector<uint32_t>{0, 0})) << "two items, without message";
}

TEST(VehicleCreation, ASmallTankMakesSmallVehiclesWithScaledFootprints) {
    VehicleWorld w;
    // The flag sits on the tank, so it must be planted before the spawn, which reads it once to
    // choose the size.
    kiln::write8(w.rdram, vehicle_tank_at(1) + vtank::kFlags, vtank::kFlagSmall);
    const uint32_t v = w.spawn_vehicle(1, 1);
    EXPECT_EQ(w.vehicle(v).f32(veh::kSize), testing::kTestSmallSize);
    const uint32_t entity = 0x803978E0 + 40 * w.vehicle(v).u16(veh::kEntity);
    // Read as signed 16 bits, since the extents can be negative.
    EXPECT_EQ(w.s16(entity + 0x18), 20) << "40 x 0.5";
}

TEST(VehicleCreation, WithoutOwningTankNothingIsCreated) {
    VehicleWorld w;
    // The whole table is compared, so a write to a field that no other check names would show as
    // well.
    const auto before = w.snapshot(kVehicleTable, kVehicleTableBytes);
    EXPECT_EQ(w.spawn_vehicle(kNoTank, 0), 0u);
    EXPECT_EQ(w.snapshot(kVehicleTable, kVehicleTableBytes), before);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 0);
}

// A full table with vehicles spread over tanks 0 and 1. Records 0 to 2 are kind 0, record 3 is
// kind 3 and the rest are kind 2, so record 4 is the first that may be recycled. The log is
// cleared so that the tests count only calls made after the filling.
struct FullTable : VehicleWorld {
    FullTable() {
        for (uint32_t i = 0; i < kVehicleRecords; ++i) spawn_vehicle(i % 2, i < 3 ? 0 : (i == 3 ? 3 : 2));
        fakes.clear_log();
    }
};

TEST(VehicleCreation, AFullTableRecyclesTheFirstComputerVehicleForAPlayerRequest) {
    FullTable w;
    // This fake only clears the flags; it does not unlink the old vehicle or lower the counts, so
    // the test looks at the chosen record and its new kind and not at the lists.
    auto& destroy = w.fake(kObjectDestroyEffects, "object_destroy_effects").does([](uint8_t* r, RegisterContext* c) {
        const uint32_t v = kiln::arg_u32(c, 0);
        kiln::write32(r, v + veh::kFlags, 0);
    });
    const uint32_t v = w.spawn_vehicle(0, 0, 0x2);
    EXPECT_EQ(v, vehicle_at(4)) << "records 0-2 are kind 0, record 3 kind 3";
    ASSERT_EQ(destroy.call_count(), 1u);
    // Only three arguments are passed. The fourth is compared with itself because its value is
    // left open.
    EXPECT_EQ(destroy.calls()[0].args, (Args{vehicle_at(4), kNoTank, 0, destroy.calls()[0].args[3]}));
    EXPECT_EQ(w.vehicle(v).kind(), 0);
}

TEST(VehicleCreation, AFullTableGivesAComputerRequestNothingAndChangesNothing) {
    FullTable w;
    const auto before = w.snapshot(kVehicleTable, kVehicleTableBytes);
    // The pool is compared too: the refusal has to come before an object is taken, or one would be
    // lost with each refused request.
    const auto pool = w.snapshot(kObjPool, kObjRecordSize * kObjRecords);
    EXPECT_EQ(w.spawn_vehicle(0, 1), 0u);
    EXPECT_EQ(w.snapshot(kVehicleTable, kVehicleTableBytes), before);
    EXPECT_EQ(w.snapshot(kObjPool, kObjRecordSize * kObjRecords), pool);
}

TEST(VehicleCreation, AFullTableWithoutComputerVehiclesGivesAPlayerRequestNothing) {
    VehicleWorld w;
    // With nothing but kind 0 in the table, recyclable_record finds no candidate, and even a
    // player's request is refused.
    for (uint32_t i = 0; i < kVehicleRecords; ++i) w.spawn_vehicle(0, 0);
    const auto before = w.snapshot(kVehicleTable, kVehicleTableBytes);
    EXPECT_EQ(w.spawn_vehicle(0, 0), 0u);
    EXPECT_EQ(w.snapshot(kVehicleTable, kVehicleTableBytes), before);
}

TEST(VehicleCreation, AnExhaustedPoolLeavesTheVehicleThatWouldHaveBeenRecycledAlive) {
    FullTable w;
    auto& destroy = w.fake(kObjectDestroyEffects, "object_destroy_effects");
    // Installed after FullTable has filled the table, so the vehicles in it have their objects and
    // only the next allocation fails.
    w.fake(kObjpoolAlloc, "objpool_alloc").returns(0);
    EXPECT_EQ(w.spawn_vehicle(0, 0), 0u);
    // No destruction may be logged, which holds only while the allocation is tried before the
    // recycled vehicle is destroyed.
    EXPECT_EQ(destroy.call_count(), 0u);
    EXPECT_EQ(w.vehicle(vehicle_at(4)).kind(), 2);
}

TEST(VehicleCreation, AllWeaponsSelectsWeapon3BeforeTheStartingItems) {
    VehicleWorld w;
    kiln::write8(w.rdram, kCheatAllWeapons, 1);
    // An item selects its weapon only when none is selected, as pickups do.
    w.fake(kFunc8008ECB4, "func_8008ECB4").does([](uint8_t* r, RegisterContext* c) {
        const uint32_t v = kiln::arg_u32(c, 0);
        if (kiln::read32(r, v + veh::kSecondary) == 0) kiln::write32(r, v + veh::kSecondary, 6);
    });
    // The pad flag is needed here: without it neither the radar bit nor the player's radar word
    // would be written.
    const uint32_t v = w.spawn_vehicle(0, 0, vflag::kPad);
    const Vehicle r = w.vehicle(v);
    EXPECT_EQ(r.u32(veh::kSecondary), 3u);
    EXPECT_EQ(r.u16(veh::kAmmo + 2 * 12), 1000);
    EXPECT_EQ(r.u16(veh::kAmmo + 2 * 6), 100);
    EXPECT_TRUE(r.has(vflag::kRadar));
    EXPECT_EQ(kiln::read16(w.rdram, kRadarFlags), 1) << "the radar stays on with All Weapons";
}

TEST(VehicleCreation, APlayerVehicleWithoutAllWeaponsLosesTheRadarFlagAgain) {
    VehicleWorld w;
    // Set beforehand so that the clearing is visible. The word for player 0 is the first one.
    kiln::write16(w.rdram, kRadarFlags, 1);
    const uint32_t v = w.spawn_vehicle(0, 0, vflag::kPad);
    EXPECT_EQ(kiln::read16(w.rdram, kRadarFlags), 0);
    const auto hud = w.stand_in("menu_set_player_value").calls();
    ASSERT_EQ(hud.size(), 1u);
    // The display gets the addresses of the two hit-point fields, and player 0. The fourth
    // argument is not part of the call and is compared with itself.
    EXPECT_EQ(hud[0].args, (Args{v + veh::kMaxHp, v + veh::kHp, 0, hud[0].args[3]}));
    // Weapon 1 is the primary of a new vehicle, and its counter lies 2 bytes into the ammunition
    // row.
    EXPECT_EQ(w.stand_in("func_800C8F00").calls()[0].args[0], v + veh::kAmmo + 2);
}

TEST(VehicleCreation, AChargedTankGivesWeapon17AsSecondaryOnlyWhenNoneIsChosen) {
    struct Case {
        const char* name;
        bool all_weapons;
        uint32_t secondary;
    };
    // Both cases get the single round of weapon 17; they differ only in the selected secondary.
    // The world is built inside the loop so that the second case starts with an empty table.
    for (const Case& c : {Case{"none chosen", false, 17}, Case{"weapon 3 chosen", true, 3}}) {
        VehicleWorld w;
        kiln::write8(w.rdram, vehicle_tank_at(0) + vtank::kFlags, vtank::kFlagCharge);
        kiln::write8(w.rdram, kCheatAllWeapons, c.all_weapons ? 1 : 0);
        // Kind 0 is essential, as the charge is given to player vehicles alone.
        const Vehicle r = w.vehicle(w.spawn_vehicle(0, 0));
        EXPECT_EQ(r.u32(veh::kSecondary), c.secondary) << c.name;
        EXPECT_EQ(r.u16(veh::kAmmo + 2 * 17), 1) << c.name;
    }
}

TEST(VehicleRelease, ReleasingAMiddleVehicleRelinksItsNeighboursAndCountsDown) {
    VehicleWorld w;
    const uint32_t a = w.spawn_vehicle(1, 2);
    const uint32_t b = w.spawn_vehicle(1, 2);
    const uint32_t c = w.spawn_vehicle(1, 2);
    // The third list head, for kind 2. Vehicles go in at the head, so the list reads c, b, a and b
    // is the one in the middle.
    const uint32_t head = vehicle_tank_at(1) + vtank::kLists + 8;
    ASSERT_EQ(w.u32(head), c);
    w.fakes.clear_log();
    w.call(vehicle_release, {b});
    EXPECT_EQ(w.u32(head), c);
    // The link of c now skips b and leads to a, while the head still names c.
    EXPECT_EQ(w.u32(c + veh::kNext), a);
    EXPECT_EQ(kiln::read8(w.rdram, vehicle_tank_at(1) + vtank::kCounts + 2), 2);
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 2);
    EXPECT_FALSE(w.vehicle(b).has(vflag::kInUse));
    EXPECT_EQ(w.u32(object_of(w, b) + 0xC), 0u);
    EXPECT_EQ(w.vehicle(b).kind(), kKindReleased);
    // The release names the old kind, 2, although the record's own kind has been overwritten by
    // then.
    EXPECT_EQ(w.stand_in("func_80089F40").calls().back().args, (Args{b, 2, 4, 0}));
}

TEST(VehicleRelease, ARecordMissingFromItsListUnlinksNothing) {
    VehicleWorld w;
    const uint32_t a = w.spawn_vehicle(1, 2);
    const uint32_t b = w.spawn_vehicle(1, 2);
    const uint32_t head = vehicle_tank_at(1) + vtank::kLists + 8;
    w.call(vehicle_release, {b});
    // Released twice by mistake: the list stays as the first release left it.
    w.call(vehicle_release, {b});
    EXPECT_EQ(w.u32(head), a);
    // As the first vehicle of the list, a has no next one; a damaged link would show here even
    // with the head right.
    EXPECT_EQ(w.u32(a + veh::kNext), 0u);
}

TEST(VehicleRelease, ASecondReleaseChangesNothing) {
    VehicleWorld w;
    w.spawn_vehicle(1, 2);
    const uint32_t b = w.spawn_vehicle(1, 2);
    w.call(vehicle_release, {b});
    // The released record's pool object went back to the pool and now serves another object.
    const uint32_t object = object_of(w, b);
    // Stands for a new owner of the same object. A second release that cleared the back pointer
    // would cut that owner off from its record.
    kiln::write32(w.rdram, object + 0xC, 0x80471234);
    w.fakes.clear_log();
    w.call(vehicle_release, {b});
    // One vehicle, the first spawned, is still in use, so the total must stay at 1.
    EXPECT_EQ(kiln::read16(w.rdram, kVehicleInUse), 1) << "not 0, nor 0xFFFF after a third";
    EXPECT_EQ(kiln::read8(w.rdram, vehicle_tank_at(1) + vtank::kCounts + 2), 1);
    EXPECT_EQ(w.u32(object + 0xC), 0x80471234u);
    EXPECT_TRUE(w.fakes.calls().empty()) << "no second control-kind change";
}

TEST(VehicleHelpers, TheUsableVehicleTestNeedsInUseAndInPlay) {
    VehicleWorld w;
    const uint32_t v = vehicle_at(0);
    struct Case {
        uint32_t record;
        uint32_t flags;
        uint32_t usable;
    };
    // 0x1 is in use and 0x8 marks a sequence, so 0x9 is refused while 0x3 passes, the extra bit
    // having no say. In the null case the flags are written to v, but the routine is asked about
    // record 0.
    for (const Case& c : {Case{0, 0, 0}, Case{v, 0x1, 1}, Case{v, 0x9, 0}, Case{v, 0x0, 0}, Case{v, 0x3, 1}}) {
        kiln::write32(w.rdram, v + veh::kFlags, c.flags);
        EXPECT_EQ(w.call(object_flag_test, {c.record}), c.usable) << std::hex << c.record << " flags " << c.flags;
    }
}

TEST(VehicleHelpers, TheMainGunRefiresFasterOnARail) {
    VehicleWorld w;
    const uint32_t v = vehicle_at(0);
    // The record is not spawned, so its type is planted by hand: the gun's interval, 30, is found
    // through it.
    kiln::write32(w.rdram, v + veh::kType, testing::kTestType);
    kiln::writef32(w.rdram, kRailRefireDivisor, 4.0f);
    kiln::write8(w.rdram, kRefireBytes + 7, 25);
    EXPECT_EQ(w.call(weapon_refire_interval, {v, 1}), 30u);
    // Only whether kRail is zero matters to the interval; the address itself is not followed.
    kiln::write32(w.rdram, v + veh::kRail, 0x80400000);
    EXPECT_EQ(w.call(weapon_refire_interval, {v, 1}), 7u) << "30 / 4 truncated";
    // The rail is still set, yet weapon 7 keeps its 25: the divisor applies to weapon 1 alone.
    EXPECT_EQ(w.call(weapon_refire_interval, {v, 7}), 25u);
}

TEST(VehicleHelpers, PairTestLeavesTheFirstComparisonInA0) {
    VehicleWorld w;
    EXPECT_EQ(w.call(is_pair_2_and_1, {2, 1}), 1u);
    EXPECT_EQ(w.call(is_pair_2_and_1, {2, 0}), 0u);
    // The call before it failed on its second argument only, so r4 still reports the match of the
    // first.
    EXPECT_EQ(w.ctx->r4, 1);
    EXPECT_EQ(w.call(is_pair_2_and_1, {3, 1}), 0u);
    EXPECT_EQ(w.ctx->r4, 0);
}

TEST(VehicleHelpers, VehicleSoundsArePositionalOnlyForComputerVehicles) {
    VehicleWorld w;
    auto& plain = w.fake(kSfxPlay, "sfx_play");
    // The positional call has five arguments; the area is the fifth and goes on the stack, beyond
    // the four the log keeps as args.
    auto& at = w.fake(kSfxPlayAt, "sfx_play_at").records_stack_args(1);
    const uint32_t v = vehicle_at(0);
    kiln::writef32(w.rdram, v + veh::kX, 5.0f);
    kiln::writef32(w.rdram, v + veh::kY, 6.0f);
    kiln::write8(w.rdram, v + veh::kArea, 2);
    kiln::write32(w.rdram, v + veh::kFlags, vflag::kPad);
    w.call(sfx_play_auto, {v, 0x12});
    // The same record loses its pad flag, so the flag alone decides between the two calls.
    kiln::write32(w.rdram, v + veh::kFlags, 0);
    w.call(sfx_play_auto, {v, 0x13});
    ASSERT_EQ(plain.call_count(), 1u);
    EXPECT_EQ(plain.calls()[0].args[0], 0x12u);
    ASSERT_EQ(at.call_count(), 1u);
    EXPECT_EQ(at.calls()[0].args, (Args{0x13, kiln::f32_bits(5.0f), kiln::f32_bits(6.0f), kiln::f32_bits(1.0f)}));
    EXPECT_EQ(at.calls()[0].stack_args[0], 2u);
}

TEST(VehicleHelpers, StoppingSoundsStopsTheKeptHandlesInOrderAndClearsThem) {
    VehicleWorld w;
    auto& stop = w.fake(kSndStopHandle, "snd_stop_handle");
    const uint32_t v = vehicle_at(0);
    // The empty middle slot must be skipped and not stopped as handle 0, which is why only two
    // calls are expected from three slots.
    kiln::testing::plant_words(w.rdram, v + veh::kSounds, {11, 0, 33});
    w.call(object_stop_sound, {v});
    ASSERT_EQ(stop.call_count(), 2u);
    EXPECT_EQ(stop.calls()[0].args[0], 33u) << "+0x288 first";
    EXPECT_EQ(stop.calls()[1].args[0], 11u);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, v + veh::kSounds, 3), (std::vector<uint32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace game
