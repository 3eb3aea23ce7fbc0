/*
 * Registers four enum options on the given config, lets the frame-generation module add its own
 * after them, and then ties a change callback to each of the four by its string id. An id
 * therefore has to be spelled the same in both places. The number paired with a choice is what its
 * callback receives, so renumbering a choice changes what the setter is told, while reordering the
 * list does not. The callbacks capture nothing and keep no state here; they read the new value and
 * ignore the other two arguments.
 */
#include "graphics_settings.hpp"

#include "frame_generation.hpp"
#include "quasar/events.hpp"
#include "settings_hooks.hpp"

namespace hmcf::config {

namespace {
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;
}  // namespace

void add_graphics_options(kiln::config::Config& graphics) {
    graphics.add_enum_option("screen_filter", "Screen Filter",
                             "Makes the picture look like it does on a screen of the time: <b>CRT</b> a TV, "
                             "<b>Scanlines</b> just the TV's lines, <b>LCD</b> a handheld's pixel grid.",
                             {{0, "None", "None"}, {1, "CRT", "CRT"}, {2, "Scanlines", "Scanlines"}, {3, "LCD", "LCD"}},
                             0, false);
    graphics.add_enum_option("bloom", "Bloom",
                             "A glow around bright, strongly coloured parts of the picture, like fire, explosions and "
                             "energy shots.",
                             {{0, "Off", "Off"}, {1, "Low", "Low"}, {2, "High", "High"}}, 0, false);
    // On is listed first although its number is 1, so the place in the list and the value differ
    // here. The callback relies on the value, with 0 meaning no fog.
    graphics.add_enum_option("fog", "Fog",
                             "<b>Off</b> clears the haze over distant scenery. The game only draws so far, so with the "
                             "fog off, things at that edge pop in instead of fading in. Pair it with a <b>Far</b> draw "
                             "distance.",
                             {{1, "On", "On"}, {0, "Off", "Off"}}, 1, false);
    graphics.add_enum_option(
        "draw_distance", "Draw Distance",
        "<b>Far</b> draws scenery and tanks about three times as far away, <b>Very Far</b> six "
        "times, and <b>Map Edge</b> as far as the game can. The fog moves out with it. Farther "
        "settings draw more each frame, so they're heavier on slower PCs. Takes effect when a "
        "level starts.",
        {{0, "Original", "Original"}, {1, "Far", "Far"}, {2, "VeryFar", "Very Far"}, {3, "MapEdge", "Map Edge"}}, 0,
        false);
    add_frame_generation_options(graphics);
    // Enum values arrive as uint32_t in the variant. Asking std::get for another type, even
    // int32_t, would throw instead of converting.
    graphics.add_option_change_callback("screen_filter", [](OptionValue value, OptionValue, OptionChangeContext) {
        quasar::set_screen_filter(std::get<uint32_t>(value));
    });
    graphics.add_option_change_callback("bloom", [](OptionValue value, OptionValue, OptionChangeContext) {
        quasar::set_bloom(std::get<uint32_t>(value));
    });
    graphics.add_option_change_callback("fog", [](OptionValue value, OptionValue, OptionChangeContext) {
        set_fog_enabled(std::get<uint32_t>(value) != 0);
    });
    // The setter takes a signed number, so the value is first read as the uint32_t it is held as
    // and then cast; 0 to 3 fit both types.
    graphics.add_option_change_callback("draw_distance", [](OptionValue value, OptionValue, OptionChangeContext) {
        set_draw_distance(static_cast<int32_t>(std::get<uint32_t>(value)));
    });
}

}  // namespace hmcf::config
