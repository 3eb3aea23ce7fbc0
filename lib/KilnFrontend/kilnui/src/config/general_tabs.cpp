/*
 * Builds the general and sound tabs and answers their getters from atomic copies of the option
 * values. A creator registers each option, stores the default in its copy and adds a change
 * callback that refreshes the copy, so values loaded or edited later reach the getters without a
 * look into the Config. All of this shares one static state object. Each field is atomic only by
 * itself, so two getters called in a row may answer from different moments.
 */
#include "config/general_tabs.hpp"

#include <atomic>
#include <stdexcept>

#include "config/config_registry.hpp"

namespace kilnui::config {

namespace {

using kiln::config::Config;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

// Has to match the value of "On" in the off_on list, because the callback decides by comparing
// with it.
constexpr uint32_t kBackgroundInputOn = 1;

// What the getters answer; each copy follows its option's change callback.
struct GeneralState {
    // The two created flags guard the getters: each is set at the start of its creator and checked
    // by the matching require function.
    std::atomic<bool> general_created{false};
    std::atomic<bool> sound_created{false};
    std::atomic<bool> has_rumble{false};
    std::atomic<bool> has_mouse{false};
    std::atomic<double> rumble_strength{25.0};
    std::atomic<double> gyro_sensitivity{25.0};
    std::atomic<double> mouse_sensitivity{0.0};
    std::atomic<double> joystick_deadzone{5.0};
    std::atomic<bool> background_input{true};
    std::atomic<bool> debug_mode{false};
    std::atomic<double> main_volume{100.0};
};
GeneralState state;

// A pending value is not in effect yet (these tabs never hold one, but a host's copy of them might).
bool takes_effect(OptionChangeContext context) { return context != OptionChangeContext::Temporary; }

// Adds a percent option and ties a copy to it. The callback holds a reference to the copy, so the
// copy must live as long as the Config may call it; the members of the static state do.
void add_percent(Config& config, const std::string& id, const std::string& name, const std::string& description,
                 double default_value, std::atomic<double>& copy) {
    config.add_percent_number_option(id, name, description, default_value, false);
    // The callback is registered only afterwards, so it cannot have seen the default; without this
    // store the copy would keep its earlier value.
    copy.store(default_value);
    config.add_option_change_callback(id, [&copy](OptionValue value, OptionValue, OptionChangeContext context) {
        // Percent options carry a double. Reading another alternative of the variant would throw
        // std::bad_variant_access.
        if (takes_effect(context)) copy.store(std::get<double>(value));
    });
}

void require_general() {
    if (!state.general_created.load()) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
}

void require_sound() {
    if (!state.sound_created.load()) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
}

}  // namespace

// Registers only the options the host asked for. The callbacks are in place when this returns, so
// the values that finalize later reads from the file overwrite the defaults in the copies.
Config& create_general_tab(const GeneralTabOptions& options, const std::string& title) {
    state.general_created.store(true);
    Config& config = create_config_tab(title, "general", false);
    // Added first, so its index is 0 whatever the host chooses, and hidden from the page; a stored
    // value still takes effect.
    config.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    state.debug_mode.store(false);
    config.add_option_change_callback("debug_mode", [](OptionValue value, OptionValue, OptionChangeContext context) {
        if (takes_effect(context)) state.debug_mode.store(std::get<bool>(value));
    });
    if (options.has_rumble) {
        add_percent(config, "rumble_strength", "Rumble Strength",
                    "Controls the strength of rumble when using a controller that supports it. <b>Setting this to "
                    "zero will disable rumble.</b>",
                    25, state.rumble_strength);
    }
    if (options.has_gyro) {
        add_percent(config, "gyro_sensitivity", "Gyro Sensitivity",
                    "Controls the sensitivity of gyro aiming when using items in first person for controllers that "
                    "support it.<b>Setting this to zero will disable gyro.</b><br /><br /><b>Note: To recalibrate "
                    "controller gyro, set the controller down on a still, flat surface for 5 seconds.</b>",
                    25, state.gyro_sensitivity);
    }
    if (options.has_mouse) {
        add_percent(config, "mouse_sensitivity", "Mouse Sensitivity",
                    "Controls the sensitivity of mouse aiming when using items in first person. <b>Setting this to "
                    "zero will disable mouse aiming.</b><br /><br /><b>Note: This option does not allow mouse buttons "
                    "to activate items. Mouse aiming is intended to be used with inputs that are mapped to mouse "
                    "movement, such as gyro on Steam Deck.</b>",
                    0, state.mouse_sensitivity);
    }
    // Remembers the choice, because the strength getter gives a number even when the option was
    // never added.
    state.has_rumble.store(options.has_rumble);
    state.has_mouse.store(options.has_mouse);
    add_percent(config, "joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5,
                state.joystick_deadzone);
    // The second field is the key used in the file, as in "background_input_mode": "Off"; changing
    // it would orphan stored settings.
    static const std::vector<kiln::config::EnumOption> off_on = {{0, "Off", "Off"}, {1, "On", "On"}};
    config.add_enum_option("background_input_mode", "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                           "affect keyboard input.</b>",
                           off_on, kBackgroundInputOn, false);
    state.background_input.store(true);
    config.add_option_change_callback(
        "background_input_mode", [](OptionValue value, OptionValue, OptionChangeContext context) {
            if (takes_effect(context)) state.background_input.store(std::get<uint32_t>(value) == kBackgroundInputOn);
        });
    return config;
}

Config& get_general_config() {
    require_general();
    return get_config("general");
}

bool has_rumble_strength() {
    require_general();
    return state.has_rumble.load();
}

bool has_mouse_sensitivity() {
    require_general();
    return state.has_mouse.load();
}

// Without the rumble option nothing updates the copy, so the answer is just what it last held, 25
// at start. Ask has_rumble_strength first to tell the two cases apart.
double get_rumble_strength() {
    require_general();
    return state.rumble_strength.load();
}

double get_mouse_sensitivity() {
    require_general();
    return state.mouse_sensitivity.load();
}

double get_joystick_deadzone() {
    require_general();
    return state.joystick_deadzone.load();
}

bool get_background_input_mode() {
    require_general();
    return state.background_input.load();
}

bool get_debug_mode_enabled() {
    require_general();
    return state.debug_mode.load();
}

// The false means no confirmation: a new volume reaches the callback, and through it the getter,
// as soon as it is set.
Config& create_sound_tab(const std::string& title) {
    state.sound_created.store(true);
    Config& config = create_config_tab(title, "sound", false);
    add_percent(config, "main_volume", "Main Volume", "Controls the main volume of the game.", 100, state.main_volume);
    return config;
}

Config& get_sound_config() {
    require_sound();
    return get_config("sound");
}

double get_main_volume() {
    require_sound();
    return state.main_volume.load();
}

namespace general_tabs_testing {
// Clearing the created flags makes the getters throw again until their tab is created anew.
void reset() {
    state.general_created.store(false);
    state.sound_created.store(false);
    state.has_rumble.store(false);
    state.has_mouse.store(false);
    state.main_volume.store(100.0);
}
}  // namespace general_tabs_testing

}  // namespace kilnui::config
