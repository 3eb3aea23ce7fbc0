// The application folder: where the stored ROM, the configurations, saves and mods live.
#pragma once

#include <filesystem>

namespace kiln {

// Set once by the host in main, before anything reads or writes the folder.
void set_app_folder(std::filesystem::path&& folder);
// A copy, so readers on other threads never see the path change under them.
std::filesystem::path get_app_folder();

}  // namespace kiln
