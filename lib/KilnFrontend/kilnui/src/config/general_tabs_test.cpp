// The general and sound tabs: the host's choice of options, the defaults, and the getters that other
// threads read while the menu changes the values.
#include "config/general_tabs.hpp"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "kiln/app_folder.hpp"
#include "platform/testing/files.hpp"

namespace kilnui::config {
namespace {

namespace fs = std::filesystem;
using kiln::config::Config;

// Clears the registry around each test and points the app folder at a scratch folder, so stored
// files come from the test alone.
class GeneralTabs : public ::testing::Test {
protected:
    void SetUp() override {
        registry_testing::reset();
        kiln::set_app_folder(fs::path(folder_.path()));
    }
    void TearDown() override { registry_testing::reset(); }
    platform::testing::ScratchFolder folder_{"kilnui_general_tabs"};
};

TEST_F(GeneralTabs, GettersBeforeTheirTabNameTheMissingStep) {
    const char* general = "General config has not been created yet. Call create_general_tab() first.";
    const char* sound = "sound config has not been created yet. Call create_sound_tab() first.";
    const struct {
        // A plain function pointer lets calls with different return types share one table; the
        // plus sign turns each captureless lambda into such a pointer.
        void (*call)();
        const char* text;
    } cases[] = {
        {+[] { get_general_config(); }, general},
        {+[] { (void)get_rumble_strength(); }, general},
        {+[] { (void)get_joystick_deadzone(); }, general},
        {+[] { (void)get_background_input_mode(); }, general},
        {+[] { (void)get_debug_mode_enabled(); }, general},
        {+[] { (void)has_mouse_sensitivity(); }, general},
        {+[] { get_sound_config(); }, sound},
        {+[] { (void)get_main_volume(); }, sound},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call returned, so a getter that forgets its check fails here
            // instead of passing unnoticed.
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(GeneralTabs, TheHostsChoiceGivesRumbleDeadzoneAndBackgroundInputWithTheirDefaults) {
    // The flags are rumble, gyro and mouse in that order, so only rumble is asked for.
    Config& general = create_general_tab({true, false, false}, "General");
    create_sound_tab("Sound");
    finalize();
    std::vector<std::string> ids;
    for (const auto& option : general.get_config_schema().options) ids.push_back(option.id);
    // Comparing the full list also proves that gyro and mouse were left out, and fixes the order
    // in which the options appear.
    EXPECT_EQ(
        ids, (std::vector<std::string>{"debug_mode", "rumble_strength", "joystick_deadzone", "background_input_mode"}));
    EXPECT_TRUE(general.is_option_hidden(0)) << "debug mode";
    EXPECT_FALSE(general.requires_confirmation);
    EXPECT_TRUE(has_rumble_strength());
    EXPECT_FALSE(has_mouse_sensitivity());
    EXPECT_EQ(get_rumble_strength(), 25.0);
    EXPECT_EQ(get_joystick_deadzone(), 5.0);
    EXPECT_TRUE(get_background_input_mode());
    EXPECT_FALSE(get_debug_mode_enabled());
    EXPECT_EQ(get_main_volume(), 100.0);
    EXPECT_FALSE(get_sound_config().requires_confirmation);
}

TEST_F(GeneralTabs, StoredAndChangedValuesReachTheGetters) {
    // The files must exist before finalize, which loads them. Their names come from the tab ids
    // "general" and "sound".
    platform::testing::write_file(folder_ / "general.json",
                                  R"({"rumble_strength": 0, "background_input_mode": "Off", "debug_mode": true})");
    platform::testing::write_file(folder_ / "sound.json", R"({"main_volume": 40})");
    Config& general = create_general_tab({true, true, true}, "General");
    Config& sound = create_sound_tab("Sound");
    finalize();
    // The creators had already stored 25 and 100 in the copies, so 0 here and 40 for the volume
    // can only have come through the change callbacks during loading.
    EXPECT_EQ(get_rumble_strength(), 0.0) << "zero is a valid strength: rumble off";
    EXPECT_FALSE(get_background_input_mode());
    EXPECT_TRUE(get_debug_mode_enabled());
    EXPECT_EQ(get_main_volume(), 40.0);
    EXPECT_EQ(get_mouse_sensitivity(), 0.0);
    // The types matter: the callbacks read an enum value as uint32_t and a percentage as double.
    // No apply step follows, since these tabs need no confirmation.
    general.set_option_value("background_input_mode", uint32_t{1});
    general.set_option_value("mouse_sensitivity", 30.0);
    sound.set_option_value("main_volume", 75.0);
    EXPECT_TRUE(get_background_input_mode());
    EXPECT_EQ(get_mouse_sensitivity(), 30.0);
    EXPECT_EQ(get_main_volume(), 75.0);
}

}  // namespace
}  // namespace kilnui::config
