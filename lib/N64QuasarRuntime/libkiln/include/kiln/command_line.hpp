// The program's command line: "--game <mod game id>" starts that game at once, and
// "--game-mode <mod id>" with it chooses a game mode a mod provides. Mistakes are explained on
// stderr together with the valid choices; the launcher stays up.
#pragma once

#include <string>

namespace kiln {

void parse_command_line(int argc, char** argv);

// One line per registered game: its mod game id, display name and " (No ROM)" without a valid ROM.
void print_games();
// One line per mod of the game that provides a game mode, with " (Disabled)" when it is not enabled.
void print_game_modes(const std::string& mod_game_id);

}  // namespace kiln
