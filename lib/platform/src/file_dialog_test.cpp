/*
 * Drives the file dialogs without a real zenity: shell scripts or an installed handler answer in
 * its place, and captured logs show whether a failure was reported. The program name, the handler
 * and the ended state are shared by the whole process, so each test that changes them puts them
 * back.
 */
#include <chrono>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_dialog_testing.hpp"
#include "platform/platform.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace platform {
namespace {

TEST(FileDialog, ZenityArgumentsPerKind) {
    const std::vector<FileFilter> images = {{"Images", {"*.png", "*.jpg"}}, {"All files", {"*"}}};
    struct Case {
        const char* name;
        FileDialogRequest request;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"open one file with filters",
         {FileDialogKind::open_file, "Load texture", images},
         {"--file-selection", "--separator=\n", "--title=Load texture", "--file-filter=Images | *.png *.jpg",
          "--file-filter=All files | *"}},
        {"open several", {FileDialogKind::open_files, "", {}}, {"--file-selection", "--multiple", "--separator=\n"}},
        {"save asks before overwriting",
         {FileDialogKind::save_file, "", {}},
         {"--file-selection", "--save", "--confirm-overwrite", "--separator=\n"}},
        {"pick a folder", {FileDialogKind::pick_folder, "", {}}, {"--file-selection", "--directory", "--separator=\n"}},
    };
    // The comparison covers order too: the kind's flags come before the separator, and an empty
    // title adds no argument.
    for (const Case& c : cases) EXPECT_EQ(file_dialog_testing::zenity_arguments(c.request), c.arguments) << c.name;
}

// A stand-in for zenity: prints the given answer and exits with the given status.
class FakeZenity {
public:
    // The answer lands in a single-quoted printf format, so "\\n" in a case reaches the script as
    // backslash and n, and printf makes it a newline. An answer must therefore hold no quote or
    // percent sign.
    FakeZenity(const std::string& answer, int status) {
        const std::filesystem::path script = folder_ / "zenity";
        testing::write_file(script, "#!/bin/sh\nprintf '" + answer + "'\nexit " + std::to_string(status) + "\n");
        // The script is executed directly, which needs the execute bit.
        chmod(script.c_str(), 0755);
        file_dialog_testing::set_program(script.string());
    }
    ~FakeZenity() { file_dialog_testing::set_program("zenity"); }

private:
    testing::ScratchFolder folder_;
};

TEST(FileDialog, ReadsTheChoiceAndTreatsFailureAsCancel) {
    struct Case {
        const char* name;
        FileDialogKind kind;
        std::string answer;
        int status;
        std::vector<std::filesystem::path> chosen;
        bool warned;
    };
    // Status 1 is a quiet cancel, while 5 warns and discards the path already printed. The space
    // in "a b.png" shows that only newlines split the answer.
    const Case cases[] = {
        {"one file", FileDialogKind::open_file, "/tmp/a b.png\\n", 0, {"/tmp/a b.png"}, false},
        {"several files", FileDialogKind::open_files, "/x/1\\n/x/2\\n", 0, {"/x/1", "/x/2"}, false},
        {"cancel", FileDialogKind::save_file, "", 1, {}, false},
        {"dialog failure", FileDialogKind::pick_folder, "/half\\n", 5, {}, true},
    };
    for (const Case& c : cases) {
        FakeZenity fake(c.answer, c.status);
        testing::LogCapture log;
        EXPECT_EQ(show_file_dialog({c.kind, "", {}}), c.chosen) << c.name;
        EXPECT_EQ(log.contains("file dialog"), c.warned) << c.name;
    }
}

TEST(FileDialog, MissingZenityIsACancelWithAWarning) {
    file_dialog_testing::set_program("/nonexistent/zenity");
    testing::LogCapture log;
    EXPECT_TRUE(show_file_dialog({}).empty());
    EXPECT_TRUE(log.contains("cannot start /nonexistent/zenity"));
    file_dialog_testing::set_program("zenity");
}

TEST(FileDialog, AnInstalledHandlerAnswersInsteadOfZenity) {
    // Should the handler be passed over, this missing program gives an empty result instead of
    // opening a dialog.
    file_dialog_testing::set_program("/nonexistent/zenity");
    set_file_dialog_handler(
        [](const FileDialogRequest& request) { return std::vector<std::filesystem::path>{request.title}; });
    EXPECT_EQ(show_file_dialog({FileDialogKind::open_file, "answer", {}}),
              std::vector<std::filesystem::path>{"answer"});
    set_file_dialog_handler({});
    file_dialog_testing::set_program("zenity");
}

// "Install Mods" pressed twice opens one dialog; a program that quits ends the one it shows, so that no
// zenity process is left behind it.
TEST(FileDialog, OneDialogAtATimeAndEndingClosesTheOneShown) {
    testing::ScratchFolder folder;
    const std::filesystem::path script = folder / "zenity";
    // exec puts sleep in the shell's place under the same process id, so the SIGTERM reaches it. A
    // separate sleep would live on and hold the pipe open, and the reader would keep waiting.
    testing::write_file(script, "#!/bin/sh\nexec sleep 60\n");
    chmod(script.c_str(), 0755);
    file_dialog_testing::set_program(script.string());

    auto first = std::async(std::launch::async, [] { return show_file_dialog({FileDialogKind::open_files, "", {}}); });
    pid_t shown = 0;
    // The dialog starts on another thread, so its process id is polled for, up to 500 times 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && shown == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = file_dialog_testing::dialog_process();
    }
    ASSERT_NE(shown, 0) << "the first dialog never started";
    // Returns at once because the first call still holds dialog_shown; the process id checked next
    // must be unchanged.
    EXPECT_TRUE(show_file_dialog({FileDialogKind::open_files, "", {}}).empty()) << "a second one was shown";
    EXPECT_EQ(file_dialog_testing::dialog_process(), shown);

    // Ending by a signal counts as a failure of the dialog, so run_zenity logs a warning, which
    // this capture receives.
    testing::LogCapture log;
    end_file_dialogs();
    // The limit is far below the script's 60 seconds, so a ready result means the process was
    // ended early.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the dialog was not closed";
    EXPECT_TRUE(first.get().empty());
    // Signal 0 only probes for the process. It fails here because run_zenity reaped the child
    // before it returned; an unreaped one would still be found.
    EXPECT_EQ(kill(shown, 0), -1) << "the dialog's process is still there";
    EXPECT_TRUE(show_file_dialog({}).empty()) << "a dialog started after the end";
    EXPECT_EQ(file_dialog_testing::dialog_process(), 0);
    // Without this, dialogs_ended would stay set and later dialogs in this process would come back
    // empty.
    file_dialog_testing::reset();
    file_dialog_testing::set_program("zenity");
}

}  // namespace
}  // namespace platform
