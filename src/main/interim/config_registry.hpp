// Stand-in for the menus' configuration registry and its built-in tabs until the menus arrive: real
// kiln::config::Config objects stored as files in the application folder, with the built-in tabs' option
// ids, values and defaults, and no pages. The menus replace this file.
//
// Threads: tabs are created and loaded on the main thread before the runtime starts. get_main_volume is
// read from the game's audio path and answers from a copy its option's change callback keeps.
// Failure: asking for a tab before it exists throws std::runtime_error with the menus' texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kiln/config.hpp"

namespace kilnui::config {

struct GeneralTabOptions {
    bool has_rumble = false;
    bool has_gyro = false;
    bool has_mouse = false;
};

kiln::config::Config& create_config_tab(const std::string& title, const std::string& id, bool requires_confirmation);
// Throws std::runtime_error "Could not find config with ID '<id>'.".
kiln::config::Config& get_config(const std::string& id);

kiln::config::Config& create_general_tab(const GeneralTabOptions& options, const std::string& title);
kiln::config::Config& get_general_config();
kiln::config::Config& create_graphics_tab(const std::string& title);
kiln::config::Config& get_graphics_config();
// Hands the graphics tab's applied values to the runtime as its GraphicsConfig.
void apply_graphics_config();
// F11 and Alt+Return: flips the window mode the settings show (the pending value), applies that one
// option at once and hands the result to the runtime; other pending changes stay pending and the file
// is not written. Main thread (the event pump); it holds the UI mutex so a frame's option handlers on
// the present thread never see the configuration half changed.
void toggle_fullscreen();
void create_controls_tab(const std::string& title);
kiln::config::Config& create_sound_tab(const std::string& title);
double get_main_volume();
void create_mods_tab(const std::string& title);

// An action shown beside an option; kept for the page that will show it.
void set_option_button(const std::string& option_id, const std::string& label, std::function<void()> action);
// The button's action of an option, or an empty function.
std::function<void()> get_option_button(const std::string& option_id);

// A title (and, when not empty, a text) shown above an option of a tab; a later header of the same
// option replaces the earlier one. Kept for the page that will show it.
struct OptionHeader {
    std::string title;
    std::string text;
};
void set_option_header(const std::string& tab_id, const std::string& option_id, const std::string& title,
                       const std::string& text);
std::optional<OptionHeader> get_option_header(const std::string& tab_id, const std::string& option_id);
size_t option_header_count();

// Loads every registered configuration from its file, then the input bindings from controls.json. A
// second call throws std::runtime_error "Configurations have already been loaded.".
void finalize();

namespace registry_testing {
// Forgets every configuration and flag.
void reset();
}  // namespace registry_testing

// The graphics tab's answers to the renderer: which antialiasing levels exist and the display's
// refresh rate. The stand-in tab has no page to show them on.
void update_msaa_availability(bool sample_locations_supported);
void update_display_refresh_rate(uint32_t hz);

}  // namespace kilnui::config
