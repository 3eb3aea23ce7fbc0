// Showing a folder in the file browser: the folder reaches xdg-open as one argument whatever it holds,
// a missing xdg-open is logged, and an installed handler answers instead of spawning anything.
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/open_folder_testing.hpp"
#include "platform/platform.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace platform {
namespace {

// A stand-in for xdg-open that writes its argument count and each argument on a line of its own.
class FakeOpener {
public:
    FakeOpener() {
        const std::filesystem::path script = folder_.path() / "xdg-open";
        testing::write_file(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                        output().string() + "'\n");
        chmod(script.c_str(), 0755);
        open_folder_testing::set_program(script.string());
    }
    ~FakeOpener() { open_folder_testing::set_program("xdg-open"); }
    std::filesystem::path output() const { return folder_.path() / "arguments.txt"; }
    std::string arguments() const {
        std::ifstream in(output());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    testing::ScratchFolder folder_;
};

TEST(OpenFolder, TheFolderIsOneArgumentThatNoShellReads) {
    struct Case {
        const char* name;
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {"plain", "/home/user/mods"},
        {"spaces", "/home/user/My Mods/x"},
        {"shell characters stay text", "/tmp/a;touch pwned $(id) `id` 'q' \"d\""},
    };
    for (const Case& c : cases) {
        FakeOpener fake;
        EXPECT_EQ(open_folder_testing::run_and_wait(c.folder), 0) << c.name;
        EXPECT_EQ(fake.arguments(), "1\n" + c.folder.string() + "\n") << c.name;
    }
}

TEST(OpenFolder, MissingOpenerIsLogged) {
    open_folder_testing::set_program("/nonexistent/xdg-open");
    testing::LogCapture log;
    open_in_file_browser("/tmp");
    EXPECT_TRUE(log.contains("cannot start /nonexistent/xdg-open"));
    open_folder_testing::set_program("xdg-open");
}

TEST(OpenFolder, AnInstalledHandlerAnswersInsteadOfTheOpener) {
    open_folder_testing::set_program("/nonexistent/xdg-open");
    std::vector<std::filesystem::path> opened;
    set_open_folder_handler([&](const std::filesystem::path& folder) { opened.push_back(folder); });
    testing::LogCapture log;
    open_in_file_browser("/data/mods");
    set_open_folder_handler({});
    open_folder_testing::set_program("xdg-open");
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{"/data/mods"});
    EXPECT_FALSE(log.contains("open folder"));
}

}  // namespace
}  // namespace platform
