// The program's answers to the input library, over the real settings and the real UI: the stored option
// numbers, the menu's hold on the game's pads, keys and the close request travelling from the event pump
// into the UI, and F11 and Alt+Return flipping the window mode.
#include "input_ui_services.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "core/app_identity.hpp"
#include "gfx_callbacks.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_start.hpp"
#include "kiln/start.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilnui_fixture.hpp"
#include "platform/testing/files.hpp"
#include "program_entry.hpp"
#include "quasar/graphics_config.hpp"
#include "widgets/prompt.hpp"

namespace {

using namespace hmcf;

// The settings of a first start (or of the stored files written beforehand) in a scratch folder.
class SettingsFolder {
public:
    SettingsFolder() {
        kilnui::config::registry_testing::reset();
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
    }
    void store(const char* file, const char* json) { platform::testing::write_file(folder_ / file, json); }
    std::string stored(const char* file) const {
        std::ifstream in(folder_ / file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void load() {
        create_settings_tabs();
        kilnui::config::finalize();
    }

private:
    platform::testing::ScratchFolder folder_{"hm_ui_services"};
};

SDL_Event key_down(SDL_Scancode scancode, SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event quit_request() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// What the main thread's event pump does with one event.
void pump(SDL_Event event) { kilninput::handle_sdl_event(nullptr, &event); }

// First in this file, before any test starts the UI: a close request during a game that comes before the
// UI has built its prompt finds nothing to open, and the program goes on.
TEST(InputUiServicesBeforeTheUi, AQuitRequestFindsNoPromptAndChangesNothing) {
    SettingsFolder settings;
    settings.load();
    InputUiServices services;
    services.open_quit_game_prompt();
    EXPECT_FALSE(kiln::exit_flag.load());
    EXPECT_FALSE(services.is_any_context_capturing_input());
}

TEST(InputUiServicesOptions, TheStoredNumbersReachTheInputLibraryAndFollowTheMenu) {
    struct Case {
        const char* name;
        const char* general;  // null: a first start
        double rumble;
        double deadzone;
        float stick_in;
        float stick_out;
    };
    const Case cases[] = {
        {"first start", nullptr, 25, 5, 0.525f, 0.5f},  // (0.525 - 0.05) / 0.95
        {"rumble off, wide dead zone", R"({"rumble_strength": 0, "joystick_deadzone": 20})", 0, 20, 0.6f,
         0.5f},  // (0.6 - 0.2) / 0.8
        {"inside the dead zone", R"({"joystick_deadzone": 20})", 25, 20, 0.15f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder settings;
        if (c.general != nullptr) settings.store("general.json", c.general);
        settings.load();
        install_input_ui_services();
        kilninput::UiServices& ui = kilninput::ui_services();
        EXPECT_EQ(&ui, installed_input_ui_services());
        EXPECT_TRUE(ui.has_rumble_strength_option());
        EXPECT_EQ(ui.get_rumble_strength(), c.rumble);
        EXPECT_FALSE(ui.has_mouse_sensitivity_option()) << "the General tab is made without it";
        EXPECT_EQ(ui.get_joystick_deadzone(), c.deadzone);
        float x = 2.0f;
        float y = 2.0f;
        kilninput::apply_joystick_deadzone(c.stick_in, -c.stick_in, &x, &y);
        EXPECT_NEAR(x, c.stick_out, 1e-6);
        EXPECT_NEAR(y, -c.stick_out, 1e-6);
    }
    // A change in the menu takes effect at once.
    kiln::config::Config& general = kilnui::config::get_general_config();
    general.set_option_value("rumble_strength", 60.0);
    general.set_option_value("joystick_deadzone", 0.0);
    EXPECT_EQ(kilninput::ui_services().get_rumble_strength(), 60.0);
    EXPECT_EQ(kilninput::ui_services().get_joystick_deadzone(), 0.0);
    general.set_option_value("background_input_mode", uint32_t{0});
    EXPECT_FALSE(installed_input_ui_services()->background_input_mode());
    general.set_option_value("background_input_mode", uint32_t{1});
    EXPECT_TRUE(installed_input_ui_services()->background_input_mode());
    kilninput::set_ui_services(nullptr);
}

class InputUiServicesTest : public kilnui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        kilnui::init_prompts();
        settings_.load();
        install_input_ui_services();
        kiln::game_start_testing::reset();
    }
    void TearDown() override {
        kilninput::set_ui_services(nullptr);
        kilnui::close_prompt();
        kiln::game_start_testing::reset();
        UiTest::TearDown();
    }
    static kilnui::Element* prompt_focus() {
        const kilnui::ContextId prompt = kilnui::get_prompt_context();
        prompt.open();
        kilnui::Element* focused = prompt.get_focused_element();
        prompt.close();
        return focused;
    }

    SettingsFolder settings_;
};

TEST_F(InputUiServicesTest, WithAGameRunningTheCloseRequestOpensTheQuitPromptThatKeysAnswer) {
    EXPECT_FALSE(kilninput::is_game_input_disabled()) << "nothing shown: the pads reach the game";
    kiln::start_game("hmcf.n64.us.1.0", "");
    ASSERT_TRUE(kiln::is_game_started());
    kilnui::Button* quit = kilnui::get_prompt_confirm_button();
    kilnui::Button* cancel = kilnui::get_prompt_cancel_button();

    pump(quit_request());
    EXPECT_FALSE(kiln::exit_flag.load()) << "a running game is not ended without asking";
    EXPECT_TRUE(kilnui::is_context_shown(kilnui::get_prompt_context()));
    EXPECT_TRUE(kilninput::is_game_input_disabled()) << "the shown prompt takes the game's pads";
    frame();
    EXPECT_NE(prompt_focus(), quit) << "the close request leaves the UI in mouse mode, no button focused";
    EXPECT_NE(prompt_focus(), cancel);

    // The first key ends mouse mode and focuses the prompt's own choice, Cancel; the next move the focus.
    pump(key_down(SDL_SCANCODE_RIGHT, SDLK_RIGHT));
    frame();
    EXPECT_EQ(prompt_focus(), cancel);
    pump(key_down(SDL_SCANCODE_LEFT, SDLK_LEFT));
    frame();
    EXPECT_EQ(prompt_focus(), quit);
    pump(key_down(SDL_SCANCODE_RIGHT, SDLK_RIGHT));
    frame();
    EXPECT_EQ(prompt_focus(), cancel);
    EXPECT_FALSE(kiln::exit_flag.load()) << "moving the focus answers nothing";

    // Return presses the focused Cancel: the prompt goes and the game goes on.
    pump(key_down(SDL_SCANCODE_RETURN, SDLK_RETURN));
    frame();
    EXPECT_FALSE(kiln::exit_flag.load());
    EXPECT_FALSE(kilnui::is_context_shown(kilnui::get_prompt_context()));
    EXPECT_FALSE(kilninput::is_game_input_disabled()) << "the pads reach the game again";
}

TEST_F(InputUiServicesTest, F11AndAltReturnFlipTheWindowModeAtOnceAndLeaveOtherChangesPending) {
    kiln::config::Config& graphics = kilnui::config::get_graphics_config();
    const std::string stored_before = settings_.stored("graphics.json");
    graphics.set_option_value("res_option", uint32_t{0});  // pending in the menu
    const struct {
        const char* name;
        SDL_Event key;
        uint32_t mode;
    } presses[] = {
        {"F11", key_down(SDL_SCANCODE_F11, SDLK_F11), 1},
        {"Alt+Return", key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), 0},
        {"right Alt+Return", key_down(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT), 1},
        {"plain Return", key_down(SDL_SCANCODE_RETURN, SDLK_RETURN), 1},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        pump(press.key);
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("wm_option")), press.mode) << "applied";
        EXPECT_EQ(std::get<uint32_t>(graphics.get_temp_option_value("wm_option")), press.mode) << "shown";
        EXPECT_EQ(quasar::renderer::get_graphics_config().wm_option, press.mode) << "handed to the renderer";
        EXPECT_TRUE(graphics.has_pending_changes()) << "the resolution change stays pending";
        EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value("res_option")), 2u);
    }
    EXPECT_EQ(settings_.stored("graphics.json"), stored_before) << "the file is not written";
}

// A drop on the window travels from the event pump to the mod installer, whose verdict the user reads
// in the UI's prompt; the headless answers would drop the files without a word.
TEST_F(InputUiServicesTest, FilesDroppedOnTheWindowReachTheModInstaller) {
    platform::testing::ScratchFolder dropped{"hm_dropped"};
    const std::filesystem::path file = dropped / "notes.txt";
    platform::testing::write_file(file, "not a mod");
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    pump(event);
    event = {};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(file.string().c_str());  // the pump frees it, as SDL's events are
    pump(event);
    event = {};
    event.type = SDL_DROPCOMPLETE;
    pump(event);

    const kilnui::ContextId prompt = kilnui::get_prompt_context();
    ASSERT_TRUE(kilnui::is_context_shown(prompt));
    prompt.open();
    prompt.process_updates();
    const std::string text = prompt.get_document()->inner_text();
    prompt.close();
    EXPECT_NE(text.find("Error Installing Mods"), std::string::npos) << text;
    EXPECT_NE(text.find("notes.txt is not a valid zip or mod."), std::string::npos) << text;
}

TEST_F(InputUiServicesTest, TheStoredBackgroundInputOptionReachesSdlAtTheNextFrame) {
    std::vector<std::string> hints;
    kilnui::MenuHooks hooks = program_menu_hooks();
    hooks.set_hint = [&](const char* name, const char* value) {
        if (std::string(name) == SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS) hints.emplace_back(value);
    };
    kilnui::set_menu_hooks(std::move(hooks));
    frame();
    kilnui::config::get_general_config().set_option_value("background_input_mode", uint32_t{0});
    frame();
    EXPECT_EQ(hints, (std::vector<std::string>{"1", "0"})) << "On by default, then Off as chosen";
    EXPECT_TRUE(kilnui::menu_hooks().is_game_started != nullptr);
}

}  // namespace
