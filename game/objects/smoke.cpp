/*
 * Runs smoke as two kinds of pooled record: a source that stays where it is placed, and the puffs
 * it gives off. Each source update makes one random draw against its emission value and, if that
 * passes, fills a new puff from the source's position and area. Puffs then live on their own,
 * losing life each update until they report themselves finished. Random numbers come from one
 * shared sequence, so the number and order of draws are part of the behaviour.
 */
#include "objects/smoke.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace smoke;

float k(const uint8_t* rdram, int n) { return kiln::readf32(rdram, kK[n]); }

// R(a) + b, the jittered unit the puff's motion scales.
float jitter(uint8_t* rdram, RegisterContext* ctx, int a, int b) {
    return random_float(rdram, ctx, k(rdram, a)) + k(rdram, b);
}

void add_f(uint8_t* rdram, uint32_t at, float v) { kiln::writef32(rdram, at, kiln::readf32(rdram, at) + v); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void class59_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t emission = kiln::arg_u32(ctx, 2);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kSourceClass, 36});
    if (record == 0) return kiln::ret_u32(ctx, 0);
    copy_words(rdram, position, record + kX, 12);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, record + kEmission, emission);
    // Both bytes are cleared by hand, since a pool record may still hold what its last user left.
    kiln::write8(rdram, record + kOff, 0);
    kiln::write8(rdram, record + kFinished, 0);
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void class59_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // Tested ahead of kOff, so a source that is switched off can still be removed.
    if (kiln::read8(rdram, record + kFinished) != 0) return kiln::write32(rdram, result, 1);
    if (kiln::read8(rdram, record + kOff) != 0) return;
    // The chance per update is emission over K0: with K0 at 64, an emission of 16 passes about one
    // time in four, 0 never and 64 always.
    if (!(random_float(rdram, ctx, k(rdram, 0)) < kiln::readf32(rdram, record + kEmission))) return;
    const uint32_t puff = call_at_u32(rdram, ctx, kObjpoolAlloc, {kPuffClass, 40});
    if (puff == 0) return;
    copy_words(rdram, record + kX, puff + kX, 12);
    // The remainder gives 0 to 65534. Turn, size, grey and direction each take one draw, in this
    // order.
    kiln::write16(rdram, puff + kTurn, static_cast<uint16_t>(random_word(rdram, ctx) % 65535u));
    kiln::writef32(rdram, puff + kSize, (random_float(rdram, ctx, k(rdram, 1)) + k(rdram, 2)) * k(rdram, 3));
    kiln::writef32(rdram, puff + kLife, k(rdram, 0));
    kiln::write8(rdram, puff + kGrey, static_cast<uint8_t>(random_word(rdram, ctx) & 0x1F));
    kiln::write8(rdram, puff + kTurnsUp, static_cast<uint8_t>(random_word(rdram, ctx) & 1));
    kiln::write8(rdram, puff + kArea, kiln::read8(rdram, record + kArea));
}

[[gnu::noinline, gnu::noipa]] void class58_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t puff = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const float w = kiln::readf32(rdram, kFrameStep);
    const float life = kiln::readf32(rdram, puff + kLife) - jitter(rdram, ctx, 4, 5) * k(rdram, 6) * w;
    kiln::writef32(rdram, puff + kLife, life);
    // Leaves before the other five draws, so a puff's last update moves the random sequence by one
    // step instead of six.
    if (life <= 0.0f) return kiln::write32(rdram, result, 1);
    add_f(rdram, puff + kSize, jitter(rdram, ctx, 4, 5) * k(rdram, 7) * w);
    // Drawn once for both directions, which differ in their rate: K8 going up, K9 going down.
    const float d = jitter(rdram, ctx, 4, 5);
    const auto angle = static_cast<float>(kiln::read16(rdram, puff + kTurn));
    const float turned =
        kiln::read8(rdram, puff + kTurnsUp) == 1 ? angle + d * k(rdram, 8) * w : angle - d * k(rdram, 9) * w;
    // Kept to 16 bits, so 65500 + 50 comes round to 14.
    kiln::write16(rdram, puff + kTurn, static_cast<uint16_t>(float_to_unsigned(turned)));
    // x, z, then y: each takes its own draw, so a new order would hand the axes different numbers.
    add_f(rdram, puff + kX, jitter(rdram, ctx, 10, 11) * w);
    add_f(rdram, puff + kZ, jitter(rdram, ctx, 12, 13) * w);
    add_f(rdram, puff + kY, jitter(rdram, ctx, 10, 11) * w);
}

[[gnu::noinline, gnu::noipa]] void class58_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t puff = kiln::arg_u32(ctx, 0);
    const float size = kiln::readf32(rdram, puff + kSize);
    const uint32_t views = visible_mask(rdram, ctx, kiln::readf32(rdram, puff + kX), kiln::readf32(rdram, puff + kY),
                                        size, kiln::read8(rdram, puff + kArea));
    if (views == 0) return;
    kiln::StackFrame frame(ctx, 0x48);
    // Twelve arguments take up to 0x30 bytes of the frame, so the list at 0x38 lies clear of them
    // and ends at 0x48.
    const uint32_t list = frame.base() + 0x38;
    // Fades with life: 50.7 left and a K14 of 2 give 101.
    const uint32_t alpha = float_to_unsigned(kiln::readf32(rdram, puff + kLife) * k(rdram, 14)) & 0xFF;
    const uint32_t grey = kiln::read8(rdram, puff + kGrey);
    const uint32_t rgb = grey << 24 | grey << 16 | grey << 8;
    kiln::write32(rdram, list, 0xFA000000);
    kiln::write32(rdram, list + 4, rgb | alpha);
    kiln::write32(rdram, list + 8, 0xFB000000);
    kiln::write32(rdram, list + 12, rgb);
    call_at(rdram, ctx, kObjectDrawTexturedViews,
            {kiln::read32(rdram, kSpriteWord), puff + kX, kiln::f32_bits(size), kiln::f32_bits(size), 0,
             kiln::read16(rdram, puff + kTurn), 0, 0, views, list, 2, 0});
}

}  // namespace game
