/*
 * Turns a descriptor's kind into either a call to another routine (kinds 8, 9 and 12) or a pool
 * record filled in for the matching object class. The arguments come from the emulated registers
 * and stack, and calls go out by address through the same context. The argument V has no fixed
 * meaning: it is a plain word for kind 1, a pointer to three floats for kinds 2 and 10, a byte for
 * kind 4 and a flag for kind 5. The indexed entry point looks up a descriptor in the game's table
 * and passes it to the first one.
 */
#include "effects/effect_spawn.hpp"

#include <bit>

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace effect;

// One row per kind, indexed by the kind itself. The rows of zeros for 8, 9 and 12 are not reached,
// because those kinds return before the allocation.
struct KindClass {
    uint32_t cls, size;
};
// Kinds that create one object: its class and the record size asked of the pool (0: no object).
constexpr KindClass kKindClasses[13] = {{0, 0},   {52, 52}, {53, 56}, {54, 36}, {51, 40}, {23, 44}, {45, 24},
                                        {46, 20}, {0, 0},   {0, 0},   {55, 48}, {56, 40}, {0, 0}};

void put_position(uint8_t* rdram, uint32_t record, uint32_t at, uint32_t position) {
    copy_words(rdram, position, record + at, 12);
}

// Advances a sign shared by kinds 2, 5 and 10, so successive effects alternate between 1 and -1,
// whichever of these kinds they are. As a byte, -1 is stored as 0xFF.
uint8_t flip_sign(uint8_t* rdram, RegisterContext* ctx) {
    return static_cast<uint8_t>(call_at_u32(rdram, ctx, kObjSignToggle));
}

// Costs exactly one draw. The remainder runs from 0 to 65534, so 0xFFFF never comes up.
uint16_t random_angle(uint8_t* rdram, RegisterContext* ctx) {
    return static_cast<uint16_t>(random_word(rdram, ctx) % 65535u);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void effect_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const auto angle = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    const auto area = static_cast<uint8_t>(kiln::arg_u32(ctx, 2));
    // The scale is kept as raw bits for records and calls that store or forward it unchanged; only
    // the debris branch needs it as a float.
    const uint32_t scale_bits = kiln::arg_u32(ctx, 3);
    const uint32_t d = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t v = kiln::stack_arg_u32(rdram, ctx, 5);
    const float scale = std::bit_cast<float>(scale_bits);
    const uint32_t kind = kiln::read32(rdram, d + kKind);
    // The kind is unsigned, so 0xFFFFFFFF fails this test too. It also keeps the later index
    // within the 13 rows.
    if (kind < 1 || kind > 12) return;
    kiln::StackFrame frame(ctx, 0x38);
    // The halfword at 0x6 is sign-extended to a full word, so 0xFFF0 goes out as 0xFFFFFFF0.
    // Angle, scale and V play no part.
    if (kind == 8) {
        call_at(rdram, ctx, kObjectCollideNotify2,
                {area, position, s16_word(kiln::reads16(rdram, d + 0x6)), kiln::read32(rdram, d + 0x8), kBlastWord,
                 kBlastMask});
        return;
    }
    // The scale multiplies both the number of pieces and their speed. The number is truncated: 7
    // pieces at scale 1.5 make 10.5, so 10 are thrown.
    if (kind == 9) {
        const float pieces = static_cast<float>(kiln::reads32(rdram, d + 0x4)) * scale;
        call_at(rdram, ctx, kClass62SpawnBurst,
                {position, area, static_cast<uint32_t>(kiln::trunc_w(pieces)), kDebrisLowAngle, kDebrisHighAngle,
                 kiln::f32_bits(scale * kiln::readf32(rdram, d + 0x8))});
        return;
    }
    if (kind == 12) {
        call_at(rdram, ctx, kParticlesSpawn, {position, angle, area, d, v, scale_bits});
        return;
    }
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kKindClasses[kind].cls, kKindClasses[kind].size});
    // Leaving here, before any random draw or sign flip, means a dropped effect does not shift the
    // values later effects get.
    if (r == 0) return;
    const kiln::RecordView rec{rdram, r};
    const uint32_t frame_now = kiln::read32(rdram, kFrameCounter);
    rec.set_u32(kDescriptor, d);
    switch (kind) {
        // The word at 0x10 is a float timer starting at 0 here, where the other kinds store the
        // frame counter.
        case 1:
            rec.set_f32(0x10, 0.0f);
            rec.set_u32(0x14, 0);
            rec.set_u32(0x18, v);
            put_position(rdram, r, 0x1C, position);
            rec.set_u16(0x28, angle);
            rec.set_u8(0x2A, area);
            rec.set_u32(0x2C, 0);
            rec.set_u32(0x30, scale_bits);
            break;
        case 2:
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u16(0x20, angle);
            rec.set_u16(0x22, random_angle(rdram, ctx));
            rec.set_u8(0x24, area);
            rec.set_u8(0x25, flip_sign(rdram, ctx));
            // The flag records whether V was given. Without it the 12 bytes at 0x28 keep whatever
            // the record held before, so they count only when the flag is 1.
            rec.set_u8(0x26, v != 0 ? 1 : 0);
            if (v != 0) copy_words(rdram, v, r + 0x28, 12);
            rec.set_u32(0x34, scale_bits);
            break;
        case 3:
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u8(0x20, area);
            break;
        case 4:
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u8(0x20, area);
            // Only the low byte of V survives: 0x80400101 is stored as 0x01.
            rec.set_u8(0x21, static_cast<uint8_t>(v));
            rec.set_u32(0x24, scale_bits);
            break;
        case 5:
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u32(0x20, scale_bits);
            rec.set_u16(0x24, random_angle(rdram, ctx));
            rec.set_u8(0x26, area);
            // Needs both a nonzero V and a nonzero descriptor byte at 0x2A.
            rec.set_u8(0x27, v != 0 && kiln::read8(rdram, d + 0x2A) != 0 ? 1 : 0);
            rec.set_u8(0x28, flip_sign(rdram, ctx));
            break;
        case 6:
            rec.set_u32(kStart, frame_now);
            rec.set_u8(0x14, area);
            break;
        case 7:
            rec.set_u32(kStart, frame_now);
            break;
        // V is read without a null test, so this kind needs a pointer to three floats. The scale
        // is not used.
        case 10: {
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u16(0x20, random_angle(rdram, ctx));
            rec.set_u8(0x22, area);
            rec.set_u8(0x23, flip_sign(rdram, ctx));
            const float offset = kiln::readf32(rdram, kRisingConstants + 4);
            // The word at +4 is the common offset, so the three ranges sit at +0, +8 and +12. With
            // ranges 0 and offset 2, V (1, 2, 3) becomes (2, 4, 6). Each component takes its own
            // draw, after the one for the angle.
            const uint32_t ranges[3] = {kRisingConstants, kRisingConstants + 8, kRisingConstants + 12};
            for (uint32_t i = 0; i < 3; ++i) {
                const float base = random_float(rdram, ctx, kiln::readf32(rdram, ranges[i])) + offset;
                rec.set_f32(0x24 + 4 * i, kiln::readf32(rdram, v + 4 * i) * base);
            }
            break;
        }
        case 11:
            rec.set_u32(kStart, frame_now);
            put_position(rdram, r, 0x14, position);
            rec.set_u8(0x20, area);
            rec.set_u32(0x24, scale_bits);
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void effect_spawn_indexed(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t angle = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t k = kiln::arg_u32(ctx, 3);
    uint32_t v = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t d = kiln::read32(rdram, kIndexedTable + 4 * k);
    // An empty entry returns before the blast query, so it has no side effect at all.
    if (d == 0) return;
    kiln::StackFrame frame(ctx, 0x20);
    // For this entry the query's answer replaces the caller's V.
    if (k == kIndexedBlast) v = call_at_u32(rdram, ctx, kRadialEventStart, {position, area, kBlastWord, 40, 1, 0});
    call_at(rdram, ctx, kEffectSpawn, {position, angle, area, kiln::f32_bits(1.0f), d, v});
}

}  // namespace game
