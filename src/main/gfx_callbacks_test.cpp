// The window-side callbacks that need no window: the widescreen factor, the microcode lookup, thread
// names and the fatal error path.
#include "gfx_callbacks.hpp"

#include <string>

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"
#include "quasar/threads.hpp"
#include "rsp/n_aspMain.hpp"

namespace {

using namespace hmcf;

// The factor is the window's aspect ratio divided by 4:3. 1920 x 1080 gives 1.7778 / 1.3333 =
// 1.3333, while 800 x 800 would give 0.75 and is raised to 1. The minimised row has a height of 0,
// so it must be answered without dividing by it.
TEST(WidescreenFactor, ExpandFollowsTheWindowAndNeverGoesBelowOne) {
    const struct {
        const char* name;
        uint32_t aspect;
        int width;
        int height;
        float factor;
    } cases[] = {
        {"1920 x 1080 expanded", 1, 1920, 1080, 1.7777778f / 1.3333334f},
        {"1024 x 768 expanded", 1, 1024, 768, 1.0f},
        {"800 x 800 expanded", 1, 800, 800, 1.0f},
        {"minimised", 1, 0, 0, 1.0f},
        {"original aspect", 0, 1920, 1080, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(widescreen_factor(c.aspect, c.width, c.height), c.factor) << c.name;
    }
    EXPECT_NEAR(widescreen_factor(1, 1920, 1080), 1.3333333f, 1e-6f);
}

TEST(RspMicrocode, AudioTasksGetTheAudioMicrocodeAndOthersNothing) {
    OSTask audio;
    audio.set_field(OSTask::kType, 2);
    EXPECT_EQ(get_rsp_microcode(audio), &rsp::n_aspMain);
    OSTask other;
    other.set_field(OSTask::kType, 7);
    ::testing::internal::CaptureStderr();
    // The lookup has to run while stderr is captured, because the whole message is compared, its
    // number and newline included.
    EXPECT_EQ(get_rsp_microcode(other), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No RSP microcode registered for task type 7.\n");
}

TEST(GameThreadNames, NamesCarryTheSignedId) {
    kiln::testing::TestRdram rdram;
    const struct {
        int32_t id;
        const char* name;
    } cases[] = {{3, "Game 3"}, {-1, "Game -1"}, {0, "Game 0"}};
    for (const auto& c : cases) {
        // The id is stored as raw 32-bit memory, so -1 is written as 0xFFFFFFFF. The name must
        // read it back as signed, or it would become "Game 4294967295".
        kiln::write32(rdram.get(), 0x80100000 + OSThread::kId, static_cast<uint32_t>(c.id));
        EXPECT_EQ(get_game_thread_name(OSThread{rdram.get(), 0x80100000}), c.name);
    }
}

TEST(ExitError, TheTextIsCutTo1023CharactersAndTheProcessEndsWithStatusOne) {
    // exit_error never returns, so it runs in a child process whose status and stderr can be
    // examined afterwards. The empty handler stands in for the message box, which could otherwise
    // wait for a user.
    const platform::testing::ChildResult result = platform::testing::run_in_child([] {
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        const std::string long_text(2000, 'e');
        exit_error("Failed to create window: %s", long_text.c_str());
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    // The prefix takes 25 of the 1023 characters, which leaves 998 of the 2000 letters. The
    // newline comes after the cut and is not counted in it.
    const std::string expected = "Failed to create window: " + std::string(1023 - 25, 'e') + "\n";
    // Searching backwards from position 0 makes this a prefix test, so further output may follow.
    // The newline in the expected text proves the cut, since a longer text would have another 'e'
    // there.
    EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err.substr(0, 80);
    EXPECT_NE(result.err.find("Exiting with exit status '1'."), std::string::npos);
}

}  // namespace
