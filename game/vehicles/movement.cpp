// Movement of a vehicle and its contacts with the world: vehicle_move, the contact pass of the
// touch-only scene, and the side-button controls that depend on the vehicle type.
#include "vehicles/vehicles.hpp"
// Its part of that header: vehicle_move, vehicle_touch_objects and vehicle_type_controls.

#include <cmath>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using kiln::readf32;

constexpr uint32_t kMoveMask = 0x0203AB10;
constexpr uint32_t kTouchMask = 0x00C08F00;
// Sets both the size of the hit buffer in the stack frame and the cap on the entries read back, so
// the two stay in step: 32 entries of 36 bytes take 1152 bytes.
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kHitSize = 36;
constexpr uint32_t kSpeedFactorAfterMove = 0x80071E54;
constexpr uint32_t kProfilePoints = 0x80071DD4;  // four (x, y) pairs

// Stack layout of the contact pass: the status word, the contact message (whose code word at +0x28
// becomes the contact record handed to the collision response, 0x18 bytes) and the hit entries.
constexpr uint32_t kStatusAt = kOutgoingArgs;
constexpr uint32_t kMessageAt = kOutgoingArgs + 8;
// Must hold the contact record that starts at the code word: 0x28 + 0x18 = 0x40, which fits below
// 0x48.
constexpr uint32_t kMessageSize = 0x48;
constexpr uint32_t kCodeWord = 0x28;
constexpr uint32_t kHitsAt = kMessageAt + kMessageSize;
constexpr uint32_t kFrameSize = kHitsAt + kHitRoom * kHitSize;

// Delivers a contact event to every object the footprint touches; false when the vehicle went away
// and `stop_when_gone` asked to stop there.
bool contact_pass(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, uint32_t base, uint32_t mask,
                  bool stop_when_gone) {
    const uint32_t message = base + kMessageAt;
    const uint32_t hits = base + kHitsAt;
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    uint32_t n = call_at_u32(rdram, ctx, kCellCollideQuery, {v.u16(veh::kEntity), mask, hits, 0, 0}) & 0xFFFF;
    // The hit list has room for 32 entries; a longer count would read past it.
    if (n > kHitRoom) n = kHitRoom;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t hit = hits + kHitSize * i;
        const uint32_t touched = kiln::read32(rdram, hit);
        // An entry without an object gets neither the event nor the collision response.
        if (touched == 0) continue;
        for (uint32_t off = 0; off < 12; off += 4)
            kiln::write32(rdram, message + off, kiln::read32(rdram, hit + 8 + off));
        kiln::write16(rdram, message + 0xC, v.heading());
        kiln::write32(rdram, message + 0x10, 0);
        kiln::write32(rdram, message + 0x14, v.tank());
        kiln::write32(rdram, message + 0x18, v.flags() & vflag::kPad);
        kiln::write32(rdram, message + 0x20, 0);
        // Written afresh for each contact, because the class routine receives this word's address
        // and may change it before the collision response reads it.
        kiln::write32(rdram, message + kCodeWord, 2);
        const uint32_t cls = kiln::read32(rdram, touched + 4);
        // The event table has 12-byte rows, so class 4 is read at +48. A class of 65 or more, or
        // an empty row, sends no event, yet the collision response below still runs.
        const uint32_t routine = cls < 65 ? kiln::read32(rdram, kObjClassEvents + 12 * cls) : 0;
        if (routine != 0) {
            kiln::call(rdram, ctx, function_at(routine), {touched, v.object(), 0, message, message + kCodeWord});
        }
        call_at(rdram, ctx, kVehicleCollisionResponse, {v.addr, message + kCodeWord});
        // Checked after each contact, since the event or the response may release the vehicle; the
        // remaining hits are then dropped.
        if (stop_when_gone && !v.has(vflag::kInUse)) return false;
    }
    return true;
}

// The profile of a type-3 vehicle tilted by its angle: the largest extents of its four points.
void measure_profile(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, float divisor) {
    // Rotates each point (a, b) by the tilt and keeps the largest absolute values. A point (3, 1)
    // gives width 1 and height 3 at angle 0, and width 3 and height 1 at 0x4000, a quarter turn.
    // Only the height is divided.
    const uint32_t angle = v.u16(veh::kTilt);
    const float s = sin_of(rdram, ctx, angle);
    const float c = cos_of(rdram, ctx, angle);
    float width = 0.0f;
    float height = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        const float a = readf32(rdram, kProfilePoints + 8 * k);
        const float b = readf32(rdram, kProfilePoints + 8 * k + 4);
        const float u = std::fabs(b * c - a * s);
        const float w = std::fabs(a * c + b * s);
        if (u > width) width = u;
        if (w > height) height = w;
    }
    v.set_f32(veh::kProfileW, width);
    v.set_f32(veh::kProfileH, height / divisor);
}

// A press of the side button starts a tilt and records its direction in kTiltState; later calls
// with side 0 carry it on until it reaches a half-turn. State 1 lowers the angle and state 2
// raises it.
void tilt_controls(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, int32_t side, float step) {
    if (side == -1) {
        call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x33});
        v.set_s32(veh::kTiltState, 1);
        // At rest the angle is 0 or 0x8000. Taking 1 off moves it into the half-turn below (0x8000
        // becomes 0x7FFF); without that, the first backward step would flip bit 15 and end the
        // tilt at once.
        v.set_u16(veh::kTilt, static_cast<uint16_t>(v.u16(veh::kTilt) - 1));
    } else if (side == 1) {
        call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x33});
        v.set_s32(veh::kTiltState, 2);
    }
    const int32_t state = v.s32(veh::kTiltState);
    if (state != 1 && state != 2) return;
    const uint16_t angle = v.u16(veh::kTilt);
    const bool forward = state == 2;
    int32_t r = kiln::trunc_w(readf32(rdram, forward ? 0x80071E70 : 0x80071E8C) * step *
                              readf32(rdram, forward ? 0x80071E74 : 0x80071E90));
    // Picks the first eighth of a turn of the tilt in either direction: 0 to 0x1FFF above the
    // resting angle going forward, 0x6001 to 0x7FFF going backward. The step is scaled by a
    // further factor there.
    const bool slow = forward ? (angle & 0x6000) == 0 : (angle & 0x7FFF) > 0x6000;
    if (slow) r = kiln::trunc_w(static_cast<float>(r) * readf32(rdram, forward ? 0x80071E7C : 0x80071E98));
    const uint16_t moved = static_cast<uint16_t>(forward ? angle + r : angle - r);
    // A change of bit 15 means a half-turn was crossed. Forward, 0x7F00 + 0x200 = 0x8100 rests at
    // 0x8000, taken from the new angle; backward, 0x0100 - 0x200 = 0xFF00 rests at 0, taken from
    // the old one.
    if (((moved ^ angle) & 0x8000) != 0) {
        // The tilt stops at the half-turn it reached.
        v.set_u16(veh::kTilt, static_cast<uint16_t>((forward ? moved : angle) & 0x8000));
        v.set_s32(veh::kTiltState, 0);
        call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x32});
    } else {
        v.set_u16(veh::kTilt, moved);
    }
    measure_profile(rdram, ctx, v, readf32(rdram, forward ? 0x80071E84 : 0x80071EA0));
    const float rf = static_cast<float>(r);
    const float s = sin_of(rdram, ctx, v.heading());
    const float c = cos_of(rdram, ctx, v.heading());
    // The two directions shift the vehicle opposite ways along one axis set by the heading: at
    // heading 0, forward lowers x, backward raises it, and y stays.
    if (forward) {
        const float k = readf32(rdram, 0x80071E88);
        v.set_f32(veh::kX, v.f32(veh::kX) + k * (-c * rf));
        v.set_f32(veh::kY, v.f32(veh::kY) + s * rf * k);
    } else {
        const float k = readf32(rdram, 0x80071EA4);
        v.set_f32(veh::kX, v.f32(veh::kX) + k * rf * c);
        v.set_f32(veh::kY, v.f32(veh::kY) - s * rf * k);
    }
    // The position was changed directly here, so the cell entity has to be told of it.
    call_at(rdram, ctx, kCellEntityMoveTo, {v.u16(veh::kEntity), s16_word(v.f32(veh::kX)), s16_word(v.f32(veh::kY))});
}

void side_impulse(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, int32_t side, float step) {
    if (side == 0) return;
    const float top = v.f32(veh::kTopSpeed) * readf32(rdram, 0x80071EB0);
    // A quarter turn to either side of the heading, wrapped to 16 bits: heading 0xE000 with side
    // -1 gives 0x2000.
    const uint32_t direction = (v.heading() + (side == -1 ? 0x4000u : 0xC000u)) & 0xFFFF;
    call_at(rdram, ctx, kMotionAddHeadingImpulse,
            {v.addr + veh::kMover, kiln::f32_bits(readf32(rdram, 0x80071EB4) * step), direction});
    // Capped before the ratio below is taken, so with a positive top the roll never exceeds its
    // full amount; at half of top it is half.
    if (v.f32(veh::kSpeed) > top) v.set_f32(veh::kSpeed, top);
    const int32_t roll = kiln::trunc_w(readf32(rdram, 0x80071EB8) * (v.f32(veh::kSpeed) / top) * step);
    const uint16_t body = v.u16(veh::kMover + 0x42);
    v.set_u16(veh::kMover + 0x42, static_cast<uint16_t>(side == -1 ? body - roll : body + roll));
}

// Turns the swivel within a quarter turn either way of 0, and lets it return to 0 when no side is
// pressed.
void swivel(uint8_t* rdram, const Vehicle& v, int32_t side, float step) {
    uint16_t angle = v.u16(veh::kSwivel);
    if (side == 1) {
        angle = static_cast<uint16_t>(angle - kiln::trunc_w(readf32(rdram, 0x80071EC0) * step));
        // The limit is found by landing in the range beyond it: 0xC100 - 0x200 = 0xBF00 is set
        // back to 0xC000. This relies on steps below 0x4000, as a longer one could jump over the
        // range.
        if (angle >= 0x8001 && angle <= 0xBFFF) angle = 0xC000;
    } else if (side == -1) {
        angle = static_cast<uint16_t>(angle + kiln::trunc_w(readf32(rdram, 0x80071EC8) * step));
        if (angle >= 0x4001 && angle <= 0x7FFF) angle = 0x4000;
    } else {
        // Read as signed, the angle's sign gives the way back to 0. 0xFF00 is -0x100; a step of
        // 0x180 would pass 0, so the angle becomes 0.
        const int32_t signed_angle = static_cast<int16_t>(angle);
        if (signed_angle < 0) {
            const int32_t back = signed_angle + kiln::trunc_w(readf32(rdram, 0x80071ED8) * step);
            angle = static_cast<uint16_t>(back > 0 ? 0 : back);
        } else if (signed_angle > 0) {
            const int32_t back = signed_angle - kiln::trunc_w(readf32(rdram, 0x80071ED0) * step);
            angle = static_cast<uint16_t>(back < 0 ? 0 : back);
        }
    }
    v.set_u16(veh::kSwivel, angle);
}

}  // namespace

// Moves the vehicle, then settles heading, tilt, ground and contacts in that order. The result
// collects bits: 3 for a refused move, 5 for an unchanged position, plus the move's own status. A
// refused move that stays put with status 0 gives 7. The answer 9 replaces them when the vehicle
// is gone.
void vehicle_move(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t throttle = kiln::arg_u32(ctx, 1);
    const uint32_t direction = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t before = kiln::arg_u32(ctx, 3) & 0xFFFF;
    kiln::StackFrame frame(ctx, kFrameSize);
    const uint32_t status = frame.base() + kStatusAt;
    const float x0 = v.f32(veh::kX);
    const float y0 = v.f32(veh::kY);
    // Cleared first because the move routine reports through this stack halfword, which is merged
    // into the result below.
    kiln::write16(rdram, status, 0);
    const uint32_t refused = call_at_u32(rdram, ctx, kTankMoveUpdate,
                                         {v.addr + veh::kMover, throttle, direction, v.addr + veh::kX,
                                          v.addr + veh::kPrevX, v.u16(veh::kEntity), v.object(), status});
    uint32_t result = 0;
    const bool on_rail = v.u32(veh::kRail) != 0;
    if (refused == 0) {
        // A vehicle on a rail keeps its heading whether or not the move succeeds.
        if (!on_rail) v.set_u16(veh::kHeading, static_cast<uint16_t>(direction));
    } else {
        if (!on_rail) v.set_u16(veh::kHeading, static_cast<uint16_t>(before));
        result |= 3;
    }
    result |= kiln::read16(rdram, status);
    if (v.f32(veh::kX) == x0 && v.f32(veh::kY) == y0) result |= 5;
    // The move itself can leave the object without this word; tilt, ground and contacts are then
    // skipped.
    if (kiln::read32(rdram, v.object() + 0xC) == 0) {
        kiln::ret_u32(ctx, 9);
        return;
    }
    // Needs the heading settled above: after a refused move off a rail, both angles passed are
    // equal.
    call_at(rdram, ctx, kMotionTiltUpdate, {v.addr + veh::kMover, throttle, before, v.heading()});
    call_at(rdram, ctx, kGroundContactUpdate, {v.addr + veh::kMover, v.u16(veh::kEntity), v.addr + veh::kZ});
    v.set_f32(veh::kSpeedFactor, readf32(rdram, kSpeedFactorAfterMove));
    if (!contact_pass(rdram, ctx, v, frame.base(), kMoveMask, true)) {
        kiln::ret_u32(ctx, 9);
        return;
    }
    kiln::ret_u32(ctx, result & 0xFFFF);
}

// Delivers contacts without moving the vehicle. Every hit is handled, even if one of them releases
// the vehicle.
void vehicle_touch_objects(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    kiln::StackFrame frame(ctx, kFrameSize);
    if ((v.u16(veh::kModeCode) & 0x2000) == 0) {
        call_at(rdram, ctx, kGroundContactUpdate, {v.addr + veh::kMover, v.u16(veh::kEntity), v.addr + veh::kZ});
    }
    contact_pass(rdram, ctx, v, frame.base(), kTouchMask, false);
}

void vehicle_type_controls(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    // Sign-extended from 16 bits, so 0xFFFF arrives as -1.
    const int32_t side = static_cast<int16_t>(kiln::arg_u32(ctx, 1) & 0xFFFF);
    const float step = readf32(rdram, kFrameStep);
    switch (v.type()) {
        case 1:
        case 5: {
            if ((v.u16(veh::kContactBits) & 0xF) != 0xF) return;
            const bool quick = v.type() == 1;
            // For these types kProfileW holds the turning time left, not a width as in type 3.
            // Releasing the button refills it; holding it uses up the frame step per call until it
            // runs out.
            if (side == 0) {
                v.set_f32(veh::kProfileW, readf32(rdram, quick ? 0x80071EA8 : 0x80071EAC));
            } else if (v.f32(veh::kProfileW) > 0.0f) {
                v.set_f32(veh::kProfileW, v.f32(veh::kProfileW) - step);
                // Added per call, not scaled by the frame step: 0x888 is about 12 degrees, 0x666
                // about 9.
                const uint16_t turn = quick ? 0x888 : 0x666;
                v.set_u16(veh::kHeading, static_cast<uint16_t>(side == -1 ? v.heading() + turn : v.heading() - turn));
            }
            return;
        }
        case 3:
            tilt_controls(rdram, ctx, v, side, step);
            return;
        case 4:
            side_impulse(rdram, ctx, v, side, step);
            return;
        case 6:
            swivel(rdram, v, side, step);
            return;
        default:
            return;
    }
}

}  // namespace game
