// Test seam of the file-browser call: the program started in xdg-open's place, so tests can see the
// arguments it receives.
#pragma once

#include <filesystem>
#include <string>

namespace platform::open_folder_testing {

// Looked up in PATH unless it holds a slash.
void set_program(std::string name);
// Starts the program for the folder, bypassing any installed handler, and waits for it to end; its exit
// status, or -1 when it could not be started.
int run_and_wait(const std::filesystem::path& folder);

}  // namespace platform::open_folder_testing
