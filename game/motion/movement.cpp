/*
 * Moves a vehicle for one frame and settles what it runs into. tank_move_update leads: it turns
 * throttle and heading into speed and direction, lets motion_advance work out a goal, and sweeps
 * the footprint towards it. At a contact, collision_resolve picks a push direction, measures each
 * hit through penetration_depth and shifts the test point, which is then tested again. These steps
 * share one emulated stack frame, where every query reuses the hit buffer while the object,
 * contact point and side of the last resolve stay for the report. The caller's position is written
 * only when the outcome is known.
 */
#include "motion/motion.hpp"
// Its part of that header: motion_advance, tank_move_update, collision_resolve and penetration_depth.

#include <bit>
#include <cmath>
#include <cstdlib>

#include "game/routines.hpp"
#include "motion/motion_math.hpp"
#include "sound/game_sound.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/trig.hpp"
#include "system/vector.hpp"
#include "world/cells.hpp"
#include "world/collision.hpp"
#include "world/footprint.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace motion_detail;

// Constants and switches of the game image.
constexpr uint32_t kThrottleWithoutGround = 0x80116704;  // u16
// Non-zero lets a vehicle take its goal without any test.
constexpr uint32_t kCollisionOff = 0x80116700;           // u16
constexpr uint32_t kSpeedFactorIgnored = 0x8007312C;
constexpr uint32_t kSweepMargin = 0x80073130;
constexpr uint32_t kRumbleRatio = 0x80073134;
constexpr uint32_t kRumbleScale = 0x80073138;  // f64
constexpr uint32_t kRumbleBound = 0x80073140;  // f64
constexpr uint32_t kImpactSpeedFactor = 0x80073148;
// Limit on each axis of the sum of two push directions, below which they count as opposite.
constexpr uint32_t kOpposingNormals = 0x80073118;
// At or below this distance from the start of the frame the way back is too short to serve as a
// push direction.
constexpr uint32_t kNearStart = 0x80073120;  // f64
// Added to the depth, so that the pushed footprint ends a little outside the box and not on its
// edge.
constexpr uint32_t kPushClearance = 0x80073128;

constexpr uint32_t kRailEndSound = 14;
// Room in the list of push directions. Reaching this count refuses the move, so at most nine are
// ever summed.
constexpr uint32_t kMaxNormals = 10;
// Extra length for the probe segments, so that they start beyond both footprints' radii.
constexpr int32_t kProbeSlack = 10;
constexpr uint32_t kVehicleClass = 4;

// Fields of other records that the movement step reads.
constexpr uint32_t kPoolSerial = 0x00;
// Both compared with kVehicleClass and used as the index into the class table.
constexpr uint32_t kPoolClass = 0x04;
constexpr uint32_t kPoolVehicle = 0x0C;
constexpr uint32_t kVehicleTank = 0x1D0;
constexpr uint32_t kVehicleFlags = 0x1E0;
constexpr uint32_t kVehicleRumbles = 0x2;
constexpr uint32_t kTankPlayer = 0x0B;
constexpr uint32_t kDeadlyRecord = 0x10;
constexpr uint32_t kDeadlyFacing = 0x3E;  // s16
constexpr uint16_t kSideHighY = 1;
constexpr uint16_t kSideLowY = 2;

float motion_f(const uint8_t* rdram, uint32_t m, uint32_t off) { return kiln::readf32(rdram, m + off); }
void set_motion_f(uint8_t* rdram, uint32_t m, uint32_t off, float v) { kiln::writef32(rdram, m + off, v); }

// Frame of tank_move_update on the emulated stack (the bottom 0x28 bytes carry outgoing arguments).
namespace move_frame {
// The longest call made from this frame, collision_resolve, passes nine words, which is 0x24 bytes
// and fits below this offset. Raise it before adding arguments.
constexpr uint32_t kTarget = 0x28;
constexpr uint32_t kPoint = 0x30;
constexpr uint32_t kImpact = 0x38;
constexpr uint32_t kReply = 0x60;
constexpr uint32_t kHitObject = 0xA0;
constexpr uint32_t kSide = 0xA4;
constexpr uint32_t kContact = 0xA8;
constexpr uint32_t kDir = 0xB0;
// The hit buffer comes last and has room for kContactRoom entries, so the frame's size follows
// from it.
constexpr uint32_t kHits = 0xB8;
constexpr uint32_t kSize = kHits + kContactRoom * kContactSize;
}  // namespace move_frame

// One entry of the hit buffer is deadly when it is the armed kind touched from its armed side. An entry
// without an owner, or an owner without its record, cannot be armed.
bool deadly_hit(uint8_t* rdram, RegisterContext* ctx, uint32_t hit) {
    const uint16_t e = kiln::read16(rdram, hit + contact::kEntity);
    if (kiln::read32(rdram, entity_at(e) + entity::kKind) != kDeadlyKind) return false;
    const uint32_t owner = kiln::read32(rdram, hit + contact::kOwner);
    if (owner == 0) return false;
    const uint32_t record = kiln::read32(rdram, owner + kDeadlyRecord);
    if (record == 0) return false;
    // The record counts only when the routine gives back this same owner for it.
    if (call_at_u32(rdram, ctx, kClass1LeadingCar, {record}) != owner) return false;
    // The sign of the facing picks the armed side: -1 arms the low y side, while 0 and above arm
    // the high y side.
    const uint16_t armed = kiln::reads16(rdram, record + kDeadlyFacing) < 0 ? kSideLowY : kSideHighY;
    return kiln::read16(rdram, hit + contact::kSide) == armed;
}

bool any_deadly(uint8_t* rdram, RegisterContext* ctx, uint32_t hits, uint32_t n) {
    bool deadly = false;
    // deadly_hit stands on the left of the or, so it runs for every entry even after one was
    // found. Swapping the operands would drop the later calls.
    for (uint32_t i = 0; i < n; ++i) deadly = deadly_hit(rdram, ctx, hits + kContactSize * i) || deadly;
    return deadly;
}

// Carries one move's arguments and the address of its stack frame, and is valid only while
// tank_move_update holds that frame. vehicle and serial stay 0 when there is no pool record.
struct Mover {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t m, heading, pos, start, index, pool, vehicle, serial;
    uint32_t frame;

    uint32_t at(uint32_t off) const { return frame + off; }

    // Places the entity at the point and asks what it touches.
    uint32_t test_at(Vec2 p) {
        // This really moves the cell entity, to whole units, and it stays at the point tested
        // last. The query then overwrites the hit buffer, so entries of an earlier test must be
        // used before the next one.
        call_at(rdram, ctx, kCellEntityMoveTo, {index, s16_word(p.x), s16_word(p.y)});
        kiln::write16(rdram, kCellHeightTestFlag, 1);
        return call_at_u32(rdram, ctx, kCellCollideQuery, {index, kMoveKindMask, at(move_frame::kHits), 0, 0});
    }
    uint32_t resolve_n(uint32_t n) {
        return call_at_u32(rdram, ctx, kCollisionResolve,
                           {m, index, at(move_frame::kPoint), start, at(move_frame::kHits), n,
                            at(move_frame::kHitObject), at(move_frame::kContact), at(move_frame::kSide)});
    }
    // A deadly contact destroys the vehicle; the move is refused either way.
    void destroy() {
        if (vehicle != 0) call_at(rdram, ctx, kObjectHitNotify, {vehicle, static_cast<uint32_t>(kDeadlyDamage), 0, 1});
    }
    // Puts the vehicle back to the start of the frame, not to the position it was called with.
    uint32_t refuse() {
        write_vec2(rdram, pos, read_vec2(rdram, start));
        return 1;
    }
    uint32_t report();
};

// Ends a move that met something but found a free place. It takes over the test point, tells the
// object hit, passes the object's reply to the vehicle, asks for rumble and sound, and damps the
// speed last, so that rumble and sound are based on the speed before the damping.
uint32_t Mover::report() {
    write_vec2(rdram, pos, read_vec2(rdram, at(move_frame::kPoint)));
    const uint32_t reply = at(move_frame::kReply);
    const uint32_t hit_object = kiln::read32(rdram, at(move_frame::kHitObject));
    // The object is 0 when the deepest hit had no owner or nothing was found inside. The impact
    // block is then left unwritten, and no address is followed.
    if (hit_object == 0) {
        kiln::write32(rdram, reply, kReplyNoObject);
    } else {
        const uint32_t rec = at(move_frame::kImpact);
        const Vec2 c = read_vec2(rdram, at(move_frame::kContact));
        kiln::writef32(rdram, rec + impact::kContactX, c.x);
        kiln::writef32(rdram, rec + impact::kContactY, c.y);
        kiln::writef32(rdram, rec + impact::kContactZ, 0.0f);
        kiln::write16(rdram, rec + impact::kHeading, static_cast<uint16_t>(heading));
        kiln::write32(rdram, rec + impact::kDamage, 0);
        kiln::write32(rdram, rec + impact::kTank, vehicle != 0 ? kiln::read32(rdram, vehicle + kVehicleTank) : 0);
        kiln::write32(rdram, rec + impact::kTag,
                      vehicle != 0 ? kiln::read32(rdram, vehicle + kVehicleFlags) & kVehicleRumbles : 0);
        kiln::write16(rdram, rec + impact::kSide, kiln::read16(rdram, at(move_frame::kSide)));
        kiln::write32(rdram, rec + impact::kMotion, m);
        // Written before the call, so the reply holds a valid code even if the class has no event
        // routine.
        kiln::write32(rdram, reply, kReplyPass);
        const uint32_t cls = kiln::read32(rdram, hit_object + kPoolClass);
        // The routine's address is the second word of a 12-byte entry, so class 4 reads 4 * 12 + 4
        // = 52 bytes into the table. 0 means the class takes no events.
        const uint32_t event = kiln::read32(rdram, camera::kObjClassTable + kClassEntrySize * cls + kClassEventSlot);
        if (event != 0) kiln::call(rdram, ctx, function_at(event), {hit_object, pool, 0, rec, reply});
    }
    // Has to follow the object's event routine, which gets the same reply block and can change it.
    if (vehicle != 0) call_at(rdram, ctx, kVehicleCollisionResponse, {vehicle, reply});

    const float top = motion_f(rdram, m, motion::kTopSpeed);
    if (pool != 0 && kiln::read32(rdram, pool + kPoolClass) == kVehicleClass && vehicle != 0 &&
        (kiln::read32(rdram, vehicle + kVehicleFlags) & kVehicleRumbles) != 0) {
        const float ratio = motion_f(rdram, m, motion::kSpeed) / top;
        const float least = kiln::readf32(rdram, kRumbleRatio);
        const uint32_t tank = kiln::read32(rdram, vehicle + kVehicleTank);
        if (ratio > least && tank != 0) {
            // The part of the speed ratio above the threshold is scaled to a strength. With a
            // threshold of 0.25 and a scale of 10, a ratio of 0.75 gives 5, sent as 5 on and 5
            // off.
            const uint32_t x = double_to_unsigned(
                (static_cast<double>(ratio) - static_cast<double>(least)) * kiln::readf64(rdram, kRumbleScale),
                kiln::readf64(rdram, kRumbleBound));
            if ((x & 0xFFFF) != 0) {
                int32_t on = static_cast<int16_t>(x);
                // The cap keeps 10 - on from going below 0.
                if (on > 10) on = 10;
                call_at(rdram, ctx, kRumbleRequest,
                        {kiln::read8(rdram, tank + kTankPlayer), 10, static_cast<uint32_t>(on),
                         static_cast<uint32_t>(10 - on)});
            }
        }
    }
    // A vehicle that its contact destroyed (its pool record freed or taken again) makes no sound.
    if (vehicle != 0 && kiln::read32(rdram, pool + kPoolSerial) == serial) {
        const float ratio = motion_f(rdram, m, motion::kSpeed) / top;
        call_at(rdram, ctx, kSfxPlayRandomVariant, {vehicle, kiln::f32_bits(ratio), hit_object});
    }
    const float speed = motion_f(rdram, m, motion::kSpeed) * kiln::readf32(rdram, kImpactSpeedFactor);
    set_motion_f(rdram, m, motion::kSpeed, speed);
    // Speed is kept at 0 or above. A factor of -0.5 at speed 8 gives -4, which is stored as speed
    // 4 with the direction reversed.
    if (speed < 0.0f) {
        set_motion_f(rdram, m, motion::kDirX, -motion_f(rdram, m, motion::kDirX));
        set_motion_f(rdram, m, motion::kDirY, -motion_f(rdram, m, motion::kDirY));
        set_motion_f(rdram, m, motion::kSpeed, -speed);
    }
    return 0;
}

// Speed and direction from throttle and thrust heading.
void drive(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float throttle, uint16_t heading) {
    const float step = frame_step(rdram);
    float speed = motion_f(rdram, m, motion::kSpeed);
    // The slowdown comes before the thrust and stops at 0, so it cannot push a vehicle backwards.
    if (static_cast<double>(speed) > 0.0) {
        const float d = motion_f(rdram, m, motion::kDecel) * step;
        if (d > 0.0f) {
            speed -= d;
            if (speed < 0.0f) speed = 0.0f;
            set_motion_f(rdram, m, motion::kSpeed, speed);
        }
    }
    float top = motion_f(rdram, m, motion::kTopSpeed);
    const float factor = motion_f(rdram, m, motion::kSpeedFactor);
    // One exact value of the factor means that the top speed is used as it is.
    if (factor != kiln::readf32(rdram, kSpeedFactorIgnored)) top = top * factor;
    float target = top * throttle;
    // Without throttle the vehicle only coasts: it keeps its direction and loses the slowdown
    // above.
    if (target == 0.0f) return;
    const float old = speed;
    float s = call_at_f32(rdram, ctx, kSinLookup, {heading});
    float c = call_at_f32(rdram, ctx, kCosLookup, {heading});
    // Reverse throttle becomes forward thrust the opposite way. A top speed of 10 and a throttle
    // of -0.5 give a target of 5 against the heading.
    if (target < 0.0f) {
        target = -target;
        s = -s;
        c = -c;
    }
    const float a = motion_f(rdram, m, motion::kAccel) * step;
    // Adds the thrust to the velocity, then splits the sum again into a unit direction and a
    // length. Direction (0, 1) at speed 4 with a thrust of 3 along x gives (3, 4), so the
    // direction becomes (0.6, 0.8) and the speed 5. x takes the sine, so heading 0 points along
    // +y.
    set_motion_f(rdram, m, motion::kDirX, motion_f(rdram, m, motion::kDirX) * speed + s * a);
    set_motion_f(rdram, m, motion::kDirY, motion_f(rdram, m, motion::kDirY) * speed + c * a);
    speed = call_at_f32(rdram, ctx, kVec2Normalize, {m + motion::kDirX});
    // Thrust may raise the speed up to the target but not past it. A vehicle already faster than
    // its target can still be turned by thrust, but not sped up: at 9 with a target of 5 it stays
    // at 9 or below.
    if (old <= target && speed > target) {
        speed = target;
    } else if (target < old && speed > old) {
        speed = old;
    }
    set_motion_f(rdram, m, motion::kSpeed, speed);
}

}  // namespace

// Moves the point by one frame's travel along the motion's direction. With a rail it first turns
// the motion onto the rail's line, and afterwards holds the point between the rail's ends and
// reverses the motion there.
[[gnu::noinline, gnu::noipa]] void motion_advance(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t r = kiln::read32(rdram, m + motion::kRail);
    if (r != 0) {
        const Vec2 rd = read_vec2(rdram, r + rail::kDirX);
        const Vec2 d = read_vec2(rdram, m + motion::kDirX);
        if (d.x != rd.x || d.y != rd.y) {
            // Only the part of the velocity along the rail survives. Direction (0.6, 0.8) at speed
            // 10 on a rail along (1, 0) goes on at speed 6. A negative product means travel
            // towards the rail's start, so the direction is the rail's reversed and the speed
            // stays positive.
            const float k = d.x * rd.x + d.y * rd.y;
            const float speed = motion_f(rdram, m, motion::kSpeed);
            if (k >= 0.0f) {
                set_motion_f(rdram, m, motion::kSpeed, speed * k);
                write_vec2(rdram, m + motion::kDirX, rd);
            } else {
                set_motion_f(rdram, m, motion::kSpeed, speed * -k);
                write_vec2(rdram, m + motion::kDirX, {-rd.x, -rd.y});
            }
        }
    }
    const float travel = frame_step(rdram) * motion_f(rdram, m, motion::kSpeed);
    Vec2 pt = read_vec2(rdram, p);
    pt.x = pt.x + travel * motion_f(rdram, m, motion::kDirX);
    pt.y = pt.y + travel * motion_f(rdram, m, motion::kDirY);
    write_vec2(rdram, p, pt);
    if (r == 0) return;

    const Vec2 a = read_vec2(rdram, r + rail::kStartX);
    const Vec2 rd = read_vec2(rdram, r + rail::kDirX);
    const float len = kiln::readf32(rdram, r + rail::kLength);
    const Vec2 b = {a.x + len * rd.x, a.y + len * rd.y};
    const float l2 = len * len;
    const float da = (pt.x - a.x) * (pt.x - a.x) + (pt.y - a.y) * (pt.y - a.y);
    const float db = (pt.x - b.x) * (pt.x - b.x) + (pt.y - b.y) * (pt.y - b.y);
    // The point is on the rail's line, so being further than the length from one end means it has
    // passed the other. On a rail of 100, a point at 104 has 10816 > 10000 from a and is set to b.
    // Squares spare the roots, and a point exactly on an end goes on.
    if (da > l2) {
        pt = b;
    } else if (db > l2) {
        pt = a;
    } else {
        return;
    }
    write_vec2(rdram, p, pt);
    // The speed before the turn goes into the sound's ratio, so it is read before anything is
    // changed.
    const float old = motion_f(rdram, m, motion::kSpeed);
    call_at(rdram, ctx, kSfxPlayAt,
            {kRailEndSound, kiln::f32_bits(pt.x), kiln::f32_bits(pt.y),
             kiln::f32_bits(old / motion_f(rdram, m, motion::kTopSpeed)), 0});
    const float reversed = -old;
    set_motion_f(rdram, m, motion::kSpeed, reversed);
    // For a positive speed the direction flips and the speed keeps its size, so the bounce loses
    // nothing. For a negative one the stored speed just becomes positive, which already reverses
    // the travel.
    if (reversed < old) {
        set_motion_f(rdram, m, motion::kDirX, -motion_f(rdram, m, motion::kDirX));
        set_motion_f(rdram, m, motion::kDirY, -motion_f(rdram, m, motion::kDirY));
        set_motion_f(rdram, m, motion::kSpeed, -reversed);
    }
}

// Tries up to three places after a contact: the point pushed out of the first contact, the
// position held on entry, and that position pushed out again with the speed at 0. The first place
// that touches nothing is reported and returns 0. When none is free the move is refused, and a
// deadly contact found in any of the tests ends it with 1.
[[gnu::noinline, gnu::noipa]] void tank_move_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const float throttle = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const auto heading = static_cast<uint16_t>(kiln::arg_u32(ctx, 2));
    const uint32_t pos = kiln::arg_u32(ctx, 3);
    const uint32_t start = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t index = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t pool = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t flags = kiln::stack_arg_u32(rdram, ctx, 7);
    kiln::StackFrame frame(ctx, move_frame::kSize);
    Mover mv{rdram, ctx, m, heading, pos, start, index, pool, 0, 0, frame.base()};
    if (pool != 0) {
        mv.serial = kiln::read32(rdram, pool + kPoolSerial);
        mv.vehicle = kiln::read32(rdram, pool + kPoolVehicle);
    }

    // The flag word is cleared on every call, so 0x10 in it tells of a contact in this frame only.
    if (flags != 0) kiln::write16(rdram, flags, 0);
    // With no corner on the ground drive is skipped as a whole, so the vehicle keeps its speed and
    // direction in the air, the slowdown included.
    if (kiln::read16(rdram, kThrottleWithoutGround) != 0 || (kiln::read16(rdram, m + motion::kGroundBits) & 0xF) != 0)
        drive(rdram, ctx, m, throttle, heading);

    const uint32_t target = mv.at(move_frame::kTarget);
    // motion_advance works on a copy. pos must keep the entry position, because the second attempt
    // below goes back to it.
    write_vec2(rdram, target, read_vec2(rdram, pos));
    call_at(rdram, ctx, kMotionAdvance, {m, target});
    const Vec2 goal = read_vec2(rdram, target);
    if (kiln::read16(rdram, kCollisionOff) != 0) {
        write_vec2(rdram, pos, goal);
        return kiln::ret_u32(ctx, 0);
    }
    // A vehicle whose cell entity could not be placed holds none (0xFFFF): it has no footprint to sweep and
    // nothing to run into, and "record" 0xFFFF would lie in the level's data.
    if (index >= kCellEntityCount) {
        write_vec2(rdram, pos, goal);
        return kiln::ret_u32(ctx, 0);
    }

    // The sweep: the footprint at points no further apart than half its smaller side, from the start of
    // the frame to the target, until the first contact. A footprint too small for a positive step tests
    // the target alone.
    const EntityView e = entity_view(rdram, index);
    const auto wx = static_cast<uint16_t>(std::abs(int32_t{e.s16(entity::kXMax)} - e.s16(entity::kXMin)));
    const auto wy = static_cast<uint16_t>(std::abs(int32_t{e.s16(entity::kYMax)} - e.s16(entity::kYMin)));
    const auto smaller = static_cast<int16_t>(static_cast<int16_t>(wx) < static_cast<int16_t>(wy) ? wx : wy);
    // A 40 x 30 footprint with a margin of 1 gives 15 - 1 = 14. Successive footprints then
    // overlap, so a thin obstacle cannot slip between two tests.
    const float step = static_cast<float>(smaller >> 1) - kiln::readf32(rdram, kSweepMargin);
    const Vec2 s = read_vec2(rdram, start);
    const uint32_t dvec = mv.at(move_frame::kDir);
    write_vec2(rdram, dvec, {goal.x - s.x, goal.y - s.y});
    float dist = 0.0f;
    // A vehicle that did not move has no direction to normalize. Its distance stays 0, and the
    // loop tests the goal once.
    if (goal.x - s.x != 0.0f || goal.y - s.y != 0.0f) dist = call_at_f32(rdram, ctx, kVec2Normalize, {dvec});
    const Vec2 d = read_vec2(rdram, dvec);
    const Vec2 stepvec = {d.x * step, d.y * step};
    Vec2 p = s;
    float t = step;
    uint32_t n = 0;
    for (;;) {
        // With a step of 14 and a distance of 30 the tests fall at 14, 28 and then the goal
        // itself. The second condition also ends the loop for a step of 0 or below, with which t
        // would never reach the distance.
        const bool last = t >= dist || !(step > 0.0f);
        if (last) {
            p = goal;
        } else {
            p.x = p.x + stepvec.x;
            p.y = p.y + stepvec.y;
        }
        // Set before the query, so that the footprint is tested as turned to the new heading.
        e.set_u16(entity::kHeading, heading);
        n = mv.test_at(p);
        if (n != 0 || last) break;
        t = t + step;
    }
    if (n == 0) {
        write_vec2(rdram, pos, goal);
        return kiln::ret_u32(ctx, 0);
    }

    // Marks the contact even if the move is refused later.
    if (flags != 0) kiln::write16(rdram, flags, 0x10);
    const uint32_t hits = mv.at(move_frame::kHits);
    const uint32_t point = mv.at(move_frame::kPoint);
    // Returns without touching pos, so the caller's position stays as it was passed in.
    auto deadly_end = [&] {
        mv.destroy();
        kiln::ret_u32(ctx, 1);
    };
    // Checked after each query and before any push, since the next query replaces these hits.
    if (any_deadly(rdram, ctx, hits, n)) return deadly_end();
    write_vec2(rdram, point, p);
    if (mv.resolve_n(n) != 0) return kiln::ret_u32(ctx, mv.refuse());
    n = mv.test_at(read_vec2(rdram, point));
    // The query has just found nothing, but the object, contact point and side are still those of
    // the resolve above, and these are what gets reported.
    if (n == 0) return kiln::ret_u32(ctx, mv.report());
    if (any_deadly(rdram, ctx, hits, n)) return deadly_end();

    // Once more from where the vehicle stood before this move.
    write_vec2(rdram, point, read_vec2(rdram, pos));
    n = mv.test_at(read_vec2(rdram, point));
    if (n == 0) return kiln::ret_u32(ctx, mv.report());
    if (any_deadly(rdram, ctx, hits, n)) return deadly_end();
    // Stopped before the second push, so the report that may follow starts from speed 0.
    set_motion_f(rdram, m, motion::kSpeed, 0.0f);
    if (mv.resolve_n(n) != 0) return kiln::ret_u32(ctx, mv.refuse());
    n = mv.test_at(read_vec2(rdram, point));
    if (n == 0) return kiln::ret_u32(ctx, mv.report());
    if (any_deadly(rdram, ctx, hits, n)) mv.destroy();
    kiln::ret_u32(ctx, mv.refuse());
}

// Chooses one push direction for all hits together, finds the hit that lies deepest along it, and
// moves the test point out by that depth plus the clearance. It refuses when the hits press from
// opposite sides or from too many directions, and then leaves the point and the outputs unwritten.
[[gnu::noinline, gnu::noipa]] void collision_resolve(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    const uint32_t own = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t pp = kiln::arg_u32(ctx, 2);
    const uint32_t op = kiln::arg_u32(ctx, 3);
    const uint32_t hits = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t n = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t hit_out = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t contact_out = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t side_out = kiln::stack_arg_u32(rdram, ctx, 8);
    // Frame: outgoing words, D, S, a temporary corner, the normal list.
    constexpr uint32_t kD = 0x18, kS = 0x20, kTemp = 0x28, kNormals = 0x30;
    kiln::StackFrame frame(ctx, kNormals + 8 * kMaxNormals);
    const uint32_t base = frame.base();

    const Vec2 p = read_vec2(rdram, pp);
    const Vec2 o = read_vec2(rdram, op);
    // The direction from the test point back to the start of the frame, the way the vehicle came.
    write_vec2(rdram, base + kD, {o.x - p.x, o.y - p.y});
    const float dist = call_at_f32(rdram, ctx, kVec2Normalize, {base + kD});

    // On a rail the only way out is back along the path, so the boxes' own push directions are not
    // gathered.
    const bool on_rail = kiln::read32(rdram, m + motion::kRail) != 0;
    uint32_t k = 0;
    if (!on_rail) {
        const float opposing = kiln::readf32(rdram, kOpposingNormals);
        for (uint32_t i = 0; i < n; ++i) {
            // A dropped direction does not advance k, so the next hit overwrites its slot.
            const uint32_t slot = base + kNormals + 8 * k;
            call_at(
                rdram, ctx, kEntityBoxPushDir,
                {s16_word(p.x), s16_word(p.y), kiln::read16(rdram, hits + kContactSize * i + contact::kEntity), slot});
            const Vec2 fresh = read_vec2(rdram, slot);
            bool dropped = false;
            for (uint32_t j = 0; j < k; ++j) {
                const Vec2 old = read_vec2(rdram, base + kNormals + 8 * j);
                if (fresh.x == old.x && fresh.y == old.y) {
                    dropped = true;
                    break;
                }
                // Pushed by (1, 0) and (-1, 0) the vehicle is wedged, and moving out of one box
                // would drive it into the other.
                if (std::fabs(fresh.x + old.x) < opposing && std::fabs(fresh.y + old.y) < opposing)
                    return kiln::ret_u32(ctx, 1);
            }
            if (dropped) continue;
            if (++k == kMaxNormals) return kiln::ret_u32(ctx, 1);
        }
    }
    Vec2 sum{0.0f, 0.0f};
    for (uint32_t j = 0; j < k; ++j) {
        const Vec2 v = read_vec2(rdram, base + kNormals + 8 * j);
        sum.x += v.x;
        sum.y += v.y;
    }
    write_vec2(rdram, base + kS, sum);
    // A single direction is used as it was given. Two need rescaling: (1, 0) and (0, 1) sum to (1,
    // 1) and become about (0.71, 0.71), so that a push has the length meant.
    if (k >= 2) call_at(rdram, ctx, kVec2Normalize, {base + kS});
    sum = read_vec2(rdram, base + kS);
    Vec2 d = read_vec2(rdram, base + kD);
    if (!on_rail) {
        // With one push direction the way back is preferred, unless it leads into the box. For a
        // push direction of (0, 1) and a way back of (0.6, -0.8) the product is -0.8, so the box's
        // direction is taken.
        if (k >= 2 || static_cast<double>(dist) <= kiln::readf64(rdram, kNearStart)) {
            d = sum;
        } else if (sum.x * d.x + sum.y * d.y < 0.0f) {
            d = sum;
        }
    }
    write_vec2(rdram, base + kD, d);

    kiln::write32(rdram, hit_out, 0);
    float best = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t hit = hits + kContactSize * i;
        const float q = call_at_f32(rdram, ctx, kPenetrationDepth,
                                    {m, own, kiln::read16(rdram, hit + contact::kEntity), base + kD, base + kTemp});
        // Depths are compared as squares, and on a tie the earlier hit stays. The owner may be 0,
        // which the report reads as no object.
        if (q > best) {
            best = q;
            kiln::write32(rdram, hit_out, kiln::read32(rdram, hit + contact::kOwner));
            write_vec2(rdram, contact_out, read_vec2(rdram, base + kTemp));
            kiln::write16(rdram, side_out, kiln::read16(rdram, hit + contact::kSide));
        }
    }
    // A squared depth of 9 and a clearance of 1 move the point by 3 + 1 = 4 along d, and the
    // contact point with it. With no depth the point stays put, and the contact and side are left
    // unwritten while the object is 0.
    if (best != 0.0f) {
        const float push = std::sqrt(best) + kiln::readf32(rdram, kPushClearance);
        const Vec2 moved = read_vec2(rdram, pp);
        write_vec2(rdram, pp, {moved.x + push * d.x, moved.y + push * d.y});
        const Vec2 c = read_vec2(rdram, contact_out);
        write_vec2(rdram, contact_out, {c.x + push * d.x, c.y + push * d.y});
    }
    kiln::ret_u32(ctx, 0);
}

// Measures how far two footprints overlap along the unit push direction, as the square of the
// largest distance a corner has to travel to leave the other box. Returns 0 and leaves the corner
// output unwritten when no corner is inside.
[[gnu::noinline, gnu::noipa]] void penetration_depth(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t own = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t other = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t dp = kiln::arg_u32(ctx, 3);
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 4);
    // Frame: outgoing words, segment start, corner, entry point, entry direction, 4 corners.
    constexpr uint32_t kStart = 0x18, kCorner = 0x20, kEntry = 0x28, kEntryDir = 0x30, kCorners = 0x38;
    kiln::StackFrame frame(ctx, kCorners + 32);
    const uint32_t base = frame.base();
    // Both radii plus the slack, long enough for a probe that ends at a corner inside the box to
    // begin outside it.
    const int32_t radii = int32_t{entity_view(rdram, own).radius()} + entity_view(rdram, other).radius() + kProbeSlack;
    const auto r = static_cast<float>(radii);
    const Vec2 d = read_vec2(rdram, dp);
    const Vec2 probe = {-d.x * r, -d.y * r};

    float best = 0.0f;
    // Corners of one footprint, each approached from outside along the push direction, against the
    // other's box: how deep the corner lies inside.
    auto corners_into = [&](uint32_t corners_of, uint32_t box, float sign) {
        call_at(rdram, ctx, kShapeCornersRotate, {entity_at(corners_of), base + kCorners});
        for (uint32_t c = 0; c < 4; ++c) {
            const Vec2 corner = read_vec2(rdram, base + kCorners + 8 * c);
            // For the vehicle's own corners the probe starts ahead in the push direction and runs
            // back to the corner, so it enters through the face the corner will leave by. The
            // other's corners use the opposite sign, since relative to the vehicle they leave the
            // other way.
            write_vec2(rdram, base + kStart, {corner.x - sign * probe.x, corner.y - sign * probe.y});
            write_vec2(rdram, base + kCorner, corner);
            const uint32_t entered = call_at_u32(rdram, ctx, kSegmentBoxEntry,
                                                 {base + kStart, base + kCorner, box, base + kEntry, base + kEntryDir});
            // The probe misses this box, so the corner adds no depth.
            if (entered == 0) continue;
            const Vec2 x = read_vec2(rdram, base + kEntry);
            // With a push along (1, 0), a corner at x 3 and the box's face at x 5, the entry lies
            // 2 away and the square is 4.
            const float q = (corner.x - x.x) * (corner.x - x.x) + (corner.y - x.y) * (corner.y - x.y);
            if (q > best) {
                best = q;
                write_vec2(rdram, out, corner);
            }
        }
    };
    // Both ways are needed: a narrow obstacle can press a corner into the middle of the vehicle's
    // side while no corner of the vehicle is inside it. On equal depths the vehicle's own corner
    // is kept, as it is tried first.
    corners_into(own, other, 1.0f);
    corners_into(other, own, -1.0f);
    kiln::ret_f32(ctx, best);
}

}  // namespace game
