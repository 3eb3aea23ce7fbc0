// The rail state (22): the vehicle slides back and forth along a line segment toward a destination
// on it, and turns its slide toward allies or enemies it scans near the rail.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::readf32;
using kiln::reads32;
using kiln::write32;
using kiln::writef32;

// Set in the vehicle's flags on entering the state, even when there is no rail and the state is
// left again at once.
constexpr uint32_t kStateSteering = 0x100;
constexpr EstimateSite kToVehicle = estimate_site(0x80071320, 0x80071324, 0x80071328, 0x8007132C);
constexpr EstimateSite kToDestination = estimate_site(0x80071330, 0x80071334, 0x80071338, 0x8007133C);
constexpr EstimateSite kScan = estimate_site(0x80071348, 0x8007134C, 0x80071348, 0x8007134C);

namespace rail {
// 1 is just entered, 2 slides between random points, 3 gives way to an ally and 4 follows an
// enemy. Modes 3 and 4 are reached from 2 and fall back to it.
constexpr uint32_t kMode = 0x170;
constexpr uint32_t kFarEnd = 0x174;  // A
// Two floats, x and y, like the far end. Whoever changes them must call end_switch afterwards so
// that kSide fits the new point.
constexpr uint32_t kDest = 0x17C;    // B
// 1 while the vehicle is nearer to the rail's start than the destination is, otherwise 0. It gives
// the slide its sign in ai_rail_steer, and a change of it tells that the destination was passed.
constexpr uint32_t kSide = 0x184;
// A magnitude without direction; ai_rail_steer negates it when kSide is 0.
constexpr uint32_t kSpeed = 0x188;
constexpr uint32_t kScanFrame = 0x18C;
constexpr uint32_t kReachLength = 0x190;
// Upper limit for the sum of a vehicle's distances to both rail ends. That sum is at least the
// rail's length, so a smaller limit would shut out every vehicle.
constexpr uint32_t kEllipse = 0x194;
// The rail record.
constexpr uint32_t kStart = 0x0;
// Has to be a unit vector: along() and projection() treat their numbers as distances and do not
// divide by its length.
constexpr uint32_t kDir = 0x8;
constexpr uint32_t kLength = 0x10;
}  // namespace rail

// The point of the rail's line at distance t from its start.
void along(uint8_t* rdram, uint32_t r, float t, uint32_t out) {
    writef32(rdram, out, readf32(rdram, r + rail::kStart) + readf32(rdram, r + rail::kDir) * t);
    writef32(rdram, out + 4, readf32(rdram, r + rail::kStart + 4) + readf32(rdram, r + rail::kDir + 4) * t);
}

// The distance along the rail's direction from its start to a point.
float projection(uint8_t* rdram, uint32_t r, uint32_t p) {
    // A dot product, not clamped: negative before the start and above the length past the far end.
    // With start (100, 0) and direction (1, 0), the point (350, 80) gives 250.
    return readf32(rdram, r + rail::kDir) * (readf32(rdram, p) - readf32(rdram, r + rail::kStart)) +
           readf32(rdram, r + rail::kDir + 4) * (readf32(rdram, p + 4) - readf32(rdram, r + rail::kStart + 4));
}

// The routine takes its limit in f12 and answers in f0, so it is called through the registers and
// not with an argument list. Callers use the result as a distance along the rail.
float random_length(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    ctx->f12.fl = readf32(rdram, r + rail::kLength);
    call_at(rdram, ctx, kRandomFloat);
    return ctx->f0.fl;
}

// Allies near the rail first, then enemies.
uint32_t scan(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    // An ally in range hides enemies, even closer ones, because the second search is then skipped.
    const uint32_t ally = call_at_u32(rdram, ctx, kRailNearestVehicle, {v, read32(rdram, v + av::kAllies)});
    if (ally != 0) return ally;
    return call_at_u32(rdram, ctx, kRailNearestVehicle, {v, read32(rdram, v + av::kEnemies)});
}

// Called for its update of kSide after a new destination was set; the answer is of no use there
// and is dropped.
void end_switch(uint8_t* rdram, RegisterContext* ctx, uint32_t v) { call_at(rdram, ctx, kRailEndSwitch, {v}); }

}  // namespace

void ai_enter_rail(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    write32(rdram, v + veh::kFlags, read32(rdram, v + veh::kFlags) | kStateSteering);
    const uint32_t r = read32(rdram, v + veh::kRail);
    if (r == 0) {
        call_at(rdram, ctx, kFunc80086208, {v, 4});
        return;
    }
    write32(rdram, v + rail::kMode, 1);
    const float length = readf32(rdram, r + rail::kLength);
    along(rdram, r, length, v + rail::kFarEnd);
    // The destination must be stored before end_switch, which measures to it.
    along(rdram, r, random_length(rdram, ctx, r), v + rail::kDest);
    end_switch(rdram, ctx, v);
    // Copied as a raw word; the bits of the float stay as they are.
    write32(rdram, v + rail::kSpeed, read32(rdram, 0x80071350));
    write32(rdram, v + rail::kScanFrame, static_cast<uint32_t>(reads32(rdram, kFrameCounter) + 10));
    writef32(rdram, v + rail::kReachLength, readf32(rdram, 0x80071354) * length);
    writef32(rdram, v + rail::kEllipse, readf32(rdram, 0x80071358) * length);
    call_at(rdram, ctx, kMoveTargetClear, {v});
    call_at(rdram, ctx, kGoalClearKind1, {v});
}

// Compares two distances from the rail's start, to the vehicle and to the destination, and returns
// 1 on arrival. With the destination at 500, a vehicle going from 490 to 510 flips the side, so a
// fast one that jumps over the point is still noticed.
void rail_end_switch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t r = read32(rdram, v + veh::kRail);
    if (r == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const float d1 = estimate(rdram, kToVehicle, r + rail::kStart, v + veh::kX);
    const float d2 = estimate(rdram, kToDestination, r + rail::kStart, v + rail::kDest);
    const uint32_t nearer = d1 < d2 ? 1 : 0;
    if (nearer != read32(rdram, v + rail::kSide)) {
        write32(rdram, v + rail::kSide, nearer);
        kiln::ret_u32(ctx, 1);
        return;
    }
    // The side is unchanged, so being close enough also counts as arrival. The gap is the
    // difference of the two distances, not the distance between the two points.
    const float gap = d1 - d2;
    kiln::ret_u32(ctx, (gap < 0.0f ? -gap : gap) <= readf32(rdram, 0x80071340) ? 1 : 0);
}

void rail_nearest_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    uint32_t mask = kiln::arg_u32(ctx, 1);
    const uint32_t r = read32(rdram, v + veh::kRail);
    uint32_t best = 0;
    // The starting value also limits the range: a vehicle at this distance or beyond is not
    // chosen, and with none nearer the result is 0.
    float best_d = readf32(rdram, 0x80071344);
    while (mask != 0) {
        const uint32_t o = vehicle_at(call_at_u32(rdram, ctx, kMaskLowestSlot, {mask}));
        // Cleared before the range test, since the continue below would otherwise meet the same
        // vehicle again without end.
        mask &= ~read32(rdram, o + veh::kSlotBit);
        // Within the ellipse whose foci are the rail's two ends.
        const float foci = estimate(rdram, kScan, o + veh::kX, v + rail::kFarEnd) +
                           estimate(rdram, kScan, o + veh::kX, r + rail::kStart);
        if (foci > readf32(rdram, v + rail::kEllipse)) continue;
        const float d = estimate(rdram, kScan, o + veh::kX, v + veh::kX);
        // Strictly less, so of two equally distant vehicles the one found first stays.
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    kiln::ret_u32(ctx, best);
}

void ai_rail_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t r = read32(rdram, v + veh::kRail);
    if (r == 0) {
        call_at(rdram, ctx, kFunc80086208, {v, 4});
        return;
    }
    const uint32_t own_team = vehicle_team(rdram, v);
    switch (read32(rdram, v + rail::kMode)) {
        // Lasts a single update, in which nothing but the mode changes.
        case 1:
            write32(rdram, v + rail::kMode, 2);
            break;
        case 2: {
            const int32_t now = reads32(rdram, kFrameCounter);
            // Scanning is limited to once in ten frames here, while modes 3 and 4 scan at every
            // update to keep up with the other vehicle.
            if (now >= reads32(rdram, v + rail::kScanFrame)) {
                write32(rdram, v + rail::kScanFrame, static_cast<uint32_t>(now + 10));
                const uint32_t o = scan(rdram, ctx, v);
                if (o != 0) {
                    // The new mode starts with the next update; until then the destination and
                    // speed remain as they were.
                    write32(rdram, v + rail::kMode, vehicle_team(rdram, o) == own_team ? 3 : 4);
                    break;
                }
            }
            // Depends on whether the enemy mask holds anyone, near the rail or not.
            write32(rdram, v + rail::kSpeed,
                    read32(rdram, read32(rdram, v + av::kEnemies) != 0 ? 0x80071360 : 0x8007135C));
            // On arrival a new random point is drawn. The side is then set anew, as a stale one
            // could look like another arrival at the next check.
            if (call_at_u32(rdram, ctx, kRailEndSwitch, {v}) == 1) {
                along(rdram, r, random_length(rdram, ctx, r), v + rail::kDest);
                end_switch(rdram, ctx, v);
            }
            break;
        }
        case 3: {
            const uint32_t o = scan(rdram, ctx, v);
            // The scan prefers allies, so an enemy found here means that no ally is near. Going
            // back through mode 2 lets the next due scan choose mode 4.
            if (o == 0 || vehicle_team(rdram, o) != own_team) {
                write32(rdram, v + rail::kMode, 2);
                break;
            }
            // Toward the rail's end away from the ally.
            const bool before = projection(rdram, r, v + veh::kX) <= projection(rdram, r, o + veh::kX);
            // Copies x and y as raw words. A vehicle at 200 along the rail with the ally at 350
            // heads for the start; at equal positions it also takes the start.
            for (uint32_t k = 0; k < 2; ++k) {
                write32(rdram, v + rail::kDest + 4 * k,
                        read32(rdram, (before ? r + rail::kStart : v + rail::kFarEnd) + 4 * k));
            }
            end_switch(rdram, ctx, v);
            break;
        }
        case 4: {
            const uint32_t o = scan(rdram, ctx, v);
            // An ally coming near ends the pursuit too, because the scan then returns it in place
            // of the enemy.
            if (o == 0 || vehicle_team(rdram, o) == own_team) {
                write32(rdram, v + rail::kMode, 2);
                break;
            }
            // Level with the enemy on the rail's line, even beyond its ends.
            along(rdram, r, projection(rdram, r, o + veh::kX), v + rail::kDest);
            end_switch(rdram, ctx, v);
            break;
        }
        default:
            break;
    }
}

void ai_rail_steer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    float speed = readf32(rdram, v + rail::kSpeed);
    // Positive speed leads away from the rail's start and negative speed back toward it, following
    // the side that rail_end_switch stored.
    if (read32(rdram, v + rail::kSide) == 0) speed = -speed;
    writef32(rdram, rec + steer::kSpeed, speed);
    call_at(rdram, ctx, kSteerGoalHeading, {v, rec});
    // Sideways: a quarter turn from the heading.
    const auto h = static_cast<uint16_t>(kiln::read16(rdram, v + veh::kHeading) - 0x4000);
    // The same sideways angle goes in both places, and the sign of the speed alone decides which
    // way along the rail the vehicle slides.
    call_at(rdram, ctx, kVehicleMove, {v, kiln::f32_bits(speed), h, h});
}

}  // namespace game::ai
