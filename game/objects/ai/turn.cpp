// The AI turn of a computer-driven vehicle and its per-frame driving: the aim at the goal, the firing
// bursts, the spin of states 26 and 27, and the look-ahead point that others aim at.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/host_hooks.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

// The names from here to kBurstPauseFactor are addresses of floats in the game's memory, read at
// each use, while the ones after them are plain values.
constexpr uint32_t kTurretStepLimit = 0x80071660;  // bit-31 limit of the step's conversion
constexpr uint32_t kLookaheadFactor = 0x80071664;
constexpr uint32_t kBurstBound = 0x800715E0;
constexpr uint32_t kBurstPauseFactor = 0x800715E4;
constexpr uint32_t kLookaheadKinds = 0x2C700F;
constexpr uint32_t kLookaheadClearance = 100;
// A turret whose remaining turn is at most this much counts as on target. Beyond it only the
// excess is held against kAimTolerance, so the largest accepted remainder is 0x400 + 0x16C =
// 0x56C.
constexpr uint32_t kTurretSlack = 0x400;
constexpr uint32_t kAimTolerance = 0x16D;  // about two degrees
// In frames: an interval of 9 makes a weapon a burst weapon, one of 10 does not.
constexpr int32_t kShortRefire = 10;

int32_t refire_interval(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t w) {
    return static_cast<int32_t>(call_at_u32(rdram, ctx, kWeaponRefireInterval, {v, w}));
}

// Stamps the frame of the shot before handing it on. fire_control measures the refire interval
// from this stamp, so a shot that bypassed this helper would not delay the next one.
void fire(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t w, int32_t now) {
    write32(rdram, v + veh::kLastUse, static_cast<uint32_t>(now));
    call_at(rdram, ctx, kFunc8008C5D8, {v, w, 0});
}

constexpr uint32_t kTurnStepLimit = 0x8007160C;
constexpr uint32_t kTurnOnTheSpotDistance = 0x80071610;
constexpr uint32_t kCreepFactor = 0x80071614;
// Kept as float bits because the move call takes its throttle as a raw word.
constexpr uint32_t kReverseThrottle = 0xBE99999A;  // -0.3
// A full circle is 0x10000 units, so one degree is 65536 / 360, about 182 = 0xB6.
constexpr uint32_t kOneDegree = 0xB6;
constexpr uint32_t kMoverDirection = 0x48;  // u16 of the vehicle record
constexpr uint32_t kMetObstacle = 0x10;     // of the movement's status
constexpr uint32_t kStateSteering = 0x100;  // vehicle flag: the AI state steers itself
constexpr EstimateSite kSteerDistance = estimate_site(0x800715E8, 0x800715EC, 0x800715F0, 0x800715F4);

}  // namespace

// The argument is not the vehicle itself but a record that holds the vehicle's address at 0xC. The
// six steps run in a fixed order and none of their return values is used, so whatever they hand on
// goes through memory.
void ai_vehicle_turn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = read32(rdram, kiln::arg_u32(ctx, 0) + 0xC);
    call_at(rdram, ctx, kAiStateUpdate, {v});
    call_at(rdram, ctx, kMoveTargetTrack, {v});
    call_at(rdram, ctx, kNavPlanUpdate, {v});
    call_at(rdram, ctx, kNavTargetUpdate, {v});
    call_at(rdram, ctx, kAiTimerStep, {v});
    call_at(rdram, ctx, kFunc80088CA8, {v});
}

// Runs one frame of driving around a steering record on the stack: the steering routines fill it,
// then the aim check reads it and decides whether fire control runs. The record lives only for
// this call, so nothing in it carries over to the next frame.
void vehicle_ai_drive(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 24);
    const uint32_t rec = frame.base() + kOutgoingArgs;
    // The stack memory holds leftovers, and some paths fill the record only in part. A state
    // without a steering case below leaves it all zero, which means no goal and therefore no shot.
    for (uint32_t off = 0; off < steer::kSize; off += 4) write32(rdram, rec + off, 0);
    // Reads the flags and hit points anew at each call, so the second check sees what the steering
    // did. The hit points are signed: a negative value counts as dead.
    auto alive = [&] {
        return (read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0 && reads32(rdram, v + veh::kHp) > 0;
    };
    if (!alive()) return;
    call_at(rdram, ctx, kNavSteerUpdate, {v});
    if ((read32(rdram, v + veh::kFlags) & kStateSteering) == 0) {
        // The order matters: the path step writes kFaceGoal and a heading, the goal step may
        // replace that heading when kFaceGoal is set, and the drive step then turns and moves by
        // the final values.
        call_at(rdram, ctx, kSteerPathFollow, {v, rec});
        call_at(rdram, ctx, kSteerGoalHeading, {v, rec});
        call_at(rdram, ctx, kSteerDrive, {v, rec});
    } else {
        // These states replace all three steps above, including the goal heading and the move.
        switch (read32(rdram, v + veh::kAiState)) {
            case 10:
                call_at(rdram, ctx, kAiCircleSteer, {v, rec});
                break;
            case 22:
                call_at(rdram, ctx, kAiRailSteer, {v, rec});
                break;
            case 25:
                call_at(rdram, ctx, kAiExitSteer, {v, rec});
                break;
            case 26:
            case 27:
                call_at(rdram, ctx, kAiSpinSteer, {v, rec});
                break;
            default:
                break;
        }
    }
    // The steering has moved the vehicle and may have cost it its life, so a dead one must not go
    // on to aim and fire.
    if (!alive()) return;
    call_at(rdram, ctx, kProbeUpdate, {v});
    // The check is more than a test: for a turret it also performs this frame's turn, so it has to
    // run even when no shot is wanted.
    if (call_at_u32(rdram, ctx, kAimReadyCheck, {v, rec}) == 1) call_at(rdram, ctx, kFireControl, {v});
}

// Turns the next navigation point into a distance, a speed and a heading in the steering record.
// The later steps work from the record and not from the point.
void steer_path_follow(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint32_t p = call_at_u32(rdram, ctx, kNavNextPoint, {v});
    // The look point is reset to the vehicle's own position before the early return, so it is
    // written on both paths.
    write32(rdram, v + veh::kLookX, read32(rdram, v + veh::kX));
    write32(rdram, v + veh::kLookY, read32(rdram, v + veh::kY));
    const uint32_t passed = call_at_u32(rdram, ctx, kNavPointPassed, {v, p});
    if (passed != 0) {
        // The point is reached (or there is none): stand and face the goal.
        writef32(rdram, rec + steer::kDistance, 0.0f);
        writef32(rdram, rec + steer::kSpeed, 0.0f);
        write16(rdram, rec + steer::kHeading, read16(rdram, v + veh::kHeading));
        // Readers test this only against zero, so the result of the passed check serves as the
        // flag.
        write32(rdram, rec + steer::kFaceGoal, passed);
        return;
    }
    writef32(rdram, rec + steer::kDistance, estimate(rdram, kSteerDistance, v + veh::kX, p));
    writef32(rdram, rec + steer::kSpeed, readf32(rdram, v + av::kCruiseSpeed));
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t d = frame.base() + kOutgoingArgs;
    // The vector runs from the vehicle to the point; swapping the operands would turn the heading
    // by half a circle.
    writef32(rdram, d, readf32(rdram, p) - readf32(rdram, v + veh::kX));
    writef32(rdram, d + 4, readf32(rdram, p + 4) - readf32(rdram, v + veh::kY));
    write16(rdram, rec + steer::kHeading, static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2Heading, {d})));
    write32(rdram, rec + steer::kFaceGoal, 0);
}

// Turns the hull by at most one step toward the wanted heading, adds the spin, then moves. The
// speed may be cut to zero or replaced during a back-off, but the turn happens in every case.
void steer_drive(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
    const float turn = readf32(rdram, kFrameStep) * static_cast<float>(read16(rdram, type + vtype::kTurnRate));
    // The step scales with the frame step: a turn rate of 0x200 at a frame step of 0.5 gives 0x100
    // for this frame.
    const uint32_t step = float_to_unsigned(turn, readf32(rdram, kTurnStepLimit)) & 0xFFFFu;
    // Saved before the turn, which is given the address of the heading; the move below needs both
    // the old and the new value.
    const uint16_t old_heading = read16(rdram, v + veh::kHeading);
    const uint32_t diff =
        call_at_u32(rdram, ctx, kAngleTurnToward, {v + veh::kHeading, read16(rdram, rec + steer::kHeading), step});
    float speed = readf32(rdram, rec + steer::kSpeed);
    // A close point off to the side: turn on the spot.
    if (diff > kOneDegree && readf32(rdram, rec + steer::kDistance) < readf32(rdram, kTurnOnTheSpotDistance)) {
        speed = 0.0f;
    }
    const uint32_t spin = call_at_u32(rdram, ctx, kSpinHeadingStep, {v + veh::kMover});
    // The spin comes on top of the limited step and wraps in 16 bits: 0xFFF0 plus 0x20 gives
    // 0x0010.
    const auto heading = static_cast<uint16_t>(read16(rdram, v + veh::kHeading) + spin);
    write16(rdram, v + veh::kHeading, heading);
    const int32_t now = reads32(rdram, kFrameCounter);
    const int32_t back_off = reads32(rdram, v + nav::kBackOffEnd);
    // With an obstacle met in frame 100 the end is 108: frames 101 to 103 reverse, 104 to 107
    // creep, and 108 drives normally again.
    if (now < back_off) {
        // Blocked a moment ago: reverse slowly for 4 frames, then creep for 4.
        if (now + 4 < back_off) {
            // Both heading arguments are the one from before the turn, although the turned heading
            // is already stored in the vehicle.
            call_at(rdram, ctx, kVehicleMove, {v, kReverseThrottle, old_heading, old_heading});
        } else {
            call_at(rdram, ctx, kVehicleMove,
                    {v, kiln::f32_bits(speed * readf32(rdram, kCreepFactor)), heading, old_heading});
        }
    } else if ((call_at_u32(rdram, ctx, kVehicleMove, {v, kiln::f32_bits(speed), heading, old_heading}) &
                kMetObstacle) != 0) {
        // Only the normal move's status is looked at. Moves made during a back-off cannot extend
        // it, so it ends after its fixed span.
        write32(rdram, v + nav::kBackOffEnd, static_cast<uint32_t>(now + 8));
    }
    // Taken after the move, so it describes the vector at kMover as the move left it.
    write16(rdram, v + kMoverDirection,
            static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2Heading, {v + veh::kMover})));
}

// The controller's refresh ring calls this for every vehicle entry it passes; the game's routine
// does nothing.
void ai_turn_spare(uint8_t*, RegisterContext*) {}

// The call returns the heading and gets the address of kHasGoal, which aim_ready_check later
// requires to be nonzero. When the path step asked to face the goal, the same heading also becomes
// the one the hull turns to.
void steer_goal_heading(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const auto h = static_cast<uint16_t>(call_at_u32(rdram, ctx, kGoalHeading, {v, rec + steer::kHasGoal}));
    write16(rdram, rec + steer::kAimHeading, h);
    if (read32(rdram, rec + steer::kFaceGoal) != 0) write16(rdram, rec + steer::kHeading, h);
}

void aim_ready_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint16_t aim = read16(rdram, rec + steer::kAimHeading);
    const uint16_t heading = read16(rdram, v + veh::kHeading);
    uint32_t diff = 0;
    if ((read32(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + vtype::kFlags) & vtype::kFlagTurret) == 0) {
        // The difference is taken around the circle: aim 0xFE94 against heading 0 is 0x16C away
        // and still passes.
        diff = call_at_u32(rdram, ctx, kAngleAbsDiff, {heading, aim});
    } else {
        // The turret's angle is relative to the hull, so the aim must be too: aim 0x3000 with the
        // hull at 0x1000 gives 0x2000.
        const uint32_t rel = call_at_u32(rdram, ctx, kAngleSub, {aim, heading}) & 0xFFFFu;
        const uint32_t whole = float_to_unsigned(readf32(rdram, kFrameStep), readf32(rdram, kTurretStepLimit));
        // The host's frame-step hook replaces the whole-frame step in a2 by one scaled by the fraction.
        ctx->r6 = kiln::sext32(whole * 1024u);
        hook_scale_by_frame_step(rdram, ctx);
        // Read back from r6 because a hook leaves its result there. At a frame step of 0.5 the
        // whole-frame value is 0, while a scaling hook gives 512.
        const uint32_t step = static_cast<uint32_t>(ctx->r6) & 0xFFFFu;
        const uint32_t r = call_at_u32(rdram, ctx, kAngleTurnToward, {v + veh::kTurret, rel, step});
        diff = (r & 0xFFFFu) <= kTurretSlack ? 0 : r - kTurretSlack;
    }
    // A perfect aim is not enough: without a goal the answer is 0.
    const bool ready = read32(rdram, rec + steer::kHasGoal) != 0 && (diff & 0xFFFFu) < kAimTolerance;
    kiln::ret_u32(ctx, ready ? 1 : 0);
}

void weapon_refire_short(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t interval = refire_interval(rdram, ctx, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
    kiln::ret_u32(ctx, interval < kShortRefire ? 1 : 0);
}

// Works in three phases by two frame stamps: before kBurstEnd it refires the stored weapon, from
// there to kNextBurst it waits, and after that it chooses a weapon, plans both stamps anew and
// fires at once.
void fire_control(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t now = reads32(rdram, kFrameCounter);
    if (now < reads32(rdram, v + goal::kBurstEnd)) {
        const uint32_t w = read8(rdram, v + goal::kLastWeapon);
        // The comparison is strict: after a shot in frame 1000 with an interval of 5, the next
        // comes in 1006, not 1005. These repeats do not raise kShots.
        if (reads32(rdram, v + veh::kLastUse) + refire_interval(rdram, ctx, v, w) < now) fire(rdram, ctx, v, w, now);
        return;
    }
    if (now < reads32(rdram, v + goal::kNextBurst)) return;
    const uint32_t w = call_at_u32(rdram, ctx, kWeaponChoose, {v});
    const float factor = readf32(rdram, v + av::kRefireFactor);
    if (call_at_u32(rdram, ctx, kWeaponRefireShort, {v, w}) != 0) {
        // The bound goes in through f12 and the draw comes back in f0, as the console passes
        // floats.
        ctx->f12.fl = readf32(rdram, kBurstBound);
        call_at(rdram, ctx, kRandomFloat);
        // The frames are added as the console adds words: wrapping around.
        const uint32_t i = static_cast<uint32_t>(kiln::trunc_w(ctx->f0.fl)) + 75u;
        // The pause is a share of the whole span. With a draw of 5.5, i is 80; a factor of 0.125
        // and a pause factor of 2 give j = 20, so the burst lasts 60 frames and the wait 20.
        const auto j = static_cast<uint32_t>(
            kiln::trunc_w(static_cast<float>(static_cast<int32_t>(i)) * factor * readf32(rdram, kBurstPauseFactor)));
        write32(rdram, v + goal::kNextBurst, static_cast<uint32_t>(now) + i);
        write32(rdram, v + goal::kBurstEnd, static_cast<uint32_t>(now) + (i - j));
    } else {
        const int32_t pause = kiln::trunc_w(static_cast<float>(refire_interval(rdram, ctx, v, w)) * factor);
        write32(rdram, v + goal::kNextBurst, static_cast<uint32_t>(now) + static_cast<uint32_t>(pause));
        // An end equal to now means no burst: the first test fails from here on and only the shot
        // below is fired. With an interval of 30 and a factor of 2 the next choice comes after 60
        // frames.
        write32(rdram, v + goal::kBurstEnd, static_cast<uint32_t>(now));
    }
    // The stamps are already written, so a choice of weapon 0 also waits before choosing again.
    if (w == 0) return;
    // Counts how often the same weapon was chosen in a row, not single shots; the byte wraps from
    // 255 to 0.
    if (w == read8(rdram, v + goal::kLastWeapon)) {
        write8(rdram, v + goal::kShots, static_cast<uint8_t>(read8(rdram, v + goal::kShots) + 1));
    } else {
        write8(rdram, v + goal::kLastWeapon, static_cast<uint8_t>(w));
        write8(rdram, v + goal::kShots, 1);
    }
    fire(rdram, ctx, v, w, now);
}

void ai_spin_steer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint16_t spin = read16(rdram, v + spin::kAmount);
    // Without a goal aim_ready_check answers 0, so the vehicle does not fire while it spins.
    write32(rdram, rec + steer::kHasGoal, 0);
    write16(rdram, v + veh::kHeading, static_cast<uint16_t>(read16(rdram, v + veh::kHeading) - spin));
    // The turret turns twice as far the other way relative to the hull: the spin's amount in the world.
    if ((read32(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + vtype::kFlags) & vtype::kFlagTurret) != 0) {
        write16(rdram, v + veh::kTurret, static_cast<uint16_t>(read16(rdram, v + veh::kTurret) + 2 * spin));
    }
}

// Puts the look point ahead of the vehicle by a length proportional to its speed, or at the first
// hit on the way there. It writes the same two fields that steer_path_follow resets to the
// vehicle's own position.
void vehicle_lookahead(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16 + kHitRecordSize);
    const uint32_t p = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = p + 16;
    const float length = readf32(rdram, kLookaheadFactor) * readf32(rdram, v + veh::kSpeed);
    call_at(rdram, ctx, kVec2FromAngle, {p, kiln::f32_bits(length), read16(rdram, v + veh::kHeading)});
    // Up to here p holds only the offset along the heading; the query needs a world position as
    // its end point.
    call_at(rdram, ctx, kVec2Add, {p, v + veh::kX});
    write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                     {v + veh::kX, p, kLookaheadKinds, read8(rdram, v + veh::kArea),
                                      kLookaheadClearance, read32(rdram, v + veh::kObject), hit_record});
    // Both sources hold x and then y in adjacent words, so one copy serves either.
    const uint32_t from = hit != 0 ? hit_record + hit::kX : p;
    write32(rdram, v + veh::kLookX, read32(rdram, from));
    write32(rdram, v + veh::kLookY, read32(rdram, from + 4));
}

}  // namespace game::ai
