// The F3D family's, F3DEX's and the 2D microcodes' tables, through display lists.
#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::InterpreterHarness;
using testing::ListWriter;
using namespace testing::sample;

// Viewport, camera and model in the F3D family's encoding (matrix params: 1 projection, 2 load).
void f3dCamera(FakeRDRAM& ram, ListWriter& dl) {
    ram.viewport(kViewport, 640, 480, 511, 640, 480, 511);
    ram.matrix(kProjection, screenOrtho());
    ram.matrix(kModelA, translation(10, 20));
    // The four corners are (0,0), (10,10), (20,0) and (30,10), 16 bytes apart. Their colour words
    // differ by one, so no two vertices are identical.
    for (uint32_t i = 0; i < 4; i++)
        ram.vertex(kVerticesA + 16 * i, static_cast<int16_t>(10 * i), static_cast<int16_t>(i % 2 * 10), 0, 0, 0,
                   0x10203040u + i);
    // With the parameter bits above, 0x03 loads the projection matrix and 0x02 loads the
    // model-view matrix. Both replace what was there, so a case does not depend on earlier
    // matrices.
    dl.cmd(0x03800010u, kViewport).cmd(0x01030040u, kProjection).cmd(0x01020040u, kModelA);
}

// Runs one short list per dialect and compares the recorded face indices, which shows how that
// dialect scales and packs vertex slots. A case loads the four vertices of f3dCamera and then
// sends its triangle commands.
TEST(Dialects, TrianglesReachTheirSlots) {
    struct Case {
        const char* name;
        GBIType type;
        // A plain function pointer takes lambdas without captures, so the lists can use namespace
        // constants but no locals of the test.
        void (*list)(ListWriter&);
        std::vector<uint32_t> faces;
    };
    // Slots are stored multiplied by a factor of the dialect: 0x0A, 0x14, 0x1E are 10, 20, 30,
    // which over 10 give 1, 2, 3. The F3DGE007 command splits a triangle between the words: the
    // low byte 0x21 of w1 gives slots 1 and 2, and the low nibble 3 of w0 gives the third. Its
    // second triangle takes 2 and 3 from byte 0x32 and 1 from the next nibble of w0.
    const Case cases[] = {
        {"F3D triangle, slots times 10",
         GBIType::F3D,
         [](ListWriter& dl) { dl.cmd(0x04300040u, kVerticesA).cmd(0xBF000000u, 0x000A141Eu); },
         {1, 2, 3}},
        {"F3D quadrangle",
         GBIType::F3D,
         [](ListWriter& dl) { dl.cmd(0x04300040u, kVerticesA).cmd(0xB5000000u, 0x000A141Eu); },
         {0, 1, 2, 0, 2, 3}},
        {"F3D forced matrix consumes four commands",
         GBIType::F3D,
         [](ListWriter& dl) {
             // The forced matrix swallows itself and the three commands behind it, so the three
             // identical triangles must leave no faces. The fourth, with 0x00, 0x14, 0x0A, draws
             // slots 0, 2, 1.
             dl.cmd(0x04300040u, kVerticesA)
                 .cmd(0x039E0040u, kProjection)
                 .cmd(0xBF000000u, 0x000A141Eu)
                 .cmd(0xBF000000u, 0x000A141Eu)
                 .cmd(0xBF000000u, 0x000A141Eu)
                 .cmd(0xBF000000u, 0x0000140Au);
         },
         {0, 2, 1}},
        {"F3DEX triangle, slots times 2",
         GBIType::F3DEX,
         [](ListWriter& dl) { dl.cmd(0x0400103Fu, kVerticesA).cmd(0xBF000000u, 0x00020406u); },
         {1, 2, 3}},
        {"F3DEX two triangles",
         GBIType::F3DEX,
         [](ListWriter& dl) { dl.cmd(0x0400103Fu, kVerticesA).cmd(0xB1000000u | 1 << 9 | 2 << 1, 2 << 9 | 3 << 1); },
         {0, 1, 2, 0, 2, 3}},
        {"F3DEX quadrangle",
         GBIType::F3DEX,
         [](ListWriter& dl) { dl.cmd(0x0400103Fu, kVerticesA).cmd(0xB5000000u, 1 << 17 | 2 << 9 | 3 << 1); },
         {0, 1, 2, 0, 2, 3}},
        {"F3DGE007 four-triangle command with one byte",
         GBIType::F3DGE007,
         [](ListWriter& dl) { dl.cmd(0x04300040u, kVerticesA).cmd(0xB1000003u, 0x00000021u); },
         {1, 2, 3}},
        {"F3DGE007 four-triangle command with two bytes",
         GBIType::F3DGE007,
         [](ListWriter& dl) { dl.cmd(0x04300040u, kVerticesA).cmd(0xB1000013u, 0x00003221u); },
         {1, 2, 3, 2, 3, 1}},
        {"F3DGE007 four-triangle command with w1 0",
         GBIType::F3DGE007,
         [](ListWriter& dl) { dl.cmd(0x04300040u, kVerticesA).cmd(0xB1000003u, 0); },
         {}},
        {"Wave Race triangle, slots times 5",
         GBIType::F3DWaveRace,
         [](ListWriter& dl) { dl.cmd(0x04000800u, kVerticesA).cmd(0xBF000000u, 0x00050A0Fu); },
         {1, 2, 3}},
        {"Wave Race two triangles",
         GBIType::F3DWaveRace,
         [](ListWriter& dl) { dl.cmd(0x04000800u, kVerticesA).cmd(0xB1000005u, 0x00000A0Fu); },
         {0, 0, 1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        // A new harness per case keeps vertices, matrices and frames of one dialect out of the
        // next.
        InterpreterHarness h(1u << 20, c.type);
        ListWriter dl(h.ram, 0x4000);
        f3dCamera(h.ram, dl);
        c.list(dl);
        // The full sync has to precede the end command, because it is what submits the frame that
        // the sink is checked for.
        dl.fullSync().cmd(0xB8000000u, 0);
        h.run(0x4000);
        // ASSERT leaves the whole test on failure, which protects the access through last below
        // but also skips the remaining cases.
        ASSERT_EQ(h.sink.frames.size(), 1u) << c.name;
        EXPECT_EQ(h.sink.last->drawData.faceIndices, c.faces) << c.name;
    }
}

TEST(Dialects, ColorIndexedVerticesTakeTheirColourFromTheTable) {
    InterpreterHarness h(1u << 20, GBIType::F3DPD);
    constexpr uint32_t kVertices = 0x2800, kTable = 0x3000;
    for (uint32_t i = 0; i < 3; i++) {
        h.ram.half(kVertices + 12 * i, static_cast<uint16_t>(10 * i));
        h.ram.half(kVertices + 12 * i + 2, 7);
        // Vertices here take 12 bytes, and byte 7 is a byte offset into the colour table, not a
        // colour. The reversed offsets make a reader that ignores them fail.
        h.ram.byte(kVertices + 12 * i + 7, static_cast<uint8_t>(8 * (2 - i)));  // colour offsets 16, 8, 0
    }
    for (uint32_t k = 0; k < 24; k++) h.ram.byte(kTable + k, static_cast<uint8_t>(0xA0 + k));
    ListWriter dl(h.ram, 0x4000);
    f3dCamera(h.ram, dl);
    // The table address is sent before the vertices that refer to it. 0x24 is the load's size, 3
    // times 12 bytes, and 0x00, 0x0A, 0x14 are slots 0, 1, 2.
    dl.cmd(0x07000000u, kTable).cmd(0x04200024u, kVertices).cmd(0xBF000000u, 0x00000A14u).fullSync();
    h.run(0x4000);
    ASSERT_EQ(h.sink.frames.size(), 1u);
    const DrawData& data = h.sink.last->drawData;
    ASSERT_EQ(data.normColBytes.size(), 12u);
    const std::vector<uint8_t> expected = {0xB0, 0xB1, 0xB2, 0xB3, 0xA8, 0xA9, 0xAA, 0xAB, 0xA0, 0xA1, 0xA2, 0xA3};
    EXPECT_EQ(data.normColBytes, expected);
    // Positions are three floats per vertex, so elements 3 and 4 are x and y of vertex 1.
    EXPECT_FLOAT_EQ(data.posFloats[3], 10.0f);
    EXPECT_FLOAT_EQ(data.posFloats[4], 7.0f);
}

TEST(Dialects, TwoDTextureRectanglesNeedTheirHalfCommand) {
    struct Case {
        const char* name;
        GBIType type;
        uint32_t half;
        uint32_t draws;
    };
    const Case cases[] = {
        {"S2DEX with RDP half 1 next", GBIType::S2DEX, 0xB4, 1},
        {"S2DEX with something else next", GBIType::S2DEX, 0xB3, 0},
        {"S2DEX2 with RDP half 1 next", GBIType::S2DEX2, 0xE1, 1},
        {"S2DEX2 with something else next", GBIType::S2DEX2, 0xF1, 0},
    };
    for (const Case& c : cases) {
        InterpreterHarness h(1u << 20, c.type);
        // The two dialects end a list with different opcodes, so the list must be closed with the
        // one its table knows.
        const uint32_t end = c.type == GBIType::S2DEX ? 0xB8000000u : 0xDF000000u;
        // Rectangle and scissor coordinates are in quarter pixels: 40 is 10 pixels, and 1280 by
        // 960 is 320 by 240.
        ListWriter(h.ram, 0x100)
            .colorImage(kColorImage, 320)
            .scissor(0, 0, 1280, 960)
            .cmd(0xE4000000u | 40 << 12 | 40, 0 << 24 | 0 << 12 | 0)
            .cmd(c.half << 24, 0x12345678)
            .cmd(c.half << 24, 0x04000400)
            .cmd(end, 0);
        h.run(0x100);
        // This list has no full sync, so the pending draw call is flushed by hand before it is
        // counted.
        h.state.flushDrawCall();
        EXPECT_EQ(h.state.workload().drawCallCount, c.draws) << c.name;
        // Without the rectangle the following commands run as themselves (both are RDP half 2 here).
        if (c.draws == 0) {
            // Finding the second value and not 0x12345678 shows that both commands ran, the later
            // one last.
            EXPECT_EQ(h.state.rdpHalf2, 0x04000400u) << c.name;
        }
    }
}

// An object texture record: a block load of 64 16-bit texels.
void writeObjectLoad(FakeRDRAM& ram, uint32_t at, uint16_t sid, uint32_t flag) {
    // The selector sid and the flag decide whether a load can be skipped. The last word is the
    // mask, and with every bit set the whole flag takes part in the comparison.
    ram.word(at, 0x00000033u);
    ram.word(at + 4, 0x20000);
    ram.half(at + 8, 0);
    ram.half(at + 10, 63);
    ram.half(at + 12, 0x800);
    ram.half(at + 14, sid);
    ram.word(at + 16, flag);
    ram.word(at + 20, 0xFFFFFFFFu);
}

TEST(Dialects, ObjectTextureLoadsSkipWhatIsAlreadyLoaded) {
    InterpreterHarness h(1u << 20, GBIType::S2DEX2);
    writeObjectLoad(h.ram, 0x1000, 0, 1);
    writeObjectLoad(h.ram, 0x1020, 0, 2);
    writeObjectLoad(h.ram, 0x1040, 16, 1);
    // Returns the running total of load operations, not those of this run, since nothing clears
    // the workload in between. A skipped load therefore shows as an unchanged number.
    const auto load = [&](uint32_t record) {
        ListWriter(h.ram, 0x100).cmd(0x05000017u, record).cmd(0xDF000000u, 0);
        h.run(0x100);
        return h.state.workload().drawData.loadOperations.size();
    };
    EXPECT_EQ(load(0x1000), 1u);
    EXPECT_EQ(load(0x1000), 1u);  // same flag: already there
    EXPECT_EQ(load(0x1020), 2u);
    EXPECT_EQ(load(0x1040), 3u);  // a selector without a status word loads every time
    EXPECT_EQ(load(0x1040), 4u);
    h.startTask(GBIType::S2DEX2);  // clears the status words
    // Flag 2 was the last one stored for selector 0, so without the reset this load would be
    // skipped and the total would stay at 4.
    EXPECT_EQ(load(0x1020), 5u);
    const LoadOperation& last = h.state.workload().drawData.loadOperations.back();
    EXPECT_EQ(last.type, LoadOperationType::Block);
    EXPECT_EQ(last.texture.address, 0x20000u);
    // The record's 63 arrives multiplied by four, as 252, while 0x800 is passed on unchanged.
    EXPECT_EQ(last.lrs, 63 * 4);
    EXPECT_EQ(last.lrt, 0x800);
}

}  // namespace
}  // namespace Lumo
