// Test seams of the message boxes: the zenity command line of a box and the program run in zenity's
// place, so tests can check what is spawned and how its ending is read.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace platform::message_box_testing {

std::vector<std::string> zenity_arguments(MessageBoxKind kind, const std::string& title, const std::string& text);
// The program started for a box ("zenity"), looked up in PATH unless it holds a slash.
void set_program(std::string name);

}  // namespace platform::message_box_testing
