/*
 * Flies the class 11 missile from launch to blast. class11_spawn fills the pool record;
 * class11_update counts its life down, lets the owner's pad steer it while the guided flag is set,
 * sweeps the step ahead through the impact protocol, and then moves the record or blows it up. The
 * flags byte links the methods: without kFlying the record neither moves nor draws but lives on
 * for a while, and without kGuided the player has no control. Drawing and event 1 share one matrix
 * helper.
 */
#include "effects/missile.hpp"

#include <array>
#include <bit>
#include <utility>

#include "effects/effect_common.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"
#include "system/host_cheats.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace missile;

constexpr uint32_t kAreaHeight = 0x1C;
constexpr uint32_t kTankFollowed = 0x90;
constexpr uint32_t kTankLaserButton = 0x16C;
constexpr uint32_t kTankLaunchButton = 0x170;
constexpr uint32_t kPadStickX = 0x00;
constexpr uint32_t kPadStickY = 0x01;
// Words of button bits, matched by AND with the button words in the tank's record, so the buttons
// are looked up per tank.
constexpr uint32_t kPadPressed = 0x08;
constexpr uint32_t kPadReleased = 0x0C;
constexpr uint32_t kHumanFlag = 0x02;
// Classes that a powered-up missile flies through after blowing up at them.
constexpr std::array<uint32_t, 10> kPassClasses = {10, 14, 16, 21, 22, 24, 25, 26, 28, 32};
constexpr uint32_t kStructureClass = 12;
constexpr uint32_t kStructureState = 0x3D;
// In this state a class 12 object stops a powered missile; in other states the missile flies on.
constexpr uint8_t kStructureDown = 7;

// The table is reached through a pointer. Its 32-byte entries begin 4 bytes in, and the height is
// an entry's last word, a signed integer that the callers convert to float.
uint32_t area_height_word(const uint8_t* rdram, uint32_t area) {
    return kiln::read32(rdram, kiln::read32(rdram, kNodeTable) + 4 + 32 * area + kAreaHeight);
}

// The steepest climb allowed at height z. Elevation is measured from straight up, so the limit on
// climbing is a lower bound. While z is below the value at c + 4 it is 0x2AAB, 60 degrees from
// vertical. Above that it runs linearly, from the sum of the values at c + 8 and c + 12 to the
// latter alone when z reaches h, the area's height less a margin.
uint32_t lowest_elevation(const uint8_t* rdram, float z, uint32_t area, uint32_t c) {
    const float h = static_cast<float>(static_cast<int32_t>(area_height_word(rdram, area))) - kiln::readf32(rdram, c);
    const float a = h - kiln::readf32(rdram, c + 4);
    if (h - a > z) return 0x2AAB;
    return static_cast<uint32_t>(
               kiln::trunc_w((h - z) / a * kiln::readf32(rdram, c + 8) + kiln::readf32(rdram, c + 12))) &
           0xFFFF;
}

// The counterpart for diving, an upper bound. High up it is 0x5555, 120 degrees from straight up;
// lower down it runs linearly and reaches the value at d + 16 when z equals the one at d + 8.
uint32_t highest_elevation(const uint8_t* rdram, float z, uint32_t area, uint32_t d) {
    const float g = static_cast<float>(static_cast<int32_t>(area_height_word(rdram, area))) - kiln::readf32(rdram, d) -
                    kiln::readf32(rdram, d + 4);
    if (z > g + kiln::readf32(rdram, d + 8)) return 0x5555;
    return static_cast<uint32_t>(kiln::trunc_w((z - kiln::readf32(rdram, d + 8)) / g * kiln::readf32(rdram, d + 12) +
                                               kiln::readf32(rdram, d + 16))) &
           0xFFFF;
}

// Acts only for a tank flagged human whose followed record is still this one, so a second call or
// a tank following something else changes nothing. The test for 0 comes first because the others
// read through the address.
void hand_camera_back(uint8_t* rdram, RegisterContext* ctx, uint32_t tank, uint32_t record) {
    if (tank == 0) return;
    if ((kiln::read8(rdram, tank + tank::kFlags) & kHumanFlag) == 0) return;
    if (kiln::read32(rdram, tank + kTankFollowed) != record) return;
    call_at(rdram, ctx, kTankCameraResume, {tank});
}

// The missile's turn into `out`, through `scratch`: bank, then pitch, then heading, at the position.
void build_matrix(uint8_t* rdram, RegisterContext* ctx, uint32_t r, uint32_t out, uint32_t scratch,
                  uint32_t bank_factor) {
    // The rotations read one buffer and write the other. Three of them, begun in scratch, end in
    // out; one more or one fewer would leave the result in the wrong buffer.
    const kiln::RecordView rec{rdram, r};
    const auto bank = static_cast<int32_t>(static_cast<int16_t>(rec.u16(kBank)));
    call_at(rdram, ctx, kMtx4Identity, {scratch});
    call_at(rdram, ctx, kMtx4SetTranslation, {scratch, r + kX});
    // The complement of x is -x - 1, so a bank of 0 becomes 0xFFFF, the angle class11_spawn uses
    // too.
    call_at(rdram, ctx, kMtx4RotateXy,
            {scratch, out, ~static_cast<uint32_t>(static_cast<int32_t>(bank_factor) * bank) & 0xFFFF});
    // Adding 0xC000 takes off a quarter turn in 16 bits: elevation 0x4000, level flight, gives no
    // pitch.
    call_at(rdram, ctx, kMtx4RotateYz, {out, scratch, (rec.u16(kElevation) + 0xC000u) & 0xFFFF});
    call_at(rdram, ctx, kMtx4RotateXz, {scratch, out, rec.u16(kHeading)});
}

}  // namespace

// The shots argument does two jobs: it is the number of laser shots aboard, and any nonzero value
// makes the missile powered, with its own speed and life. Returns the record, or 0 when the pool
// is full.
[[gnu::noinline, gnu::noipa]] void class11_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    float speed = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t heading = kiln::arg_u32(ctx, 3);
    const uint32_t launcher = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t damage = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t guided = kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF;
    const uint32_t point_a = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t point_b = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 9);
    const uint32_t shots = kiln::stack_arg_u32(rdram, ctx, 10) & 0xFF;
    const uint32_t small = kiln::stack_arg_u32(rdram, ctx, 11) & 0xFF;
    kiln::StackFrame frame(ctx, 0xC0);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    if (r == 0) return kiln::ret_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    copy_words(rdram, start, r + kX, 12);
    rec.set_u8(kArea, static_cast<uint8_t>(area));
    if (shots != 0) speed /= kiln::readf32(rdram, kPoweredSpeed);
    rec.set_f32(kSpeed, speed);
    rec.set_u8(kSmall, static_cast<uint8_t>(small));
    rec.set_u8(kDamage, static_cast<uint8_t>(damage));
    rec.set_u16(kHeading, static_cast<uint16_t>(heading));
    // The owner comes from the launcher's record, so the launcher must be a readable address for
    // unguided missiles too.
    rec.set_u8(kOwner, kiln::read8(rdram, launcher + 0x0B));
    rec.set_u16(kLife, static_cast<uint16_t>(shots != 0 ? kLifePowered : kLifeNormal));
    rec.set_u8(kFlags, shots != 0 ? kFlying | kPowered : kFlying);
    rec.set_u16(kBank, 0);
    rec.set_u16(kElevation, kLevelEnd);
    rec.set_u32(kIgnore, ignore);
    rec.set_u8(kShots, static_cast<uint8_t>(shots));
    // The two points are stored relative to the missile, in its own axes, so they stay meaningful
    // as it moves and turns.
    if (guided != 0) {
        rec.set_u8(kFlags, rec.u8(kFlags) | kGuided);
        const uint32_t first = frame.base() + 0x20;
        const uint32_t second = frame.base() + 0x60;
        const uint32_t offset = frame.base() + 0xA0;
        copy_words(rdram, kLaunchTemplate, first, 64);
        copy_words(rdram, kLaunchTemplate, second, 64);
        call_at(rdram, ctx, kMtx4RotateXy, {first, second, 0xFFFF});  // the bank is 0 at launch
        call_at(rdram, ctx, kMtx4RotateXz, {second, first, heading & 0xFFFF});
        // The transpose of a rotation is its inverse, so it turns world offsets into the missile's
        // axes. The position is subtracted first, because the rotation must act on an offset.
        call_at(rdram, ctx, kMtx3TransposeCopy, {first, second});
        for (const auto& [from, to] : {std::pair{point_a, kPointA}, std::pair{point_b, kPointB}}) {
            for (uint32_t i = 0; i < 3; ++i)
                kiln::writef32(rdram, offset + 4 * i, kiln::readf32(rdram, from + 4 * i) - rec.f32(kX + 4 * i));
            call_at(rdram, ctx, kMtx4RotateVec3, {second, offset, r + to});
        }
    }
    kiln::ret_u32(ctx, r);
}

[[gnu::noinline, gnu::noipa]] void class11_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    kiln::StackFrame frame(ctx, 0xE0);
    const uint32_t next = frame.base() + 0x30;
    const uint32_t here = frame.base() + 0x40;
    const uint32_t contact = frame.base() + 0x50;
    const uint32_t record = frame.base() + 0x78;
    const uint32_t reply = frame.base() + 0xA0;
    const uint32_t dir = frame.base() + 0xC0;
    const uint32_t owner = rec.u8(kOwner);
    const uint32_t tank = owner == kNoOwner ? 0 : kTankTable + kTankSize * owner;
    // The lowered count is always used for this update's test but stored only with the cheat off;
    // with it on, the stored life stands still.
    const auto life = static_cast<int16_t>(static_cast<int16_t>(rec.u16(kLife)) - 1);
    if (get_cheat_value(kCheatForever) == 0) rec.set_u16(kLife, static_cast<uint16_t>(life));
    // Each exit goes through here, so an update that ends the record also returns the camera that
    // was following it.
    auto finish = [&] {
        if (kiln::read32(rdram, result) == 1) hand_camera_back(rdram, ctx, tank, r);
    };
    if (life < 1) {
        kiln::write32(rdram, result, 1);
        return finish();
    }
    // Without an owner there is no player to steer the missile nor a camera to give back.
    const bool guided = tank != 0 && (rec.u8(kFlags) & kGuided) != 0;
    uint32_t pad = 0;
    if (guided) {
        // The pad is read before the flying test, so letting go of the launch button returns the
        // camera even after the missile has exploded.
        pad = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {kiln::read8(rdram, tank + tank::kIndex)});
        if ((kiln::read32(rdram, pad + kPadReleased) & kiln::read32(rdram, tank + kTankLaunchButton)) != 0) {
            // Guidance is lost for good, as nothing here sets the flag again. Clearing pad also
            // keeps the rest of this update from steering or firing.
            rec.set_u8(kFlags, rec.u8(kFlags) & ~kGuided);
            hand_camera_back(rdram, ctx, tank, r);
            pad = 0;
        }
    }
    // An exploded missile only counts down its remaining life, and the camera can stay with it
    // until that runs out.
    if ((rec.u8(kFlags) & kFlying) == 0) return finish();
    const float k = kiln::readf32(rdram, kFrameStep);
    const float z = rec.f32(kX + 8);
    const uint32_t area = rec.u8(kArea);
    if (pad != 0) {
        const auto sx = static_cast<int32_t>(kiln::reads8(rdram, pad + kPadStickX));
        const auto sy = static_cast<int32_t>(kiln::reads8(rdram, pad + kPadStickY));
        // With a frame step of 1 and the stick at (50, 20), heading drops by 500 and elevation
        // grows by 100, towards the ground. Heading and elevation accumulate, while bank is set
        // afresh to -500 and so follows the stick.
        rec.set_u16(kHeading, static_cast<uint16_t>(rec.u16(kHeading) - static_cast<uint32_t>(kiln::trunc_w(
                                                                            k * static_cast<float>(10 * sx)))));
        rec.set_u16(kBank, static_cast<uint16_t>(kiln::trunc_w(k * static_cast<float>(-10 * sx))));
        rec.set_u16(kElevation, static_cast<uint16_t>(rec.u16(kElevation) + static_cast<uint32_t>(kiln::trunc_w(
                                                                                k * static_cast<float>(5 * sy)))));
        // Both limits use the height before this move. The upper one is tried only if the lower
        // one did not apply, so the lower wins.
        const uint32_t low = lowest_elevation(rdram, z, area, kClimb);
        if (rec.u16(kElevation) < low) {
            rec.set_u16(kElevation, static_cast<uint16_t>(low));
        } else {
            const uint32_t high = highest_elevation(rdram, z, area, kDive);
            if (rec.u16(kElevation) > high) rec.set_u16(kElevation, static_cast<uint16_t>(high));
        }
    }
    const uint32_t h = rec.u16(kHeading);
    const uint32_t e = rec.u16(kElevation);
    const float sh = sin_of(rdram, ctx, h);
    const float ch = cos_of(rdram, ctx, h);
    const float se = sin_of(rdram, ctx, e);
    const float ce = cos_of(rdram, ctx, e);
    const float step = k * rec.f32(kSpeed);
    // Elevation 0 points straight up, so the cosine drives the height and the sine scales the
    // ground movement. The height is then held between two bounds without changing the elevation.
    float nz = z + step * ce;
    if (nz < kiln::readf32(rdram, kLowHeight)) nz = kiln::readf32(rdram, kLowHeight);
    if (nz > kiln::readf32(rdram, kTopHeight)) nz = kiln::readf32(rdram, kTopHeight);
    const float nx = rec.f32(kX) + step * (sh * se);
    const float ny = rec.f32(kX + 4) + step * (ch * se);
    kiln::writef32(rdram, next, nx);
    kiln::writef32(rdram, next + 4, ny);
    kiln::writef32(rdram, next + 8, nz);
    const bool small = rec.u8(kSmall) != 0;
    // Keeps the position before the move; the trail and both kinds of blast are placed there, not
    // at the contact.
    copy_words(rdram, r + kX, here, 12);
    call_at(rdram, ctx, kEffectSpawn,
            {here, 0, area, kiln::read32(rdram, kTrailScale + (small ? 4 : 0)), kTrailEffect, 0});
    // None goes on to the move, Blast explodes with sound and effect, and Silent ends the flight
    // without either.
    enum class Outcome { None, Blast, Silent } outcome = Outcome::None;
    uint32_t target = 0;
    // A single sweep covers the whole step, so at most one object is told of the missile in an
    // update.
    if (impact::sweep(rdram, ctx, r + kX, next, kSweepMask, area, rec.u32(kIgnore), contact) != 0) {
        target = kiln::read32(rdram, contact + contact::kOwner);
        if (target == 0) {
            outcome = Outcome::Blast;
        } else {
            const uint32_t code =
                impact::send(rdram, ctx, target, r, contact + contact::kX,
                             {h, rec.u8(kDamage), tank, static_cast<uint32_t>(rec.u8(kFlags) & kGuided)},
                             kReplyTemplate, record, reply);
            // A missile is not turned aside: a deflection blows it up like a stop. Codes not named
            // here, kPass among them, leave the outcome at None and the missile takes its full
            // step.
            if (code == impact::kStop || code == impact::kDeflect) outcome = Outcome::Blast;
            if (code == impact::kVanish) outcome = Outcome::Silent;
        }
    }
    if (outcome == Outcome::None) {
        // Leaving the area ends the record at once through result, without the exploded phase, and
        // the camera goes back in this same update.
        if (!impact::inside_area(rdram, ctx, nx, ny, area) || !(nz > 0.0f)) {
            const uint32_t factor = kiln::read32(rdram, kOutBlast);
            call_at(rdram, ctx, kSfxPlayAt, {kSoundBlast, rec.u32(kX), rec.u32(kX + 4), factor, area});
            call_at(rdram, ctx, kEffectSpawn,
                    {here, 0, area, small ? kiln::read32(rdram, kOutBlast + 4) : factor, kBlastEffect, 0});
            kiln::write32(rdram, result, 1);
        } else {
            copy_words(rdram, next, r + kX, 12);
        }
    } else {
        // A powered missile survives a contact with the listed classes, and with class 12 unless
        // that object is down. Contacts without an object always end the flight. The position is
        // not advanced in this branch, so the next update starts from the same place.
        bool keeps_flying = false;
        if ((rec.u8(kFlags) & kPowered) != 0 && target != 0) {
            const uint32_t cls = kiln::read32(rdram, target + obj::kClass);
            for (uint32_t c : kPassClasses) keeps_flying = keeps_flying || cls == c;
            if (cls == kStructureClass && kiln::read8(rdram, target + kStructureState) != kStructureDown)
                keeps_flying = true;
        }
        if (!keeps_flying) {
            // Replaces the remaining life, so the record stays for this count of updates after the
            // blast and is then ended by the test at the top.
            rec.set_u16(kLife, static_cast<uint16_t>(kLifeExploded));
            rec.set_u8(kFlags, rec.u8(kFlags) & ~kFlying);
        }
        if (outcome == Outcome::Blast) {
            // The sound takes the normal factor for either size; only the effect is scaled down
            // for a small missile.
            const uint32_t factor = kiln::read32(rdram, kHitBlast);
            call_at(rdram, ctx, kSfxPlayAt, {kSoundBlast, rec.u32(kX), rec.u32(kX + 4), factor, area});
            call_at(rdram, ctx, kEffectSpawn,
                    {here, 0, area, small ? kiln::read32(rdram, kHitBlast + 4) : factor, kBlastEffect, 0});
        }
    }
    // pad is tested first because the button word is read through it. The shot count is known to
    // be nonzero before it is lowered, so the byte cannot wrap.
    if (pad != 0 && (kiln::read32(rdram, pad + kPadPressed) & kiln::read32(rdram, tank + kTankLaserButton)) != 0 &&
        rec.u8(kShots) != 0) {
        // The same sines and cosines as the movement, so the beam leaves along the line of flight.
        kiln::writef32(rdram, dir, sh * se);
        kiln::writef32(rdram, dir + 4, ch * se);
        kiln::writef32(rdram, dir + 8, ce);
        // The beam does half the missile's damage, rounded down (31 gives 15), and credits the
        // missile's owner.
        call_at(rdram, ctx, kWeaponFire,
                {r + kX, area, dir, h, owner, hidden_gun::kShot, static_cast<uint32_t>(rec.u8(kDamage) >> 1), 0, 1,
                 kLaserEnergy});
        call_at(rdram, ctx, kSfxPlayAt, {kSoundLaser, rec.u32(kX), rec.u32(kX + 4), kiln::f32_bits(1.0f), area});
        if (get_cheat_value(kCheatLaserShots) == 0) rec.set_u8(kShots, static_cast<uint8_t>(rec.u8(kShots) - 1));
    }
    finish();
}

// Only code 1 is served: the caller's buffer receives the missile's matrix and area. Event 0, sent
// by a weapon that hits the missile, returns at once, so the reply keeps the template's code.
[[gnu::noinline, gnu::noipa]] void class11_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t transform = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code != 1) return;
    kiln::StackFrame frame(ctx, 0x68);
    const uint32_t local = frame.base() + 0x20;
    build_matrix(rdram, ctx, r, transform, local, 3);
    if (kiln::read8(rdram, r + kSmall) != 0) {
        const uint32_t quarter = kiln::f32_bits(0.25f);
        call_at(rdram, ctx, kMtx4Scale, {transform, quarter, quarter, quarter});
    }
    // The area byte follows directly after the 64 bytes of the matrix.
    kiln::write8(rdram, transform + 0x40, kiln::read8(rdram, r + kArea));
}

// Both tests come before the matrix work, so an exploded or unseen missile costs little.
[[gnu::noinline, gnu::noipa]] void class11_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    if ((rec.u8(kFlags) & kFlying) == 0) return;
    const uint32_t area = rec.u8(kArea);
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), 10.0f, area) & 0xFF;
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0xB0);
    const uint32_t transform = frame.base() + 0x20;
    const uint32_t local = frame.base() + 0x68;
    // The template supplies the part of the record behind the matrix, which build_matrix does not
    // write.
    copy_words(rdram, kDrawTemplate, transform, kMatrixRecordSize);
    // Factor 6 shows twice the tilt that event 1 reports with its factor 3.
    build_matrix(rdram, ctx, r, transform, local, 6);
    // The two scales are applied one after the other, so a missile that is both powered and small
    // gets their product.
    if ((rec.u8(kFlags) & kPowered) != 0) {
        const uint32_t s = kiln::read32(rdram, kPoweredScale);
        call_at(rdram, ctx, kMtx4Scale, {transform, s, s, s});
    }
    if (rec.u8(kSmall) != 0) {
        const uint32_t s = kiln::read32(rdram, kSmallScale);
        call_at(rdram, ctx, kMtx4Scale, {transform, s, s, s});
    }
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, r + kX});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, kModelWord), lights, transform, 0, 0, 0, mask});
}

// Gives the dive limit to callers outside, with a constant table separate from the update's. The
// height comes in f12 and takes the first argument's place, so the area is argument 1.
[[gnu::noinline, gnu::noipa]] void class11_elev_max(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, highest_elevation(rdram, ctx->f12.fl, kiln::arg_u32(ctx, 1) & 0xFF, kDiveAlone));
}

// The climb limit in the same form, also with a table of its own; changing the one used in flight
// does not change this answer.
[[gnu::noinline, gnu::noipa]] void class11_elev_min(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, lowest_elevation(rdram, ctx->f12.fl, kiln::arg_u32(ctx, 1) & 0xFF, kClimbAlone));
}

}  // namespace game
