/*
 * Turns S2D background and object texture commands into RDP tile loads and textured rectangles.
 * Each background command reads its record from RDRAM, sets tile 7 for loading and tile 0 for
 * drawing, and may first try to draw the whole image as one rectangle. If that is not possible,
 * the image goes through TMEM in strips, each loaded and then drawn. The copy command draws at a
 * fixed scale, while the 1-cycle command also scales, flips, clips and wraps, keeping its place in
 * the image in StripLoader between strips. Once the whole-image attempt has run, each way out ends
 * the S2D command.
 */
#include "s2d_backgrounds.hpp"

#include <algorithm>
#include <cstring>

#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// A record in RDRAM read by the console's offsets.
struct RecordReader {
    const RDRAMView& rdram;
    uint32_t address;
    uint16_t u16(uint32_t offset) const { return rdram.consoleHalf(address + offset); }
    int16_t s16(uint32_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint8_t u8(uint32_t offset) const { return rdram.consoleByte(address + offset); }
    // Built from two halfword reads, the high half first. The cast before the shift keeps a set
    // top bit from overflowing a signed int.
    uint32_t u32(uint32_t offset) const { return static_cast<uint32_t>(u16(offset)) << 16 | u16(offset + 2); }
};

int64_t floorDiv(int64_t a, int64_t b) {
    // C++ division rounds toward zero, so -7 / 2 is -3. The correction gives -4, which positions
    // above the image's origin need. b must not be 0.
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Each strip stands for the load and rectangle commands the microcode would have sent: they count
// toward the task's command limit, so a list that loops over a background still ends in time.
void chargeStrip(State& state) {
    // Without an interpreter there is no command count to charge.
    if (Interpreter* interpreter = state.interpreter()) interpreter->commandsThisTask++;
}

void setLoadTile(RDP& rdp, uint8_t siz, uint32_t line, uint32_t tmem) {
    rdp.setTile(7, 0, siz, static_cast<uint16_t>(line), static_cast<uint16_t>(tmem), 0, 0, 0, 0, 0, 0, 0);
}

// The background's image and frame, common to both background commands.
struct Background {
    uint16_t imageX, imageW, frameW, imageY, imageH, frameH, imageLoad, imagePal, imageFlip;
    // The frame's position is signed because it can begin left of or above the screen; the sizes
    // are unsigned. Sizes and positions of the frame are in quarter pixels.
    int16_t frameX, frameY;
    uint32_t imagePtr;
    uint8_t imageFmt, imageSiz;

    explicit Background(const RecordReader& r)
        : imageX(r.u16(0)),
          imageW(r.u16(2)),
          frameW(r.u16(6)),
          imageY(r.u16(8)),
          imageH(r.u16(10)),
          frameH(r.u16(14)),
          imageLoad(r.u16(20)),
          imagePal(static_cast<uint16_t>(r.u16(24) & 0xFF)),
          imageFlip(r.u16(26)),
          frameX(r.s16(4)),
          frameY(r.s16(12)),
          imagePtr(r.u32(16)),
          imageFmt(r.u8(22)),
          imageSiz(static_cast<uint8_t>(r.u8(23) & 3)) {}
};

// The fast path: one rectangle from the whole image when the texture cache replaces it or a tracked
// framebuffer holds it. Opens the S2D marker either way.
bool drawWhole(State& state, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, const Background& bg) {
    // Tries the texture replacement first and asks about framebuffers only if there is none. On
    // success the hash stays set on tile 0, so the caller must clear it after its rectangle or
    // later draws with that tile would still carry it.
    RDP& rdp = *state.rdp;
    uint64_t hash = 0;
    bool available =
        rdp.checkLoadReplacement(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad, bg.imagePal, &hash);
    if (!available) available = rdp.canLoadFromFramebuffer(7, uls, ult, lrs, lrt);
    state.beginS2DCommand(hash);
    if (available) rdp.setTileReplacementHash(0, hash);
    return available;
}

}  // namespace

void loadObjectTexture(State& state, CommandCursor& cursor) {
    const GBICommand& c = *cursor.at(0);
    RSP& rsp = *state.rsp;
    RDP& rdp = *state.rdp;
    // The command holds the length minus one: a low byte of 0x17 means 24 bytes, and 0xFF wraps to
    // 0. Bytes of the scratch area past n keep what an earlier command left there.
    const uint32_t n = (c.w0 + 1) & 0xFF;
    const uint32_t from = rsp.fromSegmentedMasked(c.w1) & 0xFFFFF8;
    const uint8_t* source = state.rdram.bytes(from, n);
    if (source != nullptr)
        std::memcpy(rsp.objScratch.data(), source, n);
    else
        std::fill_n(rsp.objScratch.begin(), n, uint8_t{0});
    // The scratch copy keeps RDRAM's stored order: console halfword k at (2k) XOR 2.
    const auto half = [&rsp](uint32_t k) {
        uint16_t v;
        // Here k is a byte offset in console order, not a halfword number: half(8) reads stored
        // bytes 10 and 11.
        std::memcpy(&v, rsp.objScratch.data() + (k ^ 2), 2);
        return v;
    };
    const auto word = [&rsp](uint32_t k) {
        uint32_t v;
        std::memcpy(&v, rsp.objScratch.data() + k, 4);
        return v;
    };
    const uint32_t type = word(0);
    const uint32_t image = word(4);
    const uint16_t tmem = half(8);
    const uint16_t tsize = half(10);
    const uint16_t tline = half(12);
    const uint16_t sid = half(14);
    const uint32_t flag = word(16);
    const uint32_t mask = word(20);
    // The microcode only uses selectors 0, 4, 8 and 12; others have no status word and always load.
    if (sid <= 12) {
        uint32_t& status = rsp.objLoadStatus[sid / 4];
        // The status word remembers what was loaded last. If its masked bits already equal flag,
        // the texture counts as present and the load is skipped; otherwise only the masked bits
        // are updated, so other users of the same word are left alone.
        if ((status & mask) == flag) return;
        status = (status & ~mask) | (flag & mask);
    }
    rdp.setTextureImage(0, 2, static_cast<uint16_t>(tsize + 1), rsp.fromSegmented(image));
    // Bits 16-23 of type are sign-extended into a mask for the line width. A byte of 0xFC becomes
    // 0xFFFFFFFC and rounds tsize + 1 down to a multiple of 4, while 0 gives a line of 0.
    const auto widthMask = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(type >> 16)));
    // The width lands at bit 9 divided by four, as a line counts 64-bit words of four 16-bit
    // texels: a tsize of 7 with that 0xFC mask gives a line of 2.
    const uint32_t f = (((static_cast<uint32_t>(tsize) + 1) & widthMask) << 7) | tmem;
    // Bits 8-15 of type move up to where the format and size fields are cut out below: 0x10 there
    // sets bit 20, which gives format 0 and size 2.
    const uint32_t e = ((type & 0xFF00) << 8) | f;
    rdp.setTile(7, static_cast<uint8_t>((e >> 21) & 7), static_cast<uint8_t>((e >> 19) & 3),
                static_cast<uint16_t>((e >> 9) & 0x1FF), static_cast<uint16_t>(f & 0x1FF), 0, 0, 0, 0, 0, 0, 0);
    // tline carries two fields. Its top 4 bits fill the low end of this coordinate and its low 12
    // bits go to the load as they are: tsize 0xFF with tline 0x1200 gives 0x3FD here and 0x200
    // there.
    const auto h = static_cast<uint16_t>(((tsize & 0x3FF) << 2) | (tline >> 12));
    switch (type & 0x3F) {
        case 0x30:
            rdp.loadTLUT(7, 0, 0, h, 0);
            break;
        case 0x34:
            rdp.loadTile(7, 0, 0, h, static_cast<uint16_t>(tline & 0xFFF));
            break;
        case 0x33:
            rdp.loadBlock(7, 0, 0, h, static_cast<uint16_t>(tline & 0xFFF));
            break;
        // Another type loads nothing, though the status word, texture image and tile 7 have
        // already been set.
        default:
            break;
    }
}

void bgRectCopy(State& state, CommandCursor& cursor) {
    RSP& rsp = *state.rsp;
    RDP& rdp = *state.rdp;
    const RecordReader record{state.rdram, rsp.fromSegmentedMasked(cursor.at(0)->w1)};
    const Background bg(record);
    const uint16_t tmemH = record.u16(30);
    static constexpr uint8_t kLineShift[4] = {2, 3, 4, 4};
    const auto line = static_cast<uint16_t>(bg.imageW >> kLineShift[bg.imageSiz]);
    rsp.setTextureImage(bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(bg.imageW >> 2),
                        rsp.fromSegmented(bg.imagePtr));
    const auto pal = static_cast<uint8_t>(bg.imagePal);
    rdp.setTile(7, bg.imageFmt, bg.imageSiz, line, 0, pal, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, line, 0, pal, 0, 0, 0, 0, 0, 0);
    // Coordinates are in quarter texels and name the last texel, hence the 4: a width of 1280 (320
    // texels) ends at 1276. The rectangle's right and bottom edges follow the same rule.
    const auto lrs = static_cast<uint16_t>(bg.imageW - 4);
    const int32_t left = bg.frameX, top = bg.frameY;
    const int32_t right = bg.frameX + bg.frameW - 4;
    if (state.enhancementConfig.framebufferFastPath) {
        const auto lrt = static_cast<uint16_t>(bg.imageH - 4);
        if (drawWhole(state, 0, 0, lrs, lrt, bg)) {
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            rdp.texRect(left, top, right, top + bg.frameH - 4, 0, 0, 0, 0x1000, 0x400, false);
            // The hash belongs to this one rectangle and must not stay on tile 0.
            rdp.clearTileReplacementHash(0);
            state.endS2DCommand();
            return;
        }
    }
    // Strips of the lines TMEM holds at once (half as many for a colour-indexed image, whose palette
    // takes the high half); a partial last strip is not drawn, as on the console. A strip height of 0
    // would divide by zero: nothing is drawn.
    const uint32_t rows = bg.imageFmt == 2 ? tmemH / 2u : tmemH;
    if (rows == 0) {
        state.endS2DCommand();
        return;
    }
    // Whole strips only: an imageH of 1000 with rows of 96 gives 10 strips, and the last 40
    // quarter lines are left out.
    const uint32_t count = bg.imageH / rows;
    // Set once, because all strips have the same height and each is loaded at the start of TMEM
    // and drawn from t = 0.
    rdp.setTileSize(0, 0, 0, lrs, static_cast<uint16_t>(rows - 4));
    for (uint32_t i = 0; i < count; i++) {
        chargeStrip(state);
        // One value serves as both image and screen offset, since the copy is not scaled
        // vertically. With rows of 96, strip 2 starts at 192 and loads up to 284.
        const uint32_t t = rows * i;
        rdp.loadTile(7, 0, static_cast<uint16_t>(t), lrs, static_cast<uint16_t>(t + rows - 4));
        rdp.texRect(left, top + static_cast<int32_t>(t), right, top + static_cast<int32_t>(t + rows) - 4, 0, 0, 0,
                    0x1000, 0x400, false);
    }
    state.endS2DCommand();
}

namespace {

// The running position of the 1-cycle background's strip loads in the image.
struct StripLoader {
    RDP& rdp;
    // The addresses are in bytes: base is the image's start, col the offset of the first loaded
    // word in a line and stride the length of an image line. lineWords is the length of a TMEM
    // line in 64-bit words. The struct is filled by an aggregate list, so the order of the fields
    // must match the one in bgRect1Cycle.
    uint32_t base;
    uint32_t col;
    uint32_t stride;
    uint32_t lineWords;
    uint8_t loadSiz;
    bool wide;  // 32-bit image: every load is one row
    int64_t imageLines;
    int64_t bilerp;
    bool wrapX;
    // current is the address of the next line to load, col included, and linesLeft counts the
    // lines from there to the image's end. The two must move together; loadStrip and skip bring
    // linesLeft back to at least 1 when the image wraps.
    uint32_t current;
    int64_t linesLeft;

    uint16_t lrtFor(int64_t lines) const { return wide ? 0 : static_cast<uint16_t>(lines * 4 - 1); }
    void image(uint32_t address) { rdp.setTextureImage(0, loadSiz, static_cast<uint16_t>(stride / 2), address); }
    void load(uint32_t words, uint16_t lrt) { rdp.loadTile(7, 0, 0, static_cast<uint16_t>(words * 16 - 16), lrt); }

    // Loads k image lines (and the extra line bilinear filtering reads) into TMEM from line 0.
    void loadStrip(int64_t k) {
        // The extra line is loaded but not counted as used: the position moves on by k only, so
        // the next strip loads that line again as its first.
        const int64_t want = k + bilerp;
        // A load that runs past the right edge goes on into the next line in memory, which is the
        // wanted wrap. The last line has no such successor and must be put together separately, so
        // it is left out of d.
        const int64_t d = linesLeft - (wrapX ? 1 : 0);
        if (d >= want) {
            image(current);
            load(lineWords, lrtFor(want));
            current += static_cast<uint32_t>(k * stride);
            linesLeft -= k;
            return;
        }
        // The strip reaches the image's last line and goes on at its first.
        if (want > linesLeft) {
            const int64_t odd = linesLeft & 1;
            const uint32_t wrapped = (base & 0xFF000000u) | ((base + col - (odd != 0 ? stride : 0)) & 0xFFFFFFu);
            // Tile 7 is pointed at the line where the wrapped part belongs, behind the lines still
            // to come from the image's end.
            setLoadTile(rdp, loadSiz, lineWords, static_cast<uint32_t>(lineWords * (linesLeft - odd)));
            image(wrapped);
            load(lineWords, lrtFor(want - linesLeft + odd));
        }
        if (wrapX) {
            // The line that straddles the image's right edge, in two pieces.
            const int64_t p = d & 1;
            // The words from the start column to the right edge. With a stride of 640 and col of
            // 600 that is 5; the rest of the TMEM line comes from the image's beginning.
            const uint32_t words = (stride - col) >> 3;
            const auto tmemLine = static_cast<uint32_t>(lineWords * (d - p));
            // When d is odd, both pieces also start one line early and load two rows, for the same
            // even-line reason.
            const uint16_t lrt = wide ? 0 : (p != 0 ? 7 : 3);
            setLoadTile(rdp, loadSiz, lineWords, tmemLine + words);
            image(p != 0 ? base - stride : base);
            load(lineWords - words, lrt);
            setLoadTile(rdp, loadSiz, lineWords, tmemLine);
            image(current + static_cast<uint32_t>(d * stride) - (p != 0 ? stride : 0));
            load(words, lrt);
        }
        setLoadTile(rdp, loadSiz, lineWords, 0);
        if (d > 0) {
            image(current);
            load(lineWords, lrtFor(d));
        }
        const int64_t old = linesLeft;
        linesLeft -= k;
        if (linesLeft < 1) {
            linesLeft = imageLines + old - k;
            current = base + col + static_cast<uint32_t>(stride * (k - old));
        } else {
            current += static_cast<uint32_t>(k * stride);
        }
    }

    // Lines of one load that fall between two screen rows are passed over.
    void skip(int64_t lines) {
        linesLeft -= lines;
        if (linesLeft < 1) {
            current = base + col - static_cast<uint32_t>(linesLeft * stride);
            linesLeft += imageLines;
        } else {
            current += static_cast<uint32_t>(lines * stride);
        }
    }
};

}  // namespace

void bgRect1Cycle(State& state, CommandCursor& cursor) {
    RSP& rsp = *state.rsp;
    RDP& rdp = *state.rdp;
    const RecordReader record{state.rdram, rsp.fromSegmentedMasked(cursor.at(0)->w1)};
    const Background bg(record);
    // The scales are divisors below, so 0 is replaced by 1. They have 10 fraction bits: 1024 draws
    // one texel per pixel and 512 enlarges twofold.
    const int64_t sW = record.u16(28) != 0 ? record.u16(28) : 1;
    const int64_t sH = record.u16(30) != 0 ? record.u16(30) : 1;
    const int64_t imageYorig = static_cast<int32_t>(record.u32(32));
    const bool flipped = (bg.imageFlip & 1) != 0;
    const int64_t imageW = bg.imageW, imageH = bg.imageH, frameW = bg.frameW;
    // An image without width or height would wrap its position for ever.
    if (imageW == 0 || imageH == 0) return;

    // The visible part of the frame against the scissor.
    const FixedPointRect& scissor = rdp.scissor().rect;
    // The part of the frame that the scaled image does not fill. An imageW of 1280 at scale 2048
    // covers 640, which the minus one and the mask turn into 636, so a frame of 1280 has 644 left
    // over. The height is treated the same way.
    const int64_t extraW = std::max<int64_t>(0, frameW - (((imageW * 1024 / sW) - 1) & ~int64_t{3}));
    const int64_t frameH = bg.frameH - std::max<int64_t>(0, bg.frameH - (((imageH * 1024 / sH) - 1) & ~int64_t{3}));
    // A flipped image leaves its unfilled part on the left, so the visible part starts later.
    const int64_t x0 = bg.frameX + (flipped ? extraW : 0);
    const int64_t cutL = std::max<int64_t>(0, scissor.ulx - x0);
    const int64_t cutR = std::max<int64_t>(0, x0 + (frameW - extraW) - scissor.lrx);
    const int64_t cutT = std::max<int64_t>(0, scissor.uly - bg.frameY);
    const int64_t cutB = std::max<int64_t>(0, bg.frameY + frameH - scissor.lry);
    const int16_t visW = static_cast<int16_t>(frameW - extraW - cutL - cutR);
    const int16_t visH = static_cast<int16_t>(frameH - cutT - cutB);
    // Nothing is visible, so it returns before any tile is set or command begun.
    if (visW <= 0 || visH <= 0) return;
    const int64_t left = x0 + cutL;
    const int64_t right = left + visW;
    const int64_t top = bg.frameY + cutT;

    int64_t bilerp = 0;
    if ((rsp.objRenderMode & 8) != 0) {
        // Bilinear filtering reads the line below as well, so each load needs one more. For the
        // other filter modes the configuration decides.
        if (((rdp.otherMode.h >> 12) & 3) == 2)
            bilerp = 1;
        else
            bilerp = state.enhancementConfig.fixBilerpMismatch ? 0 : 1;
    }

    // Image position in 10.5, wrapped into the image.
    int64_t x = bg.imageX + ((sW * (flipped ? cutR : cutL)) >> 7);
    int64_t y = bg.imageY + ((sH * cutT) >> 7);
    int64_t yo = imageYorig;
    // imageW * 8 is the width with 5 fraction bits. Running off the right edge continues one line
    // lower, so each wrap adds 32 to y. The origin yo moves by the same amount here and below,
    // which keeps y - yo, and with it the strip phase, unchanged.
    const int64_t wrapsX = x / (imageW * 8);
    x -= wrapsX * imageW * 8;
    y += 32 * wrapsX;
    yo += 32 * wrapsX;
    const int64_t wrapsY = y / (imageH * 8);
    y -= wrapsY * imageH * 8;
    yo -= wrapsY * imageH * 8;
    const auto spanS = static_cast<int64_t>(static_cast<uint16_t>((sW * visW) >> 7));
    const bool wrapX = x + bilerp * 32 + spanS >= imageW * 8;

    // TMEM geometry of one load.
    const uint32_t u = 512u >> bg.imageSiz;
    const bool wide = bg.imageSiz == 3;
    const int64_t width = wide ? 10240 : std::min<int64_t>(imageW * 8, ((frameW * sW) >> 7) + bilerp * 32);
    const int64_t words = wide ? 480 : (bg.imageFmt == 2 ? 256 : 512);
    // Rounded up, plus one word because the first texel may lie inside a word. A 320-texel line at
    // 16 bits takes 80 + 1 words, so 512 words hold 6 lines, or 5 beside the extra filter line.
    const int64_t lineWords = (width + u - 1) / u + 1;
    const int64_t linesPerLoad = words / lineWords - bilerp;
    // No whole line fits a load: the strips would never advance.
    if (linesPerLoad <= 0) return;

    // Vertical phase, in screen rows with 10 fraction bits.
    const int64_t step = linesPerLoad * 0x100000 / sH;
    int64_t L = floorDiv((y - yo) * 32, sH) * 1024;
    const int64_t loads = floorDiv(L, step);
    L -= (loads * step) & ~int64_t{0x3FF};
    const int64_t f = sH * (L >> 10);
    const int64_t tFrac = (f >> 5) & 31;
    const int64_t lineInLoad = f >> 10;

    const uint32_t base = rsp.fromSegmented(bg.imagePtr);
    const auto stride = static_cast<uint32_t>((imageW * 8 / u) * 8);
    // Only whole words go into the address; the rest goes into s0. At 16 bits u is 128, so x = 160
    // (5 texels) gives col 8 and a remainder of 32, one texel.
    const auto col = static_cast<uint32_t>((x / u) * 8);
    const int64_t imageLines = imageH / 4;
    int64_t first = static_cast<int16_t>((yo >> 5) + loads * linesPerLoad + lineInLoad);
    if (first < 0)
        first += imageLines;
    else if (first >= imageLines)
        first -= imageLines;
    // A flipped frame starts at minus the end of the span and counts upward: a remainder of 32
    // with a span of 640 starts at -672.
    const int64_t s0 = flipped ? -(x & (u - 1)) - spanS : (x & (u - 1));
    const uint8_t loadSiz = wide ? 3 : 2;

    setLoadTile(rdp, loadSiz, static_cast<uint32_t>(lineWords), 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(lineWords), 0, static_cast<uint8_t>(bg.imagePal), 1,
                1, 15, 15, 0, 0);
    StripLoader strips{rdp,
                       base,
                       col,
                       stride,
                       static_cast<uint32_t>(lineWords),
                       loadSiz,
                       wide,
                       imageLines,
                       bilerp,
                       wrapX,
                       base + col + static_cast<uint32_t>(first * stride),
                       imageLines - first};

    const auto u16 = [](int64_t v) { return static_cast<uint16_t>(v); };
    const auto rect = [&](int64_t yTop, int64_t yBottom, int64_t t) {
        // Charged per rectangle, so the single rectangle of the fast path counts as one strip too.
        chargeStrip(state);
        rdp.texRect(static_cast<int32_t>(left), static_cast<int32_t>(yTop), static_cast<int32_t>(right),
                    static_cast<int32_t>(yBottom), 0, u16(s0), u16(t), u16(sW), u16(sH), false);
    };

    if (state.enhancementConfig.framebufferFastPath) {
        strips.image(strips.current);
        rdp.setTileSize(0, u16(s0), u16(tFrac), u16(imageW + s0), u16(imageH + tFrac));
        if (drawWhole(state, u16(s0), u16(tFrac), u16(imageW + s0), u16(imageH + tFrac), bg)) {
            rdp.loadTile(7, u16(s0), u16(tFrac), u16(imageW + s0), u16(imageH + tFrac));
            rect(top & ~int64_t{3}, (top & ~int64_t{3}) + visH, tFrac);
            rdp.clearTileReplacementHash(0);
            state.endS2DCommand();
            return;
        }
    }

    // The fast path may have given tile 0 another origin. The strips count t from the first line
    // in TMEM, so it goes back to 0.
    rdp.setTileSize(0, 0, 0, 0, 0);
    if (visH <= 3) {
        state.endS2DCommand();
        return;
    }
    int64_t rows = visH >> 2;
    int64_t row = top >> 2;
    int64_t acc = ((loads * step) & 0x3FF) + step - L;

    // The first strip starts inside a load.
    int64_t n = acc >> 10;
    if (n > 0) {
        int64_t lines = linesPerLoad - lineInLoad;
        if (rows - n < 0) {
            // The load reaches below the visible part, so lines that no row needs are dropped,
            // with one kept for the fraction. With 1 row left, n = 3, scale 1024 and 3 lines, it
            // loads 3 - 2 + 1 = 2.
            lines = std::min(linesPerLoad, lines + floorDiv((rows - n) * sH, 1024) + 1);
            n = rows;
        }
        strips.loadStrip(lines);
        // Only the first strip can start inside a line; later ones begin at t = 0.
        rect(row * 4, (row + n) * 4, tFrac);
        row += n;
        rows -= n;
        acc &= 0x3FF;
    } else {
        // No screen row falls in the rest of the first load, which happens when the image is
        // shrunk strongly. The position moves to the next load without loading anything.
        strips.linesLeft += lineInLoad - linesPerLoad;
        if (strips.linesLeft < 1) {
            strips.current = base + col - static_cast<uint32_t>(strips.linesLeft * stride);
            strips.linesLeft += imageLines;
        } else {
            strips.current = base + col + static_cast<uint32_t>((first + linesPerLoad - lineInLoad) * stride);
        }
    }

    while (rows >= 1) {
        // The fraction left over is carried on, so rounding adds no gap or overlap between strips.
        // With a step of 5461 three strips have 5 rows, leaving 341, 682 and 1023, and the fourth
        // has 6.
        acc += step;
        n = acc >> 10;
        if (n > 0) {
            int64_t lines = linesPerLoad;
            if (rows - n < 0) {
                lines = std::min(linesPerLoad, floorDiv((rows - n) * sH, 1024) + linesPerLoad + 1);
                n = rows;
            }
            strips.loadStrip(lines);
            rect(row * 4, (row + n) * 4, 0);
            acc &= 0x3FF;
            row += n;
            rows -= n;
        } else {
            strips.skip(linesPerLoad);
        }
    }
    state.endS2DCommand();
}

}  // namespace Lumo
