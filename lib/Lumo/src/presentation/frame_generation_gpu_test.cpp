// The frame-generation state on the Vulkan device: the Lossless shaders asked for once, loaded from a
// stand-in DLL when a path is set, the input image and the generator made for the output, the
// generator's passes recorded and its frames copied out, and the GPU objects released.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lsfg_testing/pass_shaders.hpp"
#include "lumo/presentation/frame_generation.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace fs = std::filesystem;

// Gives each test a Vulkan device from the base fixture and a folder of its own for the DLL and
// cache files. Settings and status are global to the process, so the fixture also has to undo them
// between tests.
class FrameGenerationGPU : public testing::LumoGpuTest {
protected:
    static constexpr uint32_t kWidth = 128;
    static constexpr uint32_t kHeight = 72;

    fs::path folder;

    void SetUp() override {
        LumoGpuTest::SetUp();
        // The test's name is part of the path, so tests running at the same time in separate
        // processes don't delete each other's files.
        folder =
            fs::path(::testing::TempDir()) /
            ("lumo_frame_generation_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an aborted earlier run may have left, since TearDown would not have run
        // then.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Default settings also clear the status. Without that, a message left by one test would
        // count as already told in the next, and its captured output would be empty.
        setFrameGenerationSettings({});
        fs::remove_all(folder);
        LumoGpuTest::TearDown();
    }
    // Only the width can vary: 0 makes an output without a size, and a doubled width makes a
    // resized one.
    FrameGenerationOutput output(uint32_t width = kWidth) const {
        return {device.get(), width, kHeight, RenderFormat::B8G8R8A8_UNORM};
    }
    // The settings with a stand-in Lossless.dll written to the folder.
    hmcf::FrameGenerationSettings withDll() const {
        // Every call writes the same bytes to the same path, so settings made by two calls name
        // the same DLL and a state that has loaded it keeps its shaders.
        const std::vector<uint8_t> dll = lsfg_testing::pass_stand_in_dll();
        const fs::path path = folder / "Lossless.dll";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(dll.data()), std::streamsize(dll.size()));
        hmcf::FrameGenerationSettings settings;
        settings.enabled = true;
        settings.dllPath = path.wstring();
        return settings;
    }
};

TEST_F(FrameGenerationGPU, WithoutADllItAsksForOneOnceAndASetPathLoadsTheShaders) {
    hmcf::FrameGenerationSettings settings;
    settings.enabled = true;
    setFrameGenerationSettings(settings);
    FrameGenerationState state;
    ::testing::internal::CaptureStderr();
    // The first call fails and sets the failure flag; the other two return at that flag before
    // they reach the DLL check, which is why one line is expected for three calls.
    for (int frame = 0; frame < 3; frame++) EXPECT_FALSE(state.prepare(output(), true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Frame generation: Load Lossless.dll first.\n");
    EXPECT_TRUE(state.failed());

    // Setting the settings raises the count, so the next prepare drops the remembered failure and
    // looks at the DLL path again. The same state object recovers.
    setFrameGenerationSettings(withDll());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(state.prepare(output(), true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(state.failed());
    EXPECT_EQ(frameGenerationStatus(), "") << "a ready generator clears the status";
    EXPECT_TRUE(state.hasGenerator());
    EXPECT_NE(state.inputTexture(), nullptr);
    EXPECT_NE(state.inputFramebuffer(), nullptr);
}

TEST_F(FrameGenerationGPU, AFileThatIsNotTheDllIsReportedWithTheImportsReason) {
    const fs::path path = folder / "Lossless.dll";
    std::ofstream(path) << "not a DLL";
    hmcf::FrameGenerationSettings settings;
    settings.enabled = true;
    settings.dllPath = path.wstring();
    setFrameGenerationSettings(settings);
    FrameGenerationState state;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(state.prepare(output(), true));
    EXPECT_FALSE(state.prepare(output(), true));
    const std::string told = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The rest of the message is the loader's own and is left open.
    EXPECT_EQ(told.rfind("Frame generation: ", 0), 0u) << told;
    // The first newline being the last character means exactly one line. An empty capture would
    // pass here too, as npos equals 0 - 1 in size_t, so the prefix check above is the one that
    // proves something was printed.
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
    EXPECT_TRUE(state.failed());
}

TEST_F(FrameGenerationGPU, AGPUWithoutWhatTheShadersNeedIsTurnedAwayBeforeAnythingIsMade) {
    // Stand-ins for GPUs lavapipe is not: what the support check reports of each.
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas below convert to it only because they capture
        // nothing, so each spells out its reason, which the row then repeats for the comparison.
        bool (*check)(VkPhysicalDevice, std::string&);
        const char* reason;
    };
    const Case cases[] = {
        {"Vulkan 1.2",
         [](VkPhysicalDevice, std::string& reason) {
             reason = "The GPU doesn't support Vulkan 1.3.";
             return false;
         },
         "The GPU doesn't support Vulkan 1.3."},
        {"no format-less storage writes",
         [](VkPhysicalDevice, std::string& reason) {
             reason = "The GPU doesn't support storage image writes without a format.";
             return false;
         },
         "The GPU doesn't support storage image writes without a format."},
    };
    for (const Case& c : cases) {
        setFrameGenerationSettings(withDll());
        // A fresh state for each case, so that neither a failure nor a GPU object carries over
        // from the one before.
        FrameGenerationState state;
        // Replaces the check that prepare calls, before the first prepare; the device underneath
        // remains the real one.
        state.supportCheck = c.check;
        EXPECT_FALSE(state.prepare(output(), true)) << c.name;
        EXPECT_TRUE(state.failed()) << c.name;
        EXPECT_EQ(frameGenerationStatus(), c.reason) << c.name;
        EXPECT_FALSE(state.hasGenerator()) << c.name;
        // A null input image shows that the refusal came before the first GPU object was made, not
        // after a cleanup.
        EXPECT_EQ(state.inputTexture(), nullptr) << c.name;
    }
    expectNoValidationMessages();
}

TEST_F(FrameGenerationGPU, AnOutputOfNoSizeOnlySkipsThatPresent) {
    setFrameGenerationSettings(withDll());
    FrameGenerationState state;
    // A width of 0 makes prepare return before it marks a failure. The settings don't change
    // between the two calls, so the second could not succeed if the first had been remembered as
    // failed.
    EXPECT_FALSE(state.prepare(output(0), true));
    EXPECT_FALSE(state.failed());
    EXPECT_TRUE(state.prepare(output(), true));
}

TEST_F(FrameGenerationGPU, OnlyAChangedMultiplierModeOrOutputRebuildsTheGenerator) {
    setFrameGenerationSettings(withDll());
    FrameGenerationState state;
    ASSERT_TRUE(state.prepare(output(), true));
    // One frame through the generator: a generator kept across a change still counts it.
    commandList->begin();
    // The dispatch copies from the input image, so the image has to be in the copy source layout
    // first.
    const RenderTextureBarrier toSource = {state.inputTexture(), RenderTextureLayout::COPY_SOURCE};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
    state.dispatch(commandList.get());
    submitAndWait();
    // The counter serves as the generator's identity from here on: 1 means the same object
    // survived a change, 0 means a new one was made.
    ASSERT_EQ(state.generator()->frameCounter, 1u);

    // Each settings object below starts from the one before and changes a single field, so every
    // result can be put down to that field.
    hmcf::FrameGenerationSettings same = withDll();
    same.shaderCachePath = (folder / "cache.bin").wstring();
    setFrameGenerationSettings(same);
    ASSERT_TRUE(state.prepare(output(), true));
    EXPECT_EQ(state.generator()->frameCounter, 1u) << "another cache path keeps the generator";

    hmcf::FrameGenerationSettings more = same;
    more.multiplier = 3;
    setFrameGenerationSettings(more);
    ASSERT_TRUE(state.prepare(output(), true));
    EXPECT_EQ(state.generator()->frameCounter, 0u) << "a new multiplier makes a new generator";
    // The multiplier is the number of generated frames itself, so 3 stays 3.
    EXPECT_EQ(state.generator()->settings.generatedFrames, 3u);

    hmcf::FrameGenerationSettings performance = more;
    performance.performanceMode = true;
    setFrameGenerationSettings(performance);
    ASSERT_TRUE(state.prepare(output(), true));
    EXPECT_TRUE(state.generator()->settings.performance);

    // A resized output remakes the input image and the generator.
    ASSERT_TRUE(state.prepare(output(kWidth * 2), true));
    // The settings are unchanged here; the different output width alone makes prepare drop the old
    // image and generator.
    EXPECT_EQ(state.generator()->extent.width, kWidth * 2);
    // The state stays usable after this. Its destructor runs the same release again, then on empty
    // pointers.
    state.releaseGPUObjects();
    EXPECT_FALSE(state.hasGenerator());
    EXPECT_EQ(state.inputTexture(), nullptr);
}

// Two real frames through the generator: the first has nothing to generate from, the second gives the
// configured number of frames, each copied into a destination image; the validation layer stays silent.
TEST_F(FrameGenerationGPU, DispatchRecordsThePassesAndTheGeneratedFramesCopyOut) {
    hmcf::FrameGenerationSettings settings = withDll();
    settings.multiplier = 2;
    setFrameGenerationSettings(settings);
    FrameGenerationState state;
    ASSERT_TRUE(state.prepare(output(), true));
    // Same size and format as the prepared output, because the copy covers the whole of it.
    auto destination = makeTexture(RenderTextureDimension::TEXTURE_2D, kWidth, kHeight, RenderFormat::B8G8R8A8_UNORM,
                                   RenderTextureFlag::RENDER_TARGET);
    std::vector<uint32_t> generated;
    // Both rounds use one state and one generator, since the second frame's result depends on the
    // first having gone through.
    for (int frame = 0; frame < 2; frame++) {
        commandList->begin();
        const RenderTextureBarrier toSource = {state.inputTexture(), RenderTextureLayout::COPY_SOURCE};
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        generated.push_back(state.dispatch(commandList.get()));
        // The passes must have finished on the GPU before the command list is begun again for the
        // copies.
        submitAndWait();
        EXPECT_FALSE(state.sceneCut());
        if (generated.back() == 0) continue;
        // Valid indices are those below the returned count, here 0 and 1. Each copy is submitted
        // on its own, so a single destination can take them in turn.
        for (uint32_t i = 0; i < generated.back(); i++) {
            commandList->begin();
            const RenderTextureBarrier toDestination = {destination.get(), RenderTextureLayout::COPY_DEST};
            commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toDestination, 1);
            state.copyGenerated(commandList.get(), i, destination.get());
            submitAndWait();
        }
    }
    // With a multiplier of 2, the first frame gives 0 and the second gives 2.
    EXPECT_EQ(generated, (std::vector<uint32_t>{0, 2}));
}

}  // namespace
}  // namespace Lumo
