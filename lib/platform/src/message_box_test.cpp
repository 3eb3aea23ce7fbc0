/*
 * Checks the three ways a message box can end up: in an installed handler, in a spawned zenity
 * program, or as text on stderr. Tests that change the environment or need the process's exit run
 * in a child, which reports back through its exit code and error output. For the spawned box a
 * shell script takes zenity's place and leaves its arguments and process id in files. The handler
 * and the program name are process-wide, so tests that set them in this process put them back.
 */
#include <chrono>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/message_box_testing.hpp"
#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/files.hpp"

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
    // The handler refers to the local vector, so it has to be removed before the test returns.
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
        // The comma operator counts each call, then tests only the title. The inner box comes back
        // to this handler with another title, which ends the recursion.
        if (++count, title == "outer") platform::show_message_box(platform::MessageBoxKind::warning, "inner", "");
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { platform::show_message_box(platform::MessageBoxKind::error, "outer", "x"); });
    for (auto& t : threads) t.join();
    platform::set_message_box_handler(nullptr);
    // Four threads each cause an outer and an inner call, 4 * 2 = 8. Were the handler called with
    // its mutex held, the inner box would deadlock instead.
    EXPECT_EQ(count.load(), 8);
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
    const auto result = platform::testing::run_in_child([] {
        alarm(30);  // a box that blocks would fail the test rather than hang it
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        platform::show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed to allocate memory!");
    });
    // False if the alarm's signal ended the child, so a blocking box shows up here.
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.err.find("Harrowmark: Failed to allocate memory!\n"), std::string::npos) << result.err;
}

TEST(MessageBox, TheTryingFormSaysWhetherABoxWasShownAndPrintsNothing) {
    const auto result = platform::testing::run_in_child([] {
        alarm(30);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Each failing step has its own exit code, so the parent's report tells them apart: 2 for
        // a box claimed without a display, 3 for a handler not counted as shown, 4 for a wrong
        // number of calls.
        if (platform::try_show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed")) _exit(2);
        int handled = 0;
        platform::set_message_box_handler(
            [&](platform::MessageBoxKind, const std::string&, const std::string&) { ++handled; });
        // Succeeds with no display set, because the handler is consulted before the display check.
        if (!platform::try_show_message_box(platform::MessageBoxKind::error, "Harrowmark", "Failed")) _exit(3);
        _exit(handled == 1 ? 0 : 4);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err.find("Failed"), std::string::npos) << result.err;
}

// ---- The system's box: zenity, spawned

TEST(MessageBox, ZenityShowsTheKindTitleAndTextAsTheyAre) {
    using platform::MessageBoxKind;
    const struct {
        MessageBoxKind kind;
        const char* option;
    } rows[] = {{MessageBoxKind::error, "--error"},
                {MessageBoxKind::warning, "--warning"},
                {MessageBoxKind::information, "--info"}};
    for (const auto& row : rows) {
        // The "<b>" must come through unescaped, with --no-markup telling zenity to take it
        // literally.
        EXPECT_EQ(platform::message_box_testing::zenity_arguments(row.kind, "Harrowmark", "Mod <b>: failed"),
                  (std::vector<std::string>{row.option, "--title=Harrowmark", "--text=Mod <b>: failed", "--no-markup"}))
            << row.option;
    }
}

// A stand-in for zenity that writes its arguments, one a line, and its process id beside itself, then
// runs `then` (an exit status, or a command that waits).
class FakeZenity {
public:
    explicit FakeZenity(const std::string& then) {
        const std::filesystem::path script = folder_ / "zenity";
        // The shell writes $$, its own process id, before anything else. "$@" in quotes keeps an
        // argument with spaces, such as the title option, on one line.
        platform::testing::write_file(script, "#!/bin/sh\necho $$ >'" + (folder_ / "pid").string() +
                                                  "'\nfor a in \"$@\"; do echo \"$a\"; done >'" +
                                                  (folder_ / "arguments").string() + "'\n" + then + "\n");
        // Without the execute bit the script could not be spawned.
        chmod(script.c_str(), 0755);
        // The full path contains a slash, so the spawn does not search PATH for it.
        platform::message_box_testing::set_program(script.string());
    }
    ~FakeZenity() { platform::message_box_testing::set_program("zenity"); }
    std::string arguments() const { return platform::testing::file_text(folder_ / "arguments").value_or(""); }
    // 0 until the box has started.
    pid_t pid() const {
        const std::string text = platform::testing::file_text(folder_ / "pid").value_or("");
        // The redirection creates the file before echo fills it, so a reader may find it empty or
        // cut short. The number counts only once its closing newline is there, and stol stops at
        // that newline.
        return text.empty() || text.back() != '\n' ? 0 : static_cast<pid_t>(std::stol(text));
    }

private:
    platform::testing::ScratchFolder folder_{"hm_message_box"};
};

TEST(MessageBox, TheBoxIsAProgramWhoseEndingSaysWhetherItWasSeen) {
    const struct {
        const char* name;
        const char* then;
        bool shown;
    } rows[] = {
        {"the button", "exit 0", true},
        {"the window closed", "exit 1", true},
        {"no display for it", "exit 255", false},
        {"killed", "kill -KILL $$", false},
    };
    for (const auto& row : rows) {
        // Made before the child starts, so the child begins with the script as its box program. A
        // new one per row also gives each case its own folder and fresh files.
        const FakeZenity zenity(row.then);
        const auto result = platform::testing::run_in_child([] {
            alarm(30);
            // Only has to be non-empty to pass the display check, since the script never connects
            // to a display.
            setenv("DISPLAY", ":0", 1);
            platform::show_message_box(platform::MessageBoxKind::warning, "Harrowmark", "Mod broken");
        });
        ASSERT_TRUE(result.exited) << row.name << result.err;
        EXPECT_EQ(result.exit_code, 0) << row.name;
        // The arguments arrive in this order whether or not setpriv started the script, because
        // setpriv's own options are not passed on.
        EXPECT_EQ(zenity.arguments(), "--warning\n--title=Harrowmark\n--text=Mod broken\n--no-markup\n") << row.name;
        // A box no one saw still reaches the user, on standard error.
        EXPECT_EQ(result.err.find("Harrowmark: Mod broken\n") != std::string::npos, !row.shown)
            << row.name << result.err;
    }
}

TEST(MessageBox, WithoutItsProgramTheBoxIsNotShown) {
    // Fails by either route. With setpriv installed the spawn works but setpriv cannot run the
    // path and exits with an error code; without it the direct spawn fails too.
    platform::message_box_testing::set_program("/nonexistent/zenity");
    const auto result = platform::testing::run_in_child([] {
        alarm(30);
        setenv("DISPLAY", ":0", 1);
        _exit(platform::try_show_message_box(platform::MessageBoxKind::error, "Harrowmark", "x") ? 2 : 0);
    });
    platform::message_box_testing::set_program("zenity");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_code, 0);
}

TEST(MessageBox, ABoxEndsWithTheProgramThatShowedIt) {
    // exec replaces the shell and keeps its process id, so the pid file names the sleep itself and
    // the death signal reaches it directly. Sixty seconds is far longer than the waits below, so
    // the sleep cannot pass by simply running out.
    const FakeZenity zenity("exec sleep 60");
    const auto result = platform::testing::run_in_child([&] {
        alarm(30);
        setenv("DISPLAY", ":0", 1);
        // Showing the box blocks until it closes, so it gets its own thread, detached because it
        // is never joined.
        std::thread([] { platform::show_message_box(platform::MessageBoxKind::error, "Harrowmark", "x"); }).detach();
        // The program ends while its box is up, as a killed one would.
        for (int i = 0; i < 200 && zenity.pid() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        _exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    // The box was started by the child, not by this process, so waitpid cannot be used on it and
    // its id has to come from the file.
    const pid_t box = zenity.pid();
    ASSERT_GT(box, 0) << "the box was not started";
    // Ended, or ended and waiting to be reaped by whoever inherited it.
    const auto ended = [box] {
        const std::string stat = platform::testing::file_text("/proc/" + std::to_string(box) + "/stat").value_or("");
        // The stat line reads like "123 (sleep) Z 1 ...", with the state after the name. The name
        // may itself contain a parenthesis, so the search is for the last one.
        const size_t name_end = stat.rfind(')');
        // Signal 0 delivers nothing and only tests whether the process exists. A zombie still
        // exists, hence the second check for state Z.
        return kill(box, 0) != 0 || (name_end != std::string::npos && stat.compare(name_end, 4, ") Z ") == 0);
    };
    bool gone = false;
    // Signal delivery and exit take a moment, so this polls for up to 50 * 100 ms = 5 s.
    for (int i = 0; i < 50 && !gone; ++i) {
        gone = ended();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Keeps a failing run from leaving the sleep behind.
    if (!gone) kill(box, SIGKILL);
    EXPECT_TRUE(gone) << "the box outlived the program";
}

}  // namespace
