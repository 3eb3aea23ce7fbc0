// Element animation scripts: chains of steps that move an element, wait, play its sprite animation,
// call a routine or end the screen, advanced by the UI step.
#include "screens/screens.hpp"
// Its part of that header: ui_step_run, ui_step_begin, ui_step_move and ui_screen_restart_scripts.

#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

constexpr uint32_t kRepeatDecrement = 0x80073230;  // f64 of the image

// Steps begun in the chain of steps that finished at once this frame. A step that finishes when it
// begins starts the next one in the same frame; a script looping through such steps would never end,
// so a step already begun in the chain waits for the next frame instead.
struct Chain {
    int depth = 0;
    std::vector<uint32_t> begun;
};
thread_local Chain chain;

UiBehaviour behaviour_of(uint8_t* rdram, uint32_t element) {
    return {{rdram, UiElement{{rdram, element}}.behaviour()}};
}

// Kinds 0 and 1: true when the wait is over.
bool wait_step(const UiStep& t, float step) {
    const float state = t.state();
    if (state == 0.0f) return false;
    t.set_state(state - step);
    return t.state() <= 0.0f;
}

bool drop_step(uint8_t* rdram, const UiStep& t, const UiElement& e, float step) {
    const uint32_t p = t.param();
    const int16_t floor = kiln::reads16(rdram, p + 10);
    const auto y = static_cast<int16_t>(e.y() + kiln::trunc_w(t.state()));
    e.set_y(y);
    e.set_x(static_cast<int16_t>(e.x() + kiln::trunc_w(step * static_cast<float>(kiln::reads16(rdram, p + 8)))));
    if (y >= floor) {
        e.set_y(floor);
        return true;
    }
    t.set_state(t.state() + step * kiln::readf32(rdram, p));
    return false;
}

bool animation_step(uint8_t* rdram, RegisterContext* ctx, const UiStep& t, const UiElement& e, float step) {
    const uint32_t anim = e.data();
    if (call_at_u32(rdram, ctx, kAnimTimerStep, {anim, kiln::f32_bits(step)}) == 0) return false;
    if (kiln::read16(rdram, t.param()) == 0) {
        kiln::write16(rdram, anim + 8, 0);
        return false;
    }
    t.set_state(static_cast<float>(static_cast<double>(t.state()) - kiln::readf64(rdram, kRepeatDecrement)));
    if (t.state() <= 0.0f) return true;
    kiln::write16(rdram, anim + 8, 0);
    return false;
}

// The rest of a step's run once its kind is known; kept out of line so that the common case, a wait
// still running, returns without the register saves that calls need.
[[gnu::noinline]] void run_step(uint8_t* rdram, RegisterContext* ctx, uint32_t element, uint32_t behaviour,
                                uint32_t current, uint16_t kind, float step) {
    const uint32_t screen = a(ctx, 0);
    const UiElement e{{rdram, element}};
    const UiBehaviour b{{rdram, behaviour}};
    const UiStep t{{rdram, current}};
    bool finished = false;
    switch (kind) {
        case 0:
        case 1:
            finished = true;  // the caller ran the wait and found it over
            break;
        case 2:
        case 3:
        case 4:
            finished = call_at_u32(rdram, ctx, kUiStepMove, {e.addr}) != 0;
            break;
        case 5:
            finished = drop_step(rdram, t, e, step);
            break;
        case 6:
            finished = animation_step(rdram, ctx, t, e, step);
            break;
        case 7:
            finished = (call_at_u32(rdram, ctx, t.param(), {screen, e.addr}) & 0xFFFF) != 0;
            break;
        case 8:
            return ret(ctx, 1);
        case 9:
            return ret(ctx, 3);
        default:
            break;
    }
    if (finished) {
        b.set_current(t.next());
        call_at(rdram, ctx, kUiStepBegin, {screen, e.addr});
    }
    ret(ctx, 0);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void ui_step_run(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement e{{rdram, a(ctx, 1)}};
    if (e.behaviour() == 0) return ret(ctx, 1);
    const UiBehaviour b = behaviour_of(rdram, e.addr);
    const UiStep t{{rdram, b.current()}};
    if (t.addr == 0) return ret(ctx, 0);
    const float step = ui_step(rdram);
    const uint16_t kind = t.kind();
    if ((kind == 0 || kind == 1) && !wait_step(t, step)) return ret(ctx, 0);
    run_step(rdram, ctx, e.addr, b.addr, t.addr, kind, step);
}

[[gnu::noinline, gnu::noipa]] void ui_step_begin(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    const UiElement e{{rdram, a(ctx, 1)}};
    if (e.behaviour() == 0) return;
    const UiStep t{{rdram, behaviour_of(rdram, e.addr).current()}};
    if (t.addr == 0) return;
    const uint32_t p = t.param();
    switch (t.kind()) {
        case 0:
        case 2:
        case 3:
        case 4:
            t.set_state(kiln::readf32(rdram, p));
            break;
        case 1: {
            const float low = kiln::readf32(rdram, p);
            ctx->f12.fl = kiln::readf32(rdram, p + 4) - low;
            call_at(rdram, ctx, kRandomFloat);
            t.set_state(low + ctx->f0.fl);
            break;
        }
        case 5:
            t.set_state(kiln::readf32(rdram, p + 4));
            break;
        case 6: {
            t.set_state(static_cast<float>(kiln::read16(rdram, p)));
            const uint32_t anim = e.data();
            kiln::write32(rdram, anim + 4, kiln::read32(rdram, anim));
            kiln::write16(rdram, anim + 8, 0);
            break;
        }
        default:
            break;
    }
    if (chain.depth == 0) chain.begun.clear();
    for (uint32_t begun : chain.begun) {
        if (begun == t.addr) return;
    }
    chain.begun.push_back(t.addr);
    struct Depth {
        Depth() { ++chain.depth; }
        ~Depth() { --chain.depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    call_at(rdram, ctx, kUiStepRun, {screen, e.addr});
}

[[gnu::noinline, gnu::noipa]] void ui_step_move(uint8_t* rdram, RegisterContext* ctx) {
    const UiElement e{{rdram, a(ctx, 0)}};
    if (e.behaviour() == 0) return ret(ctx, 1);
    const UiStep t{{rdram, behaviour_of(rdram, e.addr).current()}};
    const uint32_t p = t.param();
    const float step = ui_step(rdram);
    const float state = t.state() - step;
    t.set_state(state);
    const uint16_t kind = t.kind();
    const bool move_x = kind == 2 || kind == 3;
    const bool move_y = kind == 2 || kind == 4;
    const int16_t tx = kiln::reads16(rdram, p + 4);
    const int16_t ty = kiln::reads16(rdram, p + 6);
    if (state <= 0.0f) {
        if (move_x) e.set_x(tx);
        if (move_y) e.set_y(ty);
        return ret(ctx, 1);
    }
    const float f = step / (state + step);
    auto toward = [f](int16_t c, int16_t target) {
        const float cf = static_cast<float>(c);
        return static_cast<int16_t>(kiln::trunc_w(cf + f * (static_cast<float>(target) - cf)));
    };
    if (move_x) e.set_x(toward(e.x(), tx));
    if (move_y) e.set_y(toward(e.y(), ty));
    ret(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void ui_screen_restart_scripts(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    for (UiElement e{{rdram, UiScreen{{rdram, screen}}.elements()}}; e.listed(); e = e.at(1)) {
        if (e.behaviour() == 0) continue;
        const UiBehaviour b = behaviour_of(rdram, e.addr);
        b.set_current(b.first());
        if (b.current() != 0) call_at(rdram, ctx, kUiStepBegin, {screen, e.addr});
    }
}

}  // namespace game
