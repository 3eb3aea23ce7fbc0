// The game's own options on the General, Graphics and Sound tabs: ids, keys and defaults as stored in
// the files, their dependencies, and what each change reaches (the setters, the renderer's record),
// whether loaded from a file, changed in the menu or reverted.
#include <fstream>

#include <gtest/gtest.h>

#include "audio/hm1_sounds.hpp"
#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "core/app_identity.hpp"
#include "frame_generation.hpp"
#include "general_settings.hpp"
#include "graphics_settings.hpp"
#include "input_callbacks.hpp"
#include "kiln/app_folder.hpp"
#include "kilninput/players.hpp"
#include "kilnui_fixture.hpp"
#include "lsfg_testing/pe_writer.hpp"
#include "platform/platform.hpp"
#include "platform/testing/files.hpp"
#include "program_entry.hpp"
#include "quasar/events.hpp"
#include "settings_hooks.hpp"
#include "sound_settings.hpp"
#include "widgets/prompt.hpp"

namespace {

using namespace hmcf;
using kiln::config::Config;
using kiln::config::OptionValue;

// The UI runs (without a window) so that the prompts the settings open are the real shared prompt.
class Settings : public kilnui::testing::UiTest {
protected:
    // Serves as both the application folder and the working directory, so the files a test stores
    // and those the program writes end up together.
    platform::testing::ScratchFolder folder{"hm_settings"};

    // The UI comes up before the prompts that are built on it. The registry, the module states and
    // the hook values outlive a test, so they are put back here, and the application folder is set
    // before a test creates its tabs, because finalizing them reads and writes files there.
    void SetUp() override {
        UiTest::SetUp();
        kilnui::init_prompts();
        kilnui::config::registry_testing::reset();
        general_testing::reset();
        config::sound_testing::reset();
        input_testing::reset();
        hmcf::frame_generation_testing::reset();
        set_sfx_reverb(false, 0);
        set_sound_channels(0);
        set_fog_enabled(true);
        set_draw_distance(0);
        quasar::set_screen_filter(0);
        quasar::set_bloom(0);
        kiln::set_app_folder(std::filesystem::path(folder.path()));
        // The frame-generation files live under the UI's application folder: portable mode points it here.
        kilnui::programconfig::set_program_id("hm_settings_test");
        // Remembered before the change of directory, so that TearDown can return to it.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        platform::testing::write_file(folder / "portable.txt", "");
    }
    // The working directory moves back while the scratch folder still exists, since the folder is
    // a member and is destroyed only after TearDown. The prompt is closed while the UI is still
    // running.
    void TearDown() override {
        kilnui::close_prompt();
        std::filesystem::current_path(previous_);
        UiTest::TearDown();
    }

    // The shared prompt's texts (header, content, then the shown buttons' labels), empty while it is hidden.
    static std::string shown_prompt() {
        // A hidden prompt returns before its context is opened. Otherwise the document is read
        // between open and close, after its updates are processed. The texts are joined without
        // separators, which is why the expected strings run a header straight into its message.
        const kilnui::ContextId prompt = kilnui::get_prompt_context();
        if (!kilnui::is_context_shown(prompt)) return {};
        prompt.open();
        prompt.process_updates();
        std::string text = prompt.get_document()->inner_text();
        prompt.close();
        return text;
    }

    // Plants a settings file as an earlier run would have left it. It has to be called before the
    // tabs are created and finalized, or the values are not there to be loaded.
    void store(const char* file, const char* json) { platform::testing::write_file(folder / file, json); }
    // Parsing throws on a missing or malformed file, so a test that expected the program to write
    // one fails here.
    nlohmann::json stored(const char* file) {
        std::ifstream in(folder / file);
        return nlohmann::json::parse(in);
    }

private:
    std::filesystem::path previous_;
};

TEST_F(Settings, AFirstStartStoresTheDefaultsAndCallsNoSetter) {
    // The default for the mouse stick is Off, so a callback run for the defaults would turn this
    // mode 2 off and the check for an active stick below would fail.
    set_mouse_stick(2, 150);  // a stale value a callback would overwrite
    create_settings_tabs();
    kilnui::config::finalize();
    const nlohmann::json general = stored("general.json");
    EXPECT_EQ(general["p1_accessory"], "ControllerPak");
    EXPECT_EQ(general["other_accessory"], "RumblePak");
    EXPECT_EQ(general["local_multiplayer"], false);
    EXPECT_EQ(general["mouse_stick"], "Off");
    EXPECT_EQ(general["mouse_stick_sensitivity"], 100.0);
    const nlohmann::json graphics = stored("graphics.json");
    EXPECT_EQ(graphics["screen_filter"], "None");
    EXPECT_EQ(graphics["fog"], "On");
    EXPECT_EQ(graphics["draw_distance"], "Original");
    EXPECT_EQ(graphics["frame_generation"], "Lumo");
    EXPECT_EQ(graphics["lsfg_multiplier"], "2x");
    const nlohmann::json sound = stored("sound.json");
    EXPECT_EQ(sound["sound_channels"], "Original");
    EXPECT_EQ(sound["sfx_reverb_amount"], 30.0);
    EXPECT_EQ(is_mouse_stick_active(), 1) << "no callback ran on a first start";
    // No callback has run, yet these two report the defaults. Port 0 follows p1_accessory and port
    // 3 follows other_accessory.
    EXPECT_EQ(get_pak_accessory(0), kAccessoryControllerPak);
    EXPECT_EQ(get_pak_accessory(3), kAccessoryRumblePak);
    EXPECT_FALSE(get_local_multiplayer());
    EXPECT_TRUE(get_fog_enabled());
    EXPECT_EQ(get_sound_channels(), 0);
}

TEST_F(Settings, GettersAnswerTheirFallbacksBeforeTheOptionsExist) {
    // The tabs are not created in this test, so there are no options to ask. None also differs
    // from the defaults, which are ControllerPak for port 0 and RumblePak for the others.
    for (int port = 0; port < 4; port++) EXPECT_EQ(get_pak_accessory(port), kAccessoryNone) << port;
    EXPECT_FALSE(get_local_multiplayer());
}

TEST_F(Settings, StoredValuesReachTheSettersOnLoad) {
    // The values differ from the defaults where a setter is checked, so a callback that did not
    // run on load would show.
    store("general.json", R"({"p1_accessory": "None", "other_accessory": "None", "local_multiplayer": true,
                              "mouse_stick": "Full", "mouse_stick_sensitivity": 150})");
    store("graphics.json", R"({"screen_filter": "LCD", "bloom": "High", "fog": "Off", "draw_distance": "MapEdge",
                               "frame_generation": "LosslessScaling", "lsfg_multiplier": "3x",
                               "lsfg_quality": "Performance", "api_option": "Auto", "rr_option": "Display"})");
    store("sound.json", R"({"sfx_reverb": true, "sfx_reverb_amount": 50, "sound_channels": "256"})");
    create_settings_tabs();
    kilnui::config::finalize();

    EXPECT_EQ(get_pak_accessory(0), kAccessoryNone);
    EXPECT_EQ(get_pak_accessory(2), kAccessoryNone);
    EXPECT_TRUE(get_local_multiplayer());
    EXPECT_EQ(is_mouse_stick_active(), 1);
    // The files hold keys, while the receivers get numbers: LCD arrives as 3, High as 2 and
    // MapEdge as 3.
    EXPECT_EQ(quasar::get_screen_filter(), 3u);
    EXPECT_EQ(quasar::get_bloom(), 2u);
    EXPECT_FALSE(get_fog_enabled());
    EXPECT_EQ(get_draw_distance(), 3);
    EXPECT_TRUE(get_sfx_reverb_enabled());
    EXPECT_EQ(get_sfx_reverb_amount(), 19) << "lround(0.5 x 38.1)";
    // The key is the text "256", but the setter receives the channel count as a number.
    EXPECT_EQ(get_sound_channels(), 256);
    // A stored Lossless Scaling choice never forces the API or the frame rate.
    const Config& graphics = kilnui::config::get_graphics_config();
    // Choosing Lossless Scaling in the menu would have made these 2 and 0. Loading it keeps the
    // stored Auto and Display.
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("api_option")), 0u);
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("rr_option")), 1u);
    const FrameGenerationSettings record = Lumo::getFrameGenerationSettings();
    EXPECT_TRUE(record.enabled);
    // The record does not repeat the number in the key: a stored 3x is expected here as 2.
    EXPECT_EQ(record.multiplier, 2);
    EXPECT_TRUE(record.performanceMode);
    // Frame generation counts as enabled even without the DLL; its absence shows in the two empty
    // paths.
    EXPECT_TRUE(record.dllPath.empty()) << "no Lossless.dll in the folder";
    EXPECT_TRUE(record.shaderCachePath.empty());
}

TEST_F(Settings, DependentOptionsAreDisabledByTheirListedValues) {
    create_settings_tabs();
    kilnui::config::finalize();
    // The value must have the type the option stores, uint32_t for a list and bool for a switch,
    // which is why the rows spell out uint32_t{0}.
    struct Case {
        const char* name;
        const char* config;
        const char* option;
        const char* dependency;
        OptionValue value;
        bool disabled;
    };
    // The framerate option runs opposite to the other two graphics options: it is disabled under
    // Lossless Scaling and available under Lumo, while the multiplier and the mode are available
    // only under Lossless Scaling.
    const Case cases[] = {
        {"sensitivity while the stick is Off", "general", "mouse_stick_sensitivity", "mouse_stick", uint32_t{0}, true},
        {"sensitivity for Turn", "general", "mouse_stick_sensitivity", "mouse_stick", uint32_t{1}, false},
        {"reverb amount while reverb is off", "sound", "sfx_reverb_amount", "sfx_reverb", false, true},
        {"reverb amount while reverb is on", "sound", "sfx_reverb_amount", "sfx_reverb", true, false},
        {"multiplier under Lumo", "graphics", "lsfg_multiplier", "frame_generation", uint32_t{0}, true},
        {"mode under Lumo", "graphics", "lsfg_quality", "frame_generation", uint32_t{0}, true},
        {"framerate under Lumo", "graphics", "rr_option", "frame_generation", uint32_t{0}, false},
        {"multiplier under Lossless Scaling", "graphics", "lsfg_multiplier", "frame_generation", uint32_t{1}, false},
        {"framerate under Lossless Scaling", "graphics", "rr_option", "frame_generation", uint32_t{1}, true},
    };
    for (const Case& c : cases) {
        Config& config = kilnui::config::get_config(c.config);
        // Each row sets its own dependency, so the result does not hang on what an earlier row
        // left behind.
        config.set_option_value(c.dependency, c.value);
        // The disabled state is asked for by index, so the id is looked up first; at() throws if
        // the schema has no such option.
        const size_t index = config.get_config_schema().option_indices.at(c.option);
        EXPECT_EQ(config.is_option_disabled(index), c.disabled) << c.name;
    }
}

// The mouse stick takes its mode and sensitivity in one call, so the callback of either option has
// to fetch the other's current value. Changing them one at a time shows whether the second half of
// the pair survives.
TEST_F(Settings, MouseStickCallbacksAlwaysPassACompletePair) {
    create_settings_tabs();
    kilnui::config::finalize();
    Config& general = kilnui::config::get_general_config();
    general.set_option_value("mouse_stick", uint32_t{2});
    general.set_option_value("mouse_stick_sensitivity", 150.0);
    EXPECT_EQ(input_testing::mode(), 2);
    // The option is a percentage and the input code keeps a factor: 150 becomes 1.5.
    EXPECT_EQ(input_testing::factor(), 1.5f);
    general.set_option_value("mouse_stick", uint32_t{1});
    EXPECT_EQ(input_testing::mode(), 1);
    EXPECT_EQ(input_testing::factor(), 1.5f) << "the sensitivity is kept when only the mode changes";
    EXPECT_EQ(is_mouse_stick_active(), 1);
    general.set_option_value("mouse_stick", uint32_t{0});
    EXPECT_EQ(is_mouse_stick_active(), 0);
}

TEST_F(Settings, GraphicsPreviewsPendingValuesAndRevertsThem) {
    create_settings_tabs();
    kilnui::config::finalize();
    Config& graphics = kilnui::config::get_graphics_config();
    // The number 0 stands for Off although the list below shows On first, so an option's value is
    // not its position in the list.
    graphics.set_option_value("fog", uint32_t{0});
    EXPECT_FALSE(get_fog_enabled()) << "a pending value applies at once";
    graphics.set_option_value("screen_filter", uint32_t{1});
    EXPECT_EQ(quasar::get_screen_filter(), 1u);
    // Reverting has to run the callbacks again with the saved values; otherwise the game would
    // keep showing a choice that was dropped.
    graphics.revert_temp_config();
    EXPECT_TRUE(get_fog_enabled());
    EXPECT_EQ(quasar::get_screen_filter(), 0u);
    // Lists and keys as shown and stored.
    const auto& fog = std::get<kiln::config::ConfigOptionEnum>(graphics.get_option("fog").variant);
    // These are positions in the displayed list, with On at 0 and Off at 1, and not the values
    // passed to set_option_value.
    EXPECT_EQ(fog.options[0].key, "On");
    EXPECT_EQ(fog.options[1].key, "Off");
    const auto& distance = std::get<kiln::config::ConfigOptionEnum>(graphics.get_option("draw_distance").variant);
    // The key is what the file holds and has no space, while the name is what the menu shows.
    // Changing a key would stop existing files from matching.
    EXPECT_EQ(distance.options[2].key, "VeryFar");
    EXPECT_EQ(distance.options[2].name, "Very Far");
    EXPECT_EQ(distance.options[3].key, "MapEdge");
    EXPECT_EQ(distance.options[3].name, "Map Edge");
}

TEST_F(Settings, ChoosingLosslessScalingInTheMenuSetsVulkanAndOriginalFramerate) {
    create_settings_tabs();
    kilnui::config::finalize();
    Config& graphics = kilnui::config::get_graphics_config();
    // One menu choice moves two other options along with it. The changes are pending until
    // applied, so they are read through get_temp_option_value and not from the saved values.
    graphics.set_option_value("frame_generation", uint32_t{1});
    EXPECT_EQ(std::get<uint32_t>(graphics.get_temp_option_value("api_option")), 2u);
    EXPECT_EQ(std::get<uint32_t>(graphics.get_temp_option_value("rr_option")), 0u);
    EXPECT_TRUE(Lumo::getFrameGenerationSettings().enabled) << "the renderer follows the pending value";
}

TEST_F(Settings, SoundReverbPairsAndChannelKeys) {
    create_settings_tabs();
    kilnui::config::finalize();
    Config& sound = kilnui::config::get_config("sound");
    // Reverb takes a switch and an amount in one setter call, so a change to either option passes
    // both. The amount of 100 % arrives as 38 while the switch stays off.
    sound.set_option_value("sfx_reverb_amount", 100.0);
    EXPECT_FALSE(get_sfx_reverb_enabled()) << "the amount alone does not switch reverb on";
    EXPECT_EQ(get_sfx_reverb_amount(), 38);
    sound.set_option_value("sfx_reverb_amount", 30.0);
    sound.set_option_value("sfx_reverb", true);
    EXPECT_TRUE(get_sfx_reverb_enabled());
    EXPECT_EQ(get_sfx_reverb_amount(), 11) << "lround(0.3 x 38.1) = lround(11.43)";
    // The value of this option is the channel count itself, unlike the options whose values merely
    // number their choices.
    sound.set_option_value("sound_channels", uint32_t{128});
    EXPECT_EQ(get_sound_channels(), 128);
    // An assertion, because the next line reads the file that this call writes. The count is
    // stored as the text "128", not as a number.
    ASSERT_TRUE(sound.save_config());
    EXPECT_EQ(stored("sound.json")["sound_channels"], "128");
}

// ---- Lossless.dll

TEST_F(Settings, AChosenDllIsCheckedCopiedAndAnnounced) {
    create_settings_tabs();
    kilnui::config::finalize();
    // Both paths are asked for after SetUp has made the scratch folder the working directory with
    // its portable.txt, so they lead there and not to a user's own files.
    const auto dll = lossless_dll_path();
    const auto cache = lossless_shader_cache_path();
    const std::vector<uint8_t> good = lsfg_testing::stand_in_dll();
    platform::testing::write_file(folder / "chosen.dll", std::span<const uint8_t>(good));
    // Starts with the two letters of a Windows executable and is refused all the same, so the
    // check looks further than those.
    platform::testing::write_file(folder / "other.dll", "MZ dll");

    // One call of on_lossless_dll_chosen and what it leaves behind: ok is whether the dialog was
    // confirmed, and the two flags say which files exist afterwards.
    struct Case {
        const char* name;
        bool ok;
        std::filesystem::path chosen;
        const char* prompt;  // null: none
        bool cache_after;
        bool dll_after;
    };
    // The order of the rows matters because the copied DLL stays in the folder from one row to the
    // next. The cancelled row names a good file, to show that the path is ignored without a
    // confirmation. The copy itself is also chosen once, and it must survive being both source and
    // destination. The last row shows that a refusal leaves the earlier good copy in place.
    const Case cases[] = {
        {"cancelled", false, folder / "chosen.dll", nullptr, true, false},
        {"refused", true, folder / "other.dll", "This file can't be used: This isn't a Windows DLL.", false, false},
        {"accepted", true, folder / "chosen.dll",
         "Lossless.dll is ready. Set Frame Generation to Lossless Scaling to use it.", true, true},
        {"the copy itself", true, dll, "Lossless.dll is ready. Set Frame Generation to Lossless Scaling to use it.",
         true, true},
        {"refused after a good one", true, folder / "other.dll", "This file can't be used: This isn't a Windows DLL.",
         false, true},
    };
    for (const Case& c : cases) {
        // Closed first so that the text of an earlier row cannot be mistaken for this one's; the
        // cancelled row expects no prompt.
        kilnui::close_prompt();
        // Written anew for each row, so if the file is gone afterwards, this row's call removed
        // it.
        platform::testing::write_file(cache, "old cache");
        on_lossless_dll_chosen(c.ok, c.chosen);
        if (c.prompt != nullptr) {
            // One button: the information prompt hides the confirm button and labels the other "OK".
            EXPECT_EQ(shown_prompt(), std::string("Lossless.dll") + c.prompt + "OK") << c.name;
            EXPECT_EQ(kilnui::get_prompt_confirm_button()->get_display(), kilnui::Display::None) << c.name;
        } else {
            EXPECT_EQ(shown_prompt(), "") << c.name;
        }
        EXPECT_EQ(std::filesystem::exists(cache), c.cache_after) << c.name;
        EXPECT_EQ(std::filesystem::exists(dll), c.dll_after) << c.name;
        // The copy kept is the accepted file, never the refused one.
        if (c.dll_after) {
            // Compares the bytes and not just the existence, because a refused file copied over
            // the good one would also leave a file here.
            EXPECT_EQ(platform::testing::file_bytes(dll), good) << c.name;
        }
    }
    // With the copy in place the record carries both paths.
    const FrameGenerationSettings record = frame_generation_settings();
    // Frame generation is still at its default, Lumo, in this test, so the paths depend on the
    // copy being present and not on the chosen mode.
    EXPECT_EQ(record.dllPath, dll.wstring());
    EXPECT_EQ(record.shaderCachePath, cache.wstring());
}

TEST_F(Settings, StoredLocalMultiplayerEndsSinglePlayerModeBeforeTheRuntimeStarts) {
    struct Case {
        const char* name;
        const char* general;  // null: no stored file
        bool single_player;
    };
    // The stored option and the mode are opposites: local multiplayer on means single-player mode
    // off. A file without the key and no file at all both fall back to the default, which is off,
    // and so to single-player mode.
    const Case cases[] = {
        {"stored on", R"({"local_multiplayer": true})", false},
        {"stored off", R"({"local_multiplayer": false})", true},
        {"not stored", R"({"p1_accessory": "None"})", true},
        {"first start", nullptr, true},
    };
    for (const Case& c : cases) {
        // Each row acts as a fresh program start. The options are registered again by
        // load_settings, and the file is removed because an earlier row may have left one, which
        // would spoil the first-start row.
        kilnui::config::registry_testing::reset();
        general_testing::reset();
        std::filesystem::remove(folder / "general.json");
        if (c.general != nullptr) store("general.json", c.general);
        kilninput::set_single_player_mode(!c.single_player);  // the opposite, so a skipped step shows
        load_settings();
        EXPECT_EQ(kilninput::is_single_player_mode(), c.single_player) << c.name;
    }
    // The mode is process-wide and this fixture's SetUp does not set it, so it is put back for the
    // tests that follow.
    kilninput::set_single_player_mode(true);
}

TEST_F(Settings, TheDllButtonAsksTheSystemForOneFile) {
    create_settings_tabs();
    kilnui::config::finalize();
    const std::vector<uint8_t> good = lsfg_testing::stand_in_dll();
    platform::testing::write_file(folder / "chosen.dll", std::span<const uint8_t>(good));
    std::vector<platform::FileDialogRequest> requests;
    // What the dialog handler returns, read at the time of the call. While it is empty the dialog
    // counts as cancelled; filling it later changes the answer without a new handler.
    std::vector<std::filesystem::path> answer;
    platform::set_file_dialog_handler([&](const platform::FileDialogRequest& request) {
        requests.push_back(request);
        return answer;
    });
    load_dll();  // cancelled: nothing chosen, nothing copied
    // An assertion, since the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, platform::FileDialogKind::open_file);
    EXPECT_EQ(requests[0].title, "Select Lossless Scaling's Lossless.dll");
    EXPECT_EQ(shown_prompt(), "");
    // Together with the empty prompt this shows that a cancelled dialog ends quietly, with neither
    // a message nor a copy.
    EXPECT_FALSE(std::filesystem::exists(lossless_dll_path()));

    answer = {folder / "chosen.dll"};
    load_dll();
    EXPECT_EQ(shown_prompt(),
              "Lossless.dllLossless.dll is ready. Set Frame Generation to Lossless Scaling to use it.OK");
    EXPECT_TRUE(std::filesystem::exists(lossless_dll_path()));
    // The handler holds references to this test's local variables, so it is removed before they go
    // out of scope.
    platform::set_file_dialog_handler(nullptr);
}

// ---- The earlier game's sound effects

TEST_F(Settings, TheEarlierGamesSoundsOptionItsButtonAndTheImportsPrompts) {
    // This state is process-wide and not among the things SetUp resets, so the tests that use it
    // clear it at their start and end.
    set_hm1_option_state(false, false);
    create_settings_tabs();
    kilnui::config::finalize();
    EXPECT_EQ(stored("sound.json")["hm1_sound_effects"], false);
    EXPECT_FALSE(hm1_option_enabled());
    // The change reaches hm1_option_enabled at once, without a save.
    kilnui::config::get_config("sound").set_option_value("hm1_sound_effects", true);
    EXPECT_TRUE(hm1_option_enabled()) << "the next game start applies the sounds";

    const kilnui::config::OptionButton* button = kilnui::config::get_option_button("hm1_sound_effects");
    // An assertion, because the button is dereferenced below.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label, "Load Harrowmark ROM");
    // A hundred zero bytes can be opened but are no ROM, which separates the message for a wrong
    // file from the one for a file that cannot be opened.
    platform::testing::write_file(folder / "other.z64", std::string(100, '\0'));
    std::vector<std::filesystem::path> answer;
    std::vector<std::string> titles;
    platform::set_file_dialog_handler([&](const platform::FileDialogRequest& request) {
        titles.push_back(request.title);
        return answer;
    });
    // The expected prompt is again the header, message and button label run together; an empty
    // string means that no prompt may appear.
    const struct {
        const char* name;
        std::vector<std::filesystem::path> chosen;
        std::string prompt;
    } rows[] = {
        {"cancelled", {}, ""},
        {"not the earlier game",
         {folder / "other.z64"},
         "Harrowmark 1 Sound EffectsThis isn't Harrowmark (USA). Choose the first Harrowmark game's ROM, not Cinder "
         "Front.OK"},
        {"missing", {folder / "missing.z64"}, "Harrowmark 1 Sound EffectsFailed to open the ROM file.OK"},
    };
    for (const auto& row : rows) {
        // Set before the press, because the handler returns whatever the variable holds when the
        // button calls it.
        answer = row.chosen;
        button->on_pressed();
        EXPECT_EQ(shown_prompt(), row.prompt) << row.name;
        // Closed after each row so that the next one starts with no prompt showing.
        kilnui::close_prompt();
    }
    // One title for each row proves that every press opened exactly one dialog, the cancelled one
    // included.
    EXPECT_EQ(titles, std::vector<std::string>(std::size(rows), "Select the Harrowmark 1 ROM Image"));
    // None of the three rows supplies a usable ROM, so the file of imported sounds must not exist.
    EXPECT_FALSE(std::filesystem::exists(get_hm1_sounds_path()));
    platform::set_file_dialog_handler(nullptr);
    set_hm1_option_state(false, false);
}

TEST_F(Settings, AStoredEarlierGameOptionIsOnFromTheStart) {
    // Cleared first, so that the true below can only have come from the stored file.
    set_hm1_option_state(false, false);
    store("sound.json", R"({"hm1_sound_effects": true})");
    create_settings_tabs();
    kilnui::config::finalize();
    EXPECT_TRUE(hm1_option_enabled());
    set_hm1_option_state(false, false);
}

}  // namespace
