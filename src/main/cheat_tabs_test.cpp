// The cheats in the settings: two tabs, the group headers, one option per cheat whose stored or changed
// value reaches the engine.
#include "cheat_tabs.hpp"

#include <gtest/gtest.h>

#include "cheat_engine.hpp"
#include "config/config_registry.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/testing/files.hpp"

namespace {

using namespace hmcf::cheats;

// The option registry and the cheat engine are shared by the whole process, so both are reset
// before and after each test; otherwise registered tabs or a cheat left on would carry over. The
// scratch folder becomes the app folder before a test adds the tabs, so stored files are read from
// there.
class CheatTabs : public ::testing::Test {
protected:
    platform::testing::ScratchFolder folder{"hm_cheat_tabs"};
    void SetUp() override {
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
        kiln::set_app_folder(std::filesystem::path(folder.path()));
    }
    void TearDown() override {
        kilnui::config::registry_testing::reset();
        cheat_engine_testing::reset();
    }
};

TEST_F(CheatTabs, PasswordsOnCheatsCodesOnHacksWithTwoHeaders) {
    add_cheats_tabs();
    const auto& cheats = kilnui::config::get_config("cheats").get_config_schema().options;
    const auto& hacks = kilnui::config::get_config("hacks").get_config_schema().options;
    ASSERT_EQ(cheats.size(), 14u);
    ASSERT_EQ(hacks.size(), 50u);
    EXPECT_EQ(cheats[0].id, "custom_gangs");
    EXPECT_EQ(hacks[0].id, "gs_tank_bucks");
    EXPECT_EQ(hacks[49].id, "ar_annihilator");
    // The 14 passwords and 50 codes above have to add up to the catalogue, since an option's index
    // also serves as its cheat's index.
    EXPECT_EQ(get_cheat_options().size(), get_cheat_definitions().size());

    EXPECT_EQ(kilnui::config::registry_testing::option_header_count(), 2u);
    const auto gameshark = kilnui::config::get_option_header("hacks", "gs_tank_bucks");
    ASSERT_NE(gameshark, nullptr);
    EXPECT_EQ(gameshark->title, "GameShark Codes");
    const auto action_replay = kilnui::config::get_option_header("hacks", "ar_kill_counter");
    ASSERT_NE(action_replay, nullptr);
    EXPECT_EQ(action_replay->title, "Action Replay Codes");
    EXPECT_EQ(action_replay->description,
              "Codes players made for the Action Replay. Same as GameShark codes: not part of the game, so expect "
              "glitches.");
}

TEST_F(CheatTabs, StoredAndChangedValuesReachTheEngine) {
    // Both files have to exist before finalize, which loads them. A multiple-choice cheat is
    // stored by its choice's name, a switch as true or false.
    platform::testing::write_file(folder / "cheats.json", R"({"invincibility": true})");
    platform::testing::write_file(
        folder / "hacks.json", R"({"gs_pickup_mines": "Nuke", "p3_special_weapons": "HoldEm", "gs_invisible": true})");
    add_cheats_tabs();
    kilnui::config::finalize();
    EXPECT_EQ(remap_pickup_type(5), 4u);
    // Value 0 follows gs_invisible: 1 from the stored true, and 0 again once the option is set to
    // false below.
    EXPECT_EQ(get_cheat_value(0), 1u);
    kiln::testing::TestRdram rdram;
    apply_cheats(rdram);
    EXPECT_EQ(kiln::read8(rdram, 0x80125AB0), 1);
    EXPECT_EQ(kiln::read8(rdram, 0x801AEB1E), 0xFF);  // Hold 'Em's address for player 3

    kilnui::config::get_config("hacks").set_option_value("gs_invisible", false);
    EXPECT_EQ(get_cheat_value(0), 0u);
    // Index 0 is the choice that replaces nothing, so type 5 maps to itself again instead of to 4.
    kilnui::config::get_config("hacks").set_option_value("gs_pickup_mines", uint32_t{0});
    EXPECT_EQ(remap_pickup_type(5), 5u);
}

}  // namespace
