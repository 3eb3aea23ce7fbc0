/*
 * Loads font metrics from the cartridge into RDRAM and draws text as textured rectangles, one per
 * glyph. Loading fills a 16-byte table entry for the font, which the measuring and drawing
 * routines then read, so a font has to be loaded before its text shows. Numbers and hex values are
 * written as text on the stack, measured, shifted for their alignment and drawn as strings, while
 * boxed text is broken into lines and drawn character by character. Each routine takes its
 * arguments from the emulated registers and stack. The display list is passed as the address of
 * its cursor, which moves on with each glyph drawn.
 */
#include "sound/fonts.hpp"

#include <bit>
#include <string>

#include "boot/cartridge.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/services.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace fonts;

// Layout of a table entry: three halfwords, then two addresses at 0x08 and 0x0C. The fixed advance
// is stored already scaled, unlike the raw value in the metrics block.
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kHeight = 0x00;
constexpr uint32_t kFixedAdvance = 0x02;
constexpr uint32_t kSpaceWidth = 0x04;
constexpr uint32_t kSprite = 0x08;
constexpr uint32_t kMetrics = 0x0C;
// A glyph's metrics are three halfwords: its left and top position in the sprite sheet, then its
// width. The height is shared by the whole font.
constexpr uint32_t kGlyphSize = 6;

// The low 16 bits alone choose the entry, so whatever the caller left in the upper half of the
// register is ignored. Font 2 lies at kTable + 0x20.
kiln::RecordView entry(uint8_t* rdram, uint32_t font) { return {rdram, kTable + kEntrySize * (font & 0xFFFF)}; }
// One flag for all fonts, read anew at each use, so a change takes effect with the next character.
bool fixed_width(const uint8_t* rdram) { return kiln::read16(rdram, kFixedWidth) != 0; }
float f32_arg(uint32_t bits) { return std::bit_cast<float>(bits); }

// Whether glyph g's metrics lie in RDRAM. A font that nothing loaded (a number a cartridge's sequence
// may name) has no metrics, and the console would read them at address 0: its glyphs have no width.
bool glyph_readable(const kiln::RecordView& e, uint32_t g) {
    return kiln::in_rdram(e.u32(kMetrics) + kGlyphSize * g, kGlyphSize);
}

// The glyph's width, 0 when the character has none.
uint32_t glyph_width(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& e, uint8_t c) {
    const uint32_t g = call_at_u32(rdram, ctx, kFontGlyphIndex, {c});
    // A font without metrics also gives 0. font_draw_char likewise draws nothing and does not
    // advance for such a glyph, so measured and drawn text agree on it.
    if (g == 0xFFFF || !glyph_readable(e, g)) return 0;
    return kiln::read16(rdram, e.u32(kMetrics) + kGlyphSize * g + 4);
}

// The drawing arguments every routine passes on: y and the two scales.
struct Placement {
    // Raw register words: the scales are float bits, and y is not narrowed, so they are passed on
    // unchanged.
    uint32_t y, sx, sy;
};

int16_t draw_char(uint8_t* rdram, RegisterContext* ctx, uint32_t dl, uint8_t c, uint32_t font, int32_t x,
                  const Placement& at) {
    // Seven arguments need 0x1C bytes of outgoing space, including the home slots of the four
    // passed in registers, rounded up to 0x20. x is narrowed to 16 bits and sign-extended, so a
    // position left of the screen stays negative.
    kiln::StackFrame frame(ctx, 0x20);
    return static_cast<int16_t>(call_at_u32(
        rdram, ctx, kFontDrawChar,
        {dl, c, font, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x))), at.y, at.sx, at.sy}));
}

// Draws the text at `text` (on the caller's stack) aligned at x.
uint32_t draw_aligned(uint8_t* rdram, RegisterContext* ctx, uint32_t dl, uint32_t text, uint32_t font, int32_t x,
                      const Placement& at, uint16_t alignment) {
    // Alignment 1 puts the text's right end at x and 2 puts its middle there. Other values leave x
    // as the left edge. The width is already scaled; a width of 31 moves centred text left by 15.
    const auto w = static_cast<int16_t>(call_at_u32(rdram, ctx, kFontTextWidth, {text, font, at.sx}));
    if (alignment == 1) x -= w;
    if (alignment == 2) x -= w >> 1;
    kiln::StackFrame frame(ctx, 0x20);
    return call_at_u32(
        rdram, ctx, kFontDrawString,
        {dl, text, font, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x))), at.y, at.sx, at.sy});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void font_load(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t end = kiln::arg_u32(ctx, 1);
    const uint32_t sprite = kiln::arg_u32(ctx, 2);
    const uint32_t font = kiln::arg_u32(ctx, 3);
    // start and end are cartridge addresses, and the block between them is copied whole. The table
    // keeps pointing into the allocated block, so that memory must stay in place while the font is
    // used.
    const uint32_t size = end - start;
    const uint32_t m = kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(kBumpAlloc8)), {size});
    if (m == 0) {
        const std::string text = "No memory is left for font " + std::to_string(font & 0xFFFF) + " (" +
                                 std::to_string(size) + " bytes of metrics).";
        quasar::report_error(text.c_str());
        // Without the metrics the transfer would have no destination, so the program reports the
        // shortage and ends here.
        QUASAR_QUICK_EXIT(1);
    }
    call_at(rdram, ctx, kRomDmaRead, {start, m, size});
    const kiln::RecordView e = entry(rdram, font);
    // The 81 glyph records take 81 x 6 = 0x1E6 bytes. The height, fixed advance and space width
    // follow directly behind them.
    e.set_u16(kHeight, kiln::read16(rdram, m + 0x1E6));
    e.set_u16(kFixedAdvance, kiln::read16(rdram, m + 0x1E8));
    e.set_u32(kMetrics, m);
    e.set_u32(kSprite, sprite);
    e.set_u16(kSpaceWidth, kiln::read16(rdram, m + 0x1EA));
    // Reads back the raw fixed advance stored above, which the scaled one then replaces. A product
    // at or above the bias is reduced before the signed conversion and gets its top bit back
    // afterwards, which makes the conversion unsigned. Just the low 16 bits are stored.
    const double product = kiln::readf64(rdram, kAdvanceScale) * e.u16(kFixedAdvance);
    const double bias = kiln::readf64(rdram, kUnsignedBias);
    const uint32_t advance = product >= bias ? static_cast<uint32_t>(kiln::trunc_w(product - bias)) | 0x80000000u
                                             : static_cast<uint32_t>(kiln::trunc_w(product));
    e.set_u16(kFixedAdvance, static_cast<uint16_t>(advance));
}

[[gnu::noinline, gnu::noipa]] void font_glyph_index(uint8_t*, RegisterContext* ctx) {
    const auto c = static_cast<uint8_t>(kiln::arg_u32(ctx, 0));
    // The order must match the glyph records in the metrics: these 19 characters are glyphs 62 to
    // 80.
    static constexpr char kPunctuation[] = ".,!?+-*/=\"'@%()^~#:";
    // 0xFFFF means no glyph. Capitals are 0 to 25, small letters 26 to 51 and digits 52 to 61: 'a'
    // is 0x61 - 0x47 = 26 and '0' is 0x30 + 4 = 52. A space has no glyph either, so callers deal
    // with it before asking.
    uint32_t g = 0xFFFF;
    if (c >= 0x41 && c <= 0x5A) {
        g = c - 0x41u;
    } else if (c >= 0x61 && c <= 0x7A) {
        g = c - 0x47u;
    } else if (c >= 0x30 && c <= 0x39) {
        g = c + 4u;
    } else {
        for (uint32_t i = 0; kPunctuation[i] != 0; ++i)
            if (static_cast<uint8_t>(kPunctuation[i]) == c) g = 62 + i;
    }
    kiln::ret_u32(ctx, g);
}

[[gnu::noinline, gnu::noipa]] void font_draw_char(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dl = kiln::arg_u32(ctx, 0);
    const auto c = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    const kiln::RecordView e = entry(rdram, kiln::arg_u32(ctx, 2));
    const uint32_t x = kiln::arg_u32(ctx, 3);
    const uint32_t y = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t sx_bits = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t sy_bits = kiln::stack_arg_u32(rdram, ctx, 6);
    const float sx = f32_arg(sx_bits);
    // An advance is cut to whole pixels for each character: a width of 7 at scale 1.5 moves the
    // pen by 10.
    auto scaled = [&](uint32_t a) { return static_cast<uint32_t>(static_cast<int16_t>(kiln::trunc_w(a * sx))); };
    // A space draws nothing, so it leaves the display list alone and just returns its advance.
    if (c == 0x20) {
        kiln::ret_u32(ctx, scaled(fixed_width(rdram) ? e.u16(kFixedAdvance) : e.u16(kSpaceWidth)));
        return;
    }
    const uint32_t g = call_at_u32(rdram, ctx, kFontGlyphIndex, {c});
    if (g == 0xFFFF || !glyph_readable(e, g)) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const kiln::RecordView glyph{rdram, e.u32(kMetrics) + kGlyphSize * g};
    const uint32_t w = glyph.u16(4);
    // A glyph of width 0 returns no advance, even when the fixed width is on.
    if (w == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    {
        // Ten arguments fill 0x28 bytes, and the word after them holds a working copy of the
        // display list cursor. The sprite routine moves the copy, which is then stored back for
        // the caller.
        kiln::StackFrame frame(ctx, 0x30);
        const uint32_t copy = frame.base() + 0x28;
        kiln::write32(rdram, copy, kiln::read32(rdram, dl));
        // The glyph's rectangle in the sheet runs from its left and top position to that plus the
        // width and the font's height, in 16-bit arithmetic.
        const uint32_t u0 = glyph.u16(0), v0 = glyph.u16(2);
        kiln::call(
            rdram, ctx, ::get_function(static_cast<int32_t>(kSpriteDrawTexrect)),
            {copy, e.u32(kSprite), x, y, u0, v0, (u0 + w) & 0xFFFF, (v0 + e.u16(kHeight)) & 0xFFFF, sx_bits, sy_bits});
        kiln::write32(rdram, dl, kiln::read32(rdram, copy));
    }
    // In fixed-width mode the glyph is still drawn at its own width, and just the step to the next
    // character changes.
    kiln::ret_u32(ctx, scaled(fixed_width(rdram) ? e.u16(kFixedAdvance) : w));
}

[[gnu::noinline, gnu::noipa]] void font_draw_string(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dl = kiln::arg_u32(ctx, 0);
    uint32_t s = kiln::arg_u32(ctx, 1);
    const uint32_t font = kiln::arg_u32(ctx, 2);
    const auto x = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    const Placement at{kiln::stack_arg_u32(rdram, ctx, 4), kiln::stack_arg_u32(rdram, ctx, 5),
                       kiln::stack_arg_u32(rdram, ctx, 6)};
    int32_t sum = 0;
    // The pen position is x plus the advances so far. A character without a glyph adds 0, and a
    // line break is such a character, so the string stays on one line. The sum is returned as a
    // signed 16-bit value.
    for (uint8_t c = kiln::read8(rdram, s); c != 0; c = kiln::read8(rdram, ++s))
        sum += draw_char(rdram, ctx, dl, c, font, x + sum, at);
    kiln::ret_s32(ctx, static_cast<int16_t>(sum));
}

[[gnu::noinline, gnu::noipa]] void font_text_width(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s = kiln::arg_u32(ctx, 0);
    const kiln::RecordView e = entry(rdram, kiln::arg_u32(ctx, 1));
    const float scale = f32_arg(kiln::arg_u32(ctx, 2));
    int32_t sum = 0;
    for (uint8_t c = kiln::read8(rdram, s); c != 0; c = kiln::read8(rdram, ++s)) {
        // In fixed-width mode a character counts the full advance without a glyph lookup.
        if (fixed_width(rdram)) {
            sum += e.u16(kFixedAdvance);
        } else if (c == 0x20) {
            sum += e.u16(kSpaceWidth);
        } else {
            sum += static_cast<int32_t>(glyph_width(rdram, ctx, e, c));
        }
    }
    // The sum is scaled once and gets one pixel added, while drawing rounds down per character.
    // Three glyphs of width 5 at scale 1.5 measure 22 + 1 = 23 but are drawn over 7 + 7 + 7 = 21.
    // An empty text measures 1.
    kiln::ret_s32(ctx, static_cast<int16_t>(kiln::trunc_w(static_cast<float>(static_cast<int16_t>(sum)) * scale) + 1));
}

[[gnu::noinline, gnu::noipa]] void font_draw_number(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dl = kiln::arg_u32(ctx, 0);
    const int32_t value = kiln::arg_s32(ctx, 1);
    const uint32_t font = kiln::arg_u32(ctx, 2);
    const auto x = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    const Placement at{kiln::stack_arg_u32(rdram, ctx, 4), kiln::stack_arg_u32(rdram, ctx, 5),
                       kiln::stack_arg_u32(rdram, ctx, 6)};
    const auto alignment = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    std::string text = value < 0 ? "-" : "";
    // Negating in 64 bits keeps -2147483648 correct, since its positive value does not fit in 32
    // bits.
    text += std::to_string(value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    kiln::StackFrame frame(ctx, 0x40);
    // The longest number has 11 characters plus the final zero, which fits in the upper 0x20 bytes
    // of the frame. The lower half is left for outgoing arguments. The frame must stay open until
    // the text has been drawn.
    const uint32_t buffer = frame.base() + 0x20;
    for (size_t i = 0; i <= text.size(); ++i)
        kiln::write8(rdram, buffer + static_cast<uint32_t>(i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    kiln::ret_u32(ctx, draw_aligned(rdram, ctx, dl, buffer, font, x, at, alignment));
}

[[gnu::noinline, gnu::noipa]] void font_draw_hex(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dl = kiln::arg_u32(ctx, 0);
    const uint32_t value = kiln::arg_u32(ctx, 1);
    const uint32_t font = kiln::arg_u32(ctx, 2);
    const auto x = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    const Placement at{kiln::stack_arg_u32(rdram, ctx, 4), kiln::stack_arg_u32(rdram, ctx, 5),
                       kiln::stack_arg_u32(rdram, ctx, 6)};
    const auto alignment = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t buffer = frame.base() + 0x20;
    for (uint32_t i = 0; i < 8; ++i) {
        // Takes the highest digit first and keeps leading zeros: 0x1A2B becomes 00001A2B.
        const uint32_t digit = (value >> (28 - 4 * i)) & 0xF;
        kiln::write8(rdram, buffer + i, static_cast<uint8_t>(digit < 10 ? 0x30 + digit : 0x41 + digit - 10));
    }
    kiln::write8(rdram, buffer + 8, 0);
    kiln::ret_u32(ctx, draw_aligned(rdram, ctx, dl, buffer, font, x, at, alignment));
}

// Breaks the text into lines narrower than the box, at the last space that fits, at a line break
// or at '<'. Returns 1 when the text was finished, and 0 when the character limit stopped it or no
// further line could be laid out. A negative limit means none.
[[gnu::noinline, gnu::noipa]] void font_draw_text_box(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dl = kiln::arg_u32(ctx, 0);
    const uint32_t text = kiln::arg_u32(ctx, 1);
    const uint32_t font = kiln::arg_u32(ctx, 2);
    const auto x = static_cast<int16_t>(kiln::arg_u32(ctx, 3));
    auto y = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    const uint32_t sx_bits = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t sy_bits = kiln::stack_arg_u32(rdram, ctx, 6);
    const auto box = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 7));
    const auto alignment = static_cast<uint16_t>(kiln::stack_arg_u32(rdram, ctx, 8));
    const auto limit = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 9));
    const kiln::RecordView e = entry(rdram, font);
    const float sx = f32_arg(sx_bits);
    const int32_t line_step = kiln::trunc_w(e.u16(kHeight) * f32_arg(sy_bits));
    auto at = [&](uint32_t p) { return kiln::read8(rdram, p); };
    // s scans ahead to find where a line ends, d is the first character not yet drawn, and n
    // counts the characters used up so far against the limit.
    uint32_t s = text, d = text;
    int32_t n = 0;
    for (;;) {
        // Spaces at the start of a line are not drawn, but they count towards the limit.
        while (at(s) == 0x20) {
            ++s;
            ++d;
            ++n;
        }
        // e_count and width cover what was scanned, b and width_b the part up to the best break so
        // far, and last is the width to take off again if the line has to be cut inside a word.
        int32_t e_count = 0, width = 0, b = 0, width_b = 0, last = 0;
        bool forced = false;
        if (box > 0 && at(s) != 0) {
            const int32_t n0 = n;
            for (;;) {
                // The limit acts as a break: the characters scanned so far become the line, and
                // the check after drawing ends the routine.
                if (limit >= 0 && e_count + n0 >= limit) {
                    b = e_count;
                    width_b = width;
                    break;
                }
                const uint8_t c = at(s);
                if (c == 0x20) {
                    // The break lies before the space, so the space doesn't count in the width
                    // used for alignment. For glyphs of 8 and a space of 4 in a box of 24, "AB CD"
                    // breaks at b = 2 with width 16, because C would bring the line to 28.
                    b = e_count;
                    width_b = width;
                    last = kiln::trunc_w(e.u16(kSpaceWidth) * sx);
                    width += last;
                } else if (c == 0x0A || c == 0x3C) {
                    b = e_count;
                    width_b = width;
                    forced = true;
                    break;
                } else {
                    const uint32_t w = glyph_width(rdram, ctx, e, c);
                    if (w != 0) {
                        last = kiln::trunc_w(w * sx);
                        width += last;
                    }
                }
                ++s;
                ++e_count;
                // The width must stay below the box; reaching it exactly already ends the line.
                // When the text ends while it still fits, the whole rest becomes the line.
                if (static_cast<int16_t>(width) < box) {
                    if (at(s) != 0) continue;
                    b = e_count;
                    width_b = width;
                }
                break;
            }
        }
        int32_t k = 0, line_width = 0;
        if (b > 0) {
            k = b;
            line_width = width_b;
        } else if (e_count > 0) {
            // A single word fills the box, so it is cut before the character that went over:
            // "ABCD" in a box of 24 with glyphs of 8 draws "AB", and "CD" starts the next line.
            k = e_count - 1;
            line_width = width - last;
            // The game laid a line whose first glyph is wider than the box out again for ever.
            if (k == 0) {
                kiln::ret_u32(ctx, 0);
                return;
            }
        } else {
            // Nothing was scanned. Unless a line break caused this, the text is at its end, the
            // box has no width or the limit is used up.
            if (!forced) {
                kiln::ret_u32(ctx, 0);
                return;
            }
            // A line break on an empty line moves down without drawing. Both pointers have to pass
            // it, or the loop would find the same break again.
            ++s;
            ++d;
            y += line_step;
            if (at(s) == 0) {
                kiln::ret_u32(ctx, 1);
                return;
            }
            continue;
        }
        int32_t cx = x;
        if (alignment == 1) {
            // Alignment 1 is right, and any other value but 0 is centred within the box, unlike
            // draw_aligned, which centres for 2 alone.
            cx = x + (box - line_width);
        } else if (alignment != 0) {
            cx = x + ((box - static_cast<int16_t>(line_width)) >> 1);
        }
        const Placement place{static_cast<uint32_t>(y), sx_bits, sy_bits};
        for (int32_t i = 0; i < k; ++i)
            cx += draw_char(rdram, ctx, dl, at(d + static_cast<uint32_t>(i)), font, cx, place);
        d += static_cast<uint32_t>(k);
        n += k;
        // The scan reached the end and the line fitted, so nothing is left. If the last character
        // went over the box, the rest still needs another line.
        if (at(s) == 0 && static_cast<int16_t>(width) < box) {
            kiln::ret_u32(ctx, 1);
            return;
        }
        // Skips the space or line break the line ended on. A word cut in the middle has no such
        // character, so its next letter must be kept.
        if (b > 0) {
            ++d;
            ++n;
        }
        // With a limit of 5, a line stopped by it brings n to 5, and the skip above makes it 6,
        // which ends the text here.
        if (limit >= 0 && n > limit) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        // The scan starts again from the first undrawn character, since it may have run past the
        // break.
        s = d;
        y += line_step;
        if (at(s) == 0) {
            kiln::ret_u32(ctx, 1);
            return;
        }
    }
}

}  // namespace game
