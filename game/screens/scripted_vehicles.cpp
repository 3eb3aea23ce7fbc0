// The scripted vehicles and pop-up guns, and the effect command they share with the marker points.
#include "screens/scripted_things.hpp"
// Its part of that header: script_effect, script_run_vehicle and script_run_popup_gun.

#include <array>

#include "effects/missile.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/class21.hpp"
#include "level_objects/mines.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "world/shared_effects.hpp"

namespace game {

namespace {

using namespace scripted;

// Marks a gun that has no footprint; gun_move compares against it before freeing one.
constexpr uint16_t kNoFootprint = 0xFFFF;
constexpr uint32_t kFootprintKind = 0x1000;

// Indexed directly by the byte operand of command 9.
constexpr std::array<uint32_t, 6> kFireOnceWeapons = {1, 2, 3, 4, 9, 12};
// Indexed by the operand of command 10 minus one, because operand 0 there means the primary
// weapon. The value found also picks the ammunition counter.
constexpr std::array<uint32_t, 5> kSecondaryWeapons = {2, 3, 4, 9, 12};
// Indexed by the effect operand. The order matters because script_effect gives entries 0 and 1
// extra handling, and the 0 at index 6 makes that operand do nothing.
constexpr std::array<uint32_t, 11> kEffects = {level_object::kBigBlast,
                                               level_object::kDelayedEffect,
                                               mine::kTriggerEffect,
                                               mine::kBurstEffect,
                                               missile::kBlastEffect,
                                               class22::kDustEffect,
                                               0,
                                               0x80114EB0,
                                               0x80114EC8,
                                               0x80114EE0,
                                               0x80114EF8};

// Operands are read from fixed addresses, so these readers take neither a slot nor a command.
uint8_t byte_operand(const uint8_t* rdram) { return kiln::read8(rdram, seq::kByte); }
// A separate presence byte lets a script give an angle of 0 and still have it told apart from no
// angle at all.
bool angle_given(const uint8_t* rdram) { return kiln::read8(rdram, seq::kAnglePresent) != 0; }
bool second_given(const uint8_t* rdram) { return kiln::read8(rdram, seq::kSecondPresent) != 0; }
uint16_t angle(const uint8_t* rdram) { return kiln::read16(rdram, seq::kAngle); }

// Relative move: the three operands are added to three consecutive floats at the address.
void add_operands(uint8_t* rdram, uint32_t at) {
    const uint32_t from[3] = {seq::kX, seq::kY, seq::kZ};
    for (uint32_t i = 0; i < 3; ++i)
        kiln::writef32(rdram, at + 4 * i, kiln::readf32(rdram, at + 4 * i) + kiln::readf32(rdram, from[i]));
}
// Absolute counterpart of add_operands. It copies raw words, so the float bit patterns arrive
// unchanged.
void set_operands(uint8_t* rdram, uint32_t at) {
    const uint32_t from[3] = {seq::kX, seq::kY, seq::kZ};
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, at + 4 * i, kiln::read32(rdram, from[i]));
}

void set_slot_flag(const ScriptSlot& slot, uint16_t bit, bool on) {
    slot.set_flags(static_cast<uint16_t>(on ? (slot.flags() | bit) : (slot.flags() & ~bit)));
}

// Replaces a field of the vehicle's script flags.
void set_vehicle_flags(uint8_t* rdram, uint32_t v, uint16_t keep, uint16_t value) {
    // Bits set in keep survive and value is ORed in without masking, so value should fit the
    // cleared bits. With flags 0x2043, keep 0xFFC0 and value 5 the result is 0x2045.
    kiln::write16(rdram, v + kVehicleFlags,
                  static_cast<uint16_t>((kiln::read16(rdram, v + kVehicleFlags) & keep) | value));
}

// Spawns an object from the vehicle's own kind, position and heading, then releases the vehicle.
// Everything is read from the vehicle before the release, and the slot is not touched here.
void companion(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t object =
        call_at_u32(rdram, ctx, kSpawnWithCellEntity,
                    {kiln::read32(rdram, v + kVehicleKind), v + kVehiclePosition,
                     kiln::read8(rdram, v + kVehicleCreationByte), kiln::read16(rdram, v + kVehicleHeading),
                     kiln::read32(rdram, v + kVehicleTank), kiln::read16(rdram, v + kVehicleCompanionValue), 0});
    // Only the low byte of the flags is passed on. If the spawn returns 0 this is skipped, but the
    // vehicle is still released.
    if (object != 0) kiln::write8(rdram, object + 0x30, static_cast<uint8_t>(kiln::read16(rdram, v + kVehicleFlags)));
    call_at(rdram, ctx, kVehicleRelease, {v});
}

// Does not check the gun's state; both callers first make sure that it is kUp.
void gun_fire(uint8_t* rdram, RegisterContext* ctx, uint32_t gun) {
    kiln::write8(rdram, gun + kGunShotByte, 100);
    kiln::write8(rdram, gun + kGunFiring, 1);
    call_at(rdram, ctx, kClass16Fire,
            {gun, gun + kGunPosition, kiln::read16(rdram, gun + kGunHeading), kiln::read8(rdram, gun + kGunOwnerByte)});
}

// Places a box around the gun: h to either side on two axes, and from z up to z plus the kind's
// height. The result is kept in the gun so that gun_move can free it later.
void gun_footprint(uint8_t* rdram, RegisterContext* ctx, uint32_t gun) {
    const uint32_t kind = kGunKinds + kGunKindSize * kiln::read8(rdram, gun + kGunKind);
    const int32_t h = kiln::reads16(rdram, kind + 6);
    const float height = kiln::readf32(rdram, kind);
    const float z = kiln::readf32(rdram, gun + kGunPosition + 8);
    // The call below passes thirteen words, 52 bytes, which 0x38 covers.
    kiln::StackFrame frame(ctx, 0x38);
    // Coordinates are truncated to whole numbers, the top only after the height is added: z 10.6
    // with height 20.6 gives 10 and 31, not 30.
    const uint32_t e = call_at_u32(
        rdram, ctx, kCellEntityPlace,
        {gun, s16_word(kiln::trunc_w(kiln::readf32(rdram, gun + kGunPosition))),
         s16_word(kiln::trunc_w(kiln::readf32(rdram, gun + kGunPosition + 4))), 0, s16_word(-h), s16_word(h),
         s16_word(-h), s16_word(h), s16_word(kiln::trunc_w(z)), s16_word(kiln::trunc_w(z + height)),
         kiln::read16(rdram, gun + kGunFootprintAngle), kFootprintKind, kiln::read8(rdram, gun + kGunOwnerByte)});
    kiln::write16(rdram, gun + kGunFootprint, static_cast<uint16_t>(e));
}

// Moves the raised byte towards 255 or 0 and settles the state at either end. Guns in other states
// are left alone.
void gun_move(uint8_t* rdram, RegisterContext* ctx, uint32_t gun) {
    const uint8_t state = kiln::read8(rdram, gun + kGunState);
    if (state != kRaising && state != kLowering) return;
    const uint32_t kind = kGunKinds + kGunKindSize * kiln::read8(rdram, gun + kGunKind);
    // Scaled by the frame step, so the speed follows the step and not the number of calls.
    const float rate = static_cast<float>(kiln::reads32(rdram, kind + 0x10)) * kiln::readf32(rdram, kFrameStep);
    const auto raised = static_cast<float>(kiln::read8(rdram, gun + kGunRaised));
    if (state == kRaising) {
        const float r = raised + rate;
        // The limit is tested before narrowing to a byte: 250 plus 10 is 260, which would wrap to
        // 4 if stored, so it becomes 255 and the gun is up.
        if (kiln::trunc_w(r) < 255) {
            kiln::write8(rdram, gun + kGunRaised, static_cast<uint8_t>(kiln::trunc_w(r)));
        } else {
            kiln::write8(rdram, gun + kGunRaised, 255);
            kiln::write8(rdram, gun + kGunState, kUp);
        }
        return;
    }
    const float r = raised - rate;
    // Fractions are dropped, so 5 minus 4.5 truncates to 0 and counts as fully down.
    if (kiln::trunc_w(r) >= 1) {
        kiln::write8(rdram, gun + kGunRaised, static_cast<uint8_t>(kiln::trunc_w(r)));
        return;
    }
    kiln::write8(rdram, gun + kGunRaised, 0);
    kiln::write8(rdram, gun + kGunState, kDown);
    // The footprint stays for the whole descent and goes only when the gun is down. Resetting the
    // field keeps the same footprint from being freed twice.
    const uint16_t footprint = kiln::read16(rdram, gun + kGunFootprint);
    if (footprint != kNoFootprint) call_at(rdram, ctx, kCellEntityFree, {footprint});
    kiln::write16(rdram, gun + kGunFootprint, kNoFootprint);
}

}  // namespace

// Starts effect k at a position given by address. Operands beyond the table and the empty entry
// are ignored.
void script_effect(uint8_t* rdram, RegisterContext* ctx, uint32_t position, uint8_t k) {
    if (k >= kEffects.size() || kEffects[k] == 0) return;
    kiln::StackFrame frame(ctx, 0x20);
    uint32_t r = 0;
    if (k == 0) {
        // The radial event has to start first, because its result is the last argument of the
        // effect spawn; other effects pass 0 there.
        r = call_at_u32(rdram, ctx, kRadialEventStart, {position, 0, 0, 100, 2, 0});
    } else if (k == 1) {
        call_at(rdram, ctx, kObjectCollideNotify2, {0, position, 0xAC, 0x32, 0, 0xE49D0A});
    }
    // Arguments travel as words, so the 1.0 is passed as its bit pattern.
    call_at(rdram, ctx, kEffectSpawn, {position, 0, 0, kiln::f32_bits(1.0f), kEffects[k], r});
}

// Runs one pass for the slot whose address is the first argument. Commands act on a live vehicle
// at once; after command 8 they only fill local values, and the vehicle is created when the pass
// is over. Held triggers are fired last.
[[gnu::noinline, gnu::noipa]] void script_run_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    if (const uint32_t v = slot.thing(); v != 0) {
        // A vehicle with state bit 0 clear is given up: the slot is freed before any command runs.
        if ((kiln::read32(rdram, v + kVehicleState) & 1) == 0) return slot.free();
        // Saved before the commands can move or turn the vehicle. Only the first two coordinates
        // and the heading are kept.
        kiln::write32(rdram, v + kVehiclePrevious, kiln::read32(rdram, v + kVehiclePosition));
        kiln::write32(rdram, v + kVehiclePrevious + 4, kiln::read32(rdram, v + kVehiclePosition + 4));
        kiln::write16(rdram, v + kVehiclePrevHeading, kiln::read16(rdram, v + kVehicleHeading));
    }
    kiln::StackFrame frame(ctx, 0x20 + kSpawnRecordSize + 4);
    const uint32_t spawn = frame.base() + 0x20;
    // Cleared because the commands fill only part of the record; without command 3 the position
    // and heading stay 0.
    for (uint32_t o = 0; o < kSpawnRecordSize; o += 4) kiln::write32(rdram, spawn + o, 0);
    // These locals last for one call, so the settings for a new vehicle must come in the same pass
    // as command 8, and after it.
    bool pending = false;
    bool with_companion = false;
    uint16_t pending_flags = 0;
    uint16_t pending_value = 0;
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t v = slot.thing();
            const uint8_t b = byte_operand(rdram);
            switch (op) {
                case 3:
                    // For a live vehicle the coordinates are an offset, for a pending one the
                    // position itself: operand 20 takes x from 100 to 120, or places the new
                    // vehicle at 20. A missing angle keeps the heading of a live vehicle and means
                    // 0 for a new one.
                    if (v != 0) {
                        add_operands(rdram, v + kVehiclePosition);
                        if (angle_given(rdram)) kiln::write16(rdram, v + kVehicleHeading, angle(rdram));
                        if (second_given(rdram))
                            kiln::write16(rdram, v + kVehicleSecond, kiln::read16(rdram, seq::kSecond));
                    } else if (pending) {
                        set_operands(rdram, spawn);
                        kiln::write16(rdram, spawn + 0xC, angle_given(rdram) ? angle(rdram) : 0);
                    }
                    break;
                case 8:
                    // Drops held triggers, so a command 10 meant for the new vehicle has to follow
                    // this one.
                    slot.set_flags(0);
                    pending = slot.type() >= 10 && slot.type() <= 24;
                    break;
                case 9:
                    if (b < kFireOnceWeapons.size() && v != 0)
                        call_at(rdram, ctx, kFunc8008C5D8, {v, kFireOnceWeapons[b], 0});
                    break;
                case 10:
                    if (b == 0) {
                        if (v != 0) kiln::write16(rdram, v + kVehicleAmmo, kFullAmmo);
                        // The flag is set even with no vehicle yet, so one created at the end of
                        // this pass fires straight away. It holds until command 11 or 8 clears it.
                        set_slot_flag(slot, kFirePrimary, true);
                    } else if (b <= kSecondaryWeapons.size()) {
                        // Operand 3 gives index 2 and weapon 4, whose 16-bit counter lies 6 bytes
                        // past the first.
                        const uint32_t w = kSecondaryWeapons[b - 1];
                        if (v != 0) {
                            kiln::write32(rdram, v + kVehicleSecondary, w);
                            kiln::write16(rdram, v + kVehicleAmmo + 2 * (w - 1), kFullAmmo);
                        }
                        set_slot_flag(slot, kFireSecondary, true);
                    }
                    break;
                case 11:
                    // Any operand other than 0 releases the secondary trigger.
                    set_slot_flag(slot, b == 0 ? kFirePrimary : kFireSecondary, false);
                    break;
                case 12:
                    if (v != 0) {
                        // Replaces the low six bits on a live vehicle, while the pending case
                        // accumulates: operands 1 then 2 leave 2 here but 3 there.
                        set_vehicle_flags(rdram, v, 0xFFC0, b);
                    } else if (pending) {
                        pending_flags |= b;
                    }
                    break;
                case 16:
                    if (v != 0) {
                        script_effect(rdram, ctx, v + kVehiclePosition, b);
                    } else if (pending) {
                        script_effect(rdram, ctx, spawn, b);
                    }
                    break;
                case 38:
                    if (v != 0) {
                        kiln::write32(rdram, v + kVehicleValue38, kiln::read16(rdram, seq::kW));
                    } else if (pending) {
                        pending_value = kiln::read16(rdram, seq::kW);
                    }
                    break;
                case 39:
                    if (v != 0) {
                        companion(rdram, ctx, v);
                    } else if (pending) {
                        // Put off until the vehicle exists, since companion reads its fields.
                        with_companion = true;
                    }
                    break;
                case 41:
                    if (v != 0) {
                        // The mask clears bits 6 to 10 and the operand is shifted into them; 3
                        // becomes 0x00C0.
                        set_vehicle_flags(rdram, v, 0xF83F, static_cast<uint16_t>(b << 6));
                    } else if (pending) {
                        pending_flags |= static_cast<uint16_t>(b << 6);
                    }
                    break;
                case 46:
                    if (v != 0) {
                        // A toggle, so giving the command twice restores the bit.
                        kiln::write16(rdram, v + kVehicleFlags,
                                      static_cast<uint16_t>(kiln::read16(rdram, v + kVehicleFlags) ^ 0x2000));
                    } else if (pending) {
                        pending_flags ^= 0x2000;
                    }
                    break;
                default:
                    break;
            }
        },
        [&] {
            // Runs when the script ends: the vehicle is destroyed first, then the slot forgets it.
            if (const uint32_t v = slot.thing(); v != 0) call_at(rdram, ctx, kObjectDestroyEffects, {v, 0, 0xFF});
            slot.set_thing(0);
        });
    // An ended script creates and fires nothing, even if a vehicle was pending.
    if (ended) return;
    if (pending) {
        kiln::write8(rdram, spawn + 0xF, kScriptTank);
        // Types 10 to 24 become 0 to 14.
        kiln::write32(rdram, spawn + 0x10, slot.type() - 10u);
        kiln::write32(rdram, spawn + 0x14, 4);
        const uint32_t v = call_at_u32(rdram, ctx, kClass4Spawn, {spawn});
        if (v != 0) {
            kiln::write32(rdram, kiln::read32(rdram, v + kVehicleTank) + kTankVehicleFactor,
                          kiln::read32(rdram, kVehicleFactor));
            kiln::write32(rdram, v + kVehicleCleared, 0);
            kiln::write32(rdram, v + kVehicleCleared + 4, 0);
            // Overwrites the whole field, and must come before companion, which copies its low
            // byte.
            kiln::write16(rdram, v + kVehicleFlags, pending_flags);
            // Zero means no value was given, so the field keeps what the spawn left there.
            if (pending_value != 0) kiln::write32(rdram, v + kVehicleValue38, pending_value);
            slot.set_thing(v);
            if (with_companion) companion(rdram, ctx, v);
        }
    }
    // Read again because the block above may have just filled the slot.
    const uint32_t v = slot.thing();
    if (v == 0) return;
    if ((slot.flags() & kFirePrimary) != 0) call_at(rdram, ctx, kPlayerActionUpdate, {v, 0, 0xFFFFFFFFu, 0});
    if ((slot.flags() & kFireSecondary) != 0) call_at(rdram, ctx, kPlayerActionUpdate, {v, 1, 0xFFFFFFFFu, 0});
}

// Same scheme as script_run_vehicle: commands first, then creation, then held fire, with the gun's
// movement last.
[[gnu::noinline, gnu::noipa]] void script_run_popup_gun(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x30);
    // Placed above the lower 0x20 bytes, which leaves room for the 28 bytes of arguments of the
    // seven-word spawn call.
    const uint32_t spawn = frame.base() + 0x20;
    for (uint32_t o = 0; o < 12; o += 4) kiln::write32(rdram, spawn + o, 0);
    bool pending = false;
    uint16_t spawn_heading = 0;
    uint32_t variant = 0;
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t gun = slot.thing();
            // Without a gun the state reads as 0. Command 9 tests the state alone, so it depends
            // on kUp not being 0.
            const uint8_t state = gun != 0 ? kiln::read8(rdram, gun + kGunState) : 0;
            // Only guns of kind 1 obey the raise and lower commands.
            const bool lifts = gun != 0 && kiln::read8(rdram, gun + kGunKind) == 1;
            switch (op) {
                case 3:
                    if (gun != 0) {
                        // An existing gun can be turned but not moved; the coordinates count only
                        // for a pending one.
                        if (angle_given(rdram)) kiln::write16(rdram, gun + kGunHeading, angle(rdram));
                    } else if (pending) {
                        set_operands(rdram, spawn);
                        spawn_heading = angle_given(rdram) ? angle(rdram) : 0;
                    }
                    break;
                case 8:
                    variant = slot.type() == 30 ? 0 : 1;
                    pending = true;
                    break;
                case 9:
                    if (state == kUp) gun_fire(rdram, ctx, gun);
                    break;
                case 10:
                    set_slot_flag(slot, kFirePrimary, true);
                    break;
                case 11:
                    set_slot_flag(slot, kFirePrimary, false);
                    break;
                case 16:
                    if (gun != 0) script_effect(rdram, ctx, gun + kGunPosition, byte_operand(rdram));
                    break;
                case 17:
                    if (state == kDown && lifts) {
                        // Accepted only from fully down, so repeating the command while the gun
                        // moves cannot place a second footprint. The space is taken as soon as the
                        // rise starts.
                        kiln::write8(rdram, gun + kGunState, kRaising);
                        gun_footprint(rdram, ctx, gun);
                    }
                    break;
                case 18:
                    if (state == kUp && lifts) {
                        kiln::write8(rdram, gun + kGunState, kLowering);
                        // Records the frame in which the descent began; the footprint remains
                        // until gun_move finishes it.
                        kiln::write32(rdram, gun + kGunLowered, kiln::read32(rdram, kFrameCounter));
                    }
                    break;
                default:
                    break;
            }
        },
        [&] {
            // The gun is removed through its damage routine, with 10000 as the amount, before the
            // slot forgets it.
            if (const uint32_t gun = slot.thing(); gun != 0) call_at(rdram, ctx, kClass16HitDamage, {gun, 10000, 0});
            slot.set_thing(0);
        });
    if (ended) return;
    if (pending) {
        const uint32_t gun = call_at_u32(rdram, ctx, kClass16Spawn, {variant, spawn, spawn_heading, 0, 0, 0, 0});
        // A failed spawn stores 0, which the check below turns into an early return.
        slot.set_thing(gun);
        slot.set_flags(0);
    }
    const uint32_t gun = slot.thing();
    if (gun == 0) return;
    // A held trigger fires on each call while the gun is up. Because movement comes afterwards, a
    // gun that reaches the top in this call starts firing in the next.
    if ((slot.flags() & kFirePrimary) != 0 && kiln::read8(rdram, gun + kGunState) == kUp) gun_fire(rdram, ctx, gun);
    gun_move(rdram, ctx, gun);
}

}  // namespace game
