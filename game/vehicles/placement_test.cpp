/*
 * Runs the teleport step, the re-entry step, the spot test and the tread scroll on a memory image
 * that holds one pad-driven vehicle, then checks return values and the fields left in the records.
 * Each test builds its own PlaceWorld, so no state passes from one to the next. The teleport and
 * re-entry tests that search for a place script the answers of the spot test with a fake, while
 * the VehicleSpotTest cases call the real routine. Time moves only when a test writes the frame
 * counter, which the teleport step weighs against the start frame in the vehicle.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

using testing::VehicleWorld;

constexpr uint32_t kPoints = 0x9FE00900;

struct PlaceWorld : VehicleWorld {
    PlaceWorld() {
        fake(kSfxPlay, "sfx_play");
        kiln::writef32(rdram, 0x80071DAC, 1.0f);
        v = spawn_vehicle(0, 0, vflag::kPad);
        // Cleared last, so that calls made while the vehicle is spawned do not show up in a test's
        // log.
        fakes.clear_log();
    }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
};

TEST(VehicleTeleport, NoFreeSpotInAHundredAttemptsReportsMinusOne) {
    PlaceWorld w;
    auto& spot = w.fake(kVehicleSpotTest, "vehicle_spot_test").returns(0);
    w.veh().set_s32(veh::kTeleportState, 1);
    // The bound belongs to the vanish phase: 100 - 50 = 50 stays in it, and 101 - 50 = 51 one
    // frame later starts the search.
    kiln::write32(w.rdram, kFrameCounter, 100);
    w.veh().set_s32(veh::kTeleportStart, 50);
    EXPECT_EQ(w.call(vehicle_teleport_step, {w.v}), 2u) << "elapsed 50 is still the vanish phase";
    kiln::write32(w.rdram, kFrameCounter, 101);
    EXPECT_EQ(static_cast<int32_t>(w.call(vehicle_teleport_step, {w.v})), -1);
    // The count covers both steps, so a search begun during the vanish phase would push it past
    // 100.
    EXPECT_EQ(spot.call_count(), 100u);
}

TEST(VehicleTeleport, AFreeSpotPlacesTheVehicleInTheOpenLevel) {
    PlaceWorld w;
    w.fake(kVehicleSpotTest, "vehicle_spot_test").returns_sequence({0, 0, 1});
    // Starts away from area 0, so that the 0 expected below must have been written by the step.
    w.veh().set_u8(veh::kArea, 2);
    w.veh().set_s32(veh::kTeleportState, 1);
    kiln::write32(w.rdram, kFrameCounter, 200);
    w.veh().set_s32(veh::kTeleportStart, 100);
    EXPECT_EQ(w.call(vehicle_teleport_step, {w.v}), 2u);
    EXPECT_EQ(w.veh().s32(veh::kTeleportState), 2);
    EXPECT_EQ(w.veh().area(), 0);
    const uint16_t entity = w.veh().u16(veh::kEntity);
    ASSERT_NE(entity, 0xFFFF);
    // The mask takes in two bits of the 40-byte entity record: 0x4000 has to be set and 0x8 has to
    // be clear.
    EXPECT_EQ(w.u32(0x803978E0 + 40 * entity) & 0x4008, 0x4000u) << "out of play until the sequence ends";
}

TEST(VehicleTeleport, TheSequenceEndsByGivingTheFootprintBackToTheVehicle) {
    PlaceWorld w;
    w.veh().set_flags(w.veh().flags() | vflag::kSequence);
    w.veh().set_s32(veh::kTeleportState, 3);
    w.veh().set_s32(veh::kHiddenLength, 0);
    kiln::write32(w.rdram, kFrameCounter, 201);
    w.veh().set_s32(veh::kTeleportStart, 100);
    const uint32_t entity = 0x803978E0 + 40 * w.veh().u16(veh::kEntity);
    // Emptied first, so that the object address found here afterwards can only come from the step.
    kiln::write32(w.rdram, entity + 4, 0);
    EXPECT_EQ(w.call(vehicle_teleport_step, {w.v}), 0u);
    EXPECT_FALSE(w.veh().has(vflag::kSequence));
    EXPECT_EQ(w.u32(entity + 4), w.veh().object());
    EXPECT_EQ(w.u32(entity) & 0x8, 0x8u);
}

TEST(VehicleReentry, BlockedPointsLeaveTheVehicleWaitingAndTheFirstFreeOneIsTaken) {
    PlaceWorld w;
    kiln::writef64(w.rdram, 0x80071DC0, 0.0);
    kiln::writef32(w.rdram, 0x80071DB4, 33.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        // A point takes 12 bytes: x, y and a 16-bit heading at offset 8. Each x and heading is
        // different, so the vehicle's fields tell which point was used.
        kiln::writef32(w.rdram, kPoints + 12 * i, 1000.0f + 100.0f * i);
        kiln::writef32(w.rdram, kPoints + 12 * i + 4, 2000.0f);
        kiln::write16(w.rdram, kPoints + 12 * i + 8, static_cast<uint16_t>(0x1000 * i));
    }
    w.veh().set_flags(w.veh().flags() | vflag::kWaiting);
    w.veh().set_u32(veh::kReentryList, kPoints);
    auto& spot = w.fake(kVehicleSpotTest, "vehicle_spot_test").returns(0);
    w.call(vehicle_reentry_step, {w.v});
    EXPECT_TRUE(w.veh().has(vflag::kWaiting));
    EXPECT_EQ(spot.call_count(), 4u) << "only the first four points";
    w.fake(kVehicleSpotTest, "vehicle_spot_test").returns_sequence({0, 0, 1});
    w.call(vehicle_reentry_step, {w.v});
    EXPECT_FALSE(w.veh().has(vflag::kWaiting));
    EXPECT_TRUE(w.veh().has(vflag::kReentered));
    // The script frees the third point, index 2: x is 1000 + 2 x 100 = 1200 and the heading is 2 x
    // 0x1000.
    EXPECT_EQ(w.veh().f32(veh::kX), 1200.0f);
    EXPECT_EQ(w.veh().heading(), 0x2000);
    EXPECT_EQ(w.veh().f32(veh::kReentryCount), 33.0f);
}

TEST(VehicleSpotTest, AProbeWithoutEntityMakesTheSpotTakenWithoutAQuery) {
    PlaceWorld w;
    w.fake(0x800B205C, "cell_entity_probe").returns(0xFFFF);
    auto& query = w.fake(kCellCollideQuery, "cell_collide_query");
    EXPECT_EQ(w.call(vehicle_spot_test, {testing::kTestType, 0, 0, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(query.call_count(), 0u);
}

TEST(VehicleSpotTest, AFreeSpotIsFreeAndOneUnderAVehicleIsNot) {
    PlaceWorld w;
    EXPECT_EQ(w.call(vehicle_spot_test, {testing::kTestType, 3000, 3000, 0, 0, 0, 0, 0}), 1u);
    EXPECT_EQ(w.call(vehicle_spot_test, {testing::kTestType, 100, 200, 0, 0, 0, 0, 0}), 0u);
    // The last argument names an object to leave out, which turns the same occupied spot into a
    // free one.
    EXPECT_EQ(w.call(vehicle_spot_test, {testing::kTestType, 100, 200, 0, 0, 0, 0, w.veh().object()}), 1u)
        << "the vehicle itself is ignored";
}

TEST(VehicleTracks, TheScrollStaysWithinItsBounds) {
    PlaceWorld w;
    kiln::writef32(w.rdram, 0x80071DCC, 256.0f);
    kiln::writef32(w.rdram, 0x80071DD0, 256.0f);
    const kiln::RecordView type{w.rdram, vehicle_type_at(testing::kTestType)};
    type.set_f32(vtype::kTrackFactor, 10.0f);
    type.set_f32(vtype::kTrackHalf, 0.0f);
    w.veh().set_u16(veh::kHeading, 0);
    w.veh().set_u16(veh::kPrevHeading, 0);
    // The steps run both ways along y, so the scroll is pushed toward both ends of its range.
    for (float step : {5.0f, 5.0f, -20.0f, 12.0f}) {
        w.veh().set_f32(veh::kPrevY, w.veh().f32(veh::kY));
        w.veh().set_f32(veh::kY, w.veh().f32(veh::kY) + step);
        w.call(tread_scroll_update, {w.v});
        for (uint32_t field : {veh::kScrollLeft, veh::kScrollRight}) {
            const float value = w.veh().f32(field);
            EXPECT_GE(value, 0.0f) << step;
            EXPECT_LT(value, 256.0f) << step;
        }
    }
}

}  // namespace
}  // namespace game
