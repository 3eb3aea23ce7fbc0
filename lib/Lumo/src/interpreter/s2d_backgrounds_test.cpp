// The 2D microcodes' background commands: what they draw at the edges of their records.
#include "s2d_backgrounds.hpp"

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::InterpreterHarness;
using testing::ListWriter;

// The tests write no pixels at kImage, because they check rectangle counts, areas and coordinates
// rather than texels.
constexpr uint32_t kRecord = 0x1000;
constexpr uint32_t kImage = 0x20000;

// The defaults describe a 320 × 240 16-bit picture at the top left of the screen. Sizes and frame
// positions are in quarter pixels, so 320 * 4 is 320 pixels, while image positions are in 1/32
// texel.
struct Record {
    uint16_t imageX = 0, imageW = 320 * 4, imageY = 0, imageH = 240 * 4;
    int16_t frameX = 0, frameY = 0;
    uint16_t frameW = 320 * 4, frameH = 240 * 4;
    uint8_t fmt = 0, siz = 2;
    uint16_t flip = 0;
    uint16_t word28 = 1024;  // scaleW (1-cycle)
    uint16_t word30 = 1024;  // scaleH (1-cycle) or tmemH (copy)

    // Bytes 20, 21, 24 and 25 of the record are not written and keep what the RAM already holds,
    // so a test that needs those fields has to write them itself.
    void write(FakeRDRAM& ram) const {
        ram.half(kRecord + 0, imageX);
        ram.half(kRecord + 2, imageW);
        ram.half(kRecord + 4, static_cast<uint16_t>(frameX));
        ram.half(kRecord + 6, frameW);
        ram.half(kRecord + 8, imageY);
        ram.half(kRecord + 10, imageH);
        ram.half(kRecord + 12, static_cast<uint16_t>(frameY));
        ram.half(kRecord + 14, frameH);
        ram.word(kRecord + 16, kImage);
        ram.byte(kRecord + 22, fmt);
        ram.byte(kRecord + 23, siz);
        ram.half(kRecord + 26, flip);
        ram.half(kRecord + 28, word28);
        ram.half(kRecord + 30, word30);
    }
};

// When no frame reached the sink, workload stays null and draws stays 0, so a check of draws above
// 0 also guards the later reads through the pointer.
struct Drawn {
    uint32_t draws = 0;
    uint32_t loads = 0;
    FixedPointRect area;
    const Workload* workload = nullptr;
};

// Runs one S2DEX background command (0x01 1-cycle, 0x02 copy) in the matching cycle type.
Drawn drawBackground(InterpreterHarness& h, uint8_t opcode, const Record& record) {
    // The record has to be in RAM before the run, since the list carries just its address.
    record.write(h.ram);
    ListWriter(h.ram, 0x100)
        .colorImage(0x80000, 320)
        .scissor(0, 0, 1280, 960)
        .otherMode(opcode == 0x02 ? 0x200000u : 0u, 0)
        .cmd(0xFCFFFFFFu, 0xFFFCF279u)
        .cmd(static_cast<uint32_t>(opcode) << 24, kRecord)
        .fullSync()
        .cmd(0xB8000000u, 0);
    h.run(0x100);
    Drawn drawn;
    if (h.sink.last == nullptr) return drawn;
    drawn.workload = h.sink.last;
    drawn.draws = h.sink.last->drawCallCount;
    drawn.loads = static_cast<uint32_t>(h.sink.last->drawData.loadOperations.size());
    // This reads the first framebuffer pair even when nothing was drawn, so it counts on the
    // list's colour image and background command leaving at least one pair in the frame.
    drawn.area = h.sink.last->fbPairs[0].drawColorArea;
    return drawn;
}

TEST(Backgrounds, EdgesOfTheRecord) {
    struct Case {
        const char* name;
        uint8_t opcode;
        Record record;
        uint32_t draws;
        int32_t bottomRow;  // of the drawn area, when anything is drawn
    };
    // Starts from the default record and applies one edit, so a row of the table names just the
    // fields that make its case.
    const auto with = [](auto edit) {
        Record r;
        edit(r);
        return r;
    };
    // Copy strips take their height from word30 in quarter lines: 24 is 6 lines, so 240 lines give
    // 40 rectangles. With 100 lines, 16 strips cover 96 and the last 4 lines stay undrawn. In
    // 1-cycle mode a 640-byte line fits 6 times into the 4096 bytes of TMEM, again 40 strips. The
    // colour-indexed row 16000 / 4 = 4000 bytes long exceeds the 2048 bytes left beside the
    // palette, so no row fits.
    const Case cases[] = {
        {"copy, strips of 6 lines", 0x02, with([](Record& r) { r.word30 = 24; }), 40, 240},
        {"copy, a partial last strip is not drawn", 0x02, with([](Record& r) {
             r.word30 = 24;
             r.imageH = r.frameH = 100 * 4;
         }),
         16, 96},
        {"copy, strip height 0", 0x02, with([](Record& r) { r.word30 = 0; }), 0, 0},
        {"copy, colour-indexed strip height 1", 0x02, with([](Record& r) {
             r.word30 = 1;
             r.fmt = 2;
             r.siz = 1;
         }),
         0, 0},
        {"1-cycle, unscaled (the last row snaps to the scissor)", 0x01, Record{}, 40, 240},
        {"1-cycle, entirely right of the scissor", 0x01, with([](Record& r) { r.frameX = 400 * 4; }), 0, 0},
        {"1-cycle, entirely below the scissor", 0x01, with([](Record& r) { r.frameY = 300 * 4; }), 0, 0},
        {"1-cycle, image without width", 0x01, with([](Record& r) { r.imageW = 0; }), 0, 0},
        {"1-cycle, image without height", 0x01, with([](Record& r) { r.imageH = 0; }), 0, 0},
        {"1-cycle, lines too long for one load", 0x01, with([](Record& r) {
             r.fmt = 2;
             r.siz = 1;
             r.imageW = r.frameW = 16000;
         }),
         0, 0},
    };
    for (const Case& c : cases) {
        // A new harness per case keeps the draw and load counts, and the record in RAM, from
        // carrying over.
        InterpreterHarness h(1u << 20, GBIType::S2DEX);
        const Drawn drawn = drawBackground(h, c.opcode, c.record);
        ASSERT_NE(drawn.workload, nullptr) << c.name;
        EXPECT_EQ(drawn.draws, c.draws) << c.name;
        if (c.draws > 0) {
            EXPECT_EQ(drawn.area.bottom(true), c.bottomRow) << c.name;
        }
    }
}

TEST(Backgrounds, ScaleAndFlipReachTheRectangles) {
    // A scale of 0 is taken as 1/1024: each pixel steps 1/1024 texel.
    {
        InterpreterHarness h(1u << 20, GBIType::S2DEX);
        Record r;
        r.word28 = 0;
        const Drawn drawn = drawBackground(h, 0x01, r);
        ASSERT_GT(drawn.draws, 0u);
        // An unscaled record has 1024 in word28, a step of one whole texel, so 1 here is the
        // smallest step the field can hold.
        EXPECT_EQ(drawn.workload->fbPairs[0].projections[0].drawCalls[0].rectDsdx, 1);
    }
    // Flipped, the s coordinate starts at -(x AND (u - 1)) - spanS: here x = 5 (10.5) and the span
    // is the 319 visible pixels, 319 × 32.
    for (const bool flipped : {false, true}) {
        InterpreterHarness h(1u << 20, GBIType::S2DEX);
        Record r;
        r.imageX = 5;
        r.flip = flipped ? 1 : 0;
        const Drawn drawn = drawBackground(h, 0x01, r);
        ASSERT_GT(drawn.draws, 0u);
        // The first float is the s of the first vertex, in texels. Unflipped it is 5 / 32 =
        // 0.15625, flipped (-5 - 10208) / 32 = -319.15625. Both are exact in a float.
        const float s = drawn.workload->drawData.triTcFloats[0];
        EXPECT_FLOAT_EQ(s, flipped ? static_cast<float>(-5 - 319 * 32) / 32.0f : 5.0f / 32.0f) << flipped;
    }
}

TEST(Backgrounds, AFastPathImageIsOneRectangleUnderItsMarker) {
    struct Replacements : TextureReplacements {
        // Claims a replacement for whatever hash is asked, which is what sends the image down the
        // fast path. Without it the same two records draw 40 strips, as the table above shows.
        bool hasReplacement(uint64_t) override { return true; }
    } replacements;
    for (const uint8_t opcode : {uint8_t{0x01}, uint8_t{0x02}}) {
        InterpreterHarness h(1u << 20, GBIType::S2DEX);
        h.state.setTextureReplacements(&replacements);
        Record r;
        // The same word is the strip height for a copy and the vertical scale for 1-cycle, so its
        // value has to follow the opcode.
        r.word30 = opcode == 0x02 ? 24 : 1024;
        const Drawn drawn = drawBackground(h, opcode, r);
        EXPECT_EQ(drawn.draws, 1u) << int(opcode);
        EXPECT_EQ(drawn.loads, 1u) << int(opcode);
        ASSERT_EQ(drawn.workload->s2dCommands.size(), 1u) << int(opcode);
        const S2DCommand& marker = drawn.workload->s2dCommands[0];
        EXPECT_EQ(marker.drawCount, 1u);
        // Checked before the hash comparison below, which two zeros would also satisfy.
        EXPECT_NE(marker.command, 0u);
        // The draw samples the whole image under its hash.
        EXPECT_EQ(drawn.workload->drawData.callTiles[0].textureHash, marker.command);
    }
}

}  // namespace
}  // namespace Lumo
