/*
 * Creates, moves and draws flying shots held as pool records in simulated memory. Spawning fills a
 * record, which the update and the draw then read through the same offsets, with tables indexed by
 * kind supplying models, trails and impact effects. The update works out the next position first,
 * sweeps the path to it, and stores it only once the answer of whatever was met is known. Drawing
 * splits by kind: kind 0 goes through class37_draw_model for each of three fading copies, and the
 * others are drawn once as a plain model.
 */
#include "effects/shots.hpp"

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

using namespace shot;

// The tables are laid out 12 bytes apart, room for kinds 0 to 2; a larger kind would read into the
// next table.
uint32_t per_kind(const uint8_t* rdram, uint32_t table, uint32_t kind) { return kiln::read32(rdram, table + 4 * kind); }

// The first of four consecutive sounds: two random bits pick 25 to 28.
constexpr uint32_t kSoundsKind1 = 25;
constexpr uint32_t kSoundNoOwner = 42;
constexpr uint32_t kSoundVehicle = 32;
constexpr uint32_t kSoundOther = 10;

}  // namespace

// Fills a new record from the arguments; vectors are copied, so the caller's memory is not needed
// afterwards. Only kind 1 then has its start point scattered, which also means that other kinds
// draw no random numbers here.
[[gnu::noinline, gnu::noipa]] void class37_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1);
    const uint32_t velocity = kiln::arg_u32(ctx, 2);
    const uint32_t accel = kiln::arg_u32(ctx, 3);
    const uint32_t heading = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t damage = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t scale = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t kind = kiln::stack_arg_u32(rdram, ctx, 7) & 0xFF;
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 8);
    const uint32_t tag = kiln::stack_arg_u32(rdram, ctx, 9);
    const uint32_t tank = kiln::stack_arg_u32(rdram, ctx, 10);
    const uint32_t factor = kiln::stack_arg_u32(rdram, ctx, 11);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t s = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    if (s == 0) return;
    const kiln::RecordView rec{rdram, s};
    rec.set_u8(kTag, static_cast<uint8_t>(tag));
    rec.set_u8(kKind, static_cast<uint8_t>(kind));
    copy_words(rdram, position, s + kX, 12);
    copy_words(rdram, velocity, s + kVelocity, 8);
    copy_words(rdram, accel, s + kAccel, 8);
    rec.set_u8(kArea, static_cast<uint8_t>(area));
    // A damage of 0 is raised to 1. The argument has already been cut to a byte, so 0x100 becomes
    // 1 as well.
    rec.set_u8(kDamage, static_cast<uint8_t>(damage == 0 ? 1 : damage));
    rec.set_u16(kHeading, static_cast<uint16_t>(heading));
    rec.set_u8(kTrailCounter, 0);
    rec.set_f32(kAge, 0.0f);
    rec.set_u32(kTank, tank);
    rec.set_u32(kScale, scale);
    rec.set_u32(kIgnore, ignore);
    rec.set_u32(kFactor, factor);
    if (kind != 1) return;
    // One random time r1 serves both axes, so that part of the shift stays on the line of flight.
    // The jitter is drawn afresh for each axis and centred by taking off c: a range of 10 with a
    // centre of 5 would give -5 to 5.
    const float r1 = random_float(rdram, ctx, kiln::readf32(rdram, kShift));
    const float r2 = random_float(rdram, ctx, kiln::readf32(rdram, kJitter));
    const float c = kiln::readf32(rdram, kJitterCentre);
    rec.set_f32(kX, rec.f32(kX) + (r1 * rec.f32(kVelocity) + r2 - c));
    const float r3 = random_float(rdram, ctx, kiln::readf32(rdram, kJitter));
    rec.set_f32(kX + 4, rec.f32(kX + 4) + (r1 * rec.f32(kVelocity + 4) + r3 - c));
}

// Advances the shot by one frame step. The result word is written only when the shot ends; a
// deflected or passing shot reaches the store at the bottom and lives on unless it is outside its
// area.
[[gnu::noinline, gnu::noipa]] void class37_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, s};
    if (rec.f32(kAge) >= kiln::readf32(rdram, kAgeLimit)) return kiln::write32(rdram, result, 1);
    kiln::StackFrame frame(ctx, 0xD0);
    const uint32_t next = frame.base() + 0x20;
    const uint32_t ahead = frame.base() + 0x30;
    const uint32_t from = frame.base() + 0x40;
    const uint32_t to = frame.base() + 0x50;
    const uint32_t contact = frame.base() + 0x60;
    const uint32_t record = frame.base() + 0x88;
    const uint32_t reply = frame.base() + 0xB0;
    const float t = kiln::readf32(rdram, kFrameStep);
    const uint32_t kind = rec.u8(kKind);
    const uint32_t area = rec.u8(kArea);
    // The position moves with the old velocity, before the acceleration is added below. With
    // velocity 10, acceleration 2 and a step of 0.5, the shot moves 5 and then has velocity 11.
    float nx = rec.f32(kX) + t * rec.f32(kVelocity);
    float ny = rec.f32(kX + 4) + t * rec.f32(kVelocity + 4);
    const float height = rec.f32(kX + 8);
    rec.set_f32(kAge, rec.f32(kAge) + t);
    rec.set_f32(kVelocity, rec.f32(kVelocity) + t * rec.f32(kAccel));
    rec.set_f32(kVelocity + 4, rec.f32(kVelocity + 4) + t * rec.f32(kAccel + 4));
    const uint32_t trail = per_kind(rdram, kTrailKinds, kind);
    if (trail != 0) {
        // The value before the increment is tested, so a new shot leaves a trail effect on its
        // first update; an interval of 3 then gives updates 0, 3, 6. The counter is a byte and
        // returns to 0 after 255.
        const uint32_t c = rec.u8(kTrailCounter);
        rec.set_u8(kTrailCounter, static_cast<uint8_t>(c + 1));
        const uint32_t interval = per_kind(rdram, kTrailIntervals, kind);
        // The compiled remainder checks its divisor and breaks on 0.
        if (interval == 0) do_break(kClass37Update);
        if (c % interval == 0) {
            kiln::writef32(rdram, next, nx);
            kiln::writef32(rdram, next + 4, ny);
            kiln::writef32(rdram, next + 8, height);
            // The second point lies two frame steps beyond the new position, using the velocity
            // already updated above.
            kiln::writef32(rdram, ahead, nx + 2.0f * t * rec.f32(kVelocity));
            kiln::writef32(rdram, ahead + 4, ny + 2.0f * t * rec.f32(kVelocity + 4));
            kiln::writef32(rdram, ahead + 8, height);
            call_at(rdram, ctx, kEffectSpawn, {next, 0, area, kiln::f32_bits(1.0f), trail, ahead});
        }
    }
    // Above the kHighSweep height the sweep runs at a substitute height, while the shot itself
    // keeps its own.
    const float sweep_height = height > kiln::readf32(rdram, kHighSweep) ? kiln::readf32(rdram, kSweepHeight) : height;
    // The record still holds the old position here, because the new one is not stored until the
    // end.
    kiln::writef32(rdram, from, rec.f32(kX));
    kiln::writef32(rdram, from + 4, rec.f32(kX + 4));
    kiln::writef32(rdram, from + 8, sweep_height);
    kiln::writef32(rdram, to, nx);
    kiln::writef32(rdram, to + 4, ny);
    kiln::writef32(rdram, to + 8, sweep_height);
    if (impact::sweep(rdram, ctx, from, to, impact::kSweepMask, area, rec.u32(kIgnore), contact) != 0) {
        const uint32_t point = contact + contact::kX;
        // The contact may have been found at the substitute height, so the shot's own height is
        // put back before the point is used for the message and the impact effect.
        kiln::writef32(rdram, point + 8, height);
        const uint32_t owner = kiln::read32(rdram, contact + contact::kOwner);
        // A contact without an owner has nobody to answer, so it counts as a stop.
        uint32_t code = impact::kStop;
        if (owner != 0) {
            code = impact::send(rdram, ctx, owner, s, point,
                                {rec.u16(kHeading), rec.u8(kDamage), rec.u32(kTank), rec.u8(kTag)}, kReplyTemplate,
                                record, reply);
        }
        // The shot ends here with neither sound nor impact effect.
        if (code == impact::kVanish) return kiln::write32(rdram, result, 1);
        if (code == impact::kStop || code == impact::kStopToo) {
            kiln::write32(rdram, result, 1);
            uint32_t sound = 0;
            if (kind == 1) {
                sound = kSoundsKind1 + (random_word(rdram, ctx) & 3);
            } else if (owner == 0) {
                sound = kSoundNoOwner;
            } else {
                const uint32_t cls = kiln::read32(rdram, owner + obj::kClass);
                // Owners of class 14 and 22 get sound 0, which skips the call below; the impact
                // effect still appears.
                sound = cls == 4 ? kSoundVehicle : (cls == 14 || cls == 22) ? 0 : kSoundOther;
            }
            if (sound != 0) {
                // The sound is placed at the start of this step, the effect below at the contact
                // point.
                call_at(rdram, ctx, kSfxPlayAt, {sound, rec.u32(kX), rec.u32(kX + 4), kiln::f32_bits(1.0f), area});
            }
            call_at(rdram, ctx, kEffectSpawn,
                    {point, 0, area, kiln::f32_bits(1.0f), per_kind(rdram, kImpactKinds, kind), 0});
            return;
        }
        if (code == impact::kDeflect) {
            const uint32_t heading = kiln::read16(rdram, reply + impact::kReplyHeading);
            rec.set_u16(kHeading, static_cast<uint16_t>(heading));
            const float vx = rec.f32(kVelocity);
            const float vy = rec.f32(kVelocity + 4);
            // Estimates the speed without a square root, as the larger component plus a fraction
            // of the smaller. For (4, -3) n1 is 4 and p1 is -3; if the fraction were 0.5, v would
            // be 5.5, where the true length is 5. The sign of p1 chooses which pair of constants
            // forms the fraction.
            const float n1 = std::fabs(vy) < std::fabs(vx) ? std::fabs(vx) : std::fabs(vy);
            const float p1 = std::fabs(vx) < std::fabs(vy) ? vx : vy;
            const float sp = p1 > 0.0f ? p1 * kiln::readf32(rdram, kBounce) / kiln::readf32(rdram, kBounce + 4)
                                       : -p1 * kiln::readf32(rdram, kBounce + 8) / kiln::readf32(rdram, kBounce + 12);
            const float v = sp + n1;
            // Sine feeds x and cosine feeds y, so heading 0 flies along positive y.
            rec.set_f32(kVelocity, v * sin_of(rdram, ctx, heading));
            rec.set_f32(kVelocity + 4, v * cos_of(rdram, ctx, heading));
            rec.set_f32(kAccel, 0.0f);
            rec.set_f32(kAccel + 4, 0.0f);
            rec.set_u32(kTank, 0);
            // The next sweep must ignore the object that turned the shot away, since the shot
            // starts again close to it.
            rec.set_u32(kIgnore, owner);
            // A deflected shot stays at the start of this step and first moves along its new
            // heading in the next update.
            nx = rec.f32(kX);
            ny = rec.f32(kX + 4);
        }
    }
    rec.set_f32(kX, nx);
    rec.set_f32(kX + 4, ny);
    if (!impact::inside_area(rdram, ctx, nx, ny, area)) kiln::write32(rdram, result, 1);
}

// Returns early for a kind without a model and for a shot that no view sees. For kind 0 the table
// entry only decides whether to draw, as class37_draw_model picks its own models.
[[gnu::noinline, gnu::noipa]] void class37_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, s};
    const uint32_t kind = rec.u8(kKind);
    const auto m = static_cast<int32_t>(per_kind(rdram, kModels, kind));
    if (m == -1) return;
    const uint32_t area = rec.u8(kArea);
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), 30.0f, area) & 0xFF;
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0x80);
    if (kind == 0) {
        const uint32_t p = frame.base() + 0x20;
        // The copies are spaced out by moving this stack copy, so drawing never changes the shot's
        // real position.
        copy_words(rdram, s + kX, p, 12);
        const float t = kiln::readf32(rdram, kFrameStep);
        const float spacing = kiln::readf32(rdram, kCopySpacing);
        const float step_x = spacing * rec.f32(kVelocity) * t;
        const float step_y = spacing * rec.f32(kVelocity + 4) * t;
        const float detail = rec.f32(kAge) * rec.f32(kFactor);
        // The three copies fade from 255 to 63, each placed one further step along the velocity.
        // All share the detail value, which grows with the shot's age.
        for (uint32_t alpha : {255u, 159u, 63u}) {
            call_at(rdram, ctx, kClass37DrawModel,
                    {p, rec.u16(kHeading), area, rec.u32(kScale), alpha, mask, kiln::f32_bits(detail)});
            kiln::writef32(rdram, p, kiln::readf32(rdram, p) + step_x);
            kiln::writef32(rdram, p + 4, kiln::readf32(rdram, p + 4) + step_y);
        }
        return;
    }
    const uint32_t matrix = frame.base() + 0x30;
    copy_words(rdram, kDrawTemplate, matrix, kMatrixRecordSize);
    // The height goes in as the second coordinate and y as the third.
    call_at(rdram, ctx, kMtx4RotationAxisB, {matrix, rec.u32(kX), rec.u32(kX + 8), rec.u32(kX + 4), rec.u16(kHeading)});
    call_at(rdram, ctx, kObjectDrawInViews, {effect::model(rdram, static_cast<uint32_t>(m)), 0, matrix, 0, 0, 0, mask});
}

// Draws one copy of a kind 0 shot as a core and a shell around the same point, using one matrix
// record and one command buffer for both. The core has to be queued before either is rewritten for
// the shell.
[[gnu::noinline, gnu::noipa]] void class37_draw_model(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t h = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t scale_bits = kiln::arg_u32(ctx, 3);
    const uint32_t alpha = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const float detail = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 6));
    const float scale = std::bit_cast<float>(scale_bits);
    kiln::StackFrame frame(ctx, 0x80);
    const uint32_t m = frame.base() + 0x28;
    const uint32_t list = frame.base() + 0x70;
    const uint32_t counter = kiln::read32(rdram, kFrameCounter);
    copy_words(rdram, kDrawTemplate, m, kMatrixRecordSize);
    // The alpha fills the low byte of the first colour; it was cut to 8 bits above, so it cannot
    // spill into the colour bytes.
    effect::colour_commands(rdram, list, 0xCA2C0800 | alpha, 0xFFF36500);
    call_at(rdram, ctx, kMtx4SetTranslation, {m, p});
    // A full turn is 0x10000, so 0x71C per frame is about 10 degrees. The alpha term hardly
    // separates the copies: after the 16-bit cut, alphas 255, 159 and 63 give 16554, 16490 and
    // 16426.
    call_at(rdram, ctx, kMtx3FromAngles, {m, 0, (h + 0x4000) & 0xFFFF, (alpha * 0x1556 + counter * 0x71C) & 0xFFFF});
    call_at(rdram, ctx, kMtx4Scale, {m, scale_bits, scale_bits, scale_bits});
    call_at(rdram, ctx, kModelBuildViewLists, {effect::model(rdram, kCoreModel), 0, m, 1, 0, mask, list, 2});
    effect::colour_commands(rdram, list, 0x2E2E2E00 | alpha, 0xBFBFBF00);
    // The record's fixed-point copy (+0x40) is not cleared here: the draw queue keeps the copy it made for
    // the core, so the shell is drawn with the core's rotation, as the console drew it.
    call_at(rdram, ctx, kMtx4SetTranslation, {m, p});
    // 0xFC71 is -911 in 16 bits, so this angle runs backwards by about 5 degrees per frame.
    call_at(rdram, ctx, kMtx3FromAngles, {m, 0, h, (counter * 0xFC71 + alpha * 0x1556) & 0xFFFF});
    call_at(rdram, ctx, kMtx4Scale, {m, scale_bits, scale_bits, scale_bits});
    // The last shell is used when no threshold is passed.
    uint32_t shell = kShellModels[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // The first threshold passed wins, so they need to fall from first to last for each shell
        // to be reachable. With thresholds 3, 2, 1 and scale 2 the limits would be 6, 4, 2: a
        // detail of 5 picks model 260, and 1 keeps 262.
        if (detail > scale * kiln::readf32(rdram, kDetail + 4 * i)) {
            shell = kShellModels[i];
            break;
        }
    }
    call_at(rdram, ctx, kModelBuildViewLists, {effect::model(rdram, shell), 0, m, 1, 0, mask, list, 2});
}

}  // namespace game
