// Ramming impacts between two vehicles and the matrix query that attached and following objects ask
// of a vehicle (hull or gun), both answered through the class-4 event routine.
#include "vehicles/vehicles.hpp"
// Its part of that header: vehicle_damage_apply and part_matrix_build.

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;

constexpr uint32_t kGunHeightFactor = 0x8007215C;
// A vehicle of exactly this size skips the scale step.
constexpr uint32_t kUnscaledSize = 0x80072160;

// A vehicle without a tank is on nobody's side; the zero tests come first so that no team is read
// through a null tank.
bool same_side(uint8_t* rdram, const Vehicle& a, const Vehicle& b) {
    return a.tank() != 0 && b.tank() != 0 &&
           read32(rdram, a.tank() + vtank::kTeam) == read32(rdram, b.tank() + vtank::kTeam);
}

// The cheat protects only pad vehicles, and only while the self-hit flag is clear.
bool spared(uint8_t* rdram, const Vehicle& x) {
    return kiln::read8(rdram, kCheatInvincibility) != 0 && kiln::read16(rdram, kSelfHitFlag) == 0 && x.has(vflag::kPad);
}

// Takes damage from x on behalf of y. Hit points that fall below 1 are set back to 1 and the
// destroy routine is called: 300 - 300 = 0 is stored as 1. A reveal field of -1 stays untouched,
// any other value is restamped with the current frame.
void take(uint8_t* rdram, RegisterContext* ctx, const Vehicle& x, const Vehicle& y, int32_t damage) {
    x.set_s32(veh::kHp, x.s32(veh::kHp) - damage);
    if (x.s32(veh::kReveal) != -1) x.set_s32(veh::kReveal, kiln::reads32(rdram, kFrameCounter));
    if (x.s32(veh::kHp) >= 1) return;
    x.set_s32(veh::kHp, 1);
    const uint32_t destroyer = y.tank() != 0 ? kiln::read8(rdram, y.tank() + vtank::kIndex) : kNoTank;
    call_at(rdram, ctx, kObjectDestroyEffects, {x.addr, destroyer, 1});
}

}  // namespace

// A is the first argument, B the second. Without a mover in the message the function returns
// before writing the result; otherwise the result ends as 9 when A's damage is zero and 10 when it
// is not.
void vehicle_damage_apply(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle a{{rdram, kiln::arg_u32(ctx, 0)}};
    const Vehicle b{{rdram, kiln::arg_u32(ctx, 1)}};
    const uint32_t message = kiln::arg_u32(ctx, 2);
    const uint32_t result = kiln::arg_u32(ctx, 3);
    if (message == 0 || read32(rdram, message + 0x20) == 0) return;
    const uint32_t other_mover = read32(rdram, message + 0x20);
    // The extra 8 bytes hold the two damage slots that the exchange fills in.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    if (a.has(vflag::kPad)) {
        const uint32_t r = float_to_unsigned(readf32(rdram, other_mover + 8) *
                                             static_cast<float>(kiln::read16(rdram, other_mover + 0x18)));
        // The subtraction wraps in 16 bits. A byte of 0 becomes 0xFFFF and is capped to 10, a byte
        // of 1 gives no rumble, and 5 gives k = 4 with 10 - k = 6.
        uint32_t k = (((r >> 8) & 0xFF) - 1) & 0xFFFF;
        if (k != 0) {
            if (k > 10) k = 10;
            call_at(rdram, ctx, kRumbleRequest, {kiln::read8(rdram, a.tank() + vtank::kIndex), 10, k, 10 - k});
        }
    }
    const uint32_t own = frame.base() + kOutgoingArgs;
    const uint32_t other = own + 4;
    // Cleared beforehand, so a slot the exchange leaves alone counts as no damage.
    kiln::write16(rdram, own, 0);
    kiln::write16(rdram, other, 0);
    call_at(rdram, ctx, kMotionRamExchange,
            {a.addr + veh::kMover, other_mover, kiln::f32_bits(1.0f), a.addr + veh::kX, message, own, other});
    const int32_t damage_a = kiln::read16(rdram, own);
    const int32_t damage_b = kiln::reads16(rdram, other);

    // Provisional answer based on B's damage, passed to B's collision response; A's outcome
    // replaces it below.
    kiln::write32(rdram, result, damage_b == 0 ? 9 : 10);
    call_at(rdram, ctx, kVehicleCollisionResponse, {b.addr, result});
    if (damage_b != 0) {
        // The message goes to the tank of the other vehicle, the one that did the hurting.
        if (same_side(rdram, a, b)) call_at(rdram, ctx, kPostMessageWithSfx, {a.tank(), 7});
        if (!spared(rdram, b)) take(rdram, ctx, b, a, damage_b);
    }
    if (damage_a == 0) {
        kiln::write32(rdram, result, 9);
        return;
    }
    if (same_side(rdram, a, b)) call_at(rdram, ctx, kPostMessageWithSfx, {b.tank(), 7});
    if (!spared(rdram, a)) take(rdram, ctx, a, b, damage_a);
    // Written even if A was spared, since the answer depends on the damage dealt and not on the
    // points lost.
    kiln::write32(rdram, result, 10);
}

void part_matrix_build(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t query = kiln::arg_u32(ctx, 2);
    const uint32_t reply = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    call_at(rdram, ctx, kMtx4Identity, {reply});
    // A zero word asks for the hull, anything else for the gun.
    if (read32(rdram, query) == 0) {
        // The position is passed as raw words in the order X, Z, Y, because Z is the height.
        call_at(rdram, ctx, kMtx4RotationAxisB, {reply, v.u32(veh::kX), v.u32(veh::kZ), v.u32(veh::kY), v.heading()});
    } else {
        float ox = 0.0f;
        float oy = 0.0f;
        // Only types with the pivot flag shift the gun; their offset is rotated by the heading
        // first so that it turns with the hull.
        if ((read32(rdram, v.type_record() + vtype::kFlags) & vtype::kFlagPivot) != 0) {
            const uint32_t offset = frame.base() + kOutgoingArgs;
            call_at(rdram, ctx, kVec2Rotate, {v.type_record() + vtype::kPivot, offset, v.heading()});
            ox = readf32(rdram, offset);
            oy = readf32(rdram, offset + 4);
        }
        const bool true_height = read32(rdram, v.tank() + vtank::kViewMode) != 0;
        const float height = true_height ? v.f32(veh::kZ) : readf32(rdram, kGunHeightFactor) * v.f32(veh::kPrevZ);
        // The three angles add up and wrap at a full turn: 0xF000 + 0x2000 gives 0x1000.
        const uint32_t angle = (v.u16(veh::kSwivel) + v.heading() + v.u16(veh::kTurret)) & 0xFFFF;
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {reply, kiln::f32_bits(v.f32(veh::kX) + ox), kiln::f32_bits(height),
                 kiln::f32_bits(v.f32(veh::kY) + oy), angle});
    }
    const float size = v.f32(veh::kSize);
    if (size != readf32(rdram, kUnscaledSize)) {
        call_at(rdram, ctx, kMtx4Scale, {reply, kiln::f32_bits(size), kiln::f32_bits(size), kiln::f32_bits(size)});
    }
    // The area byte sits right behind the matrix, whose 16 floats take 0x40 bytes.
    kiln::write8(rdram, reply + 0x40, v.area());
}

}  // namespace game
