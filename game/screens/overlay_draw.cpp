// overlay_draw_all of screens/overlays.hpp: the overlays' own display list.
#include "screens/overlays.hpp"
// Its part of that header: overlay_draw_all.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/sequences.hpp"
#include "sprites/sprites.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

using namespace overlay;

constexpr uint32_t kTextScale = 0x80074F48;  // f32 of the game image

constexpr uint32_t kCallViewSetup = 0xDE000000;
constexpr uint32_t kFullScreenView = 0x01000138;
constexpr uint32_t kPrimColour = 0xFA000000;
constexpr uint32_t kFillRect = 0xF6000000;
constexpr uint32_t kEndList = 0xDF000000;

// Writes one 8-byte command at the shared write pointer and moves the pointer past it. It does not
// look at the list's end, so the room must be settled beforehand: overlay_draw_all does that with
// record_bound and a reserve of 8 bytes.
void append(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t at = kiln::read32(rdram, kWritePointer);
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
    kiln::write32(rdram, kWritePointer, at + 8);
}

void prim_colour(uint8_t* rdram, const OverlayRecord& r) {
    append(rdram, kPrimColour,
           static_cast<uint32_t>(r.colour(0)) << 24 | static_cast<uint32_t>(r.colour(1)) << 16 |
               static_cast<uint32_t>(r.colour(2)) << 8 | r.colour(3));
}

// The routine gets the address of the write pointer, not its value, so that it can advance the
// pointer for the next command.
void mode_setup(uint8_t* rdram, RegisterContext* ctx, uint32_t mode) {
    call_at(rdram, ctx, kDlAppendModeSetup, {kWritePointer, mode});
}

uint32_t sx(int32_t v) { return static_cast<uint32_t>(v); }

// The most the drawing routines write for one overlay, so that an overlay is started only when all of it
// fits: they do not know the list's end. A colour, a mode set-up and a rectangle are one command each, a
// character at most one glyph.
constexpr uint64_t kCommand = 8;

// Counts the characters up to the terminating zero or the end of RDRAM. A text of three characters
// gives 16 bytes for colour and mode plus three tiles.
uint64_t text_bound(const uint8_t* rdram, uint32_t text) {
    // Past this many characters no text fits in a list, whatever follows.
    constexpr uint64_t kMostCounted = kListBytes / kSpriteTileBytes + 1;
    uint64_t n = 0;
    while (n < kMostCounted && kiln::in_rdram(text + static_cast<uint32_t>(n), 1) &&
           kiln::read8(rdram, text + static_cast<uint32_t>(n)) != 0) {
        ++n;
    }
    return 2 * kCommand + n * kSpriteTileBytes;
}

// Must stay in step with draw_record: a command added there without raising the bound here could
// pass the list's end. A zero source gives 0 because draw_record then writes nothing.
uint64_t record_bound(const uint8_t* rdram, const OverlayRecord& r, uint16_t type) {
    switch (type) {
        case 50:
        case 51:
            return r.source() == 0 ? 0 : text_bound(rdram, r.source());
        case 52:
            return r.source() == 0 ? 0 : 2 * kCommand + sprite_draw_bound(rdram, r.source());
        case 53:
            return 3 * kCommand;
        default:
            return 0;
    }
}

void draw_record(uint8_t* rdram, RegisterContext* ctx, const OverlayRecord& r, uint16_t type) {
    if ((r.flags() & kVisible) == 0 || r.colour(3) == 0) return;
    // Type 53 is left out of the source check because a rectangle has no text or image.
    if (type >= 50 && type <= 52 && (r.source() == 0 || !kiln::in_rdram(r.source(), 1))) return;
    switch (type) {
        case 51: {
            prim_colour(rdram, r);
            mode_setup(rdram, ctx, 2);
            // Four of the ten arguments travel in registers and six on the stack, so the frame is
            // 16 + 6 * 4 = 0x28 bytes.
            kiln::StackFrame frame(ctx, 0x28);
            const uint32_t shown = call_at_u32(
                rdram, ctx, kFontDrawTextBox,
                {kWritePointer, r.source(), r.font(), sx(r.x()), sx(r.y()), kiln::f32_bits(r.scale_x()),
                 kiln::f32_bits(r.scale_y()), r.width(), static_cast<uint32_t>(r.flags() & kAlignment), r.frame()});
            // A nonzero result means that the text is finished. A timer of zero keeps
            // overlay_animate from counting the frame any further.
            if (shown != 0) r.set_frame_timer(0.0f);
            break;
        }
        case 50: {
            prim_colour(rdram, r);
            mode_setup(rdram, ctx, 2);
            const auto w = static_cast<int16_t>(
                call_at_u32(rdram, ctx, kFontTextWidth, {r.source(), r.font(), kiln::f32_bits(1.0f)}));
            const uint32_t align = r.flags() & kAlignment;
            // Alignment 1 ends the text at x and 2 centres it on x; 0 and 3 start it there.
            int32_t x = r.x();
            if (align == 1) x -= w;
            if (align == 2) x -= w >> 1;
            const uint32_t scale = kiln::read32(rdram, kTextScale);
            kiln::StackFrame frame(ctx, 0x20);
            call_at(rdram, ctx, kFontDrawString, {kWritePointer, r.source(), r.font(), sx(x), sx(r.y()), scale, scale});
            break;
        }
        case 52: {
            prim_colour(rdram, r);
            const uint8_t format = kiln::read8(rdram, r.source());
            // Formats 3 and 4 take mode 2 whatever the alpha. Other formats take mode 1 when fully
            // opaque and 4 when translucent.
            const uint32_t mode = format == 3 || format == 4 ? 2 : r.colour(3) == 0xFF ? 1 : 4;
            mode_setup(rdram, ctx, mode);
            kiln::StackFrame frame(ctx, 0x18);
            call_at(rdram, ctx, kSpriteDrawPaletted,
                    {kWritePointer, r.source(), sx(r.x()), sx(r.y()), kiln::f32_bits(r.scale_x()),
                     kiln::f32_bits(r.scale_y())});
            break;
        }
        case 53: {
            mode_setup(rdram, ctx, 3);
            // The edge hook takes its record from r17, not from an argument register, so r17 must
            // be set before the call.
            ctx->r17 = kiln::sext32(r.addr);
            hook_record_edge_rect(rdram, ctx);
            prim_colour(rdram, r);
            const auto clip = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v) & 0x3FFu; };
            const int32_t x = r.x(), y = r.y();
            const uint32_t ulx = clip(x), uly = clip(y);
            // The far corner is computed from the unclipped x and y, so clipping shortens the
            // rectangle and does not shift it: x = -10 with width 50 runs from 0 to 40.
            const uint32_t lrx = clip(x + r.width()), lry = clip(y + r.height());
            // Coordinates carry two fraction bits, hence shifts of 14 and 2 where the fields start
            // at bits 12 and 0. A far corner of (60, 50) gives 0xF60F00C8.
            append(rdram, kFillRect | lrx << 14 | lry << 2, ulx << 14 | uly << 2);
            break;
        }
        default:
            break;
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void overlay_draw_all(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t selector = kiln::read16(rdram, kListSelector);
    const uint32_t buffer = kiln::read32(rdram, sequence::kOverlayLists + (selector == 0 ? 0 : 4));
    // The last 8 bytes stay for the end of the list.
    const uint32_t limit = buffer + kListBytes - 8;
    kiln::write32(rdram, kWritePointer, buffer);
    append(rdram, kCallViewSetup, kFullScreenView);
    uint32_t seen = 0;
    // Counting the records seen ends the walk even if the links form a ring.
    for (uint8_t k = kiln::read8(rdram, kListHead); k != kEnd && k < kRecordCount && seen < kRecordCount;
         k = overlay_record(rdram, k).next(), ++seen) {
        const OverlayRecord r = overlay_record(rdram, k);
        const ScriptSlot slot = script_slot(rdram, r.slot_index());
        const uint32_t start = kiln::read32(rdram, kWritePointer);
        // The bound is 64 bits wide, so the sum cannot wrap. An overlay that does not fit is
        // passed over alone, and a smaller one after it may still be drawn.
        if (r.slot_index() < sequence::kSlotCount && slot.cursor() != 0 &&
            start + record_bound(rdram, r, slot.type()) <= limit) {
            draw_record(rdram, ctx, r, slot.type());
            // A drawing routine a mod replaced may write more than its bound: its overlay is taken back.
            if (kiln::read32(rdram, kWritePointer) > limit) kiln::write32(rdram, kWritePointer, start);
        }
        hook_nop(rdram, ctx);
    }
    append(rdram, kEndList, 0);
    call_at(rdram, ctx, kDlAppendCallSecond, {buffer});
    // The next call fills the other buffer, so the list just handed over is not overwritten by it.
    kiln::write16(rdram, kListSelector, static_cast<uint16_t>(1 - selector));
}

}  // namespace game
