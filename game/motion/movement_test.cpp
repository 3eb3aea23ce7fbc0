/*
 * Runs the tank's per-frame move, the rail motion and the collision resolver on the memory of a
 * MotionWorld, then checks the speed, direction, position and flags they leave there and the calls
 * their fakes recorded. A test plants its walls, motion values and tuning overrides first, because
 * one call consumes them all. The numbers rest on a shared setup: a footprint reaching 20 units
 * from its centre, a start at y 1000, a top speed of 10, an acceleration of 2, a deceleration of 1
 * and a push clearance of 1. Many tests zero the ground bits so that neither throttle nor
 * deceleration alters the planted speed before the collision part runs.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "motion/motion.hpp"
#include "motion/motion_test_world.hpp"

namespace game {
namespace {

using testing::kFlagWord;
using testing::kMotion;
using testing::kPool;
using testing::kPosition;
using testing::kSerial;
using testing::kStartPosition;
using testing::MotionWorld;

constexpr uint32_t kObjectRecord = 0x80322000;  // a pool record the tank runs into
// Selects the row of the class table whose event routine the object tests replace. Rows are 12
// bytes, so the routine pointer of class 9 lies 12 * 9 + 4 = 112 bytes into the table.
constexpr uint32_t kObjectClass = 9;
constexpr uint32_t kEventRoutine = 0x80400000;  // where the fake event routine is entered
// Start of the contact list that Resolve::hit fills, one kContactSize apart per entry.
constexpr uint32_t kContacts = 0x80323000;

// One frame of driving along y. The speed is a magnitude and the sign of travel sits in dir_y, so
// a reversal shows as a flipped direction with a speed that is still positive.
struct DriveCase {
    const char* name;
    float throttle;
    float speed, dir_y;
    uint16_t ground_bits;
    float want_speed, want_dir_y;
};

// Braking adds both rates: 5 - (2 + 1) = 2. From speed 1 the same change gives 1 - 3 = -2, which
// is stored as speed 2 with dir_y -1. Above the top speed the deceleration alone applies, 20 to
// 19, instead of a cut straight to 10.
TEST(TankMove, SpeedAndDirectionFollowThrottleDecelerationAndTheLimits) {
    const DriveCase cases[] = {
        {"throttle 0 leaves the deceleration alone", 0.0f, 5.0f, 1.0f, 0xF, 4.0f, 1.0f},
        {"full throttle from rest gains the acceleration", 1.0f, 0.0f, 1.0f, 0xF, 2.0f, 1.0f},
        {"full throttle stops at the top speed", 1.0f, 10.0f, 1.0f, 0xF, 10.0f, 1.0f},
        {"reversing first brakes", -1.0f, 5.0f, 1.0f, 0xF, 2.0f, 1.0f},
        {"then drives backwards along the travel", -1.0f, 1.0f, 1.0f, 0xF, 2.0f, -1.0f},
        {"above the target speed it coasts down", 1.0f, 20.0f, 1.0f, 0xF, 19.0f, 1.0f},
        {"without ground contact it coasts untouched", 1.0f, 5.0f, 1.0f, 0x0, 5.0f, 1.0f},
    };
    for (const DriveCase& c : cases) {
        // A fresh world per case, since a move changes speed, direction and position and would
        // feed them into the next row.
        MotionWorld w;
        w.dir(0.0f, c.dir_y, c.speed);
        kiln::write16(w.rdram, kMotion + motion::kGroundBits, c.ground_bits);
        // A return of 0 means the move was carried out; the wedged and the deadly cases further
        // down return 1.
        EXPECT_EQ(w.move(c.throttle, 0), 0u) << c.name;
        EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), c.want_speed) << c.name;
        EXPECT_FLOAT_EQ(w.mf(motion::kDirY), c.want_dir_y) << c.name;
        // The position moves by one frame of the new velocity, and the flag word is cleared.
        EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1000.0f + c.want_speed * c.want_dir_y) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, kFlagWord), 0u) << c.name;
    }
}

TEST(TankMove, TheSweepTestsPointsHalfAFootprintApartAndStopsAtTheFirstContact) {
    MotionWorld w;
    // The fake records the arguments and still runs the real routine, so the entity really moves
    // to every point tested and the wall is found as usual.
    auto& moves = w.fake(kCellEntityMoveTo, "cell_entity_move_to").does(cell_entity_move_to);
    w.wall(1000, 1080, 200, 10);  // its low-y face at 1070
    // The target would be y 1100, beyond the wall's far face at 1090, so the contact has to come
    // from a point on the way.
    w.dir(0.0f, 1.0f, 100.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);  // coasting at 100 a frame
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    const auto calls = moves.calls();
    // Stops the test here if the sweep was shorter, because the lines below index into the
    // recorded calls.
    ASSERT_GE(calls.size(), 4u);
    // Step 20 - margin 1: points at 1019, 1038, 1057; the third touches the wall.
    EXPECT_EQ(calls[0].args[2], 1019u);
    EXPECT_EQ(calls[1].args[2], 1038u);
    // The footprint reaches 1057 + 20 = 1077, which is 7 past the face at 1070. The push is 7 + 1
    // = 8, hence 1049 for the next call.
    EXPECT_EQ(calls[2].args[2], 1057u);
    // Pushed out by the depth 7 plus the clearance, then free: the contact is reported there.
    EXPECT_EQ(calls[3].args[2], 1049u);
    // Exactly four calls prove that the sweep ends at the first contact and goes on neither to a
    // further point nor to the target.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1049.0f);
    // A contact leaves 0x10 in the flag word, where a free move leaves 0.
    EXPECT_EQ(kiln::read16(w.rdram, kFlagWord), 0x10u);
    EXPECT_EQ(w.replies, std::vector<uint32_t>{kReplyNoObject});
    // The contact costs half the speed, 100 to 50. The factor is the float at 0x80073148, which
    // the bounce test overrides.
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 50.0f);
}

TEST(TankMove, AMoveWithinOneStepTestsTheTargetAlone) {
    MotionWorld w;
    auto& moves = w.fake(kCellEntityMoveTo, "cell_entity_move_to").does(cell_entity_move_to);
    // 5 units is less than the step of 19, so there is no point in between and the single call
    // goes to 1000 + 5.
    w.dir(0.0f, 1.0f, 5.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0x1234), 0u);
    ASSERT_EQ(moves.call_count(), 1u);
    EXPECT_EQ(moves.calls()[0].args[2], 1005u);
    // The second argument of move is the heading, and it has to reach the cell entity even when
    // nothing is hit.
    EXPECT_EQ(w.entity(w.own).heading(), 0x1234u);
    EXPECT_TRUE(w.replies.empty());
}

TEST(TankMove, AFootprintTooSmallForAStepTestsTheTargetAtOnce) {
    MotionWorld w;
    auto& moves = w.fake(kCellEntityMoveTo, "cell_entity_move_to").does(cell_entity_move_to);
    // The step would be 20 - 25 = -5, with which a sweep could not advance. The move must then
    // fall back to one test at the target, however long the way is: 300 units here.
    kiln::writef32(w.rdram, 0x80073130, 25.0f);  // margin above half the smaller side
    w.dir(0.0f, 1.0f, 300.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    ASSERT_EQ(moves.call_count(), 1u);
    EXPECT_EQ(moves.calls()[0].args[2], 1300u);
    EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1300.0f);
}

TEST(TankMove, TheCollisionSwitchTakesTheTargetWithoutATest) {
    MotionWorld w;
    auto& moves = w.fake(kCellEntityMoveTo, "cell_entity_move_to").does(cell_entity_move_to);
    // A nonzero value here switches the collision test off, so the wall with its near face at 1020
    // is passed without a call to the entity routine.
    kiln::write16(w.rdram, 0x80116700, 1);
    w.wall(1000, 1030, 200, 10);
    w.dir(0.0f, 1.0f, 50.0f);
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    EXPECT_EQ(moves.call_count(), 0u);
    // The ground bits are left as the world sets them, so the deceleration applies first: 50 - 1 =
    // 49, and 1000 + 49 = 1049.
    EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1049.0f);
}

TEST(TankMove, AVehicleWithoutACellEntityMovesWithoutWritingEntityRecordFFFF) {
    MotionWorld w;
    // What lies where record 0xFFFF would be: level data, with extents that would make a long sweep.
    const uint32_t none = entity_at(0xFFFF);
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < 10; ++i) {
        // Every word gets a different value, so a write to one of them, or a swap between two,
        // shows up in the comparison after the move.
        kiln::write32(w.rdram, none + 4 * i, 0x00280000u + i);
        before.push_back(w.u32(none + 4 * i));
    }
    w.wall(1000, 1030, 200, 10);
    w.dir(0.0f, 1.0f, 50.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    // Called directly so that 0xFFFF can be passed as the entity index. That value means no entity
    // and must not be turned into a record address for reading extents or writing a position.
    EXPECT_EQ(w.call(tank_move_update,
                     {kMotion, kiln::f32_bits(0.0f), 0x4321, kPosition, kStartPosition, 0xFFFF, kPool, kFlagWord}),
              0u);
    // The wall's near face at 1020 lies on the way, yet the full 50 units are covered, because
    // without an entity there is no footprint to test.
    EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1050.0f) << "nothing to run into";
    std::vector<uint32_t> after;
    for (uint32_t i = 0; i < 10; ++i) after.push_back(w.u32(none + 4 * i));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(w.replies.empty());
}

// Describes how the object hit answers. The reply word starts as kReplyPass, so a receiver that
// writes nothing and a class that has no receiver end with the same result.
struct ReplyCase {
    const char* name;
    bool has_event;
    int32_t written;  // what the receiver writes into the reply, -1 for nothing
    uint32_t want;
};

TEST(TankMove, TheObjectHitSeesTheImpactAndItsReplyReachesTheVehicle) {
    const ReplyCase cases[] = {
        {"a receiver that leaves the code", true, -1, kReplyPass},
        {"a receiver that chooses a reaction", true, 7, 7},
        {"a class without an event routine", false, -1, kReplyPass},
    };
    for (const ReplyCase& c : cases) {
        MotionWorld w;
        kiln::write32(w.rdram, kObjectRecord + 4, kObjectClass);
        // A null routine pointer in the class row is a valid state: the event call is skipped and
        // the default reply is passed on.
        kiln::write32(w.rdram, 0x80224B58 + 12 * kObjectClass + 4, c.has_event ? kEventRoutine : 0);
        // Declared outside the fake because the lambda fills it by reference during the move and
        // the checks read it afterwards.
        std::vector<uint32_t> seen;
        auto& event =
            w.fake(kEventRoutine, "class9_event").records_stack_args(1).does([&](uint8_t* r, RegisterContext* ctx) {
                const uint32_t rec = kiln::arg_u32(ctx, 3);
                // The reply pointer is the fifth argument, so it lies on the stack at offset 0x10
                // rather than in a register.
                const uint32_t reply = kiln::read32(r, ctx->r29 + 0x10);
                // Captured before the write below, so the first entry is the reply as it came in.
                // The order matches the expected list further down.
                seen = {kiln::read32(r, reply),
                        kiln::read16(r, rec + impact::kHeading),
                        kiln::read32(r, rec + impact::kTank),
                        kiln::read32(r, rec + impact::kTag),
                        kiln::read16(r, rec + impact::kSide),
                        kiln::read32(r, rec + impact::kMotion),
                        kiln::read32(r, rec + impact::kDamage)};
                if (c.written >= 0) kiln::write32(r, reply, static_cast<uint32_t>(c.written));
            });
        // The last two arguments are the kind of the wall and its owner. The owner makes this a
        // hit on an object rather than on bare level geometry.
        w.wall(1000, 1080, 200, 10, 1, kObjectRecord);
        w.dir(0.0f, 1.0f, 70.0f);
        kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
        EXPECT_EQ(w.move(0.0f, 0x0100), 0u) << c.name;
        EXPECT_EQ(w.replies, std::vector<uint32_t>{c.want}) << c.name;
        if (c.has_event) {
            ASSERT_EQ(event.call_count(), 1u) << c.name;
            const auto call = event.calls()[0];
            EXPECT_EQ(call.args[0], kObjectRecord);
            EXPECT_EQ(call.args[1], kPool);
            EXPECT_EQ(call.args[2], 0u);
            // Reply 2 on the way in; thrust heading, tank record, rumble tag, low-y side, motion record.
            EXPECT_EQ(seen, (std::vector<uint32_t>{kReplyPass, 0x0100, tank_at(0), 0, 2, kMotion, 0})) << c.name;
        } else {
            EXPECT_EQ(event.call_count(), 0u) << c.name;
        }
        // The impact sound gets speed over top speed (before the loss) and the object.
        ASSERT_EQ(w.sfx_variant->call_count(), 1u) << c.name;
        EXPECT_EQ(w.sfx_variant->calls()[0].args[0], w.vehicle);
        // 70 over the top speed of 10 gives 7. The ratio is passed on without a cap at 1, and
        // taking it after the loss would give 3.5.
        EXPECT_FLOAT_EQ(std::bit_cast<float>(w.sfx_variant->calls()[0].args[1]), 7.0f);
        EXPECT_EQ(w.sfx_variant->calls()[0].args[2], kObjectRecord);
    }
}

TEST(TankMove, ATankFreedByItsContactPlaysNoSound) {
    MotionWorld w;
    kiln::write32(w.rdram, kObjectRecord + 4, kObjectClass);
    kiln::write32(w.rdram, 0x80224B58 + 12 * kObjectClass + 4, kEventRoutine);
    // Clears the tank's pool slot from inside the event call. The move has to notice this after
    // the routine returns, before it plays a sound for the vehicle.
    w.fake(kEventRoutine, "class9_event").does([](uint8_t* r, RegisterContext*) { kiln::write32(r, kPool, 0); });
    w.wall(1000, 1080, 200, 10, 1, kObjectRecord);
    w.dir(0.0f, 1.0f, 70.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    EXPECT_EQ(w.sfx_variant->call_count(), 0u);
    // The reply is still delivered once, so the freed slot suppresses the sound but not the answer
    // to the vehicle.
    EXPECT_EQ(w.replies.size(), 1u);
}

TEST(TankMove, AHumanPlayerFeelsTheImpactEvenWithoutAnObject) {
    MotionWorld w;
    kiln::write32(w.rdram, w.vehicle + 0x1E0, 3);
    w.wall(1000, 1080, 200, 10);
    w.dir(0.0f, 1.0f, 70.0f);
    w.m(motion::kTopSpeed, 80.0f);  // ratio 0.875: (0.875 - 0.25) x 10 = 6 frames on
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    ASSERT_EQ(w.rumble->call_count(), 1u);
    const auto call = w.rumble->calls()[0];
    EXPECT_EQ(call.args[0], testing::kPlayer);
    EXPECT_EQ(call.args[1], 10u);
    // (0.875 - 0.25) * 10 is 6.25, and the fraction is dropped.
    EXPECT_EQ(call.args[2], 6u);
    EXPECT_EQ(call.args[3], 4u);
    EXPECT_EQ(w.replies, std::vector<uint32_t>{kReplyNoObject});
}

TEST(TankMove, SpeedLossThatTurnsNegativeBouncesTheVehicleBack) {
    MotionWorld w;
    // The loss factor turns negative: 70 * -0.5 = -35. Speed stays a magnitude, so the result is
    // stored as 35 with the direction flipped to -1.
    kiln::writef32(w.rdram, 0x80073148, -0.5f);
    w.wall(1000, 1080, 200, 10);
    w.dir(0.0f, 1.0f, 70.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0), 0u);
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 35.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), -1.0f);
}

// The armed kind: the owner names a record whose leading car is the owner itself and whose facing
// word says which face is armed.
struct DeadlyCase {
    const char* name;
    int16_t facing;  // < 0 arms the low-y face, which a tank driving +y touches
    bool has_owner;
    bool deadly;
};

TEST(TankMove, TouchingTheArmedSideOfTheDeadlyKindDestroysTheTank) {
    const DeadlyCase cases[] = {
        {"armed low-y face", -1, true, true},
        {"armed high-y face", 1, true, false},
        {"no owner counts as not deadly", -1, false, false},
    };
    constexpr uint32_t kArmedRecord = 0x80322400;
    for (const DeadlyCase& c : cases) {
        MotionWorld w;
        kiln::write32(w.rdram, kObjectRecord + 0x10, kArmedRecord);
        kiln::write16(w.rdram, kArmedRecord + 0x3E, static_cast<uint16_t>(c.facing));
        // The lookup returns the owner itself, which makes the owner the leading car and lets its
        // facing word decide which side is armed.
        w.counter_check->returns(kObjectRecord);
        w.wall(1000, 1080, 200, 10, kDeadlyKind, c.has_owner ? kObjectRecord : 0);
        w.dir(0.0f, 1.0f, 70.0f);
        kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
        // All cases touch the low-y face at 1070, so the different outcomes come from the facing
        // and the owner alone.
        const uint32_t result = w.move(0.0f, 0);
        if (c.deadly) {
            // The destroyed tank returns 1 like a refused move, but it has also sent the hit
            // notification and leaves the remaining contact handling undone: no position and no
            // reply.
            EXPECT_EQ(result, 1u) << c.name;
            ASSERT_EQ(w.hit_notify->call_count(), 1u) << c.name;
            const auto call = w.hit_notify->calls()[0];
            EXPECT_EQ(call.args[0], w.vehicle);
            EXPECT_EQ(call.args[1], 30000u);
            EXPECT_EQ(call.args[2], 0u);
            EXPECT_EQ(call.args[3], 1u);
            EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 1000.0f) << "the position is not written";
            EXPECT_TRUE(w.replies.empty()) << c.name;
        } else {
            EXPECT_EQ(result, 0u) << c.name;
            EXPECT_EQ(w.hit_notify->call_count(), 0u) << c.name;
            EXPECT_EQ(w.replies.size(), 1u) << c.name;
        }
        if (!c.has_owner) {
            // With no owner there is no record to look up, so the check must come after the test
            // for a null owner.
            EXPECT_EQ(w.counter_check->call_count(), 0u);
        }
    }
}

TEST(TankMove, AMoveWedgedBetweenOpposingWallsIsRefused) {
    MotionWorld w;
    // The start and the current position are both lowered by 10, so that a move of 10 puts the
    // target at 1000, midway between the walls.
    kiln::writef32(w.rdram, kStartPosition + 4, 990.0f);
    w.set_pos(kPosition, 1000.0f, 990.0f);
    // A gap narrower than the footprint: walls above and below the target.
    w.wall(1000, 1030, 200, 15);
    // The walls leave y 985 to 1015 free, 30 units for a footprint of 40. At the target it
    // overlaps both by 5, and the two normals point against each other, so no push can free it.
    w.wall(1000, 970, 200, 15);
    w.dir(0.0f, 1.0f, 10.0f);
    kiln::write16(w.rdram, kMotion + motion::kGroundBits, 0);
    EXPECT_EQ(w.move(0.0f, 0), 1u);
    // A refused move leaves the vehicle at 990 and reports no contact, even though walls were
    // touched.
    EXPECT_FLOAT_EQ(w.fx(kPosition + 4), 990.0f);
    EXPECT_TRUE(w.replies.empty());
}

// ---- Rail motion ----------------------------------------------------------------------------------
constexpr uint32_t kRail = 0x80322800;

// Plants a rail that starts at (0, 0), runs along +y and is 100 long, then links it to the motion
// record. The link is what makes the motion follow the rail.
void plant_rail(MotionWorld& w) {
    kiln::testing::plant_floats(w.rdram, kRail, {0.0f, 0.0f, 0.0f, 1.0f, 100.0f});
    kiln::write32(w.rdram, kMotion + motion::kRail, kRail);
}

TEST(MotionAdvance, MotionOnARailFollowsIt) {
    MotionWorld w;
    plant_rail(w);
    // The velocity is projected onto the rail: 10 * 0.8 = 8 along +y, and the sideways part is
    // lost. The position goes from 10 to 18.
    w.dir(0.6f, 0.8f, 10.0f);
    w.set_pos(testing::kScratchArea, 0.0f, 10.0f);
    w.call(motion_advance, {kMotion, testing::kScratchArea});
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 8.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirX), 0.0f);
    EXPECT_FLOAT_EQ(w.fx(testing::kScratchArea + 4), 18.0f);
    // The second projection is -8, which becomes speed 8 with direction -1 and brings the body
    // from 18 back to 10.
    w.dir(0.6f, -0.8f, 10.0f);
    w.call(motion_advance, {kMotion, testing::kScratchArea});
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), -1.0f);
    EXPECT_FLOAT_EQ(w.fx(testing::kScratchArea + 4), 10.0f);
    EXPECT_EQ(w.sfx_at->call_count(), 0u);
}

TEST(MotionAdvance, ARailEndStopsTheBodyThereWithSound14AndReversesIt) {
    MotionWorld w;
    plant_rail(w);
    w.dir(0.0f, 1.0f, 10.0f);
    // 95 + 10 = 105 would overshoot the end, so the body is set to exactly 100. It keeps its speed
    // of 10 and turns round.
    w.set_pos(testing::kScratchArea, 0.0f, 95.0f);
    w.call(motion_advance, {kMotion, testing::kScratchArea});
    EXPECT_FLOAT_EQ(w.fx(testing::kScratchArea + 4), 100.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kSpeed), 10.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), -1.0f);
    ASSERT_EQ(w.sfx_at->call_count(), 1u);
    const auto call = w.sfx_at->calls()[0];
    EXPECT_EQ(call.args[0], 14u);
    // The sound is placed at the rail end where the body stops, not at the overshoot of 105.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(call.args[2]), 100.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(call.args[3]), 1.0f);
    EXPECT_EQ(call.stack_args[0], 0u);
    // The other end as well.
    w.set_pos(testing::kScratchArea, 0.0f, 5.0f);
    w.call(motion_advance, {kMotion, testing::kScratchArea});
    EXPECT_FLOAT_EQ(w.fx(testing::kScratchArea + 4), 0.0f);
    EXPECT_FLOAT_EQ(w.mf(motion::kDirY), 1.0f);
}

// ---- Collision resolution -------------------------------------------------------------------------
struct Resolve : MotionWorld {
    uint32_t n = 0;
    void hit(uint32_t e, uint32_t owner = 0, uint16_t side = 2) {
        const uint32_t c = kContacts + kContactSize * n++;
        kiln::write32(rdram, c + contact::kOwner, owner);
        kiln::write16(rdram, c + contact::kEntity, static_cast<uint16_t>(e));
        kiln::write16(rdram, c + contact::kSide, side);
    }
    // Tests the footprint at the point (px, py) for a body that came from (ox, oy). The point is
    // both input and output: after the call it holds the pushed position.
    uint32_t resolve(float px, float py, float ox, float oy) {
        set_pos(kPoint, px, py);
        set_pos(kOrigin, ox, oy);
        // The entity must stand at the point before the resolver measures overlaps. The
        // coordinates pass through int32_t first because converting a negative float straight to
        // an unsigned type is undefined.
        call(cell_entity_move_to,
             {own, static_cast<uint32_t>(static_cast<int32_t>(px)), static_cast<uint32_t>(static_cast<int32_t>(py))});
        // A marker that no test expects, so reading 0 or an owner afterwards proves that the
        // resolver wrote the word.
        kiln::write32(rdram, kHitObject, 0xDEAD);
        return call(collision_resolve, {kMotion, own, kPoint, kOrigin, kContacts, n, kHitObject, kContact, kSide});
    }
    static constexpr uint32_t kPoint = 0x80324000, kOrigin = 0x80324008, kHitObject = 0x80324010, kContact = 0x80324018,
                              kSide = 0x80324020;
};

TEST(CollisionResolve, TwoAlignedBlocksGiveOneNormalAndThePushFollowsIt) {
    Resolve w;
    // The blocks span x 890 to 1010 and 990 to 1110, and both have their low face at y 1015. The
    // footprint therefore overlaps each by the same depth of 5, which creates the tie checked
    // below.
    w.hit(w.wall(950, 1030, 60, 15), kObjectRecord, 2);
    w.hit(w.wall(1050, 1030, 60, 15), kObjectRecord + 0x44, 2);
    // The start lies beyond the wall: the single normal (0, -1) points away from it and decides; the
    // footprint reaches 5 into the blocks, so the point moves 5 + the clearance down.
    EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 1000.0f, 1100.0f), 0u);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kPoint), 1000.0f);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kPoint + 4), 994.0f);
    EXPECT_EQ(kiln::read32(w.rdram, Resolve::kHitObject), kObjectRecord) << "ties keep the earlier hit";
}

TEST(CollisionResolve, OpposingNormalsAreRefused) {
    Resolve w;
    w.hit(w.wall(1000, 1030, 200, 15));
    w.hit(w.wall(1000, 970, 200, 15));
    EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 1000.0f, 900.0f), 1u);
}

// Pins the limit on both sides: nine different normals are still resolved, and the tenth makes the
// resolver give up with 1.
TEST(CollisionResolve, TenDistinctNormalsAreRefusedAndNineAreNot) {
    for (uint32_t count : {9u, 10u}) {
        Resolve w;
        for (uint32_t i = 0; i < count; ++i) {
            // Steps of about 7 degrees keep the headings distinct, while ten of them span only
            // about 63 degrees, so the refusal cannot come from opposing normals.
            const auto h = static_cast<uint16_t>(0x0500 * i);
            // A box whose low-y face lies 25 units from the point in its own frame.
            const float s = std::sin(h * 2.0 * M_PI / 65536.0), c = std::cos(h * 2.0 * M_PI / 65536.0);
            // The centre lies 35 from the point along the box's own axis, and the half height of
            // 10 leaves the face at 25.
            w.hit(w.wall(static_cast<int16_t>(1000 + 35 * s), static_cast<int16_t>(1000 + 35 * c), 5, 10, 1, 0, h));
        }
        EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 1000.0f, 900.0f), count == 10 ? 1u : 0u) << count;
    }
}

TEST(CollisionResolve, OneNormalTowardsTheStartPushesStraightBack) {
    Resolve w;
    w.hit(w.wall(1000, 1030, 200, 15), kObjectRecord, 2);
    // Start below: the normal (0, -1) points towards it; back along (0, -1) by the depth 5 + 1.
    EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 1000.0f, 900.0f), 0u);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kPoint + 4), 994.0f);
    EXPECT_EQ(kiln::read32(w.rdram, Resolve::kHitObject), kObjectRecord);
    // The side is copied from the contact that supplied the object.
    EXPECT_EQ(kiln::read16(w.rdram, Resolve::kSide), 2u);
    // The contact corner, the own footprint's upper corner, pushed along with the point.
    EXPECT_FLOAT_EQ(w.fx(Resolve::kContact), 980.0f);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kContact + 4), 1014.0f);
}

TEST(CollisionResolve, ARailBodyIsPushedBackTheWayItCame) {
    Resolve w;
    // A rail length of 100 would end short of y 1000, so this one is made long enough to run past
    // the tested point.
    kiln::testing::plant_floats(w.rdram, kRail, {0.0f, 0.0f, 0.0f, 1.0f, 100000.0f});
    kiln::write32(w.rdram, kMotion + motion::kRail, kRail);
    w.hit(w.wall(1000, 1030, 200, 15));
    // Start to the side: without the rail the normal would decide; with it the way back does.
    EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 900.0f, 1000.0f), 0u);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kPoint + 4), 1000.0f);
    EXPECT_LT(w.fx(Resolve::kPoint), 1000.0f);
}

TEST(CollisionResolve, NoOverlapAlongThePushLeavesThePointAndNoObject) {
    Resolve w;
    // The near face at 1090 is 70 beyond the footprint's edge at 1020. A listed contact without
    // real depth must neither move the point nor name its owner as the object hit.
    w.hit(w.wall(1000, 1100, 200, 10), kObjectRecord);
    EXPECT_EQ(w.resolve(1000.0f, 1000.0f, 1000.0f, 900.0f), 0u);
    EXPECT_FLOAT_EQ(w.fx(Resolve::kPoint + 4), 1000.0f);
    EXPECT_EQ(kiln::read32(w.rdram, Resolve::kHitObject), 0u);
}

}  // namespace
}  // namespace game
