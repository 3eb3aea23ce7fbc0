// The program's identity (display name and short id) and where its files live: the application folder
// for configurations, saves and mods, the read-only assets folder, and the native file dialogs.
//
// Callers: the host at start-up (name, id), the UI runtime (fonts, style sheet, message-box title), menus
// (dialogs). Threads: name and id are written once on the main thread before anything reads them; the
// dialogs block the calling thread. Failures: reading an unset name or id throws std::runtime_error; a
// cancelled or failed dialog calls back once with false.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <string>

namespace kilnui {

namespace programconfig {
void set_program_name(const std::string& name);
void set_program_id(const std::string& id);
const std::string& get_program_name();
const std::string& get_program_id();
}  // namespace programconfig

// The working directory with "portable.txt" in it, else the user's data folder plus the program id.
std::filesystem::path get_app_folder_path();
// "assets"/name relative to the working directory; when that file does not exist there (the program was
// started from elsewhere) the same file in the assets folder beside the executable, so the UI keeps its
// fonts and style sheet.
std::filesystem::path get_asset_path(const char* name);

// `title` names the dialog's window after what the user is choosing.
void open_file_dialog(const std::string& title, std::function<void(bool, const std::filesystem::path&)> callback);
void open_multiple_files_dialog(const std::string& title,
                                std::function<void(bool, std::list<std::filesystem::path>&)> callback);

}  // namespace kilnui
