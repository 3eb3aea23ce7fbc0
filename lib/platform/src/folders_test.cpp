/*
 * Checks the folder lookups against a controlled environment and working directory. The AppFolder
 * fixture moves the process into a scratch folder, and ScopedEnv objects set the variables for the
 * length of one scope. Both are process-wide state, so each is put back afterwards for the tests
 * that follow.
 */
#include <fstream>
#include <optional>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/testing/files.hpp"

namespace fs = std::filesystem;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied because the setenv below may
    // invalidate the pointer getenv gave. The name is kept as a bare pointer, so it must outlive
    // this object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class AppFolder : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(saved_cwd_); }

    platform::testing::ScratchFolder dir_{"app_folder"};
    fs::path saved_cwd_;
};

TEST_F(AppFolder, PortableMarkerSelectsTheWorkingDirectory) {
    ScopedEnv xdg("XDG_DATA_HOME", "/somewhere/data");
    // An empty file is enough, since app_folder checks for existence and does not read the
    // content.
    std::ofstream(dir_ / "portable.txt") << "";
    EXPECT_EQ(platform::app_folder("HarrowmarkCinderFrontUnbound"), fs::current_path());
    // The user's data folder is not the program's: the marker does not move it.
    EXPECT_EQ(platform::user_data_folder(), "/somewhere/data");
}

TEST_F(AppFolder, XdgDataHomeWithProgramId) {
    ScopedEnv xdg("XDG_DATA_HOME", "/somewhere/data");
    EXPECT_EQ(platform::app_folder("HarrowmarkCinderFrontUnbound"), "/somewhere/data/HarrowmarkCinderFrontUnbound");
}

TEST_F(AppFolder, UnsetEmptyOrRelativeXdgDataHomeMeansLocalShare) {
    ScopedEnv home("HOME", "/home/player");
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        // Built anew on each pass, so its destructor restores the variable before the next value
        // is set.
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(platform::app_folder("hm"), "/home/player/.local/share/hm") << (value ? value : "(unset)");
    }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const fs::path folder = platform::program_folder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(fs::exists(folder / "platform_folders_test")) << folder;
}

}  // namespace
