// The per-frame life of a vehicle: class4_update and vehicle_update, which run the timers and the
// flag-driven sequences, read the player's pad or run the computer's driving, move the vehicle, fire
// its weapons, feed the radar and keep its cell entity, body springs, rotor and second image.
#include "vehicles/vehicles.hpp"
// Its part of that header: class4_update and vehicle_update.

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;

// Constants of the game image read by the update.
constexpr uint32_t kReentryDecrement = 0x80071EE0;
// These are addresses, not values: each float is read from rdram where it is used, so the tests
// can plant their own.
constexpr uint32_t kRailSpeedA = 0x80071EE4;
constexpr uint32_t kRailSpeedB = 0x80071EE8;
constexpr uint32_t kRailTurretFactor = 0x80071EEC;
constexpr uint32_t kRailTurretDivisor = 0x80071EF0;
constexpr uint32_t kSchemeTwoDivisor = 0x80071EF8;
constexpr uint32_t kSchemeTwoTurret = 0x80071EFC;
constexpr uint32_t kFullTurn = 0x80071F04;
constexpr uint32_t kSchemeTwoTurnFactor = 0x80071F10;
constexpr uint32_t kThrottleDivisor = 0x80071F18;
constexpr uint32_t kTurretUp = 0x80071F1C;
constexpr uint32_t kTurretDown = 0x80071F24;
constexpr uint32_t kSteerDivisor = 0x80071F2C;
constexpr uint32_t kBoostSpeed = 0x80071F34;
constexpr uint32_t kLeanDivisor = 0x80071F74;
constexpr uint32_t kLeanFactor = 0x80071F78;
constexpr uint32_t kSpringStiffness = 0x80071F7C;
constexpr uint32_t kSpringDamping = 0x80071F80;
constexpr uint32_t kHeightSmoothing = 0x80071F84;
constexpr uint32_t kImageGrowth = 0x80071F88;
constexpr uint32_t kImageLimit = 0x80071F8C;

// One frame of input, copied out of the state block by vehicle_update. The held buttons decide
// whether an action runs at all, and the newly pressed ones are handed to it as an argument.
struct Pad {
    float stick_x;
    float stick_y;
    uint32_t held;
    uint32_t pressed;
};

// Charged use of the secondary weapon needs at least this much ammunition; 0 marks weapons that are
// never charged.
uint32_t charge_threshold(uint32_t weapon) {
    // The bound is inclusive: weapon 3 can be charged with 15 rounds but not with 14.
    switch (weapon) {
        case 6:
        case 15:
            return 60;
        case 12:
            return 300;
        case 13:
        case 16:
            return 6;
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
        case 14:
            return 15;
        default:
            return 0;
    }
}

// A carried object counts only in these three game types; the answer adds 0x8000 to the marker
// flags of the radar blip.
bool carries_in_flag_game(uint8_t* rdram, const Vehicle& v) {
    const int32_t game_type = kiln::reads32(rdram, kGameType);
    return (game_type == 1 || game_type == 3 || game_type == 11) && v.u32(veh::kCarried) != 0;
}

// Four arguments fit in registers, so the tank index and the marker go on the stack, and the frame
// reserves the room for them.
void radar_marker(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, float x, float y, uint32_t marker) {
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    call_at(rdram, ctx, kRadarAddBlip,
            {s16_word(x), s16_word(y), v.heading(), v.area(), kiln::read8(rdram, v.tank() + vtank::kIndex), marker});
}

// Copies all three coordinates, unlike the copy at the start of vehicle_update, which leaves the
// previous height alone because tail smooths it.
void copy_position_to_previous(const Vehicle& v) {
    for (uint32_t i = 0; i < 3; ++i) v.set_f32(veh::kPrevX + 4 * i, v.f32(veh::kX + 4 * i));
}

// Runs two independent tracks of 12-byte records with the duration at offset 8. A negative start
// means the track is stopped. With start 995, duration 5 and frame 1000, the elapsed 5 is no
// longer below 5, so the track moves on.
void step_sequences(uint8_t* rdram, const Vehicle& v, int32_t now) {
    for (uint32_t k = 0; k < 2; ++k) {
        const int32_t start = v.s32(veh::kSeqStart + 4 * k);
        if (start < 0) continue;
        uint32_t step = v.u32(veh::kSeqStep + 4 * k);
        const int32_t duration = kiln::reads32(rdram, step + 8);
        // Subtracted as unsigned words, so that the difference wraps instead of overflowing a
        // signed integer.
        if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start)) < duration) continue;
        step += 12;
        v.set_u32(veh::kSeqStep + 4 * k, step);
        // A track moves at most one record per frame, and the new record is timed from now, so
        // lateness is not carried over. A duration of 0 marks the end and parks the track at a
        // negative start.
        v.set_s32(veh::kSeqStart + 4 * k, kiln::reads32(rdram, step + 8) == 0 ? -1000 : now);
    }
}

// Steps 8.3 to 8.7: steering, throttle and the move of a pad-driven vehicle.
void drive_from_pad(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, const Pad& pad, uint8_t start_area) {
    const kiln::RecordView tank{rdram, v.tank()};
    const kiln::RecordView type{rdram, v.type_record()};
    const bool turret = (type.u32(vtype::kFlags) & vtype::kFlagTurret) != 0;
    const float step = readf32(rdram, kFrameStep);
    const float turn_rate = static_cast<float>(type.u16(vtype::kTurnRate));
    // Kept from before any turning, because the move needs the old heading as well as the new
    // direction.
    const uint16_t h0 = v.heading();
    float throttle = 0.0f;
    uint16_t direction;
    if (v.u32(veh::kRail) == 0) {
        const int32_t scheme = kiln::reads32(rdram, kControlSchemes + 4 * tank.u8(vtank::kIndex));
        if (scheme == 2 && turret) {
            const float divisor = readf32(rdram, kSchemeTwoDivisor);
            const float s = pad.stick_x / divisor;
            throttle = pad.stick_y / divisor;
            v.set_u16(veh::kTurret, static_cast<uint16_t>(v.u16(veh::kTurret) -
                                                          kiln::trunc_w(readf32(rdram, kSchemeTwoTurret) * s * step)));
            // Turns the unsigned turret angle into a signed offset from the hull. With a full turn
            // of 65536, 0xC000 becomes -16384, while exactly 0x8000 stays positive.
            float e = static_cast<float>(v.u16(veh::kTurret));
            if (v.u16(veh::kTurret) > 0x8000) e -= readf32(rdram, kFullTurn);
            // Keeping the hold button down lets the turret turn freely without the hull following
            // it.
            if ((pad.held & tank.u32(vtank::kHoldMask)) == 0) {
                const float gain = readf32(rdram, kSchemeTwoGain);
                // The pull grows with the square of the offset and is zero without throttle. At
                // full throttle with a gain of 1/65536, an offset of 0x400 gives 1024 x 1024 /
                // 65536 = 16. The square loses the sign, which is put back after the limit is
                // applied.
                const uint16_t want = static_cast<uint16_t>(kiln::trunc_w(e * e * std::abs(throttle) * gain));
                const uint16_t limit =
                    static_cast<uint16_t>(kiln::trunc_w(readf32(rdram, kSchemeTwoTurnFactor) * turn_rate * step));
                uint16_t a = want < limit ? want : limit;
                if (e < 0.0f) a = static_cast<uint16_t>(-a);
                v.set_u16(veh::kHeading, static_cast<uint16_t>(v.heading() + a));
                // The turret angle is relative to the hull, so what the hull gains is taken from
                // the turret and the aim in the world stays put.
                v.set_u16(veh::kTurret,
                          static_cast<uint16_t>(call_at_u32(rdram, ctx, kAngleSub, {v.u16(veh::kTurret), a})));
            }
        } else {
            throttle = pad.stick_y / readf32(rdram, kThrottleDivisor);
            if (turret) {
                // With both turret buttons held, the first one wins.
                if ((pad.held & tank.u32(vtank::kTurretUpMask)) != 0) {
                    v.set_u16(veh::kTurret, static_cast<uint16_t>(v.u16(veh::kTurret) +
                                                                  kiln::trunc_w(readf32(rdram, kTurretUp) * step)));
                } else if ((pad.held & tank.u32(vtank::kTurretDownMask)) != 0) {
                    v.set_u16(veh::kTurret, static_cast<uint16_t>(v.u16(veh::kTurret) -
                                                                  kiln::trunc_w(readf32(rdram, kTurretDown) * step)));
                }
            }
            const float turn = pad.stick_x / readf32(rdram, kSteerDivisor) * turn_rate * step;
            v.set_u16(veh::kHeading, static_cast<uint16_t>(v.heading() - kiln::trunc_w(turn)));
        }
        // Side B is tested first, so it wins when both side buttons are held.
        int32_t side = 0;
        if ((pad.held & tank.u32(vtank::kSideBMask)) != 0) {
            side = -1;
        } else if ((pad.held & tank.u32(vtank::kSideAMask)) != 0) {
            side = 1;
        }
        call_at(rdram, ctx, kVehicleTypeControls, {v.addr, static_cast<uint32_t>(side)});
        const uint32_t spin = call_at_u32(rdram, ctx, kSpinHeadingStep, {v.addr + veh::kMover});
        v.set_u16(veh::kHeading, static_cast<uint16_t>(v.heading() + spin));
        // Read again after steering and spin, so the vehicle moves where the hull points now and
        // not where it pointed when the frame began.
        direction = v.heading();
    } else {
        // On a rail the direction of travel lies a quarter turn, 0x4000 of 0x10000, from the
        // heading. The stick does not steer the hull; the side buttons give the throttle, which
        // stays 0 when neither is held.
        direction = static_cast<uint16_t>(v.heading() - 0x4000);
        if ((pad.held & tank.u32(vtank::kSideAMask)) != 0) {
            throttle = readf32(rdram, kRailSpeedA);
        } else if ((pad.held & tank.u32(vtank::kSideBMask)) != 0) {
            throttle = readf32(rdram, kRailSpeedB);
        }
        if (turret) {
            const float turn = readf32(rdram, kRailTurretFactor) * pad.stick_x / readf32(rdram, kRailTurretDivisor);
            v.set_u16(veh::kTurret, static_cast<uint16_t>(v.u16(veh::kTurret) - kiln::trunc_w(turn)));
        }
    }
    // Replaces whatever throttle was worked out above, even with the stick centred. vehicle_update
    // has already zeroed an end frame that has passed, so nonzero means the boost still runs.
    if (v.u32(veh::kBoostEnd) != 0) throttle = readf32(rdram, kBoostSpeed);
    // The previous position was saved at the start of the frame. If the area has changed since, it
    // belongs to another area, and keeping it would make the move span both.
    if (v.area() != start_area) copy_position_to_previous(v);
    call_at(rdram, ctx, kVehicleMove, {v.addr, kiln::f32_bits(throttle), direction, h0});
}

// Button 0 is the primary weapon and 1 the secondary. Mode 0 is plain use, 1 and 2 are the side
// actions, and 3 is charged use.
void action(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, uint32_t button, uint32_t pressed, uint32_t mode) {
    call_at(rdram, ctx, kPlayerActionUpdate, {v.addr, button, pressed, mode});
}

// Step 9: the fire buttons, the side actions of types 8 and 10 and the weapon switch.
void pad_actions(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, const Pad& pad, int32_t now) {
    const kiln::RecordView tank{rdram, v.tank()};
    const uint32_t primary = tank.u32(vtank::kPrimaryMask);
    const uint32_t secondary = tank.u32(vtank::kSecondaryMask);
    const uint32_t charge = tank.u32(vtank::kSwitchMask);
    const int32_t scheme = kiln::reads32(rdram, kControlSchemes + 4 * tank.u8(vtank::kIndex));
    // Under this scheme both fire buttons do the same: they use the secondary weapon if one is
    // selected and the primary otherwise.
    if (scheme == 4) {
        if ((pad.held & (primary | secondary)) != 0) {
            action(rdram, ctx, v, v.u32(veh::kSecondary) != 0 ? 1 : 0, pad.pressed & (primary | secondary), 0);
        }
    } else {
        if ((pad.held & primary) != 0) action(rdram, ctx, v, 0, pad.pressed & primary, 0);
        // The flag keeps the secondary firing every frame, whether or not its button is held.
        if (v.has(vflag::kContinuous)) {
            action(rdram, ctx, v, 1, 1, 0);
        } else if ((pad.held & secondary) != 0) {
            const uint32_t w = v.u32(veh::kSecondary);
            const uint32_t threshold = w < 18 ? charge_threshold(w) : 0;
            // The threshold is tested before the ammunition is read. It is 0 for weapon numbers
            // from 18 up, so the table is not indexed with them.
            const bool charged = (pad.held & charge) != 0 && threshold != 0 && v.u16(veh::kAmmo + 2 * w) >= threshold;
            action(rdram, ctx, v, 1, pad.pressed & secondary, charged ? 3 : 0);
        }
    }
    const uint32_t side_b = tank.u32(vtank::kSideBMask);
    const uint32_t side_a = tank.u32(vtank::kSideAMask);
    if (v.type() == 10) {
        if ((pad.held & side_b) != 0) action(rdram, ctx, v, 0, pad.pressed & side_b, 1);
        if ((pad.held & side_a) != 0) action(rdram, ctx, v, 0, pad.pressed & side_a, 2);
    } else if (v.type() == 8) {
        if ((pad.held & side_b) != 0) action(rdram, ctx, v, 0, pad.pressed & 0x2, 1);
        if ((pad.held & side_a) != 0) action(rdram, ctx, v, 0, pad.pressed & 0x1, 2);
    }

    // Read after the actions above, so that a selection they may have changed is the one the
    // switch starts from.
    const uint32_t w = v.u32(veh::kSecondary);
    const bool all_flames = v.u32(veh::kFlames) != 0 && v.u32(veh::kFlames + 4) != 0 && v.u32(veh::kFlames + 8) != 0;
    // The same button charges while held and switches when newly pressed. Nothing is switched
    // while firing continuously, while all three flame slots are filled or when no secondary is
    // selected.
    if ((pad.pressed & charge) == 0 || v.has(vflag::kContinuous) || all_flames || w == 0) return;
    if (frames_since(now, v.s32(veh::kLastSwitch)) > 120) call_at(rdram, ctx, kTankSlotRotate, {v.tank(), w});
    // The cycle is the tank's data; a walk that never comes back to w stops after one lap of all
    // weapon numbers.
    uint32_t next = tank.u8(vtank::kCycle + w);
    for (int guard = 0; next != w && guard < 256; ++guard) {
        // Skips numbers outside the ammunition table and weapons without ammunition. With a cycle
        // of 3, 4, 3 and nothing loaded for 4, the walk returns to 3 and ends.
        if (next < 18 && v.u16(veh::kAmmo + 2 * next) != 0) break;
        next = tank.u8(vtank::kCycle + next);
    }
    // The walk may have stopped at its guard on an unusable number, in which case the old
    // selection stays.
    if (next >= 18 || v.u16(veh::kAmmo + 2 * next) == 0) next = w;
    v.set_u32(veh::kSecondary, next);
    if (v.has(vflag::kPad)) {
        call_at(rdram, ctx, kFunc800C924C, {v.addr + veh::kAmmo + 2 * next, tank.u8(vtank::kIndex), next});
    }
    // Stamped even when the selection did not change, so a run of quick presses keeps putting off
    // the slot rotation above.
    v.set_s32(veh::kLastSwitch, now);
}

// Step 10; false when the update ends here.
bool pad_radar(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, const Pad& pad, int32_t now) {
    const kiln::RecordView tank{rdram, v.tank()};
    const uint8_t player = tank.u8(vtank::kIndex);
    // vehicle_update leaves early if the flag is set at the start, so here it can only have been
    // set by the driving or the actions of this same frame.
    if (v.has(vflag::kSequence)) return false;
    if (v.u32(veh::kRail) != 0 && (pad.pressed & tank.u32(vtank::kLeaveRailMask)) != 0) {
        v.set_u32(veh::kRail, 0);
        const int32_t scheme = kiln::reads32(rdram, kControlSchemes + 4 * player);
        // These two schemes set the turret back to straight ahead when the vehicle leaves its
        // rail.
        if (scheme == 4 || scheme == 1) v.set_u16(veh::kTurret, 0);
        call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0xD});
    }
    const uint32_t c_held = call_at_u32(rdram, ctx, kInputAllCButtonsHeld, {v.u8(veh::kTankIndex)});
    if ((c_held & 0xFFFF) != 0 && frames_since(now, static_cast<int32_t>(tank.u32(vtank::kSelfDestruct))) > 60) {
        // The flag is up only for the length of the call, so that code run by the hit can tell it
        // from other hits. It has to be lowered again before anything else is hit.
        kiln::write16(rdram, kSelfHitFlag, 1);
        call_at(rdram, ctx, kObjectHitNotify, {v.addr, 10000, 0, 0});
        kiln::write16(rdram, kSelfHitFlag, 0);
        tank.set_u32(vtank::kSelfDestruct, static_cast<uint32_t>(now));
        // Ends the whole update, so the radar and the tail do not run after the hit.
        return false;
    }
    v.set_u16(veh::kLean, static_cast<uint16_t>(
                              kiln::trunc_w(pad.stick_x / readf32(rdram, kLeanDivisor) * readf32(rdram, kLeanFactor))));
    call_at(rdram, ctx, kVehicleLookahead, {v.addr});
    if (call_at_u32(rdram, ctx, kObjectRecentlyHit, {v.addr}) != 0) {
        // The blip is placed at the look position, where a computer vehicle's blip sits at the
        // vehicle itself. Bit 0 of the marker sets the pad-driven kind apart.
        radar_marker(rdram, ctx, v, v.f32(veh::kLookX), v.f32(veh::kLookY),
                     carries_in_flag_game(rdram, v) ? 0x8001 : 1);
    }
    if (v.has(vflag::kRadar)) {
        call_at(rdram, ctx, kHudMarkersCollect, {v.addr, player, v.area()});
    } else {
        call_at(rdram, ctx, kHudMarkersClear, {player});
    }
    return true;
}

// Step 12: what every frame that did not end early does.
void tail(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, int32_t now) {
    // 0xFFFF means that the vehicle has no cell entity, and then there is no record to write.
    const uint16_t entity = v.u16(veh::kEntity);
    if (entity != 0xFFFF) {
        const uint32_t record = entity_at(entity);
        kiln::write16(rdram, record + 0x24, v.heading());
        call_at(rdram, ctx, kCellEntityMoveTo, {entity, s16_word(v.f32(veh::kX)), s16_word(v.f32(veh::kY))});
        kiln::write16(rdram, record + 0x14, static_cast<uint16_t>(kiln::trunc_w(v.f32(veh::kZ))));
    }
    const float k = readf32(rdram, kSpringStiffness);
    const float d = readf32(rdram, kSpringDamping);
    // The rate is updated first and applied in the same frame, and a negative stiffness pulls the
    // spring back to 0. With -0.5, damping 0.5, a spring of 6 and a rate of -2, the new rate is
    // (-3 - 2) x 0.5 = -2.5 and the spring goes to 3.5.
    for (uint32_t spring : {veh::kSpring1, veh::kSpring2}) {
        const float rate = (v.f32(spring) * k + v.f32(spring + 4)) * d;
        v.set_f32(spring + 4, rate);
        v.set_f32(spring, v.f32(spring) + rate);
    }
    if ((kiln::read32(rdram, v.type_record() + vtype::kFlags) & vtype::kFlagRotor) != 0) {
        uint16_t speed = v.u16(veh::kRotorSpeed);
        // Full speed lasts until 30 frames after the last use, then 0xAA is lost each frame.
        // 0x1556 is 5462, so 32 losses of 170 leave 22, and the next frame sets 0; without that
        // test the unsigned speed would wrap to a high value.
        if (frames_since(now, v.s32(veh::kLastUse)) < 30) {
            speed = 0x1556;
        } else if (speed != 0) {
            speed = speed < 0xAA ? 0 : static_cast<uint16_t>(speed - 0xAA);
        }
        v.set_u16(veh::kRotorSpeed, speed);
        v.set_u16(veh::kRotorAngle, static_cast<uint16_t>(v.u16(veh::kRotorAngle) + speed));
    }
    // A running mean rather than a copy. With a divisor of 2, a height of 10 and a previous value
    // of 4 give 7, then 8.5.
    v.set_f32(veh::kPrevZ, (v.f32(veh::kZ) + v.f32(veh::kPrevZ)) / readf32(rdram, kHeightSmoothing));
    call_at(rdram, ctx, kTreadScrollUpdate, {v.addr});
    call_at(rdram, ctx, kLoopingSfxUpdate, {v.addr});
    if (v.has(vflag::kSecondImage)) {
        // Overwrites the look position after pad_radar has used it, so this frame's blip does not
        // see the image's place. Sine goes to x and cosine to y, so angle 0 points along positive
        // y.
        float dist = v.f32(veh::kImageDist) + readf32(rdram, kImageGrowth);
        const float limit = readf32(rdram, kImageLimit);
        if (dist > limit) dist = limit;
        v.set_f32(veh::kImageDist, dist);
        const uint32_t dir = v.u16(veh::kImageDir);
        const float s = kiln::call_f32(rdram, ctx, function_at(kSinLookup), {dir});
        v.set_f32(veh::kLookX, v.f32(veh::kX) + dist * s);
        const float c = kiln::call_f32(rdram, ctx, function_at(kCosLookup), {dir});
        v.set_f32(veh::kLookY, v.f32(veh::kY) + dist * c);
    }
}

}  // namespace

// Takes the vehicle's address from the object at 0xC. Without one, it reports 1 through the result
// pointer; otherwise this function leaves that word untouched.
void class4_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t vehicle = read32(rdram, object + 0xC);
    if (vehicle == 0) {
        kiln::write32(rdram, result, 1);
        return;
    }
    call_at(rdram, ctx, kVehicleUpdate, {vehicle});
}

// Settles timers first, then re-entry, then one of three ways of moving: touch only, computer or
// pad. Only frames that do not return early reach tail, so work needed in every frame has to go
// before the first return.
void vehicle_update(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    // The end frame itself still counts as cloaked. In game type 1, picking something up ends the
    // cloak at once.
    if (now > v.s32(veh::kCloakEnd) || (kiln::reads32(rdram, kGameType) == 1 && v.u32(veh::kCarried) != 0)) {
        v.set_s32(veh::kReveal, -1);
        v.set_flags(v.flags() & ~(vflag::kSecondImage | vflag::kCloaked));
    }
    const int32_t boost = v.s32(veh::kBoostEnd);
    if (boost != 0 && boost < now) {
        v.set_s32(veh::kBoostEnd, 0);
        v.set_s32(veh::kBoostStamp, now);
        v.set_u8(veh::kTrailCount, 0);
    }
    const bool touch_only = kiln::reads32(rdram, kGameModeSetting) == kTouchOnlyMode;
    if (!touch_only) {
        v.set_f32(veh::kPrevX, v.f32(veh::kX));
        v.set_f32(veh::kPrevY, v.f32(veh::kY));
        v.set_u16(veh::kPrevHeading, v.heading());
    }
    // Taken before any routine that might move the vehicle to another area; the driving code
    // compares against it.
    const uint8_t start_area = v.area();
    step_sequences(rdram, v, now);

    if (v.has(vflag::kSequence)) {
        const int32_t state = call_at_s32(rdram, ctx, kVehicleTeleportStep, {v.addr});
        // A negative state means that the teleport found no place. The frame ends here in either
        // case, so a vehicle in the sequence neither drives nor reaches tail.
        if (state < 0) call_at(rdram, ctx, kObjectDestroyEffects, {v.addr, kNoTank, 2});
        return;
    }
    if (v.has(vflag::kWaiting)) {
        call_at(rdram, ctx, kVehicleReentryStep, {v.addr});
    } else if (v.has(vflag::kReentered)) {
        // The count was set when a re-entry point was taken. The flag stays until the count is
        // down to 0 or below, and no count runs while the vehicle still waits.
        const float left = v.f32(veh::kReentryCount) - readf32(rdram, kReentryDecrement);
        v.set_f32(veh::kReentryCount, left);
        if (static_cast<double>(left) <= 0.0) v.set_flags(v.flags() & ~vflag::kReentered);
    }

    if (touch_only) {
        call_at(rdram, ctx, kVehicleTouchObjects, {v.addr});
    } else if (!v.has(vflag::kPad)) {
        if (v.area() != start_area) copy_position_to_previous(v);
        call_at(rdram, ctx, kVehicleAiDrive, {v.addr});
        if (call_at_u32(rdram, ctx, kObjectRecentlyHit, {v.addr}) != 0) {
            radar_marker(rdram, ctx, v, v.f32(veh::kX), v.f32(veh::kY), carries_in_flag_game(rdram, v) ? 0x8000 : 0);
        }
    } else {
        const uint32_t state = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {v.u8(veh::kTankIndex)});
        // Clearing the first 16 bytes blanks both sticks and both button words. It must come
        // before Pad is filled. The vehicle still goes through the move, only with no input.
        if (kiln::read8(rdram, v.tank() + vtank::kInputEnabled) == 0) {
            call_at(rdram, ctx, kLibBlockClear, {state, 16});
        }
        const Pad pad{static_cast<float>(kiln::reads8(rdram, state)),
                      static_cast<float>(kiln::reads8(rdram, state + 1)), read32(rdram, state + 4),
                      read32(rdram, state + 8)};
        drive_from_pad(rdram, ctx, v, pad, start_area);
        // The drive may have released the vehicle, and then its record must not be used any
        // further.
        if (!v.has(vflag::kInUse)) return;
        pad_actions(rdram, ctx, v, pad, now);
        if (!pad_radar(rdram, ctx, v, pad, now)) return;
    }
    tail(rdram, ctx, v, now);
}

}  // namespace game
