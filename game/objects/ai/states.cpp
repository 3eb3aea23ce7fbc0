// AI states that move the vehicle their own way: the circle ahead of it (state 10) and the detour to a
// random free point (state 24).
#include "objects/ai/ai.hpp"
// Its part of that header: ai_enter_circle, ai_circle_steer, ai_circle_update and 7 more.

#include <cmath>

#include "game/routines.hpp"
#include "motion/motion.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads16;
using kiln::reads32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

// Steers vehicles round a circle, to a random free point, straight out of an enclosure, and on a
// raid against another team's class-20 object. The updates decide on modes and changes of state,
// while the steer routines of circle and exit fill a steering record from what the vehicle holds.
// Per-state data lies in the vehicle from 0x170 on, with a different layout for circle and raid. A
// state ends by calling func_80086208 by address; detour and exit take the next state's number
// from the vehicle, where it must already have been placed.
constexpr uint32_t kCircleKinds = 0x2C7007;
constexpr uint32_t kCircleClearance = 300;
constexpr float kCircleReach = 2000.0f;
constexpr uint32_t kCircleDivisor = 0x800712A8;
constexpr uint32_t kSmallRadius = 0x800712CC;
constexpr EstimateSite kCircleRadius = estimate_site(0x800712AC, 0x800712B0, 0x800712B4, 0x800712B8);
constexpr EstimateSite kCircleAhead = estimate_site(0x800712BC, 0x800712C0, 0x800712C4, 0x800712C8);
// A full turn is 0x10000, so 30 degrees are 65536 / 12 = 5461.3, rounded up to 5462.
constexpr uint16_t kCircleLead = 0x1556;  // 30 degrees along the circle
constexpr EstimateSite kDetourReturn = {0x80071370, 0x80071374, 0x80071370, 0x80071374,
                                        0x80071368, 0x8007136C, 0x80071378, 0x8007137C};
constexpr uint32_t kDetourSpread = 0x80071364;
constexpr uint32_t kTypeHalfSize = 0xB8;  // u16 in each 208-byte vehicle type record
constexpr uint32_t kDetourKinds = 0x104700F;
constexpr float kDetourRadius = 400.0f;
constexpr uint8_t kDisturbed = 0x10;
constexpr uint8_t kPaused = 0x20;
constexpr uint32_t kStateSteering = 0x100;
constexpr uint32_t kExitSpeed = 0x80071384;
constexpr uint32_t kExitPushKinds = 0x201008;
constexpr uint32_t kExitFreeKinds = 0x2C7007;

namespace circle {
constexpr uint32_t kMode = 0x170;
constexpr uint32_t kTimer = 0x174;
constexpr uint32_t kBackHeading = 0x178;  // u16
// Three words, up to 0x187. This copy stays as the set-up made it, so that a shrunken circle can
// be put back.
constexpr uint32_t kInitial = 0x17C;      // centre x, y, radius
// The circle being driven, in the same three-word layout; steering reads this copy and not the
// initial one.
constexpr uint32_t kCurrent = 0x188;
}  // namespace circle

int32_t now(uint8_t* rdram) { return reads32(rdram, kFrameCounter); }

// Stops the circling for the given frames: ai_circle_steer does nothing in mode 5. The circle
// itself is left alone, so mode 5 can hand back to mode 2 without rebuilding it.
void pause(uint8_t* rdram, RegisterContext* ctx, uint32_t v, int32_t frames) {
    write32(rdram, v + circle::kMode, 5);
    write32(rdram, v + circle::kTimer, static_cast<uint32_t>(now(rdram) + frames));
    call_at(rdram, ctx, kGoalClear, {v});
}

}  // namespace

// Lays a circle between the vehicle and a point up to 2000 units ahead. Both copies of the circle
// are filled here, so this must have run before the first update or steer.
void ai_enter_circle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // The frame holds the outgoing arguments, then 16 bytes for the far point, then the hit
    // record, as the called routines take addresses and not values.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16 + kHitRecordSize);
    const uint32_t p = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = p + 16;
    write32(rdram, v + circle::kMode, 2);
    write16(rdram, v + circle::kBackHeading, 0);
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) | kStateSteering);
    write32(rdram, v + circle::kTimer, static_cast<uint32_t>(now(rdram)));
    call_at(rdram, ctx, kVec2FromAngle, {p, kiln::f32_bits(kCircleReach), read16(rdram, v + veh::kHeading)});
    call_at(rdram, ctx, kVec2Add, {p, v + veh::kX});
    write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                     {v + veh::kX, p, kCircleKinds, read8(rdram, v + veh::kArea), kCircleClearance,
                                      read32(rdram, v + veh::kObject), hit_record});
    // Facing a wall within reach, the circle is built on the point where the wall was met.
    const uint32_t q = hit != 0 ? hit_record + hit::kX : p;
    const float divisor = readf32(rdram, kCircleDivisor);
    const uint32_t centre = v + circle::kInitial;
    // The centre is the sum of the two positions over a constant kept in memory. It is written
    // before the radius, which is measured from this stored centre to q, so the circle runs
    // through q.
    writef32(rdram, centre, (readf32(rdram, q) + readf32(rdram, v + veh::kX)) / divisor);
    writef32(rdram, centre + 4, (readf32(rdram, q + 4) + readf32(rdram, v + veh::kY)) / divisor);
    writef32(rdram, centre + 8, estimate(rdram, kCircleRadius, centre, q));
    for (uint32_t k = 0; k < 3; ++k) write32(rdram, v + circle::kCurrent + 4 * k, read32(rdram, centre + 4 * k));
    call_at(rdram, ctx, kMoveTargetClear, {v});
    call_at(rdram, ctx, kGoalClearKind1, {v});
}

// Fills the record with distance and heading to the lead point, then hands it to the heading
// routine and last to the drive routine, which both take the finished record.
void ai_circle_steer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint32_t mode = read32(rdram, v + circle::kMode);
    // Waiting and pausing leave the record as the caller cleared it: the vehicle coasts.
    if (mode < 2 || mode > 4) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t d = frame.base() + kOutgoingArgs;
    const uint32_t t = d + 8;
    // The vehicle chases a point a little ahead of itself on the circle, so it keeps going round.
    call_at(rdram, ctx, kVec2Sub, {d, v + circle::kCurrent, v + veh::kX});
    // The cast wraps the sum into one turn: 0xF000 + 0x1556 is 0x10556 and becomes 0x0556.
    const auto a = static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2HeadingApprox, {d}) + kCircleLead);
    call_at(rdram, ctx, kVec2FromAngle, {t, read32(rdram, v + circle::kCurrent + 8), a});
    call_at(rdram, ctx, kVec2Add, {t, v + circle::kCurrent});
    writef32(rdram, rec + steer::kDistance, estimate(rdram, kCircleAhead, v + veh::kX, t));
    call_at(rdram, ctx, kVec2Sub, {d, v + veh::kX, t});
    write16(rdram, rec + steer::kHeading, static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2HeadingApprox, {d})));
    // The speed is copied as a raw word, so the float keeps its exact bits.
    write32(rdram, rec + steer::kSpeed, read32(rdram, v + av::kCruiseSpeed));
    write32(rdram, rec + steer::kFaceGoal, 0);
    call_at(rdram, ctx, kSteerGoalHeading, {v, rec});
    call_at(rdram, ctx, kSteerDrive, {v, rec});
}

// Mode 2 circles, mode 3 holds a shrunken circle for a time, mode 4 waits for the old heading to
// come round, mode 5 is a pause. Disturbances are looked at in mode 2 alone; in the other modes
// their bits stay set until it returns.
void ai_circle_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t p = frame.base() + kOutgoingArgs;
    const int32_t t = now(rdram);
    switch (read32(rdram, v + circle::kMode)) {
        case 2: {
            uint8_t s = read8(rdram, v + veh::kAiStatus);
            const float small = readf32(rdram, kSmallRadius);
            if ((s & kDisturbed) != 0) {
                // The bit is used up even if the circle is already small, in which case nothing
                // shrinks and the pause bit is tested next. When the circle does shrink, the pause
                // bit is left for a later turn in mode 2.
                s = static_cast<uint8_t>(s & ~kDisturbed);
                write8(rdram, v + veh::kAiStatus, s);
                if (readf32(rdram, v + circle::kCurrent + 8) > small) {
                    // A disturbance shrinks the circle through the vehicle's position for 90 frames.
                    write32(rdram, p, read32(rdram, v + veh::kX));
                    write32(rdram, p + 4, read32(rdram, v + veh::kY));
                    // The point starts at the vehicle and is moved toward the old centre by the
                    // small radius. As the new centre it lies one small radius away, so the
                    // vehicle is already on the new circle. A result of 0 gives no usable centre
                    // and leads to a pause.
                    if (call_at_u32(rdram, ctx, kVec2MoveToward, {p, v + circle::kCurrent, kiln::f32_bits(small)}) ==
                        0) {
                        pause(rdram, ctx, v, 60);
                        return;
                    }
                    write32(rdram, v + circle::kCurrent, read32(rdram, p));
                    write32(rdram, v + circle::kCurrent + 4, read32(rdram, p + 4));
                    writef32(rdram, v + circle::kCurrent + 8, small);
                    write32(rdram, v + circle::kTimer, static_cast<uint32_t>(t + 90));
                    // Remembered so that mode 4 can tell when the vehicle faces the same way again
                    // and fits the large circle.
                    write16(rdram, v + circle::kBackHeading, read16(rdram, v + veh::kHeading));
                    write32(rdram, v + circle::kMode, 3);
                    call_at(rdram, ctx, kGoalClear, {v});
                    return;
                }
            }
            if ((s & kPaused) != 0) {
                write8(rdram, v + veh::kAiStatus, static_cast<uint8_t>(s & ~kPaused));
                pause(rdram, ctx, v, 60);
            }
            break;
        }
        case 3:
            // The 90 frames must pass first: right after the shrinking the heading still equals
            // the remembered one, and the test of mode 4 would succeed at once.
            if (reads32(rdram, v + circle::kTimer) <= t) write32(rdram, v + circle::kMode, 4);
            break;
        case 4:
            // 0x2000 is an eighth of a turn, so anything under 45 degrees to either side is close
            // enough.
            if (call_at_u32(rdram, ctx, kAngleAbsDiff,
                            {read16(rdram, v + veh::kHeading), read16(rdram, v + circle::kBackHeading)}) < 0x2000) {
                write32(rdram, v + circle::kMode, 2);
                for (uint32_t k = 0; k < 3; ++k) {
                    write32(rdram, v + circle::kCurrent + 4 * k, read32(rdram, v + circle::kInitial + 4 * k));
                }
                call_at(rdram, ctx, kGoalClearKind1, {v});
            }
            break;
        case 5:
            if (t >= reads32(rdram, v + circle::kTimer)) {
                write32(rdram, v + circle::kMode, 2);
                call_at(rdram, ctx, kGoalClearKind1, {v});
            }
            break;
        default:
            break;
    }
}

// In mode 1 one random point is tried per turn until a free one is found; in mode 2 the vehicle
// drives there and then enters the stored return state. Any other mode does nothing.
void ai_detour_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t mode = read32(rdram, v + detour::kActive);
    if (mode == 1) {
        if (call_at_u32(rdram, ctx, kDetourPointPick, {v}) == 1) write32(rdram, v + detour::kActive, 2);
        return;
    }
    if (mode != 2) return;
    const bool arrived = (read8(rdram, v + veh::kAiStatus) & status::kArrived) != 0;
    // Coming within the radius counts as well as the arrived bit, so the detour ends without an
    // exact arrival.
    if (arrived || estimate(rdram, kDetourReturn, v + veh::kX, v + detour::kX) < readf32(rdram, v + detour::kRadius)) {
        call_at(rdram, ctx, kFunc80086208, {v, read32(rdram, v + detour::kReturnState)});
    }
}

// Draws a point within the bounds, probes it with a square of the vehicle's half size and sets it
// as move target if nothing touches it. Returns 1 on success and 0 otherwise; on 0 the target is
// unchanged and the caller tries again next turn.
void detour_point_pick(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8 + kContactRoom * kContactSize);
    const uint32_t point = frame.base() + kOutgoingArgs;
    const uint32_t contacts = point + 8;
    const uint32_t bounds = read32(rdram, kNodeTable);
    // The bounds are signed halfwords, so an area may reach below zero.
    const float x0 = reads16(rdram, bounds + 0xC);
    const float y0 = reads16(rdram, bounds + 0xE);
    const float x1 = reads16(rdram, bounds + 0x10);
    const float y1 = reads16(rdram, bounds + 0x12);
    const float spread = readf32(rdram, kDetourSpread);
    // With bounds of -1000 and 3000, a drawn value of 0.25 gives -1000 + 0.25 * 4000 = 0. The x is
    // drawn before the y; swapping the two would give other points from the same random sequence.
    const float x = x0 + random_float(rdram, ctx, spread) * (x1 - x0);
    const float y = y0 + random_float(rdram, ctx, spread) * (y1 - y0);
    // The probe takes this as plus and minus extents in 16 bits: 60 is passed as 0x003C and -60 as
    // 0xFFC4.
    const int32_t h = read16(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + kTypeHalfSize);
    // Zero-extended as the AI passes extents; the cell routine reads only each word's low half.
    auto low_half = [](int32_t n) { return static_cast<uint32_t>(n) & 0xFFFFu; };
    // The probe takes no record from the table: it only fills the free head, so nothing is to be freed.
    const uint32_t probe = call_at_u32(rdram, ctx, kCellEntityProbe,
                                       {0, low_half(kiln::trunc_w(x)), low_half(kiln::trunc_w(y)), 0, low_half(-h),
                                        low_half(h), low_half(-h), low_half(h), 0, 50, 0, 0, 0});
    write16(rdram, kCellHeightTestFlag, 0);
    // 0xFFFF is no probe (off the grid or a full table): the query of it finds nothing, yet the point is not
    // known to be free; the vehicle spot test counts it as taken too.
    if ((probe & 0xFFFF) == 0xFFFF) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t n = call_at_u32(rdram, ctx, kCellCollideQuery, {probe, kDetourKinds, contacts, 0, 1});
    // One contact of the listed kinds is enough to reject the point.
    if (n != 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    writef32(rdram, point, x);
    writef32(rdram, point + 4, y);
    call_at(rdram, ctx, kMoveTargetSetPoint, {v, point, kiln::f32_bits(kDetourRadius), 0});
    kiln::ret_u32(ctx, 1);
}

// Keeps the present heading with a distance of 0 and moves the position directly by the step
// stored in the vehicle.
void ai_exit_steer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    write32(rdram, rec + steer::kDistance, 0);
    write32(rdram, rec + steer::kFaceGoal, 0);
    write16(rdram, rec + steer::kHeading, read16(rdram, v + veh::kHeading));
    write32(rdram, rec + steer::kSpeed, read32(rdram, kExitSpeed));
    call_at(rdram, ctx, kSteerGoalHeading, {v, rec});
    const uint16_t entity = read16(rdram, v + veh::kEntity);
    // Pushed straight out while the footprint is clear of the enclosure's kinds.
    if (call_at_u32(rdram, ctx, kCellSpotBlocked, {entity, kExitPushKinds, 0}) == 0) {
        // The spot was tested before this step, so the new position is first tested on the next
        // call. When blocked, the position stays and the ground contact below is still brought up
        // to date.
        writef32(rdram, v + veh::kX, readf32(rdram, v + veh::kX) + readf32(rdram, v + exit_state::kStep));
        writef32(rdram, v + veh::kY, readf32(rdram, v + veh::kY) + readf32(rdram, v + exit_state::kStep + 4));
    }
    call_at(rdram, ctx, kGroundContactUpdate, {v + veh::kMover, entity, v + veh::kZ});
}

// Ends the drive-out once the spot is clear of kExitFreeKinds, a different set from the kinds that
// hold back the push.
void ai_exit_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if (call_at_u32(rdram, ctx, kCellSpotBlocked, {read16(rdram, v + veh::kEntity), kExitFreeKinds, 0}) == 0) {
        call_at(rdram, ctx, kFunc80086208, {v, read32(rdram, v + exit_state::kAfter)});
    }
}

namespace {

constexpr uint32_t kRaidMode = 0x170;
constexpr uint32_t kRaidTarget = 0x174;
// First frame on which the line of sight may be tested again.
constexpr uint32_t kRaidSightFrame = 0x17C;
constexpr uint32_t kRaidRequest = 0x0A0;
constexpr uint32_t kRaidSightKinds = 0x241009;
constexpr uint32_t kClass20Owner = 0x1D;  // u8 tank index
constexpr EstimateSite kRaidReach = {0x80071310, 0x80071314, 0x80071310, 0x80071314,
                                     0x80071308, 0x8007130C, 0x80071318, 0x8007131C};

// With home set, returns the first class-20 object of the vehicle's own tank index, otherwise the
// first live one whose owner belongs to another team. Returns 0 at the end of the list.
uint32_t first_class20(uint8_t* rdram, RegisterContext* ctx, uint32_t v, bool home) {
    const uint32_t own_tank = read32(rdram, v + veh::kTank);
    // A vehicle without a tank record counts as team 0, which also avoids a read through a null
    // address.
    const uint32_t own_team = own_tank == 0 ? 0 : read32(rdram, own_tank + kTankTeam);
    for (uint32_t o = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, 20}); o != 0;
         o = call_at_u32(rdram, ctx, kObjpoolListFirst, {o, 20})) {
        const uint8_t owner = read8(rdram, o + kClass20Owner);
        if (home) {
            if (owner == read8(rdram, v + veh::kTankIndex)) return o;
            continue;
        }
        // An object without owner has no tank record, hence no team to raid.
        if (owner == 0x7F || read32(rdram, o + 0xC) == 0) continue;
        // Reached only for an owner other than 0x7F, so tank_record is not asked for a record that
        // does not exist.
        if (read32(rdram, tank_record(owner) + kTankTeam) != own_team) return o;
    }
    return 0;
}

bool target_alive(uint8_t* rdram, uint32_t o) { return o != 0 && read32(rdram, o + 0xC) != 0; }

// The object's x, y pair starts at 0x10; the 0 is the bit pattern of a radius of 0.0.
void raid_point(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t o) {
    call_at(rdram, ctx, kMoveTargetSetPoint, {v, o + 0x10, 0, 1});
}

}  // namespace

void ai_enter_raid(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + kRaidMode, 1);
    // Clears the target, the word at 0x178 and the sight frame. With that frame at 0, the first
    // sight test is due as soon as mode 2 runs.
    for (uint32_t off : {0x174u, 0x178u, 0x17Cu}) write32(rdram, v + off, 0);
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) & ~kStateSteering);
    call_at(rdram, ctx, kMoveTargetClear, {v});
    call_at(rdram, ctx, kGoalClearKind1, {v});
}

// Estimates the distance without a square root, as the longer axis plus a scaled share of the
// shorter one. An object whose record at 0x20 does not hold 7 in byte 0x3D is never in reach.
void raid_target_in_reach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t o = kiln::arg_u32(ctx, 1);
    if (read8(rdram, read32(rdram, o + 0x20) + 0x3D) != 7) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const float dx = readf32(rdram, v + veh::kX) - readf32(rdram, o + 0x10);
    const float dy = readf32(rdram, v + veh::kY) - readf32(rdram, o + 0x14);
    const bool minor_x = std::fabs(dy) > std::fabs(dx);
    const float major = minor_x ? std::fabs(dy) : std::fabs(dx);
    // The shorter axis keeps its sign, and the sign chooses the constants. With dx = -30 and dy =
    // -40, major is 40 and minor -30; subtracting the scaled negative value adds to the distance
    // again. Equal lengths take x as the longer axis.
    const float minor = minor_x ? dx : dy;
    float d = 0.0f;
    uint32_t limit = 0x800712DC;
    if (minor > 0.0f) {
        d = major + minor * readf32(rdram, 0x800712D4) / readf32(rdram, 0x800712D8);
    } else if (minor_x) {
        d = major - minor * readf32(rdram, 0x800712D0) / readf32(rdram, 0x800712D8);
    } else {
        d = major - minor * readf32(rdram, 0x800712E0) / readf32(rdram, 0x800712E4);
        // This branch, with x longer and dy zero or negative, has a limit of its own; the other
        // two share one.
        limit = 0x800712E8;
    }
    kiln::ret_u32(ctx, d <= readf32(rdram, limit) ? 1 : 0);
}

// Modes 1 to 3 find, approach and attack a target; modes 4 to 6 break off, return to the tank's
// own object and go back to the hunt. A non-zero kRaidRequest turns modes 1 to 3 to mode 4, so a
// raid begun with it set goes home without attacking.
void ai_raid_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const bool recalled = read32(rdram, v + kRaidRequest) != 0;
    const uint32_t o = read32(rdram, v + kRaidTarget);
    switch (read32(rdram, v + kRaidMode)) {
        case 1: {
            const uint32_t found = first_class20(rdram, ctx, v, false);
            // Stored even when the vehicle is recalled, because mode 4 reads the target on the
            // next turn.
            write32(rdram, v + kRaidTarget, found);
            if (recalled) {
                write32(rdram, v + kRaidMode, 4);
            } else if (found != 0) {
                raid_point(rdram, ctx, v, found);
                write32(rdram, v + kRaidMode, 2);
            } else {
                call_at(rdram, ctx, kFunc80086208, {v, 6});
            }
            break;
        }
        case 2: {
            if (recalled) {
                write32(rdram, v + kRaidMode, 4);
                break;
            }
            if (!target_alive(rdram, o)) {
                write32(rdram, v + kRaidMode, 1);
                break;
            }
            const int32_t t = now(rdram);
            if (t < reads32(rdram, v + kRaidSightFrame)) break;
            // Moved on before the tests below, so a failed one also waits 30 frames: tested at
            // frame 500, the next try comes at 530.
            write32(rdram, v + kRaidSightFrame, static_cast<uint32_t>(t + 30));
            if (call_at_u32(rdram, ctx, kObjectState7Test, {o}) != 0) break;
            kiln::StackFrame frame(ctx, kOutgoingArgs + kHitRecordSize);
            write16(rdram, kCellHeightTestFlag, 0);
            const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                             {v + veh::kX, o + 0x10, kRaidSightKinds, read8(rdram, v + veh::kArea), 0,
                                              read32(rdram, v + veh::kObject), frame.base() + kOutgoingArgs});
            // The attack needs both a line free of the listed kinds and an estimate within the
            // vehicle's reach. Mode 3 does not repeat this test; it ends on a recall or the loss
            // of the target.
            if (hit == 0 && estimate(rdram, kRaidReach, v + veh::kX, o + 0x10) <= readf32(rdram, v + av::kReach)) {
                call_at(rdram, ctx, kGoalSetRecord, {v, o});
                write32(rdram, v + kRaidMode, 3);
            }
            break;
        }
        case 3:
            if (recalled) {
                write32(rdram, v + kRaidMode, 4);
            } else if (!target_alive(rdram, o)) {
                write32(rdram, v + kRaidMode, 1);
            }
            break;
        case 4: {
            // While the old target lives and is in reach, the vehicle stays in mode 4 and does not
            // yet head home.
            if (target_alive(rdram, o) && call_at_u32(rdram, ctx, kRaidTargetInReach, {v, o}) != 0) break;
            const uint32_t home = first_class20(rdram, ctx, v, true);
            if (home == 0) {
                call_at(rdram, ctx, kFunc80086208, {v, 6});
                break;
            }
            raid_point(rdram, ctx, v, home);
            write32(rdram, v + kRaidMode, 5);
            break;
        }
        case 5:
            // The vehicle stays bound for home until the request word is 0, and the hunt follows
            // one turn later through mode 6.
            if (!recalled) write32(rdram, v + kRaidMode, 6);
            break;
        case 6:
            call_at(rdram, ctx, kFunc80086208, {v, 6});
            break;
        default:
            break;
    }
}

}  // namespace game::ai
