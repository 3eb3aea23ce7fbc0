#include <signal.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"

namespace {

struct Shown {
    platform::MessageBoxKind kind;
    std::string title;
    std::string text;
};

TEST(MessageBox, InstalledHandlerReceivesEveryBoxInsteadOfTheSystem) {
    std::vector<Shown> shown;
    platform::set_message_box_handler(
        [&](platform::MessageBoxKind kind, const std::string& title, const std::string& text) {
            shown.push_back({kind, title, text});
        });
    platform::show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed to allocate memory!");
    platform::show_message_box(platform::MessageBoxKind::information, "Title", "");
    platform::set_message_box_handler(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, platform::MessageBoxKind::error);
    EXPECT_EQ(shown[0].title, "Harrowmark");
    EXPECT_EQ(shown[0].text, "Failed to allocate memory!");
    EXPECT_EQ(shown[1].kind, platform::MessageBoxKind::information);
}

TEST(MessageBox, HandlerMayShowAnotherBoxAndBoxesMayComeFromAnyThread) {
    std::atomic<int> count{0};
    platform::set_message_box_handler([&](platform::MessageBoxKind, const std::string& title, const std::string&) {
        if (++count, title == "outer") platform::show_message_box(platform::MessageBoxKind::warning, "inner", "");
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { platform::show_message_box(platform::MessageBoxKind::error, "outer", "x"); });
    for (auto& t : threads) t.join();
    platform::set_message_box_handler(nullptr);
    EXPECT_EQ(count.load(), 8);
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
    const auto result = platform::testing::run_in_child([] {
        alarm(30);  // a box that blocks would fail the test rather than hang it
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        platform::show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed to allocate memory!");
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.err.find("Harrowmark: Failed to allocate memory!\n"), std::string::npos) << result.err;
}

TEST(MessageBox, TheTryingFormSaysWhetherABoxWasShownAndPrintsNothing) {
    const auto result = platform::testing::run_in_child([] {
        alarm(30);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (platform::try_show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed")) _exit(2);
        int handled = 0;
        platform::set_message_box_handler(
            [&](platform::MessageBoxKind, const std::string&, const std::string&) { ++handled; });
        if (!platform::try_show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed")) _exit(3);
        _exit(handled == 1 ? 0 : 4);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err.find("Failed"), std::string::npos) << result.err;
}

}  // namespace
