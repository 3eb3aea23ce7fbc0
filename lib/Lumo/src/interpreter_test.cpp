#include "lumo/interpreter.hpp"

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

}  // namespace
}  // namespace Lumo
