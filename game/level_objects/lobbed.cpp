/*
 * Moves, draws and ends two kinds of pool record that live in emulated memory. launch_with_sound
 * fills a class 36 record, class36_update advances it through gravity, bounces and reflections,
 * and end_of_flight turns its end into an explosion or a class 42 record. That second record grows
 * with age until class42_update sets it off. Ages are differences between the frame counter and a
 * stored start frame, so no record keeps a countdown. An update asks for removal by writing 1 to
 * the result word its caller passes, while the draw routines leave the records unchanged.
 */
#include "level_objects/lobbed.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "level_objects/mines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace lobbed;

// Constants of the game image.
constexpr uint32_t kShakeOuter = 0x80076720;
// These constants are addresses in the image, not values. They have to be read through f() or
// read32 before use in arithmetic.
constexpr uint32_t kAreaHitHalf = 0x80076724;
constexpr uint32_t kGravity = 0x80076728;
constexpr uint32_t kBounceDamp = 0x8007672C;
constexpr uint32_t kSkidRandom = 0x80076730;
constexpr uint32_t kSkidBase = 0x80076734;
constexpr uint32_t kSkidScale = 0x80076738;
constexpr uint32_t kBounceSoundAbove = 0x8007673C;
constexpr uint32_t kBounceEndBelow = 0x80076740;
constexpr uint32_t kCeilingGap = 0x80076744;
constexpr uint32_t kReflectEndBelow = 0x80076748;
constexpr uint32_t kReflectPush = 0x8007674C;
constexpr uint32_t kReflectKeep = 0x80076750;
constexpr uint32_t kTrailDrop = 0x80076754;
constexpr uint32_t kMatrixTemplate = 0x80076758;
constexpr uint32_t kPlainScale = 0x8007679C;
constexpr uint32_t kTriggerSize = 0x800767A0;
constexpr uint32_t kGrowRate = 0x800767A4;
constexpr uint32_t kGrowBase = 0x800767A8;
constexpr uint32_t kBlastHalf = 0x800767AC;
constexpr uint32_t kBlastDamage = 0x800767B0;
constexpr uint32_t kRiseRate = 0x800767B4;
constexpr uint32_t kRiseBase = 0x800767B8;
constexpr uint32_t kRiseScale = 0x800767BC;
constexpr uint32_t kBlastModel = 0x803A5620;
// Equal to the 32-byte stride of the area table, so area 2 has its ceiling at 2 * 32 + 32 = 96
// bytes from the table's start.
constexpr uint32_t kAreaCeiling = 0x20;

// The first mask goes to the segment query made in flight, the second to the area hits of both
// classes.
constexpr uint32_t kFlightMask = 0x6494EB;
constexpr uint32_t kHitMask = 0xE49D0A;
constexpr uint32_t kLaunchSound = 65;
constexpr uint32_t kBounceSound = 22;
constexpr uint32_t kBigSound = 21;
constexpr uint32_t kSmallSound = 10;
// Added to a 16-bit heading, so a full turn takes 65536 / 512 = 128 updates.
constexpr uint32_t kSpinStep = 0x200;
// The kinds differ in how they end. Kind 2 leaves a trail and bursts once it falls, kind 1 is
// never ended early by a weak bounce or reflection, and kind 0 adds an area hit to its explosion.
constexpr uint8_t kSprayKind = 2;
constexpr uint8_t kSteadyKind = 1;
constexpr uint8_t kAreaHitKind = 0;
constexpr float kShakeAmount = 20.0f;
constexpr float kShakeInner = 300.0f;

float f(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

// The owner's number, from its record's byte +11; a projectile without an owner has number 0.
uint32_t owner_number(const uint8_t* rdram, uint32_t owner) { return owner == 0 ? 0 : kiln::read8(rdram, owner + 11); }

// Copies raw words, so the floats keep their exact bits. Both draw routines fill their stack
// matrix this way before rotating it.
void copy_matrix_template(uint8_t* rdram, uint32_t matrix) {
    for (uint32_t o = 0; o < kMatrixRecordSize; o += 4)
        kiln::write32(rdram, matrix + o, kiln::read32(rdram, kMatrixTemplate + o));
}

// Carries out the end of a flight whose time has run out. The caller has already asked for the
// record's removal, so its fields may be altered here.
void end_of_flight(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t kind) {
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t owner = kiln::read32(rdram, record + kOwner);
    const uint32_t delayed = kiln::read32(rdram, record + kDelayed);
    // A nonzero value hands over to a class 42 record and skips the sound, effect and area hit
    // below. The test is made on the float, so negative zero also counts as no delay, although its
    // bits are not zero.
    if (f(rdram, record + kDelayed) != 0.0f) {
        call_at(rdram, ctx, kClass42Spawn, {record + kX, area, kiln::read16(rdram, record + kHeading), delayed, owner});
        return;
    }
    // Lowers the stored position by the kind's ground offset. This has to come before the calls
    // below, which receive the position by address and so see the lowered z.
    kiln::writef32(rdram, record + kZ, f(rdram, record + kZ) - f(rdram, kKindGround + 4 * kind));
    const uint32_t effect = kiln::read32(rdram, kKindEffect + 4 * kind);
    const uint32_t blast = kiln::read8(rdram, record + kBlastByte);
    // A kind without an effect gets no sound or shake either, but the area hit further down does
    // not depend on this.
    if (effect != 0) {
        uint32_t started = 0;
        // The big blast starts a radial event and hands that call's result to the effect as its
        // last argument. Other effects pass 0 there and get a positioned sound and a camera shake
        // instead.
        if (effect == level_object::kBigBlast) {
            call_at(rdram, ctx, kSfxPlay, {kBigSound});
            started = call_at_u32(rdram, ctx, kRadialEventStart,
                                  {record + kX, area, owner_number(rdram, owner), blast, 2, 0});
        } else {
            call_at(rdram, ctx, kSfxPlayAt,
                    {kSmallSound, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kY),
                     kiln::f32_bits(1.0f), area});
            call_at(rdram, ctx, kCameraShakeAt,
                    {record + kX, area, kiln::f32_bits(kShakeAmount), kiln::f32_bits(kShakeInner),
                     kiln::read32(rdram, kShakeOuter)});
        }
        call_at(rdram, ctx, kEffectSpawn,
                {record + kX, 0, area, kiln::read32(rdram, record + kScale), effect, started});
    }
    if (kind == kAreaHitKind) {
        // The half size grows with the projectile's scale and drops its fraction: a product of
        // 99.9 gives 99.
        const int32_t half = kiln::trunc_w(f(rdram, record + kScale) * f(rdram, kAreaHitHalf));
        call_at(rdram, ctx, kObjectCollideNotify2,
                {area, record + kX, s16_word(half), blast, owner_number(rdram, owner), kHitMask});
    }
}

}  // namespace

// Creates a class 36 record from four register and six stack arguments. The stack arguments are
// read before the new frame is opened, because they are found from the caller's stack pointer.
[[gnu::noinline, gnu::noipa]] void launch_with_sound(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t blast = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t kind = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t creator = kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t delayed = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t scale = kiln::stack_arg_u32(rdram, ctx, 9);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    // With no record available the launch is dropped silently: no sound is played and the caller
    // is not told.
    if (record == 0) return;
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write32(rdram, record + kKind, kind);
    kiln::write32(rdram, record + kLaunched, kiln::read32(rdram, kFrameCounter));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kBlastByte, static_cast<uint8_t>(blast));
    kiln::write8(rdram, record + kCreatorByte, static_cast<uint8_t>(creator));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, record + kIgnore, ignore);
    kiln::write32(rdram, record + kOwner, owner);
    kiln::write32(rdram, record + kDelayed, delayed);
    kiln::write32(rdram, record + kScale, scale);
    // The starting vertical speed depends on the kind alone. Scale is left out of all three
    // velocities, because class36_update applies it when it turns velocity into movement.
    kiln::write32(rdram, record + kVz, kiln::read32(rdram, kKindLift + 4 * kind));
    const float speed = f(rdram, kKindSpeed + 4 * kind);
    // The lookup leaves its result in f0, which the next call may overwrite, so each product is
    // stored before the following lookup. Sine goes to x and cosine to y, which keeps the
    // horizontal speed the same for any heading.
    call_at(rdram, ctx, kSinLookup, {heading});
    kiln::writef32(rdram, record + kVx, speed * ctx->f0.fl);
    call_at(rdram, ctx, kCosLookup, {heading});
    kiln::writef32(rdram, record + kVy, speed * ctx->f0.fl);
    if (kind == kSteadyKind) call_at(rdram, ctx, kSfxPlay, {kLaunchSound});
}

// Advances the projectile by one step: expiry, gravity, ground, ceiling, then the segment query
// from the old position to the planned one. The ground and ceiling limits have to be applied
// first, so that the query tests the path actually intended.
[[gnu::noinline, gnu::noipa]] void class36_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x40 + 0x20 + 0x10);
    // The hit report takes 0x20 bytes and the segment's end point sits directly after it. Within
    // the report, the point struck starts at +8 and the surface normal at +0x14, whose third float
    // ends exactly at 0x20.
    const uint32_t hit = frame.base() + 0x40;
    const uint32_t end = hit + 0x20;
    const uint32_t kind = kiln::read32(rdram, record + kKind);
    const float s = f(rdram, record + kScale);
    // Storing kEndNow as the launch frame makes the age equal to the frame counter plus 1000: at
    // frame 5000 it is 6000. That ends the flight as long as the kind's lifetime is below this
    // sum.
    const int32_t age = kiln::reads32(rdram, kFrameCounter) - kiln::reads32(rdram, record + kLaunched);
    if (age > kiln::reads32(rdram, kKindLifetime + 4 * kind)) {
        kiln::write32(rdram, result, 1);
        return end_of_flight(rdram, ctx, record, kind);
    }
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // Gravity is taken off before moving, so the new speed already counts in this step. Scale
    // stretches the movement but not the speed: with vz 10, gravity 1 and scale 2, vz becomes 9
    // and z rises by 18.
    float vz = f(rdram, record + kVz) - f(rdram, kGravity);
    kiln::writef32(rdram, record + kVz, vz);
    float vx = f(rdram, record + kVx);
    float vy = f(rdram, record + kVy);
    const float nx = f(rdram, record + kX) + vx * s;
    const float ny = f(rdram, record + kY) + vy * s;
    float nz = f(rdram, record + kZ) + vz * s;
    const float offset = f(rdram, kKindGround + 4 * kind);
    const float ground = offset * s;
    // A step that would go below the ground offset is held at that height, and the vertical speed
    // is multiplied by the damping factor. The two thresholds below compare this new speed, not
    // the speed of impact.
    if (nz < ground) {
        nz = ground;
        vz = vz * f(rdram, kBounceDamp);
        kiln::writef32(rdram, record + kVz, vz);
        // Horizontal speed is scaled by a partly random factor. Each axis draws its own number, x
        // first, so the direction can change a little and the order of the draws matters to the
        // random sequence.
        vx = vx * (f(rdram, kSkidScale) * (f(rdram, kSkidBase) + random_float(rdram, ctx, f(rdram, kSkidRandom))));
        kiln::writef32(rdram, record + kVx, vx);
        vy = vy * (f(rdram, kSkidScale) * (f(rdram, kSkidBase) + random_float(rdram, ctx, f(rdram, kSkidRandom))));
        kiln::writef32(rdram, record + kVy, vy);
        if (vz > f(rdram, kBounceSoundAbove)) {
            call_at(rdram, ctx, kSfxPlayAt,
                    {kBounceSound, kiln::f32_bits(nx), kiln::f32_bits(ny), kiln::f32_bits(1.0f), area});
        }
        // A bounce too weak to go on marks the flight as over. The age was worked out above, so
        // this step is still completed and the end comes with the next update.
        if (vz < f(rdram, kBounceEndBelow) && kind != kSteadyKind) {
            kiln::write32(rdram, record + kLaunched, static_cast<uint32_t>(kEndNow));
        }
    }
    // Area 0 has no ceiling test.
    if (area != 0) {
        const uint32_t areas = kiln::read32(rdram, kNodeTable);
        // The limit lies below the ceiling by the kind's offset. With ceiling 200, offset 10 and
        // gap 1, a z of 195 exceeds 190 and is set to 189. Speed is reversed only while rising, so
        // a projectile already falling is not sent back up.
        const float limit = static_cast<float>(kiln::reads32(rdram, areas + 32 * area + kAreaCeiling)) - offset;
        if (nz > limit) {
            nz = limit - f(rdram, kCeilingGap);
            if (vz > 0.0f) {
                vz = -vz;
                kiln::writef32(rdram, record + kVz, vz);
            }
        }
    }
    kiln::writef32(rdram, end, nx);
    kiln::writef32(rdram, end + 4, ny);
    kiln::writef32(rdram, end + 8, nz);
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    const uint32_t size = s16_word(kiln::reads16(rdram, kKindCollide + 2 * kind));
    // Only the low halfword of the answer counts, and zero means that nothing was struck.
    const uint32_t struck =
        call_at_u32(rdram, ctx, kCellSegmentQuery,
                    {record + kX, end, kFlightMask, area, size, kiln::read32(rdram, record + kIgnore), hit}) &
        0xFFFF;
    if (struck != 0) {
        const float v[3] = {vx, vy, vz};
        float n[3];
        for (uint32_t i = 0; i < 3; ++i) n[i] = f(rdram, hit + 0x14 + 4 * i);
        // Mirrors the velocity about the surface: v - 2(v·n)n. For v = (3, 0, -4) and n = (0, 0,
        // 1), d is -4 and the result is (3, 0, 4), so a unit normal preserves the speed.
        const float d = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
        float r[3];
        for (uint32_t i = 0; i < 3; ++i) r[i] = v[i] - 2.0f * d * n[i];
        // Negative only when the reflection reverses the vertical direction; the example above
        // gives -4 * 4 = -16. A vertical wall leaves z speed unchanged, so the product is not
        // negative and striking it does not end the flight.
        const float turn = v[2] * r[2];
        if (turn < 0.0f && turn < f(rdram, kReflectEndBelow) && kind != kSteadyKind) {
            kiln::write32(rdram, record + kLaunched, static_cast<uint32_t>(kEndNow));
        }
        // The new position is the point struck plus a small part of the reflected velocity, which
        // moves it off along the outgoing direction. The planned end point is discarded, and the
        // stored velocity is scaled by the keep factor.
        for (uint32_t i = 0; i < 3; ++i) {
            kiln::writef32(rdram, record + kX + 4 * i, f(rdram, hit + 8 + 4 * i) + r[i] / f(rdram, kReflectPush));
            kiln::writef32(rdram, record + kVx + 4 * i, r[i] * f(rdram, kReflectKeep));
        }
        // The record ignored since launch stops being ignored after the first hit, so later
        // queries can report it.
        kiln::write32(rdram, record + kIgnore, 0);
    } else {
        for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, end + 4 * i));
    }
    if (kind == kSprayKind) {
        // The end point's stack space is reused for the trail position, since the segment query no
        // longer needs it.
        kiln::write32(rdram, end, kiln::read32(rdram, record + kX));
        kiln::write32(rdram, end + 4, kiln::read32(rdram, record + kY));
        kiln::writef32(rdram, end + 8, f(rdram, record + kZ) - f(rdram, kTrailDrop));
        call_at(rdram, ctx, kEffectSpawn, {end, 0, area, kiln::f32_bits(1.0f), mine::kTrailEffect, 0});
        // The speed is read from the record again because a reflection may have changed it since
        // vz was computed. Once falling, the projectile becomes a class 34 burst and is removed
        // without end_of_flight, so there is no explosion.
        if (f(rdram, record + kVz) < 0.0f) {
            kiln::write32(rdram, result, 1);
            call_at(rdram, ctx, kClass34SpawnBurst,
                    {record + kX, area, owner_number(rdram, kiln::read32(rdram, record + kOwner))});
        }
    }
    // The sum wraps at 16 bits: 0xFF00 becomes 0x0100. Velocity was fixed from the heading at
    // launch, so this turns the model without bending the path.
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(kiln::read16(rdram, record + kHeading) + kSpinStep));
}

// Draws the model in the views that can see it. Visibility is settled first, so an unseen
// projectile costs no light or matrix work.
[[gnu::noinline, gnu::noipa]] void class36_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t kind = kiln::read32(rdram, record + kKind);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    kiln::StackFrame frame(ctx, 0x40 + kMatrixRecordSize + 4);
    const uint32_t matrix = frame.base() + 0x40;
    const float radius = static_cast<float>(kiln::reads16(rdram, kKindCollide + 2 * kind));
    const uint32_t mask = visible_mask(rdram, ctx, f(rdram, record + kX), f(rdram, record + kY), radius, area);
    if (mask == 0) return;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    copy_matrix_template(rdram, matrix);
    // Position is passed as x, z, y, with the height second, unlike its order in the record.
    // class42_draw does the same.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
             kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
    const uint32_t scale = kiln::read32(rdram, record + kScale);
    // Scaling is skipped when the stored scale equals the plain one.
    if (f(rdram, record + kScale) != f(rdram, kPlainScale))
        call_at(rdram, ctx, kMtx4Scale, {matrix, scale, scale, scale});
    // Two lookups: the kind gives a model number, and that number selects the model's address in
    // the table.
    const uint32_t model = kiln::read32(rdram, kModelTable + 4 * kiln::read32(rdram, kKindModel + 4 * kind));
    call_at(rdram, ctx, kObjectDrawInViews, {model, lights, matrix, 0, 0, 0, mask});
}

// Starts a delayed blast at the given position. If no record is available, the function returns
// and no blast follows.
[[gnu::noinline, gnu::noipa]] void class42_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kBlastClass, kBlastSize});
    if (record == 0) return;
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write8(rdram, record + kBlastAreaByte, static_cast<uint8_t>(area));
    kiln::write16(rdram, record + kBlastHeading, static_cast<uint16_t>(heading));
    kiln::write32(rdram, record + kBlastOwner, owner);
    // Growth in both the update and the draw is measured from this frame.
    kiln::write32(rdram, record + kBlastBorn, kiln::read32(rdram, kFrameCounter));
    kiln::write32(rdram, record + kBlastTrigger, kiln::read32(rdram, kTriggerSize));
}

// Works out the blast's size from its age and sets it off once the size is strictly above the
// trigger. With rate 0.5, base 1 and trigger 3, age 4 gives exactly 3 and waits, while age 5 gives
// 3.5 and explodes.
[[gnu::noinline, gnu::noipa]] void class42_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const auto age =
        static_cast<float>(kiln::reads32(rdram, kFrameCounter) - kiln::reads32(rdram, record + kBlastBorn));
    const float r = f(rdram, kGrowRate) * age + f(rdram, kGrowBase);
    if (!(r > f(rdram, record + kBlastTrigger))) return;
    const uint32_t area = kiln::read8(rdram, record + kBlastAreaByte);
    call_at(rdram, ctx, kEffectSpawn, {record + kX, 0, area, kiln::f32_bits(r), level_object::kDelayedEffect, 0});
    // The effect's size, the hit's half size and the damage all follow from the same r, so a
    // larger trigger would give a later and stronger blast.
    call_at(rdram, ctx, kObjectCollideNotify2,
            {area, record + kX, s16_word(kiln::trunc_w(f(rdram, kBlastHalf) * r)),
             static_cast<uint32_t>(kiln::trunc_w(f(rdram, kBlastDamage) * r)),
             owner_number(rdram, kiln::read32(rdram, record + kBlastOwner)), kHitMask});
    kiln::write32(rdram, result, 1);
}

// Draws the growing model. Its size h comes from its own rate and base, separate from those
// class42_update compares with the trigger, so changing one pair does not change the other.
[[gnu::noinline, gnu::noipa]] void class42_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::read8(rdram, record + kBlastAreaByte);
    kiln::StackFrame frame(ctx, 0x40 + kMatrixRecordSize + 4 + 0x10);
    const uint32_t matrix = frame.base() + 0x40;
    const uint32_t centre = matrix + kMatrixRecordSize + 4;
    const auto age =
        static_cast<float>(kiln::reads32(rdram, kFrameCounter) - kiln::reads32(rdram, record + kBlastBorn));
    const float h = f(rdram, kRiseBase) + f(rdram, kRiseRate) * age;
    const uint32_t mask =
        visible_mask(rdram, ctx, f(rdram, record + kX), f(rdram, record + kY), f(rdram, kRiseScale) * h, area);
    if (mask == 0) return;
    kiln::write32(rdram, centre, kiln::read32(rdram, record + kX));
    kiln::write32(rdram, centre + 4, kiln::read32(rdram, record + kY));
    // Raises the centre as the model grows, so that centre minus radius stays put. With base 1 and
    // rise scale 10, h = 3 lifts the centre by 20 against a radius of 30, leaving the lower edge
    // 10 below the record's z, as it was at h = 1. The record itself keeps its position.
    kiln::writef32(rdram, centre + 8, f(rdram, record + kZ) + (h - f(rdram, kRiseBase)) * f(rdram, kRiseScale));
    // Lighting and rotation use the raised centre, not the record's own position.
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, centre});
    copy_matrix_template(rdram, matrix);
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, centre), kiln::read32(rdram, centre + 8), kiln::read32(rdram, centre + 4),
             kiln::read16(rdram, record + kBlastHeading)});
    call_at(rdram, ctx, kMtx4Scale, {matrix, kiln::f32_bits(h), kiln::f32_bits(h), kiln::f32_bits(h)});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, kBlastModel), lights, matrix, 0, 0, 0, mask});
}

}  // namespace game
