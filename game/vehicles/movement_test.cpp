/*
 * Runs vehicle_move, vehicle_touch_objects and vehicle_type_controls on one spawned vehicle whose
 * memory the tests set up and read back. Contacts take a scripted path: a fake collision query
 * fills the caller's hit list, the routine under test sends a message for the objects named there,
 * and a fake event routine records or answers it. The mover is replaced too, so its return value
 * and the position it writes decide what a move reports. The control tests write their tuning
 * constants first, then step the routine and compare fields.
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

constexpr uint32_t kShotEvent = 0x800F9000;  // event routine planted for class 37 in the tests
constexpr uint32_t kShot = 0x80224EF0 + 68 * 900;

struct MoveWorld : VehicleWorld {
    MoveWorld() {
        v = spawn_vehicle(0, 0, vflag::kPad);
        vehicle(v).set_u16(veh::kHeading, 0x100);
        kiln::write32(rdram, kShot + 4, 37);
        // An object leads to its routine in two steps: the word at offset 4 is the class, and the
        // class picks a 12-byte entry of the event table, here 12 * 37 = 444 bytes in. Without
        // both writes no contact would reach the fake.
        kiln::write32(rdram, kObjClassEvents + 12 * 37, kShotEvent);
        query = &fake(kCellCollideQuery, "cell_collide_query").returns(0);
        event = &fake(kShotEvent, "class37_event").records_stack_args(1);
        // Drops what spawning logged, so calls()[0] and the counts begin with the routine under
        // test.
        fakes.clear_log();
    }
    // The query writes n hit entries on object `object` at contact point (i, 2i, 3i).
    void script_hits(uint32_t n, uint32_t object) {
        query->does([n, object](uint8_t* r, RegisterContext* c) {
            const uint32_t list = kiln::arg_u32(c, 2);
            for (uint32_t i = 0; i < n; ++i) {
                kiln::write32(r, list + 36 * i, i == 0 ? 0 : object);  // the first entry names no object
                for (uint32_t k = 0; k < 3; ++k) kiln::writef32(r, list + 36 * i + 8 + 4 * k, float(i * (k + 1)));
            }
        });
        query->returns(n);
    }
    uint32_t move(float throttle, uint32_t direction, uint32_t before) {
        return call(vehicle_move, {v, kiln::f32_bits(throttle), direction, before});
    }
    Vehicle veh() { return vehicle(v); }
    uint32_t v = 0;
    kiln::testing::FakeFunction* query = nullptr;
    kiln::testing::FakeFunction* event = nullptr;
};

TEST(VehicleMove, ARefusedMoveKeepsTheOldHeadingAndReportsAllLowBits) {
    MoveWorld w;
    w.stand_in("tank_move_update").returns(1);
    // 3 | 5 = 7, as the two reasons share bit 0. The heading falls back to the passed 0x80, not to
    // the 0x100 of the constructor.
    EXPECT_EQ(w.move(1.0f, 0x2000, 0x80), 7u) << "3 for the refusal, 5 for the unchanged position";
    EXPECT_EQ(w.veh().heading(), 0x80);
}

TEST(VehicleMove, AMoveTakesTheDirectionAndPassesTheObstacleBit) {
    MoveWorld w;
    w.stand_in("tank_move_update").does([](uint8_t* r, RegisterContext* c) {
        const uint32_t position = kiln::arg_u32(c, 3);
        // Shifting X by 1 keeps the unchanged-position bits out of the result, so the 0x10 written
        // through the eighth argument is all that remains.
        kiln::writef32(r, position, kiln::readf32(r, position) + 1.0f);
        kiln::write16(r, kiln::stack_arg_u32(r, c, 7), 0x10);
    });
    w.stand_in("tank_move_update").returns(0);
    EXPECT_EQ(w.move(1.0f, 0x2000, 0x80), 0x10u);
    EXPECT_EQ(w.veh().heading(), 0x2000);
    const auto call = w.stand_in("tank_move_update").calls().back();
    EXPECT_EQ(call.args, (Args{w.v + veh::kMover, kiln::f32_bits(1.0f), 0x2000, w.v + veh::kX}));
    EXPECT_EQ(call.stack_args[0], w.v + veh::kPrevX);
}

TEST(VehicleMove, OnARailTheHeadingIsNeverRewritten) {
    MoveWorld w;
    w.veh().set_u32(veh::kRail, 0x80470000);
    w.stand_in("tank_move_update").returns(0);
    w.move(1.0f, 0x2000, 0x80);
    // The constructor's 0x100 differs from both 0x2000 and 0x80, so a write after the accepted or
    // the refused move would show.
    EXPECT_EQ(w.veh().heading(), 0x100);
    w.stand_in("tank_move_update").returns(1);
    w.move(1.0f, 0x2000, 0x80);
    EXPECT_EQ(w.veh().heading(), 0x100);
}

TEST(VehicleMove, EveryTouchedObjectGetsAContactMessageAndTheResponseRuns) {
    MoveWorld w;
    w.stand_in("tank_move_update").returns(0);
    std::vector<std::array<uint32_t, 8>> messages;
    w.event->does([&messages](uint8_t* r, RegisterContext* c) {
        const uint32_t m = kiln::arg_u32(c, 3);
        // The fields are copied during the call, before the answer overwrites offset 0x28; the
        // last value checks that the fifth argument points to that same word.
        messages.push_back({kiln::read32(r, m), kiln::read32(r, m + 4), kiln::read32(r, m + 8),
                            kiln::read16(r, m + 0xC), kiln::read32(r, m + 0x14), kiln::read32(r, m + 0x18),
                            kiln::read32(r, m + 0x28), kiln::stack_arg_u32(r, c, 4) - m});
        // The shot answers with a re-entry contact.
        kiln::write32(r, m + 0x28, 8);
    });
    w.script_hits(3, kShot);
    w.move(1.0f, 0x2000, 0x80);
    ASSERT_EQ(messages.size(), 2u) << "the entry without object is skipped";
    // Entry 2 has the point (2, 4, 6). Its answer word is 2 although the first message was
    // answered with 8, so the word is set anew for the second message.
    EXPECT_EQ(messages[1], (std::array<uint32_t, 8>{kiln::f32_bits(2.0f), kiln::f32_bits(4.0f), kiln::f32_bits(6.0f),
                                                    0x2000, vehicle_tank_at(0), vflag::kPad, 2, 0x28}));
    EXPECT_EQ(w.event->calls()[0].args[1], w.veh().object());
    EXPECT_TRUE(w.veh().has(vflag::kWaiting)) << "the collision response read the answered code";
    EXPECT_EQ(kiln::read16(w.rdram, 0x80397650), 1);
}

TEST(VehicleMove, AtMostThirtyTwoHitsAreRead) {
    MoveWorld w;
    w.stand_in("tank_move_update").returns(0);
    w.script_hits(40, kShot);
    w.move(1.0f, 0, 0);
    EXPECT_EQ(w.event->call_count(), 31u) << "entries 1 to 31 of the 32 with room";
}

TEST(VehicleMove, AVehicleDestroyedByAContactStopsThePass) {
    MoveWorld w;
    w.stand_in("tank_move_update").returns(0);
    // Clearing the flags word during the first contact marks the vehicle as gone. Four of the five
    // entries name an object, yet one message goes out.
    w.event->does([v = w.v](uint8_t* r, RegisterContext*) { kiln::write32(r, v + veh::kFlags, 0); });
    w.script_hits(5, kShot);
    EXPECT_EQ(w.move(1.0f, 0, 0), 9u);
    EXPECT_EQ(w.event->call_count(), 1u);
}

TEST(VehicleTouch, TheTouchOnlyPassDeliversEveryHit) {
    MoveWorld w;
    // The same clearing of the flags as in the test before, but here it does not end the pass:
    // entries 1 to 3 all arrive.
    w.event->does([v = w.v](uint8_t* r, RegisterContext*) { kiln::write32(r, v + veh::kFlags, 0); });
    w.script_hits(4, kShot);
    w.call(vehicle_touch_objects, {w.v});
    EXPECT_EQ(w.event->call_count(), 3u);
    EXPECT_EQ(w.query->calls()[0].args[1], 0x00C08F00u);
    EXPECT_EQ(w.stand_in("ground_contact_update").call_count(), 1u);
    w.veh().set_u16(veh::kModeCode, 0x2000);
    w.call(vehicle_touch_objects, {w.v});
    EXPECT_EQ(w.stand_in("ground_contact_update").call_count(), 1u) << "no obstacle steering with bit 0x2000";
}

TEST(VehicleTypeControls, TheSwivelStopsAtAQuarterTurn) {
    MoveWorld w;
    kiln::write32(w.rdram, w.v + veh::kType, 6);
    kiln::writef32(w.rdram, 0x80071EC0, 0x1000);
    kiln::writef32(w.rdram, 0x80071EC8, 0x1000);
    kiln::writef32(w.rdram, 0x80071ED0, 0x800);
    // Direction 1 counts down: from 0, four steps of 0x1000 wrap to 0xC000, and the other six
    // change nothing. Direction -1 then needs eight steps to reach 0x4000.
    for (int i = 0; i < 10; ++i) w.call(vehicle_type_controls, {w.v, 1});
    EXPECT_EQ(w.veh().u16(veh::kSwivel), 0xC000);
    for (int i = 0; i < 10; ++i) w.call(vehicle_type_controls, {w.v, static_cast<uint32_t>(-1)});
    EXPECT_EQ(w.veh().u16(veh::kSwivel), 0x4000);
    // 0x500 is smaller than the three steps written above, so an unclamped return would pass 0.
    w.veh().set_u16(veh::kSwivel, 0x500);
    w.call(vehicle_type_controls, {w.v, 0});
    EXPECT_EQ(w.veh().u16(veh::kSwivel), 0) << "back toward 0 without overshooting";
}

TEST(VehicleTypeControls, TheSpinNeedsAllCornersOnTheGroundAndABudget) {
    MoveWorld w;
    kiln::write32(w.rdram, w.v + veh::kType, 1);
    kiln::writef32(w.rdram, 0x80071EA8, 1.5f);
    w.veh().set_u16(veh::kContactBits, 0x7);
    w.call(vehicle_type_controls, {w.v, 0});
    EXPECT_EQ(w.veh().f32(veh::kProfileW), 0.0f) << "not all corners down: nothing";
    w.veh().set_u16(veh::kContactBits, 0xF);
    w.call(vehicle_type_controls, {w.v, 0});
    EXPECT_EQ(w.veh().f32(veh::kProfileW), 1.5f);
    // A budget of 1.5 pays for two turns of 0x888, and the third call leaves the heading alone.
    // The negative values wrap: 0x100 - 0x888 becomes 0xF878.
    for (uint16_t expected : {0x100 - 0x888, 0x100 - 2 * 0x888, 0x100 - 2 * 0x888}) {
        w.call(vehicle_type_controls, {w.v, 1});
        EXPECT_EQ(w.veh().heading(), static_cast<uint16_t>(expected));
    }
}

TEST(VehicleTypeControls, ATiltExactlyAtTheHalfTurnCanStartBack) {
    MoveWorld w;
    kiln::write32(w.rdram, w.v + veh::kType, 3);
    w.fake(kSfxPlay, "sfx_play");
    kiln::writef32(w.rdram, 0x80071E8C, 16.0f);
    kiln::writef32(w.rdram, 0x80071E90, 1.0f);
    kiln::writef32(w.rdram, 0x80071E98, 1.0f);
    kiln::writef32(w.rdram, 0x80071EA0, 1.0f);
    w.veh().set_u16(veh::kTilt, 0x8000);
    w.call(vehicle_type_controls, {w.v, static_cast<uint32_t>(-1)});
    // 0x8000 - 17 = 0x7FEF, just under the half turn; the 16 equals the constant written at
    // 0x80071E8C.
    EXPECT_EQ(w.veh().u16(veh::kTilt), 0x8000 - 1 - 16);
    EXPECT_EQ(w.veh().s32(veh::kTiltState), 1);
}

}  // namespace
}  // namespace game
