// Start-up of the program on the process's main thread, and the process-wide terminate handler.
// run_program returns 1 when the program version does not parse; otherwise it never returns: after
// kiln::start comes back the process ends with status 0 at once, without static destructors, so
// game threads still blocked in the game end with it.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "kiln/game_registry.hpp"
#include "kiln/start.hpp"
#include "kiln/version.hpp"

namespace hmcf {

constexpr const char* kProgramVersion = "0.1.11";
constexpr const char* kProgramId = "hmcfkiln";

// `games` are the games the program registers: game_entries() for the program itself.
int run_program(int argc, char** argv, const std::vector<kiln::GameEntry>& games);

// The reason the terminate handler reports for the exception in flight (none, a std::exception, or
// anything else).
std::string terminate_reason(std::exception_ptr exception);
[[noreturn]] void terminate_handler();

// The default bindings of Z and R the program sets before anything reads the defaults.
void set_default_bindings();
// Swaps the green and blue bytes of the theme colours the program's palette moves to its own hues.
void tweak_theme_colors();

// The settings tabs in their order, each with the game's own options.
void create_settings_tabs();

// Single-player mode on, the tabs created and loaded from their files, the mouse stick's capture and
// the settings' hook slots; single-player mode off again when local multiplayer was stored on.
void load_settings();

// The start record with every host callback, as run_program hands it to the runtime.
kiln::StartConfiguration make_start_configuration(int argc, char** argv, const kiln::Version& version);

}  // namespace hmcf
