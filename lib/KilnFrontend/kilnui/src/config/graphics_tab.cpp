/*
 * Defines the graphics page and carries its settings to the renderer. The tab needs confirmation,
 * so an option can have a pending value beside the one in effect: the downsampling note follows
 * either, while apply_graphics_config reads only values in effect and runs after loading and after
 * saving. The fullscreen toggle, the MSAA limits and the display's refresh rate arrive from
 * outside the page, so those functions take the UI mutex before they touch the Config. The window
 * mode is kept twice, as the option's current value and as the mode meant for the file.
 */
#include "config/graphics_tab.hpp"

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "config/config_registry.hpp"
#include "core/ui_runtime.hpp"
#include "quasar/graphics_config.hpp"
#include "renderer/lumo_context.hpp"

namespace kilnui::config {

namespace {

using kiln::config::Config;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

// Values of the options that the tab's own logic looks at.
constexpr uint32_t kResOriginal = 0;
// These numbers must agree with the option lists in create_graphics_tab, which spell them out as
// literals.
constexpr uint32_t kResOriginal2x = 1;
constexpr uint32_t kResAuto = 2;
constexpr uint32_t kWindowed = 0;
constexpr uint32_t kFullscreen = 1;
// The levels must stay in ascending order, because update_msaa_availability compares them with a
// plain greater-than.
constexpr uint32_t kMsaaNone = 0;
constexpr uint32_t kMsaa2x = 1;
constexpr uint32_t kMsaa4x = 2;
// The refresh rate assumed until the display reports its own.
constexpr uint32_t kDefaultRefreshRate = 60;

struct GraphicsState {
    std::atomic<bool> created{false};
    // Until the renderer context reports otherwise, every level counts as available.
    // The window mode the file held or the user applied on the page. F11 flips the window for the session
    // only, so the file keeps this one when other options are applied. Touched under the UI mutex.
    std::optional<uint32_t> chosen_window_mode;
    // True only while toggle_fullscreen changes the option. It tells the window mode callback that
    // the change is a toggle, so that chosen_window_mode stays as it was.
    bool toggling_fullscreen = false;
};
GraphicsState state;

void require_created() {
    if (!state.created.load()) {
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    }
}

// Turns the stored number into the option's value. 4 passes, 2.9 is cut to 2 and passes, and 3
// throws. The results are uint32_t because the rest of this code reads the option with
// std::get<uint32_t>.
OptionValue read_downsampling(const nlohmann::json& stored) {
    // A file written before the option existed: its default, Off.
    if (stored.is_null()) return uint32_t{0};
    // A boolean counts as 0 or 1 and a fraction is truncated, as the JSON library converts them; any other
    // type raises its type error ("type must be number, but is ...").
    const int64_t factor = stored.get<int64_t>();
    if (factor != 0 && factor != 2 && factor != 4) {
        // The renderer multiplies its resolution by this: anything but the three factors is refused.
        throw std::out_of_range("downsampling factor " + std::to_string(factor) + " is not 0, 2 or 4");
    }
    return static_cast<uint32_t>(factor);
}

// Writes the factor itself, such as 4, as a number and not as the key "4x"; read_downsampling
// expects that form.
nlohmann::json write_downsampling(const OptionValue& value) { return std::get<uint32_t>(value); }

}  // namespace

// Shared by the framerate option and the manual value, so both show the same text with the same
// detected rate.
std::string refresh_rate_description(uint32_t hz) {
    return "Sets the game's output framerate. This option does not affect gameplay.<br /><br />Note: If you have "
           "issues with <kiln-color primary>Display</kiln-color> mode while using an external frame limiter, use "
           "<kiln-color primary>Manual</kiln-color> mode instead and configure it to that same frame limit.<br "
           "/><br /><kiln-color primary>Detected display refresh rate: " +
           std::to_string(hz) + "hz</kiln-color>";
}

// Registers the options first, then the callbacks and dependencies that refer to them by id, and
// last the load and save hooks. The created flag is set at the start because the callbacks go
// through get_graphics_config, which throws without it.
Config& create_graphics_tab(const std::string& title) {
    state.created.store(true);
    // Forgets the mode of an earlier tab, so that the writer does not put it into this one's file.
    state.chosen_window_mode.reset();
    Config& config = create_config_tab(title, "graphics", true);
    config.add_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    config.add_enum_option(
        "res_option", "Resolution",
        "Sets the output resolution of the game. <kiln-color primary>Original</kiln-color> matches the game's "
        "original 240p resolution. <kiln-color primary>Original 2x</kiln-color> will render at 480p. <kiln-color "
        "primary>Auto</kiln-color> will scale based on the game window's resolution.",
        {{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}}, kResAuto, false);
    config.add_enum_option(
        "ds_option", "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
        "available in <kiln-color primary>Original</kiln-color> and <kiln-color primary>Original 2x</kiln-color> "
        "resolution.<br /><br />Note: <kiln-color primary>4x</kiln-color> downsampling quality at <kiln-color "
        "primary>Original 2x</kiln-color> resolution may cause performance issues on low end devices, as it will "
        "cause the game to render <kiln-color warning>at almost 4k internal resolution</kiln-color>.",
        {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}}, 0, false);
    config.add_enum_option("ar_option", "Aspect Ratio",
                           "Sets the horizontal aspect ratio. <kiln-color primary>Original</kiln-color> uses the "
                           "game's original 4:3 aspect ratio. <kiln-color primary>Expand</kiln-color> will adjust to "
                           "match the game window's aspect ratio.",
                           {{0, "Original", "Original"}, {1, "Expand", "Expand"}}, 1, false);
    config.add_enum_option("wm_option", "Window Mode",
                           "Sets whether the game should display <kiln-color primary>Windowed</kiln-color> or "
                           "<kiln-color primary>Fullscreen</kiln-color>. You can also use <kiln-color "
                           "primary>F11</kiln-color> or <kiln-color primary>Alt + Enter</kiln-color> to toggle this "
                           "option.",
                           {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, kWindowed, false);
    // The display has not reported its rate yet, so both texts start with 60hz;
    // update_display_refresh_rate replaces them later.
    const std::string framerate = refresh_rate_description(kDefaultRefreshRate);
    config.add_enum_option("rr_option", "Framerate", framerate,
                           {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}}, 1, false);
    config.add_number_option("rr_manual_value", "", framerate, 20, 240, 1, 0, false, 60, false);
    config.add_enum_option(
        "msaa_option", "MS Anti-Aliasing",
        "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final image at "
        "the expense of rendering performance.<br /><br /><kiln-color primary>Note: This option won't be available "
        "if your GPU does not support programmable MSAA sample positions, as it is currently required to avoid "
        "rendering glitches.</kiln-color>",
        {{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}}, kMsaa2x, false);
    config.add_enum_option("hr_option", "HUD Placement",
                           "Adjusts the placement of HUD elements to fit the selected aspect ratio. <kiln-color "
                           "primary>Expand</kiln-color> will use the aspect ratio of the game's output window.",
                           {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}}, 1, false);
    config.add_enum_option("api_option", "Graphics API",
                           "Selects the graphics API to use. Takes effect the next time the game starts.",
                           {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}}, 0, false);
    config.add_enum_option("hpfb_option", "High Precision Framebuffer",
                           "Sets whether to use a high precision framebuffer.",
                           {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}}, 2, true);

    // Both callbacks rebuild the note, as it depends on resolution and factor together. The
    // context is passed on so that a pending change is described with the other option's pending
    // value, and an applied one with its applied value.
    config.add_option_change_callback("res_option", [](OptionValue value, OptionValue, OptionChangeContext context) {
        update_downsample_note(std::get<uint32_t>(value), context);
    });
    config.add_option_change_callback("ds_option", [](OptionValue, OptionValue, OptionChangeContext context) {
        // Only the resolution is passed here. The note reads the factor back from the Config, so
        // it relies on the new value being stored before the callback runs.
        update_downsample_note(std::get<uint32_t>(get_graphics_option_value("res_option", context)), context);
    });
    config.add_option_dependency("ds_option", "res_option", {kResAuto});
    // The manual rate matters only when the framerate option is Manual (2), so the field is hidden
    // for Original (0) and Display (1).
    config.add_option_hidden_dependency("rr_manual_value", "rr_option", {uint32_t{0}, uint32_t{1}});
    // Records a mode that was loaded or applied. Pending values are skipped because the user may
    // still discard them, and toggles because they last for the session only.
    config.add_option_change_callback("wm_option", [](OptionValue value, OptionValue, OptionChangeContext context) {
        if (context != OptionChangeContext::Temporary && !state.toggling_fullscreen)
            state.chosen_window_mode = std::get<uint32_t>(value);
    });
    // Writes the chosen mode, not the current one. After F11 from windowed to fullscreen the
    // option holds 1 but chosen_window_mode holds 0, so saving another option still writes
    // "Windowed". The option's own value is used only when no mode was recorded. The strings must
    // equal the option's keys to be readable again.
    config.set_option_json_writer("wm_option", [](const OptionValue& value) -> nlohmann::json {
        return state.chosen_window_mode.value_or(std::get<uint32_t>(value)) == kFullscreen ? "Fullscreen" : "Windowed";
    });
    config.set_option_json_reader("ds_option", read_downsampling);
    config.set_option_json_writer("ds_option", write_downsampling);
    config.loaded_callback = apply_graphics_config;
    config.saved_callback = apply_graphics_config;
    return config;
}

Config& get_graphics_config() {
    require_created();
    return get_config("graphics");
}

// Builds a complete renderer configuration from the values in effect, so changes still pending on
// the page stay out of it. The enum values are passed on as plain numbers, so renumbering an
// option above also changes what the renderer receives.
void apply_graphics_config() {
    const Config& config = get_graphics_config();
    auto value = [&config](const char* id) { return config.get_option_value(id); };
    quasar::renderer::GraphicsConfig graphics;
    graphics.developer_mode = std::get<bool>(value("developer_mode"));
    graphics.res_option = std::get<uint32_t>(value("res_option"));
    graphics.wm_option = std::get<uint32_t>(value("wm_option"));
    graphics.hr_option = std::get<uint32_t>(value("hr_option"));
    graphics.api_option = std::get<uint32_t>(value("api_option"));
    graphics.ar_option = std::get<uint32_t>(value("ar_option"));
    graphics.msaa_option = std::get<uint32_t>(value("msaa_option"));
    graphics.rr_option = std::get<uint32_t>(value("rr_option"));
    graphics.hpfb_option = std::get<uint32_t>(value("hpfb_option"));
    // Number options hold a double. The option's range of 20 to 240 fits easily, and a fraction
    // would be cut off.
    graphics.rr_manual_value = static_cast<int32_t>(std::get<double>(value("rr_manual_value")));
    graphics.ds_option = std::get<uint32_t>(value("ds_option"));
    quasar::renderer::set_graphics_config(graphics);
}

void toggle_fullscreen() {
    std::lock_guard lock(ui_mutex());
    Config& config = get_graphics_config();
    // Starts from the pending value, which is what the page shows, so the toggle flips what the
    // user sees even when an unapplied choice is waiting.
    const uint32_t shown = std::get<uint32_t>(config.get_temp_option_value("wm_option"));
    // Must come before the option changes: with nothing recorded yet, this is the last chance to
    // keep the mode that the file should hold.
    if (!state.chosen_window_mode) state.chosen_window_mode = std::get<uint32_t>(config.get_option_value("wm_option"));
    // The callback runs inside the two calls that follow, so the flag has to be set around both.
    state.toggling_fullscreen = true;
    config.update_option_value("wm_option", uint32_t{shown == kWindowed ? kFullscreen : kWindowed});
    config.apply_option_value("wm_option");
    state.toggling_fullscreen = false;
    // Hands the new mode to the renderer at once. Other options still waiting for confirmation are
    // not included, as only values in effect are read.
    apply_graphics_config();
}

// Limits the MSAA option to what the device can do, then lowers the value in effect if it is above
// that. Without sample positions the whole option is disabled and the device level is not even
// asked for; otherwise level 0 or less leaves only None, level 1 allows up to 2X, and higher
// levels leave the list untouched.
void update_msaa_availability(bool sample_locations_supported) {
    std::lock_guard lock(ui_mutex());
    Config& config = get_graphics_config();
    uint32_t highest = kMsaa4x;
    if (!sample_locations_supported) {
        config.set_option_description("msaa_option", "Not available (missing sample positions support)");
        config.set_option_disabled("msaa_option", true);
        highest = kMsaaNone;
    } else {
        const int level = kilnui::renderer::get_max_msaa_level();
        if (level <= 0) {
            config.set_enum_option_value_disabled("msaa_option", kMsaa2x, true);
            config.set_enum_option_value_disabled("msaa_option", kMsaa4x, true);
            highest = kMsaaNone;
        } else if (level == 1) {
            config.set_enum_option_value_disabled("msaa_option", kMsaa4x, true);
            highest = kMsaa2x;
        }
    }
    // The renderer multisamples no more than the device can, so the page shows that level, not a stored
    // one that is not in force here.
    if (std::get<uint32_t>(config.get_option_value("msaa_option")) > highest) {
        config.update_option_value("msaa_option", highest);
        config.apply_option_value("msaa_option");
    }
}

// Refreshes the text on both options that show the rate. Their values are not touched.
void update_display_refresh_rate(uint32_t hz) {
    std::lock_guard lock(ui_mutex());
    Config& config = get_graphics_config();
    const std::string description = refresh_rate_description(hz);
    config.replace_option_description("rr_option", description);
    config.replace_option_description("rr_manual_value", description);
}

// Picks the pending value for a Temporary change and the value in effect for every other context,
// so callers can pass on the context they were given.
OptionValue get_graphics_option_value(const std::string& id, OptionChangeContext context) {
    const Config& config = get_graphics_config();
    return context == OptionChangeContext::Temporary ? config.get_temp_option_value(id) : config.get_option_value(id);
}

// Describes the product of resolution and factor: 240p with factor 4 gives 960p, and 480p with
// factor 2 gives 960p as well. With factor 0 the note stays empty, which clears an earlier one. At
// Auto the factor is ignored.
void update_downsample_note(uint32_t resolution, OptionChangeContext context) {
    Config& config = get_graphics_config();
    const uint32_t factor = std::get<uint32_t>(get_graphics_option_value("ds_option", context));
    std::string note;
    if (resolution == kResOriginal) {
        if (factor == 4) note = "Rendered in 960p and scaled to 240p";
        if (factor == 2) note = "Rendered in 480p and scaled to 240p";
    } else if (resolution == kResOriginal2x) {
        if (factor == 4) note = "Rendered in 4K and scaled to 480p";
        if (factor == 2) note = "Rendered in 960p and scaled to 480p";
    } else {
        note = "Downsampling is not available at auto resolution";
    }
    config.set_option_description("ds_option", note);
}

namespace graphics_tab_testing {
void reset() { state.created.store(false); }
}  // namespace graphics_tab_testing

}  // namespace kilnui::config
