// The general and sound tabs of the settings modal: configurations without confirmation, so a change
// takes effect at once, and the getters through which the input layer, the UI frame and the audio output
// read their options.
//
// Callers: the host creates both at start-up (general first, sound after the graphics and controls tabs),
// before finalize, and may append options of its own to the returned configurations.
// Threads: the creators run on the main thread. The getters run on any thread (the event pump, the
// present thread, the audio output, the rumble update) while the options page may change the same options
// on the present thread: they answer from atomic copies that the options' change callbacks keep, so no
// reader ever sees an option value half written. A host must not replace the change callbacks of the
// options these getters follow.
// Failures: a general getter before create_general_tab throws std::runtime_error "General config has not
// been created yet. Call create_general_tab() first."; a sound getter before create_sound_tab throws "sound
// config has not been created yet. Call create_sound_tab() first.".
#pragma once

#include <string>

#include "kiln/config.hpp"

namespace kilnui::config {

struct GeneralTabOptions {
    bool has_rumble = false;
    bool has_gyro = false;
    bool has_mouse = false;
};

kiln::config::Config& create_general_tab(const GeneralTabOptions& options, const std::string& title);
kiln::config::Config& get_general_config();
bool has_rumble_strength();
bool has_mouse_sensitivity();
// Percentages, 0 to 100.
double get_rumble_strength();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool get_background_input_mode();
bool get_debug_mode_enabled();

kiln::config::Config& create_sound_tab(const std::string& title);
kiln::config::Config& get_sound_config();
double get_main_volume();

namespace general_tabs_testing {
void reset();
}  // namespace general_tabs_testing

}  // namespace kilnui::config
