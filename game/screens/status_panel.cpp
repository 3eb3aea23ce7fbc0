// The player status panel of each view's HUD screen: held items by port in the item game types, a
// count line in game type 14, and the mode icon with its value otherwise.
#include "screens/match_screens.hpp"
// Its part of that header: hud_status_draw.

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/match_calls.hpp"
#include "screens/screens.hpp"

namespace game {

using namespace screens;
using namespace match_ui;

namespace {

// Draws one view's status panel by appending to the display list behind the given cell, in one of
// three layouts picked by game type. The position is the sum of the screen's and the element's,
// and the view number found from the screen selects the tank, icon, value and text buffer.
// Pictures and texts each need their mode setup, and coloured items their colour command, appended
// before the draw call. Scales are read and passed on as raw 32-bit words.
constexpr uint32_t kItemScale = 0x80073F18;
constexpr uint32_t kCountScale = 0x80073F1C;
constexpr uint32_t kIconScale = 0x80073F20;
constexpr uint32_t kTextScaleBeside = 0x80073F24;
constexpr uint32_t kTextScaleBefore = 0x80073F28;
constexpr uint32_t kFormatCounts = 0x80073F00;
constexpr uint32_t kFormatCount = 0x80073F0C;
constexpr uint32_t kFormatOfLimit = 0x80073F10;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kChainLimit = 1024;
constexpr uint32_t kTextMax = kStatusTextBytes - 1;

// These two screens lay their content out to the right of the element; the others lay it out to
// the left.
bool rightwards(uint32_t screen) { return screen == 0x8011E2B4 || screen == 0x8011E454; }

uint32_t side_icon(uint32_t side) {
    switch (side) {
        case 1:
            return kFirstSideIcon;
        case 2:
            return 0x8011775C;
        case 4:
            return 0x80117740;
        default:
            return 0x80117778;
    }
}

template <typename Visit>
void each_node(const uint8_t* rdram, uint32_t first, Visit visit) {
    // The count ends the walk after 1024 nodes, so a chain that links back on itself cannot hang
    // the frame.
    for (uint32_t node = first, k = 0; node != 0 && k < kChainLimit; node = kiln::read32(rdram, node + 0x20), ++k) {
        visit(node);
    }
}

// Walks the class list by passing the last record back in, starting from 0, and returns the first
// record whose byte at the given offset matches, or 0 if none does.
uint32_t first_of_class(uint8_t* rdram, RegisterContext* ctx, uint32_t cls, uint32_t byte, uint32_t value) {
    for (uint32_t r = call_at_u32(rdram, ctx, kObjpoolListFirst, {0, cls}); r != 0;
         r = call_at_u32(rdram, ctx, kObjpoolListFirst, {r, cls})) {
        if (kiln::read8(rdram, r + byte) == value) return r;
    }
    return 0;
}

// Formats into the view's 10-byte buffer through a buffer of the routine's own, cut to what it holds.
uint32_t format_text(uint8_t* rdram, RegisterContext* ctx, uint32_t view, uint32_t format,
                     std::initializer_list<uint32_t> values) {
    const uint32_t out = kStatusTexts + kStatusTextBytes * view;
    // The low 0x20 bytes are left for the stacked arguments of the call, as the MIPS calling
    // convention expects, and the text gets the 0x80 bytes above them. Values not supplied are
    // passed as 0.
    kiln::StackFrame frame(ctx, 0x20 + 0x80);
    const uint32_t text = frame.base() + 0x20;
    const std::array<uint32_t, 3> v = {values.size() > 0 ? values.begin()[0] : 0,
                                       values.size() > 1 ? values.begin()[1] : 0,
                                       values.size() > 2 ? values.begin()[2] : 0};
    call_at(rdram, ctx, kLibSprintf, {text, format, v[0], v[1], v[2]});
    copy_text_cut(rdram, text, out, kTextMax);
    return out;
}

void draw_text(uint8_t* rdram, RegisterContext* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y,
               uint32_t scale) {
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kFontDrawString, {cell, text, 0, sx(x), sx(y), scale, scale});
}

// The x at which a text ends 3 pixels left of x0, in the console's wrapping arithmetic.
int32_t left_of(uint8_t* rdram, RegisterContext* ctx, int32_t x0, uint32_t text, uint32_t scale) {
    // With x0 at 100 and a width of 40 the result is 57, so the text ends at 97. The scale must be
    // the one the text is drawn with.
    const uint32_t width = call_at_u32(rdram, ctx, kFontTextWidth, {text, 0, scale});
    return static_cast<int32_t>(static_cast<uint32_t>(x0) - width - 3);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void hud_status_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = a(ctx, 0);
    const UiScreen screen = screen_at(rdram, a(ctx, 1));
    const UiElement element = element_at(rdram, a(ctx, 2));
    const int32_t x0 = screen.x() + element.x();
    const int32_t y0 = screen.y() + element.y();
    const uint32_t view = view_of_screen(rdram, screen.addr);
    const uint32_t tank = kTankTable + kTankBytes * view;
    const int32_t type = game_type(rdram);
    const uint32_t icon = kiln::read32(rdram, kModeIcon + 4 * view);
    const uint32_t value = kiln::read32(rdram, kModeValue + 4 * view);
    const uint32_t limit = kiln::read32(rdram, kMatchLimit);
    if (type == 1 || type == 3 || type == 11) {
        // Holds a bit mask per port: 1 for items chained to this view's tank objects, 2 for items
        // chained to the class 20 record whose byte 0x1D is the view. A port byte of 4 or more
        // counts as port 0, which keeps the index inside the array.
        std::array<uint32_t, 4> held{};
        auto hold = [&](uint32_t first, uint32_t bit) {
            each_node(rdram, first, [&](uint32_t node) {
                const uint32_t slot = kiln::read8(rdram, node + 0x36);
                held[slot < 4 ? slot : 0] |= bit;
            });
        };
        for (uint32_t word : {tank + 0x1B8, tank + 0x1C4}) {
            if (const uint32_t object = kiln::read32(rdram, word); object != 0)
                hold(kiln::read32(rdram, object + 0xA0), 1);
        }
        if (const uint32_t carrier = first_of_class(rdram, ctx, 20, 0x1D, view); carrier != 0) {
            hold(kiln::read32(rdram, carrier + 0xC), 2);
        }
        // One icon's width serves as the step for all of them. x moves only after a draw, so empty
        // ports leave no gap: with ports 0 and 2 held and a width of 16, rightward icons land at
        // x0 and x0 + 16.
        const int32_t step = kiln::read16(rdram, kFirstSideIcon + 2);
        int32_t x = rightwards(screen.addr) ? x0 : x0 + 6;
        const int32_t dx = rightwards(screen.addr) ? step : -step;
        call_at(rdram, ctx, kDlAppendModeSetup, {cell, 4});
        const uint32_t scale = kiln::read32(rdram, kItemScale);
        for (uint32_t i = 0; i < 4; ++i) {
            if (held[i] == 0) continue;
            // The low byte of the colour is alpha. Items held by the tank alone are drawn at 255;
            // a mask of 2 or 3 gives 128.
            emit_at(rdram, cell, kSetPrimColour, held[i] == 1 ? 0xFF : 0x80);
            draw_picture(rdram, ctx, cell, side_icon(kiln::read32(rdram, kSlotTeamSetting + 4 * i)), x, y0, scale,
                         scale);
            x += dx;
        }
        return;
    }
    // Here the value word only decides whether the text appears. The numbers are the length of the
    // tank's chain, a halfword of the class 19 record (0 without one) and the match limit.
    if (type == 14) {
        uint32_t count = 0;
        if (const uint32_t object = kiln::read32(rdram, tank + 0x1B8); object != 0) {
            each_node(rdram, kiln::read32(rdram, object + 0xA0), [&](uint32_t) { ++count; });
        }
        const uint32_t holder = first_of_class(rdram, ctx, 19, 0xA, 0);
        const uint32_t shown = holder != 0 ? kiln::read16(rdram, holder + 0x22) : 0;
        if (icon == 0) return;
        const uint32_t scale = kiln::read32(rdram, kCountScale);
        call_at(rdram, ctx, kDlAppendModeSetup, {cell, 1});
        draw_picture(rdram, ctx, cell, icon, x0, y0, scale, scale);
        if (value == 0) return;
        call_at(rdram, ctx, kDlAppendModeSetup, {cell, 2});
        emit_at(rdram, cell, kSetPrimColour, kWhite);
        const uint32_t text = format_text(rdram, ctx, view, kFormatCounts, {count, shown, limit});
        draw_text(rdram, ctx, cell, text, left_of(rdram, ctx, x0, text, scale), y0, scale);
        return;
    }
    if (icon == 0) return;
    const uint32_t icon_scale = kiln::read32(rdram, kIconScale);
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 1});
    draw_picture(rdram, ctx, cell, icon, x0, y0, icon_scale, icon_scale);
    if (value == 0) return;
    call_at(rdram, ctx, kDlAppendModeSetup, {cell, 2});
    emit_at(rdram, cell, kSetPrimColour, kWhite);
    // In this layout the value word is the address of a halfword, so the zero test above must come
    // before this read.
    const uint32_t shown = kiln::read16(rdram, value);
    const uint32_t text = icon == kCountIcon ? format_text(rdram, ctx, view, kFormatCount, {shown})
                                             : format_text(rdram, ctx, view, kFormatOfLimit, {shown, limit});
    // Beside the icon, the text starts 3 pixels past its width: x0 of 100 and a width of 16 give
    // 119. Otherwise it ends 3 pixels before x0, and each placement has its own scale.
    if (rightwards(screen.addr)) {
        const uint32_t scale = kiln::read32(rdram, kTextScaleBeside);
        draw_text(rdram, ctx, cell, text, x0 + kiln::read16(rdram, icon + 2) + 3, y0, scale);
    } else {
        const uint32_t scale = kiln::read32(rdram, kTextScaleBefore);
        draw_text(rdram, ctx, cell, text, left_of(rdram, ctx, x0, text, scale), y0, scale);
    }
}

}  // namespace game
