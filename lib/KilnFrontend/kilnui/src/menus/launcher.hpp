// The launcher: the full-window screen the program shows before a game runs. It shows the program's
// name, its version in the bottom-left corner and a column of large options for the supported game:
// "Load ROM" (or "Start Game" once a valid ROM is stored), "Controls", "Settings", "Mods" and "Exit".
// Starting opens the game mode menu first when enabled mods bring game modes of their own.
//
// Callers: the UI's start-up (init_launcher_menu, through the program's menu hooks); the UI frame shows
// get_launcher_context while no other context is shown and no game has started. Everything else runs on
// the present thread under the UI mutex with the launcher context open, except the ROM dialog, which
// runs on a thread of its own so frames go on while it is open; its completion opens the launcher
// context (UI mutex, then the context's mutex) only for the text change.
// Failures: a failed ROM check shows its text in the UI's error box (and "[ERROR] <text>" on stdout)
// and leaves the option at "Load ROM"; a cancelled dialog changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/element.hpp"
#include "core/ui_context.hpp"
#include "kiln/rom_store.hpp"

namespace kilnui {

class GameModeMenu;
class Label;

enum class MenuAlignment : int { Left = 0, Center = 1, Right = 2 };

// What the launcher asks of the runtime; the defaults are the runtime's own calls, tests replace them.
struct LauncherServices {
    std::function<bool(const std::string& game_id)> is_rom_valid;
    std::function<kiln::RomCheck(const std::filesystem::path& file, const std::string& game_id)> select_rom;
    std::function<size_t(const std::string& mod_game_id)> enabled_game_mode_count;
    std::function<void(const std::string& game_id, const std::string& game_mode_id)> start_game;
    std::function<void()> quit;
    // Runs the ROM dialog and its check; by default on a detached thread, so frames go on meanwhile.
    std::function<void(std::function<void()> work)> run_dialog;
};
LauncherServices default_launcher_services();
void set_launcher_services(LauncherServices services);
const LauncherServices& launcher_services();

class GameOption : public Element {
public:
    GameOption(ResourceId id, Element* parent, const std::string& text, std::function<void()> on_pressed,
               MenuAlignment alignment);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameOption"; }
    void set_option_text(const std::string& text);
    void set_on_pressed(std::function<void()> on_pressed) { on_pressed_ = std::move(on_pressed); }
    const std::string& get_text() const { return text_; }
    Label* get_label() const { return label_; }
    Style& get_focus_style() { return focus_style_; }

private:
    std::string text_;
    std::function<void()> on_pressed_;
    Label* label_ = nullptr;
    Style hover_style_;
    Style focus_style_;
    Style disabled_style_;
    Style disabled_hover_style_;
};

class GameOptionsMenu : public Element {
public:
    GameOptionsMenu(ResourceId id, Element* parent, std::string game_id, std::string mod_game_id,
                    std::string display_name, std::span<const uint8_t> thumbnail, MenuAlignment alignment);
    std::string_view get_type_name() override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& text, std::function<void()> on_pressed);
    GameOption* add_start_game_or_load_rom_option(const std::string& load_rom_text, const std::string& start_game_text);
    // Chooses another ROM in place of the stored one. Shown only while the first option reads "Start
    // Game" (it loads one otherwise), so a stored ROM that does not run never leaves the user without a
    // way to choose another.
    GameOption* add_change_rom_option(const std::string& text);
    GameOption* add_setup_controls_option(const std::string& text);
    GameOption* add_settings_option(const std::string& text);
    GameOption* add_mods_option(const std::string& text);
    GameOption* add_exit_option(const std::string& text);

    const std::vector<GameOption*>& get_options() const { return options_; }
    GameOption* get_start_option() const { return start_option_; }
    GameOption* get_change_rom_option() const { return change_rom_option_; }
    bool is_rom_valid() const { return rom_valid_; }
    const std::string& get_game_id() const { return game_id_; }

private:
    GameOption* add_config_tab_option(const std::string& text, const char* tab_id);
    void start_or_load(const std::string& start_game_text);
    void select_rom(std::function<void(bool)> done);

    std::vector<GameOption*> options_;
    GameOption* start_option_ = nullptr;
    GameOption* change_rom_option_ = nullptr;
    std::string game_id_;
    std::string mod_game_id_;
    std::string display_name_;
    std::span<const uint8_t> thumbnail_;
    bool rom_valid_ = false;
    MenuAlignment alignment_;
    // One ROM dialog at a time: a second press while it is open does nothing.
    std::atomic<bool> dialog_open_{false};
};

class LauncherMenu : public Element {
public:
    LauncherMenu(ResourceId id, Element* parent, ContextId context);
    ~LauncherMenu() override;
    std::string_view get_type_name() override { return "LauncherMenu"; }

    void init_default();
    GameOptionsMenu* create_game_options_menu(std::string game_id, std::string mod_game_id, std::string display_name,
                                              std::span<const uint8_t> thumbnail, MenuAlignment alignment);
    void open_game_mode_menu(const std::string& game_id, const std::string& display_name,
                             std::span<const uint8_t> thumbnail);
    void close_game_mode_menu();

    Element* get_menu_container() const { return menu_container_; }
    Label* get_version_label() const { return version_label_; }
    Label* get_title_label() const { return title_label_; }
    GameOptionsMenu* get_game_options_menu() const { return game_options_menu_; }
    GameModeMenu* get_game_mode_menu() const { return game_mode_menu_; }

private:
    Element* background_container_ = nullptr;
    Element* title_container_ = nullptr;
    Element* menu_container_ = nullptr;
    Label* version_label_ = nullptr;
    Label* title_label_ = nullptr;
    GameOptionsMenu* game_options_menu_ = nullptr;
    GameModeMenu* game_mode_menu_ = nullptr;
    ContextId context_;
};

// Builds the launcher in a context of its own, once, during the UI's start-up.
void init_launcher_menu();
ContextId get_launcher_context();
// Null before init_launcher_menu.
LauncherMenu* get_launcher_menu();

// The mod game id of the game chosen in the launcher; the mod menu and the game mode menu read it.
void update_game_mod_id(const std::string& mod_game_id);
const std::string& get_game_mod_id();

namespace launcher_testing {
// Forgets the launcher (whose context the test's UI owns and ends), the mod game id and the services.
void reset();
}  // namespace launcher_testing

}  // namespace kilnui
