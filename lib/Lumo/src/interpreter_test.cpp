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

}  // namespace
}  // namespace Lumo
