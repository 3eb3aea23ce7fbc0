#include "input_ui_services.hpp"

#include <memory>

#include "core/input.hpp"
#include "core/ui_runtime.hpp"
#include "interim/config_registry.hpp"
#include "kilninput/ui_services.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {

namespace {

using kiln::config::Config;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

constexpr const char* kRumbleStrength = "rumble_strength";
constexpr const char* kMouseSensitivity = "mouse_sensitivity";
constexpr const char* kJoystickDeadzone = "joystick_deadzone";
constexpr const char* kBackgroundInput = "background_input_mode";
constexpr const char* kDebugMode = "debug_mode";
// Value of "background_input_mode" that lets pads reach the game while the window is in the background.
constexpr uint32_t kBackgroundInputOn = 1;

std::atomic<InputUiServices*> installed{nullptr};

// A pending value in a menu that asks for confirmation is not in effect yet; every other change is.
bool takes_effect(OptionChangeContext context) { return context != OptionChangeContext::Temporary; }

}  // namespace

InputUiServices::InputUiServices(Config& general)
    : has_rumble_strength_(general.has_option(kRumbleStrength)),
      has_mouse_sensitivity_(general.has_option(kMouseSensitivity)) {
    follow(general, kRumbleStrength, rumble_strength_);
    follow(general, kMouseSensitivity, mouse_sensitivity_);
    follow(general, kJoystickDeadzone, joystick_deadzone_);
    if (general.has_option(kBackgroundInput)) {
        background_input_.store(std::get<uint32_t>(general.get_option_value(kBackgroundInput)) == kBackgroundInputOn);
        general.add_option_change_callback(kBackgroundInput,
                                           [this](OptionValue value, OptionValue, OptionChangeContext context) {
                                               if (!takes_effect(context)) return;
                                               background_input_.store(std::get<uint32_t>(value) == kBackgroundInputOn);
                                           });
    }
    if (general.has_option(kDebugMode)) {
        debug_mode_.store(std::get<bool>(general.get_option_value(kDebugMode)));
        general.add_option_change_callback(kDebugMode,
                                           [this](OptionValue value, OptionValue, OptionChangeContext context) {
                                               if (takes_effect(context)) debug_mode_.store(std::get<bool>(value));
                                           });
    }
}

void InputUiServices::follow(Config& general, const char* option, std::atomic<double>& copy) {
    if (!general.has_option(option)) return;
    copy.store(std::get<double>(general.get_option_value(option)));
    general.add_option_change_callback(option, [&copy](OptionValue value, OptionValue, OptionChangeContext context) {
        if (takes_effect(context)) copy.store(std::get<double>(value));
    });
}

bool InputUiServices::is_any_context_capturing_input() { return kilnui::is_any_context_capturing_input(); }

bool InputUiServices::is_mouse_mode() { return kilnui::is_mouse_mode(); }

void InputUiServices::switch_to_mouse_input() { kilnui::switch_to_mouse_input(); }

void InputUiServices::queue_event(const SDL_Event& event) { kilnui::queue_event(event); }

void InputUiServices::open_quit_game_prompt() { kilnui::open_quit_game_prompt(); }

void InputUiServices::toggle_fullscreen() { kilnui::config::toggle_fullscreen(); }

InputUiServices& install_input_ui_services() {
    // Never destroyed: the input library may ask it until the process ends (which skips destructors).
    static std::unique_ptr<InputUiServices> services;
    auto replacement = std::make_unique<InputUiServices>(kilnui::config::get_general_config());
    kilninput::set_ui_services(replacement.get());
    installed.store(replacement.get());
    services = std::move(replacement);
    return *services;
}

const InputUiServices* installed_input_ui_services() { return installed.load(); }

}  // namespace hmcf
