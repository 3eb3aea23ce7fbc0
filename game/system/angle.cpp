/*
 * Computes steps, arcs and distances on angles where 65536 is a full turn, taking arguments from
 * and returning results in the emulated registers. The two difference routines share
 * fold_difference, and angle_turn_toward reaches angle_abs_diff by its address, taking a second
 * result from r3.
 */
#include "system/angle.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"

namespace game {

namespace {

// Cheat slot whose code made turning reach the target in one call.
constexpr uint32_t kCheatInstantTurn = 9;

// The flag compares the raw low halves and does not give the shorter way round. For 0 and 0xC000
// it is false with unfolded 0xC000, yet the shorter turn is backward.
struct Difference {
    uint32_t folded;    // 0..0x8000
    uint32_t unfolded;  // |lo(B) - lo(A)|
    bool b_below_a;
};

// The fold is 0xFFFF - h rather than 0x10000 - h: a difference of 0xFFFF folds to 0, not 1.
Difference fold_difference(uint32_t a, uint32_t b) {
    const bool b_below_a = (b & 0xFFFFu) < (a & 0xFFFFu);
    // Masking after the subtraction drops any upper bits of the arguments: 0x51000 and 0x32000
    // differ by 0x1000.
    const uint32_t h = (b_below_a ? a - b : b - a) & 0xFFFFu;
    return {h <= 0x8000u ? h : 0xFFFFu - h, h, b_below_a};
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void angle_add_dir(uint8_t*, RegisterContext* ctx) {
    const uint32_t angle = kiln::arg_u32(ctx, 0);
    const uint32_t delta = kiln::arg_u32(ctx, 1);
    const bool backwards = ctx->r6 == 1;  // the whole register, as the console compares it
    kiln::ret_u32(ctx, (backwards ? angle - delta : angle + delta) & 0xFFFFu);
}

[[gnu::noinline, gnu::noipa]] void angle_in_arc(uint8_t*, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t end = kiln::arg_u32(ctx, 1);
    const uint32_t angle = kiln::arg_u32(ctx, 2);
    // Measuring both from the start handles arcs across zero: for 0xF000 to 0x1000, angle 0 gives
    // 0x1000 < 0x2000. Equal bounds make an empty arc.
    kiln::ret_u32(ctx, ((angle - start) & 0xFFFFu) < ((end - start) & 0xFFFFu) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void angle_abs_diff(uint8_t*, RegisterContext* ctx) {
    const Difference d = fold_difference(kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
    ctx->r3 = d.unfolded;  // angle_turn_toward reads it here
    kiln::ret_u32(ctx, d.folded);
}

[[gnu::noinline, gnu::noipa]] void angle_diff_dir(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    const Difference d = fold_difference(a, b);
    int32_t direction = d.b_below_a ? -1 : 1;
    // Beyond half a turn the shorter way crosses zero, so the sign flips. Exactly 0x8000 keeps the
    // raw order, and equal angles give +1.
    if (d.unfolded > 0x8000u) direction = -direction;
    kiln::write16(rdram, out, static_cast<uint16_t>(d.folded));
    kiln::ret_s32(ctx, direction);
}

[[gnu::noinline, gnu::noipa]] void angle_turn_toward(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t angle_addr = kiln::arg_u32(ctx, 0);
    const uint32_t target = kiln::arg_u32(ctx, 1);
    const uint32_t step = kiln::arg_u32(ctx, 2);
    const uint32_t current = kiln::read16(rdram, angle_addr);

    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t folded = call_at_u32(rdram, ctx, kAngleAbsDiff, {target & 0xFFFFu, current}) & 0xFFFFu;
    // Read straight after the call, before other translated code can reuse r3.
    const uint32_t unfolded = static_cast<uint32_t>(ctx->r3) & 0xFFFFu;
    // Bit 15 of the distance picks the direction; exactly half a turn goes backward.
    const bool forward = ((target - current) & 0x8000u) == 0;

    const uint32_t limit = get_cheat_value(kCheatInstantTurn) == 0 ? (step & 0xFFFFu) : unfolded;
    uint32_t next;
    if (folded < limit) {
        next = target;
    } else if (forward) {
        next = current + step;
    } else {
        next = current - limit;
    }
    kiln::write16(rdram, angle_addr, static_cast<uint16_t>(next));
    kiln::ret_u32(ctx, folded);
}

}  // namespace game
