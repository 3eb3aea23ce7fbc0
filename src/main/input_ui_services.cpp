/*
 * Passes each request of the input library on to a free function of the UI framework and returns
 * its answer, so the service object holds no data of its own. The only state is which object is
 * installed: a static inside the install function owns it, while the input library and an atomic
 * here hold plain pointers to it. Those pointers have to be switched whenever the owner changes.
 */
#include "input_ui_services.hpp"

#include <memory>

#include "config/controls_page.hpp"
#include "config/dropped_files.hpp"
#include "config/general_tabs.hpp"
#include "config/graphics_tab.hpp"
#include "core/input.hpp"
#include "core/ui_runtime.hpp"
#include "kilninput/ui_services.hpp"
#include "menus/assign_players_modal.hpp"
#include "menus/mod_menu.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {

namespace {

// Points to the concrete class rather than the library's interface, because background_input_mode
// and debug_mode are not overrides and can be reached only through this type.
std::atomic<InputUiServices*> installed{nullptr};

}  // namespace

bool InputUiServices::is_any_context_capturing_input() { return kilnui::is_any_context_capturing_input(); }

bool InputUiServices::is_mouse_mode() { return kilnui::is_mouse_mode(); }

void InputUiServices::switch_to_mouse_input() { kilnui::switch_to_mouse_input(); }

void InputUiServices::queue_event(const SDL_Event& event) { kilnui::queue_event(event); }

void InputUiServices::open_quit_game_prompt() { kilnui::open_quit_game_prompt(); }

void InputUiServices::toggle_fullscreen() { kilnui::config::toggle_fullscreen(); }

void InputUiServices::drop_files(const std::list<std::filesystem::path>& files) { kilnui::drop_files(files); }

void InputUiServices::request_controls_rerender() { kilnui::request_controls_rerender(); }

void InputUiServices::close_assign_players_modal() { kilnui::close_assign_players_modal(); }

void InputUiServices::queue_mod_menu_update() { kilnui::queue_mod_menu_update(); }

bool InputUiServices::has_rumble_strength_option() { return kilnui::config::has_rumble_strength(); }

double InputUiServices::get_rumble_strength() { return kilnui::config::get_rumble_strength(); }

bool InputUiServices::has_mouse_sensitivity_option() { return kilnui::config::has_mouse_sensitivity(); }

// Without the option the answer is 0.0 and the stored setting is not asked for.
double InputUiServices::get_mouse_sensitivity() {
    return kilnui::config::has_mouse_sensitivity() ? kilnui::config::get_mouse_sensitivity() : 0.0;
}

double InputUiServices::get_joystick_deadzone() { return kilnui::config::get_joystick_deadzone(); }

bool InputUiServices::background_input_mode() const { return kilnui::config::get_background_input_mode(); }

bool InputUiServices::debug_mode() const { return kilnui::config::get_debug_mode_enabled(); }

InputUiServices& install_input_ui_services() {
    // Never destroyed: the input library may ask it until the process ends (which skips destructors).
    static std::unique_ptr<InputUiServices> services;
    auto replacement = std::make_unique<InputUiServices>();
    // Both pointers move to the new object before the owner does. Assigning to services destroys
    // the previous object, so doing that first would leave the library and installed pointing at
    // freed memory for a moment.
    kilninput::set_ui_services(replacement.get());
    installed.store(replacement.get());
    services = std::move(replacement);
    // The reference stays valid until another install replaces the object.
    return *services;
}

const InputUiServices* installed_input_ui_services() { return installed.load(); }

}  // namespace hmcf
