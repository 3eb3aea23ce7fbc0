// What the input library asks of the UI, answered by the UI framework and the General tab: the event
// pump's events go to the UI's queue, a shown menu takes the game's pads, the window's close request
// opens the quit prompt while a game runs, F11 and Alt+Return flip the window mode, dropped files are
// installed as mods, the controls page redraws when asked, the player-assignment modal closes when the
// flow ends, the mod menu refreshes once a game has started, and rumble and the stick's dead zone follow
// the stored options.
//
// Callers: start-up installs it once, after the settings are loaded and before the runtime starts
// (install_input_ui_services); the input library calls it from then on.
// Threads: the option numbers are asked from the game's controller thread and the VI Thread while the
// menus may change them; the General tab's getters answer them from atomic copies. The rest runs on the
// main thread and reaches the UI through its own locks.
// Failures: none of its own. Before the UI has started, the UI's answers are those of a UI with nothing
// shown, and a quit request finds no prompt to open and changes nothing.
#pragma once

#include <filesystem>
#include <list>

#include "kilninput/ui_services.hpp"

namespace hmcf {

class InputUiServices final : public kilninput::UiServices {
public:
    bool is_any_context_capturing_input() override;
    bool is_mouse_mode() override;
    void switch_to_mouse_input() override;
    void queue_event(const SDL_Event& event) override;
    void open_quit_game_prompt() override;
    void toggle_fullscreen() override;
    void drop_files(const std::list<std::filesystem::path>& files) override;
    void request_controls_rerender() override;
    void close_assign_players_modal() override;
    void queue_mod_menu_update() override;

    bool has_rumble_strength_option() override;
    double get_rumble_strength() override;
    bool has_mouse_sensitivity_option() override;
    double get_mouse_sensitivity() override;
    double get_joystick_deadzone() override;

    // The General tab's "background_input_mode" (On) and "debug_mode", for the UI's frames.
    bool background_input_mode() const;
    bool debug_mode() const;
};

// Makes the one InputUiServices and hands it to the input library. Called once by start-up, after the
// settings are loaded; the object lives until the process ends. A second call (tests) replaces the first
// object, which nothing may be using then.
InputUiServices& install_input_ui_services();
// The installed object, null before install_input_ui_services. The UI's frames read the General tab's
// background-input and debug options through it.
const InputUiServices* installed_input_ui_services();

}  // namespace hmcf
