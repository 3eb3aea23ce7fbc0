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
    std::error_code ec;
    if (!std::filesystem::is_directory("assets", ec)) {
        std::filesystem::path beside = platform::program_folder() / "assets";
        if (std::filesystem::is_directory(beside, ec)) return beside / name;
    }
    return std::filesystem::path("assets") / name;
}

void open_file_dialog(std::function<void(bool, const std::filesystem::path&)> callback) {
    std::vector<std::filesystem::path> chosen =
        platform::show_file_dialog({platform::FileDialogKind::open_file, {}, {}});
    if (chosen.empty())
        callback(false, std::filesystem::path{});
    else
        callback(true, chosen.front());
}

void open_multiple_files_dialog(std::function<void(bool, std::list<std::filesystem::path>&)> callback) {
    std::vector<std::filesystem::path> chosen =
        platform::show_file_dialog({platform::FileDialogKind::open_files, {}, {}});
    std::list<std::filesystem::path> paths(chosen.begin(), chosen.end());
    callback(!paths.empty(), paths);
}

}  // namespace kilnui
