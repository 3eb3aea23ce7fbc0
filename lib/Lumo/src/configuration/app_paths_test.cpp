/*
 * Checks the derived paths, folder creation on the real file system, and the dialogs through a
 * handler that answers in place of a window.
 */
#include "lumo/configuration/app_paths.hpp"

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, DerivesItsFilesAndKeepsThemForAnEmptyPath) {
    DataFolder folder;
    EXPECT_TRUE(folder.isEmpty());
    folder.setPath("/data/lumo");
    EXPECT_EQ(folder.gamesPath, "/data/lumo/games");
    EXPECT_EQ(folder.userConfigurationPath, "/data/lumo/lumo.json");
    EXPECT_EQ(folder.inspectorIniPath, "/data/lumo/lumo-imgui.ini");
    EXPECT_EQ(folder.logPath, "/data/lumo/lumo.log");
    folder.setPath("");
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(folder.inspectorIniPath, "/data/lumo/lumo-imgui.ini");
}

TEST(EnsureDirectory, CreatesMissingParentsAndRefusesAFileInTheWay) {
    // The process id keeps test runs at the same time apart, and the removal below clears what an
    // earlier run with the same id may have left.
    const fs::path scratch = fs::temp_directory_path() / ("lumo_ensure_" + std::to_string(getpid()));
    fs::remove_all(scratch);
    EXPECT_TRUE(ensureDirectory(scratch / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(scratch / "a" / "b"));
    EXPECT_TRUE(ensureDirectory(scratch / "a" / "b"));
    std::ofstream(scratch / "file") << "x";
    // A regular file as parent is reported by an exception, not by a false result, so callers need
    // to be ready for both.
    EXPECT_THROW(ensureDirectory(scratch / "file" / "c"), fs::filesystem_error);
    fs::remove_all(scratch);
}

TEST(NativeDialogs, PassExtensionsAsPatternsAndFlagTheOpenDialog) {
    std::vector<platform::FileFilter> seen;
    bool openDuringDialog = false;
    // The handler holds references to the locals above, so it has to be taken out again before
    // they go out of scope.
    platform::set_file_dialog_handler([&](const platform::FileDialogRequest& request) {
        seen = request.filters;
        openDuringDialog = NativeDialogs::isOpen.load();
        // No chosen path stands for a cancelled dialog, which openFile turns into an empty path.
        return std::vector<fs::path>{};
    });
    EXPECT_EQ(NativeDialogs::openFile({{"Images", "png,jpg"}, {"Packs", "zip"}}), fs::path());
    platform::set_file_dialog_handler({});
    EXPECT_TRUE(openDuringDialog);
    EXPECT_FALSE(NativeDialogs::isOpen.load());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].patterns, (std::vector<std::string>{"*.png", "*.jpg"}));
    EXPECT_EQ(seen[1].name, "Packs");
    EXPECT_EQ(seen[1].patterns, (std::vector<std::string>{"*.zip"}));
}

}  // namespace
}  // namespace Lumo
