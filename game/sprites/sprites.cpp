/*
 * Brings image records from the cartridge into console memory and emits the display list commands
 * that draw them as scaled, optionally mirrored rectangles. A paletted draw loads the image if
 * needed, emits the palette state once, then walks the image or a window of it in strips; each
 * strip loads its own texels and emits one rectangle. The routines share the image record, where a
 * nonzero texel address means loaded, and a memory cell holding the list's write position.
 * sprite_draw_bound predicts the list space of this walk, so the two must change together.
 */
#include "sprites/sprites.hpp"

#include <algorithm>
#include <bit>

#include "drawqueue/draw_queues.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/threads.hpp"
#include "scheduler/game_scheduler.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

constexpr uint8_t kColourIndexed = 2;
// Palette sizes in bytes at 2 bytes an entry: 16 entries for 4-bit texels, 256 for 8-bit ones.
constexpr uint32_t kPalette4Bit = 32;
constexpr uint32_t kPalette8Bit = 512;
constexpr uint32_t kConsoleMemory = 0x00800000;

struct Writer {
    uint8_t* rdram;
    uint32_t pointer;  // address of the write pointer
    // Appends one 8-byte command. The write position is read from memory and stored back each
    // time, so commands from nested calls through the same cell follow in order.
    void emit(uint32_t w0, uint32_t w1) const {
        const uint32_t at = kiln::read32(rdram, pointer);
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        kiln::write32(rdram, pointer, at + 8);
    }
};

float f32_of(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t u16_arg(uint32_t v) { return v & 0xFFFF; }

// Loads the image when it has cartridge data and is not loaded yet; whether it is loaded now.
bool ensure_loaded(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    // A nonzero texel address is the loaded mark. The loader returns no status and leaves this
    // field alone on failure, so it is read again after the call, and a failed load is tried again
    // at the next draw.
    if (kiln::read32(rdram, record + image::kTexels) != 0) return true;
    if (kiln::read32(rdram, record + image::kCartStart) == 0) return false;
    // The 1 asks for a packed block; an image stored raw has to be loaded through
    // asset_stream_load before it is drawn.
    call_at(rdram, ctx, kAssetStreamLoad, {record, 1});
    return kiln::read32(rdram, record + image::kTexels) != 0;
}

// The whole or windowed strip walk of the two paletted draws.
struct Window {
    // Texel ranges with s1 and t1 excluded. For the whole image they are 0, 0, width, height.
    uint32_t s0, t0, s1, t1;
    bool whole;
};

void draw_strips(uint8_t* rdram, RegisterContext* ctx, uint32_t pointer, uint32_t record, int32_t x, int32_t y,
                 uint32_t scale_x_bits, uint32_t scale_y_bits, const Window& w) {
    const float sx = f32_of(scale_x_bits), sy = f32_of(scale_y_bits);
    const uint32_t width = kiln::read16(rdram, record + image::kWidth);
    const uint32_t height = kiln::read16(rdram, record + image::kHeight);
    const uint32_t strip_w = kiln::read16(rdram, record + image::kStripWidth);
    const uint32_t strip_h = kiln::read16(rdram, record + image::kStripHeight);
    // A negative scale draws leftwards from x, so x first moves to the far edge and the mirrored
    // picture still covers the same area. With s 0 to 64, scale -1 and x = 100, x becomes 164;
    // strips of 32 then cover 132 to 164 and 100 to 132.
    if (sx < 0.0f) x -= kiln::trunc_w(static_cast<float>(w.s1 - w.s0) * sx);
    if (sy < 0.0f) y -= kiln::trunc_w(sy * static_cast<float>(w.t1 - w.t0));
    // End of the strip that starts at `at`. Strips count from the window's start, not from
    // multiples of the strip size: a window 10 to 70 with strips of 32 gives 10 to 42 and 42 to
    // 70. A strip size of 0 means one strip for the whole range; without that case the end would
    // equal the start and the loops would never advance.
    auto next = [&](uint32_t at, uint32_t strip, uint32_t end, uint32_t size) {
        if (w.whole) return strip == 0 ? size : std::min(at + strip, size);
        if (strip == 0) return std::min(end, size);
        return at + strip >= end ? end : std::min(at + strip, size);
    };
    kiln::StackFrame frame(ctx, 0x30);
    for (uint32_t t = w.t0; t < w.t1 && t < height;) {
        const uint32_t t_end = next(t, strip_h, w.t1, height);
        for (uint32_t s = w.s0; s < w.s1 && s < width;) {
            const uint32_t s_end = next(s, strip_w, w.s1, width);
            // The position is computed from the strip's texel offset each time, not added up, so
            // truncation does not build up across strips.
            const auto px = static_cast<int16_t>(kiln::trunc_w(static_cast<float>(x) + static_cast<float>(s) * sx));
            const auto py = static_cast<int16_t>(kiln::trunc_w(static_cast<float>(y) + static_cast<float>(t) * sy));
            call_at(rdram, ctx, kSpriteDrawTexrect,
                    {pointer, record, static_cast<uint32_t>(static_cast<int32_t>(px)),
                     static_cast<uint32_t>(static_cast<int32_t>(py)), s, t, s_end, t_end, scale_x_bits, scale_y_bits});
            s = s_end;
        }
        t = t_end;
    }
}

// Emits the palette state for the draws that follow: one command that turns palette lookup off for
// other formats, or seven that load the palette and turn lookup on. sprite_draw_bound counts on
// seven as the maximum.
void palette_setup(uint8_t* rdram, uint32_t pointer, uint32_t record) {
    const Writer out{rdram, pointer};
    if (kiln::read8(rdram, record + image::kFormat) != kColourIndexed) {
        out.emit(0xE3001001, 0);
        return;
    }
    const bool four_bit = kiln::read8(rdram, record + image::kSize) == 0;
    const uint32_t palette = kiln::read16(rdram, record + image::kPalette) & 15;
    out.emit(0xFD100000, kiln::read32(rdram, record + image::kPaletteAddress));
    out.emit(0xE8000000, 0);
    // A 4-bit image picks one of 16 palette slots, each 16 entries apart: palette 3 gives
    // 0xF5000130. An 8-bit palette fills all 256 entries, so the palette number is not used.
    out.emit(four_bit ? 0xF5000100 | (palette << 4) : 0xF5000100, 0x07000000);
    out.emit(0xE6000000, 0);
    out.emit(0xF0000000, four_bit ? 0x0703C000 : 0x073FC000);
    out.emit(0xE7000000, 0);
    out.emit(0xE3001001, 0x00008000);
}

}  // namespace

// Loads a record's block, raw or packed, into a fresh bump allocation. Each early return leaves
// the record's palette and texel addresses as they were, which is how a caller recognises failure.
[[gnu::noinline, gnu::noipa]] void asset_stream_load(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const bool packed = (kiln::arg_u32(ctx, 1) & 0xFFFF) != 0;
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t start = kiln::read32(rdram, record + image::kCartStart);
    uint32_t length = kiln::read32(rdram, record + image::kCartEnd) - start;
    // Cartridge transfers move an even number of bytes, so a length of 0x101 becomes 0x102.
    if ((length & 1) != 0) ++length;
    uint32_t buffer = 0;
    if (!packed) {
        buffer = call_at_u32(rdram, ctx, kBumpAlloc8, {length});
        if (buffer == 0) return;
        call_at(rdram, ctx, kRomDmaRead, {start, buffer, length});
    } else {
        const uint32_t staging = call_at_u32(rdram, ctx, kScratchRegionBase);
        // A block larger than the scratch region would be read over what follows it.
        if (length > kScratchRegionBytes) return;
        call_at(rdram, ctx, kRomDmaRead, {start, staging, length});
        // The first word of a packed block is its unpacked size, readable only once the block has
        // been staged.
        const uint32_t size = kiln::read32(rdram, staging);
        // An unpacked size larger than the console's memory is a damaged block; rounding it for the
        // allocator would wrap to a tiny buffer that the decoder then overruns.
        if (size > kConsoleMemory) return;
        buffer = call_at_u32(rdram, ctx, kBumpAlloc8, {size});
        if (buffer == 0) return;
        // A nonzero result means the decode failed; the record is not touched, though the
        // allocation has already been made.
        if (call_at_s32(rdram, ctx, kLzariDecode, {length, staging, size, buffer}) != 0) return;
    }
    // A colour-indexed block starts with its palette and the texels follow. For a buffer at
    // 0x80500000 the texels are at 0x80500020 with 4-bit texels, otherwise at 0x80500200.
    if (kiln::read8(rdram, record + image::kFormat) == kColourIndexed) {
        kiln::write32(rdram, record + image::kPaletteAddress, buffer);
        buffer += kiln::read8(rdram, record + image::kSize) == 0 ? kPalette4Bit : kPalette8Bit;
    }
    kiln::write32(rdram, record + image::kTexels, buffer);
    // After a pre-NMI the loading thread waits for the reset for good.
    if (kiln::read32(rdram, kPrenmiCount) != 0) quasar::run_idle_loop(rdram);
}

// Loads the texels s0 to s1 and t0 to t1, both ends included, and sets up the tile that draws
// them. The load uses a tile of its own with the load size; the drawing tile gets the real texel
// size and palette afterwards, with the same line length.
[[gnu::noinline, gnu::noipa]] void sprite_load_texture_block(uint8_t* rdram, RegisterContext* ctx) {
    const Writer out{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t record = kiln::arg_u32(ctx, 1);
    const uint32_t s0 = u16_arg(kiln::arg_u32(ctx, 2)), t0 = u16_arg(kiln::arg_u32(ctx, 3));
    const uint32_t s1 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 4)), t1 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 5));
    const uint32_t f = kiln::read8(rdram, record + image::kFormat) & 7;
    const uint32_t z = kiln::read8(rdram, record + image::kSize);
    // The size field has two bits at bit 19; a larger value would spill into the format bits above
    // it.
    if (z > 3) return;
    const uint32_t width = kiln::read16(rdram, record + image::kWidth);
    const uint32_t palette = kiln::read16(rdram, record + image::kPalette) & 15;
    uint32_t load_z = z, load_width = width, load_s0 = (s0 & 0x3FF) << 14, load_s1 = (s1 & 0x3FF) << 14, line = 0;
    if (z == 0) {
        // 4-bit texels load as 8-bit units of two texels.
        load_z = 1;
        load_width = width >> 1;
        // Coordinates are halved for the two-texel units by shifting one bit less: s = 32 gives 32
        // << 13, the same as 16 << 14. The field therefore has room for one more bit of s.
        load_s0 = (s0 & 0x7FF) << 13;
        load_s1 = (s1 & 0x7FF) << 13;
        line = (s1 - s0 + 15) >> 4;
    } else if (z == 1) {
        // Line length in 8-byte words, rounded up. The ends are inclusive, so 32 texels have a
        // difference of 31: (31 + 8) >> 3 = 4 words here, and (31 + 15) >> 4 = 2 for 4-bit texels.
        line = (s1 - s0 + 8) >> 3;
    } else {
        // 32-bit texels share the 16-bit formula because texture memory splits them into two
        // halves of 2 bytes a texel.
        line = (2 * (s1 - s0) + 9) >> 3;
    }
    line &= 0x1FF;
    out.emit(0xFD000000 | (f << 21) | (load_z << 19) | ((load_width - 1) & 0xFFF),
             kiln::read32(rdram, record + image::kTexels));
    out.emit(0xF5000000 | (f << 21) | (load_z << 19) | (line << 9), 0x07080200);
    out.emit(0xE6000000, 0);
    out.emit(0xF4000000 | load_s0 | ((t0 & 0x3FF) << 2), 0x07000000 | load_s1 | ((t1 & 0x3FF) << 2));
    out.emit(0xE7000000, 0);
    out.emit(0xF5000000 | (f << 21) | (z << 19) | (line << 9), (palette << 20) | 0x00080200);
    out.emit(0xF2000000 | ((s0 & 0x3FF) << 14) | ((t0 & 0x3FF) << 2), ((s1 & 0x3FF) << 14) | ((t1 & 0x3FF) << 2));
}

// Draws one strip at pixel x, y, with s1 and t1 excluded. The texels must fit texture memory at
// once, which is why larger images arrive here in strips.
[[gnu::noinline, gnu::noipa]] void sprite_draw_texrect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pointer = kiln::arg_u32(ctx, 0);
    const uint32_t record = kiln::arg_u32(ctx, 1);
    const int32_t x = kiln::arg_s32(ctx, 2), y = kiln::arg_s32(ctx, 3);
    const uint32_t s0 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 4)), t0 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 5));
    const uint32_t s1 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 6)), t1 = u16_arg(kiln::stack_arg_u32(rdram, ctx, 7));
    const float sx = f32_of(kiln::stack_arg_u32(rdram, ctx, 8));
    const float sy = f32_of(kiln::stack_arg_u32(rdram, ctx, 9));
    kiln::StackFrame frame(ctx, 0x40);
    // The hook takes its arguments from the register context. It runs before the record is
    // checked, so also for a null record or a failed load.
    ctx->r4 = kiln::sext32(pointer);
    hook_align_texture_rect(rdram, ctx);
    if (record == 0 || !ensure_loaded(rdram, ctx, record)) return;
    // Turns the excluded ends into included ones. This has to follow the load, since the texel
    // address goes into the command.
    call_at(rdram, ctx, kSpriteLoadTextureBlock, {pointer, record, s0, t0, s1 - 1, t1 - 1});
    // Width and height carry the sign of the scale, and the edges are swapped when it is negative.
    // With s 0 to 32, scale -1 and x = 100, w is -32, the rectangle spans 68 to 100, and s starts
    // at 32 * 32 - 32 = 992, texel 31 in 1/32 units.
    const int32_t w = kiln::trunc_w(static_cast<float>(static_cast<int32_t>(s1 - s0)) * sx);
    const int32_t h = kiln::trunc_w(static_cast<float>(static_cast<int32_t>(t1 - t0)) * sy);
    const int32_t left = sx >= 0.0f ? x : x + w, right = sx >= 0.0f ? x + w : x;
    const int32_t top = sy >= 0.0f ? y : y + h, bottom = sy >= 0.0f ? y + h : y;
    int32_t s_start = sx >= 0.0f ? static_cast<int32_t>(s0 * 32) : static_cast<int32_t>(s1 * 32) - 32;
    int32_t t_start = sy >= 0.0f ? static_cast<int32_t>(t0 * 32) : static_cast<int32_t>(t1 * 32) - 32;
    // The rectangle is cut at the screen's left edge below, so the texture start must skip the
    // hidden part. With a step d of 1024, left = -8 gives (-32 * 1024) >> 7 = -256, and s_start
    // moves on by 256, which is 8 texels. A mirrored draw has the opposite sign of step and moves
    // back instead.
    if (left * 4 < 0) {
        const auto d = static_cast<int16_t>(kiln::trunc_w(kiln::readf64(rdram, kTexStepS) / sx));
        s_start -= (left * 4 * d) >> 7;
    }
    if (top * 4 < 0) {
        const auto e = static_cast<int16_t>(kiln::trunc_w(kiln::readf64(rdram, kTexStepT) / sy));
        t_start -= (top * 4 * e) >> 7;
    }
    // Quarter pixels in a 12-bit field: negatives become 0, and pixels 0 to 1023 fit.
    auto coord = [](int32_t v) { return static_cast<uint32_t>(std::max(v, 0) * 4) & 0xFFC; };
    const Writer out{rdram, pointer};
    // This command and the next two describe a single rectangle and must stay adjacent. The low
    // halves are masked so that a negative t or step does not spill into the s half.
    out.emit(0xE4000000 | (coord(right) << 12) | coord(bottom), (coord(left) << 12) | coord(top));
    out.emit(0xE1000000, (static_cast<uint32_t>(s_start) << 16) | (static_cast<uint32_t>(t_start) & 0xFFFF));
    const double rate = kiln::readf64(rdram, kTexStepRate);
    out.emit(0xF1000000, (static_cast<uint32_t>(kiln::trunc_w(rate / sx)) << 16) |
                             (static_cast<uint32_t>(kiln::trunc_w(rate / sy)) & 0xFFFF));
}

[[gnu::noinline, gnu::noipa]] void sprite_draw_paletted(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pointer = kiln::arg_u32(ctx, 0);
    const uint32_t record = kiln::arg_u32(ctx, 1);
    const int32_t x = kiln::arg_s32(ctx, 2), y = kiln::arg_s32(ctx, 3);
    const uint32_t sx = kiln::stack_arg_u32(rdram, ctx, 4), sy = kiln::stack_arg_u32(rdram, ctx, 5);
    if (record == 0 || !ensure_loaded(rdram, ctx, record)) return;
    // Needs the palette address that the load stores, so it comes after ensure_loaded; one setup
    // serves all the strips.
    palette_setup(rdram, pointer, record);
    const uint32_t width = kiln::read16(rdram, record + image::kWidth);
    const uint32_t height = kiln::read16(rdram, record + image::kHeight);
    draw_strips(rdram, ctx, pointer, record, x, y, sx, sy, {0, 0, width, height, true});
}

// Draws only the source window given by the last four stack arguments, placed so that the window's
// own corner, not the image's, lands at x, y.
[[gnu::noinline, gnu::noipa]] void sprite_draw_paletted_2(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pointer = kiln::arg_u32(ctx, 0);
    const uint32_t record = kiln::arg_u32(ctx, 1);
    const int32_t x = kiln::arg_s32(ctx, 2), y = kiln::arg_s32(ctx, 3);
    const uint32_t sx = kiln::stack_arg_u32(rdram, ctx, 4), sy = kiln::stack_arg_u32(rdram, ctx, 5);
    const Window window{u16_arg(kiln::stack_arg_u32(rdram, ctx, 6)), u16_arg(kiln::stack_arg_u32(rdram, ctx, 7)),
                        u16_arg(kiln::stack_arg_u32(rdram, ctx, 8)), u16_arg(kiln::stack_arg_u32(rdram, ctx, 9)),
                        false};
    if (record == 0 || !ensure_loaded(rdram, ctx, record)) return;
    palette_setup(rdram, pointer, record);
    draw_strips(rdram, ctx, pointer, record, x, y, sx, sy, window);
}

// Upper limit in bytes of the list space one paletted draw takes, for windows too, since a window
// never needs more strips than the whole image. It is computed in 64 bits because two 16-bit
// extents with tiny strips exceed 32 bits.
uint64_t sprite_draw_bound(const uint8_t* rdram, uint32_t record) {
    constexpr uint64_t kPaletteBytes = 7 * 8;
    // A record outside memory is not read and counts as having no tiles.
    if (!kiln::in_rdram(record, 0x0C)) return kPaletteBytes;
    const uint64_t width = kiln::read16(rdram, record + image::kWidth);
    const uint64_t height = kiln::read16(rdram, record + image::kHeight);
    const uint64_t strip_w = kiln::read16(rdram, record + image::kStripWidth);
    const uint64_t strip_h = kiln::read16(rdram, record + image::kStripHeight);
    // A strip size of 0 draws the whole extent as one strip.
    const uint64_t columns = strip_w == 0 ? (width != 0 ? 1 : 0) : (width + strip_w - 1) / strip_w;
    // Partial strips count as full ones: 100 x 50 with strips of 32 x 16 gives 4 columns and 4
    // rows, 16 tiles. An extent of 0 gives none.
    const uint64_t rows = strip_h == 0 ? (height != 0 ? 1 : 0) : (height + strip_h - 1) / strip_h;
    return kPaletteBytes + columns * rows * kSpriteTileBytes;
}

}  // namespace game
