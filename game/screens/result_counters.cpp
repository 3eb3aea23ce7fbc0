// The result pages' counting steps: counters that count up to their targets with a tick as each
// arrives, the time counter in the time format, the bar of icons, and the steps that switch an
// element's drawing kind. All advance with the UI step, so they take the same time at any frame rate.
#include "screens/match_screens.hpp"
// Its part of that header: result_count_a, result_count_a_p1, result_count_b and 21 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/frontend.hpp"
#include "screens/match_calls.hpp"
#include "screens/result_stats.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/host_hooks.hpp"

namespace game {

using namespace screens;
using namespace results;

namespace {

// Runs the result pages' animation as steps that do one frame of work and leave 0 in the result
// register while unfinished or 1 when finished. Values, targets and done bytes live in game
// memory, indexed by player, so the counting steps and the steps that report completion share
// nothing but those arrays. The time counter opens the icon bar on success; the bar's value is
// then moved by the drop and grow steps and turned into icons by result_bar_draw.
constexpr uint32_t kTick = 45;
constexpr uint32_t kBarIcon = 0x80117858;
constexpr uint32_t kBarIconScale = 0x80074130;
constexpr int32_t kWrapX = 260;
// Part units are not drawn: a value of 60 shows two icons and leaves 10 over.
constexpr uint32_t kUnitsPerIcon = 25;

// The mask limits the index to 0 to 3, whatever else the halfword holds.
uint32_t player_of(const uint8_t* rdram, const RegisterContext* ctx) {
    return kiln::read16(rdram, a(ctx, 0) + 0x14) & 3;
}

// The result is set last because the sound call works on the same register context. The done byte
// is not tested here, so calling a counter again after it arrived plays the tick again.
void arrived(uint8_t* rdram, RegisterContext* ctx, uint32_t done) {
    kiln::write8(rdram, done, 1);
    call_at(rdram, ctx, kSfxPlay, {kTick});
    ret(ctx, 1);
}

// rate_at and bound_at are addresses of float constants; the second goes to the conversion. The
// increment is a whole number and its fraction is not carried over, so a small step times rate can
// leave the value unchanged for a frame.
void count_word(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t rate_at, uint32_t bound_at) {
    const uint32_t inc = float_to_unsigned_at(rdram, ui_step(rdram) * kiln::readf32(rdram, rate_at), bound_at);
    const uint32_t target = kiln::read32(rdram, kTargetA + 4 * e);
    const uint32_t value = kiln::read32(rdram, kCountA + 4 * e) + inc;
    // An overshoot is replaced by the target: 95 plus 10 against 100 stores 100. A target of 0
    // arrives on the first call.
    if (value < target) {
        kiln::write32(rdram, kCountA + 4 * e, value);
        return ret(ctx, 0);
    }
    kiln::write32(rdram, kCountA + 4 * e, target);
    arrived(rdram, ctx, kDoneA + e);
}

// A halfword counter that moves at least one a frame while the UI step is above 0.
void count_half(uint8_t* rdram, RegisterContext* ctx, uint32_t value_at, uint32_t target_at, uint32_t done,
                uint32_t bound_at) {
    // The increment travels through r3 because the hook works on that register; it must be read
    // back after the hook, or the minimum step would be lost.
    ctx->r3 = kiln::sext32(float_to_unsigned_at(rdram, ui_step(rdram), bound_at));
    hook_ensure_minimum_step(rdram, ctx);
    const uint32_t inc = static_cast<uint32_t>(ctx->r3);
    const uint32_t target = kiln::read16(rdram, target_at);
    // Cut to 16 bits so that the comparison sees the same value that gets stored.
    const uint32_t value = (kiln::read16(rdram, value_at) + inc) & 0xFFFF;
    if (value < target) {
        kiln::write16(rdram, value_at, static_cast<uint16_t>(value));
        return ret(ctx, 0);
    }
    kiln::write16(rdram, value_at, static_cast<uint16_t>(target));
    arrived(rdram, ctx, done);
}

// The element is the second argument here. The change needs no waiting, so the step finishes on
// its first call.
void set_kind(uint8_t* rdram, RegisterContext* ctx, uint8_t kind) {
    element_at(rdram, a(ctx, 1)).set_kind(kind);
    ret(ctx, 1);
}

}  // namespace

// Uses its own rate and bound constants, separate from those of result_count_a_p1, so a change of
// speed has to be made in both places.
[[gnu::noinline, gnu::noipa]] void result_count_a(uint8_t* rdram, RegisterContext* ctx) {
    count_word(rdram, ctx, player_of(rdram, ctx), 0x800740FC, 0x80074100);
}
// Works on entry 1 whatever player the first argument names.
[[gnu::noinline, gnu::noipa]] void result_count_a_p1(uint8_t* rdram, RegisterContext* ctx) {
    count_word(rdram, ctx, 1, 0x80074104, 0x80074108);
}
[[gnu::noinline, gnu::noipa]] void result_count_b(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = player_of(rdram, ctx);
    // Values and targets are halfwords and done bytes are single, hence the different strides:
    // player 1 uses kCountB + 2 but kDoneB + 1.
    count_half(rdram, ctx, kCountB + 2 * e, kTargetB + 2 * e, kDoneB + e, 0x8007410C);
}
[[gnu::noinline, gnu::noipa]] void result_count_b_p1(uint8_t* rdram, RegisterContext* ctx) {
    count_half(rdram, ctx, kCountB + 2, kTargetB + 2, kDoneB + 1, 0x80074110);
}
[[gnu::noinline, gnu::noipa]] void result_count_c(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = player_of(rdram, ctx);
    // Same counting as for B, on separate arrays and with a separate bound constant.
    count_half(rdram, ctx, kCountC + 2 * e, kTargetC + 2 * e, kDoneC + e, 0x80074114);
}
[[gnu::noinline, gnu::noipa]] void result_count_c_p1(uint8_t* rdram, RegisterContext* ctx) {
    count_half(rdram, ctx, kCountC + 2, kTargetC + 2, kDoneC + 1, 0x80074118);
}

[[gnu::noinline, gnu::noipa]] void result_count_a_done(uint8_t* rdram, RegisterContext* ctx) {
    // Passes the stored byte on; arrived() writes 1 to it.
    ret(ctx, kiln::read8(rdram, kDoneA + player_of(rdram, ctx)));
}
[[gnu::noinline, gnu::noipa]] void result_count_a_both_done(uint8_t* rdram, RegisterContext* ctx) {
    // Looks at entries 0 and 1 and ignores the argument, so entries 2 and 3 have no influence.
    ret(ctx, kiln::read8(rdram, kDoneA) != 0 && kiln::read8(rdram, kDoneA + 1) != 0 ? 1 : 0);
}
[[gnu::noinline, gnu::noipa]] void result_count_b_done(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kDoneB + player_of(rdram, ctx)));
}
[[gnu::noinline, gnu::noipa]] void result_count_b_both_done(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kDoneB) != 0 && kiln::read8(rdram, kDoneB + 1) != 0 ? 1 : 0);
}
[[gnu::noinline, gnu::noipa]] void result_count_c_done(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kDoneC + player_of(rdram, ctx)));
}
[[gnu::noinline, gnu::noipa]] void result_count_c_both_done(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kDoneC) != 0 && kiln::read8(rdram, kDoneC + 1) != 0 ? 1 : 0);
}
[[gnu::noinline, gnu::noipa]] void result_count_c_done_2(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kDoneC + player_of(rdram, ctx)));
}

// Counts like count_word, but compares signed values and rewrites the player's text on each call,
// so the text matches the stored time. It sets no done byte; its result of 1 is the only sign of
// arrival.
[[gnu::noinline, gnu::noipa]] void result_count_time(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = player_of(rdram, ctx);
    // The rate is stored as a whole number, unlike the float rates of the other counters.
    const float rate = static_cast<float>(kiln::reads32(rdram, kTimeRate));
    const uint32_t inc = float_to_unsigned_at(rdram, ui_step(rdram) * rate, 0x8007411C) & 0xFFFF;
    // Wraps as the console's addition does.
    const auto value = static_cast<int32_t>(kiln::read32(rdram, kTime + 4 * e) + inc);
    const int32_t target = kiln::reads32(rdram, kTimeTarget + 4 * e);
    const uint32_t text = kTimeTexts + kTimeTextBytes * e;
    if (value < target) {
        kiln::write32(rdram, kTime + 4 * e, static_cast<uint32_t>(value));
        call_at(rdram, ctx, kFormatTimeText, {static_cast<uint32_t>(value), text});
        return ret(ctx, 0);
    }
    kiln::write32(rdram, kTime + 4 * e, static_cast<uint32_t>(target));
    call_at(rdram, ctx, kFormatTimeText, {static_cast<uint32_t>(target), text});
    // Without success the step still finishes, but the bar stays closed and no tick sounds.
    if (kiln::read8(rdram, kSuccess) != 0) {
        kiln::write8(rdram, kBarMayStart, 1);
        // Cleared so that the first icons drawn count as a change and sound the tick.
        kiln::write16(rdram, kBarIcons, 0);
        call_at(rdram, ctx, kSfxPlay, {kTick});
    }
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void result_bar_may_start(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kBarMayStart));
}
[[gnu::noinline, gnu::noipa]] void result_bar_set_finished(uint8_t* rdram, RegisterContext* ctx) {
    // A step of its own, since result_bar_grow reports its end by its result and does not touch
    // this byte.
    kiln::write8(rdram, kBarFinished, 1);
    ret(ctx, 1);
}
[[gnu::noinline, gnu::noipa]] void result_bar_finished(uint8_t* rdram, RegisterContext* ctx) {
    ret(ctx, kiln::read8(rdram, kBarFinished));
}

// Lowers the bar to its top minus its span, the level from which result_bar_grow then climbs back
// to the top.
[[gnu::noinline, gnu::noipa]] void result_bar_drop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dec = float_to_unsigned_at(rdram, ui_step(rdram) * kiln::readf32(rdram, 0x80074120), 0x80074124);
    // The signed 16-bit type matters at 0: minus 5 it gives -5, below a floor of 70, and the bar
    // jumps to 70. Unsigned, it would be 65531 and seem to lie above the floor.
    const auto value = static_cast<int16_t>(kiln::read16(rdram, kBarValue) - dec);
    const auto floor = static_cast<int16_t>(kiln::read16(rdram, kBarTop) - kiln::read16(rdram, kBarSpan));
    // The value starts at 0: the first call sets it straight to the old total.
    if (floor >= value) {
        kiln::write16(rdram, kBarValue, static_cast<uint16_t>(floor));
        return ret(ctx, 1);
    }
    kiln::write16(rdram, kBarValue, static_cast<uint16_t>(value));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void result_bar_grow(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t inc = float_to_unsigned_at(rdram, ui_step(rdram) * kiln::readf32(rdram, 0x80074128), 0x8007412C);
    const auto value = static_cast<int16_t>(kiln::read16(rdram, kBarValue) + inc);
    const auto bar_top = static_cast<int16_t>(kiln::read16(rdram, kBarTop));
    // Overshoot is cut to the top: 118 plus 5 against 120 stores 120 and finishes.
    if (value >= bar_top) {
        kiln::write16(rdram, kBarValue, static_cast<uint16_t>(bar_top));
        return ret(ctx, 1);
    }
    kiln::write16(rdram, kBarValue, static_cast<uint16_t>(value));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void result_bar_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const UiElement element = element_at(rdram, a(ctx, 2));
    uint32_t n = kiln::read16(rdram, kBarValue);
    int32_t x = element.x(), y = element.y();
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 1});
    const uint32_t scale = kiln::read32(rdram, kBarIconScale);
    const int32_t step_x = kiln::read16(rdram, kStepX), step_y = kiln::read16(rdram, kStepY);
    uint32_t icons = 0;
    for (; n >= kUnitsPerIcon; n -= kUnitsPerIcon, ++icons) {
        draw_picture(rdram, ctx, cell, kBarIcon, x, y, scale, scale);
        x += step_x;
        // Tested after stepping, so an icon at exactly 260 stays in its row. From 200 in steps of
        // 30, icons stand at 200, 230 and 260, and the next begins a new row at the element's x.
        if (x > kWrapX) {
            x = element.x();
            y += step_y;
        }
    }
    // Compares with the count of the previous draw, so the tick sounds once per change, whether
    // the bar grew or shrank and however many icons it gained.
    if (icons != kiln::read16(rdram, kBarIcons)) {
        kiln::write16(rdram, kBarIcons, static_cast<uint16_t>(icons));
        call_at(rdram, ctx, kSfxPlay, {kTick});
    }
}

// The element's kind is the sole difference between these four steps.
[[gnu::noinline, gnu::noipa]] void ui_step_set_kind_4(uint8_t* rdram, RegisterContext* ctx) { set_kind(rdram, ctx, 4); }
[[gnu::noinline, gnu::noipa]] void ui_step_set_kind_8(uint8_t* rdram, RegisterContext* ctx) { set_kind(rdram, ctx, 8); }
[[gnu::noinline, gnu::noipa]] void ui_step_set_kind_5(uint8_t* rdram, RegisterContext* ctx) { set_kind(rdram, ctx, 5); }
[[gnu::noinline, gnu::noipa]] void ui_step_set_kind_1(uint8_t* rdram, RegisterContext* ctx) { set_kind(rdram, ctx, 1); }

}  // namespace game
