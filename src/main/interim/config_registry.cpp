/*
 * Owns the program's configurations and defines the options of the general, graphics and sound
 * tabs. Creating a tab adds a Config to one shared registry and, for those three, sets a flag that
 * their readers check; finalize then loads the stored values once. From there graphics values are
 * copied as a whole into the renderer's configuration, while the main volume is mirrored into an
 * atomic by a change callback. Option headers and button actions wait in side tables for a page to
 * look them up.
 */
#include "config_registry.hpp"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/ui_runtime.hpp"
#include "kiln/app_folder.hpp"
#include "kilninput/controls_file.hpp"
#include "quasar/graphics_config.hpp"

namespace kilnui::config {

namespace {

using kiln::config::Config;
using kiln::config::EnumOption;

// Each Config is its own heap object, so the references handed out by the create and get functions
// stay good while more tabs are added; they end when reset replaces the registry. Headers are
// keyed by tab and option, buttons by option id alone, so two tabs with the same option id share
// one button action.
struct Registry {
    std::deque<std::unique_ptr<Config>> configs;  // elements never move
    std::map<std::string, std::function<void()>> buttons;
    std::map<std::pair<std::string, std::string>, OptionHeader> headers;  // by tab id and option id
    bool general_created = false;
    bool graphics_created = false;
    bool sound_created = false;
    bool loaded = false;
};
Registry registry;
// Values of the graphics tab's window mode.
constexpr uint32_t kWindowed = 0;
constexpr uint32_t kFullscreen = 1;
std::atomic<double> main_volume{100.0};

// The first match in creation order wins. Nothing checks ids when a tab is created, so a repeated
// id would hide the later tab from lookups.
Config* find(const std::string& id) {
    for (const auto& config : registry.configs) {
        if (config->id == id) return config.get();
    }
    return nullptr;
}

// Percent options hold the full-scale number as a double: a quarter is 25.0, not 0.25.
void add_percent(Config& config, const std::string& id, const std::string& name, const std::string& description,
                 double default_value, bool hidden = false) {
    config.add_number_option(id, name, description, 0, 100, 1, 0, true, default_value, hidden);
}

}  // namespace

Config& create_config_tab(const std::string& title, const std::string& id, bool requires_confirmation) {
    registry.configs.push_back(std::make_unique<Config>(title, id, requires_confirmation));
    return *registry.configs.back();
}

Config& get_config(const std::string& id) {
    Config* config = find(id);
    if (config == nullptr) throw std::runtime_error("Could not find config with ID '" + id + "'.");
    return *config;
}

// A device flag that is off leaves its option out of the schema altogether, so code reading such
// an option has to know how the tab was made. The tab needs no confirmation: a value set here
// counts at once.
Config& create_general_tab(const GeneralTabOptions& options, const std::string& title) {
    registry.general_created = true;
    Config& config = create_config_tab(title, "general", false);
    config.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    if (options.has_rumble) {
        add_percent(config, "rumble_strength", "Rumble Strength",
                    "Controls the strength of rumble when using a controller that supports it. <b>Setting this to "
                    "zero will disable rumble.</b>",
                    25);
    }
    if (options.has_gyro) add_percent(config, "gyro_sensitivity", "Gyro Sensitivity", "", 25);
    if (options.has_mouse) add_percent(config, "mouse_sensitivity", "Mouse Sensitivity", "", 0);
    add_percent(config, "joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5);
    config.add_enum_option("background_input_mode", "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                           "affect keyboard input.</b>",
                           {{0, "Off", "Off"}, {1, "On", "On"}}, 1, false);
    return config;
}

Config& get_general_config() {
    if (!registry.general_created) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
    return get_config("general");
}

// This tab asks for confirmation, so a choice made in the menu stays pending beside the applied
// value. The numbers in the choice lists are what apply_graphics_config hands to the renderer, so
// renumbering a choice changes what the renderer is told.
Config& create_graphics_tab(const std::string& title) {
    registry.graphics_created = true;
    Config& config = create_config_tab(title, "graphics", true);
    config.add_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    config.add_enum_option("res_option", "Resolution", "",
                           {{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}}, 2,
                           false);
    // Values and positions differ here: position 1 carries the value 2 and position 2 carries 4,
    // so a list position must be turned into a value before it is set.
    config.add_enum_option("ds_option", "Downsampling Quality", "",
                           {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}}, 0, false);
    config.add_enum_option("ar_option", "Aspect Ratio", "", {{0, "Original", "Original"}, {1, "Expand", "Expand"}}, 1,
                           false);
    config.add_enum_option("wm_option", "Window Mode", "",
                           {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, 0, false);
    config.add_enum_option("rr_option", "Framerate", "",
                           {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}}, 1, false);
    config.add_number_option("rr_manual_value", "", "", 20, 240, 1, 0, false, 60, false);
    config.add_enum_option("msaa_option", "MS Anti-Aliasing", "",
                           {{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}}, 1, false);
    config.add_enum_option("hr_option", "HUD Placement", "",
                           {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}}, 1, false);
    config.add_enum_option("api_option", "Graphics API",
                           "Selects the graphics API to use. Takes effect the next time the "
                           "game starts.",
                           {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}}, 0, false);
    config.add_enum_option("hpfb_option", "High Precision Framebuffer", "",
                           {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}}, 2, true);
    config.add_option_dependency("ds_option", "res_option", {uint32_t{2}});
    config.add_option_hidden_dependency("rr_manual_value", "rr_option", {uint32_t{0}, uint32_t{1}});
    // The same hand-over serves loading and saving. It finds the tab through the registry, so it
    // needs no captured reference.
    config.loaded_callback = apply_graphics_config;
    config.saved_callback = apply_graphics_config;
    return config;
}

Config& get_graphics_config() {
    if (!registry.graphics_created) {
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    }
    return get_config("graphics");
}

// Copies applied values, so choices still pending in the menu do not reach the renderer. Each
// std::get names the type the option was created with; changing an option's kind in
// create_graphics_tab but not here throws std::bad_variant_access.
void apply_graphics_config() {
    const Config& config = get_graphics_config();
    quasar::renderer::GraphicsConfig graphics;
    graphics.developer_mode = std::get<bool>(config.get_option_value("developer_mode"));
    graphics.res_option = std::get<uint32_t>(config.get_option_value("res_option"));
    graphics.wm_option = std::get<uint32_t>(config.get_option_value("wm_option"));
    graphics.hr_option = std::get<uint32_t>(config.get_option_value("hr_option"));
    graphics.api_option = std::get<uint32_t>(config.get_option_value("api_option"));
    graphics.ar_option = std::get<uint32_t>(config.get_option_value("ar_option"));
    graphics.msaa_option = std::get<uint32_t>(config.get_option_value("msaa_option"));
    graphics.rr_option = std::get<uint32_t>(config.get_option_value("rr_option"));
    graphics.hpfb_option = std::get<uint32_t>(config.get_option_value("hpfb_option"));
    graphics.rr_manual_value = static_cast<int32_t>(std::get<double>(config.get_option_value("rr_manual_value")));
    graphics.ds_option = std::get<uint32_t>(config.get_option_value("ds_option"));
    quasar::renderer::set_graphics_config(graphics);
}

// The flip starts from the pending value, writes the result back as pending, then applies that
// option alone. With the resolution applied as 2 and pending as 0, the renderer still receives 2
// from here and the 0 goes on waiting.
void toggle_fullscreen() {
    std::lock_guard lock(kilnui::ui_mutex());
    Config& config = get_graphics_config();
    const uint32_t shown = std::get<uint32_t>(config.get_temp_option_value("wm_option"));
    config.update_option_value("wm_option", uint32_t{shown == kWindowed ? kFullscreen : kWindowed});
    config.apply_option_value("wm_option");
    // Nothing is saved on this path, so the hand-over cannot be left to the saved callback.
    apply_graphics_config();
}

void create_controls_tab(const std::string&) {}

Config& create_sound_tab(const std::string& title) {
    registry.sound_created = true;
    Config& config = create_config_tab(title, "sound", false);
    add_percent(config, "main_volume", "Main Volume", "Controls the main volume of the game.", 100);
    main_volume.store(100.0);
    // The audio path reads the volume for every batch; it reads this copy, never the configuration.
    config.add_option_change_callback(
        "main_volume", [](kiln::config::OptionValue value, kiln::config::OptionValue,
                          kiln::config::OptionChangeContext) { main_volume.store(std::get<double>(value)); });
    return config;
}

// The created flag is a plain bool while the volume is atomic, so the tab has to exist before
// another thread asks.
double get_main_volume() {
    if (!registry.sound_created) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return main_volume.load();
}

void create_mods_tab(const std::string&) {}

void set_option_button(const std::string& option_id, const std::string&, std::function<void()> action) {
    registry.buttons[option_id] = std::move(action);
}

// Looks up without inserting and returns a copy. Test the result before calling it, since calling
// an empty std::function throws std::bad_function_call.
std::function<void()> get_option_button(const std::string& option_id) {
    auto it = registry.buttons.find(option_id);
    return it == registry.buttons.end() ? std::function<void()>{} : it->second;
}

void set_option_header(const std::string& tab_id, const std::string& option_id, const std::string& title,
                       const std::string& text) {
    registry.headers[{tab_id, option_id}] = OptionHeader{title, text};
}

std::optional<OptionHeader> get_option_header(const std::string& tab_id, const std::string& option_id) {
    auto it = registry.headers.find({tab_id, option_id});
    if (it == registry.headers.end()) return std::nullopt;
    return it->second;
}

size_t option_header_count() { return registry.headers.size(); }

void finalize() {
    if (registry.loaded) throw std::runtime_error("Configurations have already been loaded.");
    // Set before the loading starts, so a load that throws part way still uses up the one call.
    // Tabs must be created earlier, because a later one would not be loaded here.
    registry.loaded = true;
    for (const auto& config : registry.configs) config->load_config(nullptr);
    kilninput::load_controls(kiln::get_app_folder() / "controls.json");
}

namespace registry_testing {
// Destroys the Config objects, so references taken before are dead. The volume copy lives outside
// the registry and is put back separately.
void reset() {
    registry = Registry{};
    main_volume.store(100.0);
}
}  // namespace registry_testing

void update_msaa_availability(bool) {}
void update_display_refresh_rate(uint32_t) {}

}  // namespace kilnui::config
