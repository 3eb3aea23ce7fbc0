/*
 * Starts a game straight from the command line when --game, and optionally --game-mode, name
 * something usable. The arguments are first scanned in full, so the two options may come in either
 * order, and only then checked against the registered games and that game's mods. A choice that
 * fails prints the reason and the available options to stderr and returns without starting
 * anything. start_game is reached only after each requested choice has been accepted.
 */
#include "kiln/command_line.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/rom_store.hpp"

namespace kiln {

namespace {

// A mode counts as on whether it was enabled directly or automatically.
bool mod_is_on(const std::string& mod_id) { return mods::is_mod_enabled(mod_id) || mods::is_mod_auto_enabled(mod_id); }

}  // namespace

// Lists mod_game_id because that is the value --game is matched against, not game_id.
void print_games() {
    for (const GameEntry* game : get_registered_games()) {
        std::fprintf(stderr, "\"%s\" (%s)%s\n", game->mod_game_id.c_str(), game->display_name.c_str(),
                     is_rom_valid(game->game_id) ? "" : " (No ROM)");
    }
}

void print_game_modes(const std::string& mod_game_id) {
    for (const mods::ModDetails& details : mods::get_all_mod_details(mod_game_id)) {
        if (!details.custom_gamemode) continue;
        std::fprintf(stderr, "\"%s\" (%s)%s\n", details.mod_id.c_str(), details.display_name.c_str(),
                     mod_is_on(details.mod_id) ? "" : " (Disabled)");
    }
}

void parse_command_line(int argc, char** argv) {
    std::optional<std::string> requested_game;
    std::optional<std::string> requested_mode;
    bool mode_without_value = false;

    for (int i = 1; i < argc; ++i) {
        // A null entry reads as empty text and so matches no option.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        const bool has_value = i + 1 < argc && argv[i + 1] != nullptr;
        if (arg == "--game") {
            if (has_value) {
                // Stepping i consumes the value, so it is not examined as an option itself. A
                // repeated option overwrites the earlier value: the last one counts.
                requested_game = argv[++i];
            } else {
                // The scan goes on after this, so a game named earlier on the line still starts.
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                print_games();
            }
        } else if (arg == "--game-mode") {
            if (has_value) {
                requested_mode = argv[++i];
            } else {
                // Only remembered here, since the modes that can be listed depend on the game,
                // which may come later on the line.
                mode_without_value = true;
            }
        }
    }

    if (!requested_game) {
        if (mode_without_value) {
            std::fprintf(stderr,
                         "No argument was specified for the game mode. The game must be specified first to show "
                         "the options.\n");
        }
        // A mode with a value but no game is ignored silently.
        return;
    }

    const std::string& game_request = *requested_game;
    std::optional<std::string> selected_game;
    for (const GameEntry* game : get_registered_games()) {
        if (game->mod_game_id != game_request) continue;
        if (is_rom_valid(game->game_id)) {
            selected_game = game->game_id;
        } else {
            std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                         game_request.c_str());
        }
        // The first entry with this id decides; without a valid ROM the selection stays empty and
        // the message below is printed too.
        break;
    }
    if (!selected_game) {
        std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", game_request.c_str());
        print_games();
        return;
    }

    std::string selected_mode;
    if (requested_mode) {
        const std::string& mode_request = *requested_mode;
        bool found = false;
        for (const mods::ModDetails& details : mods::get_all_mod_details(game_request)) {
            // An ordinary mod with the requested id is passed over, so it ends up as "not
            // available" even when enabled.
            if (details.mod_id != mode_request || !details.custom_gamemode) continue;
            if (mod_is_on(details.mod_id)) {
                found = true;
            } else {
                std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                             mode_request.c_str());
            }
            break;
        }
        if (!found) {
            std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n", mode_request.c_str());
            print_game_modes(game_request);
            return;
        }
        selected_mode = mode_request;
    } else if (mode_without_value) {
        std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
        print_game_modes(game_request);
        return;
    }

    // The registry's game_id is passed on, not the text typed. An empty mode means that none was
    // requested.
    start_game(*selected_game, selected_mode);
}

}  // namespace kiln
