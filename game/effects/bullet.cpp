/*
 * Runs a bouncing projectile with a fading-width trail. Spawning takes a record and a separate
 * history block; each update then stores the old position in that block, sweeps the next step for
 * a hit, and moves, reflects or ends the bullet. Drawing reads the same record and block to show
 * the head and a chain of trail segments from newest to oldest. The block belongs to the bullet
 * until it ends, and the update reports the end to its caller through a result word.
 */
#include "effects/bullet.hpp"

#include <bit>
#include <cmath>

#include "effects/effect_common.hpp"
#include "effects/impact.hpp"
#include "game/routines.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace bullet;

// Gives back the history block only; the 1 in the result word tells the caller that the bullet is
// over. The record still holds the released block's address, so it must not be updated or drawn
// after this.
void end_bullet(uint8_t* rdram, RegisterContext* ctx, uint32_t r, uint32_t result) {
    kiln::write32(rdram, result, 1);
    call_at(rdram, ctx, kObjpoolRelease, {kiln::read32(rdram, r + kHistory)});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class38_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    const uint32_t velocity = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3);
    const uint32_t damage = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t tag = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t tank = kiln::stack_arg_u32(rdram, ctx, 7);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t history = call_at_u32(rdram, ctx, kObjpoolTakeFree);
    if (history == 0) return;
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    // Both allocations must succeed, or there is no bullet. The history block was taken first, so
    // it has to be returned here or it would leak.
    if (r == 0) return call_at(rdram, ctx, kObjpoolRelease, {history});
    const kiln::RecordView rec{rdram, r};
    copy_words(rdram, position, r + kX, 12);
    copy_words(rdram, velocity, r + kVelocity, 12);
    // With a count of 0 the draw routine returns at once, so the history block needs no clearing
    // before the first update.
    rec.set_u8(kCount, 0);
    rec.set_u8(kNext, 0);
    rec.set_u16(kHeading, static_cast<uint16_t>(heading));
    rec.set_u32(kHistory, history);
    // Area, damage and tag keep only their low byte: a damage of 300 would be stored as 44.
    rec.set_u8(kArea, static_cast<uint8_t>(area));
    rec.set_u8(kDamage, static_cast<uint8_t>(damage));
    rec.set_u8(kTag, static_cast<uint8_t>(tag));
    rec.set_u32(kIgnore, ignore);
    rec.set_u32(kTank, tank);
    rec.set_u32(kBorn, kiln::read32(rdram, kFrameCounter));
    const float vx = rec.f32(kVelocity);
    const float vy = rec.f32(kVelocity + 4);
    const float vz = rec.f32(kVelocity + 8);
    // The speed includes the vertical part and is worked out only here; the update uses it to
    // scale the wobble, and a bounce leaves it as it is.
    ctx->f12.fl = vx * vx + vz * vz + vy * vy;
    call_at(rdram, ctx, kLibSqrtf);
    rec.set_f32(kSpeed, ctx->f0.fl);
}

[[gnu::noinline, gnu::noipa]] void class38_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    kiln::StackFrame frame(ctx, 0xD0);
    // Work areas inside the 0xD0-byte frame, laid end to end: contact has 0x28 bytes before record
    // begins, record 0x28 before reply, and reply 0x20 before stop_at. Enlarging one means moving
    // those after it.
    const uint32_t from = frame.base() + 0x20;
    const uint32_t to = frame.base() + 0x30;
    const uint32_t contact = frame.base() + 0x40;
    const uint32_t record = frame.base() + 0x68;
    const uint32_t reply = frame.base() + 0x90;
    const uint32_t stop_at = frame.base() + 0xB0;
    const uint32_t area = rec.u8(kArea);
    // The unsigned subtraction gives the right age even when the frame counter wraps: born at
    // 0xFFFFFFFE and now at 3 is 5 frames. A bullet aged exactly kLifetime still moves.
    if (static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - rec.u32(kBorn)) > kLifetime)
        return end_bullet(rdram, ctx, r, result);
    // The history is a ring of eight x, y pairs, 8 bytes each; after slot 7 the next is (7 + 1) &
    // 7 = 0, overwriting the oldest. The position is stored before the move, so the newest entry
    // is where this step began. Height is left out because the update never changes it.
    const uint32_t slot = rec.u8(kNext);
    const uint32_t history = rec.u32(kHistory);
    kiln::write32(rdram, history + 8 * slot, rec.u32(kX));
    kiln::write32(rdram, history + 8 * slot + 4, rec.u32(kX + 4));
    rec.set_u8(kNext, static_cast<uint8_t>((slot + 1) & 7));
    if (rec.u8(kCount) < kEntries) rec.set_u8(kCount, static_cast<uint8_t>(rec.u8(kCount) + 1));
    // The wobble grows with speed and shifts only this step; it is never added to the stored
    // velocity, so the course doesn't drift. The x value is drawn before the y value, and swapping
    // them would change which random number each gets.
    const float w = rec.f32(kSpeed) * kiln::readf32(rdram, kWobble);
    const float jx = random_float(rdram, ctx, w) - w / kiln::readf32(rdram, kWobbleDivisor);
    const float jy = random_float(rdram, ctx, w) - w / kiln::readf32(rdram, kWobbleDivisor);
    const float k = kiln::readf32(rdram, kFrameStep);
    const float x = rec.f32(kX);
    const float y = rec.f32(kX + 4);
    const float z = rec.f32(kX + 8);
    const float nx = x + (rec.f32(kVelocity) + jx) * k;
    const float ny = y + (rec.f32(kVelocity + 4) + jy) * k;
    // A bullet above kHighSweep is swept at kSweepHeight instead, with both ends level. Its real
    // height is put back into the contact point after a hit.
    const float sweep_z = z > kiln::readf32(rdram, kHighSweep) ? kiln::readf32(rdram, kSweepHeight) : z;
    kiln::writef32(rdram, from, x);
    kiln::writef32(rdram, from + 4, y);
    kiln::writef32(rdram, from + 8, sweep_z);
    kiln::writef32(rdram, to, nx);
    kiln::writef32(rdram, to + 4, ny);
    kiln::writef32(rdram, to + 8, sweep_z);
    enum class Outcome { Pass, Bounce, StopWithEffect, Stop } outcome = Outcome::Pass;
    const uint32_t point = contact + contact::kX;
    if (impact::sweep(rdram, ctx, from, to, impact::kSweepMask, area, rec.u32(kIgnore), contact) != 0) {
        kiln::writef32(rdram, point + 8, z);
        const uint32_t target = kiln::read32(rdram, contact + contact::kOwner);
        if (target == 0) {
            outcome = Outcome::Bounce;
        } else {
            // The target decides what happens. A reply other than deflect, stop or vanish leaves
            // the outcome at Pass, and the bullet flies on through it.
            const uint32_t code = impact::send(rdram, ctx, target, r, point,
                                               {rec.u16(kHeading), rec.u8(kDamage), rec.u32(kTank), rec.u8(kTag)},
                                               kReplyTemplate, record, reply);
            if (code == impact::kDeflect) outcome = Outcome::Bounce;
            if (code == impact::kStop) outcome = Outcome::StopWithEffect;
            if (code == impact::kVanish) outcome = Outcome::Stop;
        }
    }
    switch (outcome) {
        case Outcome::Pass:
            rec.set_f32(kX, nx);
            rec.set_f32(kX + 4, ny);
            // The move is stored first, then tested: a bullet that has left its area ends in the
            // same step.
            if (!impact::inside_area(rdram, ctx, nx, ny, area)) end_bullet(rdram, ctx, r, result);
            return;
        case Outcome::Bounce: {
            // Picks one of four consecutive sounds, kSoundBounce + 0 to 3. It plays even when the
            // sweep started inside something and the bullet ends just below.
            call_at(rdram, ctx, kSfxPlayAt,
                    {kSoundBounce + (random_word(rdram, ctx) & 3), rec.u32(kX), rec.u32(kX + 4), kiln::f32_bits(1.0f),
                     area});
            if (kiln::read16(rdram, contact + contact::kSide) == kStartedInside)
                return end_bullet(rdram, ctx, r, result);
            const uint32_t n = contact + contact::kDirection;
            const float vx = rec.f32(kVelocity);
            const float vy = rec.f32(kVelocity + 4);
            const float vz = rec.f32(kVelocity + 8);
            // Mirrors the velocity about the contact direction n: v - 2(v.n)n. With v = (3, -4, 0)
            // and n = (0, 1, 0), d is -4 and y becomes -4 + 8 = 4. This keeps the speed only if n
            // has unit length. The vertical part counts in d but is not written back, so the
            // flight stays level.
            const float d =
                vx * kiln::readf32(rdram, n) + vz * kiln::readf32(rdram, n + 8) + vy * kiln::readf32(rdram, n + 4);
            rec.set_f32(kVelocity, vx - 2.0f * kiln::readf32(rdram, n) * d);
            rec.set_f32(kVelocity + 4, vy - 2.0f * kiln::readf32(rdram, n + 4) * d);
            // Must follow the two velocity writes, because the heading is taken from the reflected
            // velocity in the record.
            const uint32_t heading = call_at_u32(rdram, ctx, kVec2HeadingApprox, {r + kVelocity}) & 0xFFFF;
            rec.set_u16(kHeading, static_cast<uint16_t>(heading));
            const float leave = kiln::readf32(rdram, kLeaveDivisor);
            // The bullet restarts 1 / leave units from the contact point along its new heading, so
            // the next sweep doesn't begin on the surface it just hit. Sine goes to x and cosine
            // to y: heading 0 points along +y.
            rec.set_f32(kX, kiln::readf32(rdram, point) + sin_of(rdram, ctx, heading) / leave);
            rec.set_f32(kX + 4, kiln::readf32(rdram, point + 4) + cos_of(rdram, ctx, heading) / leave);
            // After a bounce the bullet no longer spares the object it was told to ignore at
            // spawn.
            rec.set_u32(kIgnore, 0);
            return;
        }
        case Outcome::StopWithEffect:
        case Outcome::Stop: {
            const uint32_t scale = kiln::read32(rdram, kStopScale);
            call_at(rdram, ctx, kSfxPlayAt, {kSoundStop, rec.u32(kX), rec.u32(kX + 4), scale, area});
            end_bullet(rdram, ctx, r, result);
            if (outcome == Outcome::Stop) return;
            const float f = kiln::readf32(rdram, kStopFraction);
            const float cx = kiln::readf32(rdram, point);
            const float cy = kiln::readf32(rdram, point + 4);
            // Places the effect on the line from the contact back to where this step began: f = 0
            // is the contact, f = 1 the start. With x = 100, cx = 140 and f = 0.25 it lands at
            // 130.
            kiln::writef32(rdram, stop_at, cx + (x - cx) * f);
            kiln::writef32(rdram, stop_at + 4, cy + (y - cy) * f);
            kiln::writef32(rdram, stop_at + 8, z);
            call_at(rdram, ctx, kEffectSpawn, {stop_at, 0, area, scale, kStopEffect, 0});
            return;
        }
    }
}

[[gnu::noinline, gnu::noipa]] void class38_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t count = rec.u8(kCount);
    if (count == 0) return;
    const uint32_t area = rec.u8(kArea);
    kiln::StackFrame frame(ctx, 0x38);
    // This mask covers the head alone. The trail is drawn even when it is 0, since each segment
    // tests its own visibility and may be in view when the head is not.
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), 20.0f, area) & 0xFF;
    if (mask != 0) {
        const uint32_t size = kiln::read32(rdram, kHeadSize);
        // The shifted counter climbs by 512 a frame and wraps after 128 frames; 128 x 512 =
        // 0x10000, so it runs through one full 16-bit range without a jump.
        call_at(rdram, ctx, kObjectDrawTexturedViews,
                {kiln::read32(rdram, seeker::kModelWord), r + kX, size, size, 0,
                 (kiln::read32(rdram, kFrameCounter) & 0x7F) << 9, 0, 0, mask, 0, 0, 0});
    }
    const uint32_t history = rec.u32(kHistory);
    const uint32_t z = rec.u32(kX + 8);
    // kNext is the slot to be written next, so the newest entry lies one behind it; adding 7 steps
    // back without going negative: (0 + 7) & 7 = 7.
    uint32_t i = (rec.u8(kNext) + 7) & 7;
    float w = kiln::readf32(rdram, kNewestWidth);
    call_at(rdram, ctx, kClass38TrailSegment, {r + kX, history + 8 * i, z, kiln::f32_bits(w), area});
    // The first segment joined the current position to the newest entry, so count entries give
    // count segments. Each is narrower than the one before by the factor kNarrowing.
    for (uint32_t n = 1; n < count; ++n) {
        const uint32_t j = (i + 7) & 7;
        w = static_cast<float>(static_cast<double>(w) * kiln::readf64(rdram, kNarrowing));
        call_at(rdram, ctx, kClass38TrailSegment, {history + 8 * i, history + 8 * j, z, kiln::f32_bits(w), area});
        i = j;
    }
}

// Draws one piece of trail by stretching a model between two points. The endpoints hold only x and
// y; the height comes separately. The matrix starts as a copy of the template, and its components
// run x, height, y.
[[gnu::noinline, gnu::noipa]] void class38_trail_segment(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p0 = kiln::arg_u32(ctx, 0);
    const uint32_t p1 = kiln::arg_u32(ctx, 1);
    const float z = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const float w = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x70);
    const uint32_t f = frame.base() + 0x28;
    copy_words(rdram, kSegmentTemplate, f, kMatrixRecordSize);
    const float x0 = kiln::readf32(rdram, p0);
    const float y0 = kiln::readf32(rdram, p0 + 4);
    const float x1 = kiln::readf32(rdram, p1);
    const float y1 = kiln::readf32(rdram, p1 + 4);
    ctx->f12.fl = x1;
    ctx->f14.fl = y1;
    // The first two float arguments travel in f12 and f14, which leaves a0 and a1 as unused zeros;
    // the other point follows in a2 and a3.
    const uint32_t mask =
        call_at_u32(rdram, ctx, kViewsVisibleMaskRect, {0, 0, kiln::f32_bits(x0), kiln::f32_bits(y0), area}) & 0xFF;
    if (mask == 0) return;
    // A small height jitter from the position, so that neighbouring segments do not line up flat.
    auto jitter = [](float x, float y) {
        const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(kiln::trunc_w(x + y)) + 100000u);
        return static_cast<float>(s % 30 - 15);
    };
    const float z0 = z + jitter(x0, y0);
    const float z1 = z + jitter(x1, y1);
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    const float big = ax < ay ? ay : ax;
    const float little = ax < ay ? ax : ay;
    uint32_t a = 0;
    uint32_t b = 0;
    // Estimates the length without a square root: the longer side plus a share of the shorter. The
    // factor pair depends on which axis is longer and on the sign of the shorter one.
    if (ay <= ax) {
        a = dy > 0.0f ? kLengthFactors + 8 : kLengthFactors + 16;
        b = dy > 0.0f ? kLengthFactors + 12 : kLengthFactors + 20;
    } else {
        a = dx > 0.0f ? kLengthFactors : kLengthFactors + 4;
        b = dx > 0.0f ? kLengthFactors + 12 : kLengthFactors + 20;
    }
    const float length = big + kiln::readf32(rdram, a) * little / kiln::readf32(rdram, b);
    // The sideways vector, at right angles to the segment and scaled to w. Only this row uses the
    // estimated length, so its error alters the width slightly while the ends, set from the exact
    // differences below, still meet.
    kiln::writef32(rdram, f + 0x00, -dy * w / length);
    kiln::writef32(rdram, f + 0x08, dx * w / length);
    kiln::writef32(rdram, f + 0x14, w);
    kiln::writef32(rdram, f + 0x20, dx);
    kiln::writef32(rdram, f + 0x24, z1 - z0);
    kiln::writef32(rdram, f + 0x28, dy);
    kiln::writef32(rdram, f + 0x30, x0);
    kiln::writef32(rdram, f + 0x34, z0);
    kiln::writef32(rdram, f + 0x38, y0);
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, kSegmentModelWord), 0, f, 0, 1, 0, mask});
}

}  // namespace game
