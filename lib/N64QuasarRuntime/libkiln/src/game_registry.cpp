// The registered games. (The chosen one is kept with the game start, under the current-game mutex.)
#include "kiln/game_registry.hpp"

#include <mutex>
#include <unordered_map>

#include "kiln/mod_services.hpp"
#include "quasar/services.hpp"

namespace {

std::mutex registry_mutex;
std::unordered_map<std::string, kiln::GameEntry> registry;

}  // namespace

namespace kiln {

bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        quasar::report_error("Game display name was not set.");
        quasar::quick_exit("lib\\N64QuasarRuntime\\libkiln\\src\\kiln", 78, "register_game", 1);
    }
    {
        std::lock_guard lock(registry_mutex);
        registry.try_emplace(entry.game_id, entry);
    }
    // Never both locks at once: the mod-context mutex is taken only after the registry's is released.
    if (!entry.mod_game_id.empty()) mods::register_mod_game(entry.mod_game_id);
    return true;
}

// Registration ends before any other runtime thread starts; afterwards the registry is only read.
const GameEntry* find_game_entry(const std::string& game_id) {
    auto it = registry.find(game_id);
    return it != registry.end() ? &it->second : nullptr;
}

std::vector<const GameEntry*> get_registered_games() {
    std::vector<const GameEntry*> games;
    games.reserve(registry.size());
    for (const auto& [id, entry] : registry) games.push_back(&entry);
    return games;
}

}  // namespace kiln
