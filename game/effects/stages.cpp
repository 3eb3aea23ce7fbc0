/*
 * Runs and draws three kinds of timed effect record, each steered by a descriptor in emulated
 * memory that its record points to. An update compares the record's age with the descriptor's
 * duration and leaves the result word alone while time remains; writing 1 there ends the record.
 * Swapping the descriptor and resetting the start frame restarts the age at 0 without a new
 * record. The draws turn the age into a fraction t, interpolate size and colours with it, stop if
 * no view sees the effect, and pass the models a two-command colour list built in a guest stack
 * frame.
 */
#include "effects/stages.hpp"

#include "effects/effect_common.hpp"
#include "game/routines.hpp"
#include "system/host_cheats.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"

namespace game {

namespace {

using namespace stage;
using effect::kDescriptor;
using effect::kStart;

// The address must be a real descriptor; callers test the chain word for 0 first.
uint32_t kind_of(const uint8_t* rdram, uint32_t d) { return kiln::read32(rdram, d + effect::kKind); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void class53_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    const int32_t age = effect::age_of(rdram, r);
    // The comparison is signed and strict: with duration 4 the stage still runs at age 3 and is
    // finished at age 4.
    if (age < kiln::reads32(rdram, d + 0x24)) return;
    const uint32_t next = kiln::read32(rdram, d + 0x30);
    if (next == 0) return kiln::write32(rdram, result, 1);
    // Kind 2 is the sprite stage itself, so the record can be reused with its position, scale,
    // sign and facing untouched.
    if (kind_of(rdram, next) == 2) {
        // The finished stage's turn goes into the spin so that the next one turns on smoothly.
        rec.set_u16(kSpin,
                    static_cast<uint16_t>(rec.u16(kSpin) + kiln::read16(rdram, d + 0x28) * static_cast<uint32_t>(age)));
        rec.set_u32(kStart, kiln::read32(rdram, kFrameCounter));
        rec.set_u32(kDescriptor, next);
        return;
    }
    // The spawn takes six arguments, the last two of which go on the guest stack. The new effect
    // starts at scale 1.0, whatever scale this record has.
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kEffectSpawn, {r + kX, rec.u16(kAngle), rec.u8(kArea), kiln::f32_bits(1.0f), next, 0});
    kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class53_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    const int32_t age = effect::age_of(rdram, r);
    const float t = static_cast<float>(age) / static_cast<float>(kiln::reads32(rdram, d + 0x24));
    // For example, sizes 1 and 3 at t = 0.5 with scale 2 give 4.
    const float size =
        effect::lerp(kiln::readf32(rdram, d + 0x14), kiln::readf32(rdram, d + 0x18), t) * rec.f32(kScale);
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), size, rec.u8(kArea)) & 0xFF;
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0x50);
    // The twelve argument words of the longer call below fill 0x30 bytes, so the list at 0x38 is
    // clear of them, and its two 8-byte commands end at 0x48, inside the frame.
    const uint32_t list = frame.base() + 0x38;
    effect::colour_commands(rdram, list, effect::lerp_colour(rdram, d + 0x4, d + 0xC, t, kSpriteColourBound[0]),
                            effect::lerp_colour(rdram, d + 0x8, d + 0x10, t, kSpriteColourBound[1]));
    // The sign byte is widened as signed before multiplying: a turn of 100 with sign -1 becomes
    // 0xFF9C after the mask.
    const uint32_t turn = rec.u16(kSpin) + static_cast<uint32_t>(age) * kiln::read16(rdram, d + 0x28);
    const uint32_t angle =
        (turn * static_cast<uint32_t>(static_cast<int32_t>(kiln::reads8(rdram, r + kSign)))) & 0xFFFF;
    const uint32_t m = effect::model(rdram, kiln::read32(rdram, d + 0x2C));
    // The two draw routines order their last arguments differently: the mask comes before the list
    // in the first and after the count in the second.
    if (rec.u8(kFacing) == 0) {
        const float value = effect::lerp(kiln::readf32(rdram, d + 0x1C), kiln::readf32(rdram, d + 0x20), t);
        call_at(rdram, ctx, kObjectDrawTexturedViews,
                {m, r + kX, kiln::f32_bits(size), kiln::f32_bits(size), kiln::f32_bits(value), angle, 0, 0, mask, list,
                 2, 0});
    } else {
        call_at(rdram, ctx, kModelDrawFacingViews,
                {m, r + kX, r + kFacingDir, kiln::f32_bits(size), angle, 1, 0, list, 2, mask});
    }
}

[[gnu::noinline, gnu::noipa]] void class55_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    // The rise comes before the duration test, so the update that ends or hands over the stage
    // moves the sprite too.
    rec.set_f32(kX + 8, rec.f32(kX + 8) + rec.f32(kRiseSpeed) * kiln::readf32(rdram, kFrameStep));
    if (effect::age_of(rdram, r) < kiln::reads32(rdram, d + 0x4)) return;
    const uint32_t next = kiln::read32(rdram, d + 0x2C);
    if (next == 0) return kiln::write32(rdram, result, 1);
    // Nothing is folded into the spin here, because the draw turns by the global frame counter and
    // a new start frame causes no jump.
    if (kind_of(rdram, next) == 10) {
        rec.set_u32(kStart, kiln::read32(rdram, kFrameCounter));
        rec.set_u32(kDescriptor, next);
        return;
    }
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kEffectSpawn, {r + kX, 0, rec.u8(kRiseArea), kiln::f32_bits(1.0f), next, 0});
    kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class55_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    const float t = effect::stage_time(rdram, r, kiln::reads32(rdram, d + 0x4));
    // The interpolated width factor divides while the height factor multiplies, so growing factors
    // make the sprite narrower and taller. The width factors must not be 0.
    const float width =
        rec.f32(kBaseWidth) / effect::lerp(kiln::readf32(rdram, d + 0x8), kiln::readf32(rdram, d + 0xC), t);
    const float height =
        rec.f32(kBaseHeight) * effect::lerp(kiln::readf32(rdram, d + 0x10), kiln::readf32(rdram, d + 0x14), t);
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), width, rec.u8(kRiseArea)) & 0xFF;
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0x50);
    const uint32_t list = frame.base() + 0x38;
    effect::colour_commands(rdram, list, effect::lerp_colour(rdram, d + 0x18, d + 0x20, t, kRisingColourBound[0]),
                            effect::lerp_colour(rdram, d + 0x1C, d + 0x24, t, kRisingColourBound[1]));
    // At 512 per frame a 16-bit turn takes 128 frames. The product is passed on unmasked.
    const uint32_t angle = (rec.u16(kRiseSpin) + kiln::read32(rdram, kFrameCounter) * 512u) *
                           static_cast<uint32_t>(static_cast<int32_t>(kiln::reads8(rdram, r + kRiseSign)));
    call_at(rdram, ctx, kObjectDrawTexturedViews,
            {effect::model(rdram, kiln::read32(rdram, d + 0x28)), r + kX, kiln::f32_bits(width), kiln::f32_bits(height),
             0, angle, 0, 0, mask, list, 2, 1});
}

[[gnu::noinline, gnu::noipa]] void class23_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // Register v1 has to be saved before the first call, which may overwrite it.
    const auto entry_v1 = static_cast<uint32_t>(ctx->r3);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    const uint32_t blast = rec.u8(kBlast);
    const float scale = rec.f32(kModelScale);
    kiln::StackFrame frame(ctx, 0x20);
    if (blast != 0) {
        // The cheat changes only the radius; the stage's end below still follows its real age.
        const uint32_t s = get_cheat_value(kCheatHugeBlast) != 0 ? entry_v1 : rec.u32(kStart);
        const float elapsed = static_cast<float>(static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - s));
        const float from = kiln::readf32(rdram, d + 0x14);
        // From 10 to 30 over 4 frames at scale 2, one elapsed frame gives (10 + 5) x 2 = 30. This
        // runs before the duration test, so the last update sets a radius as well.
        const float grow =
            (kiln::readf32(rdram, d + 0x18) - from) * elapsed / static_cast<float>(kiln::reads32(rdram, d + 0x24));
        call_at(rdram, ctx, kRadialEventStep, {static_cast<uint32_t>(kiln::trunc_w((from + grow) * scale))});
    }
    if (effect::age_of(rdram, r) < kiln::reads32(rdram, d + 0x24)) return;
    const uint32_t next = kiln::read32(rdram, d + 0x34);
    if (next != 0) {
        // Even a following model stage gets a new record. It inherits the scale, and the blast
        // flag only if its kind is 5.
        call_at(rdram, ctx, kEffectSpawn,
                {r + kX, 0, rec.u8(kModelArea), kiln::f32_bits(scale), next, kind_of(rdram, next) == 5 ? blast : 0});
    }
    kiln::write32(rdram, result, 1);
    // The blast is ended after the next stage has been spawned, and also when the chain is empty.
    if (blast != 0) call_at(rdram, ctx, kRadialEventEnd);
}

[[gnu::noinline, gnu::noipa]] void class23_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t d = rec.u32(kDescriptor);
    const int32_t age = effect::age_of(rdram, r);
    const float t = static_cast<float>(age) / static_cast<float>(kiln::reads32(rdram, d + 0x24));
    kiln::StackFrame frame(ctx, 0x90);
    const uint32_t m = frame.base() + 0x28;
    const uint32_t list = frame.base() + 0x70;
    copy_words(rdram, kMatrixTemplate, m, kMatrixRecordSize);
    const uint32_t angle =
        rec.u16(kModelSpin) + static_cast<uint32_t>(age) * rec.u8(kModelSign) * kiln::read16(rdram, d + 0x28);
    // The position goes in as x, height, y, so the middle factor of the scaling below, sy, acts on
    // the height and sx on the other two axes.
    call_at(rdram, ctx, kMtx4RotationAxisB, {m, rec.u32(kX), rec.u32(kX + 8), rec.u32(kX + 4), angle & 0xFFFF});
    const float scale = rec.f32(kModelScale);
    const float sx = effect::lerp(kiln::readf32(rdram, d + 0x14), kiln::readf32(rdram, d + 0x18), t) * scale;
    const float sy = effect::lerp(kiln::readf32(rdram, d + 0x1C), kiln::readf32(rdram, d + 0x20), t) * scale;
    call_at(rdram, ctx, kMtx4Scale, {m, kiln::f32_bits(sx), kiln::f32_bits(sy), kiln::f32_bits(sx)});
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kX + 4), sx, rec.u8(kModelArea)) & 0xFF;
    if (mask == 0) return;
    effect::colour_commands(rdram, list, effect::lerp_colour(rdram, d + 0x4, d + 0xC, t, kModelColourBound[0]),
                            effect::lerp_colour(rdram, d + 0x8, d + 0x10, t, kModelColourBound[1]));
    call_at(rdram, ctx, kModelBuildViewLists,
            {effect::model(rdram, kiln::read32(rdram, d + 0x2C)), 0, m, 1, 0, mask, list, 2});
    const uint32_t second = kiln::read32(rdram, d + 0x30);
    // Both models share the matrix and the colour list; index 263 means that there is no second
    // one.
    if (second != kNoSecondModel)
        call_at(rdram, ctx, kModelBuildViewLists, {effect::model(rdram, second), 0, m, 5, 0, mask, list, 2});
}

}  // namespace game
