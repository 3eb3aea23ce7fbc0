// What the full sync hands over besides the frame's records: the debugger's settings and free camera
// in the workload, the ring index the editors read, and the two CPU timers' samples.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/common/transform_math.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::ListWriter;

constexpr uint32_t kFramebuffer = 0x80000;

// One frame: a fill of the colour image and the full sync.
uint32_t writeFrame(InterpreterHarness& h, uint32_t at) {
    ListWriter(h.ram, at).colorImage(kFramebuffer, 320).fillRect(0, 0, 16, 16).fullSync().end();
    return at;
}

TEST(FrameSubmission, TheWorkloadCarriesTheDebuggersViewSettingsAndFreeCamera) {
    InterpreterHarness h;
    Debugger& d = h.state.debugger;
    d.viewDepthBuffer = true;
    d.viewFramebuffer = 1;
    d.viewedImageAddress = 0x123450;
    d.viewDrawCall = 7;
    d.interpolationWeight = 0.25f;
    d.freeCamera.enabled = true;
    d.freeCamera.group = 2;
    d.freeCamera.viewMatrix = translationMatrix({1, 2, 3, 0});
    d.freeCamera.inverseViewMatrix = translationMatrix({-1, -2, -3, 0});
    d.freeCamera.projectionMatrix = translationMatrix({0, 0, 5, 0});
    d.freeCamera.nearPlane = 2.0f;
    d.freeCamera.farPlane = 500.0f;
    d.freeCamera.fovY = 1.25f;
    h.run(writeFrame(h, 0x100));
    ASSERT_NE(h.sink.last, nullptr);
    const Workload& w = *h.sink.last;
    EXPECT_TRUE(w.viewDepthBuffer);
    EXPECT_EQ(w.lastPairIndex, 1);
    EXPECT_EQ(w.viewedImageAddress, 0x123450u);
    EXPECT_EQ(w.lastDrawIndex, 7);
    EXPECT_EQ(w.debuggerWeight, 0.25f);
    EXPECT_TRUE(w.freeCameraEnabled);
    EXPECT_EQ(w.freeCameraGroup, 2u);
    EXPECT_EQ(w.freeCameraView, d.freeCamera.viewMatrix);
    EXPECT_EQ(w.freeCameraInverseView, d.freeCamera.inverseViewMatrix);
    EXPECT_EQ(w.freeCameraProjection, d.freeCamera.projectionMatrix);
    EXPECT_EQ(w.freeCameraNearPlane, 2.0f);
    EXPECT_EQ(w.freeCameraFarPlane, 500.0f);
    EXPECT_EQ(w.freeCameraFovY, 1.25f);

    // Settings changed later reach the next frame.
    d.viewFramebuffer = -1;
    d.freeCamera.enabled = false;
    h.run(writeFrame(h, 0x200));
    EXPECT_EQ(h.sink.last->lastPairIndex, -1);
    EXPECT_FALSE(h.sink.last->freeCameraEnabled);
}

TEST(FrameSubmission, TheEditorsSlotIsTheRingIndexOfTheLastSubmittedWorkload) {
    // The harness's sink uses its two slots in turn, from slot 0.
    InterpreterHarness h;
    for (const uint32_t expected : {0u, 1u, 0u}) {
        h.run(writeFrame(h, 0x100));
        EXPECT_EQ(h.state.workloadIndex, expected);
    }
}

TEST(FrameSubmission, TheCPUTimersLogOneSamplePerFrameAndStartAfresh) {
    using namespace std::chrono_literals;
    InterpreterHarness h;
    ProfilingTimer& lists = h.state.displayListCPUTimer;
    ProfilingTimer& screen = h.state.screenUpdateCPUTimer;
    // 20 ms of list work and of screen updates before the first full sync.
    lists.start();
    screen.start();
    std::this_thread::sleep_for(20ms);
    screen.end();
    h.state.submitFrame();
    ASSERT_EQ(lists.index(), 1u);
    ASSERT_EQ(screen.index(), 1u);
    EXPECT_GE(lists.data()[0], 20.0);
    EXPECT_GE(screen.data()[0], 20.0);
    // The next frame's samples hold only its own time: no screen update at all, and list time only
    // from the full sync on.
    h.state.submitFrame();
    ASSERT_EQ(lists.index(), 2u);
    EXPECT_LT(lists.data()[1], 20.0);
    EXPECT_EQ(screen.data()[1], 0.0);
    // The list timer runs again after the full sync.
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(lists.end(), 20000) << "microseconds";
}

}  // namespace
}  // namespace Lumo
