// A screen's element list turned into commands of the UI display list.
#include "screens/screens.hpp"
#include "sound/fonts.hpp"
// Its part of that header: ui_set_text_style, ui_draw_number, ui_set_view3d and func_800BC9F4.

#include <array>
#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "sprites/sprites.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

using namespace screens;

namespace {

// Walks a screen record's element list and appends display-list commands at the shared cursor
// ui::kListCursor. func_800BC9F4 drives it: it calls the prologue list, resets font and scales,
// then for each element checks a worst-case size against the list's limit, sends a colour if
// needed and passes the element to draw_element. Cursor, current setup, font and scales live in
// RDRAM and carry over from one element to the next, so a style element affects those listed after
// it. The colour last sent is tracked in a local of the loop instead.
constexpr uint32_t kTextScale = 0x8007319C;  // f32 of the image
constexpr uint32_t kPerspectiveNear = 0x80073190;
constexpr uint32_t kPerspectiveFar = 0x80073194;
// Read twice in ui_set_view3d, as the last argument of the perspective call and as the y component
// of the look-at up vector, so a new value there changes both.
constexpr uint32_t kPerspectiveScale = 0x80073198;
// Raw float bits, like the aspect below, because call_at takes 32-bit argument words; the three
// constants above are addresses of floats.
constexpr uint32_t kFieldOfView = 0x42140000;  // 37.0
constexpr uint32_t kAspect = 0x3FAAAAAB;       // 4/3
constexpr uint32_t kDirectionalLight = 0x80116850;
constexpr uint32_t kAmbientLight = 0x80116848;
constexpr uint32_t kModelOfEntry = 0x80122E94;  // u32 per 208-byte vehicle-type entry
constexpr uint32_t kPrologueList = 0x01000138;
constexpr uint32_t kModelPartList = 0x01000348;
// Stored in ui::kSetup it equals none of the setups 0 to 4 asked for here, so the next use_setup
// appends one. As the previous colour class it exceeds what a flags byte can hold, so the next
// non-zero flags send their colour again.
constexpr uint32_t kNoSetup = 0xFFFF;

// What an element may append, checked before it starts so that none crosses the list's end: the drawing
// routines do not know it. Each element may add a colour and the host's alignment commands (at most six
// for each of its two hooks); the rest follows from its record. What a custom draw or an animated image
// appends is known only to its routine: the game's radar (32 arrows over its map) and markers (32 a view)
// stay well within their reserve.
constexpr uint64_t kCommand = 8;
// 8 + 2 * 6 * 8 = 104 bytes, charged to every element, including kinds that draw nothing
// themselves.
constexpr uint64_t kElementOverhead = kCommand + 2 * 6 * kCommand;
constexpr uint64_t kRoutineReserve = 8192;
constexpr uint64_t kNumberGlyphs = 11;  // "-2147483648"
// Held back from the limit because hook_reset_hud_alignment runs after the loop without a room
// check of its own.
constexpr uint32_t kTailReserve = 64;   // the closing alignment commands
constexpr uint32_t kMatrixBytes = 64;

// Any non-zero half-word counts as 1, so the result can index the two-entry buffer tables.
uint32_t parity(const uint8_t* rdram) { return kiln::read16(rdram, ui::kParity) != 0 ? 1 : 0; }
bool front_end(const uint8_t* rdram) { return kiln::read32(rdram, screens::kTopCurrent) == 0; }

// End of the room this frame's UI list may fill, or 0 when the cursor is not in the UI list buffer
// (a caller drawing a screen into a list of its own bounds it itself).
uint32_t list_limit(const uint8_t* rdram) {
    // Parity picks the buffer of the current frame; the size must match what the frame setup
    // allocated for the front end or for play.
    const uint32_t buffer = kiln::read32(rdram, ui::kListBuffers + 4 * parity(rdram));
    const uint32_t size = front_end(rdram) ? ui::kFrontListBytes : ui::kPlayListBytes;
    const uint32_t cursor = kiln::read32(rdram, ui::kListCursor);
    // The subtraction is unsigned, so a cursor below the buffer wraps to a huge offset and fails
    // the same test as one past the end: buffer 0x1000 and cursor 0x0FF8 give 0xFFFFFFF8.
    if (buffer == 0 || cursor - buffer >= size) return 0;
    // Keeps 72 bytes free at the end: the 64 of the tail and the width of one more command.
    return buffer + size - 8 - kTailReserve;
}

bool has_room(const uint8_t* rdram, uint32_t limit, uint64_t bytes) {
    // A limit of 0 means the list is not bounded here, so everything fits.
    if (limit == 0) return true;
    const uint32_t cursor = kiln::read32(rdram, ui::kListCursor);
    // The first test must stay: with the cursor past the limit the unsigned difference would wrap
    // and report plenty of room. An exact fit is accepted.
    return cursor <= limit && limit - cursor >= bytes;
}

// A free fixed-point matrix slot: only in the front end, which has matrix buffers, and only 30 a frame.
bool matrix_slot_free(const uint8_t* rdram) {
    if (!front_end(rdram)) return false;
    const uint32_t buffer = kiln::read32(rdram, ui::kMatrixBuffers + 4 * parity(rdram));
    const uint32_t cursor = kiln::read32(rdram, ui::kMatrixCursor);
    // Accepts an offset up to one matrix short of the end, so the last slot finishes exactly on
    // the buffer's end. A cursor below the buffer wraps and is refused.
    return buffer != 0 && cursor - buffer <= ui::kMatrixBufferBytes - kMatrixBytes;
}

// Does no check of its own. Kinds 20 and 21 ask matrix_slot_free first, and each takes a single
// slot.
uint32_t take_matrix_slot(uint8_t* rdram) {
    const uint32_t slot = kiln::read32(rdram, ui::kMatrixCursor);
    kiln::write32(rdram, ui::kMatrixCursor, slot + kMatrixBytes);
    return slot;
}

// Room must already have been checked. The cursor is read from RDRAM on each call because the font
// and sprite routines are handed its address and append through it as well.
void emit(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t at = kiln::read32(rdram, ui::kListCursor);
    kiln::write32(rdram, at, w0);
    kiln::write32(rdram, at + 4, w1);
    kiln::write32(rdram, ui::kListCursor, at + 8);
}

void use_setup(uint8_t* rdram, RegisterContext* ctx, uint32_t setup) {
    // Skips the append when the setup is already current. Anything that changes the mode without
    // coming through here has to store kNoSetup, or a later element would be drawn with the wrong
    // mode.
    if (kiln::read16(rdram, ui::kSetup) == setup) return;
    call_at(rdram, ctx, kDlAppendModeSetup, {ui::kListCursor, setup});
    kiln::write16(rdram, ui::kSetup, static_cast<uint16_t>(setup));
}

uint32_t image_setup(const uint8_t* rdram, uint32_t image) {
    const uint8_t format = kiln::read8(rdram, image);
    // Formats 3 and 4 share setup 2 with text and numbers.
    return format == 3 || format == 4 ? 2 : 1;
}

uint32_t font(const uint8_t* rdram) { return kiln::read16(rdram, ui::kFont); }
uint32_t scale_x(const uint8_t* rdram) { return kiln::read32(rdram, ui::kScaleX); }
uint32_t scale_y(const uint8_t* rdram) { return kiln::read32(rdram, ui::kScaleY); }
float f32_of(uint32_t bits) { return std::bit_cast<float>(bits); }

// The colour entry of each flags byte: one table read instead of a chain of comparisons on every
// element whose class changes.
constexpr std::array<uint8_t, 256> kColourEntries = [] {
    std::array<uint8_t, 256> entries{};
    // The whole byte is the index, not its separate bits: 0x10 gives 0 and 0x01 gives 2, but 0x11
    // falls back to 5.
    entries.fill(5);
    entries[0x10] = 0;
    entries[0x90] = 1;
    entries[0x01] = 2;
    entries[0x02] = 3;
    entries[0x03] = 4;
    return entries;
}();

uint32_t colour_entry(uint8_t flags) { return kColourEntries[flags]; }

uint32_t colour_word(const uint8_t* rdram, uint32_t at) {
    // The unaligned path joins the bytes high to low, so both paths agree: 12 34 56 78 becomes
    // 0x12345678.
    if ((at & 3) == 0) return kiln::read32(rdram, at);
    return static_cast<uint32_t>(kiln::read8(rdram, at)) << 24 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 1)) << 16 |
           static_cast<uint32_t>(kiln::read8(rdram, at + 2)) << 8 | kiln::read8(rdram, at + 3);
}

void draw_text(uint8_t* rdram, RegisterContext* ctx, uint32_t text, int32_t x, int32_t y) {
    use_setup(rdram, ctx, 2);
    // The frame holds the outgoing argument words: seven take 28 bytes, rounded up to 0x20. A call
    // with more arguments needs a larger frame.
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kFontDrawString,
            {ui::kListCursor, text, font(rdram), sx(x), sx(y), scale_x(rdram), scale_y(rdram)});
}

void draw_image(uint8_t* rdram, RegisterContext* ctx, uint32_t image, int32_t x, int32_t y, uint32_t setup) {
    use_setup(rdram, ctx, setup);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kSpriteDrawPaletted, {ui::kListCursor, image, sx(x), sx(y), scale_x(rdram), scale_y(rdram)});
}

int32_t half_scaled(const uint8_t* rdram, uint32_t scale, uint32_t size_at) {
    const auto size = static_cast<float>(kiln::reads16(rdram, size_at));
    // Truncates, narrows to 16 bits, then shifts: scale 1.5 and size 33 give 49.5, 49 and finally
    // 24. A negative product rounds down, so -3 gives -2.
    return static_cast<int16_t>(kiln::trunc_w(f32_of(scale) * size)) >> 1;
}

void draw_rect(uint8_t* rdram, RegisterContext* ctx, uint32_t rect, int32_t x, int32_t y) {
    // Byte 7 is the low byte of the colour at +4, its alpha. At zero nothing is appended and the
    // current colour survives, which draw_element relies on.
    if (kiln::read8(rdram, rect + 7) == 0) return;
    use_setup(rdram, ctx, 3);
    // The hook takes only memory and registers, so the rectangle's address and x go into r16 and
    // r17 before the call.
    ctx->r16 = kiln::sext32(rect);
    ctx->r17 = kiln::sext32(sx(x));
    hook_align_by_position(rdram, ctx);
    emit(rdram, 0xFA000000, colour_word(rdram, rect + 4));
    auto clamp = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
    // Sizes are added before clamping, so a rectangle partly off the left edge loses only that
    // part: x -10 and width 30 give edges 0 and 20.
    const int32_t right = x + kiln::read16(rdram, rect);
    const int32_t bottom = y + kiln::read16(rdram, rect + 2);
    // Fill rectangle with coordinates in quarter pixels, x in bits 12-23 and y in bits 0-11, so a
    // right edge of 100 becomes 400 in the upper field. Without the clamp, -1 would be masked to
    // 1023.
    emit(rdram, 0xF6000000 | ((clamp(right) << 14) & 0xFFC000) | ((clamp(bottom) << 2) & 0xFFC),
         ((clamp(x) << 14) & 0xFFC000) | ((clamp(y) << 2) & 0xFFC));
    hook_restore_alignment(rdram, ctx);
}

void draw_model(uint8_t* rdram, RegisterContext* ctx, uint32_t model) {
    // The model's lists are called without use_setup, so the setup is forgotten and the next
    // element that needs one appends it again.
    kiln::write16(rdram, ui::kSetup, kNoSetup);
    {
        // 0x18 bytes of arguments, then the 64-byte float matrix, kept in guest memory because the
        // matrix routines take addresses.
        kiln::StackFrame frame(ctx, 0x18 + 0x40);
        const uint32_t matrix = frame.base() + 0x18;
        call_at(rdram, ctx, kMtx4Identity, {matrix});
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {matrix, kiln::read32(rdram, model), kiln::read32(rdram, model + 4), kiln::read32(rdram, model + 8),
                 kiln::read16(rdram, model + 0xC)});
        // The list is executed after this function has returned, so the matrix must move from the
        // stack frame to a slot in the frame's matrix buffer.
        const uint32_t slot = take_matrix_slot(rdram);
        call_at(rdram, ctx, kLibMtxFloatToFixed, {matrix, slot});
        // Loads the modelview matrix without a push. The mask turns the address into a physical
        // one: 0x80200000 becomes 0x00200000.
        emit(rdram, 0xDA380003, slot & 0x7FFFFFFF);
    }
    const uint32_t entry = kiln::read16(rdram, model + 0xE);
    const uint32_t m = kiln::read32(rdram, kModelOfEntry + 208 * entry);
    const uint32_t parts = kiln::read32(rdram, kModelTable + 4 * m);
    // frontend_mode2_start fills the table with 0xFFFFFFFF, so that value means no model here, as
    // zero does. The matrix command is already in the list by now, which is why model_bound counts
    // it even for no parts.
    if (parts == 0 || parts == 0xFFFFFFFF) return;
    const uint32_t q = kiln::read32(rdram, parts);
    // Parts are 12-byte records with a display list at +8. Each costs at most two commands, the
    // figure model_bound uses; a part without a list still gets the common one.
    for (uint32_t k = 0; k < kiln::read8(rdram, q + 4); ++k) {
        const uint32_t part = kiln::read32(rdram, q) + 12 * k;
        emit(rdram, 0xDE000000, kModelPartList);
        const uint32_t list = kiln::read32(rdram, part + 8);
        if (list != 0) emit(rdram, 0xDE000000, list);
    }
}

uint64_t glyphs(const uint8_t* rdram, uint32_t text) {
    // Past this many characters no text fits in a list, whatever follows.
    constexpr uint64_t kMostCounted = ui::kFrontListBytes / kSpriteTileBytes + 1;
    uint64_t n = 0;
    // Stops at the terminator, at the end of RDRAM or at the cap, so an unterminated string cannot
    // run on.
    while (n < kMostCounted && kiln::in_rdram(text + static_cast<uint32_t>(n), 1) &&
           kiln::read8(rdram, text + static_cast<uint32_t>(n)) != 0) {
        ++n;
    }
    // Returns bytes, not characters. At the cap the result exceeds the whole front-end list: a
    // list of 1000 bytes and tiles of 24 would give 42 * 24 = 1008.
    return n * kSpriteTileBytes;
}

uint32_t word_at(const uint8_t* rdram, uint32_t addr) {
    return kiln::in_rdram(addr, 4) ? kiln::read32(rdram, addr) : 0;
}

// Follows the same chain as draw_model, but checks each address first, as it runs before the
// element is accepted. The 264 is the length of kModelTable. Five parts give 8 + 5 * 2 * 8 = 88
// bytes.
uint64_t model_bound(const uint8_t* rdram, uint32_t model) {
    const uint32_t m = word_at(rdram, kModelOfEntry + 208 * static_cast<uint32_t>(kiln::read16(rdram, model + 0xE)));
    const uint32_t parts = m < 264 ? kiln::read32(rdram, kModelTable + 4 * m) : 0;
    const uint32_t q = parts == 0xFFFFFFFF ? 0 : word_at(rdram, parts);
    const uint64_t count = q != 0 && kiln::in_rdram(q + 4, 1) ? kiln::read8(rdram, q + 4) : 0;
    return kCommand + count * 2 * kCommand;
}

// The most element `kind` with data word `data` appends.
uint64_t element_bound(const uint8_t* rdram, uint8_t kind, uint32_t data) {
    uint64_t own = 0;
    switch (kind) {
        case 3:
            // One setup, one colour and one fill.
            own = 3 * kCommand;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            own = data == 0 ? 0 : kCommand + glyphs(rdram, data);
            break;
        case 8:
            own = kCommand + kNumberGlyphs * kSpriteTileBytes;
            break;
        case 9:
            // The data word points at a record whose first word is the text address, one step
            // further than for kinds 4 to 7.
            own = data == 0 ? 0 : kCommand + glyphs(rdram, word_at(rdram, data));
            break;
        case 10:
        case 11:
        case 12:
        case 15:
            own = data == 0 ? 0 : kCommand + sprite_draw_bound(rdram, data);
            break;
        case 13:
        case 14:
        case 16:
        case 17:
            own = data == 0 ? 0 : kCommand + sprite_draw_bound(rdram, word_at(rdram, data));
            break;
        case 18:
        case 23:
            own = kRoutineReserve;
            break;
        case 19:
        case 22:
            own = kCommand;
            break;
        case 20:
            // The five commands ui_set_view3d emits; a change there must be matched here.
            own = 5 * kCommand;
            break;
        case 21:
            // The record is 16 bytes long, its last field being the entry number at +0xE, so all
            // of it must lie in RDRAM before it is read.
            own = data == 0 || !kiln::in_rdram(data, 0x10) ? 0 : model_bound(rdram, data);
            break;
        default:
            break;
    }
    return kElementOverhead + own;
}

// Draws one element of kind 1-23; `previous` is the colour class the list last set.
void draw_element(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, UiElement e, int32_t x, int32_t y,
                  uint32_t& previous) {
    const uint32_t d = e.data();
    switch (e.kind()) {
        case 2:
            call_at(rdram, ctx, kUiSetTextStyle, {d});
            break;
        case 3:
            draw_rect(rdram, ctx, d, x, y);
            // The rectangle replaced the current colour, so the next element has to send its own.
            // The test repeats draw_rect's early return, where no colour was sent.
            if (kiln::read8(rdram, d + 7) != 0) previous = kNoSetup;
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            if (d == 0) break;
            if (e.kind() != 4) {
                const int32_t width = call_at_s32(rdram, ctx, kFontTextWidth, {d, font(rdram), scale_x(rdram)});
                // Kind 5 ends at x, kinds 6 and 7 are centred on it: a width of 41 moves the start
                // left by 41 or by 20.
                x -= e.kind() == 5 ? width : static_cast<int16_t>(width) >> 1;
            }
            if (e.kind() == 7) {
                const uint32_t height_at = fonts::kTable + 16 * font(rdram);
                const float h = f32_of(scale_y(rdram)) * static_cast<float>(kiln::read16(rdram, height_at));
                // Kind 7 is centred vertically too: a font height of 16 at scale 0.75 gives 12, so
                // y moves up by 6.
                y -= static_cast<int16_t>(kiln::trunc_w(h)) >> 1;
            }
            draw_text(rdram, ctx, d, x, y);
            break;
        }
        case 8:
            if (d != 0) call_at(rdram, ctx, kUiDrawNumber, {d, sx(x), sx(y)});
            break;
        case 9: {
            if (d == 0 || kiln::read32(rdram, d) == 0) break;
            use_setup(rdram, ctx, 2);
            kiln::StackFrame frame(ctx, 0x28);
            call_at(rdram, ctx, kFontDrawTextBox,
                    {ui::kListCursor, kiln::read32(rdram, d), font(rdram), sx(x), sx(y), scale_x(rdram), scale_y(rdram),
                     kiln::read16(rdram, d + 4), kiln::read16(rdram, d + 6), 0xFFFFFFFF});
            break;
        }
        case 10:
        case 11:
        case 12:
        case 15: {
            if (d == 0) break;
            // Half-words at +2 and +4 of an image are its width and height. Kind 11 centres
            // across, kind 12 both ways.
            if (e.kind() == 11 || e.kind() == 12) x -= half_scaled(rdram, scale_x(rdram), d + 2);
            if (e.kind() == 12) y -= half_scaled(rdram, scale_y(rdram), d + 4);
            draw_image(rdram, ctx, d, x, y, e.kind() == 15 ? 4 : image_setup(rdram, d));
            break;
        }
        case 13:
        case 14: {
            if (d == 0) break;
            const uint32_t image = kiln::read32(rdram, d);
            if (image == 0) break;
            if (e.kind() == 14) x -= half_scaled(rdram, scale_x(rdram), image + 2);
            draw_image(rdram, ctx, image, x, y, image_setup(rdram, image));
            break;
        }
        case 16:
        case 17: {
            if (d == 0) break;
            const uint32_t image = kiln::read32(rdram, d);
            // Unlike kinds 13 and 14, a null image does not end the case: kind 16 then takes setup
            // 0 and the draw routine is still called.
            use_setup(rdram, ctx, e.kind() == 17 ? 4 : image == 0 ? 0 : image_setup(rdram, image));
            kiln::StackFrame frame(ctx, 0x28);
            call_at(
                rdram, ctx, kSpriteDrawPaletted2,
                {ui::kListCursor, image, sx(x), sx(y), scale_x(rdram), scale_y(rdram), sx(kiln::reads16(rdram, d + 4)),
                 sx(kiln::reads16(rdram, d + 6)), sx(kiln::reads16(rdram, d + 8)), sx(kiln::reads16(rdram, d + 10))});
            break;
        }
        case 18: {
            if (d == 0) break;
            const uint32_t frames = kiln::read32(rdram, d + 0xC);
            // The half-word at +8 indexes the image table at +0xC. The image found only selects
            // the setup; the routine receives the whole record.
            const uint32_t image = kiln::read32(rdram, frames + 4 * kiln::read16(rdram, d + 8));
            if (image != 0) use_setup(rdram, ctx, image_setup(rdram, image));
            kiln::StackFrame frame(ctx, 0x18);
            call_at(rdram, ctx, kSpriteDrawComposite,
                    {ui::kListCursor, d, sx(x), sx(y), scale_x(rdram), scale_y(rdram)});
            break;
        }
        case 19:
            if (d == 0) break;
            emit(rdram, 0xFA000000, colour_word(rdram, d));
            // Elements with flags 0 that follow keep this colour; the next one with non-zero flags
            // sends its class again.
            previous = kNoSetup;
            break;
        case 20:
            // Never reached during play, where matrix_slot_free is false.
            if (d != 0 && matrix_slot_free(rdram)) call_at(rdram, ctx, kUiSetView3d, {d});
            break;
        case 21:
            if (d != 0 && matrix_slot_free(rdram)) draw_model(rdram, ctx, d);
            break;
        case 22:
            if (d != 0) emit(rdram, 0xDE000000, d);
            break;
        case 23:
            if (d == 0) break;
            // The data word is itself the routine's address. It gets the cursor's address, the
            // screen and the element.
            call_at(rdram, ctx, d, {ui::kListCursor, screen, e.addr});
            // The routine may have changed mode and colour, so neither is assumed afterwards.
            kiln::write16(rdram, ui::kSetup, kNoSetup);
            previous = kNoSetup;
            break;
        default:
            break;
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void ui_set_text_style(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t style = a(ctx, 0);
    const int16_t f = kiln::reads16(rdram, style);
    // The complement lets slot 0 have a fixed-pitch form: -1 selects slot 0 and -2 slot 1.
    const uint16_t slot = f >= 0 ? static_cast<uint16_t>(f) : static_cast<uint16_t>(~f);
    kiln::write16(rdram, ui::kFont, slot);
    kiln::write16(rdram, fonts::kFixedWidth, f >= 0 ? 0 : 1);
    kiln::write32(rdram, ui::kScaleX, kiln::read32(rdram, style + 4));
    kiln::write32(rdram, ui::kScaleY, kiln::read32(rdram, style + 8));
    // A negative font answers 1 (the fixed-pitch flag), not the slot it selects.
    ret(ctx, f >= 0 ? slot : 1u);
}

[[gnu::noinline, gnu::noipa]] void ui_draw_number(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = a(ctx, 0);
    const int32_t x = static_cast<int16_t>(a(ctx, 1));
    const int32_t y = static_cast<int16_t>(a(ctx, 2));
    const uint32_t value_at = kiln::read32(rdram, record);
    if (value_at == 0) return;
    use_setup(rdram, ctx, 2);
    const uint16_t format = kiln::read16(rdram, record + 4);
    uint32_t value;
    // Bits 4-7 give the width and sign of the stored value: a byte 0xFF reads as -1 under 0x40 and
    // as 255 under 0x50. Other codes read a full word.
    switch (format & 0xF0) {
        case 0x20:
            value = sx(kiln::reads16(rdram, value_at));
            break;
        case 0x30:
            value = kiln::read16(rdram, value_at);
            break;
        case 0x40:
            value = sx(static_cast<int8_t>(kiln::read8(rdram, value_at)));
            break;
        case 0x50:
            value = kiln::read8(rdram, value_at);
            break;
        default:
            value = kiln::read32(rdram, value_at);
            break;
    }
    // The top bit of the format selects hexadecimal, and the low two bits go to the routine
    // unchanged: 0x8051 is an unsigned byte in hexadecimal with 1 passed on.
    const uint32_t routine = static_cast<int16_t>(format) < 0 ? kFontDrawHex : kFontDrawNumber;
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, routine,
            {ui::kListCursor, value, font(rdram), sx(x), sx(y), scale_x(rdram), scale_y(rdram), format & 3u});
}

[[gnu::noinline, gnu::noipa]] void ui_set_view3d(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t camera = a(ctx, 0);
    // Ten argument words, three 64-byte matrices and 8 bytes for the perspective norm.
    kiln::StackFrame frame(ctx, 0x28 + 3 * 0x40 + 8);
    const uint32_t perspective = frame.base() + 0x28;
    const uint32_t look_at = perspective + 0x40;
    const uint32_t product = look_at + 0x40;
    const uint32_t norm = product + 0x40;
    call_at(rdram, ctx, kLibMtxPerspectiveF,
            {perspective, norm, kFieldOfView, kAspect, kiln::read32(rdram, kPerspectiveNear),
             kiln::read32(rdram, kPerspectiveFar), kiln::read32(rdram, kPerspectiveScale)});
    const uint32_t up = kiln::read32(rdram, kPerspectiveScale);
    call_at(rdram, ctx, kLibMtxLookAtF,
            {look_at, kiln::read32(rdram, camera), kiln::read32(rdram, camera + 4), kiln::read32(rdram, camera + 8),
             kiln::read32(rdram, camera + 0xC), kiln::read32(rdram, camera + 0x10), kiln::read32(rdram, camera + 0x14),
             0, up, 0});
    // View and projection are combined into one matrix and loaded as the projection, which leaves
    // the modelview matrix to draw_model.
    call_at(rdram, ctx, kMtx4Multiply, {look_at, perspective, product});
    const uint32_t slot = take_matrix_slot(rdram);
    call_at(rdram, ctx, kLibMtxFloatToFixed, {product, slot});
    emit(rdram, 0xDB0E0000, kiln::read16(rdram, norm));
    emit(rdram, 0xDA380007, slot & 0x7FFFFFFF);
    // Light data is 24 bytes a light, so this announces one directional light; the ambient light
    // goes in the slot after it.
    emit(rdram, 0xDB020000, 24);
    emit(rdram, 0xDC08060A, kDirectionalLight);
    emit(rdram, 0xDC08090A, kAmbientLight);
}

[[gnu::noinline, gnu::noipa]] void func_800BC9F4(uint8_t* rdram, RegisterContext* ctx) {
    const UiScreen screen{{rdram, a(ctx, 0)}};
    ctx->r4 = kiln::sext32(screen.addr);
    // Runs before the gate is tested, so the hook sees hidden screens too.
    hook_scan_hud_list(rdram, ctx);
    // The gate is the address of a half-word that hides the screen while non-zero; a screen
    // without one is always drawn.
    if (screen.gate() != 0 && kiln::read16(rdram, screen.gate()) != 0) return;
    const uint32_t limit = list_limit(rdram);
    kiln::write16(rdram, ui::kFont, 0);
    kiln::write16(rdram, fonts::kFixedWidth, 0);
    if (!has_room(rdram, limit, kCommand)) return;
    emit(rdram, 0xDE000000, kPrologueList);
    // The prologue list ran outside use_setup, so no setup can be taken as current.
    kiln::write16(rdram, ui::kSetup, kNoSetup);
    const uint32_t scale = kiln::read32(rdram, kTextScale);
    kiln::write32(rdram, ui::kScaleX, scale);
    kiln::write32(rdram, ui::kScaleY, scale);
    uint32_t previous = kNoSetup;
    const uint32_t colours = screen.colours();
    const int32_t origin_x = screen.x(), origin_y = screen.y();
    for (UiElement e{{rdram, screen.elements()}}; e.listed(); e = e.at(1)) {
        // Kind, flags and x share the element's first word.
        const uint32_t head = kiln::read32(rdram, e.addr);
        // A head of 0x0610FFF6 means kind 6, flags 0x10 and x -10.
        const auto kind = static_cast<uint8_t>(head >> 24);
        const auto flags = static_cast<uint8_t>(head >> 16);
        // Ends the list instead of skipping the element, so nothing after it is drawn even if it
        // would fit.
        if (!has_room(rdram, limit, element_bound(rdram, kind, e.data()))) break;
        // Taken before the colour command, so that a rollback removes this as well.
        const uint32_t start = kiln::read32(rdram, ui::kListCursor);
        if (flags != 0 && flags != previous) {
            emit(rdram, 0xFA000000, colour_word(rdram, colours + 4 * colour_entry(flags)));
        }
        // Set before drawing, because draw_element may overwrite it with kNoSetup. Flags of 0 are
        // recorded too, so the classes 0x10, 0, 0x10 send the colour twice.
        previous = flags;
        // Kinds above 23 have still set their colour by this point.
        if (kind > 23) continue;
        ctx->r30 = kiln::sext32(e.addr);
        hook_align_hud_element(rdram, ctx);
        draw_element(rdram, ctx, screen.addr, e, origin_x + static_cast<int16_t>(head), origin_y + e.y(), previous);
        // A routine that wrote more than its reserve (one a mod replaced) is taken back, so the cursor stays
        // in the list and every later element and screen of the frame stays guarded.
        if (limit != 0 && kiln::read32(rdram, ui::kListCursor) > limit) {
            kiln::write32(rdram, ui::kListCursor, start);
            break;
        }
    }
    // Reached after a break as well, so the alignment is undone even when the list was cut short.
    hook_reset_hud_alignment(rdram, ctx);
    kiln::write16(rdram, fonts::kFixedWidth, 0);
}

}  // namespace game
