/*
 * Runs the image routines on an emulated console memory and checks the RDP command words they
 * append or, for loading, the texel address left in the record. A drawing test starts from a
 * SpriteWorld holding one image record, a write pointer and an empty list; it reshapes the record,
 * calls a routine, then reads the words between the list's start and the moved pointer. Placement
 * is compared in pixels decoded from those words, encoding as raw words. The loading test replaces
 * cartridge reads, allocation and unpacking with fakes, so that a table row decides which step
 * fails.
 */
#include "sprites/sprites.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using Words = std::vector<uint32_t>;

// These blocks must not overlap: the record's last field ends at 0x1C, below the pointer at 0x100,
// and the list has 0x10000 bytes before the texels begin.
constexpr uint32_t kImage = 0x80300000;
constexpr uint32_t kPointer = 0x80300100;
constexpr uint32_t kList = 0x80310000;
// An address, unlike image::kTexels, which is the offset of the record field that holds it; the
// two names differ only by their namespace.
constexpr uint32_t kTexels = 0x80320000;

// Right and bottom are exclusive: a strip 16 pixels wide drawn at 100 has right 116.
struct Rect {
    int32_t left, top, right, bottom;
};

struct SpriteWorld : GameWorld {
    SpriteWorld() {
        // With 1024 planted, a scale of 1.0 gives a step of 1024, which is one texel per pixel in
        // the RDP's format with ten fraction bits.
        kiln::writef64(rdram, kTexStepS, 1024.0);
        kiln::writef64(rdram, kTexStepT, 1024.0);
        kiln::writef64(rdram, kTexStepRate, 1024.0);
        kiln::write32(rdram, kPointer, kList);
        image(2, 2, 40, 20);
        // A nonzero texel address marks the image as loaded, so drawing goes ahead without
        // touching the loader.
        kiln::write32(rdram, kImage + image::kTexels, kTexels);
    }
    // Rewrites the shape fields only. The texel address, palette number and palette address keep
    // their earlier values, so a test may call this again without planting them anew. A strip size
    // of 0 leaves that direction uncut.
    void image(uint8_t format, uint8_t size, uint16_t width, uint16_t height, uint16_t strip_w = 0,
               uint16_t strip_h = 0) {
        kiln::write8(rdram, kImage + image::kFormat, format);
        kiln::write8(rdram, kImage + image::kSize, size);
        kiln::write16(rdram, kImage + image::kWidth, width);
        kiln::write16(rdram, kImage + image::kHeight, height);
        kiln::write16(rdram, kImage + image::kStripWidth, strip_w);
        kiln::write16(rdram, kImage + image::kStripHeight, strip_h);
    }
    // The pointer advances by bytes, so the difference is divided by 4 to count words. An unmoved
    // pointer gives an empty list, and successive calls in one world accumulate.
    Words commands() const { return kiln::testing::read_words(rdram, kList, (u32(kPointer) - kList) / 4); }
    // The rectangles of the G_TEXRECT commands written, in pixels.
    std::vector<Rect> rects() const {
        std::vector<Rect> out;
        const Words w = commands();
        // Commands are two words long, so stepping by two keeps the test on opcode words and never
        // takes a coordinate or address for an opcode.
        for (size_t i = 0; i + 1 < w.size(); i += 2) {
            if ((w[i] >> 24) != 0xE4) continue;
            // The second word holds the upper left corner and the first the lower right, in
            // quarter pixels: 464 is pixel 116. The 12-bit fields are unsigned, so a negative edge
            // cannot appear here.
            out.push_back({static_cast<int32_t>((w[i + 1] >> 12) & 0xFFF) / 4,
                           static_cast<int32_t>(w[i + 1] & 0xFFF) / 4, static_cast<int32_t>((w[i] >> 12) & 0xFFF) / 4,
                           static_cast<int32_t>(w[i] & 0xFFF) / 4});
        }
        return out;
    }
    // Floats travel as their bit patterns, since arguments are passed as 32-bit words; the end
    // coordinates s1 and t1 are exclusive here.
    uint32_t texrect(int32_t x, int32_t y, uint32_t s0, uint32_t t0, uint32_t s1, uint32_t t1, float sx, float sy) {
        return call(sprite_draw_texrect, {kPointer, kImage, static_cast<uint32_t>(x), static_cast<uint32_t>(y), s0, t0,
                                          s1, t1, kiln::f32_bits(sx), kiln::f32_bits(sy)});
    }
};

bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// GoogleTest finds this through Rect's namespace and prints the edges of a mismatched rectangle
// instead of its raw bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

TEST(Sprites, AnImageWithoutDataDrawsNothingButTheHookRuns) {
    SpriteWorld w;
    kiln::write32(w.rdram, kImage + image::kTexels, 0);
    static int hooks = 0;
    // The counter is static so that the captureless lambda can reach it, and it is reset because a
    // static keeps its count if the test is repeated in one process.
    hooks = 0;
    testing::ScopedHostHook hook(HostHook::AlignTextureRect, [](uint8_t*, RegisterContext*) { ++hooks; });
    w.texrect(0, 0, 0, 0, 8, 8, 1.0f, 1.0f);
    w.call(sprite_draw_paletted, {kPointer, kImage, 0, 0, kiln::f32_bits(1.0f), kiln::f32_bits(1.0f)});
    EXPECT_EQ(w.u32(kPointer), kList);
    // One run for the two calls together: the hook is not run a second time by the other routine.
    EXPECT_EQ(hooks, 1);
}

TEST(Sprites, StripsCutTheImageIntoTmemSizedRectangles) {
    struct Row {
        const char* name;
        float scale_x;
        std::vector<Rect> rects;
    };
    const Row rows[] = {
        {"strip width 16 over 40 texels", 1.0f, {{100, 50, 116, 70}, {116, 50, 132, 70}, {132, 50, 140, 70}}},
        // Mirrored into the same area: x moves right by the width and each strip grows leftwards.
        {"mirrored", -1.0f, {{124, 50, 140, 70}, {108, 50, 124, 70}, {100, 50, 108, 70}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteWorld w;
        // 40 texels in strips of 16 leave a last strip of 8. The strip height of 0 gives
        // rectangles of the full 20 rows, 50 to 70.
        w.image(0, 2, 40, 20, 16, 0);
        w.call(sprite_draw_paletted, {kPointer, kImage, 100, 50, kiln::f32_bits(row.scale_x), kiln::f32_bits(1.0f)});
        EXPECT_EQ(w.rects(), row.rects);
        EXPECT_EQ(w.commands().front(), 0xE3001001u) << "no palette lookup";
    }
}

// The position given is where the whole image's corner would land, so a window starting at texel
// (10, 4) is drawn from (100 + 10, 50 + 4). Strips are counted from the window's start, not from
// multiples of the strip width.
TEST(Sprites, AWindowDrawsWhereThatPartOfTheWholeImageWouldBe) {
    SpriteWorld w;
    w.image(0, 2, 40, 20, 16, 8);
    w.call(sprite_draw_paletted_2,
           {kPointer, kImage, 100, 50, kiln::f32_bits(1.0f), kiln::f32_bits(1.0f), 10, 4, 30, 12});
    // Columns 10-26 and 26-30 (the next strip would pass the window's end); rows 4-12 in one strip,
    // since 4 + 8 reaches the window's end.
    EXPECT_EQ(w.rects(), (std::vector<Rect>{{110, 54, 126, 62}, {126, 54, 130, 62}}));
}

TEST(Sprites, ARectangleLeftOfTheScreenStartsFurtherIntoTheStrip) {
    SpriteWorld w;
    w.texrect(-10, 5, 0, 0, 16, 8, 1.0f, 1.0f);
    const Words c = w.commands();
    // Ten commands of two words are 80 bytes, which is kSpriteTileBytes; the rectangle therefore
    // starts at word 14.
    ASSERT_EQ(c.size(), 20u) << "7 load commands and the three of the rectangle";
    EXPECT_EQ(c[14], 0xE4000000u | ((6 * 4) << 12) | (13 * 4)) << "right 6, bottom 13";
    EXPECT_EQ(c[15], 0u | (5 * 4)) << "left written as 0";
    EXPECT_EQ(c[17], (320u << 16) | 0) << "S' = 0 + 10 texels of 32";
    EXPECT_EQ(c[19], (1024u << 16) | 1024u) << "one texel per pixel";
}

// The load tile treats two 4-bit texels as one byte: 64 texels make 32 bytes a row, hence width
// field 31 and a line of 4 eight-byte words. The load's right edge is 63 * 4 / 2 = 126 quarter
// units, while the render tile keeps the full 252.
TEST(Sprites, FourBitTexelsLoadAsBytePairs) {
    SpriteWorld w;
    w.image(2, 0, 64, 16);
    kiln::write16(w.rdram, kImage + image::kPalette, 5);
    w.call(sprite_load_texture_block, {kPointer, kImage, 0, 0, 63, 15});
    const Words c = w.commands();
    ASSERT_EQ(c.size(), 14u);
    EXPECT_EQ(c[0], 0xFD000000u | (2u << 21) | (1u << 19) | 31) << "width in 8-bit units";
    EXPECT_EQ(c[2], 0xF5000000u | (2u << 21) | (1u << 19) | (4u << 9)) << "line 4";
    EXPECT_EQ(c[7], 0x07000000u | (63u << 13) | (15u << 2)) << "s1 halved";
    EXPECT_EQ(c[10], 0xF5000000u | (2u << 21) | (4u << 9)) << "the render tile keeps 4-bit texels";
    // The palette number sits at bit 20, 5 << 20 being 0x00500000; the remaining bits clamp both
    // axes.
    EXPECT_EQ(c[11], 0x00580200u) << "palette 5";
    EXPECT_EQ(c[12], 0xF2000000u);
    EXPECT_EQ(c[13], (63u << 14) | (15u << 2));
    w.image(0, 4, 64, 16);
    w.call(sprite_load_texture_block, {kPointer, kImage, 0, 0, 63, 15});
    // The pointer was not rewound, so an unchanged 14 words means that the second call added none.
    EXPECT_EQ(w.commands().size(), 14u) << "a size above 3 appends nothing";
}

TEST(Sprites, ColourIndexedImagesLoadTheirPaletteFirst) {
    SpriteWorld w;
    w.image(2, 0, 8, 8);
    kiln::write16(w.rdram, kImage + image::kPalette, 3);
    kiln::write32(w.rdram, kImage + image::kPaletteAddress, 0x80330000);
    w.call(sprite_draw_paletted, {kPointer, kImage, 0, 0, kiln::f32_bits(1.0f), kiln::f32_bits(1.0f)});
    const Words c = w.commands();
    // Compares the palette set-up alone, without the strip that follows. The palette's place in
    // TMEM is 0x100 + 3 * 16 = 0x130, and 0x3C000 is 15 << 14, the last index of 16 colours.
    EXPECT_EQ(Words(c.begin(), c.begin() + 14),
              (Words{0xFD100000, 0x80330000, 0xE8000000, 0, 0xF5000130, 0x07000000, 0xE6000000, 0, 0xF0000000,
                     0x0703C000, 0xE7000000, 0, 0xE3001001, 0x00008000}));
}

TEST(AssetStream, LoadsRawOrPackedAndStaysUnloadedWhenItCannot) {
    struct Row {
        const char* name;
        uint32_t packed;
        uint32_t length;
        uint32_t bump;
        int32_t decode;
        uint32_t texels;
    };
    // The expected texels start 512 bytes into the block, past a palette of 256 two-byte colours.
    // The odd length 0x101 exercises the rounding of the raw allocation.
    const Row rows[] = {
        {"raw", 0, 0x101, 0x80340000, 0, 0x80340000 + 512},
        {"packed", 1, 0x100, 0x80340000, 0, 0x80340000 + 512},
        {"no room", 0, 0x100, 0, 0, 0},
        {"packed, no room", 1, 0x100, 0, 0, 0},
        {"packed past the scratch region", 1, 0x44E52, 0x80340000, 0, 0},
        {"a block that does not decode", 1, 0x100, 0x80340000, -1, 0},
        {"an unpacked size past the console's memory", 1, 0x100, 0x80340000, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteWorld w;
        w.image(2, 1, 16, 16);
        // Clears the address planted by the constructor, so that a failed load is seen as 0.
        kiln::write32(w.rdram, kImage + image::kTexels, 0);
        kiln::write32(w.rdram, kImage + image::kCartStart, 0xB0100000);
        kiln::write32(w.rdram, kImage + image::kCartEnd, 0xB0100000 + row.length);
        // The case is picked by the row's name, so renaming that row changes what the fake read
        // delivers.
        const bool huge = std::string(row.name).find("past the console") != std::string::npos;
        auto& dma = w.fake(kRomDmaRead, "rom_dma_read").does([huge](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, kiln::arg_u32(c, 1), huge ? 0xFFFFFFFF : 0x400);  // the staged block's unpacked size
        });
        auto& bump = w.fake(kBumpAlloc8, "bump_alloc8").returns(row.bump);
        w.fake(kLzariDecode, "lzari_decode").returns(static_cast<uint32_t>(row.decode));
        w.call(asset_stream_load, {kImage, row.packed});
        EXPECT_EQ(w.u32(kImage + image::kTexels), row.texels);
        if (huge) {
            // The unpacked size is known only after the read, so this refusal falls between the
            // read and the allocation.
            EXPECT_EQ(bump.call_count(), 0u) << "nothing is allocated for it";
        } else if (row.packed != 0 && row.length <= 0x44E50) {
            EXPECT_EQ(bump.calls().at(0).args[0], 0x400u) << "the unpacked size";
        } else if (row.packed == 0) {
            EXPECT_EQ(bump.calls().at(0).args[0], (row.length + 1) & ~1u) << "the length made even";
        } else {
            // An oversized packed block is refused from its cartridge length alone, before
            // anything is read into the scratch region.
            EXPECT_EQ(dma.call_count(), 0u);
        }
    }
}

}  // namespace
}  // namespace game
