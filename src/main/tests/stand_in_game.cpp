// The program with a stand-in in place of the game, for the program-level tests: the same start-up
// (run_program) with every host callback, but the one game it registers has an entry that only waits
// until the program quits. So a test reaches "a game runs" without the game's ROM image and without
// game code that is not written yet. The stand-in recognises any image whose header names
// "HarrowmarkStandIn" at 0x20 (its game id "standin.n64", mod game id "standin": start it with
// "--game standin").
#include <chrono>
#include <thread>
#include <vector>

#include "kiln/game_registry.hpp"
#include "kiln/start.hpp"
#include "program_entry.hpp"

namespace {

// Any address: the stand-in's code is never placed or run by address.
constexpr uint32_t kEntryVram = 0x80071000;

void wait_for_quit(uint8_t*, RegisterContext*) {
    while (!kiln::exit_flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

kiln::GameEntry stand_in_entry() {
    kiln::GameEntry entry{};
    entry.rom_hash = 0;
    entry.internal_name = "HarrowmarkStandIn";
    entry.display_name = "Stand-in game";
    entry.game_id = "standin.n64";
    entry.mod_game_id = "standin";
    entry.save_type = 5;
    entry.is_enabled = true;
    entry.entry_address = 0xFFFFFFFF00000000ull | kEntryVram;
    entry.entry_func = &wait_for_quit;
    return entry;
}

}  // namespace

int main(int argc, char** argv) { return hmcf::run_program(argc, argv, {stand_in_entry()}); }
