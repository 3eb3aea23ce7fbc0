// The cheat catalogue in the settings: a "Cheats" tab with the game's passwords and a "Hacks" tab with
// the GameShark and Action Replay codes, each group of codes under a header, one option per cheat whose
// change (by the player or by loading the stored file) reaches the cheat engine at once.
// Called once on the main thread at start-up, before the configurations are loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "cheat_catalogue.hpp"

namespace hmcf::cheats {

struct CheatGroupHeader {
    uint32_t group;
    const char* title;
    const char* text;
};
extern const CheatGroupHeader kCheatGroupHeaders[2];

// The option part of every catalogue record, in catalogue order: option c is cheat c.
const std::vector<CheatOption>& get_cheat_options();

void add_cheats_tabs();

}  // namespace hmcf::cheats
