// Records and creation of vehicles: the table reset, class4_spawn, the release, and the small helpers
// the other vehicle code shares (sounds, the usable-vehicle test, the refire interval).
#include "vehicles/vehicles.hpp"
// Its part of that header: clear_block_801AD128, class4_spawn, vehicle_release and 5 more.

#include <cmath>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

int32_t frame_counter(uint8_t* rdram) { return kiln::reads32(rdram, kFrameCounter); }

// The first record in table order whose control kind is 1 or 2: the one a pad-driven request may take
// when the table is full.
uint32_t recyclable_record(uint8_t* rdram) {
    // No in-use test is made here: class4_spawn asks only after free_record has found nothing,
    // when every record is in use. Kinds other than 1 and 2 are passed over, so in a table of
    // kinds 0, 0, 0, 3, 2 the answer is record 4.
    for (uint32_t i = 0; i < kVehicleRecords; ++i) {
        const int32_t kind = kiln::reads32(rdram, vehicle_at(i) + veh::kKind);
        if (kind == 1 || kind == 2) return vehicle_at(i);
    }
    return 0;
}

// Lowest-numbered record whose in-use bit is clear, or 0 when the table is full. Nothing but that
// bit decides, so the other fields may still hold a former vehicle's values and class4_spawn has
// to rewrite what it relies on.
uint32_t free_record(uint8_t* rdram) {
    for (uint32_t i = 0; i < kVehicleRecords; ++i) {
        if ((read32(rdram, vehicle_at(i) + veh::kFlags) & vflag::kInUse) == 0) return vehicle_at(i);
    }
    return 0;
}

// Ammunition is a row of 16-bit counters indexed by weapon number, so weapon 12 lies at kAmmo +
// 24. Weapons 0, 1, 5, 7, 8, 10 and 17 are not touched: weapon 1 keeps the gun ammunition its type
// gave it. The row must already be cleared and filled when this runs.
void give_all_weapons(uint8_t* rdram, const Vehicle& v) {
    v.set_u32(veh::kSecondary, 3);
    for (uint32_t w : {2u, 3u, 4u, 9u, 11u, 13u, 14u}) v.set_u16(veh::kAmmo + 2 * w, 30);
    for (uint32_t w : {6u, 15u}) v.set_u16(veh::kAmmo + 2 * w, 100);
    v.set_u16(veh::kAmmo + 2 * 12, 1000);
    v.set_u16(veh::kAmmo + 2 * 16, 20);
    if (v.has(vflag::kPad)) {
        v.set_flags(v.flags() | vflag::kRadar);
        const uint8_t player = read8(rdram, v.tank() + vtank::kIndex);
        // The radar flags are 16-bit words indexed by player; the test keeps the write to the
        // words of players 0 and 1.
        if (player < 2) write16(rdram, kRadarFlags + 2 * player, 1);
    }
}

// Spawns two attachments that differ in their x constant and in the order of the two angles 0xC000
// and 0x4000, and keeps them in neighbouring words from kAttach. The vehicle's object, area and
// tank index are passed on, so they must be set before the call.
void attach_class16_pair(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v) {
    // The extra 16 bytes hold the offset vector. It starts just past the kOutgoingArgs bytes, so
    // the arguments of the call, seven of them, do not overwrite the vector they point to.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t offset = frame.base() + kOutgoingArgs;
    const struct {
        uint32_t x_constant;
        uint16_t first;
        uint16_t second;
        uint32_t slot;
    } sides[] = {{kAttachOffsetX, 0xC000, 0x4000, veh::kAttach}, {kAttachOffsetX2, 0x4000, 0xC000, veh::kAttach + 4}};
    for (const auto& side : sides) {
        writef32(rdram, offset, readf32(rdram, side.x_constant));
        writef32(rdram, offset + 4, 0.0f);
        writef32(rdram, offset + 8, readf32(rdram, kAttachOffsetZ));
        const uint32_t attachment =
            call_at_u32(rdram, ctx, kClass16Spawn,
                        {3, offset, side.first, side.second, v.area(), v.u8(veh::kTankIndex), v.object()});
        v.set_u32(side.slot, attachment);
    }
    v.set_u8(veh::kAttachCount, 2);
}

}  // namespace

// Zeroed flags are what makes a record free to free_record, so after this every slot can be taken
// and the in-use total must be 0 as well.
void clear_block_801AD128(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kLibBlockClear, {kVehicleTable, kVehicleTableBytes});
    write16(rdram, kVehicleInUse, 0);
    // Written after the clear, which would wipe it. Record 5, for example, gets 0x20.
    for (uint32_t i = 0; i < kVehicleRecords; ++i) write32(rdram, vehicle_at(i) + veh::kSlotBit, 1u << i);
}

// Takes the address of a spawn request and returns the new record's address, or 0 when nothing was
// created. The refusals all come before the first write to a record, so a refused request leaves
// the vehicle table as it was. After that the order matters: type and tank give the hit points,
// the mover is set up before its speed is scaled, and ammunition is ready before the player's
// display is told of it.
void class4_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView req{rdram, kiln::arg_u32(ctx, 0)};
    const uint8_t tank_index = req.u8(spawn::kTank);
    const int32_t kind = static_cast<int32_t>(req.u32(spawn::kKind));
    // Every vehicle's hit points, size and speed come from its tank's factors, and its damage and
    // update code read the tank without testing it: a request without owner cannot be served.
    if (tank_index == kNoTank) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t t = vehicle_tank_at(tank_index);
    kiln::StackFrame frame(ctx, kOutgoingArgs);

    uint32_t record = free_record(rdram);
    // Stays 0 when a free record was found; a value here means that a live vehicle has to be
    // destroyed before its record is filled.
    uint32_t recycled = 0;
    if (record == 0) {
        if (kind != kKindPlayer) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        recycled = recyclable_record(rdram);
        if (recycled == 0) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        record = recycled;
    }
    // The pool object is taken first, so that a failed take leaves the vehicle that would have been
    // recycled alive.
    const uint32_t object = call_at_u32(rdram, ctx, kObjpoolAlloc, {4, 16});
    if (object == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    // This has to come before the fields are filled: the writes below replace the tank, kind and
    // next link by which the old vehicle hangs in its tank's list.
    if (recycled != 0) call_at(rdram, ctx, kObjectDestroyEffects, {recycled, kNoTank, 0});

    const Vehicle v{{rdram, record}};
    // Object and record point at each other. vehicle_release clears the object's half of the link
    // and leaves kObject in the record.
    write32(rdram, object + 0xC, record);
    v.set_u32(veh::kObject, object);
    for (uint32_t i = 0; i < 3; ++i) {
        const float p = req.f32(spawn::kPosition + 4 * i);
        v.set_f32(veh::kX + 4 * i, p);
        // Both positions start equal, so a difference between them is zero until the vehicle
        // moves.
        v.set_f32(veh::kPrevX + 4 * i, p);
    }
    v.set_u16(veh::kHeading, req.u16(spawn::kHeading));
    v.set_u16(veh::kTurret, 0);
    v.set_u16(veh::kSwivel, 0);
    v.set_u8(veh::kArea, req.u8(spawn::kArea));
    v.set_u8(veh::kTankIndex, tank_index);
    v.set_u32(veh::kType, req.u32(spawn::kType));
    v.set_u32(veh::kKind, static_cast<uint32_t>(kind));

    // The type record is found through kType, so this cannot move above the write of that field.
    const kiln::RecordView type{rdram, v.type_record()};
    const kiln::RecordView tank{rdram, t};
    // The product is truncated, not rounded: a base of 200 with factor 1.5 gives 300, a base of 75
    // with the same factor gives 112.
    const int32_t hp = kiln::trunc_w(static_cast<float>(type.u16(vtype::kBaseHp)) * tank.f32(vtank::kHpFactor));
    v.set_s32(veh::kMaxHp, hp);
    v.set_s32(veh::kHp, hp);
    write16(rdram, kVehicleInUse, static_cast<uint16_t>(kiln::read16(rdram, kVehicleInUse) + 1));

    v.set_flags(req.u32(spawn::kFlags) | vflag::kInUse);
    v.set_u32(veh::kTank, t);
    // Each tank keeps one list head (4 bytes) and one count (1 byte) per control kind; kind 2 uses
    // kLists + 8 and kCounts + 2. New vehicles go in at the head, so spawning a, b, c leaves c, b,
    // a. kNext must take the old head before the head is overwritten.
    const uint32_t head = t + vtank::kLists + 4 * static_cast<uint32_t>(kind);
    v.set_u32(veh::kNext, read32(rdram, head));
    write32(rdram, head, record);
    const uint32_t count = t + vtank::kCounts + static_cast<uint32_t>(kind);
    write8(rdram, count, static_cast<uint8_t>(read8(rdram, count) + 1));

    const bool small = (tank.u8(vtank::kFlags) & vtank::kFlagSmall) != 0;
    v.set_f32(veh::kSize, readf32(rdram, small ? kSmallSize : kNormalSize));
    for (uint32_t i = 0; i < 3; ++i) v.set_u32(veh::kSounds + 4 * i, 0);
    for (uint32_t off : {veh::kSpring1, veh::kSpring1Rate, veh::kSpring2, veh::kSpring2Rate}) v.set_f32(off, 0.0f);

    call_at(rdram, ctx, kMotionInit, {record + veh::kMover, v.type_record() + vtype::kMoverParams});
    // Scaled after kMotionInit, which sets the unscaled speed from the type's mover parameters: 10
    // with a tank factor of 2.0 becomes 20.
    v.set_f32(veh::kTopSpeed, v.f32(veh::kTopSpeed) * tank.f32(vtank::kSpeedFactor));

    const float size = v.f32(veh::kSize);
    {
        uint32_t extents[6];
        for (uint32_t i = 0; i < 6; ++i) {
            // The extents are signed 16-bit values, so the cast to int16_t keeps negative ones
            // negative. At size 0.5, 40 becomes 20 and -25 becomes -12, as truncation goes toward
            // zero.
            const float e = static_cast<float>(static_cast<int16_t>(type.u16(vtype::kExtents + 2 * i)));
            extents[i] = kiln::sext32(static_cast<uint32_t>(static_cast<int16_t>(kiln::trunc_w(e * size))));
        }
        const uint32_t x = static_cast<uint32_t>(kiln::trunc_w(v.f32(veh::kX)));
        const uint32_t y = kiln::sext32(static_cast<uint32_t>(static_cast<int16_t>(kiln::trunc_w(v.f32(veh::kY)))));
        // The cell entity is placed for the pool object, not for the vehicle record; the record
        // keeps only the entity's number.
        const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlace,
                                            {object, x, y, 0, extents[0], extents[1], extents[2], extents[3],
                                             extents[4], extents[5], v.heading(), 8, v.area()});
        v.set_u16(veh::kEntity, static_cast<uint16_t>(entity));
    }

    // A recycled record still carries the last vehicle's counters, hence the clearing of all 18
    // before weapon 1 gets the type's ammunition.
    for (uint32_t w = 0; w < 18; ++w) v.set_u16(veh::kAmmo + 2 * w, 0);
    v.set_u16(veh::kAmmo + 2, static_cast<uint16_t>(type.u32(vtype::kGunAmmo)));
    v.set_u32(veh::kPrimary, 1);
    v.set_u32(veh::kSecondary, 0);
    // A stamp of -1000 lies 1000 frames before frame 0, so even a vehicle made on the first frame
    // finds the event long past. The same value serves the other stamps below.
    v.set_s32(veh::kSeqStart, -1000);
    v.set_s32(veh::kSeqStart + 4, -1000);
    v.set_s32(veh::kLastUse, frame_counter(rdram));
    v.set_s32(veh::kLastUse + 4, frame_counter(rdram));

    const bool all_weapons = read8(rdram, kCheatAllWeapons) != 0;
    // This comes before the starting items, so an item that selects its weapon only when none is
    // selected finds weapon 3 already chosen.
    if (all_weapons) give_all_weapons(rdram, v);
    for (uint32_t i = 0; i < 2; ++i) call_at(rdram, ctx, kFunc8008ECB4, {record, req.u32(spawn::kItems + 4 * i), 0});

    for (uint32_t off : {veh::kTiltState, veh::kBoostEnd}) v.set_u32(off, 0);
    for (uint32_t off : {veh::kRotorAngle, veh::kLean, veh::kTilt}) v.set_u16(off, 0);
    v.set_f32(veh::kScrollLeft, 0.0f);
    v.set_f32(veh::kScrollRight, 0.0f);
    v.set_s32(veh::kBoostStamp, -1000);
    v.set_f32(veh::kProfileH, readf32(rdram, kProfileStart));

    const uint8_t player = tank.u8(vtank::kIndex);
    if (v.has(vflag::kPad)) {
        const uint32_t secondary = v.u32(veh::kSecondary);
        // These calls get addresses inside the record for ammunition and hit points, not the
        // numbers themselves, and the weapon choice as it stands after cheat and items.
        call_at(rdram, ctx, kFunc800C8F00,
                {record + veh::kAmmo + 2 * v.u32(veh::kPrimary), player, static_cast<uint32_t>(v.type())});
        call_at(rdram, ctx, kFunc800C924C, {record + veh::kAmmo + 2 * secondary, player, secondary});
        call_at(rdram, ctx, kMenuSetPlayerValue, {record + veh::kMaxHp, record + veh::kHp, player});
        call_at(rdram, ctx, kMenuPlayerTableC, {t + vtank::kHudEntry, player});
        // With all weapons, give_all_weapons has just set this flag to 1, and clearing it here
        // would undo that.
        if (!all_weapons && player < 2) write16(rdram, kRadarFlags + 2 * player, 0);
    }
    if (kind == 3 || (v.flags() & vflag::kFaceStart) != 0) {
        // Nodes are 24 bytes each from offset 500 of the block; a slot order of 2 gives offset
        // 548.
        const uint32_t node = read32(rdram, kNodeTable) + 500 + 24 * read8(rdram, kSlotOrder + tank_index);
        const uint32_t angle =
            call_at_u32(rdram, ctx, kMotionAttachRail, {record + veh::kMover, node, record + veh::kX});
        // The sum wraps in 16 bits: 0xE000 + 0x4000 gives 0x2000. It replaces the heading taken
        // from the request.
        v.set_u16(veh::kHeading, static_cast<uint16_t>(angle + 0x4000));
    }
    v.set_u32(veh::kCarried, 0);
    // Creation is reported as a change from 4 to the new kind; vehicle_release reports the
    // reverse, from the kind to 4.
    call_at(rdram, ctx, kFunc80089F40, {record, 4, static_cast<uint32_t>(kind), req.addr});

    v.set_u8(veh::kAttachCount, 0);
    if ((type.u32(vtype::kFlags) & vtype::kFlagAttachments) != 0) attach_class16_pair(rdram, ctx, v);

    v.set_s32(veh::kReveal, -1);
    v.set_s32(veh::kTrailStamp, -1000);
    v.set_u8(veh::kTrailIndex, 0);
    v.set_u8(veh::kTrailCount, 0);
    v.set_u32(veh::kRequester, req.u32(spawn::kRequester));
    if (v.has(vflag::kCounted)) write32(rdram, kMatchLimit, read32(rdram, kMatchLimit) + 1);

    if (v.kind() == kKindPlayer && (tank.u8(vtank::kFlags) & vtank::kFlagCharge) != 0) {
        v.set_u16(veh::kAmmo + 2 * 17, 1);
        // Weapon 17 always gets its one round here, but a secondary chosen by the cheat or an item
        // is kept.
        if (v.u32(veh::kSecondary) == 0) v.set_u32(veh::kSecondary, 17);
    }
    // A player vehicle made on frame 0 is not cloaked. One made on frame 500 is cloaked with
    // kCloakEnd at 590. The block must follow the general write of -1 to kReveal, which it
    // replaces with -100.
    if (call_at_u32(rdram, ctx, kGameTypeIn714) == 0 && v.kind() == kKindPlayer && frame_counter(rdram) != 0) {
        v.set_s32(veh::kReveal, -100);
        v.set_s32(veh::kCloakEnd, frame_counter(rdram) + 90);
        v.set_flags(v.flags() | vflag::kCloaked);
    }
    v.set_s32(veh::kFlameStamp, -1000);
    v.set_s32(veh::kShadowStamp, -1000);
    kiln::ret_u32(ctx, record);
}

// Takes back the list link, the in-use total and the object's back pointer that class4_spawn set
// up. The rest of the record, kObject included, stays readable until the slot is filled again.
void vehicle_release(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    // A record released before would count the in-use total below zero, and its old pool object may now
    // belong to another object: only a live record is released, as a destruction does.
    if (!v.has(vflag::kInUse)) return;
    // Kept in a local because kKind is overwritten below, while the final call still has to name
    // the kind the vehicle had.
    const int32_t kind = v.kind();
    tank_list_unlink(rdram, v.tank(), v.addr, kind);
    write16(rdram, kVehicleInUse, static_cast<uint16_t>(kiln::read16(rdram, kVehicleInUse) - 1));
    v.set_flags(v.flags() & ~vflag::kInUse);
    write32(rdram, v.object() + 0xC, 0);
    v.set_u32(veh::kKind, static_cast<uint32_t>(kKindReleased));
    call_at(rdram, ctx, kFunc80089F40, {v.addr, static_cast<uint32_t>(kind), 4, 0});
}

void sfx_play_auto(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t sound = kiln::arg_u32(ctx, 1);
    if (v.has(vflag::kPad)) {
        call_at(rdram, ctx, kSfxPlay, {sound});
    } else {
        // The coordinates are read as raw words because the call takes float bits, as f32_bits
        // supplies for the 1.0.
        call_at(rdram, ctx, kSfxPlayAt, {sound, v.u32(veh::kX), v.u32(veh::kY), kiln::f32_bits(1.0f), v.area()});
    }
}

void object_stop_sound(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    // The third handle is stopped first, then the first and the second. Zero means no sound, and
    // clearing each handle once stopped makes a second call do nothing.
    for (uint32_t off : {veh::kSounds + 8, veh::kSounds, veh::kSounds + 4}) {
        const uint32_t handle = v.u32(off);
        if (handle == 0) continue;
        call_at(rdram, ctx, kSndStopHandle, {handle, 0});
        v.set_u32(off, 0);
    }
}

// Answers 1 for a record that is in use and not in a sequence. A null record answers 0 without a
// memory read, so callers need no test of their own.
void object_flag_test(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    uint32_t usable = 0;
    if (record != 0) {
        const uint32_t flags = read32(rdram, record + veh::kFlags);
        usable = (flags & vflag::kInUse) != 0 && (flags & vflag::kSequence) == 0 ? 1 : 0;
    }
    kiln::ret_u32(ctx, usable);
}

void is_pair_2_and_1(uint8_t*, RegisterContext* ctx) {
    const bool first = kiln::arg_u32(ctx, 0) == 2;
    const bool second = kiln::arg_u32(ctx, 1) == 1;
    // r4 also carries the first argument, so both arguments are read before it is overwritten. It
    // reports the first comparison alone: for (2, 0) the result is 0 while r4 is 1.
    ctx->r4 = first ? 1 : 0;
    kiln::ret_u32(ctx, first && second ? 1 : 0);
}

// Weapon 1 takes its interval from the vehicle's type, the others from a table of one byte per
// weapon, so at most 255. Only weapon 1 is shortened on a rail: 30 with a divisor of 4.0 is 7.5,
// returned as 7.
void weapon_refire_interval(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t weapon = kiln::arg_u32(ctx, 1);
    int32_t interval;
    if (weapon == 1) {
        interval = kiln::reads32(rdram, v.type_record() + vtype::kRefire);
        if (v.u32(veh::kRail) != 0) {
            interval = kiln::trunc_w(static_cast<float>(interval) / readf32(rdram, kRailRefireDivisor));
        }
    } else {
        interval = read8(rdram, kRefireBytes + weapon);
    }
    kiln::ret_s32(ctx, interval);
}

}  // namespace game
