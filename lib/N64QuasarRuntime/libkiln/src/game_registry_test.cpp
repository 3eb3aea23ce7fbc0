/*
 * Checks how games are registered and how the current game is resolved through the registry. The
 * registry lasts as long as the process and is never emptied between tests, so each test uses ids
 * of its own and none relies on the total number of games. The current game id and the mod context
 * are shared too, and the tests that change them put them back.
 */
#include "kiln/game_registry.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kiln/mod_services.hpp"
#include "kiln/testing/child_process.hpp"

namespace {

// An empty mod_game_id, the default, marks a game without mods, which register_game does not
// announce. The hash, internal name and save type are fillers that no test reads.
kiln::GameEntry entry_named(const std::string& game_id, const std::string& display_name,
                            const std::string& mod_game_id = "") {
    kiln::GameEntry entry{};
    entry.rom_hash = 0x1234;
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = display_name;
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = 5;
    return entry;
}

// The second call returns true as well although its entry is dropped, so the result does not tell
// whether an entry was stored.
TEST(GameRegistry, FirstEntryOfAnIdStays) {
    EXPECT_TRUE(kiln::register_game(entry_named("registry_test.first", "First")));
    EXPECT_TRUE(kiln::register_game(entry_named("registry_test.first", "Second")));
    const kiln::GameEntry* entry = kiln::find_game_entry("registry_test.first");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->display_name, "First");
    EXPECT_EQ(kiln::find_game_entry("registry_test.never"), nullptr);

    const auto games = kiln::get_registered_games();
    // The list holds pointers into the registry, so the entry can be counted by address.
    EXPECT_EQ(std::count(games.begin(), games.end(), entry), 1);
}

TEST(GameRegistry, MissingDisplayNameStopsTheProgram) {
    const auto result =
        kiln::testing::run_in_child([] { kiln::register_game(entry_named("registry_test.nameless", "")); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Game display name was not set.\n"), std::string::npos) << result.err;
    // The path and number are literals in register_game, not taken from the compiler, so they must
    // be changed in both places together.
    EXPECT_NE(result.err.find("Function register_game, at file lib\\N64QuasarRuntime\\libkiln\\src\\kiln:78"),
              std::string::npos)
        << result.err;
}

// Only games that take mods are announced to the mod context, whose numbering keeps the first.
TEST(GameRegistry, ModGameIdsReachTheModContext) {
    struct Recorder : kiln::mods::ModContext {
        std::vector<std::string> games;
        void register_mod_game(const std::string& id) override { games.push_back(id); }
    } recorder;
    kiln::mods::ModContext* previous = kiln::mods::mod_services_testing::set_mod_context(&recorder);
    kiln::register_game(entry_named("registry_test.modded", "Modded", "mdd"));
    kiln::register_game(entry_named("registry_test.plain", "Plain"));
    // The recorder is a local object, so the earlier context must be back before the test ends or
    // later registrations would call through a dangling pointer.
    kiln::mods::mod_services_testing::set_mod_context(previous);
    EXPECT_EQ(recorder.games, std::vector<std::string>{"mdd"});
}

// With no game running, current_game_entry falls back to the chosen id. An unset id throws
// bad_optional_access, while an unknown one is accepted by the setter and throws out_of_range only
// when looked up.
TEST(GameRegistry, CurrentGame) {
    kiln::register_game(entry_named("registry_test.current", "Current"));
    kiln::set_current_game_id(std::nullopt);
    EXPECT_THROW(kiln::get_current_game_id(), std::bad_optional_access);
    EXPECT_THROW(kiln::current_game_entry(), std::bad_optional_access);

    kiln::set_current_game_id("registry_test.current");
    EXPECT_EQ(kiln::get_current_game_id(), "registry_test.current");
    EXPECT_EQ(&kiln::current_game_entry(), kiln::find_game_entry("registry_test.current"));

    kiln::set_current_game_id("registry_test.unregistered");
    EXPECT_THROW(kiln::current_game_entry(), std::out_of_range);
    kiln::set_current_game_id(std::nullopt);
}

}  // namespace
