// Where the renderer's files live, and the native file and folder dialogs its editor opens. The
// data folder is "lumo" in the user's application-data folder; the inspector keeps its layout
// there. Path helpers return empty paths instead of failing; `ensureDirectory` throws the standard
// file-system error. Dialogs block the calling thread; `NativeDialogs::isOpen` tells the window's
// input filters (on another thread) that one is showing.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace Lumo {

struct ApplicationPaths {
    std::filesystem::path appId;
    std::filesystem::path appDataPath;
    bool detectDataPath = false;
    bool useConfigurationFile = false;
};

struct DataFolder {
    std::filesystem::path path;
    std::filesystem::path gamesPath;
    std::filesystem::path userConfigurationPath;
    std::filesystem::path inspectorIniPath;
    std::filesystem::path logPath;

    // An empty path leaves the derived paths as they were.
    void setPath(const std::filesystem::path& folder);
    bool isEmpty() const { return path.empty(); }
};

// The user's application-data folder joined with `name`; empty when there is none.
std::filesystem::path localAppDataFolder(const std::filesystem::path& name);

// True when the folder exists or was created with its missing parents; throws
// std::filesystem::filesystem_error ("status", "create_directories") on a file-system error.
bool ensureDirectory(const std::filesystem::path& folder);

namespace NativeDialogs {

// `spec` lists extensions without dots, separated by commas: "png,jpg".
struct Filter {
    std::string name;
    std::string spec;
};

extern std::atomic<bool> isOpen;

// The dialogs need no per-thread set-up here; kept so the application's start and end stay symmetric.
void initialize();
void quit();
// Empty when cancelled.
std::filesystem::path pickFolder();
std::filesystem::path openFile(const std::vector<Filter>& filters);
std::filesystem::path saveFile(const std::vector<Filter>& filters);

}  // namespace NativeDialogs

}  // namespace Lumo
