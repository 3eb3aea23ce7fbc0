// Test seams of the file dialogs: the zenity command line for a request, and the program run in
// zenity's place, so tests can check what is spawned and how its answer is read.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/platform.hpp"

namespace platform::file_dialog_testing {

std::vector<std::string> zenity_arguments(const FileDialogRequest& request);
// The program started for a dialog ("zenity"), looked up in PATH unless it holds a slash.
void set_program(std::string name);
// Runs the program for the request, bypassing any installed handler.
std::vector<std::filesystem::path> run_zenity(const FileDialogRequest& request);
// Dialogs may be shown again after end_file_dialogs.
void reset();
// The zenity process of the dialog being shown; 0 for none.
pid_t dialog_process();

}  // namespace platform::file_dialog_testing
