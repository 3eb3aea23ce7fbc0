/*
 * Works out where a program keeps its data and where its executable lies, from environment
 * variables, the password database and /proc, each with a fallback for when the lookup gives
 * nothing.
 */
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/platform.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings in entry point into buffer, so the path must be built from pw_dir before this
    // function returns.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return fs::path("/tmp");
}

}  // namespace

fs::path app_folder(std::string_view program_id) {
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    // The marker is looked for in the working directory, not beside the executable, and wins over
    // XDG_DATA_HOME.
    if (!ec && fs::exists(working / "portable.txt", ec)) return working;

    return user_data_folder() / fs::path(std::string(program_id));
}

fs::path user_data_folder() {
    // The XDG rule: an unset, empty or relative $XDG_DATA_HOME means ~/.local/share.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    return home_folder() / ".local" / "share";
}

fs::path program_folder() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return executable.parent_path();
}

}  // namespace platform
