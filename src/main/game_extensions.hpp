// What the host plugs into the game before the game's code section is registered: its replacements of
// library routines in the game's function table (the Controller Pak calls), the game hooks' slots, and
// the queries that the game's code asks (the pak accessory of a port, the cheats).
// Called once on the main thread at start-up, before setup_code_sections; never fails.
#pragma once

#include <span>
#include <utility>

#include "function_table.hpp"
#include "pak/pak_replacements.hpp"
#include "system/host_hooks.hpp"

namespace hmcf {

// The host's hooks for the game's hook slots that install_game_extensions fills from this table.
std::span<const std::pair<game::HostHook, TranslatedFunction*>> host_hook_functions();

void install_game_extensions();

namespace game_extensions_testing {
// Every hook's host state back to the program's start (the slots and queries stay as installed).
void reset_hook_state();
}  // namespace game_extensions_testing

}  // namespace hmcf
