// Menu input of an input-active screen: repeated presses from held buttons and the stick, dispatch to
// the screen's and the focused element's handlers, and the focus helpers.
#include "screens/screens.hpp"
// Its part of that header: ui_read_menu_input, ui_screen_input, ui_list_find_focus and 3 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

// The stick adds its deflection to an accumulator on each read, and passing 500 either way counts
// as one press. Held at 80, it reaches 560 on the seventh read: one press, with 60 carried over.
constexpr int16_t kStickStep = 500;
// Counted in reads of a held button. After a fresh press sets the counter to 0, the eleventh held
// read brings it to 11 and gives a press. Taking off 10 leaves 1, so later repeats come every ten
// reads.
constexpr int16_t kRepeatAfter = 11;
constexpr int16_t kRepeatEvery = 10;

// A nonzero value in either word blocks menu input. ui_screen_input asks again between its stages,
// because a handler that has just run may have set one.
bool locked(const uint8_t* rdram) {
    return kiln::read16(rdram, ui::kExitCode) != 0 || kiln::read16(rdram, ui::kExitCode2) != 0;
}

uint32_t call_handler(uint8_t* rdram, RegisterContext* ctx, uint32_t routine, std::initializer_list<uint32_t> args) {
    return call_at_u32(rdram, ctx, routine, args) & 0xFFFF;
}

// Runs the scripts of the screen's elements; 1 or 3 stops them and is the result.
uint32_t run_scripts(uint8_t* rdram, RegisterContext* ctx, const UiScreen& screen) {
    for (UiElement e{{rdram, screen.elements()}}; e.listed(); e = e.at(1)) {
        // The first test matters for the result: ui_step_run answers 1 for an element without a
        // behaviour, which here would read as a request to close the screen.
        if (e.behaviour() == 0 || UiBehaviour{{rdram, e.behaviour()}}.current() == 0) continue;
        const uint32_t r = call_at_u32(rdram, ctx, kUiStepRun, {screen.addr, e.addr}) & 0xFFFF;
        if (r == 1 || r == 3) return r;
    }
    return 0;
}

// One repeat counter of a pair of masks: the first counts up, the second down.
void repeat_pair(uint8_t* rdram, uint32_t counter, uint32_t held, uint32_t& out, uint32_t up, uint32_t down) {
    // One signed counter serves both directions. A fresh press of either resets it, so time spent
    // holding one direction doesn't bring the other's first repeat forward. Releasing a button
    // leaves the counter as it is; the next fresh press clears it.
    auto c = kiln::reads16(rdram, counter);
    if ((out & up) != 0) {
        c = 0;
    } else if ((held & up) != 0) {
        c = static_cast<int16_t>(c + 1);
        if (c >= kRepeatAfter) {
            out |= up;
            c = static_cast<int16_t>(c - kRepeatEvery);
        }
    }
    if ((out & down) != 0) {
        c = 0;
    } else if ((held & down) != 0) {
        c = static_cast<int16_t>(c - 1);
        if (c <= -kRepeatAfter) {
            out |= down;
            c = static_cast<int16_t>(c + kRepeatEvery);
        }
    }
    kiln::write16(rdram, counter, static_cast<uint16_t>(c));
}

void stick_axis(uint8_t* rdram, uint32_t accumulator, int8_t stick, uint32_t& out, uint32_t plus, uint32_t minus) {
    // Between calls the accumulator stays within 500 of zero, and a signed byte adds at most 128,
    // so the sum can't overflow 16 bits. A call gives at most one press, and a sum of exactly 500
    // gives none yet.
    auto acc = static_cast<int16_t>(kiln::reads16(rdram, accumulator) + stick);
    if (acc > kStickStep) {
        out |= plus;
        acc = static_cast<int16_t>(acc - kStickStep);
    } else if (acc < -kStickStep) {
        out |= minus;
        acc = static_cast<int16_t>(acc + kStickStep);
    }
    kiln::write16(rdram, accumulator, static_cast<uint16_t>(acc));
}

// The list's selectable element nearest after (or before) `from`, wrapping once; 0 when none.
uint32_t find_selectable(const uint8_t* rdram, uint32_t list, uint32_t focus, bool forward) {
    // Elements are 16 bytes apart and a zero first byte ends the list, so `end` is the address of
    // that terminator: list + 48 for three elements.
    uint32_t end = list;
    while (kiln::read8(rdram, end) != 0) end += 16;
    auto selectable = [&](uint32_t e) { return (kiln::read8(rdram, e + 1) & ui::kSelectable) != 0; };
    if (forward) {
        for (uint32_t e = focus + 16; e < end; e += 16) {
            if (selectable(e)) return e;
        }
        // The wrapped search runs over the whole list, the focused element included. If that is
        // the only selectable one, it is found again and the focus doesn't change.
        for (uint32_t e = list; e < end; e += 16) {
            if (selectable(e)) return e;
        }
    } else {
        // Stepping back before testing keeps `e` from passing below the start of the list.
        for (uint32_t e = focus; e > list;) {
            e -= 16;
            if (selectable(e)) return e;
        }
        for (uint32_t e = end; e > list;) {
            e -= 16;
            if (selectable(e)) return e;
        }
    }
    return 0;
}

// Takes the screen from the first argument register, so ui_focus_prev and ui_focus_next can hand
// over their own context unchanged. With nothing focused there is no starting point, and the call
// does nothing.
void focus_step(uint8_t* rdram, RegisterContext* ctx, bool forward) {
    const UiScreen screen{{rdram, a(ctx, 0)}};
    const uint32_t focus = call_at_u32(rdram, ctx, kUiListFindFocus, {screen.addr});
    if (focus == 0) return;
    const uint32_t found = find_selectable(rdram, screen.elements(), focus, forward);
    // No selectable element at all: the focus stays where it is.
    if (found == 0) return;
    call_at(rdram, ctx, kUiFocusMove, {focus, found});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void ui_read_menu_input(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = a(ctx, 0);
    const uint32_t m1 = a(ctx, 1), m2 = a(ctx, 2), m3 = a(ctx, 3);
    const uint32_t m4 = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayer, {player});
    // Eight bytes per player: two stick accumulators at +0 and +2, then two repeat counters at +4
    // and +6.
    const uint32_t repeat = ui::kMenuRepeat + 8 * (player & 0xFFFF);
    uint32_t out = kiln::read32(rdram, input + 8);
    const uint32_t held = kiln::read32(rdram, input + 4);
    const uint32_t all = m1 | m2 | m3 | m4;
    // An axis is read only when one of the four masks has a bit of this constant. Otherwise its
    // accumulator keeps its last remainder.
    if ((all & 0x50000000) != 0) {
        stick_axis(rdram, repeat + 2, static_cast<int8_t>(kiln::read8(rdram, input + 1)), out, ui::kStickUp,
                   ui::kStickDown);
    }
    if ((all & 0xA0000000) != 0) {
        stick_axis(rdram, repeat + 0, static_cast<int8_t>(kiln::read8(rdram, input + 0)), out, ui::kStickRight,
                   ui::kStickLeft);
    }
    // Runs after the stick, so that a press the stick has just added to `out` also restarts the
    // counter of its pair.
    repeat_pair(rdram, repeat + 6, held, out, m1, m2);
    repeat_pair(rdram, repeat + 4, held, out, m3, m4);
    ret(ctx, out);
}

// Works in stages: the screen's own first handler, the two repeating masks, the focused element's
// handlers, then the masks at 0x0C and 0x08. The element scripts run last, and several stages
// return before them. The result tells ui_screens_update whether to close something: 1 for this
// screen, 3 for its whole tree.
[[gnu::noinline, gnu::noipa]] void ui_screen_input(uint8_t* rdram, RegisterContext* ctx) {
    const UiScreen s{{rdram, a(ctx, 0)}};
    const uint32_t m = s.masks();
    const uint32_t h = s.handlers();
    auto mask = [&](uint32_t off) { return kiln::read32(rdram, m + off); };
    auto handler = [&](uint32_t off) { return kiln::read32(rdram, h + off); };
    if (handler(0x00) != 0) {
        const uint32_t r = call_handler(rdram, ctx, handler(0x00), {s.addr});
        if (r != 0) return ret(ctx, r);
    }
    uint32_t pressed = 0;
    if (!locked(rdram)) {
        // The fifth argument goes on the emulated stack, where ui_read_menu_input fetches it with
        // stack_arg_u32, so the call needs a frame of its own.
        kiln::StackFrame frame(ctx, 0x18);
        pressed =
            call_at_u32(rdram, ctx, kUiReadMenuInput, {s.player(), mask(0x00), mask(0x04), mask(0x14), mask(0x18)});
    }
    if (handler(0x04) != 0 && (pressed & mask(0x00)) != 0) {
        call_handler(rdram, ctx, handler(0x04), {s.addr});
        call_at(rdram, ctx, kSfxPlay, {ui::kMenuTick});
    } else if (handler(0x08) != 0 && (pressed & mask(0x04)) != 0) {
        call_handler(rdram, ctx, handler(0x08), {s.addr});
        call_at(rdram, ctx, kSfxPlay, {ui::kMenuTick});
    }
    if (locked(rdram)) pressed = 0;
    // Looked up only after the two handlers above, so if one of them moved the focus, the press
    // goes to the newly focused element.
    const uint32_t focus = call_at_u32(rdram, ctx, kUiListFindFocus, {s.addr});
    const uint32_t behaviour = focus != 0 ? UiElement{{rdram, focus}}.behaviour() : 0;
    for (uint32_t k = 0; k < 3 && behaviour != 0; ++k) {
        const uint32_t routine = UiBehaviour{{rdram, behaviour}}.handler(k);
        // The first pressed mask with a routine wins and ends the function. A press without a
        // routine is not used up and can still match the masks tested further down.
        if ((pressed & mask(0x10 + 4 * k)) == 0 || routine == 0) continue;
        call_at(rdram, ctx, kSfxPlay, {ui::kMenuTick});
        const uint32_t r = call_handler(rdram, ctx, routine, {s.addr, focus});
        return ret(ctx, r != 0 ? r : run_scripts(rdram, ctx, s));
    }
    if (locked(rdram)) pressed = 0;
    if (handler(0x0C) != 0 && (pressed & mask(0x0C)) != 0) {
        call_handler(rdram, ctx, handler(0x0C), {s.addr});
        return ret(ctx, run_scripts(rdram, ctx, s));
    }
    if (locked(rdram)) pressed = 0;
    if ((pressed & mask(0x08)) != 0) {
        // Without a handler this press closes the screen. For a screen without a parent,
        // ui_screens_update ignores the 1.
        if (handler(0x10) == 0) return ret(ctx, 1);
        const uint32_t r = call_handler(rdram, ctx, handler(0x10), {s.addr});
        if (r == 1 || r == 3) return ret(ctx, r);
    }
    ret(ctx, run_scripts(rdram, ctx, s));
}

[[gnu::noinline, gnu::noipa]] void ui_list_find_focus(uint8_t* rdram, RegisterContext* ctx) {
    const UiScreen s{{rdram, a(ctx, 0)}};
    for (UiElement e{{rdram, s.elements()}}; e.listed(); e = e.at(1)) {
        if ((e.flags() & ui::kFocus) != 0) return ret(ctx, e.addr);
    }
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_focus_move(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement from{{rdram, a(ctx, 0)}};
    const UiElement to{{rdram, a(ctx, 1)}};
    // Cleared before it is set, so that moving the focus from an element to itself leaves it
    // focused.
    from.set_flags(from.flags() & ~ui::kFocus);
    to.set_flags(to.flags() | ui::kFocus);
}

[[gnu::noinline, gnu::noipa]] void ui_focus_prev(uint8_t* rdram, RegisterContext* ctx) {
    focus_step(rdram, ctx, false);
}

[[gnu::noinline, gnu::noipa]] void ui_focus_next(uint8_t* rdram, RegisterContext* ctx) { focus_step(rdram, ctx, true); }

}  // namespace game
