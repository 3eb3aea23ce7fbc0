/*
 * Runs the font routines on simulated console memory and checks the rectangles they draw, the
 * widths they return and the font entry they store. FontWorld plants one font with round numbers,
 * so that every expected position can be worked out by hand, and replaces the rectangle routine
 * with a fake that records its arguments. Its helpers plant a string, call the text-box routine
 * and turn the recorded calls into positions. Recorded calls pile up within a world, so tests that
 * compare rectangles case by case build a new one for each case. The loading tests also replace
 * the allocator and the cartridge transfer, and the failing load runs in a child process.
 */
#include "sound/fonts.hpp"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/plant.hpp"
#include "testing/game_world.hpp"

namespace {

using namespace game::fonts;
using game::testing::GameWorld;

constexpr uint32_t kMetricsAddress = 0x80410000;
constexpr uint32_t kSpriteRecord = 0x80420000;
// The routines get the address of kDlWord, the word that holds the display-list pointer, and not
// kDl itself, which is the pointer's first value.
constexpr uint32_t kDlWord = 0x80430000;
constexpr uint32_t kDl = 0x80440000;
constexpr uint32_t kText = 0x80450000;
constexpr uint32_t kFont = 1;

// Font 1: every glyph 8 wide and 10 high at texture column 8 x glyph, row 2; space 4; fixed advance 6;
// sprite_draw_texrect recorded, writing one command per rectangle.
struct FontWorld : GameWorld {
    // Four arguments come in registers and the six recorded here come from the stack: the texture
    // rectangle and the two scales.
    kiln::testing::FakeFunction& texrect = fake(game::kSpriteDrawTexrect, "sprite_draw_texrect")
                                               .records_stack_args(6)
                                               .does([](uint8_t* r, RegisterContext* c) {
                                                   // Argument 0 is the address of a pointer, so the
                                                   // fake moves the word found there on by 8 bytes, the
                                                   // size of one command.
                                                   const uint32_t word = kiln::arg_u32(c, 0);
                                                   kiln::write32(r, word, kiln::read32(r, word) + 8);
                                               });
    FontWorld() {
        // A glyph record is three halfwords: texture column, texture row and width. Glyph 80 gets
        // width 0, which the ':' case relies on; glyph 61 would sit at column 488.
        for (uint32_t g = 0; g < 81; ++g)
            kiln::testing::plant_halfwords(rdram, kMetricsAddress + 6 * g,
                                           {static_cast<uint16_t>(8 * g), 2, g == 80 ? uint16_t{0} : uint16_t{8}});
        // The entry holds height 10, fixed advance 6 and space 4 as halfwords, then at +8 and +12
        // the addresses of the sprite record and the metrics. For font 1 it starts 16 bytes into
        // the table.
        const uint32_t e = kTable + 16 * kFont;
        kiln::testing::plant_halfwords(rdram, e, {10, 6, 4, 0});
        kiln::testing::plant_words(rdram, e + 8, {kSpriteRecord, kMetricsAddress});
        kiln::write32(rdram, kDlWord, kDl);
    }
    // The x, y of each rectangle drawn, and the glyph's texture column u0.
    struct Rect {
        int32_t x, y;
        uint32_t u0;
        bool operator==(const Rect&) const = default;
    };
    // Keeps the order of drawing, so comparing whole lists also checks the order of the
    // characters.
    std::vector<Rect> rects() const {
        std::vector<Rect> out;
        for (const auto& c : texrect.calls())
            out.push_back({static_cast<int32_t>(c.args[2]), static_cast<int32_t>(c.args[3]), c.stack_args[0]});
        return out;
    }
    // The string is always planted at the same address, so a second call overwrites the first
    // text.
    uint32_t text(const std::string& s) {
        kiln::testing::plant_string(rdram, kText, s);
        return kText;
    }
    // Lays the text out from x 20, y 30 with a horizontal scale of 1. The routine takes ten
    // arguments, six of them on the stack from +0x10 to +0x24, so the frame has to be 0x28 bytes
    // to hold the last one.
    uint32_t box(const std::string& s, int32_t width, int32_t limit, uint16_t alignment = 0, float sy = 1.0f) {
        kiln::StackFrame frame(ctx, 0x28);
        return call(game::font_draw_text_box,
                    {kDlWord, text(s), kFont, 20, 30, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(sy),
                     static_cast<uint32_t>(width), alignment, static_cast<uint32_t>(limit)});
    }
};

// Texture column of a letter's glyph; valid for letters only. 'H' is glyph 7, column 56; 'a' is
// 0x61 - 0x47 = 26, column 208, right after the 26 capitals.
uint32_t u(char c) { return 8 * (c >= 'a' ? static_cast<uint32_t>(c - 0x47) : static_cast<uint32_t>(c - 0x41)); }

TEST(Fonts, GlyphIndicesFollowTheCharacterTable) {
    FontWorld w;
    struct Case {
        uint8_t c;
        uint32_t glyph;
    };
    // 0xFFFF means no glyph. 0x7B follows 'z' directly and has none, while 0x7E further on has
    // one, so the table cannot be replaced by a simple upper bound.
    for (const Case& c : {Case{0x20, 0xFFFF}, Case{0x24, 0xFFFF}, Case{0x7B, 0xFFFF}, Case{0x3A, 80}, Case{0x61, 26},
                          Case{0x41, 0}, Case{0x39, 61}, Case{0x2E, 62}, Case{0x23, 79}, Case{0x7E, 78}})
        EXPECT_EQ(w.call(game::font_glyph_index, {c.c}), c.glyph) << int{c.c};
}

TEST(Fonts, CharactersAdvanceByTheirWidthTheSpaceOrTheFixedAdvance) {
    struct Case {
        const char* name;
        uint8_t c;
        bool fixed;
        int32_t advance;
        bool drawn;
    };
    // The horizontal scale is 2, so the glyph advances 8 x 2 = 16, the space 4 x 2 = 8 and the
    // fixed mode 6 x 2 = 12, for the space too. A missing glyph advances by nothing, and a glyph
    // of width 0 stays at 0 even in fixed mode.
    const Case cases[] = {
        {"a glyph", 'B', false, 16, true},  {"a glyph, fixed width", 'B', true, 12, true},
        {"a space", ' ', false, 8, false},  {"a space, fixed width", ' ', true, 12, false},
        {"no glyph", '$', false, 0, false}, {"a glyph of width 0", ':', true, 0, false},
    };
    for (const Case& c : cases) {
        FontWorld w;
        kiln::write16(w.rdram, kFixedWidth, c.fixed ? 1 : 0);
        kiln::StackFrame frame(w.ctx, 0x20);
        EXPECT_EQ(
            static_cast<int32_t>(w.call(game::font_draw_char, {kDlWord, c.c, kFont, 5, 7, std::bit_cast<uint32_t>(2.0f),
                                                               std::bit_cast<uint32_t>(1.0f)})),
            c.advance)
            << c.name;
        EXPECT_EQ(w.texrect.call_count(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn) {
            // 'B' is glyph 1: its rectangle starts at column 8, row 2 and ends at 8 + 8 = 16 and 2
            // + 10 = 12. Both drawn cases expect the same arguments, so the fixed mode changes the
            // advance and not the picture.
            const auto call = w.texrect.calls()[0];
            EXPECT_EQ(call.args[1], kSpriteRecord) << c.name;
            EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{8, 2, 16, 12, std::bit_cast<uint32_t>(2.0f),
                                                              std::bit_cast<uint32_t>(1.0f)}))
                << c.name << ": u0, v0, u1, v1 and the scales";
            EXPECT_EQ(kiln::read32(w.rdram, kDlWord), kDl + 8) << c.name << ": the pointer is written back";
        }
    }
}

TEST(Fonts, NumbersAreDrawnAlignedOnTheirMeasuredWidth) {
    struct Case {
        const char* name;
        bool hex;
        uint32_t value;
        uint16_t alignment;
        std::string shown;
        // The x argument is 100 in every case. "45" measures 17, so right alignment starts at 83,
        // and centring takes off 17 / 2 with the fraction dropped, which gives 92.
        int32_t first_x;
    };
    // Width of n glyphs: 8n + 1.
    const Case cases[] = {
        {"negative", false, static_cast<uint32_t>(-45), 0, "-45", 100},
        {"zero", false, 0, 0, "0", 100},
        {"right aligned", false, 45, 1, "45", 100 - 17},
        {"centred", false, 45, 2, "45", 100 - 8},
        {"hexadecimal", true, 0x1F, 0, "0000001F", 100},
    };
    for (const Case& c : cases) {
        FontWorld w;
        kiln::StackFrame frame(w.ctx, 0x20);
        w.call(c.hex ? game::font_draw_hex : game::font_draw_number,
               {kDlWord, c.value, kFont, 100, 7, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(1.0f),
                c.alignment});
        const auto rects = w.rects();
        // One rectangle per character: zero still draws one digit, and hexadecimal is padded to
        // eight. The check ends the test on a mismatch, because the lines below index the list by
        // character.
        ASSERT_EQ(rects.size(), c.shown.size()) << c.name;
        EXPECT_EQ(rects[0].x, c.first_x) << c.name;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // The expected glyph comes from the routine that the first test checks; it is called
            // after the rectangles were copied out.
            const uint32_t glyph = w.call(game::font_glyph_index, {static_cast<uint8_t>(c.shown[i])});
            EXPECT_EQ(rects[i].u0, 8 * glyph) << c.name << " character " << i;
        }
    }
    FontWorld w;
    // The one added to the width is not scaled: an empty string at scale 3 still gives 1.
    EXPECT_EQ(w.call(game::font_text_width, {w.text(""), kFont, std::bit_cast<uint32_t>(3.0f)}), 1u);
}

TEST(Fonts, TextBoxesWrapAtSpacesBreakOnLineFeedsAndStopAtTheLimit) {
    using Rect = FontWorld::Rect;
    struct Case {
        const char* name;
        std::string text;
        int32_t width;
        int32_t limit;
        uint32_t result;
        std::vector<Rect> rects;
    };
    const Case cases[] = {
        {"third word wraps",
         "ab cd ef",
         45,
         -1,
         1,
         {{20, 30, u('a')}, {28, 30, u('b')}, {40, 30, u('c')}, {48, 30, u('d')}, {20, 40, u('e')}, {28, 40, u('f')}}},
        {"line feeds, one empty line",
         "ab\n\ncd",
         100,
         -1,
         1,
         {{20, 30, u('a')}, {28, 30, u('b')}, {20, 50, u('c')}, {28, 50, u('d')}}},
        {"a limit of 3", "HELLO", 100, 3, 0, {{20, 30, u('H')}, {28, 30, u('E')}, {36, 30, u('L')}}},
        {"no limit",
         "HELLO",
         100,
         -1,
         1,
         {{20, 30, u('H')}, {28, 30, u('E')}, {36, 30, u('L')}, {44, 30, u('L')}, {52, 30, u('O')}}},
        {"a word wider than the box breaks inside",
         "abcdef",
         20,
         -1,
         1,
         {{20, 30, u('a')}, {28, 30, u('b')}, {20, 40, u('c')}, {28, 40, u('d')}, {20, 50, u('e')}, {28, 50, u('f')}}},
        {"box width 0", "ab", 0, -1, 0, {}},
        {"a glyph wider than the box", "ab", 5, -1, 0, {}},
    };
    for (const Case& c : cases) {
        FontWorld w;
        EXPECT_EQ(w.box(c.text, c.width, c.limit), c.result) << c.name;
        EXPECT_EQ(w.rects(), c.rects) << c.name;
    }
}

TEST(Fonts, AFontNeverLoadedHasNoGlyphsToDrawOrMeasure) {
    // A cartridge's sequence may name a font that nothing loaded: its entry holds no metrics.
    FontWorld w;
    constexpr uint32_t kUnloaded = 9;
    // The text has a space as well as letters, so a total of 0 shows that neither gets an advance
    // from an entry without metrics.
    const uint32_t text = w.text("AB C");
    EXPECT_EQ(w.call(game::font_draw_string,
                     {kDlWord, text, kUnloaded, 10, 20, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(1.0f)}),
              0u);
    EXPECT_EQ(w.texrect.call_count(), 0u);
    EXPECT_EQ(w.u32(kDlWord), kDl) << "nothing is written";
    EXPECT_EQ(w.call(game::font_text_width, {text, kUnloaded, std::bit_cast<uint32_t>(1.0f)}), 1u);
}

TEST(Fonts, LoadingReadsTheMetricsIntoBumpMemoryAndScalesTheFixedAdvance) {
    FontWorld w;
    // The allocator's answer is fixed and the faked transfer copies nothing, so the metrics are
    // planted at that address before the load runs.
    auto& bump = w.fake(game::kBumpAlloc8, "bump_alloc8").returns(0x80460000);
    auto& dma = w.fake(0x8010CE60, "osPiStartDma").records_stack_args(2);
    w.fake(0x8010D880, "osRecvMesg");
    w.fake(0x80105DF0, "invalidate_dcache");
    // The metrics the DMA would bring: glyph height 12, fixed advance 5, space 3.
    kiln::testing::plant_halfwords(w.rdram, 0x80460000 + 0x1E6, {12, 5, 3});
    // The advance scale is read from memory and has to be planted. 5 x 1.5 = 7.5 tells truncation,
    // 7, from rounding, 8.
    kiln::writef64(w.rdram, kAdvanceScale, 1.5);
    kiln::writef64(w.rdram, kUnsignedBias, 2147483648.0);
    w.call(game::font_load, {0xB0100000, 0xB01001EC, 0x80470000, 2});
    // The size is the end less the start, 0x1EC = 492 bytes: 81 glyph records of 6 bytes fill
    // 0x1E6, and the three halfwords planted there take the last 6.
    EXPECT_EQ(bump.calls()[0].args[0], 492u);
    EXPECT_EQ(dma.calls()[0].args[3], 0xB0100000u);
    EXPECT_EQ(dma.calls()[0].stack_args, (std::vector<uint32_t>{0x80460000, 492}));
    // Font 2 has its entry 2 x 16 = 32 bytes into the table.
    const uint32_t e = kTable + 32;
    EXPECT_EQ(kiln::read16(w.rdram, e), 12u);
    EXPECT_EQ(kiln::read16(w.rdram, e + 2), 7u) << "5 x 1.5, truncated";
    EXPECT_EQ(kiln::read16(w.rdram, e + 4), 3u);
    EXPECT_EQ(kiln::read32(w.rdram, e + 8), 0x80470000u);
    EXPECT_EQ(kiln::read32(w.rdram, e + 12), 0x80460000u);
}

TEST(Fonts, AFontWithoutMemoryStopsTheProgramNamingIt) {
    FontWorld w;
    w.fake(game::kBumpAlloc8, "bump_alloc8").returns(0);
    // A failed load ends the whole process, which would take the test run with it, so the call is
    // made in a child and judged by its exit code and error output.
    const auto result = kiln::testing::run_in_child([&] { w.call(game::font_load, {0xB0100000, 0xB01001EC, 0, 2}); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("No memory is left for font 2 (492 bytes of metrics)."), std::string::npos) << result.err;
}

}  // namespace
