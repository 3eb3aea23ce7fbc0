// What the input library asks of the UI and of the menus: whether a menu takes the input, where the
// events it does not consume go, the prompts and pages it opens or refreshes, and the numbers of the
// "general" options (rumble strength, mouse sensitivity, joystick dead zone).
//
// One object is installed at start (set_ui_services) before the event pump and the game threads run.
// Until the UI installs its own, the built-in one answers as a program without UI: nothing captures
// input, the pointer is not wanted, events and dropped files go nowhere, prompts and pages do not exist,
// and the general options have their shipped defaults (rumble strength 25, no mouse sensitivity option,
// a dead zone of 5 percent).
// Threads: is_any_context_capturing_input and the general numbers are asked from the game's controller
// thread and the VI Thread as well as the main thread; everything else from the main thread only.
#pragma once

#include <filesystem>
#include <list>

#include <SDL2/SDL_events.h>

namespace kilninput {

class UiServices {
public:
    virtual ~UiServices() = default;

    // True while any shown UI context takes the input; game input then reads as neutral pads.
    virtual bool is_any_context_capturing_input() { return false; }
    // True while the UI wants the pointer shown.
    virtual bool is_mouse_mode() { return false; }
    // Puts the UI into mouse mode, as a mouse event would.
    virtual void switch_to_mouse_input() {}
    // Hands an event the input library did not consume to the UI's event queue.
    virtual void queue_event(const SDL_Event& /*event*/) {}
    // Installs files dropped on the window as mods or texture packs.
    virtual void drop_files(const std::list<std::filesystem::path>& /*files*/) {}
    // "Are you sure you want to quit?" while a game runs.
    virtual void open_quit_game_prompt() {}
    // Switches the window between windowed and fullscreen.
    virtual void toggle_fullscreen() {}
    // Hides the player-assignment modal when it is shown.
    virtual void close_assign_players_modal() {}
    // Asks the live controls page, if there is one, to draw itself again from the current state.
    virtual void request_controls_rerender() {}
    // Refreshes the mod menu once the game has started.
    virtual void queue_mod_menu_update() {}

    // The general options, in percent (0 to 100).
    virtual bool has_rumble_strength_option() { return true; }
    virtual double get_rumble_strength() { return 25.0; }
    virtual bool has_mouse_sensitivity_option() { return false; }
    virtual double get_mouse_sensitivity() { return 0.0; }
    virtual double get_joystick_deadzone() { return 5.0; }
};

// Installs the UI's services; null goes back to the built-in answers. The object must outlive every
// later call of the input library.
void set_ui_services(UiServices* services);
UiServices& ui_services();

}  // namespace kilninput
