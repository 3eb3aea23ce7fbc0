// Blasts that reach vehicles (lift, push, spin and damage, or for kind 1 a stun or a change of
// sides), the roll the kind-1 blast makes, and the move of a vehicle from one tank to another.
#include "vehicles/vehicles.hpp"
// Its part of that header: random_scatter, vehicle_change_side, vehicle_blast_convert and vehicle_blast_event.

#include <cmath>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/shared_effects.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;

// Type 11 marks its AI status; any other type enters AI state 26 for that many frames.
void stun(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, uint32_t frames) {
    // The or keeps the other AI status bits. A type-11 vehicle gets no duration, since frames is
    // used on the other path alone.
    if (v.type() == 11) {
        v.set_u8(veh::kAiStatus, static_cast<uint8_t>(v.u8(veh::kAiStatus) | 0x10));
    } else {
        call_at(rdram, ctx, kActorStateStep, {v.addr, frames, 0});
    }
}

}  // namespace

// Returns 0 when the roll succeeds, with a frame count written to out, and 1 when it fails, with
// out left untouched. The chance is base percent near the centre and grows linearly beyond the
// inner bound. With constants 0.5 and 2.0, base 20 and r2 1000, the bound is 500; d2 = 750 gives t
// = 250 / 1000 x 2 = 0.5 and a chance of 20 + 80 x 0.5 = 60.
void random_scatter(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t base = kiln::arg_u32(ctx, 0);
    const uint32_t factor = kiln::arg_u32(ctx, 1);
    const float d2 = static_cast<float>(kiln::arg_s32(ctx, 2));
    const float r2 = static_cast<float>(kiln::arg_s32(ctx, 3));
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 4);
    float t = 0.0f;
    uint32_t chance = base;
    // Both distances are squared, so the factor scales the squared radius: 0.5 here means about
    // 0.71 of the radius itself.
    const float inner = r2 * readf32(rdram, 0x80072280);
    if (d2 >= inner) {
        t = (d2 - inner) / r2 * readf32(rdram, 0x80072284);
        const float p0 = static_cast<float>(static_cast<int32_t>(base));
        chance = float_to_unsigned(p0 + (100.0f - p0) * t, readf32(rdram, 0x80072288));
    }
    // The remainder lies in 0 to 99, so a chance of 100 cannot fail and a chance of 0 cannot
    // succeed. A failed roll returns before the float draw below and uses up one random number
    // less.
    const uint32_t roll = (call_at_u32(rdram, ctx, kRandomU32) % 100) & 0xFF;
    if (roll >= chance) {
        kiln::ret_u32(ctx, 1);
        return;
    }
    const float spread = readf32(rdram, 0x80072294) + random_float(rdram, ctx, readf32(rdram, 0x8007228C));
    // The first term shrinks as t grows, so a vehicle further out is held for less time even
    // though its roll succeeds more easily. The factor counts in units of 30 frames: 2 scales the
    // product by 60. The result is cut to a whole number.
    const float frames = (readf32(rdram, 0x80072298) - t / readf32(rdram, 0x80072290)) * spread *
                         static_cast<float>(30 * static_cast<int32_t>(factor));
    kiln::write32(rdram, out, static_cast<uint32_t>(kiln::trunc_w(frames)));
    kiln::ret_u32(ctx, 0);
}

// Moves a vehicle into the lists of tank n. The old tank, the old kind and the next link must stay
// in the record until the unlink has run; after that they are overwritten for the new list.
void vehicle_change_side(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t n = kiln::arg_u32(ctx, 1);
    const int32_t old_kind = v.kind();
    if (old_kind == kKindPlayer) return;
    // A counted vehicle keeps its tank and is held for 60 frames instead; this comes before the
    // message and before any list is touched.
    if (v.has(vflag::kCounted)) {
        stun(rdram, ctx, v, 60);
        return;
    }
    call_at(rdram, ctx, kPostMessageWithSfx, {n, 1});
    const uint32_t requester = v.u32(veh::kRequester);
    // The requester's byte at 0x2B goes down by one for the leaving vehicle, but only while the
    // word at its offset 4 reads 13. Clearing the link afterwards keeps the destruction path from
    // taking the same vehicle off a second time.
    if (requester != 0 && read32(rdram, requester + 4) == 13) {
        kiln::write8(rdram, requester + 0x2B, static_cast<uint8_t>(kiln::read8(rdram, requester + 0x2B) - 1));
        v.set_u32(veh::kRequester, 0);
    }
    // Kind 4 stands for the state between two lists: this call reports old kind to 4, the one at
    // the end 4 to new kind. A kind-1 vehicle that becomes kind 2 gives (1, 4) and then (4, 2).
    call_at(rdram, ctx, kFunc80089F40, {v.addr, static_cast<uint32_t>(old_kind), 4, 0});
    tank_list_unlink(rdram, v.tank(), v.addr, old_kind);
    // Kinds 1 to 3 don't carry over; the flag of the new tank picks 2 or 1. A kind-3 vehicle
    // joining a tank without the flag becomes kind 1.
    int32_t kind = kKindPlayer;
    if (old_kind >= 1 && old_kind <= 3)
        kind = (kiln::read8(rdram, n + vtank::kFlags) & vtank::kFlagKindTwo) != 0 ? 2 : 1;
    const uint32_t head = n + vtank::kLists + 4 * static_cast<uint32_t>(kind);
    // The vehicle goes in at the head of the list. Its next link must take the old head before the
    // head is overwritten, or the rest of the list would be lost.
    v.set_u32(veh::kNext, read32(rdram, head));
    kiln::write32(rdram, head, v.addr);
    v.set_u32(veh::kTank, n);
    v.set_s32(veh::kKind, kind);
    v.set_u8(veh::kTankIndex, kiln::read8(rdram, n + vtank::kIndex));
    const uint32_t count = n + vtank::kCounts + static_cast<uint32_t>(kind);
    kiln::write8(rdram, count, static_cast<uint8_t>(kiln::read8(rdram, count) + 1));
    call_at(rdram, ctx, kFunc80089F40, {v.addr, 4, static_cast<uint32_t>(kind), 0});
}

// Tries to bring a vehicle over to the origin tank's side. Vehicles of the same team and those
// with the pad flag drop out before any sound or effect. The roll then decides: success (0) only
// stuns, failure (1) changes the side. The damage in the second argument is not read.
void vehicle_blast_convert(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t origin = kiln::arg_u32(ctx, 2);
    const uint32_t d2 = kiln::arg_u32(ctx, 3);
    const uint32_t r2 = kiln::stack_arg_u32(rdram, ctx, 4);
    // A kind-1 blast without origin tank has no side to convert to.
    if ((origin & 0xFF) == kNoTank) return;
    const uint32_t origin_tank = vehicle_tank_at(origin & 0xFF);
    if (read32(rdram, origin_tank + vtank::kTeam) == read32(rdram, v.tank() + vtank::kTeam)) return;
    if (v.has(vflag::kPad)) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t scratch = frame.base() + kOutgoingArgs;
    call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x12});
    call_at(rdram, ctx, kClass47SpawnGroup, {v.addr + veh::kX, v.area(), kiln::f32_bits(0.4f), 12});
    const int32_t type = v.type();
    // These three types get the sound and the spawned group, but neither a stun nor a change of
    // side.
    if (type == 12 || type == 13 || type == 14) return;
    const uint32_t level = read32(rdram, kCurrentStepRecord);
    // Two bytes of the current step record set the base chance and the duration factor, so both
    // vary with that record.
    if (call_at_u32(rdram, ctx, kRandomScatter,
                    {kiln::read8(rdram, level + 0x60), kiln::read8(rdram, level + 0x61), d2, r2, scratch}) == 0) {
        // The frame count has to be read first, because the effect position is built in the same
        // scratch words and overwrites it.
        const uint32_t frames = read32(rdram, scratch);
        kiln::writef32(rdram, scratch, v.f32(veh::kX));
        kiln::writef32(rdram, scratch + 4, v.f32(veh::kY));
        kiln::writef32(rdram, scratch + 8,
                       v.f32(veh::kZ) + static_cast<float>(static_cast<int16_t>(
                                            kiln::read16(rdram, v.type_record() + vtype::kGunHeight))));
        call_at(rdram, ctx, kEffectSpawn, {scratch, 0, v.area(), kiln::f32_bits(1.0f), hidden_gun::kShot, 0});
        stun(rdram, ctx, v, frames);
        return;
    }
    const float size =
        readf32(rdram, 0x80072228) *
        static_cast<float>(static_cast<int16_t>(kiln::read16(rdram, v.type_record() + vtype::kWidthMin)));
    for (int i = 0; i < 3; ++i) call_at(rdram, ctx, kClass60Spawn, {v.addr, kiln::f32_bits(size), 0, 0});
    // This is not yet certain to convert: a counted vehicle is still stunned there and keeps its
    // tank.
    call_at(rdram, ctx, kVehicleChangeSide, {v.addr, origin_tank});
}

// The blast record holds x and y, the squared radius at 8, the origin tank at 0xC, the kind at
// 0x10 and the damage at 0x14. The high four contact bits remember which corners were reached, so
// a repeated call for the same blast skips them until class4_event clears them.
void vehicle_blast_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t vehicle = kiln::arg_u32(ctx, 0);
    const uint32_t blast = kiln::arg_u32(ctx, 2);
    if (vehicle == 0) return;
    const Vehicle v{{rdram, vehicle}};
    if (v.has(vflag::kSequence)) return;
    const float bx = readf32(rdram, blast);
    const float by = readf32(rdram, blast + 4);
    const float dx = v.f32(veh::kX) - bx;
    const float dy = v.f32(veh::kY) - by;
    const int32_t d2 = kiln::trunc_w(dx * dx + dy * dy);
    const int32_t radius2 = kiln::reads32(rdram, blast + 8);
    const uint16_t entity = v.u16(veh::kEntity);
    const uint32_t entity_record = entity_at(entity);
    const int32_t reach = entity != 0xFFFF ? kiln::reads16(rdram, entity_record + 0x20) : 0;
    // The entity's own reach widens the squared radius. The sum is taken in 64 bits so that a
    // large radius cannot wrap to a negative value.
    if (static_cast<int64_t>(d2) > static_cast<int64_t>(radius2) + reach) return;
    const uint32_t origin = read32(rdram, blast + 0xC);
    const int32_t damage = kiln::reads32(rdram, blast + 0x14);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 48);
    // Kind 1 is handed on before the entity check, so it also works on a vehicle without a cell
    // entity; the corners play no part in it.
    if (kiln::reads32(rdram, blast + 0x10) == 1) {
        call_at(
            rdram, ctx, kVehicleBlastConvert,
            {v.addr, static_cast<uint32_t>(damage), origin, static_cast<uint32_t>(d2), static_cast<uint32_t>(radius2)});
        return;
    }
    if (entity == 0xFFFF) return;
    // The 48 bytes hold four corners of two floats (32), the push vector (8) and the corner offset
    // (8).
    const uint32_t corners = frame.base() + kOutgoingArgs;
    const uint32_t push = corners + 32;
    const uint32_t offset = corners + 40;
    call_at(rdram, ctx, kShapeCornersRotate, {entity_record, corners});
    for (uint32_t k = 0; k < 4; ++k) {
        // The bits are read afresh for each corner, since the pass before has set its own mark in
        // them.
        const uint16_t bits = v.u16(veh::kContactBits);
        if ((bits & (0x1000u << k)) != 0) continue;
        const float cx = readf32(rdram, corners + 8 * k) - bx;
        const float cy = readf32(rdram, corners + 8 * k + 4) - by;
        // The test above used the vehicle's centre plus its reach; here each corner must itself
        // lie within the radius. A vehicle can pass the first and still get nothing.
        if (cx * cx + cy * cy > static_cast<float>(radius2)) continue;
        const uint32_t lift = veh::kCornerLift + 4 * k;
        // With the low four bits clear the lift is lowered, with no lower bound; otherwise it is
        // raised and held at the cap.
        if ((bits & 0xF) == 0) {
            v.set_f32(lift, v.f32(lift) - random_float(rdram, ctx, readf32(rdram, 0x80072238)));
        } else {
            const float cap = readf32(rdram, 0x8007222C);
            float raised = v.f32(lift) + random_float(rdram, ctx, cap);
            if (raised > cap) raised = cap;
            v.set_f32(lift, raised);
        }
        if ((bits & 0xF000) == 0) {
            // The first corner reached delivers the blast, measured from the vehicle's position.
            const float r = std::sqrt(static_cast<float>(d2));
            const float range = readf32(rdram, 0x80072230);
            // Within range the falloff drops linearly with distance: at half the range it is the
            // first constant less half the second. From range outwards it is a fixed value. Push,
            // spin and damage all scale with it.
            const float falloff = r < range ? readf32(rdram, 0x80072244) - readf32(rdram, 0x80072240) * r / range
                                            : readf32(rdram, 0x8007223C);
            kiln::writef32(rdram, push, dx);
            kiln::writef32(rdram, push + 4, dy);
            // The vector is normalized in place, so push holds a direction away from the blast
            // before the strength is multiplied in.
            call_at(rdram, ctx, kVec2Normalize, {push});
            const float strength =
                (readf32(rdram, 0x8007224C) + random_float(rdram, ctx, readf32(rdram, 0x80072248))) * falloff;
            kiln::writef32(rdram, push, readf32(rdram, push) * strength);
            kiln::writef32(rdram, push + 4, readf32(rdram, push + 4) * strength);
            call_at(rdram, ctx, kMotionAddImpulse, {v.addr + veh::kMover, push});
            // The corners are world positions; the spin needs the lever from the vehicle's centre
            // to the corner that was reached.
            kiln::writef32(rdram, offset, readf32(rdram, corners + 8 * k) - v.f32(veh::kX));
            kiln::writef32(rdram, offset + 4, readf32(rdram, corners + 8 * k + 4) - v.f32(veh::kY));
            const float spin_base = readf32(rdram, 0x80072234);
            const float spin = (spin_base + random_float(rdram, ctx, spin_base)) * falloff;
            call_at(rdram, ctx, kMotionAddSpin, {v.addr + veh::kMover, push, offset, kiln::f32_bits(spin)});
            const uint32_t attacker = (origin & 0xFF) == kNoTank ? 0 : vehicle_tank_at(origin & 0xFF);
            // The last argument 0 leaves the destruction mode to the damage step, which judges by
            // the damage after falloff, cut to a whole number.
            call_at(rdram, ctx, kObjectHitNotify,
                    {v.addr, static_cast<uint32_t>(kiln::trunc_w(static_cast<float>(damage) * falloff)), attacker, 0});
        }
        // The mark is merged into a fresh read and not into the earlier copy, so changes made by
        // the calls above are kept.
        v.set_u16(veh::kContactBits, static_cast<uint16_t>(v.u16(veh::kContactBits) | (0x1000u << k)));
    }
}

}  // namespace game
