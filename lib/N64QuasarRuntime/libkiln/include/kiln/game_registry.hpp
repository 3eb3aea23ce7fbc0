// The games the runtime can host, each described by the host before start, and the game that is
// currently chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiln/recomp.hpp"

namespace kiln {

// Turns a stored ROM image into an image with each function's bytes at its ROM address.
using CodeImageCallback = std::vector<uint8_t> (*)(std::span<const uint8_t> rom);
using RomDataEnd = size_t (*)(std::span<const uint8_t> rom);

struct GameEntry {
    uint64_t rom_hash;          // XXH3-64 of the whole big-endian ROM image
    std::string internal_name;  // the name in the ROM header at 0x20
    std::string display_name;   // shown to the user; must not be empty
    std::string game_id;        // registry key, name of the stored ROM and of the save file
    std::string mod_game_id;    // id used by mods and on the command line; empty: no mods
    uint32_t save_type;
    // Carried for the host and the mod menu; the runtime itself does not use them.
    std::span<const uint8_t> thumbnail;
    bool is_enabled;
    CodeImageCallback code_image_callback;
    bool has_code_image;
    uint64_t entry_address;  // sign-extended N64 address of the entry point
    TranslatedFunction* entry_func;
    TranslatedFunction* thread_start_callback;  // before every new emulated thread's entry; may be null
    TranslatedFunction* on_init_callback;       // once per game start, after the boot values; may be null
    // The shortest image the game can run from: its code section and the data it reads at fixed
    // places. A shorter image of the game is refused as incomplete; 0 checks no size.
    uint32_t min_rom_size = 0;
    // Where the game's data ends in an image, as its own tables there tell (how far the game will
    // read); null when only min_rom_size is known. An image that ends before it is incomplete. Called
    // on any file the user chooses, so it reads the image with bounds and never fails.
    RomDataEnd rom_data_end = nullptr;
};

// Keeps a copy of the entry under its game id; a later entry with an id already present is ignored
// (and still answers true). A game that takes mods is announced to the mod context. An entry without
// a display name stops the program. Games are registered on the main thread before the runtime
// starts; afterwards the registry is only read, without a lock.
bool register_game(const GameEntry& entry);
// The registered entry of a game id, or null. Entries never move or go away once registered.
const GameEntry* find_game_entry(const std::string& game_id);
// Every registered entry, in the registry's order (the order start-up and game lists use).
std::vector<const GameEntry*> get_registered_games();

// The chosen game's id; throws std::bad_optional_access while none is chosen. A quit clears it.
std::string get_current_game_id();
void set_current_game_id(std::optional<std::string> game_id);
// The game whose start is under way or which runs, or null. A quit leaves it: the game's threads go
// on running (and starting threads) until the process ends.
void set_running_game(const GameEntry* entry);
// The running game's entry; before a start, the registered entry of the chosen game. Throws
// std::bad_optional_access while neither exists.
const GameEntry& current_game_entry();

}  // namespace kiln
