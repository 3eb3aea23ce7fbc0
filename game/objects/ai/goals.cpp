// The goal of a computer-driven vehicle (the point or object it aims and fires at) and the choice of
// the weapon to fire at it.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

// Sets and clears the goal record, reads it back as a point or heading, and picks the weapon for
// it. Every setter goes through one clearing routine that wipes the firing state and loads a
// parameter word of the setter's own; the object setters then add object, point and valid flag.
// The point and heading readers check that flag before using the coordinates. The weapon choice
// works from the distance to the point, the vehicle's reach and up to two random draws.
constexpr uint32_t kParamClear = 0x800716F0;
constexpr uint32_t kParamKind1 = 0x800716F4;
constexpr uint32_t kParamRecord = 0x800716F8;
constexpr uint32_t kParamVehicle = 0x800716FC;
constexpr uint32_t kSpecialChanceBound = 0x8007175C;
constexpr uint32_t kTankSpecialFirst = 0x1F4;
constexpr uint32_t kTankSpecialSecond = 0x1F8;

// The stores every goal setter starts with.
void clear_goal(uint8_t* rdram, uint32_t v, uint8_t kind, uint32_t param) {
    write8(rdram, v + goal::kValid, 0);
    write8(rdram, v + goal::kKind, kind);
    // Covers each word from x to the next-burst time, so these fields must stay adjacent. The
    // object's word is not cleared and may still name the old target.
    for (uint32_t off = goal::kX; off <= goal::kNextBurst; off += 4) write32(rdram, v + off, 0);
    write16(rdram, v + goal::kE4, 0);
    write8(rdram, v + goal::kLastWeapon, 0);
    write8(rdram, v + goal::kShots, 0);
    write32(rdram, v + goal::kParam, read32(rdram, param));
}

void set_goal_object(uint8_t* rdram, uint32_t v, uint32_t object, uint8_t kind, uint32_t param, uint32_t position) {
    // Must come before the stores below, since it zeroes the point and the valid flag. The object
    // is read without a zero check, so callers pass a real one.
    clear_goal(rdram, v, kind, param);
    write32(rdram, v + goal::kObject, object);
    write8(rdram, v + goal::kValid, 1);
    writef32(rdram, v + goal::kX, readf32(rdram, object + position));
    writef32(rdram, v + goal::kY, readf32(rdram, object + position + 4));
}

// The weapon of a special-weapon id, 0 for none; two ids have a range.
uint32_t special_weapon(int32_t id, float d, float range15, float range17) {
    // A result of 0 also covers an id whose range is too short, which lets the caller try the
    // other slot. A distance equal to the range still counts as inside.
    switch (id) {
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        case 10:
            return 9;
        case 15:
            return d <= range15 ? 12 : 0;
        case 17:
            return d <= range17 ? 14 : 0;
        default:
            return 0;
    }
}

}  // namespace

void target_is_valid(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t o = kiln::arg_u32(ctx, 1);
    // The zero check stands first so that no field of a missing object is read. Argument 0, the
    // vehicle, is not used.
    bool valid = o != 0 && read32(rdram, o + 4) == 16 && read32(rdram, o) != 0 && read32(rdram, o + 0x40) == 0;
    if (valid) {
        const uint8_t state = read8(rdram, o + 0x1F);
        valid = state != 1 && state != 3;
    }
    kiln::ret_u32(ctx, valid ? 1 : 0);
}

void goal_clear(uint8_t* rdram, RegisterContext* ctx) { clear_goal(rdram, kiln::arg_u32(ctx, 0), 0, kParamClear); }

void goal_clear_kind1(uint8_t* rdram, RegisterContext* ctx) {
    clear_goal(rdram, kiln::arg_u32(ctx, 0), 1, kParamKind1);
}

void goal_set_record(uint8_t* rdram, RegisterContext* ctx) {
    set_goal_object(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), 5, kParamRecord, 0x10);
}

void goal_set_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    set_goal_object(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), 6, kParamVehicle, 0x0C);
}

void goal_point(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    // Returns the address of the point inside the record, not a copy, so it follows later updates;
    // 0 means there is no valid goal.
    kiln::ret_u32(ctx, read8(rdram, v + goal::kValid) != 0 ? v + goal::kX : 0);
}

void goal_heading(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    // Without a goal the vehicle's own heading is returned and the out word is 0, so a caller can
    // tell this from a goal straight ahead.
    if (read8(rdram, v + goal::kValid) == 0) {
        write32(rdram, out, 0);
        kiln::ret_u32(ctx, kiln::read16(rdram, v + veh::kHeading));
        return;
    }
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    // The difference vector is passed by address, so it lies in the frame above the area kept for
    // outgoing arguments.
    const uint32_t d = frame.base() + kOutgoingArgs;
    writef32(rdram, d, readf32(rdram, v + goal::kX) - readf32(rdram, v + veh::kX));
    writef32(rdram, d + 4, readf32(rdram, v + goal::kY) - readf32(rdram, v + veh::kY));
    const uint32_t heading = call_at_u32(rdram, ctx, kVec2Heading, {d}) & 0xFFFFu;
    write32(rdram, out, 1);
    kiln::ret_u32(ctx, heading);
}

void weapon_choose(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const float d = estimate(rdram, site::kWeaponChoose, v + veh::kX, v + goal::kX);
    // Returning before any draw keeps the random sequence untouched for a vehicle out of reach. A
    // distance equal to the reach goes on.
    if (readf32(rdram, v + av::kReach) < d) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    ctx->f12.fl = readf32(rdram, kSpecialChanceBound);
    call_at(rdram, ctx, kRandomFloat);
    const float x = ctx->f0.fl;
    // A chance equal to the draw gives weapon 1, so a chance of 0 gives no special weapon even
    // when 0 is drawn.
    if (readf32(rdram, v + av::kSpecialChance) <= x) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    const uint32_t tank = read32(rdram, v + veh::kTank);
    // Bit 0 decides which slot is tried first, so neither of the tank's two special weapons is
    // always preferred.
    const bool first_is_a = (call_at_u32(rdram, ctx, kRandomU32) & 1) != 0;
    const uint32_t first_slot = first_is_a ? kTankSpecialFirst : kTankSpecialSecond;
    const uint32_t second_slot = first_is_a ? kTankSpecialSecond : kTankSpecialFirst;
    // The first choice's range words depend on the slot it came from; the second choice has its own.
    const bool from_a = first_slot == kTankSpecialFirst;
    uint32_t w =
        special_weapon(kiln::reads32(rdram, tank + first_slot), d, readf32(rdram, from_a ? 0x800717A4 : 0x80071844),
                       readf32(rdram, from_a ? 0x800717A8 : 0x80071848));
    // Example: id 15 at distance 1500 with a range of 1000 gives 0, then id 1 in the other slot
    // gives weapon 2.
    if (w == 0) {
        w = special_weapon(kiln::reads32(rdram, tank + second_slot), d, readf32(rdram, 0x800717F4),
                           readf32(rdram, 0x800717F8));
    }
    // When neither slot yields a weapon the answer is 1, which leaves 0 to mean out of reach.
    kiln::ret_u32(ctx, w == 0 ? 1 : w);
}

}  // namespace game::ai
