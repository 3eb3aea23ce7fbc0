/*
 * Hooks in the game's drawing code write extra commands into its display lists, so that HUD
 * rectangles move to the edges of a window wider than 4:3. One shared state links them: a scan
 * marks the HUD list, the element hook picks a pending alignment, and the rectangle hooks emit it
 * just before the drawing it applies to. An alignment stays in force in the list until another
 * replaces it, so the element, end and restore hooks put the default back. Separately, edge bars
 * recorded during one frame shape the screen fill of the following ones.
 */
#include "widescreen_hooks.hpp"

#include <algorithm>

#include "interpolation_ids.hpp"
#include "kiln/rdram.hpp"
#include "settings_hooks.hpp"
#include "sprite_quads.hpp"

namespace hmcf::widescreen {

namespace {

// The area the bars leave free, in pixels of the 320 x 240 screen, with right and bottom past the
// end. An edge without a bar keeps its default, the screen's own edge.
struct BarRect {
    int32_t left = 0, top = 0, right = 320, bottom = 240;
};

// `current` is what the display list already holds, `pending` only what the next rectangle should
// get. `bars` gathers the running frame, while `saved_bars` keeps the last frame that had at least
// two.
struct WidescreenState {
    RectAlignment current = kAlignNone;
    RectAlignment pending = kAlignNone;
    bool scissor_widened = false;
    uint32_t reset_pointer = 0;
    bool special_list = false;
    bool screen_mode = false;
    uint32_t screen_pointer = 0;
    BarRect bars;
    int bar_count = 0;
    BarRect saved_bars;
    int saved_bar_count = 0;
    uint32_t frame_counter = 0;
    uint32_t last_bar_frame = 0;
    // The offsets command of the edge alignment in force, 0 when none: moved back once the rectangles
    // drawn under it are known.
    uint32_t edge_offsets = 0;
};

WidescreenState& state() {
    static WidescreenState s;
    return s;
}

// Edge alignment needs the whole width of the window, which split screens of three or four views do
// not give a view.
bool aligning(const uint8_t* rdram) { return get_widescreen_factor() > 1.0f && kiln::read8(rdram, kViewCount) <= 2; }

// Quarter pixels: the margin that an edge alignment takes away, and the 4:3 screen's width.
constexpr int32_t kEdgeMargin = 64;
constexpr int32_t kScreenWidth = 1280;

// An element near an edge moves by the game's 16-pixel margin, which keeps it inside the window only
// when it stood that far in. The rectangles drawn since its alignment (texture and fill rectangles
// of the display list up to `end`) give its extent; its offsets are taken back so that it ends at
// the window's edge at most, never beyond.
void settle_edge_alignment(uint8_t* rdram, uint32_t end) {
    WidescreenState& s = state();
    const uint32_t offsets = s.edge_offsets;
    s.edge_offsets = 0;
    // Clearing the address first means a command is settled once at most. An end before the
    // command, or over 64 KiB past it, is not taken as the same run of commands, and nothing is
    // patched.
    if (offsets == 0 || end <= offsets || end - offsets > 0x10000) return;
    int32_t left = kScreenWidth, right = 0;
    for (uint32_t c = offsets + 8; c + 8 <= end; c += 8) {
        const uint32_t w0 = kiln::read32(rdram, c), w1 = kiln::read32(rdram, c + 4);
        const uint32_t op = w0 >> 24;
        if (op != 0xE4 && op != 0xE5 && op != 0xF6) continue;
        left = std::min(left, static_cast<int32_t>((w1 >> 12) & 0xFFF));
        right = std::max(right, static_cast<int32_t>((w0 >> 12) & 0xFFF));
    }
    // With no rectangle found, left is still 1280 and right 0, and the offsets stay as written.
    if (right <= left) return;
    int32_t offset = 0;
    if (s.current == kAlignLeftEdge) {
        // A rectangle 10 pixels in has left = 40, so it moves by -40 and stops at the edge; one 30
        // pixels in (120) is held to -64.
        offset = -std::clamp(left, 0, kEdgeMargin);
        if (offset == kAlignLeftEdge.left_offset) return;
    } else if (s.current == kAlignRightEdge) {
        // With right = 1240 the gap is 40, so the offset ends 24 quarter pixels below the default
        // one. A gap of 64 or more keeps the default.
        offset = kAlignRightEdge.left_offset - kEdgeMargin + std::clamp(kScreenWidth - right, 0, kEdgeMargin);
        if (offset == kAlignRightEdge.left_offset) return;
    } else {
        return;
    }
    // Both words take the same offset, so the rectangle's two sides move together and its width is
    // kept.
    const uint32_t word = static_cast<uint32_t>(static_cast<uint16_t>(offset)) << 16;
    kiln::write32(rdram, offsets, word);
    kiln::write32(rdram, offsets + 4, word);
}

void reset_alignment(uint8_t* rdram) {
    WidescreenState& s = state();
    if (s.current != kAlignNone) emit_rect_alignment(rdram, s.reset_pointer, s.reset_pointer, kAlignNone);
}

}  // namespace

// Appends at the list position stored at `pointer_address` and advances it: 48 bytes for the first
// alignment, 24 for a change between two, 32 for the return to kAlignNone. `reset_address` is
// where a later reset will look for the list position.
void emit_rect_alignment(uint8_t* rdram, uint32_t pointer_address, uint32_t reset_address, const RectAlignment& a) {
    WidescreenState& s = state();
    if (a == s.current) return;
    uint32_t p = kiln::read32(rdram, pointer_address);
    // Must run before `current` changes, since it reads there which edge the finished rectangles
    // were aligned to.
    settle_edge_alignment(rdram, p);
    const auto put = [&](uint32_t w0, uint32_t w1) {
        kiln::write32(rdram, p, w0);
        kiln::write32(rdram, p + 4, w1);
        p += 8;
    };
    put(0xE04C4D64, 0x10000064);
    uint16_t left_origin = 0x800;
    uint16_t right_origin = 0x800;
    if (a != kAlignNone) {
        // The flag keeps the scissor's save and restore paired: a change from one edge to the
        // other must not save the widened scissor over the game's.
        if (!s.scissor_widened) {
            // Save the game's scissor, then open it to the whole window: anchored rectangles fall outside
            // the 4:3 area.
            put(0x64000017, 0);
            put(0x64000005, 0x01000000);
            put(0x00000000, 0x000003C0);
            s.scissor_widened = true;
        }
        left_origin = a.left_origin;
        right_origin = a.right_origin;
    }
    put(0x64000006, (static_cast<uint32_t>(right_origin & 0xFFF) << 12) | (left_origin & 0xFFFu));
    s.edge_offsets = (a == kAlignLeftEdge || a == kAlignRightEdge) ? p : 0;
    put(static_cast<uint32_t>(static_cast<uint16_t>(a.left_offset)) << 16,
        static_cast<uint32_t>(static_cast<uint16_t>(a.right_offset)) << 16);
    if (a == kAlignNone && s.scissor_widened) {
        put(0x64000018, 0);
        s.scissor_widened = false;
    }
    kiln::write32(rdram, pointer_address, p);
    s.current = a;
    s.reset_pointer = reset_address;
}

namespace widescreen_testing {
void reset() { state() = WidescreenState{}; }
}  // namespace widescreen_testing

}  // namespace hmcf::widescreen

using namespace hmcf::widescreen;

// Entries are 16 bytes and a kind of 0 ends the list; the limit of 128 stops the walk when no end
// is found.
void hook_scan_hud_list(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    s.special_list = false;
    const uint32_t list = kiln::read32(rdram, static_cast<uint32_t>(ctx->r4) + 4);
    if (list < 0x80000000u || list > 0x807FFFFFu) return;
    for (uint32_t n = 0; n < 128; n++) {
        const uint32_t entry = list + 16 * n;
        const uint8_t kind = kiln::read8(rdram, entry);
        if (kind == 0) return;
        if (kind == 23 && kiln::read32(rdram, entry + 8) == 0x800C9A3C) s.special_list = true;
    }
}

// Ends the previous element's alignment before choosing the next. Nothing is emitted for the
// choice here, so an element that draws no rectangle adds no alignment commands.
void hook_align_hud_element(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    hmcf::sprites::build_sprite_quads(rdram);
    reset_alignment(rdram);
    s.pending = kAlignNone;
    if (!s.special_list) return;
    const uint32_t element = static_cast<uint32_t>(ctx->r30);
    const uint8_t kind = kiln::read8(rdram, element);
    const bool special = kind == 23 && kiln::read32(rdram, element + 8) == 0x800C8484;
    if (special) hmcf::sprites::rerun_position_routine(rdram, ctx);
    if (!aligning(rdram)) return;
    if (special) {
        s.pending = kAlignSpecial;
        return;
    }
    if (kind == 3 || kind == 8 || kind == 10 || kind == 14 || kind == 16 || kind == 23) {
        const uint16_t x = kiln::read16(rdram, element + 2);
        // The signed comparison comes first so that an x of 0xFFF8 counts as -8 and goes left,
        // instead of passing the unsigned test for 200. From 120 to 199 the element stays
        // unaligned.
        if (static_cast<int16_t>(x) <= 119) {
            s.pending = kAlignLeftEdge;
        } else if (x >= 200) {
            s.pending = kAlignRightEdge;
        }
    }
}

void hook_reset_hud_alignment(uint8_t* rdram, RegisterContext*) {
    auto& s = state();
    hmcf::sprites::build_sprite_quads(rdram);
    s.pending = kAlignNone;
    s.special_list = false;
    reset_alignment(rdram);
}

void hook_restore_alignment(uint8_t* rdram, RegisterContext*) { reset_alignment(rdram); }

// The sign of d and the end point choose the side: x = 300 with d = 40 ends at 340 and stretches
// right, with d = -40 it ends at 260 and stretches left. Otherwise the element's pending alignment
// applies, which may be kAlignNone and so end the one in force.
void hook_align_by_position(uint8_t* rdram, RegisterContext* ctx) {
    if (!aligning(rdram)) return;
    const int32_t x = kiln::read16(rdram, static_cast<uint32_t>(ctx->r16));
    const int32_t d = static_cast<int16_t>(ctx->r17 & 0xFFFF);
    const int32_t end = x + d;
    RectAlignment chosen = state().pending;
    if (d <= 0 && end <= 319) {
        chosen = kStretchLeft;
    } else if (d > 0 && end >= 320) {
        chosen = kStretchRight;
    }
    emit_rect_alignment(rdram, hmcf::sprites::kHudListPointer, hmcf::sprites::kHudListPointer, chosen);
}

void hook_begin_hud_screen(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    s.screen_mode = hmcf::get_widescreen_factor() > 1.0f && kiln::read8(rdram, kViewCount) < 3;
    s.screen_pointer = static_cast<uint32_t>(ctx->r4);
}

void hook_end_hud_screen(uint8_t* rdram, RegisterContext*) {
    state().screen_mode = false;
    reset_alignment(rdram);
}

void hook_align_texture_rect(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    hmcf::sprites::record_sprite_rect(rdram, ctx);
    const uint32_t pointer = static_cast<uint32_t>(ctx->r4);
    // Screen mode wins over a pending alignment. The commands go through this call's own pointer,
    // but the reset goes through the one saved when the screen began.
    if (s.screen_mode) {
        emit_rect_alignment(rdram, pointer, s.screen_pointer, kAlignLeftEdge);
    } else if (s.pending != kAlignNone) {
        emit_rect_alignment(rdram, pointer, hmcf::sprites::kHudListPointer, s.pending);
    }
}

// Sorts a rectangle by the screen edge it touches: x = 0, y = 0, w = 20 sets left to 20, and x =
// 0, y = 216, w = 320, h = 24 sets bottom to 216. A top bar counts only when it touches neither
// side.
void hook_record_edge_rect(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    const uint32_t rect = static_cast<uint32_t>(ctx->r17);
    const int32_t x = kiln::reads16(rdram, rect + 4);
    const int32_t y = kiln::reads16(rdram, rect + 6);
    const int32_t w = kiln::read16(rdram, rect + 8);
    const int32_t h = kiln::read16(rdram, rect + 10);
    if (x <= 0 && x + w >= 1 && x + w <= 159 && y <= 0) {
        s.bars.left = x + w;
    } else if (x >= 161 && x + w >= 320 && y <= 0) {
        s.bars.right = x;
    } else if (x > 0 && y <= 0 && y + h >= 1 && y + h <= 119 && x + w <= 319) {
        s.bars.top = y + h;
    } else if (x <= 0 && x + w >= 320 && y >= 121 && y + h >= 240) {
        s.bars.bottom = y;
    } else {
        return;
    }
    s.bar_count++;
    s.last_bar_frame = s.frame_counter;
}

// Also the frame's turning point: the interpolation maps, sprite lists and frame counter advance
// before the early returns, so they do so with widescreen off too.
void hook_widen_fill_rect(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    hmcf::interpolation::rotate_interpolation_id_maps();
    hmcf::sprites::swap_sprite_match_lists();
    s.frame_counter++;
    if (s.bar_count >= 2) {
        s.saved_bars = s.bars;
        s.saved_bar_count = s.bar_count;
    }
    s.bars = BarRect{};
    s.bar_count = 0;
    const BarRect& b = s.saved_bars;
    // Saved bars serve for three calls after the last recorded one, which bridges frames that
    // record none.
    if (!(hmcf::get_widescreen_factor() > 1.0f) || s.frame_counter - s.last_bar_frame > 3 || s.saved_bar_count < 2)
        return;
    if (!(0 <= b.left && b.left < b.right && b.right <= 320 && 0 <= b.top && b.top < b.bottom && b.bottom <= 240))
        return;
    const uint32_t pointer_address = static_cast<uint32_t>(ctx->r30) + 0x24;
    const uint32_t p = kiln::read32(rdram, pointer_address);
    // Goes on only when the last two commands are a fill colour and the full-screen fill, because
    // the colour is read from the first of them.
    if (kiln::read32(rdram, p - 16) != 0xF7000000 || kiln::read32(rdram, p - 8) != 0xF64FC3BC) return;
    const uint32_t colour = kiln::read32(rdram, p - 12);
    // Fills the whole screen in a fixed colour, then the free area in the game's colour.
    // Coordinates are quarter pixels with the last pixel included: bars of 20, 24, 300 and 216
    // give 0xF64AC35C and 0x00050060.
    const uint32_t words[8] = {
        0xF7000000,
        0x00010001,
        0xF64FC3BC,
        0x00000000,
        0xF7000000,
        colour,
        0xF6000000 | (static_cast<uint32_t>(4 * b.right - 4) << 12) | static_cast<uint32_t>(4 * b.bottom - 4),
        (static_cast<uint32_t>(4 * b.left) << 12) | static_cast<uint32_t>(4 * b.top),
    };
    for (uint32_t i = 0; i < 8; i++) kiln::write32(rdram, p + 4 * i, words[i]);
    kiln::write32(rdram, pointer_address, p + 32);
}
