// The host's Controller Pak file-system calls under the addresses of the library routines they
// replace in the game's function table (ROM size 0: no translated code of the game stands behind
// them). Start-up installs them before the game's code section is registered; the pak's tests install
// the same list, so both run the game against the very calls the program uses.
#pragma once

#include <span>

#include "function_table.hpp"

namespace hmcf {

std::span<const game::FunctionListEntry> pak_replacements();

}  // namespace hmcf
