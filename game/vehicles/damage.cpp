// Damage, contacts and destruction of vehicles: the class-4 event routine, the contact and hit
// responses, the damage step they share, and the destruction with its effects, scoring and release.
#include "vehicles/vehicles.hpp"
// Its part of that header: object_hit_notify, vehicle_hit_response, vehicle_contact_event and 3 more.

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "system/math_calls.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;

constexpr uint32_t kArmourKickFactor = 0x8007191C;
constexpr uint32_t kKickDivisor = 0x80071920;
constexpr uint32_t kKickRandom = 0x80071924;
constexpr uint32_t kKickBase = 0x80071928;
constexpr uint32_t kBlastRandom = 0x80071E18;
constexpr uint32_t kBlastBase = 0x80071E1C;
constexpr uint32_t kBlastFactor = 0x80071E20;
constexpr uint32_t kLiftRange = 0x80071E24;
constexpr uint32_t kLiftStep = 0x80071E28;
constexpr uint32_t kLargeSize = 0x80072224;
constexpr uint32_t kBlastEffect = 0x80115BC8;
constexpr uint32_t kType11EffectA = 0x803A5660;
constexpr uint32_t kType11EffectB = 0x803A56C0;
// The comparison is strict: a destroying hit of 500 gives mode 0, one of 501 gives mode 2.
constexpr uint32_t kHeavyHit = 500;
// A request to choose by damage. It is replaced before the destruction is called and does not
// reach it.
constexpr int32_t kModeDefault = -1;

// Push-back of a contact: speed factor (or none), then the random bound, base and factor of its strength.
struct PushBack {
    // Matched against the first word of the collision record.
    int32_t kind;
    bool sets_factor;
    uint32_t factor_constant;  // 0: the speed factor becomes 0
    uint32_t random;
    uint32_t base;
    uint32_t strength;
};
// Kinds 7 and 10 share all their constants. Kind 9 leaves the speed factor alone, and kind 11 sets
// it to 0. Kinds not listed here go on to the switch in vehicle_collision_response.
constexpr PushBack kPushBacks[] = {
    {7, true, 0x80071E3C, 0x80071E38, 0x80071E40, 0x80071E44},
    {10, true, 0x80071E3C, 0x80071E38, 0x80071E40, 0x80071E44},
    {9, false, 0, 0x80071E48, 0x80071E4C, 0x80071E50},
    {11, true, 0, 0x80071E2C, 0x80071E30, 0x80071E34},
};

// A kick at angle a shakes the body springs and stops their motion.
void kick(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, float strength, uint32_t angle) {
    // The cosine part is added to the first spring and the sine part taken from the second. The
    // callers that know a direction pass it relative to the vehicle's heading, so the shake
    // follows the body and not the world.
    const float c = cos_of(rdram, ctx, angle);
    v.set_f32(veh::kSpring1, v.f32(veh::kSpring1) + strength * c);
    const float s = sin_of(rdram, ctx, angle);
    v.set_f32(veh::kSpring2, v.f32(veh::kSpring2) - strength * s);
    v.set_f32(veh::kSpring1Rate, 0.0f);
    v.set_f32(veh::kSpring2Rate, 0.0f);
}

// Turns an index into a tank address, with 0 for no tank, which is the form damage_step expects
// for its attacker.
uint32_t tank_or_none(uint32_t index) { return index == kNoTank ? 0 : vehicle_tank_at(index); }

// The damage step every hit ends in. A mode of kModeDefault destroys in mode 2 for heavy hits.
void damage_step(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, int32_t damage, uint32_t attacker,
                 int32_t mode) {
    // A hit on one's own team brings the attacker a message but doesn't lessen the damage; it is
    // sent even when the cheat below then blocks the hit.
    if (attacker != 0 && read32(rdram, attacker + vtank::kTeam) == read32(rdram, v.tank() + vtank::kTeam)) {
        call_at(rdram, ctx, kPostMessageWithSfx, {attacker, 7});
    }
    // The cheat covers vehicles with the pad flag, and only while the self-hit flag is 0.
    if (kiln::read8(rdram, kCheatInvincibility) != 0 && kiln::read16(rdram, kSelfHitFlag) == 0 && v.has(vflag::kPad)) {
        return;
    }
    v.set_s32(veh::kHp, v.s32(veh::kHp) - damage);
    // A reveal of -1 is left alone; any other value is stamped with the current frame by each hit
    // that counts.
    if (v.s32(veh::kReveal) != -1) v.set_s32(veh::kReveal, kiln::reads32(rdram, kFrameCounter));
    if (v.s32(veh::kHp) >= 1) return;
    // The destruction sees 1 hit point, not 0 or less. With 100 points, a hit of 600 gives -500,
    // which is set to 1, and the vehicle goes in mode 2.
    v.set_s32(veh::kHp, 1);
    if (mode == kModeDefault) mode = damage > static_cast<int32_t>(kHeavyHit) ? 2 : 0;
    // The destruction takes a tank index and not an address, so the attacker is turned back into
    // one here.
    const uint32_t destroyer = attacker != 0 ? kiln::read8(rdram, attacker + vtank::kIndex) : kNoTank;
    call_at(rdram, ctx, kObjectDestroyEffects, {v.addr, destroyer, static_cast<uint32_t>(mode)});
}

// An entity of 0xFFFF means none. The number stays in the record after the call, so each path of
// the destruction must come here at most once.
void free_entity(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v) {
    const uint16_t entity = v.u16(veh::kEntity);
    if (entity != 0xFFFF) call_at(rdram, ctx, kCellEntityFree, {entity});
}

// Raises the corners close to a point. The range is compared with a squared distance, so the
// constant is itself a square.
void lift_corners_near(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, float cx, float cy) {
    const uint16_t entity = v.u16(veh::kEntity);
    if (entity == 0xFFFF) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs + 32);
    const uint32_t corners = frame.base() + kOutgoingArgs;
    call_at(rdram, ctx, kShapeCornersRotate, {entity_at(entity), corners});
    const float range = readf32(rdram, kLiftRange);
    const float lift = readf32(rdram, kLiftStep);
    for (uint32_t k = 0; k < 4; ++k) {
        const float dx = readf32(rdram, corners + 8 * k) - cx;
        const float dy = readf32(rdram, corners + 8 * k + 4) - cy;
        if (dx * dx + dy * dy >= range) continue;
        float raised = v.f32(veh::kCornerLift + 4 * k) + lift;
        // The step is also the upper bound, so repeated blasts don't stack: with a step of 2, a
        // corner at -1 goes to 1 and one at 0.5 stops at 2.
        if (raised > lift) raised = lift;
        v.set_f32(veh::kCornerLift + 4 * k, raised);
    }
}

}  // namespace

// A nonzero fourth argument asks for mode 1 should the hit destroy; 0 lets the damage decide.
void object_hit_notify(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    damage_step(rdram, ctx, v, kiln::arg_s32(ctx, 1), kiln::arg_u32(ctx, 2),
                kiln::arg_u32(ctx, 3) != 0 ? 1 : kModeDefault);
}

// Takes a hit through shield, front armour and damage step, then adds the kick, the rumble and the
// impulse. Either of the first two can end it early. The stack arguments are the point of impact,
// its angle, a value for the shield effect and a skip switch, where 1 passes both shield and
// armour.
void vehicle_hit_response(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    int32_t damage = kiln::arg_s32(ctx, 1);
    const uint32_t attacker = kiln::arg_u32(ctx, 2);
    const uint32_t point = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t angle = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t extra = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t skip = kiln::stack_arg_u32(rdram, ctx, 7);
    // Read up front because the rumble comes after the damage step, which can end in the release
    // of the vehicle.
    const uint8_t player = kiln::read8(rdram, v.tank() + vtank::kIndex);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    if (skip != 1) {
        const int32_t shield = v.s32(veh::kShield);
        if (shield > 0) {
            call_at(rdram, ctx, kClass57Spawn, {v.object(), point, static_cast<uint32_t>(damage), extra});
            call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x1D});
            v.set_s32(veh::kShield, shield - damage);
            // A shield that still holds absorbs the whole hit: no hit points are lost, and there
            // is no kick, rumble or impulse.
            if (shield - damage > 0) return;
            damage = shield;
        }
        if ((read32(rdram, v.type_record() + vtype::kFlags) & vtype::kFlagArmour) != 0) {
            const float s = sin_of(rdram, ctx, v.heading());
            const float c = cos_of(rdram, ctx, v.heading());
            // Projects the offset of the point onto the heading, whose direction is (sin, cos). A
            // positive value is a hit on the front half; at heading 0 it is simply the difference
            // in y.
            const float ahead =
                (readf32(rdram, point) - v.f32(veh::kX)) * s + (readf32(rdram, point + 4) - v.f32(veh::kY)) * c;
            if (ahead > 0.0f) {
                const bool pad = v.has(vflag::kPad);
                // Front armour lets a quarter through for pad vehicles and an eighth for the
                // others, in whole numbers: 100 becomes 25 or 12, and 7 on a vehicle without pad
                // becomes 0. The return then skips kick and impulse.
                damage_step(rdram, ctx, v, pad ? damage / 4 : damage / 8, attacker, kModeDefault);
                if (pad) call_at(rdram, ctx, kRumbleRequest, {player, static_cast<uint32_t>(damage / 4), 100, 0});
                return;
            }
        }
    }
    damage_step(rdram, ctx, v, damage, attacker, kModeDefault);
    // The kick grows in proportion to the damage, with a random part on top of the base.
    const float strength = readf32(rdram, kArmourKickFactor) * static_cast<float>(damage) /
                           readf32(rdram, kKickDivisor) *
                           (readf32(rdram, kKickBase) + random_float(rdram, ctx, readf32(rdram, kKickRandom)));
    // Taking off the heading turns the world angle into one relative to the body, as the springs
    // need; the impulse below uses the world angle.
    kick(rdram, ctx, v, strength, angle - v.heading());
    if (v.has(vflag::kPad)) call_at(rdram, ctx, kRumbleRequest, {player, static_cast<uint32_t>(damage), 100, 0});
    // The mover reads the point of impact from its fifth word, which the vehicle's steps leave
    // unnamed: the hit's own point is the one that turns the vehicle about its centre.
    call_at(rdram, ctx, kMotionApplyHit,
            {v.addr + veh::kMover, v.addr + veh::kX, kiln::f32_bits(static_cast<float>(damage * 80)), angle, point});
    // "Stinger Weapons": the game's patched return leaves the impact point in s3 for its caller.
    if (get_cheat_value(5) != 0) ctx->r19 = kiln::sext32(point);
}

// Answers a contact by the class of the other object, the word at its offset 4. The hit record
// starts with the point of impact and holds the angle at 0xC, the damage at 0x10 and the attacker
// at 0x14. Classes not handled here leave the result unwritten.
void vehicle_contact_event(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t hit = kiln::arg_u32(ctx, 2);
    const uint32_t result = kiln::arg_u32(ctx, 3);
    const int32_t cls = kiln::reads32(rdram, other + 4);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    switch (cls) {
        case 4: {
            // Written before the lookup, so the contact is answered even when the other object has
            // no vehicle.
            kiln::write32(rdram, result, 1);
            const uint32_t other_vehicle = read32(rdram, other + 0xC);
            if (other_vehicle == 0) return;
            const float large = readf32(rdram, kLargeSize);
            // The other vehicle must have exactly the large size and this one less, so two large
            // vehicles take the ordinary path. The crush names mode 1 itself, since 10000 would
            // otherwise count as a heavy hit and give mode 2. The other vehicle's tank gets the
            // credit.
            if (readf32(rdram, other_vehicle + veh::kSize) == large && v.f32(veh::kSize) < large) {
                damage_step(rdram, ctx, v, 10000, read32(rdram, other_vehicle + veh::kTank), 1);
            } else {
                call_at(rdram, ctx, kVehicleDamageApply, {v.addr, other_vehicle, hit, result});
            }
            return;
        }
        case 11:
        case 37:
        case 38:
        case 50:
            call_at(rdram, ctx, kVehicleHitResponse,
                    {v.addr, read32(rdram, hit + 0x10), read32(rdram, hit + 0x14), 0, hit,
                     kiln::read16(rdram, hit + 0xC), result + 4, 0});
            // The shield is read after the hit: 5 says that it still stands, while a shield used
            // up by this very hit gives 1. Class 11 gives 1 in either case.
            kiln::write32(rdram, result, cls != 11 && v.s32(veh::kShield) > 0 ? 5 : 1);
            return;
        case 28:
            // This class is acknowledged but does no damage.
            kiln::write32(rdram, result, 1);
            return;
        case 35: {
            const int32_t type = v.type();
            if (type == 2 || type == 12 || type == 13 || type == 14) {
                // These types take a third, rounded toward zero: 100 becomes 33. The hit record
                // itself is changed, so whoever reads it afterwards sees the lower value.
                kiln::write32(rdram, hit + 0x10, static_cast<uint32_t>(kiln::reads32(rdram, hit + 0x10) / 3));
            }
            // The final 1 makes this class pass shield and front armour, unlike the classes above.
            call_at(rdram, ctx, kVehicleHitResponse,
                    {v.addr, read32(rdram, hit + 0x10), read32(rdram, hit + 0x14), 0, hit,
                     kiln::read16(rdram, hit + 0xC), result + 4, 1});
            kiln::write32(rdram, result, 1);
            return;
        }
        default:
            return;
    }
}

// Finds the vehicle through the object's word at 0xC and hands the event on by its code; an object
// without a vehicle ignores every code.
void class4_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t record = kiln::arg_u32(ctx, 3);
    const uint32_t result = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t vehicle = read32(rdram, object + 0xC);
    if (vehicle == 0) return;
    const Vehicle v{{rdram, vehicle}};
    switch (code) {
        case 0:
            call_at(rdram, ctx, kVehicleContactEvent, {vehicle, other, record, result});
            break;
        case 1:
            call_at(rdram, ctx, kPartMatrixBuild, {vehicle, other, record, result});
            break;
        case 2:
            call_at(rdram, ctx, kObjectStopSound, {vehicle});
            break;
        case 3:
            // Damage by this code goes straight to the hit points, past shield and armour, and
            // gives no kick. The record names the attacker by index, so it is turned into an
            // address first.
            damage_step(rdram, ctx, v, kiln::reads32(rdram, record + 0xC), tank_or_none(read32(rdram, record + 0x10)),
                        kModeDefault);
            break;
        case 4:
            // Only a vehicle in the named area answers. Clearing the high four contact bits lets
            // vehicle_blast_event reach its corners again; the low four are kept.
            if (v.area() == kiln::read8(rdram, record)) {
                kiln::write8(rdram, result, 2);
                v.set_u16(veh::kContactBits, v.u16(veh::kContactBits) & 0x0FFF);
            }
            break;
        case 5:
            call_at(rdram, ctx, kVehicleBlastEvent, {vehicle, other, record, result});
            break;
        default:
            break;
    }
}

// Handles a collision record whose first word is its kind. The plain push-backs come from the
// table and return at once, so the switch sees the remaining kinds.
void vehicle_collision_response(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t m = kiln::arg_u32(ctx, 1);
    const int32_t kind = kiln::reads32(rdram, m);
    for (const PushBack& p : kPushBacks) {
        if (p.kind != kind) continue;
        if (p.sets_factor)
            v.set_f32(veh::kSpeedFactor, p.factor_constant != 0 ? readf32(rdram, p.factor_constant) : 0.0f);
        const float strength =
            readf32(rdram, p.strength) * (readf32(rdram, p.base) + random_float(rdram, ctx, readf32(rdram, p.random)));
        // The angle is fixed, so these push-backs shake the body the same way whatever its
        // heading.
        kick(rdram, ctx, v, strength, 0x8000);
        return;
    }
    switch (kind) {
        case 6:
            call_at(rdram, ctx, kFunc8008ECB4, {v.addr, read32(rdram, m + 8), 1});
            call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x18});
            // The sound and the first call happen in any game type; the score depends on this
            // check.
            if (call_at_u32(rdram, ctx, kGameTypeIn714) != 0) {
                call_at(rdram, ctx, kTankScoreAdd, {v.tank(), 0x19});
            }
            return;
        case 8:
            if (!v.has(vflag::kWaiting | vflag::kReentered)) {
                v.set_flags(v.flags() | vflag::kWaiting);
                v.set_f32(veh::kReentryCount, 0.0f);
                v.set_u32(veh::kReentryList, read32(rdram, m + 8));
            }
            return;
        case 12:
        case 13: {
            // The heading runs between the blast point at 0x10 of the record and the vehicle; less
            // the vehicle's own heading it gives the kick in terms of the body.
            const uint32_t heading = call_at_u32(rdram, ctx, kPointHeading, {m + 0x10, v.addr + veh::kX});
            const float strength =
                readf32(rdram, kBlastFactor) *
                (readf32(rdram, kBlastBase) + random_float(rdram, ctx, readf32(rdram, kBlastRandom)));
            kick(rdram, ctx, v, strength, heading - v.heading());
            damage_step(rdram, ctx, v, kiln::reads32(rdram, m + 8), tank_or_none(read32(rdram, m + 0xC)), kModeDefault);
            // Kinds 12 and 13 differ in this step alone: 13 also lifts the corners near the blast
            // point.
            if (kind == 13) lift_corners_near(rdram, ctx, v, readf32(rdram, m + 0x10), readf32(rdram, m + 0x14));
            return;
        }
        default:
            return;
    }
}

// Runs the whole end of a vehicle: scores and losses, mounted objects, sound and effect, wreck or
// debris, then the links and the release. Modes 0 and 1 leave a wreck, mode 2 debris, and any
// other mode neither. The record is read throughout, so the release must stay last.
void object_destroy_effects(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t destroyer = kiln::arg_u32(ctx, 1);
    int32_t mode = kiln::arg_s32(ctx, 2);
    // A record not in use is left alone, so nothing is scored or spawned for it.
    if (!v.has(vflag::kInUse)) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const uint32_t t = v.tank();
    const kiln::RecordView type{rdram, v.type_record()};
    const uint32_t team = read32(rdram, t + vtank::kTeam);
    if (destroyer != kNoTank) {
        const uint32_t k = vehicle_tank_at(destroyer);
        // Nobody scores for a vehicle of the same team, nor when no tank is named as destroyer.
        if (read32(rdram, k + vtank::kTeam) != team) {
            call_at(rdram, ctx, kTeamScoreAdd, {destroyer, 1});
            call_at(rdram, ctx, kTankScoreAdd, {k, type.u32(vtype::kKillMessage)});
        }
    }
    // Losses are counted for the player kind alone, once for the team and once for the tank.
    if (v.kind() == kKindPlayer) {
        kiln::write16(rdram, team + vteam::kLosses,
                      static_cast<uint16_t>(kiln::read16(rdram, team + vteam::kLosses) + 1));
        kiln::write16(rdram, t + vtank::kLosses, static_cast<uint16_t>(kiln::read16(rdram, t + vtank::kLosses) + 1));
    }
    // The loop stops at two attachments even if the count byte says more.
    for (uint32_t i = 0; i < v.u8(veh::kAttachCount) && i < 2; ++i) {
        call_at(rdram, ctx, kClass16KillMounted, {v.u32(veh::kAttach + 4 * i), v.object()});
    }
    call_at(rdram, ctx, kClass7DropAll, {v.addr});
    if (v.has(vflag::kCounted)) kiln::write32(rdram, kMatchLimit, read32(rdram, kMatchLimit) - 1);
    // Mode 1 needs a part that some types lack; they change to mode 2 here, before the sound and
    // the remains are chosen, so that both follow the new mode.
    if (mode == 1 && type.u32(vtype::kPartMarker) == vtype::kMissingPart) mode = 2;

    const uint32_t position = v.addr + veh::kX;
    const uint32_t one = kiln::f32_bits(1.0f);
    if (mode == 0 || mode == 1 || mode == 2) {
        const uint32_t sound = v.type() == 1 ? 6 : (mode == 2 ? 0x20 : 0x21);
        call_at(rdram, ctx, kSfxPlayAt, {sound, v.u32(veh::kX), v.u32(veh::kY), one, v.area()});
        call_at(rdram, ctx, kEffectSpawn, {position, v.heading(), v.area(), one, kBlastEffect, 0});
    }
    if (mode == 0 || mode == 1) {
        if (v.type() == 11) {
            call_at(
                rdram, ctx, kClass49Spawn,
                {position, v.heading(), v.area(), read32(rdram, kType11EffectA), read32(rdram, kType11EffectB), 60});
            // Type 11 leaves no wreck to take over its entity, so it is freed here.
            free_entity(rdram, ctx, v);
        } else {
            const uint32_t wreck = call_at_u32(rdram, ctx, kSpawnWithCellEntity,
                                               {static_cast<uint32_t>(v.type()), position, v.area(), v.heading(), t,
                                                v.u16(veh::kEntity), mode == 1 ? 1u : 0u});
            // The wreck is given the vehicle's cell entity and keeps it. It is freed here only
            // when no wreck came about; freeing it in both cases would take it from under the new
            // wreck.
            if (wreck == 0) free_entity(rdram, ctx, v);
        }
    } else if (mode == 2) {
        free_entity(rdram, ctx, v);
        const uint32_t list = read32(rdram, kModelTable + 4 * type.u32(vtype::kDebris));
        // A type whose table entry is 0 simply leaves no debris. Otherwise the pieces take the
        // three colour bytes of the tank.
        if (list != 0) {
            const kiln::RecordView tank{rdram, t};
            call_at(rdram, ctx, kClass64SpawnRandom,
                    {list, position, v.heading(), v.area(), 0, 0, tank.u8(vtank::kColour), tank.u8(vtank::kColour + 1),
                     tank.u8(vtank::kColour + 2)});
        }
    } else {
        // Without wreck or debris the entity still has to go, or it would outlive its vehicle.
        free_entity(rdram, ctx, v);
    }

    const uint8_t player = kiln::read8(rdram, t + vtank::kIndex);
    if (v.has(vflag::kPad)) {
        call_at(rdram, ctx, kHudPlayerValuesClear, {player});
        // Radar flags are cleared for players 0 and 1 only; the values on the display go for any
        // pad vehicle.
        if (player < 2) kiln::write16(rdram, kRadarFlags + 2 * player, 0);
    }
    // The tank hears of the loss while the record still stands, as it is handed the vehicle's
    // address.
    if (v.has(vflag::kPad) || v.kind() == kKindPlayer) call_at(rdram, ctx, kTankVehicleLost, {t, v.addr});
    if (kiln::reads32(rdram, kGameModeSetting) != kTouchOnlyMode && v.type() != 11) {
        call_at(rdram, ctx, kClass8Spawn, {position, v.area(), 8, 210, team, 0});
    }
    call_at(rdram, ctx, kObjectStopSound, {v.addr});
    const uint32_t requester = v.u32(veh::kRequester);
    if (requester != 0 && read32(rdram, requester + 4) == 13) {
        // Takes the vehicle off its requester's byte, as a change of side does. The link is not
        // cleared here, since the record is released next.
        kiln::write8(rdram, requester + 0x2B, static_cast<uint8_t>(kiln::read8(rdram, requester + 0x2B) - 1));
    }
    call_at(rdram, ctx, kVehicleRelease, {v.addr});
}

}  // namespace game
