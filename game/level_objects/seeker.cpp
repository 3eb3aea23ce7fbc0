/*
 * Runs one kind of pooled shot from spawn to draw, with its whole state kept in its record in
 * rdram. Spawn fills the record, including the frame of birth and a pointer to the owner's tank.
 * An update steers first, then works out the move, then asks for a contact along it, and writes
 * velocity and position back only after that. Drawing leaves the record unchanged and derives fade
 * and pulse from the age, so the birth frame is all it needs stored for them.
 */
#include "level_objects/seeker.hpp"

#include <cmath>

#include "game/routines.hpp"
#include "level_objects/class21.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace seeker;

constexpr uint32_t kVehicleFlags = 0x1E0;
constexpr uint32_t kVehicleTank = 0x1D0;
constexpr uint32_t kVehicleType = 0x98;
constexpr uint32_t kVehicleAimX = 0x150;
constexpr uint32_t kVehicleAimY = 0x154;
constexpr uint32_t kVehicleHeight = 0x10;
constexpr uint32_t kPoolData = 0x0C;
constexpr uint32_t kSearchReach = 1000000000;
constexpr uint32_t kSkipType11 = 0x800;
constexpr uint32_t kVehicleMask = 8;
constexpr uint32_t kKillValue = 150;
// A team word that no vehicle has: a seeker without an owner belongs to no team.
constexpr uint32_t kNoTeam = 0xFFFFFFFF;

// Indexes into the float table at kConstants, in memory order, so inserting or moving an entry
// shifts the address of those after it: kSizeC is 12 and is read from 0x800774A0 + 48 =
// 0x800774D0. The draw uses kSizeA, kSizeB and kSizeC as divisors of the age.
enum Constant : uint32_t {
    kAimDrop,
    kKeep,
    kTopSpeed,
    kDrift,
    kKillSlow,
    kTrailRange,
    kTrailChance,
    kSizeA,
    kPulse,
    kSizeB,
    kPulseSize,
    kPulseBase,
    kSizeC
};

float constant(const uint8_t* rdram, Constant c) { return kiln::readf32(rdram, kConstants + 4 * c); }

uint32_t team_of_tank(const uint8_t* rdram, uint32_t tank) {
    return tank == 0 ? kNoTeam : kiln::read32(rdram, tank + kTankTeam);
}

// Follows the vehicle's first word to its pool record and reads that record's first word. Stored
// beside the target pointer, it shows when the same address has come to hold a different vehicle.
uint32_t serial_of(const uint8_t* rdram, uint32_t vehicle) { return kiln::read32(rdram, kiln::read32(rdram, vehicle)); }

// The unsigned difference stays right when the counter wraps: born at 0xFFFFFFFE with the counter
// now at 3 gives age 5.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kBorn));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class44_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t owner = kiln::arg_u32(ctx, 2) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    copy_words(rdram, start, record + kX, 12);
    for (uint32_t i = 0; i < 3; ++i) kiln::writef32(rdram, record + kVelocity + 4 * i, 0.0f);
    kiln::write32(rdram, record + kTarget, 0);
    kiln::write32(rdram, record + kTargetSerial, 0);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    // The team is not stored: each update reads it again through this pointer.
    kiln::write32(rdram, record + kOwner, owner == kNoOwner ? 0 : kTankTable + kTankSize * owner);
    kiln::write32(rdram, record + kBorn, kiln::read32(rdram, kFrameCounter));
}

[[gnu::noinline, gnu::noipa]] void class44_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // Age 1800 still flies; from 1801 on the result word becomes 1 and the record is left alone.
    // In other cases the result word is not written, so the caller has to clear it first.
    if (age(rdram, record) > kLifetime) return kiln::write32(rdram, result, 1);
    kiln::StackFrame frame(ctx, 0x80);
    const uint32_t next = frame.base() + 0x30;
    const uint32_t contact = frame.base() + 0x40;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t team = team_of_tank(rdram, kiln::read32(rdram, record + kOwner));
    uint32_t target = kiln::read32(rdram, record + kTarget);
    // Runs before the steering, so the aim is never taken from a vehicle whose flag bit 0 is clear
    // or whose serial has changed.
    if (target != 0 && ((kiln::read32(rdram, target + kVehicleFlags) & 1) == 0 ||
                        serial_of(rdram, target) != kiln::read32(rdram, record + kTargetSerial))) {
        target = 0;
        kiln::write32(rdram, record + kTarget, 0);
    }
    // On average one update in 16 searches, with or without a target, so a live target can be
    // exchanged or, on a result of 0, given up. The draw itself is made on each update that gets
    // this far.
    if ((random_word(rdram, ctx) & 0xF) == 0) {
        target = call_at_u32(rdram, ctx, kVehicleNearestTarget, {record + kX, area, team, kSearchReach, kSkipType11});
        kiln::write32(rdram, record + kTarget, target);
        if (target != 0) kiln::write32(rdram, record + kTargetSerial, serial_of(rdram, target));
    }
    float v[3];
    for (uint32_t i = 0; i < 3; ++i) v[i] = kiln::readf32(rdram, record + kVelocity + 4 * i);
    if (target != 0) {
        const uint32_t type = kiln::read32(rdram, target + kVehicleType);
        const float lift = static_cast<float>(kiln::reads16(rdram, flash::kTypeHeights + kTypeSize * type));
        const float aim[3] = {kiln::readf32(rdram, target + kVehicleAimX) - kiln::readf32(rdram, record + kX),
                              kiln::readf32(rdram, target + kVehicleAimY) - kiln::readf32(rdram, record + kX + 4),
                              kiln::readf32(rdram, target + kVehicleHeight) + lift - constant(rdram, kAimDrop) -
                                  kiln::readf32(rdram, record + kX + 8)};
        // The aim is the whole offset, not a unit vector, so a distant target quickly brings the
        // cap into play and a near one pulls gently. With keep 0.5, velocity 0 and offset (100, 0,
        // 0) the sum is 100 long; a top speed of 10 scales it by 0.1 to (10, 0, 0), which keeps
        // the direction.
        for (uint32_t i = 0; i < 3; ++i) v[i] = v[i] * constant(rdram, kKeep) + aim[i];
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (speed > constant(rdram, kTopSpeed)) {
            const float scale = constant(rdram, kTopSpeed) / speed;
            for (float& c : v) c *= scale;
        }
    } else {
        // Like the steering, this acts once per update; only the move is scaled by the frame step.
        for (float& c : v) c *= constant(rdram, kDrift);
    }
    const float step = kiln::readf32(rdram, kFrameStep);
    for (uint32_t i = 0; i < 3; ++i)
        kiln::writef32(rdram, next + 4 * i, kiln::readf32(rdram, record + kX + 4 * i) + v[i] * step);
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    // The query takes addresses, so the new position is built in the stack frame while the record
    // still holds the old one as the segment's start.
    const uint32_t hit =
        call_at_u32(rdram, ctx, kCellSegmentQuery, {record + kX, next, kVehicleMask, area, 0, 0, contact});
    // The contact word is not initialised here, so it is read only after a reported hit.
    const uint32_t object = hit != 0 ? kiln::read32(rdram, contact) : 0;
    if (object != 0) {
        const uint32_t vehicle = kiln::read32(rdram, object + kPoolData);
        const uint32_t vehicle_team = team_of_tank(rdram, kiln::read32(rdram, vehicle + kVehicleTank));
        // When neither side has a tank both teams are kNoTeam and compare equal; the second test
        // makes an ownerless seeker destroy such a vehicle too.
        if (vehicle_team != team || team == kNoTeam) {
            call_at(rdram, ctx, kTankCleanup, {vehicle, kKillValue});
            // The move is already worked out, so the slowdown is felt from the next update on.
            for (float& c : v) c /= constant(rdram, kKillSlow);
            kiln::write32(rdram, record + kTarget, 0);
        }
    }
    for (uint32_t i = 0; i < 3; ++i) {
        kiln::writef32(rdram, record + kVelocity + 4 * i, v[i]);
        kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, next + 4 * i));
    }
    // Comes after the position is stored, so the effect appears at the new place. kTrailChance is
    // both the threshold and an argument of the effect; changing it alters both.
    if (random_float(rdram, ctx, constant(rdram, kTrailRange)) < constant(rdram, kTrailChance)) {
        call_at(rdram, ctx, kEffectSpawn,
                {record + kX, 0, area, kiln::f32_bits(constant(rdram, kTrailChance)), kTrailEffect, 0});
    }
}

[[gnu::noinline, gnu::noipa]] void class44_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX), kiln::readf32(rdram, record + kX + 4), 19.0f, area);
    if (views == 0) return;
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t lists = frame.base() + 0x40;
    const int32_t a = age(rdram, record);
    // Fades in over 30 frames with integer division: age 15 gives 15 * 255 / 30 = 127, age 30
    // gives 255.
    const uint32_t alpha = a < 30 ? static_cast<uint32_t>(a * 255 / 30) & 0xFF : 255;
    const uint32_t counter = kiln::read32(rdram, kFrameCounter);
    struct Sprite {
        Constant period;
        uint32_t turn;
        uint32_t primitive, environment;
    };
    // Turns come from the shared counter, so all seekers turn in step. Only the low 16 bits are
    // used: 0xFD28 acts as -728 a frame, against the others' direction, while 1024 and 512 repeat
    // after 64 and 128 frames.
    const Sprite sprites[3] = {{kSizeA, counter * 0xFD28u, 0x78000000, 0xE6787800},
                               {kSizeB, counter * 1024u, 0x00780000, 0x78E67800},
                               {kSizeC, counter * 512u, 0x00007800, 0x7878E600}};
    for (uint32_t s = 0; s < 3; ++s) {
        const Sprite& sp = sprites[s];
        // The pulse runs on the seeker's own age, so seekers born at different times pulse out of
        // step. The mask wraps the angle into 16 bits.
        const float phase = static_cast<float>(a) / constant(rdram, sp.period) * constant(rdram, kPulse);
        const float size =
            constant(rdram, kPulseSize) * sin_of(rdram, ctx, static_cast<uint32_t>(kiln::trunc_w(phase)) & 0xFFFF) +
            constant(rdram, kPulseBase);
        // Each sprite gets its own 16 bytes of the frame for two commands, primitive colour and
        // environment colour; the fade goes into the primitive's alpha byte.
        const uint32_t list = lists + 16 * s;
        kiln::write32(rdram, list, 0xFA000000);
        kiln::write32(rdram, list + 4, sp.primitive | alpha);
        kiln::write32(rdram, list + 8, 0xFB000000);
        kiln::write32(rdram, list + 12, sp.environment);
        call_at(rdram, ctx, kObjectDrawTexturedViews,
                {kiln::read32(rdram, kModelWord), record + kX, kiln::f32_bits(size), kiln::f32_bits(size), 0,
                 sp.turn & 0xFFFF, 0, 0, views, list, 2, 0});
    }
}

}  // namespace game
