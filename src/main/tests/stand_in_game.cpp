// The program with a stand-in in place of the game, for the program-level tests: the same start-up
// (run_program) with every host callback, but the one game it registers has an entry that only waits
// until the program quits. So a test reaches "a game runs" without the game's ROM image and without
// game code that is not written yet. The stand-in recognises any image whose header names
// "HarrowmarkStandIn" at 0x20 (its game id "standin.n64", mod game id "standin": start it with
// "--game standin"). With HM_STAND_IN_FRAMES in the environment it also hands the renderer a graphics
// task every 100 ms, as a game's frames do: an empty display list under microcode the renderer does
// not know, so nothing is drawn, but what the render context does at each frame's start happens.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/start.hpp"
#include "program_entry.hpp"
#include "quasar/events.hpp"
#include "quasar/os_task.hpp"

namespace {

// Any address: the stand-in's code is never placed or run by address.
constexpr uint32_t kEntryVram = 0x80071000;

// Far above anything the runtime places at a game's start.
constexpr uint32_t kTaskAddress = 0x80300000;
constexpr uint32_t kListAddress = kTaskAddress + OSTask::kSize;

void wait_for_quit(uint8_t* rdram, RegisterContext*) {
    const bool frames = std::getenv("HM_STAND_IN_FRAMES") != nullptr;
    if (frames) {
        kiln::write32(rdram, kTaskAddress + OSTask::kType, OSTask::kTypeGraphics);
        kiln::write32(rdram, kTaskAddress + OSTask::kDataPtr, kListAddress);
        kiln::write32(rdram, kListAddress, 0xDF000000);  // end of the display list
    }
    int ticks = 0;
    while (!kiln::exit_flag.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (frames && ++ticks % 10 == 0) quasar::submit_rsp_task(rdram, kTaskAddress);
    }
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
