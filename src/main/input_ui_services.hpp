// What the input library asks of the UI, answered by the UI framework and the General tab: the event
// pump's events go to the UI's queue, a shown menu takes the game's pads, the window's close request
// opens the quit prompt while a game runs, F11 and Alt+Return flip the window mode, and rumble and
// the stick's dead zone follow the stored options.
//
// Callers: start-up installs it once, after the settings are loaded and before the runtime starts
// (install_input_ui_services); the input library calls it from then on.
// Threads: the option numbers are asked from the game's controller thread and the VI Thread while the
// menus may change them, so they are answered from atomic copies that the options' change callbacks
// keep; the rest runs on the main thread and reaches the UI through its own locks.
// Failures: none of its own. Before the UI has started, the UI's answers are those of a UI with nothing
// shown, and a quit request finds no prompt to open and changes nothing.
#pragma once

#include <atomic>
#include <filesystem>
#include <list>

#include "kiln/config.hpp"
#include "kilninput/ui_services.hpp"

namespace hmcf {

class InputUiServices final : public kilninput::UiServices {
public:
    // Reads the general configuration's current numbers and follows its later changes. The configuration
    // must outlive this object; the object replaces any change callback of the options it follows.
    explicit InputUiServices(kiln::config::Config& general);

    bool is_any_context_capturing_input() override;
    bool is_mouse_mode() override;
    void switch_to_mouse_input() override;
    void queue_event(const SDL_Event& event) override;
    void open_quit_game_prompt() override;
    void toggle_fullscreen() override;

    bool has_rumble_strength_option() override { return has_rumble_strength_; }
    double get_rumble_strength() override { return rumble_strength_.load(); }
    bool has_mouse_sensitivity_option() override { return has_mouse_sensitivity_; }
    double get_mouse_sensitivity() override { return mouse_sensitivity_.load(); }
    double get_joystick_deadzone() override { return joystick_deadzone_.load(); }

    // The General tab's "background_input_mode" (On) and "debug_mode", for the UI's frames.
    bool background_input_mode() const { return background_input_.load(); }
    bool debug_mode() const { return debug_mode_.load(); }

private:
    void follow(kiln::config::Config& general, const char* option, std::atomic<double>& copy);

    // Which options the tab was made with never changes after start-up.
    bool has_rumble_strength_ = false;
    bool has_mouse_sensitivity_ = false;
    std::atomic<double> rumble_strength_{0.0};
    std::atomic<double> mouse_sensitivity_{0.0};
    std::atomic<double> joystick_deadzone_{0.0};
    std::atomic<bool> background_input_{false};
    std::atomic<bool> debug_mode_{false};
};

// Makes the one InputUiServices over the loaded General tab and hands it to the input library. Called
// once by start-up, after the settings are loaded; the object lives until the process ends. A second
// call (tests, over a new General tab) replaces the first object, which nothing may be using then.
InputUiServices& install_input_ui_services();
// The installed object, null before install_input_ui_services. The UI's frames read the General tab's
// background-input and debug options through it.
const InputUiServices* installed_input_ui_services();

}  // namespace hmcf
