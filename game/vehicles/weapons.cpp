// Vehicle weapons: the fire buttons (refire interval, ammunition, the weapon cycle, the main gun's
// kick), the dispatch of the seventeen weapons to the shot, mine, flame and effect creators, and the
// muzzle point of a vehicle type's muzzle offsets.
#include "vehicles/vehicles.hpp"
// Its part of that header: weapon_muzzle_point, func_8008C5D8 and player_action_update.

#include <bit>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/host_cheats.hpp"
#include "system/math_calls.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/shared_effects.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;
using kiln::writef32;

constexpr uint32_t kChargeEffect = 0x801151A4;
constexpr uint32_t kChargeMessage = 0x80071974;
// Step lists for start_sequence: the standard and spread main guns start A, while the type 9 gun
// and weapon 3 start B.
constexpr uint32_t kSequenceA = 0x80123A58;
constexpr uint32_t kSequenceB = 0x80123A7C;
// These two addresses serve only the report of switch_error; the dispatch itself is the C++ switch
// in fire_weapon.
constexpr uint32_t kSwitchAt = 0x8008C628;
constexpr uint32_t kJumpTable = 0x80071988;

// Cheat slots asked by the weapons.
constexpr uint32_t kCheatNextWeapon = 1;
constexpr uint32_t kCheatWeakShells = 2;
constexpr uint32_t kCheatGroundLevel = 3;
constexpr uint32_t kCheatRapidFire = 4;
constexpr uint32_t kCheatInfiniteBullets = 21;
constexpr uint32_t kCheatInfiniteSpecials = 25;

// Frame layout of the dispatch: vectors and points handed to the creators.
constexpr uint32_t kMuzzleAt = kOutgoingArgs;  // 3 f32
// The angle is 2 bytes but takes 4, which keeps the floats after it on 4-byte boundaries. Counted
// from kMuzzleAt the blocks lie at +0, +12, +16, +28, +36 and +48, and the frame ends at +64.
constexpr uint32_t kAngleAt = kMuzzleAt + 12;  // u16
constexpr uint32_t kVecAt = kAngleAt + 4;      // 3 f32
constexpr uint32_t kSideAt = kVecAt + 12;      // 2 f32
constexpr uint32_t kOffsetAt = kSideAt + 8;    // 3 f32
constexpr uint32_t kPointAt = kOffsetAt + 12;  // 3 f32
constexpr uint32_t kFireFrame = kPointAt + 16;

// What one shot needs, gathered once by func_8008C5D8 and passed to each weapon helper. The
// methods are const because they change game memory through the views and never the struct. `base`
// is the address of that call's stack frame, so a Fire must not outlive it.
struct Fire {
    uint8_t* rdram;
    RegisterContext* ctx;
    Vehicle v;
    kiln::RecordView type;
    kiln::RecordView tank;
    uint32_t base;
    uint32_t mode;
    int32_t now;

    uint32_t at(uint32_t off) const { return base + off; }
    // Reads a float constant from the game image by address; the weapon formulas take their
    // factors this way instead of as C++ literals.
    float c(uint32_t addr) const { return readf32(rdram, addr); }
    uint32_t pad_bit() const { return v.has(vflag::kPad) ? 1 : 0; }
    uint32_t tank_index() const { return v.u8(veh::kTankIndex); }
    bool free_specials() const { return get_cheat_value(kCheatInfiniteSpecials) != 0; }
    float sin_of(uint32_t a) const { return game::sin_of(rdram, ctx, a); }
    float cos_of(uint32_t a) const { return game::cos_of(rdram, ctx, a); }
    float random_float(float bound) const { return game::random_float(rdram, ctx, bound); }
    void sound(uint32_t id) const { call_at(rdram, ctx, kSfxPlayAuto, {v.addr, id}); }
    // Counts are 16 bits wide and indexed by weapon number, so weapon 12 lies at kAmmo + 24.
    uint16_t ammo(uint32_t w) const { return v.u16(veh::kAmmo + 2 * w); }
    void set_ammo(uint32_t w, uint32_t n) const { v.set_u16(veh::kAmmo + 2 * w, static_cast<uint16_t>(n)); }
    // The damage byte: the tank's factor times a constant, converted the MIPS way, low 8 bits.
    uint32_t damage(float value, float threshold) const {
        // The creators take damage as a byte: a product that converts to 300 is handed on as 44.
        return float_to_unsigned(tank.f32(vtank::kDamageFactor) * value, threshold) & 0xFF;
    }
    // Muzzle point of the offset at `offset` (type-relative); the angle is left in `angle`.
    uint32_t muzzle(uint32_t offset_addr, uint32_t extra = 0) const {
        // The position goes to kMuzzleAt and the angle to kAngleAt in the frame. The next call
        // overwrites both, so a weapon with two muzzles must create its first shot before asking
        // for the second point.
        call_at(rdram, ctx, kWeaponMuzzlePoint, {v.addr, offset_addr, extra, at(kMuzzleAt), at(kAngleAt)});
        return kiln::read16(rdram, at(kAngleAt));
    }
    // Pushes the two body springs by `strength`, split by the angle: angle 0 adds all of it to
    // spring 1, while 0x4000, a quarter turn, takes all of it from spring 2. Clearing the rates
    // makes the springs start from the new displacement without the speed of an earlier kick.
    void kick_springs(float strength, uint32_t angle) const {
        const float co = cos_of(angle);
        v.set_f32(veh::kSpring1, v.f32(veh::kSpring1) + strength * co);
        const float si = sin_of(angle);
        v.set_f32(veh::kSpring2, v.f32(veh::kSpring2) - strength * si);
        v.set_f32(veh::kSpring1Rate, 0.0f);
        v.set_f32(veh::kSpring2Rate, 0.0f);
    }
    // Slot 0 belongs to the main gun and slot 1 to weapon 3. Starting a slot that is already
    // running restarts it from the current frame.
    void start_sequence(uint32_t k, uint32_t steps) const {
        v.set_u32(veh::kSeqStep + 4 * k, steps);
        v.set_s32(veh::kSeqStart + 4 * k, now);
    }
    void vec2(uint32_t addr, float x, float y) const {
        writef32(rdram, addr, x);
        writef32(rdram, addr + 4, y);
    }
    // The creator gets frame addresses for the muzzle, velocity and side vectors, so all three
    // must be written before this call.
    void shot37(uint32_t velocity, uint32_t side, uint32_t angle, uint32_t d, uint32_t p1, uint32_t p2,
                uint32_t speed) const {
        call_at(rdram, ctx, kClass37Spawn,
                {at(kMuzzleAt), v.area(), velocity, side, angle, d, p1, p2, v.object(), 1, v.tank(), speed});
    }
};

// Fires one shot along the gun: muzzle point, velocity, sound, shot, spring kick and glow. The
// muzzle call comes first because its angle feeds the velocity and the shot.
void main_gun_standard(const Fire& f) {
    uint32_t offset = f.v.type_record() + vtype::kMuzzle;
    if ((f.type.u32(vtype::kFlags) & vtype::kFlagTwin) != 0) {
        // The offset is mirrored in a frame copy because the type record is shared by all vehicles
        // of the type.
        const uint32_t copy = f.at(kOffsetAt);
        for (uint32_t i = 0; i < 3; ++i) writef32(f.rdram, copy + 4 * i, f.type.f32(vtype::kMuzzle + 4 * i));
        // The toggle is tested before it is flipped: with the flag clear a shot leaves from the
        // recorded side, the next one from the side with x negated, and so on in turn.
        if (f.v.has(vflag::kTwinToggle)) writef32(f.rdram, copy, -readf32(f.rdram, copy));
        f.v.set_flags(f.v.flags() ^ vflag::kTwinToggle);
        offset = copy;
    }
    const uint32_t angle = f.muzzle(offset);
    const float speed = f.type.f32(vtype::kShotSpeed);
    f.vec2(f.at(kVecAt), f.sin_of(angle) * speed, f.cos_of(angle) * speed);
    // A sound word of -1 marks a type whose gun has no sound.
    const int32_t sound = static_cast<int32_t>(f.type.u32(vtype::kGunSound));
    if (sound != -1) f.sound(static_cast<uint32_t>(sound));
    const float base = static_cast<float>(static_cast<int32_t>(f.type.u32(vtype::kDamage)));
    // The cheat changes only the threshold given to the conversion, which becomes the type's base
    // damage. The value being converted is still the tank's factor times that base.
    const float threshold = get_cheat_value(kCheatWeakShells) != 0 ? base : f.c(0x80071A0C);
    // The zeros have to be written: the frame is not cleared, and the creator is handed this
    // address.
    f.vec2(f.at(kSideAt), 0.0f, 0.0f);
    f.shot37(f.at(kVecAt), f.at(kSideAt), angle, f.damage(base, threshold), f.type.u32(vtype::kShotParamB),
             f.type.u32(vtype::kShotParamA), f.type.u32(vtype::kShotSpeed));
    // The kick grows in proportion to the type's base damage and varies by one random draw per
    // shot. The tank's damage factor does not enter it.
    const float strength =
        f.c(0x80071A10) * base / f.c(0x80071A14) * (f.c(0x80071A1C) + f.random_float(f.c(0x80071A18)));
    // Subtracting 0x8000 turns the gun angle by half a turn, so the springs are pushed opposite to
    // the shot. The heading is left out, which keeps the kick relative to the hull.
    f.kick_springs(strength, f.v.u16(veh::kTurret) - 0x8000u);
    if (f.type.u32(vtype::kGlowA) != vtype::kMissingPart) f.start_sequence(0, kSequenceA);
}

// Fires two shots in one call, the first from the mirrored muzzle and the second from the recorded
// one. The fire mode decides the side vectors: in mode 0 the two shots get opposite sideways
// parts, while in modes 1 and 2 both lean to the same side and also lose a share of their forward
// velocity.
void main_gun_spread(const Fire& f) {
    const uint32_t copy = f.at(kOffsetAt);
    for (uint32_t i = 0; i < 3; ++i) writef32(f.rdram, copy + 4 * i, f.type.f32(vtype::kMuzzle + 4 * i));
    writef32(f.rdram, copy, -readf32(f.rdram, copy));
    const float base = static_cast<float>(static_cast<int32_t>(f.type.u32(vtype::kDamage)));
    const struct {
        uint32_t offset;
        uint32_t threshold;
        float side_p[3];
        float side_v[3];
    } shots[] = {
        {copy, 0x80071A34, {0, 0, 0}, {0, 0, 0}},
        {f.v.type_record() + vtype::kMuzzle, 0x80071A4C, {0, 0, 0}, {0, 0, 0}},
    };
    // Modes above 2 use the pattern of mode 0, so mode 3 has no effect of its own on this gun.
    const uint32_t mode = f.mode > 2 ? 0 : f.mode;
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t angle = f.muzzle(shots[s].offset);
        const float speed = f.type.f32(vtype::kShotSpeed);
        const float vx = f.sin_of(angle) * speed;
        const float vy = f.cos_of(angle) * speed;
        // (vy, -vx) is the velocity turned by a quarter. At angle 0 the velocity is (0, speed) and
        // this vector is (speed, 0).
        const float px = vy;
        const float py = -vx;
        float sx;
        float sy;
        if (s == 0) {
            if (mode == 0) {
                sx = px / f.c(0x80071A20), sy = py / f.c(0x80071A20);
            } else if (mode == 1) {
                sx = px / f.c(0x80071A24) - vx / f.c(0x80071A28), sy = py / f.c(0x80071A24) - vy / f.c(0x80071A28);
            } else {
                sx = -px / f.c(0x80071A2C) - vx / f.c(0x80071A30), sy = -py / f.c(0x80071A2C) - vy / f.c(0x80071A30);
            }
        } else {
            if (mode == 0) {
                sx = -px / f.c(0x80071A38), sy = -py / f.c(0x80071A38);
            } else if (mode == 1) {
                sx = px / f.c(0x80071A3C) - vx / f.c(0x80071A40), sy = py / f.c(0x80071A3C) - vy / f.c(0x80071A40);
            } else {
                sx = -px / f.c(0x80071A48) - vx / f.c(0x80071A44), sy = -py / f.c(0x80071A48) - vy / f.c(0x80071A44);
            }
        }
        f.vec2(f.at(kVecAt), vx, vy);
        f.vec2(f.at(kSideAt), sx, sy);
        f.shot37(f.at(kVecAt), f.at(kSideAt), angle, f.damage(base, f.c(shots[s].threshold)),
                 f.type.u32(vtype::kShotParamB), f.type.u32(vtype::kShotParamA), f.type.u32(vtype::kShotSpeed));
        // One sound covers the pair.
        if (s == 0) f.sound(8);
    }
    if (f.type.u32(vtype::kGlowA) != vtype::kMissingPart) f.start_sequence(0, kSequenceA);
}

// Shared by the type 9 gun and weapon 3. The creator receives a level direction of length 1 and
// not a velocity; unlike shot37, no speed is passed.
void aimed_shot(const Fire& f, uint32_t offset, uint32_t d, uint32_t kind) {
    const uint32_t angle = f.muzzle(offset);
    f.sound(0x12);
    const uint32_t dir = f.at(kVecAt);
    f.vec2(dir, f.sin_of(angle), f.cos_of(angle));
    writef32(f.rdram, dir + 8, 0.0f);
    call_at(f.rdram, f.ctx, kWeaponFire,
            {f.at(kMuzzleAt), f.v.area(), dir, angle, f.tank.u8(vtank::kIndex), hidden_gun::kShot, d, f.v.object(),
             f.pad_bit(), kind});
}

// Image constants of a flame jet's pauses (in frame steps): how long a pause starts a new burst, and how
// long one keeps the burst going.
struct FlamePauses {
    uint32_t new_burst;
    uint32_t continued;
};
constexpr FlamePauses kFlamethrowerPauses{0x80071AE0, 0x80071AE4};
constexpr FlamePauses kTypeEightGunPauses{0x80071A54, 0x80071A58};

// Flame jets: a burst starts after a pause, continues while the button is kept, and drops its side
// jets otherwise. `side_jets` is the charged flamethrower; `extra` turns the single jet of type 8. A
// stream is handed the vehicle record, whose first word names the pool record it watches.
void flames(const Fire& f, const FlamePauses& pauses, bool side_jets, uint32_t extra) {
    const Vehicle& v = f.v;
    const int32_t elapsed = frames_since(f.now, v.s32(veh::kFlameStamp));
    const float step = readf32(f.rdram, kFrameStep);
    const uint32_t angle = f.muzzle(v.type_record() + vtype::kMuzzle, extra);
    const uint32_t speed = v.u32(veh::kSpeed);
    // Sets the elevation, which wraps in 16 bits: for a new jet a value of 0x1000 gives 0xAA9 -
    // 0x1000 = 0xFAA9. Renewed jets count from 0xFFFF instead of 0xAA9.
    const uint32_t body = v.u16(0x68);
    if (static_cast<float>(elapsed) > step * f.c(pauses.new_burst)) {
        auto spawn = [&f, speed, body](uint32_t a) {
            return call_at_u32(f.rdram, f.ctx, kClass35Spawn,
                               {f.at(kMuzzleAt), f.v.area(), a & 0xFFFF, (0xAA9 - body) & 0xFFFF,
                                f.v.addr + veh::kMover, speed, f.v.addr, f.pad_bit(), f.tank_index()});
        };
        // The result is stored unchecked. A 0 here keeps the continuing path below from running,
        // since that asks for a non-zero main jet.
        v.set_u32(veh::kFlames, spawn(angle));
        if (side_jets) {
            // With 0x10000 as a full turn, 0x1556 puts the side jets about 30 degrees to either
            // side of the main one.
            v.set_u32(veh::kFlames + 4, spawn(angle + 0x1556));
            v.set_u32(veh::kFlames + 8, spawn(angle - 0x1556));
            if (!f.free_specials()) f.set_ammo(12, f.ammo(12) - 2u);
        } else {
            // Cleared so that side jets of an earlier burst are not renewed along with this one.
            v.set_u32(veh::kFlames + 4, 0);
            v.set_u32(veh::kFlames + 8, 0);
        }
        v.set_s32(veh::kFlameStamp, f.now);
        return;
    }
    if (v.u32(veh::kFlames) != 0 && static_cast<float>(elapsed) <= step * f.c(pauses.continued)) {
        v.set_s32(veh::kFlameStamp, f.now);
        const uint32_t elevation = (0xFFFF - body) & 0xFFFF;
        auto renew = [&f, speed, elevation](uint32_t jet, uint32_t a) {
            call_at(f.rdram, f.ctx, kRecordInitFrom,
                    {jet, f.at(kMuzzleAt), a & 0xFFFF, elevation, f.v.addr + veh::kMover, speed});
        };
        renew(v.u32(veh::kFlames), angle);
        // One random draw serves both sides, so the side jets swing in and out together and stay
        // symmetrical. The smallest spread, 0xAAA, is about 15 degrees.
        const uint32_t r = static_cast<uint32_t>(kiln::trunc_w(f.random_float(f.c(0x80071AE8)))) + 0xAAA;
        const struct {
            uint32_t slot;
            uint32_t angle;
        } sides[] = {{veh::kFlames + 4, angle + r}, {veh::kFlames + 8, angle - r}};
        for (const auto& s : sides) {
            const uint32_t jet = v.u32(s.slot);
            // A side jet that was never created is skipped and costs no ammunition.
            if (jet == 0) continue;
            renew(jet, s.angle);
            // Stops at 1 and leaves the last unit to player_action_update, whose own deduction
            // then brings the count to 0 and moves on to the next weapon.
            if (!f.free_specials() && f.ammo(12) > 1) f.set_ammo(12, f.ammo(12) - 1u);
        }
        return;
    }
    // Reached when the pause is too long to continue but too short for a new burst, or when there
    // is no main jet. The stamp is left alone, so the pause goes on growing until a new burst is
    // allowed.
    v.set_u32(veh::kFlames + 4, 0);
    v.set_u32(veh::kFlames + 8, 0);
}

// Used by weapons 6 and 16 in mode 3; `flag` tells the creator which of them asked. It passes a
// vector pointing backwards and one pointing sideways, both of length k: at heading 0 they are (0,
// -k) and (-k, 0). The point keeps the vehicle's x and y, but its height is 0.
void scatter_mines(const Fire& f, uint32_t constant, uint32_t flag) {
    const uint32_t h = f.v.heading();
    const float k = f.c(constant);
    const float s = f.sin_of(h);
    const float co = f.cos_of(h);
    const uint32_t point = f.at(kPointAt);
    writef32(f.rdram, point, f.v.f32(veh::kX));
    writef32(f.rdram, point + 4, f.v.f32(veh::kY));
    writef32(f.rdram, point + 8, 0.0f);
    f.vec2(f.at(kVecAt), -s * k, -co * k);
    f.vec2(f.at(kSideAt), -co * k, s * k);
    call_at(f.rdram, f.ctx, kClass40Spawn, {point, f.at(kVecAt), f.at(kSideAt), f.tank_index(), h, f.v.area(), flag});
}

// `index` counts from 0, the cases from 1 like the weapon numbers. The cases take only the extra
// ammunition of charged fire; the ordinary unit per use is taken by player_action_update after
// this returns. Mode 3 selects the charged form where a weapon has one.
void fire_weapon(const Fire& f, uint32_t index) {
    const Vehicle& v = f.v;
    const uint32_t second = v.type_record() + vtype::kMuzzle2;
    switch (index + 1) {
        case 1: {
            const int32_t type = v.type();
            // Types from 15 up have no main gun here. The caller still stamps the use and takes
            // its ammunition.
            if (type >= 15) return;
            if (type == 9) {
                const float base = static_cast<float>(static_cast<int32_t>(f.type.u32(vtype::kDamage)));
                aimed_shot(f, v.type_record() + vtype::kMuzzle, f.damage(base, f.c(0x80071A50)), 7);
                if (f.type.u32(vtype::kGlowA) != vtype::kMissingPart) f.start_sequence(0, kSequenceB);
            } else if (type == 10) {
                main_gun_spread(f);
            } else if (type == 8) {
                // Mode bit 0 turns the jet by a quarter and bit 1 by a quarter the other way. Bit
                // 0 is tested first, so mode 3 gives 0x4000.
                flames(f, kTypeEightGunPauses, false, (f.mode & 1) != 0 ? 0x4000 : ((f.mode & 2) != 0 ? 0xC000 : 0));
            } else {
                main_gun_standard(f);
            }
            return;
        }
        case 2: {
            const uint32_t d = f.damage(f.c(0x80071A5C), f.c(0x80071A60));
            const uint32_t angle = f.muzzle(second);
            const float k = f.c(0x80071A64);
            const float vx = f.sin_of(angle) * k;
            const float vy = f.cos_of(angle) * k;
            const float px = f.cos_of(angle) * k;
            const float py = -f.sin_of(angle) * k;
            // The flag outlasts this call. Later calls in any mode keep to the single-shot form
            // until player_action_update clears the flag when the secondary ammunition runs out.
            if (f.mode == 3) v.set_flags(v.flags() | vflag::kContinuous);
            const uint32_t p1 = kiln::f32_bits(f.c(0x80071A7C));
            if (!v.has(vflag::kContinuous)) {
                const float a80 = f.c(0x80071A80);
                const float a84 = f.c(0x80071A84);
                const float a88 = f.c(0x80071A88);
                // Each row holds velocity x, y and side vector x, y. The first shot flies straight
                // along the gun. The other two have shifted velocities and side vectors of equal
                // size and opposite sign.
                const float shots[3][4] = {
                    {vx, vy, 0.0f, 0.0f},
                    {vx + px / a80, vy + py / a80, -px / a84, -py / a84},
                    {vx + px / a80 - px / a88, vy + py / a80 - py / a88, px / a84, py / a84},
                };
                for (const auto& s : shots) {
                    f.vec2(f.at(kVecAt), s[0], s[1]);
                    f.vec2(f.at(kSideAt), s[2], s[3]);
                    f.shot37(f.at(kVecAt), f.at(kSideAt), angle, d, p1, 2, f.type.u32(vtype::kShotSpeed));
                }
                f.sound(0x14);
            } else {
                // The same random factor shifts the velocity one way and the side vector the
                // other, so a single draw sets the whole deviation of this shot.
                const float r = f.random_float(f.c(0x80071A68)) - f.c(0x80071A6C);
                const float a70 = f.c(0x80071A70);
                const float a74 = f.c(0x80071A74);
                f.vec2(f.at(kVecAt), vx + r * px / a70, vy + r * py / a70);
                f.vec2(f.at(kSideAt), -r * px / a74, -r * py / a74);
                f.shot37(f.at(kVecAt), f.at(kSideAt), angle, d, p1, 2, kiln::f32_bits(f.c(0x80071A78)));
                // The stream sounds for about one shot in three, chosen at random.
                if (call_at_u32(f.rdram, f.ctx, kRandomU32) % 3 == 0) f.sound(0x14);
            }
            const float strength = (f.c(0x80071A90) + f.random_float(f.c(0x80071A8C))) * f.c(0x80071A94);
            f.kick_springs(strength, v.u16(veh::kTurret) - 0x8000u);
            return;
        }
        case 3: {
            aimed_shot(f, second, f.damage(f.c(0x80071AB4), f.c(0x80071AB8)), f.mode == 3 ? 0x16 : 7);
            // Charged fire costs 15 in all, 14 here and 1 in the caller: 20 becomes 6 and then 5.
            // With 15 or fewer the count is set to 1, so the caller's deduction ends at 0 and does
            // not pass below it.
            if (f.mode == 3 && !f.free_specials()) f.set_ammo(3, f.ammo(3) > 15 ? f.ammo(3) - 14u : 1u);
            if (f.type.u32(vtype::kGlowB) != vtype::kMissingPart) f.start_sequence(1, kSequenceB);
            return;
        }
        case 4: {
            const uint32_t angle = f.muzzle(second);
            const uint32_t d = f.damage(f.c(0x80071AA8), f.c(0x80071AAC));
            const float size = v.f32(veh::kSize);
            const uint32_t t = v.tank();
            // In mode 3 the creator also gets the low byte of the ammunition count, so the count
            // must be read here, before the next statement sets it to 1. A count of 300 is passed
            // as 44.
            const uint32_t shot = call_at_u32(
                f.rdram, f.ctx, kClass11Spawn,
                {f.at(kMuzzleAt), v.area(), kiln::f32_bits(size * f.c(0x80071AA4)), angle, t, d, f.pad_bit(), t + 0xA8,
                 t + 0x9C, v.object(), f.mode == 3 ? f.ammo(4) & 0xFFu : 0u, size < f.c(0x80071AB0) ? 1u : 0u});
            if (f.mode == 3 && !f.free_specials()) f.set_ammo(4, 1);
            // No shot was created, so there is no sound and the camera stays where it is. The
            // charged ammunition has already been spent.
            if (shot == 0) return;
            f.sound(0x14);
            // The camera goes on following the shot's record, which answers its matrix requests; the
            // aim point inside the record is only the word handed along with them.
            if (f.tank.u32(vtank::kFollowed) == v.object()) {
                call_at(f.rdram, f.ctx, kTankCameraRelease, {t, shot});
                call_at(f.rdram, f.ctx, kCameraMountNow, {t + vtank::kCamera, 0x80122360});
                call_at(f.rdram, f.ctx, kCameraSetAttachment, {t + vtank::kCamera, shot + 0x28});
            }
            return;
        }
        case 5:
            // This weapon has no effect of its own, yet the caller treats it as fired.
            return;
        case 6:
            if (f.mode != 3) {
                call_at(f.rdram, f.ctx, kClass34Spawn, {v.addr + veh::kX, v.area(), 0, f.tank_index()});
                f.sound(0x13);
            } else {
                // The charged form spends the whole stock: 1 is left for the caller to take, which
                // empties the weapon.
                scatter_mines(f, 0x80071AD4, 0);
                if (!f.free_specials()) f.set_ammo(6, 1);
            }
            return;
        case 7: {
            const uint32_t angle = f.muzzle(second);
            // Passes a fixed 100 in the place where weapon 14 passes its computed damage.
            call_at(f.rdram, f.ctx, kLaunchWithSound,
                    {f.at(kMuzzleAt), v.area(), angle, 100, 1, v.object(), 1, v.tank(), kiln::f32_bits(0.0f),
                     v.u32(veh::kSize)});
            call_at(f.rdram, f.ctx, kSfxPlay, {0x41});
            return;
        }
        case 8:
            if (f.mode == 3) {
                // Mode 3 places its point above the vehicle's centre by the type's gun height, a
                // signed 16-bit field, hence the cast before the conversion to float.
                const uint32_t point = f.at(kPointAt);
                writef32(f.rdram, point, v.f32(veh::kX));
                writef32(f.rdram, point + 4, v.f32(veh::kY));
                writef32(f.rdram, point + 8,
                         v.f32(veh::kZ) + static_cast<float>(static_cast<int16_t>(f.type.u16(vtype::kGunHeight))));
                call_at(f.rdram, f.ctx, kClass44Spawn, {point, v.area(), f.tank_index()});
                if (!f.free_specials()) f.set_ammo(8, f.ammo(8) - 14u);
            } else {
                call_at(f.rdram, f.ctx, kTankCleanup, {v.addr, 0});
            }
            return;
        case 9: {
            const uint32_t d = f.damage(f.c(0x80071A98), f.c(0x80071A9C));
            const uint32_t angle = f.muzzle(second);
            const float k = f.c(0x80071AA0);
            f.vec2(f.at(kVecAt), f.sin_of(angle) * k, f.cos_of(angle) * k);
            writef32(f.rdram, f.at(kVecAt) + 8, 0.0f);
            if (f.mode == 3) v.set_flags(v.flags() | vflag::kContinuous);
            // The continuous form creates one object per call, the ordinary form three from the
            // same muzzle, velocity and angle. The sound plays once either way.
            const int shots = v.has(vflag::kContinuous) ? 1 : 3;
            for (int i = 0; i < shots; ++i) {
                call_at(f.rdram, f.ctx, kClass38Spawn,
                        {f.at(kMuzzleAt), v.area(), f.at(kVecAt), angle, d, 1, v.object(), v.tank()});
                if (i == 0) f.sound(0x3A);
            }
            return;
        }
        case 10:
            // An end of 0 means no boost is running. Using it at frame 1000 sets the end to 1105;
            // a second use before then moves it to 1210 without a new sound, and the start stamp
            // stays at 1000.
            if (v.s32(veh::kBoostEnd) == 0) {
                f.sound(0x2F);
                v.set_s32(veh::kBoostEnd, f.now + 105);
                v.set_s32(veh::kBoostStamp, f.now);
            } else {
                v.set_s32(veh::kBoostEnd, v.s32(veh::kBoostEnd) + 105);
            }
            return;
        case 11: {
            const int32_t type = v.type();
            // Types 2 and 6 have repair factors of their own. The amount is cut to a whole number
            // before it is added, and the sum is then limited to the maximum.
            const float factor = f.c(type == 2 ? 0x80071AC4 : (type == 6 ? 0x80071AC8 : 0x80071ACC));
            v.set_s32(veh::kHp, v.s32(veh::kHp) + kiln::trunc_w(factor * f.c(0x80071AD0)));
            if (v.s32(veh::kHp) > v.s32(veh::kMaxHp)) v.set_s32(veh::kHp, v.s32(veh::kMaxHp));
            f.sound(0x3B);
            return;
        }
        case 12:
            flames(f, kFlamethrowerPauses, f.mode == 3, 0);
            return;
        case 13:
            // kReveal is -1 while the cloak is off. Using the weapon with the cloak on adds 450
            // frames and does nothing else, even in mode 3: no second image and no change to the
            // reveal stamp.
            if (v.s32(veh::kReveal) != -1) {
                v.set_s32(veh::kCloakEnd, v.s32(veh::kCloakEnd) + 450);
                return;
            }
            v.set_s32(veh::kCloakRunning, 1);
            v.set_s32(veh::kReveal, f.now);
            f.sound(0x37);
            if (f.mode == 3) {
                // The charged cloak lasts 1800 frames instead of 450 and shows a second image,
                // which starts at distance 0 in the direction the gun points at this moment. It
                // spends the stock down to the caller's last unit.
                v.set_f32(veh::kImageDist, 0.0f);
                if (!f.free_specials()) f.set_ammo(13, 1);
                v.set_s32(veh::kCloakEnd, f.now + 1800);
                v.set_flags(v.flags() | vflag::kSecondImage);
                v.set_u16(veh::kImageDir, static_cast<uint16_t>(v.heading() + v.u16(veh::kTurret)));
                return;
            }
            v.set_s32(veh::kCloakEnd, f.now + 450);
            return;
        case 14: {
            const uint32_t angle = f.muzzle(second);
            f.sound(0x2E);
            const uint32_t d = f.damage(f.c(0x80071ABC), f.c(0x80071AC0));
            // The whole ammunition count serves as the charge, so it is read before the count is
            // lowered below. Other modes pass 0.
            const float charge = f.mode == 3 ? static_cast<float>(f.ammo(14)) : 0.0f;
            call_at(f.rdram, f.ctx, kLaunchWithSound,
                    {f.at(kMuzzleAt), v.area(), angle, d, 0, v.object(), 1, v.tank(), kiln::f32_bits(charge),
                     v.u32(veh::kSize)});
            if (f.mode == 3 && !f.free_specials()) f.set_ammo(14, f.ammo(14) - 9u);
            return;
        }
        case 15:
            // Once set, the flag replaces the single mine by a launch on every sixth fire tick.
            // The caller takes ammunition on every third tick, so a launch costs about two units.
            if (f.mode == 3) v.set_flags(v.flags() | vflag::kContinuous);
            if (!v.has(vflag::kContinuous)) {
                call_at(f.rdram, f.ctx, kClass34Spawn, {v.addr + veh::kX, v.area(), 1, f.tank_index()});
                f.sound(0x13);
            } else if (kiln::reads32(f.rdram, kFireTick) % 6 == 0) {
                const uint32_t point = f.at(kPointAt);
                writef32(f.rdram, point, v.f32(veh::kX));
                writef32(f.rdram, point + 4, v.f32(veh::kY));
                writef32(f.rdram, point + 8, static_cast<float>(static_cast<int16_t>(f.type.u16(vtype::kGunHeight))));
                // The remainder gives directions from 0 to 65534, nearly the full 16-bit turn, so
                // these launches ignore where the gun points.
                const uint32_t angle = call_at_u32(f.rdram, f.ctx, kRandomU32) % 65535;
                call_at(f.rdram, f.ctx, kLaunchWithSound,
                        {point, v.area(), angle, 0, 2, v.object(), 1, v.tank(), 0, kiln::f32_bits(f.c(0x80071AD8))});
                if (call_at_u32(f.rdram, f.ctx, kRandomU32) % 3 == 0) {
                    call_at(f.rdram, f.ctx, kSfxPlayAt,
                            {0x34, v.u32(veh::kX), v.u32(veh::kY), kiln::f32_bits(f.c(0x80071AD8)), v.area()});
                }
            }
            return;
        case 16:
            if (f.mode != 3) {
                // The point lies ahead of the centre by the type's length less 50. For a length of
                // 150 that is 100 units along the heading.
                const float length = static_cast<float>(static_cast<int16_t>(f.type.u16(vtype::kLength)) - 50);
                const uint32_t point = f.at(kPointAt);
                writef32(f.rdram, point, v.f32(veh::kX) + f.sin_of(v.heading()) * length);
                writef32(f.rdram, point + 4, v.f32(veh::kY) + f.cos_of(v.heading()) * length);
                // The height is asked for last because the routine receives the point's address
                // and needs x and y already in place.
                writef32(f.rdram, point + 8,
                         kiln::call_f32(f.rdram, f.ctx, function_at(kSurfaceHeightAt), {point, v.area()}));
                // Adding 0x8000 turns the object to face back along the vehicle's heading.
                call_at(f.rdram, f.ctx, kClass41Spawn,
                        {5, point, (v.heading() + 0x8000u) & 0xFFFF, v.area(), f.tank_index()});
                f.sound(0x17);
            } else {
                scatter_mines(f, 0x80071ADC, 1);
                if (!f.free_specials()) f.set_ammo(16, 1);
            }
            return;
        case 17: {
            const uint32_t point = f.at(kPointAt);
            writef32(f.rdram, point, v.f32(veh::kX));
            writef32(f.rdram, point + 4, v.f32(veh::kY));
            writef32(f.rdram, point + 8, v.f32(veh::kZ) + f.c(0x80071AEC));
            call_at(f.rdram, f.ctx, kRadialEventStart, {point, v.area(), f.tank_index(), 100, 3, 1});
            const uint32_t level = read32(f.rdram, kCurrentStepRecord);
            const float scale = static_cast<float>(kiln::reads32(f.rdram, level + 0x5C)) / f.c(0x80071AF0);
            call_at(f.rdram, f.ctx, kEffectSpawn,
                    {point, 0, v.area(), static_cast<uint32_t>(kiln::trunc_w(scale)), kChargeEffect, 1});
            // Clears the tank's charge bit and keeps its other flags.
            f.tank.set_u8(vtank::kFlags, static_cast<uint8_t>(f.tank.u8(vtank::kFlags) & ~vtank::kFlagCharge));
            f.sound(0x36);
            call_at(f.rdram, f.ctx, kPlayerMessagePost, {f.tank.u8(vtank::kIndex), kChargeMessage, 45});
            return;
        }
        // Not reached through func_8008C5D8, which turns away an index of 17 or more. A new weapon
        // needs both a case here and a higher bound there.
        default:
            ::switch_error("func_8008C5D8", kSwitchAt, kJumpTable);
    }
}

}  // namespace

// Builds the gun's matrix in the frame, sends the type-relative offset through it and writes the
// world position and the shot angle. Without a separate pivot, hull and turret share one rotation.
// With one, the turret has its own matrix, which is then combined with the hull's.
void weapon_muzzle_point(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t offset = kiln::arg_u32(ctx, 1);
    const uint32_t extra = kiln::arg_u32(ctx, 2);
    const uint32_t out = kiln::arg_u32(ctx, 3);
    const uint32_t angle_out = kiln::stack_arg_u32(rdram, ctx, 4);
    // The fifth argument is read above, before this frame moves the stack pointer it is found by.
    // The 0xC0 bytes hold three 4x4 float matrices of 64 bytes each.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 0xC0);
    const uint32_t m = frame.base() + kOutgoingArgs;
    const uint32_t t = m + 0x40;
    const uint32_t product = t + 0x40;
    for (uint32_t off = 0; off < 64; off += 4)
        kiln::write32(rdram, m + off, read32(rdram, kVehicleMatrixTemplate + off));
    const kiln::RecordView type{rdram, v.type_record()};
    const float size = v.f32(veh::kSize);
    const uint32_t s = kiln::f32_bits(size);
    const uint32_t turret = v.u16(veh::kTurret);
    if ((type.u32(vtype::kFlags) & vtype::kFlagPivot) == 0) {
        // The position goes in as x, z, y, so the matrix has height as its second axis. That is
        // why the cheat below flattens the middle scale factor.
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {m, v.u32(veh::kX), v.u32(veh::kZ), v.u32(veh::kY), (v.heading() + turret) & 0xFFFF});
        // "Gun Fire At Ground Level": the height axis is flattened, so shots leave at the pivot's height.
        if (get_cheat_value(kCheatGroundLevel) != 0) {
            call_at(rdram, ctx, kMtx4Scale, {m, s, kiln::f32_bits(0.0f), s});
        } else if (size != readf32(rdram, 0x80071970)) {
            call_at(rdram, ctx, kMtx4Scale, {m, s, s, s});
        }
    } else {
        // Hull first, by heading alone; the turret angle goes into the second matrix, placed at
        // the type's pivot. The ground-level cheat is not asked on this path.
        call_at(rdram, ctx, kMtx4RotationAxisB, {m, v.u32(veh::kX), v.u32(veh::kZ), v.u32(veh::kY), v.heading()});
        for (uint32_t off = 0; off < 64; off += 4)
            kiln::write32(rdram, t + off, read32(rdram, kVehicleMatrixTemplate + off));
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {t, type.u32(vtype::kPivot), type.u32(vtype::kPivot + 8), type.u32(vtype::kPivot + 4), turret});
        if (size != readf32(rdram, 0x8007196C)) call_at(rdram, ctx, kMtx4Scale, {t, s, s, s});
        // The product is built in a third buffer and then copied over m, so both paths end with
        // the finished matrix in the same place.
        call_at(rdram, ctx, kMtx4Multiply, {t, m, product});
        for (uint32_t off = 0; off < 64; off += 4) kiln::write32(rdram, m + off, read32(rdram, product + off));
    }
    call_at(rdram, ctx, kMtx4TransformPoint, {m, offset, out});
    // The sum wraps at 16 bits: heading 0xC000 plus turret 0x6000 gives 0x2000. `extra` turns only
    // this angle and does not move the muzzle point.
    kiln::write16(rdram, angle_out, static_cast<uint16_t>(v.heading() + turret + extra));
}

// Entry to the weapon dispatch, reached from player_action_update through the function table. It
// checks the weapon, gathers the Fire state and returns 0 whether or not anything was fired.
void func_8008C5D8(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t weapon = kiln::arg_u32(ctx, 1);
    const uint32_t mode = kiln::arg_u32(ctx, 2);
    // With the cheat the number is used as the index unchanged, so weapon 3 fires as weapon 4 and
    // weapon 17 fires nothing. Without it weapon 0 wraps to 0xFFFFFFFF, which the unsigned bound
    // below also rejects.
    const uint32_t index = get_cheat_value(kCheatNextWeapon) != 0 ? weapon : weapon - 1;
    kiln::ret_u32(ctx, 0);
    if (index >= 17) return;
    kiln::StackFrame frame(ctx, kFireFrame);
    // The mode is cut to its low byte, and the frame counter is read once so that all stamps of
    // this shot agree.
    const Fire f{rdram,
                 ctx,
                 v,
                 {rdram, v.type_record()},
                 {rdram, v.tank()},
                 frame.base(),
                 mode & 0xFF,
                 kiln::reads32(rdram, kFrameCounter)};
    fire_weapon(f, index);
    // Set again because the routines called in between use the same result register.
    kiln::ret_u32(ctx, 0);
}

// Handles one fire button for one frame: selects its weapon, checks ammunition and refire time,
// fires, and then charges for the shot. The secondary path changes weapon when the count reaches
// 0; the primary path adds the gun's recoil and rumble.
void player_action_update(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t button = kiln::arg_u32(ctx, 1);
    const bool pressed = kiln::arg_u32(ctx, 2) != 0;
    const uint32_t mode = kiln::arg_u32(ctx, 3);
    // Only the two fire buttons have a selection and a last-use stamp.
    if (button > 1) return;
    const uint32_t w = v.u32(button == 0 ? veh::kPrimary : veh::kSecondary);
    // Keeps the weapon number within 0 to 17 before it indexes the ammunition counts and refire
    // bytes.
    if (w >= 18) return;
    const kiln::RecordView tank{rdram, v.tank()};
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    // Holding the button repeats only the main gun and weapons with a refire byte of 10 or less.
    // At 11 or more each shot needs a new press.
    if (!pressed && w != 1 && kiln::read8(rdram, kRefireBytes + w) >= 11) return;
    if (v.u16(veh::kAmmo + 2 * w) == 0) return;
    // One stamp per button and not per weapon, so changing the selection does not cancel the wait
    // after the last shot.
    const uint32_t stamp = veh::kLastUse + 4 * button;
    int32_t interval;
    if (w == 1) {
        interval = static_cast<int32_t>(read32(rdram, v.type_record() + vtype::kRefire));
        // With the rail item the main gun's interval is divided by an image constant and cut to
        // whole frames.
        if (v.u32(veh::kRail) != 0) interval = kiln::trunc_w(static_cast<float>(interval) / readf32(rdram, 0x80071B34));
    } else {
        interval = kiln::read8(rdram, kRefireBytes + w);
    }
    // The tank's factor divides the interval: 30 frames at a factor of 1.5 are over after 20. A
    // continuous secondary weapon and the rapid-fire cheat skip the wait.
    const bool ready = static_cast<float>(frames_since(now, v.s32(stamp))) >=
                           static_cast<float>(interval) / tank.f32(vtank::kRefireFactor) ||
                       (button == 1 && v.has(vflag::kContinuous)) || get_cheat_value(kCheatRapidFire) != 0;
    if (!ready) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    // Firing comes before the ammunition is taken because charged weapons read the count as their
    // charge and leave 1 for the deduction below.
    call_at(rdram, ctx, kFunc8008C5D8, {v.addr, w, mode});
    // Firing one of these weapons while cloaked renews the reveal stamp. Mines, boost, repair and
    // the cloak itself are left out.
    if ((w <= 4 || w == 7 || w == 9 || w == 12 || w == 14) && v.s32(veh::kReveal) != -1) v.set_s32(veh::kReveal, now);
    v.set_s32(stamp, now);
    const uint8_t player = tank.u8(vtank::kIndex);
    if (button == 1) {
        // Continuous fire may shoot on each call but pays only on every third fire tick.
        const bool tick = !v.has(vflag::kContinuous) || kiln::reads32(rdram, kFireTick) % 3 == 0;
        if (get_cheat_value(kCheatInfiniteSpecials) == 0 && tick) {
            v.set_u16(veh::kAmmo + 2 * w, static_cast<uint16_t>(v.u16(veh::kAmmo + 2 * w) - 1));
        }
        if (v.u16(veh::kAmmo + 2 * w) != 0) return;
        // The weapon is empty, so its continuous mode ends here and does not carry over to the
        // weapon chosen next.
        v.set_flags(v.flags() & ~vflag::kContinuous);
        // Each byte of the tank's cycle table names the weapon that follows. With 2 leading to 3,
        // 3 to 9 and 9 back to 2, an empty 2 skips an empty 3 and takes 9. The guard ends the walk
        // if the links form a ring that never returns to w.
        uint32_t next = tank.u8(vtank::kCycle + w);
        for (int guard = 0; next != w && guard < 256; ++guard) {
            if (next < 18 && v.u16(veh::kAmmo + 2 * next) != 0) break;
            next = tank.u8(vtank::kCycle + next);
        }
        // Tested again because the walk can also end by coming back to w or by using up the guard.
        // In those cases 0 is stored, meaning no secondary weapon.
        const bool found = next != w && next < 18 && v.u16(veh::kAmmo + 2 * next) != 0;
        const uint32_t chosen = found ? next : 0;
        v.set_u32(veh::kSecondary, chosen);
        if (v.has(vflag::kPad)) {
            // Only a pad-driven vehicle reports the change. It passes the address of the new
            // weapon's count, or 0 when none is left.
            call_at(rdram, ctx, kFunc800C924C, {found ? v.addr + veh::kAmmo + 2 * chosen : 0, player, chosen});
        }
        return;
    }
    const bool free_bullets = kiln::reads32(rdram, kGameType) == 6 || read32(rdram, kInfiniteAmmoSetting) != 0 ||
                              get_cheat_value(kCheatInfiniteBullets) != 0;
    if (!free_bullets) v.set_u16(veh::kAmmo + 2 * w, static_cast<uint16_t>(v.u16(veh::kAmmo + 2 * w) - 1));
    const int32_t type = v.type();
    // Recoil per unit of the speed scale, negative so that it pushes against the gun's direction:
    // -7 for type 1, -3 for type 5, otherwise -10. Types 8, 9, 11 and those from 15 up return
    // without recoil or rumble, but their ammunition has already been taken.
    int32_t k = -10;
    uint32_t rumble = 5;
    if (type == 1) {
        k = -7, rumble = 2;
    } else if (type == 5) {
        k = -3, rumble = 2;
    } else if (type == 8 || type == 9 || type == 11 || type >= 15) {
        return;
    }
    const float impulse = static_cast<float>(static_cast<int32_t>(v.u16(veh::kSpeedScale)) * k);
    // The impulse follows heading plus turret, so a gun turned sideways pushes the vehicle
    // sideways. For type 1 a speed scale of 100 gives -700.
    call_at(rdram, ctx, kMotionAddHeadingImpulse,
            {v.addr + veh::kMover, kiln::f32_bits(impulse), (v.heading() + v.u16(veh::kTurret)) & 0xFFFFu});
    if (v.has(vflag::kPad)) call_at(rdram, ctx, kRumbleRequest, {player, rumble, 10, 0});
}

}  // namespace game
