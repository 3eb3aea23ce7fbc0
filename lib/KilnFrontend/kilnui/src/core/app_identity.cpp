/*
 * Keeps the program's name and id in two strings of this file and answers where its files are. An
 * empty string counts as unset, and the getters throw then. Asset lookup tries the working
 * directory before the folder of the executable. The dialog functions wait for the platform's
 * dialog and run the callback before they return, exactly once.
 */
#include "core/app_identity.hpp"

#include <stdexcept>
#include <system_error>

#include <platform/platform.hpp>

namespace kilnui {
namespace {
std::string g_program_name;
std::string g_program_id;
}  // namespace

namespace programconfig {
void set_program_name(const std::string& name) { g_program_name = name; }
void set_program_id(const std::string& id) { g_program_id = id; }
const std::string& get_program_name() {
    if (g_program_name.empty())
        throw std::runtime_error(
            "Program name has not been set. Run kilnui::programconfig::set_program_name(...) first.");
    return g_program_name;
}
const std::string& get_program_id() {
    if (g_program_id.empty())
        throw std::runtime_error("Program ID has not been set. Run kilnui::programconfig::set_program_id(...) first.");
    return g_program_id;
}
}  // namespace programconfig

std::filesystem::path get_app_folder_path() { return platform::app_folder(g_program_id); }

std::filesystem::path get_asset_path(const char* name) {
    const std::filesystem::path here = std::filesystem::path("assets") / name;
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined counts as
    // absent.
    if (std::filesystem::exists(here, ec)) return here;
    // Started from another folder (or one with an assets folder of its own that lacks this file): the
    // assets made beside the executable.
    const std::filesystem::path beside = platform::program_folder() / "assets" / name;
    if (std::filesystem::exists(beside, ec)) return beside;
    // Neither place has the file: the caller still gets a usable path, and the failure shows when
    // it is opened.
    return here;
}

void open_file_dialog(const std::string& title, std::function<void(bool, const std::filesystem::path&)> callback) {
    std::vector<std::filesystem::path> chosen =
        platform::show_file_dialog({platform::FileDialogKind::open_file, title, {}});
    if (chosen.empty())
        callback(false, std::filesystem::path{});
    else
        callback(true, chosen.front());
}

void open_multiple_files_dialog(const std::string& title,
                                std::function<void(bool, std::list<std::filesystem::path>&)> callback) {
    std::vector<std::filesystem::path> chosen =
        platform::show_file_dialog({platform::FileDialogKind::open_files, title, {}});
    // The callback takes a list it may change, so it gets a copy of its own, in the dialog's
    // order; after a cancelled dialog the list is empty.
    std::list<std::filesystem::path> paths(chosen.begin(), chosen.end());
    callback(!paths.empty(), paths);
}

}  // namespace kilnui
