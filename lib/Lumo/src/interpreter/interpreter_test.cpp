#include "lumo/interpreter/interpreter.hpp"

#include <algorithm>
#include <array>
#include <vector>
#include <xxhash.h>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

using testing::FakeRDRAM;
using testing::FrameCounts;
using testing::InterpreterHarness;
using testing::ListWriter;
using namespace testing::sample;

TEST(Interpreter, RecordsAFrameIntoPairsProjectionsAndDrawCalls) {
    InterpreterHarness h;
    h.run(writeSampleFrame(h.ram));
    ASSERT_EQ(h.sink.frames.size(), 1u);
    // One pair; a rectangle projection and the camera's; the fill rectangle (2 triangles) and one
    // draw of three triangles (a new matrix alone does not split a draw); 4 + 3 vertices.
    EXPECT_EQ(h.sink.frames[0], (FrameCounts{1, 2, 2, 5, 7}));
    EXPECT_EQ(h.miInterrupt & 0x20, 0x20u);
    EXPECT_EQ(h.interruptChecks, 1);

    const Workload& w = *h.sink.last;
    const FramebufferPair& pair = w.fbPairs[0];
    EXPECT_EQ(pair.colorAddress, kColorImage);
    EXPECT_EQ(pair.depthAddress, kDepthImage);
    EXPECT_EQ(pair.flushReason, static_cast<uint32_t>(FlushReason::EndOfFrame));
    // Two world transforms after the default one, each with the vertices it placed.
    ASSERT_EQ(w.drawData.worldTransforms.size(), 3u);
    EXPECT_FLOAT_EQ(w.drawData.worldTransforms[2].m[3][0], 200.0f);
    EXPECT_EQ(w.drawData.worldIndices[6], 2u);
    // The quad lands at pixels 10..50 × 20..50, the triangle at 200..250 × 100..150: the drawn area
    // is the fill rectangle's whole screen, and the quad's corner sits where the viewport puts it.
    // 16.16 matrices place vertices within a twentieth of a pixel.
    EXPECT_NEAR(w.drawData.posScreen[0][0], 10.0f, 0.05f);
    EXPECT_NEAR(w.drawData.posScreen[0][1], 20.0f, 0.05f);
    EXPECT_NEAR(w.drawData.posScreen[6][1], 150.0f, 0.05f);
    EXPECT_EQ(pair.drawColorArea, FixedPointRect(0, 0, 1280, 960));
}

// Triangles under a viewport of 128 × 128 pixels centred at (160, 120), whose clip rectangle (the
// task's clip ratio of 2: 32..288 × -8..248 pixels) reaches past the scissor's top and bottom but not
// its sides. A corner (x, y) lands at pixel (x / 2 + 160, y / 2 + 120). A drawn area takes each
// visible triangle's bounds inside both; a triangle that faces the camera merges the scissor, whether
// it is seen or not; only a draw that writes depth marks depth.
TEST(Interpreter, ATrianglesDrawnAreaIsItsBoundsInsideTheScissorAndTheClipRectangle) {
    using Corner = std::array<int16_t, 2>;
    using Triangle = std::array<Corner, 3>;
    const Triangle big = {{{-400, -300}, {0, 300}, {400, -300}}};      // pixels -40..360 × -30..270
    const Triangle inside = {{{0, 0}, {0, 40}, {40, 0}}};              // pixels 160..180 × 120..140
    const Triangle leftOfClip = {{{-300, 0}, {-300, 20}, {-280, 0}}};  // pixels 10..20 × 120..130
    const Triangle backFacing = {{{0, 0}, {40, 0}, {0, 40}}};
    const FixedPointRect scissor(0, 0, 1280, 960);
    const FixedPointRect none = FixedPointRect::null();
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        bool pairs;  // two triangles a command
        bool depthWrite;
        FixedPointRect color, depth, scissorArea;
    };
    const Case cases[] = {
        {"a triangle past both", {big}, false, true, {128, 0, 1152, 960}, {128, 0, 1152, 960}, scissor},
        {"a triangle inside", {inside}, false, true, {640, 480, 720, 560}, {640, 480, 720, 560}, scissor},
        {"outside the clip rectangle only", {leftOfClip}, false, true, none, none, scissor},
        {"culled", {backFacing}, false, true, none, none, none},
        {"no depth write", {inside}, false, false, {640, 480, 720, 560}, none, scissor},
        {"one command, one seen",
         {leftOfClip, inside},
         true,
         true,
         {640, 480, 720, 560},
         {640, 480, 720, 560},
         scissor},
        {"one command, one culled", {backFacing, big}, true, true, {128, 0, 1152, 960}, {128, 0, 1152, 960}, scissor},
        {"one command, both culled", {backFacing, backFacing}, true, true, none, none, none},
        {"commands merged", {inside, big}, false, true, {128, 0, 1152, 960}, {128, 0, 1152, 960}, scissor},
    };
    float4x4 halves = float4x4::identity();
    halves.m[0][0] = 1.0f / 128.0f;
    halves.m[1][1] = -1.0f / 128.0f;
    for (const Case& c : cases) {
        InterpreterHarness h;
        h.ram.viewport(kViewport, 256, 256, 511, 640, 480, 511);
        h.ram.matrix(kProjection, halves);
        h.ram.matrix(kModelA, float4x4::identity());
        for (uint32_t v = 0; v < 3 * c.triangles.size(); v++) {
            const Corner& corner = c.triangles[v / 3][v % 3];
            h.ram.vertex(kVerticesA + 16 * v, corner[0], corner[1], 0);
        }
        ListWriter dl(h.ram, 0x4000);
        dl.colorImage(kColorImage, 320).depthImage(kDepthImage).scissor(0, 0, 1280, 960);
        dl.otherMode(0, c.depthWrite ? 0x20 : 0).geometryMode(0, 0x400).viewport(kViewport).matrix(kProjection, 0x06);
        dl.matrix(kModelA, 0x02).vertices(kVerticesA, static_cast<uint32_t>(3 * c.triangles.size()), 0);
        if (c.pairs)
            dl.cmd(0x06000000u | 0u << 17 | 1u << 9 | 2u << 1, 3u << 17 | 4u << 9 | 5u << 1);
        else
            for (uint32_t t = 0; t < c.triangles.size(); t++)
                dl.triangle(uint8_t(3 * t), uint8_t(3 * t + 1), uint8_t(3 * t + 2));
        dl.fullSync().end();
        h.run(0x4000);
        ASSERT_NE(h.sink.last, nullptr) << c.name;
        const FramebufferPair& pair = h.sink.last->fbPairs[0];
        EXPECT_EQ(pair.drawColorArea, c.color) << c.name;
        EXPECT_EQ(pair.drawDepthArea, c.depth) << c.name;
        EXPECT_EQ(pair.scissorArea, c.scissorArea) << c.name;
    }
}

TEST(Interpreter, ATaskCutOffForNestingTooDeepLeavesTheNextTaskAnEmptyReturnStack) {
    InterpreterHarness h;
    // A list that calls itself is cut off with the return stack full.
    ListWriter(h.ram, 0x100).call(0x100);
    platform::testing::LogCapture log;
    h.run(0x100);
    ASSERT_TRUE(log.contains("calls nested deeper than"));
    // The next task's call returns, so the command after it runs.
    ListWriter(h.ram, 0x200).call(0x300).fillColor(0x1234).end();
    ListWriter(h.ram, 0x300).end();
    h.startTask();
    h.run(0x200);
    EXPECT_EQ(h.state.rdp->fillColorStack.current(), 0x1234u);
    EXPECT_TRUE(h.state.displayListStack.empty());
}

TEST(Interpreter, AListThatLoopsOverVertexLoadsStopsAtTheFramesRecordingBudget) {
    InterpreterHarness h;
    h.interpreter.recordedBytesLimit = 1u << 20;
    writeSampleFrame(h.ram);
    ListWriter dl(h.ram, 0x6000);
    dl.colorImage(kColorImage, 320).viewport(kViewport).matrix(kProjection, 0x04 | 0x02).matrix(kModelA, 0x02);
    const uint32_t loop = dl.address();
    dl.vertices(kVerticesA, 4, 0).matrix(kModelB, 0x02).branch(loop);
    platform::testing::LogCapture log;
    h.run(0x6000);
    const Workload& w = h.state.workload();
    const size_t recorded = w.drawData.recordedBytes();
    EXPECT_GT(recorded, size_t{1} << 20);
    // At most 256 commands past the check that found the budget spent.
    EXPECT_LT(recorded, (size_t{1} << 20) + 256 * 1024);
    EXPECT_LT(h.interpreter.commandsThisTask, 100000u) << "stopped by the budget, not the command limit";
    EXPECT_TRUE(log.contains("made the frame record"));
}

// Two-triangle commands after the set-up of the sample frame's quad: six commands, then `count`
// commands of its two triangles, and the list ends (or, with `loop`, starts the triangles again).
uint32_t writeTrianglesOfTheQuad(FakeRDRAM& ram, uint32_t count, bool loop) {
    writeSampleFrame(ram);
    ListWriter dl(ram, 0x6000);
    dl.colorImage(kColorImage, 320).scissor(0, 0, 1280, 960).viewport(kViewport).matrix(kProjection, 0x06);
    dl.matrix(kModelA, 0x02).vertices(kVerticesA, 4, 0);
    const uint32_t first = dl.address();
    for (uint32_t k = 0; k < count; k++)
        dl.cmd(0x06000000u | 0u << 17 | 1u << 9 | 2u << 1, 0u << 17 | 2u << 9 | 3u << 1);
    if (loop)
        dl.branch(first);
    else
        dl.end();
    return 0x6000;
}

// Runs of two-triangle commands are recorded together, yet the list still ends at the very command
// the task's limit falls on, wherever that is in a run.
TEST(Interpreter, TwoTriangleCommandsStopAtTheCommandLimit) {
    platform::testing::LogCapture log;
    for (const uint32_t limit : {7u, 43u, 261u, 262u, 263u, 300u, 500u}) {
        InterpreterHarness h;
        const uint32_t dl = writeTrianglesOfTheQuad(h.ram, 300, false);
        h.interpreter.commandLimit = limit;
        h.run(dl);
        h.state.flushDrawCall();
        const uint32_t run = std::min(limit - 6, 300u);
        EXPECT_EQ(testing::countFrame(h.state.workload()).triangles, 2 * run) << limit;
        EXPECT_EQ(h.state.workload().drawData.faceIndices.size(), 6u * run) << limit;
    }
}

// The run is read up to RDRAM's last command, and the list ends there.
TEST(Interpreter, TwoTriangleCommandsUpToTheEndOfRDRAMAreRecordedAndEndTheList) {
    InterpreterHarness h;
    writeSampleFrame(h.ram);
    const uint32_t last = h.ram.size() - 8;
    ListWriter dl(h.ram, 0x6000);
    dl.colorImage(kColorImage, 320).scissor(0, 0, 1280, 960).viewport(kViewport).matrix(kProjection, 0x06);
    dl.matrix(kModelA, 0x02).vertices(kVerticesA, 4, 0).branch(last - 8 * 9);
    ListWriter tail(h.ram, last - 8 * 9);
    for (uint32_t k = 0; k < 10; k++)
        tail.cmd(0x06000000u | 0u << 17 | 1u << 9 | 2u << 1, 0u << 17 | 2u << 9 | 3u << 1);
    h.run(0x6000);
    EXPECT_EQ(h.state.workload().drawData.faceIndices.size(), 60u);
}

// A list that runs past the command limit loops; the warning names where it stood when stopped, inside
// the loop, besides the task's start, which is all the first warning names.
TEST(Interpreter, AListStoppedAtTheCommandLimitNamesWhereItStood) {
    InterpreterHarness h;
    writeSampleFrame(h.ram);
    ListWriter start(h.ram, 0x6000);
    start.cmd(0xE7000000u, 0).call(0x7000);
    ListWriter loop(h.ram, 0x7000);
    loop.cmd(0xE7000000u, 0).branch(0x7000);
    h.interpreter.commandLimit = 1000;
    platform::testing::LogCapture log;
    h.run(0x6000);
    EXPECT_TRUE(log.contains("ran past 1000 commands"));
    EXPECT_TRUE(log.contains("display list at 0x00006000: stopped at 0x00007000, 1 calls deep") ||
                log.contains("display list at 0x00006000: stopped at 0x00007008, 1 calls deep"));
}

TEST(Interpreter, AListThatLoopsOverTrianglesStopsAtTheFramesRecordingBudget) {
    InterpreterHarness h;
    h.interpreter.recordedBytesLimit = 256u << 10;
    const uint32_t dl = writeTrianglesOfTheQuad(h.ram, 200, true);
    platform::testing::LogCapture log;
    h.run(dl);
    const size_t recorded = h.state.workload().drawData.recordedBytes();
    EXPECT_GT(recorded, size_t{256} << 10);
    // At most 256 commands past the check that found the budget spent, each six 4-byte face indices.
    EXPECT_LE(recorded, (size_t{256} << 10) + 256 * 24);
    EXPECT_TRUE(log.contains("made the frame record"));
}

}  // namespace
}  // namespace Lumo
