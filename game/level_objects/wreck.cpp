/*
 * Spawns, ages and draws the wreck. Spawning stores the birth frame and four random periods, and
 * nothing in the record is changed afterwards by the update or the draw. The draw works out the
 * whole pose from the record and the frame counter, so it can be skipped while the wreck is out of
 * view without upsetting the motion. The update only compares the age with the lifetime and
 * reports the end through a flag.
 */
#include "level_objects/wreck.hpp"

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace wreck;

constexpr uint32_t kSound = 43;

// The subtraction is done unsigned, so the age stays right when the counter wraps: born at
// 0xFFFFFFFE and drawn at frame 5 gives 7.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kBorn));
}

// The angle of a periodic motion at frame f: f x 65535 / period, reduced to 16 bits.
uint32_t periodic(const uint8_t* rdram, uint32_t record, uint32_t period_field) {
    // A period of 30 at frame 10 gives 655350 / 30 = 21845, a third of a turn. The product is
    // formed unsigned because it may pass 32 bits, and a zero period returns the product itself so
    // that nothing is divided by zero.
    const int32_t period = kiln::reads32(rdram, record + period_field);
    const int32_t product = static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) * 65535u);
    return static_cast<uint32_t>(period == 0 ? product : product / period) & 0xFFFF;
}

void identity(uint8_t* rdram, RegisterContext* ctx, uint32_t m) { call_at(rdram, ctx, kMtx4Identity, {m}); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void class49_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t heading = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t model = kiln::arg_u32(ctx, 3);
    const uint32_t radius = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // With no free record the spawn ends quietly: no wreck and no sound.
    if (record == 0) return;
    copy_words(rdram, position, record + kX, 12);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, record + kModel, model);
    kiln::write32(rdram, record + kRadius, radius);
    // Each period falls between 15 and 44 frames and so is never zero. The field order X, Z, Y,
    // wobble decides which random word each one takes; changing it changes the motion for a given
    // random sequence.
    for (uint32_t field : {kTrembleX, kTrembleZ, kTrembleY, kWobble})
        kiln::write32(rdram, record + field, random_word(rdram, ctx) % 30 + 15);
    kiln::write32(rdram, record + kBorn, kiln::read32(rdram, kFrameCounter));
    sfx_at(rdram, ctx, kSound, record + kX, area);
}

[[gnu::noinline, gnu::noipa]] void class49_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    // Ages 0 to 100 leave the flag alone; at 101 a 1 is written to the address in a1. The record
    // is not freed here.
    if (age(rdram, record) >= kLifetime) kiln::write32(rdram, kiln::arg_u32(ctx, 1), 1);
}

[[gnu::noinline, gnu::noipa]] void class49_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x1F0);
    // The called routines take memory addresses, so the matrices live in the simulated stack
    // frame. They are 0x48 apart, which leaves room for 64 bytes of matrix and the word at +0x40.
    const uint32_t unit = frame.base() + 0x20;
    const uint32_t r1 = frame.base() + 0x68;
    const uint32_t r2 = frame.base() + 0xB0;
    const uint32_t r3 = frame.base() + 0xF8;
    const uint32_t r12 = frame.base() + 0x140;
    const uint32_t m = frame.base() + 0x188;
    const uint32_t rotated = frame.base() + 0x1D0;  // 3 floats, reused for the placed offset
    const uint32_t offset = frame.base() + 0x1E0;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const float radius = static_cast<float>(kiln::reads32(rdram, record + kRadius));
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX), kiln::readf32(rdram, record + kY), radius, area);
    if (views == 0) return;
    const int32_t a = age(rdram, record);
    // The tilt grows evenly over 60 frames to about 30 degrees and the lean over 90 frames to
    // about 15, and both then hold. At age 30 the tilt is 30 x 5462 / 60 = 2731.
    const uint32_t tilt = a <= 60 ? static_cast<uint32_t>(a * static_cast<int32_t>(kFullTilt) / 60) : kFullTilt;
    const uint32_t lean = a <= 90 ? static_cast<uint32_t>(a * static_cast<int32_t>(kFullLean) / 90) : kFullLean;
    const float wobble_sine = sin_of(rdram, ctx, periodic(rdram, record, kWobble));
    const uint32_t wobble = static_cast<uint32_t>(kiln::trunc_w(static_cast<float>(static_cast<int32_t>(lean)) +
                                                                wobble_sine * kiln::readf32(rdram, kWobbleSize)));
    // unit stays an identity and is the source of all three rotations, so r1, r2 and r3 each hold
    // a single turn.
    for (uint32_t r : {unit, r1, r2, r3}) identity(rdram, ctx, r);
    call_at(rdram, ctx, kMtx4RotateXy, {unit, r1, wobble & 0xFFFF});
    call_at(rdram, ctx, kMtx4RotateYz, {unit, r2, tilt & 0xFFFF});
    call_at(rdram, ctx, kMtx4RotateXz, {unit, r3, kiln::read16(rdram, record + kHeading)});
    // Turning about the origin carries the pivot to a new place. Adding pivot minus rotated pivot
    // later brings it back, which makes the model tilt about the pivot. Only r2 is used, so the
    // correction covers the tilt alone.
    call_at(rdram, ctx, kMtx4TransformPoint, {r2, kPivot, rotated});
    float slide[3] = {0.0f, 0.0f, 0.0f};
    // The slide starts once the tilt is full, so its direction is fixed: cosine and sine of
    // kFullTilt split the run between the second and third axes. At age 61 the run is one frame's
    // speed, so there is no jump.
    if (a >= 61) {
        const float run = kiln::readf32(rdram, kSlideSpeed) * static_cast<float>(a - 60);
        slide[1] = run * cos_of(rdram, ctx, kFullTilt);
        slide[2] = -run * sin_of(rdram, ctx, kFullTilt);
    }
    const float tremble[3] = {2.0f * sin_of(rdram, ctx, periodic(rdram, record, kTrembleX)),
                              2.0f * sin_of(rdram, ctx, periodic(rdram, record, kTrembleY)),
                              2.0f * sin_of(rdram, ctx, periodic(rdram, record, kTrembleZ))};
    // This loop has to finish before the next transform, which writes its result over the rotated
    // pivot read here.
    for (uint32_t i = 0; i < 3; ++i) {
        const float o =
            kiln::readf32(rdram, kPivot + 4 * i) - kiln::readf32(rdram, rotated + 4 * i) + slide[i] + tremble[i];
        kiln::writef32(rdram, offset + 4 * i, o);
    }
    // The offset was built in the model's own axes, so it is turned by the heading before the
    // world position is added.
    call_at(rdram, ctx, kMtx4TransformPoint, {r3, offset, rotated});
    for (uint32_t i = 0; i < 3; ++i)
        kiln::writef32(rdram, rotated + 4 * i,
                       kiln::readf32(rdram, rotated + 4 * i) + kiln::readf32(rdram, record + kX + 4 * i));
    // The order is lean, tilt, heading. The translation is set after the products, so none of the
    // rotations acts on it.
    call_at(rdram, ctx, kMtx4Multiply, {r1, r2, r12});
    call_at(rdram, ctx, kMtx4Multiply, {r12, r3, m});
    call_at(rdram, ctx, kMtx4SetTranslation, {m, rotated});
    kiln::write32(rdram, m + 0x40, 0);
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, record + kModel), lights, m, 0, 0, 0, views});
}

}  // namespace game
