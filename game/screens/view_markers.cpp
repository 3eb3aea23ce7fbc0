// The markers drawn over objects in each player's view: collected every frame by the view's vehicle,
// projected into the view through the host's capture hooks, and drawn by the view's HUD screen, which
// also keeps the blink timer that the radar shares.
#include "screens/match_screens.hpp"
// Its part of that header: hud_markers_clear, hud_markers_collect, hud_marker_add and hud_markers_draw.

#include <algorithm>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/host_hooks.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

constexpr uint32_t kTankX = 0xA8;  // f32, and the other ground coordinate at +0xAC
// These are addresses in emulated memory, not the numbers themselves; the code reads the value
// behind each one when it needs it.
constexpr uint32_t kNearAhead = 0x80073D80, kNearAheadDivisor = 0x80073D84;
constexpr uint32_t kNearBehind = 0x80073D88, kNearBehindDivisor = 0x80073D8C;
constexpr uint32_t kRangePlain = 0x80073D90, kRangeKinds = 0x80073D94, kRangeKindsNear = 0x80073D98;
constexpr uint32_t kFadeBand = 0x80073D9C;
constexpr uint32_t kBlinkFloor = 0x80073D70, kBlinkPeriod = 0x80073D74;
constexpr uint32_t kMarkerScaleX = 0x80073D78, kMarkerScaleY = 0x80073D7C;
constexpr uint32_t kVehicleLift = 0x80073DA8, kClass20Lift = 0x80073DAC, kClass7Lift = 0x80073DB0,
                   kClass19Lift = 0x80073DB4;
constexpr uint16_t kBlinking = 0x100;
// Holds both the blink bit 0x100 and the kind 0x20. Such a marker therefore gets the picture and
// the distance limits of that kind as well as blinking.
constexpr uint32_t kRecentlyHitBlinks = 0x120;

uint32_t marker_picture(uint16_t flags) {
    // Only the kind bits choose the picture, so 0x120 gives the same one as 0x20, whatever the
    // colour index in the low bits.
    switch (flags & 0xF0) {
        case 0x10:
            return 0x801176B4;
        case 0x20:
            return 0x801176D0;
        default:
            return 0x80117698;
    }
}

// Walks one class's pool list, offering each record it accepts as a marker until the list is full.
struct Collector {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t view;
    uint32_t position;  // three f32 on the routine's stack
    // Both the number of markers taken and the index of the next entry. It grows only when
    // hud_marker_add accepts, so a rejected object leaves no gap.
    uint32_t n = 0;

    void offer(uint32_t at, uint32_t lift, uint32_t area, uint32_t colour_source, uint32_t flags) {
        if (n >= kMarkerCapacity) return;
        // The point is copied first, so that the lift raises the marker and not the object.
        kiln::writef32(rdram, position, kiln::readf32(rdram, at));
        kiln::writef32(rdram, position + 4, kiln::readf32(rdram, at + 4));
        kiln::writef32(rdram, position + 8, kiln::readf32(rdram, at + 8) + kiln::readf32(rdram, lift));
        // Six arguments, of which the last two go on the stack. `position` lies in the frame of
        // hud_markers_collect, which is still open during this call.
        kiln::StackFrame frame(ctx, 0x18);
        if (call_at_u32(rdram, ctx, kHudMarkerAdd, {position, area, view, colour_source, n, flags}) != 0) ++n;
    }

    template <typename Take>
    void walk(uint32_t cls, Take take) {
        // Starts with 0 and then passes the last record to get the next, until 0 comes back.
        // `take` must leave the record in its list, since the walk continues from it.
        for (uint32_t r = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, cls}); r != 0;
             r = call_at_u32(rdram, ctx, kObjpoolListFirst, {r, cls})) {
            take(r);
        }
    }
};

}  // namespace

[[gnu::noinline, gnu::noipa]] void hud_markers_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t view = a(ctx, 0) & 0xFFFF;
    if (view < 4) kiln::write8(rdram, kMarkerCounts + view, 0);
}

// Fills one view's list with objects in its area, class by class. Earlier classes take their
// entries first, so when the list fills up it is the later ones that go without.
[[gnu::noinline, gnu::noipa]] void hud_markers_collect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t own = a(ctx, 0);
    const uint32_t view = a(ctx, 1);
    const uint32_t area = a(ctx, 2) & 0xFF;
    if (view >= 4) return;
    const uint32_t sub = submode(rdram);
    if (sub == 5 || sub == 6 || sub == 7) {
        // These submodes show no markers. The count is zeroed so that the list of an earlier frame
        // is not drawn.
        kiln::write8(rdram, kMarkerCounts + view, 0);
        return;
    }
    // The point takes 12 bytes from 0x18 to 0x24, above the space that calls use for their
    // arguments.
    kiln::StackFrame frame(ctx, 0x28);
    Collector c{rdram, ctx, view, frame.base() + 0x18};
    c.walk(4, [&](uint32_t r) {
        const uint32_t d = kiln::read32(rdram, r + 0xC);
        // Leaves out the view's own vehicle, records without an object, and objects of another
        // area.
        if (d == 0 || d == own || kiln::read8(rdram, d + 0x94) != area) return;
        if (call_at_u32(rdram, ctx, kObjectRecentlyHit, {d}) == 0) return;
        c.offer(d + 8, kVehicleLift, kiln::read8(rdram, d + 0x94), kiln::read8(rdram, d + 0x95),
                kiln::read32(rdram, d + 0xA0) != 0 ? kRecentlyHitBlinks : 0);
    });
    c.walk(20, [&](uint32_t r) {
        if (kiln::read8(rdram, r + 0x1C) != area) return;
        c.offer(r + 0x10, kClass20Lift, kiln::read8(rdram, r + 0x1C), kiln::read8(rdram, r + 0x1D), 0x10);
    });
    c.walk(7, [&](uint32_t r) {
        if (kiln::read32(rdram, r + 0x10) == 2 || kiln::read8(rdram, r + 0x34) != area) return;
        c.offer(r + 0x24, kClass7Lift, kiln::read8(rdram, r + 0x34), kiln::read8(rdram, r + 0x35), 0x20);
    });
    const int32_t type = game_type(rdram);
    // Type 14 always shows class 19. Type 7 does so only once the 16-bit value read through the
    // tank table has reached the match limit.
    const bool class19 =
        type == 14 || (type == 7 && kiln::reads32(rdram, kMatchLimit) <=
                                        kiln::read16(rdram, kiln::read32(rdram, kTankTable + 0x10) + 4));
    if (class19) {
        c.walk(19, [&](uint32_t r) {
            if (kiln::read8(rdram, r + 0x1C) != area) return;
            c.offer(r + 0x10, kClass19Lift, kiln::read8(rdram, r + 0x1C), 0, 0x10);
        });
    }
    // Written once all entries are in place; hud_marker_add fills entries but doesn't touch the
    // count.
    kiln::write8(rdram, kMarkerCounts + view, static_cast<uint8_t>(c.n));
}

[[gnu::noinline, gnu::noipa]] void hud_marker_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t point = a(ctx, 0);
    const uint32_t area = a(ctx, 1);
    const uint32_t view = a(ctx, 2);
    const uint32_t colour_source = a(ctx, 3);
    const uint32_t i = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t flags = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    // A full list takes no more markers; a fifth view has no list.
    if (view >= 4 || i >= kMarkerCapacity) return ret(ctx, 0);
    const uint32_t tank = kTankTable + kTankBytes * view;
    const float tx = kiln::readf32(rdram, tank + kTankX), ty = kiln::readf32(rdram, tank + kTankX + 4);
    const float px = kiln::readf32(rdram, point), py = kiln::readf32(rdram, point + 4);
    const float dx = std::fabs(tx - px), dy = std::fabs(ty - py);
    // Estimates the distance without a square root: the larger of the two differences plus a
    // weighted share of the smaller. The weight depends on the sign of the smaller one. With the
    // tank at (0, 0) and the point at (30, -10), major is 30 and minor is 10, so the first pair of
    // factors applies; at (30, 10) minor is -10 and the second pair does.
    const float major = dx > dy ? dx : dy;
    const float minor = dy <= dx ? ty - py : tx - px;
    const float d = minor > 0.0f
                        ? major + minor * kiln::readf32(rdram, kNearAhead) / kiln::readf32(rdram, kNearAheadDivisor)
                        : major + -minor * kiln::readf32(rdram, kNearBehind) / kiln::readf32(rdram, kNearBehindDivisor);
    const bool kinds = (flags & 0xF0) != 0;
    const float range = kiln::readf32(rdram, kinds ? kRangeKinds : kRangePlain);
    // Every marker has a far limit. Those with a kind also have a near one and vanish when the
    // tank is close.
    if (d > range || (kinds && d < kiln::readf32(rdram, kRangeKindsNear))) return ret(ctx, 0);
    // An entry takes 8 bytes: x and y as signed 16-bit values, then the colour index joined with
    // the flags, then the alpha byte.
    const uint32_t entry_offset = kMarkerListBytes * view + 8 * i;
    const uint32_t entry = kMarkerLists + entry_offset;
    {
        kiln::StackFrame frame(ctx, 0x28);
        const uint32_t out = frame.base() + 0x18;
        // The hook is handed only memory and context, so its values are put in registers
        // beforehand. They are sign-extended, as 32-bit words are held in the 64-bit registers.
        ctx->r4 = kiln::sext32(point);
        ctx->r5 = kiln::sext32(out);
        ctx->r6 = kiln::sext32(area);
        ctx->r7 = kiln::sext32(view);
        ctx->r16 = kiln::sext32(view);
        hook_capture_begin(rdram, ctx);
        // On failure nothing has been written to the entry, and the caller offers the same index
        // to its next object.
        if (call_at_u32(rdram, ctx, kViewProjectPoint, {point, out, area, view}) == 0) return ret(ctx, 0);
        // May go below zero near the edge: 2.7 becomes 2, then -2, stored as 0xFFFE. Drawing reads
        // it back as signed.
        kiln::write16(rdram, entry,
                      static_cast<uint16_t>(static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, out))) - 4));
        kiln::write16(rdram, entry + 2,
                      static_cast<uint16_t>(static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, out + 8))) - 7));
    }
    // The second hook gets the entry's offset in this register, and the position has to be stored
    // before it runs.
    ctx->r16 = kiln::sext32(entry_offset);
    hook_capture_record(rdram, ctx);
    uint16_t marker = static_cast<uint16_t>(call_at_u32(rdram, ctx, kPlayerColourIndex, {colour_source}));
    // Opaque until the distance enters the fade band, then half of what is left to the limit. With
    // a range of 1000, a band of 200 and a distance of 900, alpha is 50. The range test above
    // keeps the difference from going negative.
    const uint8_t alpha = range - kiln::readf32(rdram, kFadeBand) > d
                              ? 0xFF
                              : static_cast<uint8_t>((float_to_unsigned(range) - float_to_unsigned(d)) >> 1);
    kiln::write8(rdram, entry + 6, alpha);
    // The colour index shares the word with the flags, so it must stay below 0x10 or it would
    // change the kind bits.
    marker = static_cast<uint16_t>(marker | flags);
    kiln::write16(rdram, entry + 4, marker);
    ret(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void hud_markers_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const uint32_t screen = a(ctx, 1);
    // Advanced before the check for an empty list, so the blinking goes on while a view has no
    // markers.
    float timer = kiln::readf32(rdram, kBlinkTimer) - ui_step(rdram);
    // Adding the period, rather than setting a fixed start, keeps the part by which the timer
    // overshot the floor.
    if (timer < kiln::readf32(rdram, kBlinkFloor)) timer += kiln::readf32(rdram, kBlinkPeriod);
    kiln::writef32(rdram, kBlinkTimer, timer);
    const uint32_t view = view_of_screen(rdram, screen);
    // Limited to the capacity, so that whatever the count byte holds, the loop stays inside this
    // view's list.
    const uint32_t count = std::min<uint32_t>(kiln::read8(rdram, kMarkerCounts + view), kMarkerCapacity);
    if (count == 0) return;
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 2});
    const uint32_t scale_x = kiln::read32(rdram, kMarkerScaleX), scale_y = kiln::read32(rdram, kMarkerScaleY);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = kMarkerLists + kMarkerListBytes * view + 8 * i;
        const uint16_t flags = kiln::read16(rdram, entry + 4);
        // A blinking marker is hidden while the timer is positive and shown for the rest of the
        // period. Blinking markers share this timer and so flash together.
        if ((flags & kBlinking) != 0 && timer > 0.0f) continue;
        // Has to come before the picture, which is drawn in the colour set last.
        emit_at(rdram, cell, kSetPrimColour, table_colour(rdram, flags, kiln::read8(rdram, entry + 6)));
        draw_picture(rdram, ctx, cell, marker_picture(flags), kiln::reads16(rdram, entry),
                     kiln::reads16(rdram, entry + 2), scale_x, scale_y);
    }
}

}  // namespace game
