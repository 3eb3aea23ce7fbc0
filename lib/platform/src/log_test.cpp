/*
 * Checks formatting, level filtering, thread safety and the default stderr output of the log. Most
 * tests read messages back through a LogCapture, while the stderr test runs in a child process
 * whose error output can be compared as text.
 */
#include "platform/log.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/child_process.hpp"
#include "platform/testing/log_capture.hpp"

namespace platform {
namespace {

using log::Channel;
using log::Level;

TEST(Log, ACaptureSeesEachChannelsMessagesFormattedAndInOrder) {
    testing::LogCapture capture;
    log::warn(Channel::Render, "vkCreateBuffer failed: {} ({})", "VK_ERROR_OUT_OF_DEVICE_MEMORY", -2);
    log::info(Channel::Audio, "device opened at {} Hz", 44100);
    // The format pads to eight upper-case hex digits. This debug message must arrive too, so the
    // default capture has to let through more than the log's initial Info level.
    log::debug(Channel::Render, "second {:08X}", 0x80071000u);

    EXPECT_EQ(
        capture.messages(Channel::Render),
        (std::vector<std::string>{"vkCreateBuffer failed: VK_ERROR_OUT_OF_DEVICE_MEMORY (-2)", "second 80071000"}));
    EXPECT_EQ(capture.messages(Channel::Audio), (std::vector<std::string>{"device opened at 44100 Hz"}));
    ASSERT_EQ(capture.entries().size(), 3u);
    EXPECT_EQ(capture.entries()[0].level, Level::Warning);
}

TEST(Log, MessagesBelowTheLevelAreDropped) {
    testing::LogCapture capture(Level::Warning);
    log::info(Channel::Ui, "dropped");
    // Error ranks above the Warning threshold, so the filter is a minimum and not an exact match.
    log::error(Channel::Ui, "kept");
    EXPECT_EQ(capture.messages(Channel::Ui), (std::vector<std::string>{"kept"}));
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
    testing::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) log::info(Channel::Os, "thread {} line {}", t, i);
        });
    }
    // Joining first makes sure the 8 threads have logged their 200 lines each, 1600 in total,
    // before the capture is read.
    for (std::thread& t : threads) t.join();
    const auto lines = capture.messages(Channel::Os);
    ASSERT_EQ(lines.size(), 1600u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const std::string& line : lines) ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
}

TEST(Log, TheDefaultSinkWritesOneTaggedLineToStderr) {
    const auto result = testing::run_in_child([] { log::warn(Channel::Mods, "bad manifest in {}", "a.kmd"); });
    EXPECT_EQ(result.err, "[mods] warning: bad manifest in a.kmd\n");
}

}  // namespace
}  // namespace platform
