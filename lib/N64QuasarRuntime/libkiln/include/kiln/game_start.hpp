// Starting a game: the request from the launcher or the command line, and the Game Start Thread,
// which brings up the OS emulation and then, per request, loads the cartridge, places the game's
// code, writes the console's boot values, loads mods, starts saves and runs the game's entry point.
#pragma once

#include <cstdint>
#include <string>

#include "kiln/recomp.hpp"
#include "quasar/callbacks.hpp"

namespace kiln {

// Game status values.
constexpr uint32_t kGameNotChosen = 0;
constexpr uint32_t kGameStartRequested = 1;  // and the game then runs
constexpr uint32_t kQuitBeforeStart = 2;

// Chooses the game (by game id) and game mode (mod id, or empty) and wakes the Game Start Thread.
// Ignored while a start is already under way or a game runs, and once the program is quitting.
void start_game(const std::string& game_id, const std::string& game_mode_id);
// True from the start request on (and after a quit that came before any start).
bool is_game_started();
// The save type of the started game; 0 before any start.
uint32_t get_save_type();

// The console's boot values that the game reads from low memory.
constexpr uint32_t kBootTvType = 0x80000300;      // 1: NTSC
constexpr uint32_t kBootRomBase = 0x80000308;     // 0xB0000000, and 0 in the word after it
constexpr uint32_t kBootMemorySize = 0x80000318;  // 8 MB

// Where the game's code lies in the cartridge and how much of it is placed in RDRAM.
constexpr uint32_t kGameCodeRom = 0x1000;
constexpr uint32_t kGameCodeSize = 0x100000;
// Mods are loaded here, and the mod heap follows them up to the end of the RDRAM window.
constexpr uint32_t kModLoadAddress = 0x81000000;

struct GameStartArgs {
    uint8_t* rdram;
    WindowHandle window;
};

// Body of the Game Start Thread; returns when a game's entry point has returned or the program quit
// before a game could start.
void game_start_thread(GameStartArgs args);
// One pass: waits for a request; true when the thread should end, false when the start failed and
// the thread should wait for the next request.
bool run_game_start(uint8_t* rdram, RegisterContext& ctx);

namespace game_start_testing {
// Back to "no game chosen" with no game mode and the exit flag clear.
void reset();
uint32_t game_status();
}  // namespace game_start_testing

}  // namespace kiln
