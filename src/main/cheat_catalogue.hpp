// The 64 cheats the host offers for the game: the game's own passwords (each sets a cheat flag of the
// game), GameShark and Action Replay codes the engine writes into RDRAM, and codes that patched the
// game's instructions, which the game's code asks about through a query slot instead. Data only: the
// engine (cheat_engine.hpp) applies it and the cheats tabs turn each record into an option. A record's
// position in the catalogue is the cheat's identity everywhere.
// Threads: built on first use under the guarded static initialisation, then read-only from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hmcf::cheats {

enum CheatGroup : uint32_t {
    kGroupPassword = 0,
    kGroupGameShark = 1,
    kGroupActionReplay = 2,
};

struct CheatChoice {
    std::string key;
    std::string label;
};

// The option side of a record.
struct CheatOption {
    std::string id;
    std::string name;
    std::string description;  // HTML
    uint32_t group = kGroupPassword;
    std::vector<CheatChoice> choices;  // empty: on/off; otherwise choice 0 is off
};

struct CheatDefinition {
    std::string id;
    std::string name;
    std::string description;
    uint32_t group = kGroupPassword;
    std::vector<CheatChoice> choices;
    int32_t flag_address = 0;  // password cheats: the game's cheat flag
    uint32_t flag_width = 0;   // 0 none, 1 byte, 2 halfword
    // List k serves value k + 1; address and value strings alternate.
    std::vector<std::vector<std::string>> code_lists;
    bool restore = false;  // the engine puts the original bytes back when the cheat goes off
    int32_t slot = -1;     // query slot 0 to 25 asked by the game's code, or -1
};

struct PickupItem {
    std::string key;
    std::string label;
    uint32_t item_type;
};

constexpr uint32_t kCheatSlotCount = 26;

const std::vector<CheatDefinition>& get_cheat_definitions();
// The 19 items a pickup cheat can give instead, in choice order (choice k is row k - 1).
const std::vector<PickupItem>& get_pickup_items();

// "GameShark code: <b>80236A9F 0064</b>" for one pair, "...code:<br/><b>A V<br/>A V</b>" for more.
std::string format_cheat_code_text(const std::string& label, const std::vector<std::string>& codes);

}  // namespace hmcf::cheats
