/*
 * Derives the application's file locations from one data folder, creates folders on demand and
 * wraps the platform's file dialogs. The three pickers go through show, which converts the
 * filters, keeps isOpen raised while the platform call runs and returns the first chosen path, or
 * an empty one.
 */
#include "lumo/configuration/app_paths.hpp"

#include <algorithm>

#include "platform/platform.hpp"

namespace Lumo {
namespace fs = std::filesystem;

void DataFolder::setPath(const fs::path& folder) {
    path = folder;
    // An empty folder clears only path; the derived paths keep their former values.
    if (folder.empty()) return;
    gamesPath = folder / "games";
    userConfigurationPath = folder / "lumo.json";
    inspectorIniPath = folder / "lumo-imgui.ini";
    logPath = folder / "lumo.log";
}

fs::path localAppDataFolder(const fs::path& name) {
    const fs::path base = platform::user_data_folder();
    // Without this, the result would be the bare name, a path relative to the working directory.
    if (base.empty()) return {};
    return base / name;
}

bool ensureDirectory(const fs::path& folder) {
    // Asked first because create_directories returns false for a folder that already exists.
    if (fs::is_directory(folder)) return true;
    return fs::create_directories(folder);
}

namespace NativeDialogs {

std::atomic<bool> isOpen{false};

void initialize() {}
void quit() {}

namespace {

std::vector<platform::FileFilter> toPatterns(const std::vector<Filter>& filters) {
    std::vector<platform::FileFilter> out;
    for (const Filter& filter : filters) {
        platform::FileFilter converted{filter.name, {}};
        size_t start = 0;
        while (start <= filter.spec.size()) {
            // For "png,jpg" the pieces are 0 to 3 and 4 to 7; then start becomes 8, past the size
            // of 7, and the loop ends. Empty pieces are skipped.
            const size_t end = std::min(filter.spec.find(',', start), filter.spec.size());
            if (end > start) converted.patterns.push_back("*." + filter.spec.substr(start, end - start));
            start = end + 1;
        }
        out.push_back(std::move(converted));
    }
    return out;
}

fs::path show(platform::FileDialogKind kind, const std::vector<Filter>& filters) {
    isOpen.exchange(true);
    const std::vector<fs::path> chosen = platform::show_file_dialog({kind, "", toPatterns(filters)});
    isOpen.exchange(false);
    return chosen.empty() ? fs::path() : chosen.front();
}

}  // namespace

fs::path pickFolder() { return show(platform::FileDialogKind::pick_folder, {}); }
fs::path openFile(const std::vector<Filter>& filters) { return show(platform::FileDialogKind::open_file, filters); }
fs::path saveFile(const std::vector<Filter>& filters) { return show(platform::FileDialogKind::save_file, filters); }

}  // namespace NativeDialogs

}  // namespace Lumo
