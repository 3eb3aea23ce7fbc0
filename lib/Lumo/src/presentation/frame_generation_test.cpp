// The renderer's side of frame generation: the settings' generations, the status line told once per
// cause, the generator's frame counts and flow scale, and the rhythm of real frames.
#include "lumo/presentation/frame_generation.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

hmcf::FrameGenerationSettings enabled() {
    hmcf::FrameGenerationSettings settings;
    settings.enabled = true;
    settings.dllPath = L"Lossless.dll";
    return settings;
}

TEST(FrameGeneration, SettingsCountGenerationsAndDisablingClearsTheStatus) {
    const uint64_t before = frameGenerationSettingsGeneration();
    setFrameGenerationSettings(enabled());
    EXPECT_EQ(frameGenerationSettingsGeneration(), before + 1);
    EXPECT_TRUE(getFrameGenerationSettings().enabled);
    reportFrameGenerationStatus("something failed");
    EXPECT_EQ(frameGenerationStatus(), "something failed");
    setFrameGenerationSettings({});
    EXPECT_EQ(frameGenerationStatus(), "");
}

// The causes that need a device are told by frame_generation_gpu_test.cpp.
TEST(FrameGeneration, WithoutVulkanTheCauseIsToldOnceNotPerFrame) {
    const char* line = "Frame generation: Lossless Scaling frame generation needs the Vulkan graphics API.\n";
    setFrameGenerationSettings(enabled());
    FrameGenerationState state;
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 5; frame++) EXPECT_FALSE(state.prepare({}, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    EXPECT_TRUE(state.failed());
    // A change of settings tries again; the same cause is not told twice in a row.
    hmcf::FrameGenerationSettings changed = enabled();
    changed.multiplier = 2;
    setFrameGenerationSettings(changed);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(state.prepare({}, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Disabled and enabled again: told again.
    setFrameGenerationSettings({});
    EXPECT_FALSE(state.prepare({}, false));
    EXPECT_FALSE(state.failed());
    setFrameGenerationSettings(enabled());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(state.prepare({}, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    setFrameGenerationSettings({});
}

TEST(FrameGeneration, AnOutputWithoutDeviceOrSizeOnlySkipsThatPresent) {
    setFrameGenerationSettings(enabled());
    FrameGenerationState state;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(state.prepare({}, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(state.failed());
    setFrameGenerationSettings({});
}

TEST(FrameGeneration, GeneratedFramesAndFlowScale) {
    EXPECT_EQ(FrameGenerationState::generatedFrames(0), 1u);
    EXPECT_EQ(FrameGenerationState::generatedFrames(3), 3u);
    EXPECT_EQ(FrameGenerationState::generatedFrames(12), 7u);
    EXPECT_EQ(FrameGenerationState::generatedFrames(-4), 1u);
    EXPECT_FLOAT_EQ(FrameGenerationState::flowScale(2160), 0.5f);
    EXPECT_FLOAT_EQ(FrameGenerationState::flowScale(720), 1.0f);
    EXPECT_FLOAT_EQ(FrameGenerationState::flowScale(1080), 1.0f);
    EXPECT_FLOAT_EQ(FrameGenerationState::flowScale(8640), 0.25f);
}

TEST(FrameGeneration, TheRhythmOfRealFramesIsSmoothedAndLongPausesLeftOut) {
    FrameGenerationState state;
    constexpr uint64_t ms = 1000000;
    EXPECT_EQ(state.frameInterval(2, 1000 * ms), 0u) << "nothing measured yet";
    EXPECT_EQ(state.frameInterval(2, 1020 * ms), 10 * ms);
    EXPECT_EQ(state.frameInterval(2, 1060 * ms), 12500000u);  // 0.75 × 20 + 0.25 × 40 = 25 ms
    // A pause of more than 0.25 s leaves the average as it was.
    EXPECT_EQ(state.frameInterval(2, 1400 * ms), 12500000u);
    EXPECT_DOUBLE_EQ(state.averageInterval(), 25.0 * ms);
    EXPECT_EQ(state.frameInterval(0, 1420 * ms), 0u);
}

}  // namespace
}  // namespace Lumo
