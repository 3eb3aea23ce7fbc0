/*
 * Runs parse_command_line on whole argument lists and compares both its exact stderr text and what
 * it started. Two games are registered once for the suite, one with a stored ROM and one without,
 * and a fake mod context supplies the game modes. Start state and the recorded mode are cleared
 * before each case, because a started game would otherwise carry over into the next one.
 */
#include "kiln/command_line.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rom_image.hpp"

namespace fs = std::filesystem;
namespace mods = kiln::mods;

namespace {

// Mods of the game with a ROM: three game modes in each enabled state and one ordinary mod.
class GameModeMods : public mods::ModContext {
public:
    // Only "cmdv" has mods. The order here is the order the program prints, so kModeList has to
    // follow it.
    std::vector<mods::ModDetails> get_all_mod_details(const std::string& mod_game_id) override {
        if (mod_game_id != "cmdv") return {};
        return {details("mode_on", "Mode On", true), details("plain_mod", "Plain Mod", false),
                details("mode_auto", "Mode Auto", true), details("mode_off", "Mode Off", true)};
    }
    // plain_mod is enabled on purpose: when it is refused as a mode, the cause can only be that it
    // is not a game mode.
    bool is_mod_enabled(const std::string& mod_id) override { return mod_id == "mode_on" || mod_id == "plain_mod"; }
    // mode_auto is on through this query alone, so its case fails if the automatic state is not
    // consulted.
    bool is_mod_auto_enabled(const std::string& mod_id) override { return mod_id == "mode_auto"; }
    void set_latest_game_mode(const std::string& game_mode_id) override { latest = game_mode_id; }

    // Empty until a start reports its mode, which tells "started without a mode" (an empty string)
    // from "not started".
    std::optional<std::string> latest;

private:
    static mods::ModDetails details(const char* id, const char* name, bool game_mode) {
        mods::ModDetails d;
        d.mod_id = id;
        d.display_name = name;
        d.custom_gamemode = game_mode;
        return d;
    }
};

class CommandLine : public ::testing::Test {
protected:
    // Runs once, since the registry is global and the same two games serve all the tests.
    static void SetUpTestSuite() {
        dir_ = new kiln::testing::ScratchFolder("command_line");
        kiln::set_app_folder(fs::path(*dir_));

        const kiln::testing::RomImageBuilder rom(0x2000);
        // Stored under the first game's id only. Both games carry the same digest, so the missing
        // file alone makes the second one invalid.
        kiln::testing::write_file(*dir_ / "cmdline.valid.z64", rom.big_endian());
        register_game("cmdline.valid", "cmdv", "Valid Game", rom.digest());
        register_game("cmdline.norom", "cmdn", "No ROM Game", rom.digest());
        // Has to follow both the file write and the registrations, as it matches stored files to
        // known games.
        kiln::check_stored_roms();
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        // The replaced context is kept so that TearDown can put it back before mods_ is destroyed.
        previous_ = mods::mod_services_testing::set_mod_context(&mods_);
        kiln::game_start_testing::reset();
    }
    void TearDown() override {
        mods::mod_services_testing::set_mod_context(previous_);
        kiln::game_start_testing::reset();
    }

    static void register_game(const char* id, const char* mod_id, const char* name, uint64_t digest) {
        kiln::GameEntry entry{};
        entry.rom_hash = digest;
        entry.internal_name = "HarrowmarkCF";
        entry.display_name = name;
        entry.game_id = id;
        entry.mod_game_id = mod_id;
        entry.save_type = 5;
        kiln::register_game(entry);
    }

    // What parse_command_line printed on stderr for these arguments.
    static std::string run(std::vector<std::string> args) {
        // Takes the program name's place at index 0, which the parser skips.
        args.insert(args.begin(), "hmcf");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until the
        // call returns.
        for (std::string& a : args) argv.push_back(a.data());
        // Ends the array as main's argv does; it is not counted in the argc passed below.
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        kiln::parse_command_line(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }

    // The game list in registry order, as the program prints it.
    static std::string game_list() {
        // Built from the live registry rather than a fixed text, so it holds whatever order the
        // registry keeps.
        std::string text;
        for (const kiln::GameEntry* game : kiln::get_registered_games()) {
            text += "\"" + game->mod_game_id + "\" (" + game->display_name + ")" +
                    (game->game_id == "cmdline.valid" ? "" : " (No ROM)") + "\n";
        }
        return text;
    }

    // plain_mod is absent because only game modes are listed; mode_auto has no "(Disabled)" mark
    // because automatic enabling counts.
    static constexpr const char* kModeList =
        "\"mode_on\" (Mode On)\n"
        "\"mode_auto\" (Mode Auto)\n"
        "\"mode_off\" (Mode Off) (Disabled)\n";

    static inline kiln::testing::ScratchFolder* dir_ = nullptr;
    GameModeMods mods_;
    mods::ModContext* previous_ = nullptr;
};

// A refused choice prints its specific reason, if it has one, followed by the general message and
// the list. A disabled mode therefore gives two messages and an unknown one gives one.
TEST_F(CommandLine, PrintsWhatWentWrongAndStartsOnlyValidChoices) {
    const std::string games = game_list();
    const std::string modes = kModeList;
    struct Case {
        std::vector<std::string> args;
        std::string printed;
        // An empty string means that a game started without a mode.
        const char* started_mode;  // null: no game started
    };
    // The last three rows cover the scan itself: a later --game replaces an earlier one, unknown
    // arguments are ignored, and a trailing --game without a value prints the list yet leaves the
    // earlier choice in force.
    const std::vector<Case> cases = {
        {{}, "", nullptr},
        {{"--game"}, "No argument was specified for the game. Possible options are:\n" + games, nullptr},
        {{"--game", "cmdv"}, "", ""},
        {{"--game", "nope"}, "Game \"nope\" is not available. Possible options are:\n" + games, nullptr},
        {{"--game", "cmdn"},
         "Game \"cmdn\" does not have a valid ROM. Please select a ROM on the launcher first.\n"
         "Game \"cmdn\" is not available. Possible options are:\n" +
             games,
         nullptr},
        // The game id is not what the command line takes.
        {{"--game", "cmdline.valid"},
         "Game \"cmdline.valid\" is not available. Possible options are:\n" + games,
         nullptr},
        {{"--game-mode", "mode_on"}, "", nullptr},
        {{"--game-mode"},
         "No argument was specified for the game mode. The game must be specified first to show the options.\n",
         nullptr},
        {{"--game", "cmdv", "--game-mode"},
         "No argument was specified for the game mode. Possible options are:\n" + modes,
         nullptr},
        {{"--game", "cmdv", "--game-mode", "mode_on"}, "", "mode_on"},
        {{"--game-mode", "mode_auto", "--game", "cmdv"}, "", "mode_auto"},
        {{"--game", "cmdv", "--game-mode", "mode_off"},
         "Game mode \"mode_off\" is disabled. Please enable it on the mods menu first.\n"
         "Game mode \"mode_off\" is not available. Possible options are:\n" +
             modes,
         nullptr},
        {{"--game", "cmdv", "--game-mode", "plain_mod"},
         "Game mode \"plain_mod\" is not available. Possible options are:\n" + modes,
         nullptr},
        {{"--game", "cmdv", "--game-mode", "unknown"},
         "Game mode \"unknown\" is not available. Possible options are:\n" + modes,
         nullptr},
        {{"--game", "nope", "--game", "cmdv"}, "", ""},
        {{"--verbose", "--game", "cmdv", "extra"}, "", ""},
        {{"--game", "cmdv", "--game"}, "No argument was specified for the game. Possible options are:\n" + games, ""},
    };

    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE("arguments: " + label);
        // SetUp runs once for the whole table, so both the start state and the recorded mode are
        // cleared for each row.
        kiln::game_start_testing::reset();
        mods_.latest.reset();

        EXPECT_EQ(run(c.args), c.printed);
        if (c.started_mode != nullptr) {
            EXPECT_TRUE(kiln::is_game_started());
            // The request was the mod id "cmdv", but the current game is set to the registry's
            // game id.
            EXPECT_EQ(kiln::get_current_game_id(), "cmdline.valid");
            EXPECT_EQ(mods_.latest, std::optional<std::string>(c.started_mode));
        } else {
            EXPECT_FALSE(kiln::is_game_started());
            // With no game started there is no current id, and asking for one throws.
            EXPECT_THROW(kiln::get_current_game_id(), std::bad_optional_access);
            EXPECT_FALSE(mods_.latest.has_value());
        }
    }
}

TEST_F(CommandLine, GameListMarksGamesWithoutARom) {
    ::testing::internal::CaptureStderr();
    kiln::print_games();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, game_list());
    // The line break directly after the name proves that no "(No ROM)" mark follows.
    EXPECT_NE(printed.find("\"cmdv\" (Valid Game)\n"), std::string::npos);
    EXPECT_NE(printed.find("\"cmdn\" (No ROM Game) (No ROM)\n"), std::string::npos);
}

// The fake context returns no mods for "cmdn", and then not even a heading is printed.
TEST_F(CommandLine, GameModeListOfAGameWithoutModsIsEmpty) {
    ::testing::internal::CaptureStderr();
    kiln::print_game_modes("cmdn");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
